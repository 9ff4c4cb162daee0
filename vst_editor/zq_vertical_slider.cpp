/*
 * Draws the slider through an offscreen picture and runs its mouse drag as a blocking loop. Both
 * work from the inherited value: draw turns it into the handle's rectangle, and mouse turns the
 * pointer's height back into a value, reporting real changes to the listener while the button
 * stays down.
 */
#include "zq_vertical_slider.h"

#include <cmath>

namespace orbivox {

const CPoint sliderZeroPoint(0, 0);

ZQVerticalSlider::ZQVerticalSlider(const CRect& size_, CControlListener* listener_, long tag_,
                                   CBitmap* handle, CBitmap* background)
    : CVerticalSlider(size_, listener_, tag_, sliderZeroPoint, size_.height(), handle, background,
                      sliderZeroPoint, kBottom) {
    setTransparency(true);
}

ZQVerticalSlider::~ZQVerticalSlider() = default;

void ZQVerticalSlider::draw(CDrawContext* context) {
    const CCoord w = size.width(), h = size.height();
    COffscreenContext off(getFrame(), w, h, kBlackCColor);
    off.setBitmapRecorder(context->getBitmapRecorder());
    const CRect all(0, 0, w, h);
    if (backdrop) {
        // The offset of the slider's own left and top picks the piece of backdrop lying under it,
        // so the two line up.
        drawPicture(backdrop, &off, all, CPoint(size.left, size.top));
    }
    const CRect handle = handleRect();
    if (pBackground) {
        // This clip also stays in force for the handle, which starts exactly at its top edge.
        off.setClipRect(CRect(0, handle.top, w, h));
        drawPicture(pBackground, &off, all);
    }
    if (pHandle) {
        if (bDrawTransparentEnabled)
            pHandle->drawTransparent(&off, handle);
        else
            pHandle->draw(&off, handle);
    }
    off.copyFrom(context, size);
    setDirty(false);
}

void ZQVerticalSlider::mouse(CDrawContext* context, CPoint& where, long) {
    if (!mouseEnabled)
        return;
    const long b = context->getMouseButtons();
    if (b == (kLButton | kControl)) {
        const float before = value;
        value = getDefaultValue();
        if (value != before && listener)
            listener->valueChanged(context, this);
        return;
    }
    if (b != kLButton && b != (kLButton | kShift))
        return;
    const CCoord range = rangeHandle;
    if (range <= 0)
        return; // a handle as tall as the slider has no travel
    const float r = static_cast<float>(range);
    // c is where the handle's centre sits at the top of its travel.
    const CCoord c = size.top + offsetHandle.v + heightOfHandle / 2 - 1;
    float e = static_cast<float>(where.v - c) / r;
    e = 1.f - e;
    const float old = value;
    CCoord shift = 0;
    // A click near the handle keeps the value by storing its distance in pixels. With range 100,
    // value 0.50 and a click at 0.60, shift is 10, which brings the first pass back to 0.50.
    if (pHandle && static_cast<double>(heightOfHandle) / range * 0.63 >= std::fabs(e - old + 0.012))
        shift = static_cast<CCoord>(std::floor((static_cast<double>(e) - old) * range + 0.5));

    beginEdit();
    float anchor = old;
    long lastButtons = b;
    while (true) {
        const long g = context->getMouseButtons();
        if (!(g & kLButton))
            break;
        // In fine mode the anchor is the value at the moment shift went down.
        if (g != lastButtons) {
            anchor = value;
            if (g & kShift)
                lastButtons = g;
        } else if (!(g & kShift)) {
            anchor = value;
        }
        where.v += shift;
        const float before = value;
        value = 1.f - static_cast<float>(where.v - c) / r;
        // Fine drag: with anchor 0.50 and the pointer at 0.70, the value becomes 0.52.
        if (g & kShift)
            value = anchor + (value - anchor) / 10.f;
        // Limits the value before the comparison, so dragging past an end sends no repeated
        // changes.
        bounceValue();
        if (value != before && listener)
            listener->valueChanged(context, this);
        // Overwrites where with the raw position, so shift must be added again on each pass.
        getMouseLocation(context, where);
        doIdleStuff();
        if (g != kLButton && g != (kLButton | kShift))
            break;
    }
    endEdit();
}

} // namespace orbivox
