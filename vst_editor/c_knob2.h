// CKnob2: the source-angle knob. A film strip follows the value, the handle dot sits on a circle at the
// value, and further dots on both sides show the spread as an arc. In a circular drag it follows the pointer
// across the ends of its range, so it turns freely through a full circle.
#pragma once

#include "vstcontrols.h"

namespace orbivox {

class CKnob2 : public CControl {
public:
    CKnob2(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* handle,
           const CPoint& offset, long frameCount, CCoord frameHeight);

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
    long onKeyDown(CKeyCode& key) override { return stepByArrowKey(key); }
    bool onWheel(CDrawContext* context, const CPoint&, float distance) override {
        return stepByWheel(context, distance);
    }
    virtual void drawHandle(CDrawContext* context);
    virtual void setStartAngle(float val);
    virtual float getStartAngle() const { return shape.startAngle; }
    virtual void setRangeAngle(float val);
    virtual float getRangeAngle() const { return shape.rangeAngle; }
    virtual void valueToPoint(CPoint& point) const { shape.valueToPoint(value, point); }
    virtual float valueFromPoint(CPoint& point) const { return shape.valueFromPoint(point, vmin, vmax); }
    virtual void setInsetValue(long val) { shape.inset = val; }
    virtual void setColorShadowHandle(const CColor& color) { shape.colorShadowHandle = color; }
    virtual void setColorHandle(const CColor& color) { shape.colorHandle = color; }
    virtual void setHandleBitmap(CBitmap* handle);
    virtual void setZoomFactor(float val) { shape.zoomFactor = val; }
    virtual float getZoomFactor() const { return shape.zoomFactor; }

    // The handle centre for any value, relative to the knob's top left corner.
    void valueToPoint(CPoint& point, float forValue) const { shape.valueToPoint(forValue, point); }
    long getInsetValue() const { return shape.inset; }
    float getRadius() const { return shape.radius; }
    float getACoef() const { return shape.aCoef; }
    float getBCoef() const { return shape.bCoef; }
    float getHalfAngle() const { return shape.halfAngle; }
    long getFrameCount() const { return frameCount; }
    CCoord getFrameHeight() const { return frameHeight; }
    // The number of dots on each side of the handle that the arc draws for spreadValue.
    static int arcDotsPerSide(float spread);

    float spreadValue = 0.f; // arc width as a fraction of the full range; 0 draws no arc

private:
    KnobShape shape;
    long frameCount;
    CCoord frameHeight;
};

} // namespace orbivox
