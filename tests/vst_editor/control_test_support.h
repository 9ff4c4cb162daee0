// A bare off-screen frame for one control at a time: an editor stand-in that records edit brackets, a
// listener that records what it is told, and plain pictures.
#pragma once

#include "vstcontrols.h"

#include <cairo.h>

#include <utility>
#include <vector>

namespace orbivox::test {

// Lets one control be driven and examined with no plug-in behind it. ControlFrame hands its own
// RecordingEditor to a CFrame, so edit brackets made by the controls in that frame end up in
// editor.edits, while value changes go to whichever RecordingListener the control was built with.
// Pointer input is scripted before the press is sent, and a drag is over when the call returns, so
// a test can read values and records straight away. Drawing is checked either as a list of bitmap
// records or as single pixels of the frame's surface.
struct RecordingEditor : VSTGUIEditorInterface {
    std::vector<std::pair<char, long>> edits; // 'b' or 'e', tag
    long knobMode = kCircularMode;
    CFrame* frame = nullptr;
    void beginEdit(long index) override { edits.emplace_back('b', index); }
    void endEdit(long index) override { edits.emplace_back('e', index); }
    long getKnobMode() const override { return knobMode; }
    void doIdleStuff() override {
        if (frame)
            frame->idle();
    }
};

struct RecordingListener : CControlListener {
    std::vector<float> values;
    long modifierAnswer = 0;
    void valueChanged(CDrawContext*, CControl* control) override { values.push_back(control->getValue()); }
    long controlModifierClicked(CDrawContext*, CControl*, long) override { return modifierAnswer; }
};

// A picture of one colour (ARGB, not premultiplied; alpha 255).
inline CBitmap* solidBitmap(CCoord w, CCoord h, uint32_t argb) {
    // The caller owns the returned reference and must call forget() on it.
    auto* b = new CBitmap(w, h);
    cairo_t* cr = cairo_create(b->getSurface());
    cairo_set_source_rgba(cr, ((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0, (argb & 255) / 255.0,
                          (argb >> 24) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return b;
}

class ControlFrame {
public:
    explicit ControlFrame(CCoord w = 400, CCoord h = 400)
        : frame(new CFrame(CRect(0, 0, w, h), nullptr, &editor)) {
        editor.frame = frame;
    }
    ~ControlFrame() { frame->forget(); }
    ControlFrame(const ControlFrame&) = delete;
    ControlFrame& operator=(const ControlFrame&) = delete;

    template <typename T> T* add(T* control) {
        frame->addView(control);
        return control;
    }
    void drag(const CPoint& from, std::vector<CPoint> path, long buttons = kLButton) {
        std::vector<CPointerStep> steps;
        for (const CPoint& p : path)
            steps.push_back({p, buttons});
        // The last step has no buttons down, which ends the drag where the path ended, or at the
        // press for an empty path.
        steps.push_back({path.empty() ? from : path.back(), 0});
        frame->scriptPointer(std::move(steps));
        frame->mouseDown(from, buttons);
    }
    void click(const CPoint& where, long buttons = kLButton) { frame->mouseDown(where, buttons); }
    // The bitmaps a view draws.
    std::vector<CBitmapDrawRecord> drawsOf(CView* view) {
        std::vector<CBitmapDrawRecord> records;
        CDrawContext context(frame, frame->getScreen());
        context.setBitmapRecorder(&records);
        view->draw(&context);
        return records;
    }
    uint32_t pixel(int x, int y) {
        frame->redrawAll();
        cairo_surface_t* s = frame->getScreen();
        cairo_surface_flush(s);
        // The stride counts bytes, so the row offset is added before the cast and x then counts
        // whole ARGB pixels.
        return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                 cairo_image_surface_get_stride(s) * y)[x];
    }

    // Declared before frame so that it is already built when the constructor passes its address to
    // CFrame.
    RecordingEditor editor;
    CFrame* frame;
};

} // namespace orbivox::test
