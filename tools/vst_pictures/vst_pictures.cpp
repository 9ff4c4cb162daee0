// Draws the VST editor's pictures into a folder: vst_pictures OUTPUT_DIR.
// Every picture of the editor's table is drawn with Cairo at the size and frame layout the table gives;
// the output depends on nothing but this program, so every build makes the same files.
#include "bitmap_file.h"
#include "editor_pictures.h"
#include "format_screen.h"
#include "orbivox_identity.h"
#include "picture_drawing.h"
#include "speaker_layouts.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

using namespace orbivox;
using namespace orbivox::pictures;

namespace {

constexpr Rgb kPanel{0.106, 0.118, 0.137};
constexpr Rgb kSection{0.141, 0.157, 0.184};
constexpr Rgb kSectionEdge{0.231, 0.255, 0.294};
constexpr Rgb kLabel{0.62, 0.66, 0.72};
constexpr Rgb kText{0.90, 0.92, 0.95};
constexpr Rgb kAccent{0.247, 0.655, 1.0};
constexpr Rgb kLfeAccent{1.0, 0.659, 0.243};

// A rounded rectangle filled with a vertical gradient from top to bottom and outlined with edge.
void gradientPanel(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb top, Rgb bottom,
                   Rgb edge) {
    // The path is used twice: the fill preserves it, and the stroke then consumes it, which leaves
    // no path behind for the next shape.
    roundedRect(cr, x, y, w, h, radius);
    // The gradient lies in the same coordinates as the panel, so it has to start at y, not at 0,
    // to run over exactly this panel's height.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgb(g, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(g, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    // The context holds its own reference to the pattern, so ours can go as soon as it has been
    // set and used.
    cairo_pattern_destroy(g);
    setColour(cr, edge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

Rgb scaled(Rgb c, double f) {
    return Rgb{c.r * f, c.g * f, c.b * f};
}
constexpr Rgb kOutline{0.05, 0.055, 0.065};

// Text centred on x (align 0), starting at x (align -1) or ending at x (align 1), baseline at y.
void text(cairo_t* cr, const char* s, double x, double y, int align = 0) {
    // The advance is measured with the font now selected, so font() has to run before this.
    // Centred on x = 299 with an advance of 27, the text starts at 285.5, which rounds to 286;
    // whole positions keep the lettering evenly sharp.
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    const double left = align == 0 ? x - e.x_advance / 2 : align < 0 ? x : x - e.x_advance;
    cairo_move_to(cr, std::round(left), y);
    cairo_show_text(cr, s);
}

// Leaves its own font and colour selected in the context. Code that calls text() after a label has
// to set both again.
void label(cairo_t* cr, const char* s, double x, double y, int align = 0) {
    font(cr, 9.5, true);
    setColour(cr, kLabel);
    text(cr, s, x, y, align);
}

// A null title gives an untitled panel. The half-pixel inset puts the one-pixel outline on pixel
// centres: with x = 8 and w = 342 the line runs from 8.5 to 349.5 and fills columns 8 and 349
// without blurring into their neighbours.
void section(cairo_t* cr, double x, double y, double w, double h, const char* title) {
    const Rgb top{kSection.r + 0.015, kSection.g + 0.015, kSection.b + 0.015};
    const Rgb bottom{kSection.r - 0.01, kSection.g - 0.01, kSection.b - 0.01};
    gradientPanel(cr, x + 0.5, y + 0.5, w - 1, h - 1, 7, top, bottom, kSectionEdge);
    if (title)
        label(cr, title, x + 12, y + 17, -1);
}

// A recessed groove for a slider of the given rectangle.
void groove(cairo_t* cr, double x, double y, double w, double h) {
    // Centres the six-pixel groove in the slider's width: x = 285 and w = 28 give 296 to 302.
    // drawSliderFill uses the same width and the same four-pixel end margins, so the two shapes
    // have to change together.
    const double gx = x + w / 2 - 3;
    roundedRect(cr, gx, y + 4, 6, h - 8, 3);
    setColour(cr, kOutline);
    cairo_fill_preserve(cr);
    setColour(cr, kSectionEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Scale marks every tenth of the travel.
    cairo_set_source_rgba(cr, kLabel.r, kLabel.g, kLabel.b, 0.35);
    for (int i = 0; i <= 10; ++i) {
        // The scale stops 10 pixels short of both ends. For y = 38 and h = 155 the marks run from
        // 48.5 to 183.5; rounding and then adding a half keeps each one-pixel line on a single
        // row.
        const double ty = std::round(y + 10 + (h - 20) * i / 10.0) + 0.5;
        // The ends and the middle (i = 0, 5 and 10) get the longer marks.
        const double len = i % 5 == 0 ? 6 : 3;
        cairo_move_to(cr, x - len, ty);
        cairo_line_to(cr, x - 1, ty);
        cairo_move_to(cr, x + w + 1, ty);
        cairo_line_to(cr, x + w + len, ty);
    }
    // The marks on both sides were collected in one path, so a single stroke draws them all.
    cairo_stroke(cr);
}

// Turns the text a quarter turn counter-clockwise, so it reads upwards, centred along its length
// on (x, y). The rotation is about that point because the translation comes first; save and
// restore keep both from reaching later drawing.
void verticalLabel(cairo_t* cr, const char* s, double x, double y) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -kPi / 2);
    label(cr, s, 0, 0);
    cairo_restore(cr);
}

// Draws what stays fixed behind the controls, at absolute pixel positions. Later calls paint over
// earlier ones, so a panel has to come before whatever lies on it: the LFE section sits inside the
// output section and would vanish if it were drawn first.
void drawBackground(cairo_t* cr, int w, int h) {
    setColour(cr, kPanel);
    cairo_paint(cr);
    // Source side.
    section(cr, 8, 8, 342, 404, "SOURCE");
    label(cr, "ANGLE", 174, 31, 1);
    roundedRect(cr, 20.5, 34.5, 244, 244, 6);
    cairo_set_source_rgb(cr, 0.075, 0.082, 0.098);
    cairo_fill(cr);
    groove(cr, 285, 38, 28, 155);
    label(cr, "GAIN", 299, 208);
    label(cr, "MUTE", 300, 235, -1);
    label(cr, "SOLO", 300, 264, -1);
    verticalLabel(cr, "SPREAD", 36, 361);
    verticalLabel(cr, "LFO RATE", 148, 361);
    label(cr, "SYNC", 266, 358, -1);
    label(cr, "CW", 266, 393, -1);
    // Output side.
    section(cr, 356, 8, 308, 404, nullptr);
    // The title and the two small lines call text() directly and set their own fonts, since the
    // labels above left the label font selected.
    font(cr, 26, true);
    setColour(cr, kText);
    text(cr, "ORBIVOX", 372, 50, -1);
    font(cr, 10, false);
    setColour(cr, kLabel);
    text(cr, "spatial panner for up to eight sources", 373, 68, -1);
    // The two escaped bytes are a middle dot in UTF-8. The joined string is a temporary that lives
    // until the call returns, so its c_str() stays valid while the text is drawn. Font and colour
    // are still those of the line above.
    text(cr, (std::string(kVendorName) + "  \xC2\xB7  " + kVersionString).c_str(), 648, 50, 1);
    label(cr, "OUTPUT FORMAT", 368, 112, -1);
    section(cr, 388, 204, 196, 200, "LFE");
    cairo_set_source_rgba(cr, kLfeAccent.r, kLfeAccent.g, kLfeAccent.b, 0.9);
    cairo_rectangle(cr, 400, 226, 24, 2);
    cairo_fill(cr);
    label(cr, "CUTOFF  Hz", 437, 244);
    label(cr, "GAIN", 535, 244);
    label(cr, "DC BLOCK", 478, 373, -1);
    label(cr, "MASTER", 633, 168);
    groove(cr, 618, 174, 31, 211);
    (void)w;
    (void)h;
}

// The groove filled with colour, for the part of a slider from its handle down.
void drawSliderFill(cairo_t* cr, int w, int h, Rgb accent) {
    // Same centring as in groove(), but from the picture's own left edge, so fill and groove line
    // up when the picture is as wide as the slider.
    const double gx = w / 2.0 - 3;
    roundedRect(cr, gx, 4, 6, h - 8, 3);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, accent.r, accent.g, accent.b);
    // The colour fades to 45 percent of its brightness at the lower end.
    cairo_pattern_add_color_stop_rgb(g, 1, accent.r * 0.45, accent.g * 0.45, accent.b * 0.45);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

// The slider's grip, with a dark line across its middle that stops three pixels short of either
// side.
void drawHandle(cairo_t* cr, int w, int h) {
    gradientPanel(cr, 0.5, 0.5, w - 1, h - 1, 3, Rgb{0.86, 0.88, 0.91}, Rgb{0.55, 0.58, 0.63},
                  Rgb{0.15, 0.16, 0.19});
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    cairo_rectangle(cr, 3, h / 2.0 - 0.5, w - 6, 1);
    cairo_fill(cr);
}

// Off on top, on below.
void drawButton(cairo_t* cr, int w, int h2, const char* glyph, Rgb on) {
    // h2 is the height of the whole picture, which holds two frames. With h2 = 40, the off state
    // takes rows 0 to 19 and the on state rows 20 to 39.
    const int h = h2 / 2;
    for (int state = 0; state < 2; ++state) {
        const double y = state * h;
        roundedRect(cr, 1.5, y + 1.5, w - 3, h - 3, 4);
        if (state == 0)
            cairo_set_source_rgb(cr, 0.19, 0.21, 0.24);
        else
            setColour(cr, on);
        cairo_fill_preserve(cr);
        setColour(cr, kOutline);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // With a glyph the state shows in the face and the letter's colour; with a null glyph a
        // small round lamp takes the letter's place.
        if (glyph) {
            font(cr, 11, true);
            if (state == 0)
                setColour(cr, kLabel);
            else
                cairo_set_source_rgb(cr, 0.06, 0.07, 0.08);
            // The y given to text() is the baseline, so it lies four pixels below the middle to
            // make the capitals look centred.
            text(cr, glyph, w / 2.0, y + h / 2.0 + 4);
        } else {
            cairo_arc(cr, w / 2.0, y + h / 2.0, 4, 0, 2 * kPi);
            if (state == 0)
                cairo_set_source_rgb(cr, 0.08, 0.09, 0.10);
            else
                cairo_set_source_rgb(cr, 0.96, 0.98, 1.0);
            cairo_fill(cr);
        }
    }
}

// A light read-out for black text.
void drawDialog(cairo_t* cr, int w, int h, Rgb tint) {
    // The lower edge is the tint at 86 percent, so a channel of 0.80 ends at 0.688.
    gradientPanel(cr, 0.5, 0.5, w - 1, h - 1, 3, tint, scaled(tint, 0.86), kOutline);
}

void drawPopup(cairo_t* cr, int w, int h) {
    gradientPanel(cr, 0.5, 0.5, w - 1, h - 1, 4, Rgb{0.22, 0.24, 0.28}, Rgb{0.16, 0.18, 0.21}, kSectionEdge);
    // Drop-down arrow on the right.
    const double cx = w - 14, cy = h / 2.0;
    // The path is a downward triangle, ten pixels wide and six high, centred 14 pixels from the
    // right edge.
    cairo_move_to(cr, cx - 5, cy - 2);
    cairo_line_to(cr, cx + 5, cy - 2);
    cairo_line_to(cr, cx, cy + 4);
    cairo_close_path(cr);
    setColour(cr, kAccent);
    cairo_fill(cr);
}

// A knob film strip: frames from 45 to 315 degrees around the bottom, clockwise.
void drawKnobStrip(cairo_t* cr, const EditorPicture& p, Rgb accent) {
    // Frames are stacked downwards, frame f starting at row f * fh. The strip needs at least two
    // frames, because the position t divides by frameCount - 1.
    const int fh = p.frameHeight();
    for (int f = 0; f < p.frameCount; ++f) {
        const double t = static_cast<double>(f) / (p.frameCount - 1);
        const double cx = p.width / 2.0, cy = f * fh + fh / 2.0;
        // Cairo angles grow clockwise from the right; 135 degrees is the lower left.
        const double a0 = kPi * 0.75, a1 = kPi * 2.25, a = a0 + (a1 - a0) * t;
        // The round cap stays set for the pointer line further down. The angle a runs from a0 at t
        // = 0 to a1 at t = 1; t = 0.5 gives 1.5 pi, which is straight up.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, 3);
        cairo_set_source_rgb(cr, 0.06, 0.065, 0.075);
        cairo_arc(cr, cx, cy, 26, a0, a1);
        cairo_stroke(cr);
        // The first frame shows the bare track. With round caps, even an arc of no length could
        // leave a coloured dot at the start.
        if (t > 0) {
            setColour(cr, accent);
            cairo_arc(cr, cx, cy, 26, a0, a);
            cairo_stroke(cr);
        }
        cairo_arc(cr, cx, cy, 20, 0, 2 * kPi);
        // The inner circle is shifted up and to the left of the knob's centre, which puts the
        // highlight there. The outer radius of 21 reaches just past the 20-pixel disc, so the
        // gradient covers all of it.
        cairo_pattern_t* g = cairo_pattern_create_radial(cx - 6, cy - 8, 2, cx, cy, 21);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.38, 0.40, 0.45);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.16, 0.17, 0.20);
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(g);
        setColour(cr, kOutline);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 2.5);
        cairo_set_source_rgb(cr, 0.95, 0.96, 0.98);
        // The pointer runs from radius 7 to 17, inside the disc, along the same angle a at which
        // the coloured arc ends.
        cairo_move_to(cr, cx + 7 * std::cos(a), cy + 7 * std::sin(a));
        cairo_line_to(cr, cx + 17 * std::cos(a), cy + 17 * std::sin(a));
        cairo_stroke(cr);
    }
}

// Point at an angle in degrees, counter-clockwise from the front (up).
void polar(double cx, double cy, double r, double degrees, double& x, double& y) {
    const double a = degrees * kPi / 180.0;
    x = cx - r * std::sin(a);
    y = cy - r * std::cos(a);
}

// Draws one square frame of side size whose upper edge is at top. The radii are fixed pixel values
// and do not scale with size; the speakers reach about 110 pixels from the centre, so a frame
// needs a side of roughly 220 to hold them. A null layout gives only the ring, the front mark and
// the listener.
void drawLayoutFrame(cairo_t* cr, double top, int size, const SpeakerLayout* layout) {
    const double cx = size / 2.0, cy = top + size / 2.0;
    cairo_new_path(cr); // nothing of the previous frame's text path may join this frame's ring
    // Ring and degree ticks.
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, kLabel.r, kLabel.g, kLabel.b, 0.25);
    cairo_arc(cr, cx, cy, 84, 0, 2 * kPi);
    cairo_stroke(cr);
    for (int d = 0; d < 360; d += 15) {
        double x0, y0, x1, y1;
        // The four main directions get longer ticks, from radius 88 instead of 91; all end at 95.
        polar(cx, cy, d % 90 == 0 ? 88 : 91, d, x0, y0);
        polar(cx, cy, 95, d, x1, y1);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
    }
    cairo_stroke(cr);
    // The front: a small notch inside the ring.
    cairo_move_to(cr, cx - 4, cy - 76);
    cairo_line_to(cr, cx, cy - 82);
    cairo_line_to(cr, cx + 4, cy - 76);
    cairo_close_path(cr);
    setColour(cr, kLabel, 0.6);
    cairo_fill(cr);
    // Listener seen from above, facing the front.
    cairo_arc(cr, cx, cy, 11, 0, 2 * kPi);
    cairo_set_source_rgb(cr, 0.30, 0.32, 0.36);
    cairo_fill(cr);
    cairo_move_to(cr, cx - 4, cy - 10);
    cairo_line_to(cr, cx, cy - 16);
    cairo_line_to(cr, cx + 4, cy - 10);
    cairo_close_path(cr);
    cairo_fill(cr);
    if (!layout)
        return;
    for (uint32_t i = 0; i < layout->numSpeakers; ++i) {
        double x, y;
        polar(cx, cy, 104, layout->angleDegrees[i], x, y);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        // Negative because speaker angles grow counter-clockwise while Cairo turns clockwise.
        // After the turn, the speaker's own downward axis points at the listener, so the accent
        // bar drawn at y = 2 to 4 marks its front.
        cairo_rotate(cr, -layout->angleDegrees[i] * kPi / 180.0);
        roundedRect(cr, -7, -6, 14, 12, 2.5);
        cairo_set_source_rgb(cr, 0.80, 0.83, 0.88);
        cairo_fill_preserve(cr);
        setColour(cr, kOutline);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_rectangle(cr, -4, 2, 8, 2);
        setColour(cr, kAccent);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    if (layout->hasLfe) {
        // A badge in the lower right corner, clear of the round layout. The text below is centred
        // on size - 22, the middle of the badge's 32 pixels.
        roundedRect(cr, size - 38, top + size - 24, 32, 16, 3);
        setColour(cr, kLfeAccent);
        cairo_fill(cr);
        font(cr, 8.5, true);
        cairo_set_source_rgb(cr, 0.06, 0.07, 0.08);
        text(cr, "LFE", size - 22, top + size - 13);
    }
}

// Frames are taken as square, since the picture's width serves as the side of each one.
void drawFormats(cairo_t* cr, const EditorPicture& p) {
    const int fh = p.frameHeight();
    for (int f = 0; f < p.frameCount; ++f) {
        // The first format whose picture value shows this frame; a frame no format shows keeps the ring.
        const SpeakerLayout* layout = nullptr;
        // Several formats may share a frame; the search ends at the first match. The same index
        // reads both tables, so kFormatScreens and kSpeakerLayouts have to keep the same order.
        for (uint32_t fmt = 0; fmt < kNumOutputFormats && !layout; ++fmt)
            if (layoutPictureFrame(kFormatScreens[fmt].pictureValue) == f)
                layout = &kSpeakerLayouts[fmt];
        drawLayoutFrame(cr, static_cast<double>(f) * fh, p.width, layout);
    }
}

// The angle pointer: frame i points at i / (n - 1) of a turn, counter-clockwise from the front.
void drawPointer(cairo_t* cr, const EditorPicture& p) {
    // Needs at least two frames for the division below. With five, frame 1 points at 90 degrees,
    // to the left, and frame 4 at 360, the same direction as frame 0.
    const int fh = p.frameHeight();
    for (int f = 0; f < p.frameCount; ++f) {
        const double cx = p.width / 2.0, cy = f * fh + fh / 2.0;
        const double degrees = 360.0 * f / (p.frameCount - 1);
        double x0, y0, x1, y1;
        polar(cx, cy, 14, degrees, x0, y0);
        polar(cx, cy, 70, degrees, x1, y1);
        // The gradient follows the pointer from its inner to its outer end, nearly transparent to
        // nearly opaque, so it has to be made anew for every frame's direction.
        cairo_pattern_t* g = cairo_pattern_create_linear(x0, y0, x1, y1);
        cairo_pattern_add_color_stop_rgba(g, 0, kAccent.r, kAccent.g, kAccent.b, 0.05);
        cairo_pattern_add_color_stop_rgba(g, 1, kAccent.r, kAccent.g, kAccent.b, 0.85);
        cairo_set_source(cr, g);
        cairo_set_line_width(cr, 3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
        cairo_pattern_destroy(g);
    }
}

void drawDot(cairo_t* cr, int w, int h) {
    // The glow fades to full transparency at half the width. Beyond that circle Cairo repeats the
    // last colour stop, so painting the whole surface leaves the corners clear.
    cairo_pattern_t* g = cairo_pattern_create_radial(w / 2.0, h / 2.0, 0.5, w / 2.0, h / 2.0, w / 2.0);
    cairo_pattern_add_color_stop_rgba(g, 0, 0.85, 0.95, 1.0, 1.0);
    cairo_pattern_add_color_stop_rgba(g, 0.55, kAccent.r, kAccent.g, kAccent.b, 0.95);
    cairo_pattern_add_color_stop_rgba(g, 1, kAccent.r, kAccent.g, kAccent.b, 0.0);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
}

// Chooses the drawing routine by the picture's slot in the table. A slot without a case draws
// nothing and its file is still written, so a new picture in the table needs a case here.
void drawPicture(size_t slot, cairo_t* cr, const EditorPicture& p) {
    constexpr Rgb grayTint{0.80, 0.83, 0.87}, blueTint{0.98, 0.80, 0.56}, angleTint{0.66, 0.83, 1.0};
    switch (slot) {
    case kPicBackground:
        drawBackground(cr, p.width, p.height);
        break;
    case kPicAngleDialog:
        drawDialog(cr, p.width, p.height, angleTint);
        break;
    case kPicBlueDialog:
        drawDialog(cr, p.width, p.height, blueTint);
        break;
    case kPicGrayDialog:
        drawDialog(cr, p.width, p.height, grayTint);
        break;
    case kPicDcButton:
        drawButton(cr, p.width, p.height, "DC", kLfeAccent);
        break;
    case kPicMuteButton:
        drawButton(cr, p.width, p.height, "M", Rgb{1.0, 0.36, 0.36});
        break;
    case kPicSoloButton:
        drawButton(cr, p.width, p.height, "S", Rgb{1.0, 0.85, 0.30});
        break;
    // Both buttons look alike, which is what lets them share a file; giving one its own look means
    // giving it its own file name as well.
    case kPicSyncButton:
    case kPicDirectionButton:
        drawButton(cr, p.width, p.height, nullptr, kAccent);
        break;
    case kPicFormatPopup:
    case kPicSourcePopup:
        drawPopup(cr, p.width, p.height);
        break;
    case kPicSliderFillGain:
        drawSliderFill(cr, p.width, p.height, kAccent);
        break;
    case kPicSliderFill:
        drawSliderFill(cr, p.width, p.height, Rgb{0.45, 0.85, 0.55});
        break;
    case kPicGainSlider:
        drawHandle(cr, p.width, p.height);
        break;
    case kPicGrayKnob:
        drawKnobStrip(cr, p, kAccent);
        break;
    case kPicSubKnob:
        drawKnobStrip(cr, p, kLfeAccent);
        break;
    case kPicKnobPointer:
        drawPointer(cr, p);
        break;
    case kPicFormats:
        drawFormats(cr, p);
        break;
    case kPicSpreadDot:
        drawDot(cr, p.width, p.height);
        break;
    default:
        break;
    }
}

bool endsWith(const std::string& s, const std::string& suffix) {
    // The length is compared first; for a string shorter than the suffix the unsigned subtraction
    // would wrap around.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// Returns 2 for wrong usage, 1 at the first picture that cannot be written and 0 when all are
// done. Pictures written before a failure stay in the folder, and the folder itself is not created
// here.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vst_pictures OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::set<std::string> written;
    for (size_t slot = 0; slot < kNumEditorPictures; ++slot) {
        const EditorPicture& p = kEditorPictures[slot];
        // insert() reports false for a name already present, so the first slot with a given file
        // name decides what that file holds.
        if (!written.insert(p.fileName).second)
            continue; // the sync and direction buttons share one file
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
        cairo_t* cr = cairo_create(s);
        // Hinting and smoothing are set explicitly so that the lettering does not follow the
        // machine's own font settings; grey smoothing also avoids coloured fringes. The context
        // copies the options, so they can be destroyed at once.
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
        cairo_set_font_options(cr, fo);
        cairo_font_options_destroy(fo);
        drawPicture(slot, cr, p);
        // Only the context goes here; s keeps the surface and its pixels alive for writing.
        cairo_destroy(cr);
        const std::string path = dir + "/" + p.fileName;
        // The extension in the table picks the format: .bmp goes to the bitmap writer, anything
        // else is written as PNG.
        const bool ok = endsWith(path, ".bmp")
                            ? writeBmpFile(s, path)
                            : cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
        // Released before the result is checked, so the failure path frees it too.
        cairo_surface_destroy(s);
        if (!ok) {
            std::fprintf(stderr, "vst_pictures: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    // Let Cairo and Fontconfig give back their caches, so that a leak check of this program stays clean.
    cairo_debug_reset_static_data();
    // Comes after Cairo's reset, since Cairo's font caches can hold Fontconfig objects until then.
    // Both calls need every surface and context gone, which the loop has seen to.
    FcFini();
    return 0;
}
