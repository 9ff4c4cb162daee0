// Draws the Audio Unit editor's pictures (the list in au_view/view_pictures.h) into a folder.
// Usage: au_pictures OUTPUT_FOLDER. The output depends on nothing but this program.
#include "orbivox_identity.h"
#include "picture_drawing.h"
#include "speaker_layouts.h"
#include "view_pictures.h"

#include <cairo.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

using namespace orbivox;
using namespace orbivox::pictures;

namespace {

// Paints the pictures listed in kViewPictures with Cairo and saves each as a PNG in the folder
// given on the command line. main walks the table, painterFor turns an index into a closure that
// knows how to draw that picture, and writePicture runs the closure on a fresh surface and saves
// the result. Strips of several frames go through frames, which repeats one drawing function with
// a value running from 0 to 1. The drawing functions share nothing but the cairo_t they are
// handed. Line width, caps, dashes and source colour stay set on it between calls, so a step must
// set what it depends on.
constexpr Rgb kPanel{0.125, 0.137, 0.161};
constexpr Rgb kPanelEdge{0.235, 0.255, 0.294};
constexpr Rgb kLabel{0.690, 0.722, 0.780};
constexpr Rgb kTitle{0.875, 0.898, 0.937};
constexpr Rgb kCyan{0.220, 0.776, 0.957};
constexpr Rgb kOrange{1.000, 0.604, 0.235};
constexpr Rgb kRed{0.949, 0.275, 0.275};
constexpr Rgb kYellow{0.984, 0.816, 0.227};
constexpr Rgb kGreen{0.380, 0.882, 0.467};

// Text with extra letter spacing; align 0 left, 0.5 centre, 1 right of x.
void label(cairo_t* cr, const std::string& text, double x, double baseline, double align, Rgb c,
           double size = 9, double spacing = 1.2, bool bold = true) {
    // The font has to be selected before the measuring loop, because the extents depend on it.
    font(cr, size, bold);
    double width = 0;
    // The text is measured and drawn byte by byte, so it must hold single-byte characters. A
    // multi-byte UTF-8 sequence would be cut into invalid strings.
    for (char ch : text) {
        const char s[2] = {ch, 0};
        cairo_text_extents_t e;
        cairo_text_extents(cr, s, &e);
        width += e.x_advance + spacing;
    }
    // The loop also added a gap after the last letter. Without this, centred and right-aligned
    // text would sit too far left. Three letters of advance 6 with spacing 1.2 give 21.6, then
    // 20.4, so align 0.5 starts 10.2 left of x.
    width -= spacing;
    double pen = x - align * width;
    setColour(cr, c);
    // This pass must advance exactly as the measuring pass did, or the alignment worked out above
    // no longer holds.
    for (char ch : text) {
        const char s[2] = {ch, 0};
        cairo_text_extents_t e;
        cairo_text_extents(cr, s, &e);
        cairo_move_to(cr, pen, baseline);
        cairo_show_text(cr, s);
        pen += e.x_advance + spacing;
    }
}

// A null title leaves out both the heading and the accent bar, so accent has no effect then. The
// half-pixel inset centres the 1-pixel outline on a pixel row, which keeps it sharp and inside the
// w by h box.
void panel(cairo_t* cr, double x, double y, double w, double h, const char* title, Rgb accent) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.149, 0.161, 0.188);
    cairo_pattern_add_color_stop_rgb(fill, 1, kPanel.r, kPanel.g, kPanel.b);
    roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 6);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    // The context holds its own reference to the pattern, so this only gives up ours. The same
    // create, set, fill, destroy sequence is used for the other gradients.
    cairo_pattern_destroy(fill);
    setColour(cr, kPanelEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (title != nullptr) {
        setColour(cr, accent);
        cairo_rectangle(cr, x + 10, y + 9, 3, 10);
        cairo_fill(cr);
        label(cr, title, x + 18, y + 18, 0, kTitle, 10, 1.6);
    }
}

// A recessed field (displays, popups).
void field(cairo_t* cr, double w, double h, double radius, Rgb tint, double tintAlpha) {
    // One path serves three passes: the gradient, the tint wash and the outline. The two fills
    // must therefore preserve it, and the final stroke uses it up.
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, radius);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.055, 0.059, 0.071);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0.086, 0.094, 0.110);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    // tintAlpha controls only the wash over the gradient. The outline below has a fixed strength
    // of 0.55.
    setColour(cr, tint, tintAlpha);
    cairo_fill_preserve(cr);
    setColour(cr, tint, 0.55);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// The arrow keeps a fixed distance from the right edge and the caption from the left, so a wider
// popup only gains space between them. An empty caption draws nothing and leaves the arrow alone.
void popup(cairo_t* cr, double w, double h, const char* caption) {
    field(cr, w, h, 5, kCyan, 0.05);
    // Drop-down arrow.
    const double ax = w - 16, ay = h / 2;
    setColour(cr, kCyan);
    cairo_move_to(cr, ax - 5, ay - 2.5);
    cairo_line_to(cr, ax + 5, ay - 2.5);
    cairo_line_to(cr, ax, ay + 3.5);
    cairo_close_path(cr);
    cairo_fill(cr);
    label(cr, caption, 9, h / 2 + 3, 0, kLabel, 7, 1.0);
}

// Layers the knob from the back: dark track, scale ticks, then the shaded cap. The accent colours
// only the ticks, which is the one difference between the gray knob and the LFE knob.
void knobBody(cairo_t* cr, double w, double h, Rgb accent) {
    const double cx = w / 2, cy = h / 2, rTrack = 27;
    // 270-degree scale from 135 degrees left of up to 135 degrees right of it.
    const double a0 = kPi / 2 + kPi / 4 + kPi / 2, a1 = a0 + 1.5 * kPi;
    // The round cap stays set for the rest of the function, so the ticks get rounded ends as well.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 3);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_arc(cr, cx, cy, rTrack, a0, a1);
    cairo_stroke(cr);
    // Eleven ticks, because both ends of the scale are included. The first and last are drawn
    // stronger to mark the limits.
    for (int i = 0; i <= 10; ++i) {
        const double a = a0 + (a1 - a0) * i / 10.0;
        setColour(cr, accent, i == 0 || i == 10 ? 0.95 : 0.55);
        cairo_set_line_width(cr, 1.2);
        cairo_move_to(cr, cx + 23 * std::cos(a), cy + 23 * std::sin(a));
        cairo_line_to(cr, cx + 26 * std::cos(a), cy + 26 * std::sin(a));
        cairo_stroke(cr);
    }
    // The inner circle of the gradient lies up and to the left of the centre, which makes the cap
    // look lit from that side.
    cairo_pattern_t* body = cairo_pattern_create_radial(cx - 5, cy - 7, 2, cx, cy, 20);
    cairo_pattern_add_color_stop_rgb(body, 0, 0.42, 0.44, 0.48);
    cairo_pattern_add_color_stop_rgb(body, 1, 0.16, 0.17, 0.19);
    // The cap's radius of 19 stays clear of the ticks, which begin at 23, so drawing it after them
    // hides none of them.
    cairo_arc(cr, cx, cy, 19, 0, 2 * kPi);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, 15, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
    cairo_stroke(cr);
}

// Draws only the mark, pointing straight up, on an otherwise transparent picture. The round ends
// add 1.5 pixels, so it reaches 18.5 from the centre and stays within the radius of 19 that
// knobBody gives its cap.
void pointer(cairo_t* cr, double w, double h) {
    const double cx = w / 2, cy = h / 2;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 3);
    setColour(cr, kTitle);
    cairo_move_to(cr, cx, cy - 6);
    cairo_line_to(cr, cx, cy - 17);
    cairo_stroke(cr);
}

// An empty text selects an LED instead of a letter, and text must not be null since its first
// character is read. The lit colour matters only when on is true.
void button(cairo_t* cr, double w, double h, const char* text, Rgb lit, bool on) {
    roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 5);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, h);
    if (on) {
        cairo_pattern_add_color_stop_rgb(fill, 0, lit.r, lit.g, lit.b);
        // The lower end of a lit button is the same hue at 62 percent, so a red component of 0.949
        // falls to about 0.588.
        cairo_pattern_add_color_stop_rgb(fill, 1, lit.r * 0.62, lit.g * 0.62, lit.b * 0.62);
    } else {
        cairo_pattern_add_color_stop_rgb(fill, 0, 0.23, 0.245, 0.275);
        cairo_pattern_add_color_stop_rgb(fill, 1, 0.15, 0.16, 0.18);
    }
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // A lit button gets dark lettering to stand out from its bright face, an unlit one gray
    // lettering. The LED's colours are fixed greens and do not follow lit.
    if (text[0] != 0) {
        label(cr, text, w / 2, h / 2 + 4, 0.5, on ? Rgb{0.08, 0.08, 0.09} : Rgb{0.55, 0.58, 0.63}, 10, 0.5);
    } else {
        // An LED.
        cairo_arc(cr, w / 2, h / 2, 4.5, 0, 2 * kPi);
        if (on)
            cairo_set_source_rgb(cr, 0.92, 1.0, 0.93);
        else
            cairo_set_source_rgb(cr, 0.10, 0.19, 0.12);
        cairo_fill(cr);
    }
}

// Loudspeaker icon centred at (x, y), its cone facing the listener at (cx, cy).
void speaker(cairo_t* cr, double x, double y, double cx, double cy) {
    // The move, the rotation and the line settings must not leak out, because speakerLayer goes on
    // drawing in pane coordinates after each icon.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // The icon is drawn facing +y, which lies at 90 degrees in Cairo, so that much is taken off
    // the direction to the listener. A front speaker directly above the listener has a direction
    // of 90 degrees and needs no rotation.
    cairo_rotate(cr, std::atan2(cy - y, cx - x) - kPi / 2);
    cairo_arc(cr, 0, 0, 13, 0, 2 * kPi);
    cairo_set_source_rgba(cr, kCyan.r, kCyan.g, kCyan.b, 0.10);
    cairo_fill(cr);
    roundedRect(cr, -7, -8, 14, 16, 2.5);
    cairo_set_source_rgb(cr, 0.10, 0.12, 0.15);
    cairo_fill_preserve(cr);
    setColour(cr, kCyan);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // Woofer towards the listener (+y after the rotation), tweeter behind it.
    cairo_arc(cr, 0, 2.5, 4, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_arc(cr, 0, -4.5, 1.5, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_restore(cr);
}

// speakerPane layer: the ring of loudspeakers of the first format shown on that layer.
void speakerLayer(cairo_t* cr, int w, int h, int layer) {
    // The bound is tested before the table is read, so the search ends at kNumOutputFormats when
    // no format has this layer in its first column.
    uint32_t format = 0;
    while (format < kNumOutputFormats && formatLayerTable[format][0] != static_cast<uint32_t>(layer))
        ++format;
    // Without a matching format, the layout of format 0 is drawn.
    const SpeakerLayout& layout = kSpeakerLayouts[format < kNumOutputFormats ? format : 0];
    // The dial sits at {34, 36, 168, 168} of the pane.
    const double cx = 34 + 84, cy = 36 + 84, ring = 102;
    // The outer stop is fully transparent and Cairo extends it beyond radius 118, so the corners
    // of the pane keep the plain fill laid down first.
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 40, cx, cy, 118);
    cairo_pattern_add_color_stop_rgba(glow, 0, 0.10, 0.20, 0.26, 0.55);
    cairo_pattern_add_color_stop_rgba(glow, 1, 0.07, 0.08, 0.10, 0.0);
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 8);
    cairo_set_source_rgb(cr, 0.075, 0.082, 0.098);
    cairo_fill_preserve(cr);
    cairo_set_source(cr, glow);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(glow);
    setColour(cr, kPanelEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    const double dashes[] = {2, 4};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_arc(cr, cx, cy, ring, 0, 2 * kPi);
    setColour(cr, kCyan, 0.35);
    cairo_stroke(cr);
    // Dashes stay set on the context, so without this reset the spokes, and the icon outlines that
    // inherit the setting, would be dashed too.
    cairo_set_dash(cr, nullptr, 0, 0);
    for (uint32_t i = 0; i < layout.numSpeakers; ++i) {
        // Counter-clockwise from the front (up).
        const double a = layout.angleDegrees[i] * kPi / 180.0;
        // Both terms are subtracted because y grows downwards and positive angles go to the left.
        // At 90 degrees this gives x = 118 - 102 = 16 and y = 120, directly left of the listener.
        const double x = cx - ring * std::sin(a), y = cy - ring * std::cos(a);
        cairo_set_line_width(cr, 1);
        setColour(cr, kCyan, 0.25);
        // The spoke starts at radius 86, just outside the dial's half-width of 84, and runs out to
        // the ring.
        cairo_move_to(cr, cx - 86 * std::sin(a), cy - 86 * std::cos(a));
        cairo_line_to(cr, x, y);
        cairo_stroke(cr);
        // Drawn after the spoke so that the icon covers the spoke's outer end.
        speaker(cr, x, y, cx, cy);
    }
    // Indexed by layer with no range check, so the order must match the picture indices counted
    // from kPicStereo.
    static const char* const names[kNumSpeakerLayers] = {"STEREO", "3.0", "4.0", "QUAD", "5.0",
                                                         "PENT",   "6.1", "HEX", "7.1",  "OCT"};
    label(cr, names[layer], 8, h - 8, 0, kLabel, 8, 1.2);
    // With numSpeakers 5 the text is "5 + LFE" if the layout has an LFE and "5 SPK" if not.
    std::string count = std::to_string(layout.numSpeakers) + (layout.hasLfe ? " + LFE" : " SPK");
    label(cr, count, w - 8, h - 8, 1, kLabel, 8, 1.0);
}

// The centre comes from the width alone, so the picture is taken to be square. The rim reaches 83
// pixels from the centre, which needs a width of at least 166.
void dialFace(cairo_t* cr, int w, int h) {
    const double c = w / 2.0;
    (void)h;
    cairo_pattern_t* face = cairo_pattern_create_radial(c - 20, c - 25, 10, c, c, 82);
    cairo_pattern_add_color_stop_rgb(face, 0, 0.17, 0.18, 0.21);
    cairo_pattern_add_color_stop_rgb(face, 1, 0.07, 0.075, 0.09);
    cairo_arc(cr, c, c, 82, 0, 2 * kPi);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    cairo_arc(cr, c, c, 82, 0, 2 * kPi);
    cairo_set_line_width(cr, 2);
    setColour(cr, kPanelEdge);
    cairo_stroke(cr);
    // One tick every 15 degrees makes 24. Those at the quarter turns start further in, at 72
    // instead of 76, and are wider and stronger.
    for (int deg = 0; deg < 360; deg += 15) {
        const double a = deg * kPi / 180.0;
        const double inner = deg % 90 == 0 ? 72 : 76;
        cairo_set_line_width(cr, deg % 90 == 0 ? 2 : 1);
        setColour(cr, kLabel, deg % 90 == 0 ? 0.9 : 0.45);
        cairo_move_to(cr, c - inner * std::sin(a), c - inner * std::cos(a));
        cairo_line_to(cr, c - 80 * std::sin(a), c - 80 * std::cos(a));
        cairo_stroke(cr);
    }
    cairo_arc(cr, c, c, 4, 0, 2 * kPi);
    setColour(cr, kLabel, 0.6);
    cairo_fill(cr);
    // Listener's head, nose to the front.
    cairo_arc(cr, c, c, 9, 0, 2 * kPi);
    setColour(cr, kLabel, 0.35);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // Three points left open at the base, so the nose joins the head's circle without a line
    // across it.
    cairo_move_to(cr, c - 3, c - 8.5);
    cairo_line_to(cr, c, c - 13);
    cairo_line_to(cr, c + 3, c - 8.5);
    cairo_stroke(cr);
}

// One frame of the dial's strip: the source pointing up with its spread as a wedge.
void spreadFrame(cairo_t* cr, double size, double spread) {
    const double c = size / 2;
    // The half-angle runs from 8 degrees at spread 0, so a point source still shows a 16-degree
    // wedge, to 180 at spread 1, a full circle. A spread of 0.5 gives 94, a wedge of 188 degrees.
    const double half = (8.0 + 172.0 * spread) * kPi / 180.0;
    cairo_pattern_t* wedge = cairo_pattern_create_radial(c, c, 8, c, c, 72);
    cairo_pattern_add_color_stop_rgba(wedge, 0, kCyan.r, kCyan.g, kCyan.b, 0.05);
    cairo_pattern_add_color_stop_rgba(wedge, 1, kCyan.r, kCyan.g, kCyan.b, 0.45);
    // Starting at the centre makes Cairo join it to the start of the arc, and closing the path
    // adds the other side of the wedge. In Cairo's angles, -kPi / 2 is straight up.
    cairo_move_to(cr, c, c);
    cairo_arc(cr, c, c, 72, -kPi / 2 - half, -kPi / 2 + half);
    cairo_close_path(cr);
    cairo_set_source(cr, wedge);
    cairo_fill(cr);
    cairo_pattern_destroy(wedge);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 2);
    setColour(cr, kCyan, 0.9);
    cairo_move_to(cr, c, c - 14);
    cairo_line_to(cr, c, c - 56);
    cairo_stroke(cr);
    // The source dot sits at radius 62 and with its outline reaches 70.25, inside the wedge's edge
    // at 72.
    cairo_arc(cr, c, c - 62, 7, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 0.85, 0.97, 1.0);
    cairo_fill_preserve(cr);
    setColour(cr, kCyan);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
}

// Draws the groove with a scale on both sides, where top and bottom are the ends of the handle's
// travel.
void sliderTrack(cairo_t* cr, double w, double top, double bottom) {
    const double x = w / 2;
    roundedRect(cr, x - 3, top, 6, bottom - top, 3);
    cairo_set_source_rgb(cr, 0.04, 0.045, 0.055);
    cairo_fill(cr);
    for (int i = 0; i <= 10; ++i) {
        // Tick 0 is at the bottom and tick 10 at the top. Ticks 0, 5 and 10 are longer and
        // stronger.
        const double y = bottom - (bottom - top) * i / 10.0;
        setColour(cr, kLabel, i % 5 == 0 ? 0.6 : 0.3);
        cairo_set_line_width(cr, 1);
        // Rounding down and adding a half puts each 1-pixel line on a single pixel row instead of
        // blurring it over two.
        cairo_move_to(cr, 2, std::floor(y) + 0.5);
        cairo_line_to(cr, i % 5 == 0 ? 8 : 6, std::floor(y) + 0.5);
        cairo_move_to(cr, w - 2, std::floor(y) + 0.5);
        cairo_line_to(cr, w - (i % 5 == 0 ? 8 : 6), std::floor(y) + 0.5);
        cairo_stroke(cr);
    }
}

// y is the middle of the handle, which extends 7 pixels above and below it, so callers must keep y
// at least that far from the picture's edges.
void sliderCap(cairo_t* cr, double w, double y) {
    roundedRect(cr, 2, y - 7, w - 4, 14, 3);
    cairo_pattern_t* cap = cairo_pattern_create_linear(0, y - 7, 0, y + 7);
    cairo_pattern_add_color_stop_rgb(cap, 0, 0.78, 0.80, 0.84);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.42, 0.44, 0.48);
    cairo_set_source(cr, cap);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(cap);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_move_to(cr, 5, std::floor(y) + 0.5);
    cairo_line_to(cr, w - 5, std::floor(y) + 0.5);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_stroke(cr);
}

// Master gain frame: an LED ladder lit up to the level and the handle at it.
void masterFrame(cairo_t* cr, double w, double h, double level) {
    // The margin of 10 leaves room for the handle's 7 pixels at both ends. At level 1 it covers
    // rows 3 to 17.
    const double top = 10, bottom = h - 10;
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
    cairo_set_source_rgb(cr, 0.07, 0.075, 0.09);
    cairo_fill(cr);
    const int segments = 25;
    for (int i = 0; i < segments; ++i) {
        // Segments are counted from the bottom. Each gives up a pixel at either end, which leaves
        // a gap of 2 between neighbours.
        const double y0 = bottom - (bottom - top) * (i + 1) / segments + 1;
        const double y1 = bottom - (bottom - top) * i / segments - 1;
        // A segment lights once the level reaches its middle. At 0.5, segment 12 has its middle at
        // 12.5 / 25 and is lit, so 13 of the 25 are on. Level 0 lights none and level 1 lights
        // all.
        const bool lit = (i + 0.5) / segments <= level;
        // The top four segments, 21 to 24, are orange.
        const Rgb c = i >= segments - 4 ? kOrange : kCyan;
        setColour(cr, c, lit ? 0.9 : 0.12);
        cairo_rectangle(cr, w / 2 - 5, y0, 10, y1 - y0);
        cairo_fill(cr);
    }
    // Drawn last so that the handle lies over the ladder.
    sliderCap(cr, w, bottom - (bottom - top) * level);
}

// Only the gradient and the two panels follow w and h. The labels, dividers and product mark are
// at fixed positions, so a change of the picture's size means moving them by hand.
void background(cairo_t* cr, int w, int h) {
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.118, 0.129, 0.149);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0.078, 0.086, 0.102);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);

    panel(cr, 8, 8, 339, h - 16, nullptr, kCyan);
    // The width of w - 361 from x = 353 ends the panel 8 pixels short of the right edge, the same
    // margin as on the left.
    panel(cr, 353, 8, w - 361, h - 16, nullptr, kOrange);
    label(cr, "ANGLE", 174, 33, 1, kLabel);
    label(cr, "GAIN", 299, 22, 0.5, kLabel);
    label(cr, "MUTE", 299, 231, 0, kLabel);
    label(cr, "SOLO", 299, 260, 0, kLabel);
    label(cr, "LFO RATE", 198, 414, 0.5, kLabel);
    label(cr, "SYNC", 264, 359, 0, kLabel);
    label(cr, "CLOCKWISE", 264, 394, 0, kLabel);
    setColour(cr, kPanelEdge);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, 140, 316.5);
    cairo_line_to(cr, 338, 316.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 136.5, 322);
    cairo_line_to(cr, 136.5, 420);
    cairo_stroke(cr);

    // Product mark: an orbit with a source on it.
    const double ox = 626, oy = 52;
    cairo_set_line_width(cr, 2);
    setColour(cr, kCyan, 0.8);
    cairo_arc(cr, ox, oy, 20, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_arc(cr, ox, oy, 5, 0, 2 * kPi);
    setColour(cr, kLabel);
    cairo_fill(cr);
    // The source sits 0.8 radians counter-clockwise from the top of the orbit, at the upper left,
    // by the same angle convention as speakerLayer.
    cairo_arc(cr, ox - 20 * std::sin(0.8), oy - 20 * std::cos(0.8), 5, 0, 2 * kPi);
    setColour(cr, kCyan);
    cairo_fill(cr);
    label(cr, "ORBIVOX", 368, 60, 0, kTitle, 26, 3.0);
    label(cr, "CIRCULAR SURROUND PANNER", 369, 80, 0, kCyan, 8, 1.6);
    label(cr, "OUTPUT FORMAT", 362, 116, 0, kLabel);
    label(cr, "MASTER", 633, 170, 0.5, kLabel, 8, 0.8);
    std::string vendor = kVendorName;
    for (char& c : vendor) {
        // The cast to unsigned char is required: std::toupper is undefined for negative values,
        // which a plain char can hold.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Right-aligned, so a longer vendor name or version grows to the left and the end stays at x =
    // 606.
    label(cr, vendor + "  " + kVersionString, 606, 416, 1, kPanelEdge, 8, 1.4);
}

// The panel fills the whole picture, while the captions are at fixed positions and do not move
// with w or h.
void subPane(cairo_t* cr, int w, int h) {
    panel(cr, 0, 0, w, h, "LFE", kOrange);
    label(cr, "CUTOFF  HZ", 73, 38, 0.5, kLabel, 8, 0.8);
    label(cr, "GAIN", 171, 38, 0.5, kLabel, 8, 0.8);
    label(cr, "BLOCK DC", 120, 168, 0, kLabel);
    label(cr, "CROSSOVER", 236, 18, 1, kPanelEdge, 8, 1.2);
}

// Paints nothing but the caption. A new ARGB32 surface starts transparent, so the rest of the
// picture stays see-through.
void spreadPane(cairo_t* cr, int w, int h) {
    label(cr, "SPREAD", w / 2.0, h - 4, 0.5, kLabel);
}

using Painter = std::function<void(cairo_t*, int, int)>;

// The output folder must already exist, since Cairo does not create it. A failed write is reported
// on stderr and returned as false, leaving the caller to decide whether to go on.
bool writePicture(const std::string& folder, const PictureSpec& spec, const Painter& paint) {
    const int height = spec.height * spec.frames;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, spec.width, height);
    cairo_t* cr = cairo_create(surface);
    // The painter gets the height of one frame although the surface holds spec.frames of them.
    // Moving from frame to frame is the job of the closure made by frames.
    paint(cr, spec.width, spec.height);
    cairo_destroy(cr);
    const std::string path = folder + "/" + spec.file;
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok)
        std::fprintf(stderr, "au_pictures: cannot write %s\n", path.c_str());
    return ok;
}

// Runs paint once per frame, each frame below the last.
Painter frames(int count, const std::function<void(cairo_t*, int, int, double)>& paint) {
    // Captured by value because the returned closure outlives the paint reference passed in.
    return [=](cairo_t* cr, int w, int h) {
        for (int i = 0; i < count; ++i) {
            // Each frame needs its own save and restore. Clips only ever shrink, so a clip left
            // over from one frame would leave the next with nothing to draw on.
            cairo_save(cr);
            cairo_translate(cr, 0, static_cast<double>(i) * h);
            cairo_rectangle(cr, 0, 0, w, h);
            cairo_clip(cr);
            // The value includes both ends: 5 frames give 0, 0.25, 0.5, 0.75 and 1. A single frame
            // gets 0, which avoids dividing by zero.
            paint(cr, w, h, count > 1 ? static_cast<double>(i) / (count - 1) : 0.0);
            cairo_restore(cr);
        }
    };
}

Painter painterFor(int index) {
    const PictureSpec& spec = kViewPictures[index];
    // Relies on the loudspeaker pictures having consecutive indices, since the distance from
    // kPicStereo is used as the layer number.
    if (index >= kPicStereo && index <= kPicOct)
        return [index](cairo_t* cr, int w, int h) { speakerLayer(cr, w, h, index - kPicStereo); };
    switch (index) {
    case kPicBackground:
        return background;
    case kPicSubPaneBg:
        return subPane;
    case kPicSpreadPaneBg:
        return spreadPane;
    case kPicMasterGainHandle:
        // The frame count comes from the same table entry that writePicture uses for the surface
        // height, so the strip fills the picture exactly.
        return frames(spec.frames,
                      [](cairo_t* cr, int w, int h, double level) { masterFrame(cr, w, h, level); });
    case kPicGainKnob:
        return [](cairo_t* cr, int w, int h) {
            // The lit part of the track below the handle, the handle centred on row 80.
            cairo_pattern_t* bar = cairo_pattern_create_linear(0, 80, 0, h);
            cairo_pattern_add_color_stop_rgba(bar, 0, kCyan.r, kCyan.g, kCyan.b, 0.95);
            cairo_pattern_add_color_stop_rgba(bar, 1, kCyan.r, kCyan.g, kCyan.b, 0.35);
            cairo_rectangle(cr, w / 2.0 - 2, 80, 4, h - 80);
            cairo_set_source(cr, bar);
            cairo_fill(cr);
            cairo_pattern_destroy(bar);
            // The handle goes on last to cover the start of the bar at row 80. The picture above
            // the handle stays transparent.
            sliderCap(cr, w, 80);
        };
    case kPicGainBg:
        return [](cairo_t* cr, int w, int h) {
            roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
            cairo_set_source_rgb(cr, 0.07, 0.075, 0.09);
            cairo_fill(cr);
            sliderTrack(cr, w, 9, h - 10);
        };
    case kPicMuteOff:
        return [](cairo_t* cr, int w, int h) { button(cr, w, h, "M", kRed, false); };
    case kPicMuteOn:
        return [](cairo_t* cr, int w, int h) { button(cr, w, h, "M", kRed, true); };
    case kPicSoloOff:
        return [](cairo_t* cr, int w, int h) { button(cr, w, h, "S", kYellow, false); };
    case kPicSoloOn:
        return [](cairo_t* cr, int w, int h) { button(cr, w, h, "S", kYellow, true); };
    case kPicSyncOff:
        return [](cairo_t* cr, int w, int h) { button(cr, w, h, "", kGreen, false); };
    case kPicSyncOn:
        return [](cairo_t* cr, int w, int h) { button(cr, w, h, "", kGreen, true); };
    case kPicDcOff:
        return [](cairo_t* cr, int w, int h) { button(cr, w, h, "DC", kOrange, false); };
    case kPicDcOn:
        return [](cairo_t* cr, int w, int h) { button(cr, w, h, "DC", kOrange, true); };
    case kPicAngleBg:
        return dialFace;
    case kPicAngleSpread:
        return frames(spec.frames,
                      [](cairo_t* cr, int w, int, double spread) { spreadFrame(cr, w, spread); });
    case kPicMask:
        return [](cairo_t* cr, int w, int h) {
            // The disc's radius of 74 is slightly larger than the wedge radius of 72 in
            // spreadFrame.
            cairo_arc(cr, w / 2.0, h / 2.0, 74, 0, 2 * kPi);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill(cr);
        };
    case kPicAngleDialog:
        return [](cairo_t* cr, int w, int h) { field(cr, w, h, 4, kCyan, 0.10); };
    case kPicKnobPointer:
        return pointer;
    case kPicGrayKnob:
        return [](cairo_t* cr, int w, int h) { knobBody(cr, w, h, kCyan); };
    case kPicGrayDialog:
        return [](cairo_t* cr, int w, int h) { field(cr, w, h, 4, kLabel, 0.05); };
    case kPicSubKnob:
        return [](cairo_t* cr, int w, int h) { knobBody(cr, w, h, kOrange); };
    case kPicBlueDialog:
        return [](cairo_t* cr, int w, int h) { field(cr, w, h, 4, kOrange, 0.10); };
    case kPicSourcePopup:
        return [](cairo_t* cr, int w, int h) { popup(cr, w, h, "EDIT"); };
    case kPicFormatPopup:
        // No caption here, so only the field and its arrow are drawn.
        return [](cairo_t* cr, int w, int h) { popup(cr, w, h, ""); };
    default:
        // An index without a case still yields a file, but a fully transparent one, and no error
        // is raised. A new picture therefore needs its own case above.
        return [](cairo_t*, int, int) {};
    }
}

} // namespace

int main(int argc, char** argv) {
    // A wrong argument count exits with 2, which keeps it distinct from the 1 returned when a
    // picture could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: au_pictures OUTPUT_FOLDER\n");
        return 2;
    }
    bool ok = true;
    // The write stands before && ok so that it runs even after a failure. One bad file does not
    // stop the remaining pictures, yet the exit code still reports it.
    for (int i = 0; i < kNumViewPictures; ++i)
        ok = writePicture(argv[1], kViewPictures[i], painterFor(i)) && ok;
    return ok ? 0 : 1;
}
