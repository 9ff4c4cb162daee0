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
    ~CKnob2() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
    long onKeyDown(CKeyCode& key) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
    virtual void drawHandle(CDrawContext* context);
    virtual void setStartAngle(float val);
    virtual float getStartAngle() const { return startAngle; }
    virtual void setRangeAngle(float val);
    virtual float getRangeAngle() const { return rangeAngle; }
    virtual void valueToPoint(CPoint& point) const { valueToPoint(point, value); }
    virtual float valueFromPoint(CPoint& point) const;
    virtual void setInsetValue(long val) { inset = val; }
    virtual void setColorShadowHandle(const CColor& color) { colorShadowHandle = color; }
    virtual void setColorHandle(const CColor& color) { colorHandle = color; }
    virtual void setHandleBitmap(CBitmap* handle);
    virtual void setZoomFactor(float val) { zoomFactor = val; }
    virtual float getZoomFactor() const { return zoomFactor; }

    // The handle centre for any value, relative to the knob's top left corner.
    void valueToPoint(CPoint& point, float forValue) const;
    long getInsetValue() const { return inset; }
    float getRadius() const { return radius; }
    float getACoef() const { return aCoef; }
    float getBCoef() const { return bCoef; }
    float getHalfAngle() const { return halfAngle; }
    long getFrameCount() const { return frameCount; }
    CCoord getFrameHeight() const { return frameHeight; }
    // The number of dots on each side of the handle that the arc draws for spreadValue.
    static int arcDotsPerSide(float spread);

    float spreadValue = 0.f; // arc width as a fraction of the full range; 0 draws no arc

private:
    void compute();

    CPoint offset;
    CColor colorHandle = kWhiteCColor;
    CColor colorShadowHandle = kGreyCColor;
    CBitmap* pHandle = nullptr;
    long inset = 3;
    float startAngle = 3.9269907f;
    float rangeAngle = 1.0f;
    float aCoef = 0.f;
    float bCoef = 0.f;
    float halfAngle = 0.f;
    float radius = 0.f;
    float zoomFactor = 1.5f;
    long frameCount;
    CCoord frameHeight;
};

} // namespace orbivox
