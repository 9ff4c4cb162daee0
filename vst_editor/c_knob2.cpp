#include "c_knob2.h"

#include <algorithm>
#include <cmath>

namespace orbivox {

namespace {
constexpr float kArcStep = 0.0015f;

// The arc never spans more than the full range; a spread that is not a number draws none.
float arcSpread(float spread) {
    return std::isnan(spread) ? 0.f : std::clamp(spread, 0.f, 1.f);
}
} // namespace

CKnob2::CKnob2(const CRect& size_, CControlListener* listener_, long tag_, CBitmap* background,
               CBitmap* handle, const CPoint& offset_, long frameCount_, CCoord frameHeight_)
    : CControl(size_, listener_, tag_, background), offset(offset_), frameCount(frameCount_),
      frameHeight(frameHeight_) {
    if (handle) {
        handle->remember();
        pHandle = handle;
        inset = static_cast<long>(handle->getWidth() * 0.5 + 2.1);
    }
    radius = static_cast<float>(size.width() + size.height()) * 0.25f;
    compute();
    rangeAngle = -4.712389f;
    compute();
    wantsFocus = true;
}

CKnob2::~CKnob2() {
    if (pHandle)
        pHandle->forget();
}

void CKnob2::compute() {
    knobCoefficients(vmin, vmax, startAngle, rangeAngle, aCoef, bCoef, halfAngle);
    setDirty(true);
}

void CKnob2::setStartAngle(float val) {
    startAngle = val;
    compute();
}

void CKnob2::setRangeAngle(float val) {
    rangeAngle = val;
    compute();
}

void CKnob2::setHandleBitmap(CBitmap* handle) {
    if (handle)
        handle->remember();
    if (pHandle)
        pHandle->forget();
    pHandle = handle;
    if (handle)
        inset = static_cast<long>(handle->getWidth() * 0.5 + 2.0);
    setDirty(true);
}

void CKnob2::valueToPoint(CPoint& point, float forValue) const {
    knobValueToPoint(forValue, aCoef, bCoef, radius, inset, point);
}

float CKnob2::valueFromPoint(CPoint& point) const {
    return knobValueFromPoint(point, radius, startAngle, rangeAngle, vmin, vmax);
}

int CKnob2::arcDotsPerSide(float spread) {
    int dots = 0;
    for (float remaining = 0.5f * arcSpread(spread); remaining >= kArcStep; remaining -= kArcStep)
        ++dots;
    return dots;
}

void CKnob2::draw(CDrawContext* context) {
    if (pBackground) {
        const CPoint from(0, filmStripOffset(value, frameCount, frameHeight));
        if (transparent)
            pBackground->drawTransparent(context, size, from);
        else
            pBackground->draw(context, size, from);
    }
    drawHandle(context);
    setDirty(false);
}

void CKnob2::drawHandle(CDrawContext* context) {
    if (!pHandle)
        return;
    const CCoord w = pHandle->getWidth(), h = pHandle->getHeight();
    auto dotAt = [&](float v) {
        CPoint p;
        valueToPoint(p, v);
        const CCoord left = size.left + p.h - w / 2, top = size.top + p.v - h / 2;
        pHandle->drawTransparent(context, CRect(left, top, left + w, top + h));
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
        this, context, where, zoomFactor, [this](CPoint& p) { return valueFromPoint(p); }, false);
}

long CKnob2::onKeyDown(CKeyCode& key) {
    return stepByArrowKey(key);
}

bool CKnob2::onWheel(CDrawContext* context, const CPoint&, float distance) {
    return stepByWheel(context, distance);
}

} // namespace orbivox
