// Drawing helpers that both picture generators use.
#pragma once

#include <cairo.h>

namespace orbivox::pictures {

constexpr double kPi = 3.14159265358979323846;

// Channels run from 0 to 1, the range Cairo takes.
struct Rgb {
    double r, g, b;
};

inline void setColour(cairo_t* cr, Rgb c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Only builds the path, so the caller fills or strokes it. Cairo joins the four corner arcs with
// straight edges. The new sub-path keeps a leftover current point from being joined to the first
// corner.
inline void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

inline void font(cairo_t* cr, double size, bool bold) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

} // namespace orbivox::pictures
