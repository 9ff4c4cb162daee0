/*
 * Draws a rotary control from a film strip and repeated copies of one handle bitmap, and turns
 * mouse drags into values. The angle geometry sits in shape: the angle setters recompute it
 * against vmin and vmax, drawing asks it for points, and the mouse code asks it for values.
 * Setters raise the dirty flag, and draw clears it once the picture is up to date.
 */
#include "c_knob2.h"

#include <algorithm>
#include <cmath>

namespace orbivox {

namespace {
constexpr float kArcStep = 0.0015f;

// The arc never spans more than the full range; a spread that is not a number draws none.
float arcSpread(float spread) {
    // The clamp also bounds the dot loops: an infinite spread would otherwise never count down
    // below kArcStep.
    return std::isnan(spread) ? 0.f : std::clamp(spread, 0.f, 1.f);
}
} // namespace

CKnob2::CKnob2(const CRect& size_, CControlListener* listener_, long tag_, CBitmap* background,
               CBitmap* handle, const CPoint& offset_, long frameCount_, CCoord frameHeight_)
    : CControl(size_, listener_, tag_, background), frameCount(frameCount_), frameHeight(frameHeight_) {
    shape.offset = offset_;
    shape.setHandle(handle, 2.1);
    shape.startAngle = 3.9269907f;
    shape.rangeAngle = 1.0f;
    shape.radius = static_cast<float>(size.width() + size.height()) * 0.25f;
    shape.compute(vmin, vmax);
    shape.rangeAngle = -4.712389f;
    shape.compute(vmin, vmax);
    wantsFocus = true;
}

void CKnob2::setStartAngle(float val) {
    shape.startAngle = val;
    shape.compute(vmin, vmax);
    setDirty(true);
}

void CKnob2::setRangeAngle(float val) {
    shape.rangeAngle = val;
    shape.compute(vmin, vmax);
    setDirty(true);
}

void CKnob2::setHandleBitmap(CBitmap* handle) {
    shape.setHandle(handle, 2.0); // the kit's knob adds 2.5
    setDirty(true);
}

int CKnob2::arcDotsPerSide(float spread) {
    int dots = 0;
    // A spread of 0.01 gives 0.005 per side, which counts down through 0.0035 and 0.002 to 0.0005
    // and stops: 3 dots. drawHandle runs the same loop, so the two must change together.
    for (float remaining = 0.5f * arcSpread(spread); remaining >= kArcStep; remaining -= kArcStep)
        ++dots;
    return dots;
}

void CKnob2::draw(CDrawContext* context) {
    if (pBackground) {
        const CPoint from(0, filmStripOffset(value, frameCount, frameHeight));
        drawPicture(pBackground, context, size, from);
    }
    // Comes after the strip so that the dots lie on top of it.
    drawHandle(context);
    setDirty(false);
}

void CKnob2::drawHandle(CDrawContext* context) {
    auto dotAt = [&](float v) {
        CPoint p;
        shape.valueToPoint(v, p);
        shape.drawHandleAt(context, size, p);
    };
    dotAt(value);
    float up = value, down = value;
    for (float remaining = 0.5f * arcSpread(spreadValue); remaining >= kArcStep; remaining -= kArcStep) {
        up += kArcStep;
        dotAt(up);
        down -= kArcStep;
        dotAt(down);
    }
}

void CKnob2::mouse(CDrawContext* context, CPoint& where, long) {
    trackKnobMouse(
        this, context, where, shape.zoomFactor, [this](CPoint& p) { return valueFromPoint(p); }, false);
}

} // namespace orbivox
