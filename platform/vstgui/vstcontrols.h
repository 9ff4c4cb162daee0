// Stand-in for the VSTGUI controls: the control base and listener, sliders, button, knobs, text display,
// popup menu and movie bitmap.
#pragma once

#include "vstgui.h"

#include <functional>
#include <string>
#include <vector>

class CControl;

// A control whose value is exactly this draws nothing and ignores the mouse (buttons, knobs and text
// displays); the mouse wheel and arrow keys still step it.
inline constexpr float kHiddenControlValue = -1.0f;
inline bool isHiddenValue(float value) {
    return value == kHiddenControlValue;
}

class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
    // A click with a modifier key; answering non-zero takes the click away from the control.
    virtual long controlModifierClicked(CDrawContext* context, CControl* control, long button) {
        (void)context;
        (void)control;
        (void)button;
        return 0;
    }
};

// The step of an arrow key: up and right raise, down and left lower, by inc (a tenth of it with shift); 0
// for other keys.
float arrowKeyStep(const CKeyCode& key, float inc);

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0,
             CBitmap* background = nullptr);
    ~CControl() override;

    virtual void setValue(float val) { value = val; }
    virtual float getValue() const { return value; }
    virtual void setMin(float val) { vmin = val; }
    virtual float getMin() const { return vmin; }
    virtual void setMax(float val) { vmax = val; }
    virtual float getMax() const { return vmax; }
    virtual void setDefaultValue(float val) { defaultValue = val; }
    virtual float getDefaultValue() const { return defaultValue; }
    virtual void setWheelInc(float val) { wheelInc = val; }
    virtual float getWheelInc() const { return wheelInc; }
    // Clamps the value into min..max.
    virtual void bounceValue();

    void setTag(long val) { tag = val; }
    long getTag() const { return tag; }
    CControlListener* getListener() const { return listener; }
    void setListener(CControlListener* l) { listener = l; }

    // A control is dirty when marked so or when its value moved since it was last drawn.
    void setDirty(bool val = true) override;
    bool isDirty() const override;
    bool isTypeOf(const char* name) const override;

    void beginEdit();
    void endEdit();

    // The kit's mouse-wheel and arrow-key step: value plus step, clamped, redrawn, listener told.
    bool stepValue(CDrawContext* context, float step);
    // The wheel and arrow-key handling of the kit's sliders and knobs, built on stepValue.
    bool stepByWheel(CDrawContext* context, float distance);
    long stepByArrowKey(const CKeyCode& key);

protected:
    CControlListener* listener;
    long tag;
    float value = 0.f;
    float oldValue = 1.f;
    float vmin = 0.f;
    float vmax = 1.f;
    float defaultValue = 0.5f;
    float wheelInc = 0.1f;
};

// Slider styles.
enum : long {
    kLeft = 1 << 1,
    kRight = 1 << 2,
    kTop = 1 << 3,
    kBottom = 1 << 6,
    kHorizontal = 1 << 7,
    kVertical = 1 << 8,
};

class CSlider : public CControl {
public:
    CSlider(const CRect& size, CControlListener* listener, long tag, const CPoint& offsetHandle,
            CCoord rangeHandle, CBitmap* handle, CBitmap* background, const CPoint& offset, long style);
    ~CSlider() override;

    void draw(CDrawContext* context) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
    long onKeyDown(CKeyCode& key) override;
    bool isTypeOf(const char* name) const override;

    virtual void setOffsetHandle(const CPoint& val);
    const CPoint& getOffsetHandle() const { return offsetHandle; }
    virtual void setHandle(CBitmap* handle);
    CBitmap* getHandle() const { return pHandle; }
    void setDrawTransparentHandle(bool val) { bDrawTransparentEnabled = val; }
    long getStyle() const { return style; }
    CCoord getRangeHandle() const { return rangeHandle; }
    CCoord getWidthOfHandle() const { return widthOfHandle; }
    CCoord getHeightOfHandle() const { return heightOfHandle; }
    CCoord getMinPos() const { return minPos; }
    CCoord getMaxPos() const { return maxPos; }

protected:
    // The handle rectangle, in the slider's own coordinates, for the current value.
    CRect handleRect() const;

    CPoint offset;
    CPoint offsetHandle;
    CBitmap* pHandle = nullptr;
    long style;
    CCoord widthOfHandle = 1;
    CCoord heightOfHandle = 1;
    CCoord rangeHandle = 0; // travel of the handle's leading edge
    CCoord minPos = 0;
    CCoord maxPos = 0;
    float zoomFactor = 10.f;
    bool bDrawTransparentEnabled = true;
};

class CVerticalSlider : public CSlider {
public:
    CVerticalSlider(const CRect& size, CControlListener* listener, long tag, const CPoint& offsetHandle,
                    CCoord rangeHandle, CBitmap* handle, CBitmap* background, const CPoint& offset,
                    long style = kBottom);
    bool isTypeOf(const char* name) const override;
};

class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                 long style = 0);
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
    bool isTypeOf(const char* name) const override;
    long getStyle() const { return style; }

private:
    long style;
};

// The mouse handling every knob shares: modifier clicks, command-click default, circular, relative circular
// or linear drag inside begin-edit and end-edit. valueFromPoint takes a point relative to the knob's
// top left corner; holdAtEnds keeps the kit's clamp when a circular drag jumps past an end.
void trackKnobMouse(CControl* knob, CDrawContext* context, CPoint& where, float zoomFactor,
                    const std::function<float(CPoint&)>& valueFromPoint, bool holdAtEnds);

// The state every knob shares: its handle picture and colours, the value range placed on a circle from
// startAngle over rangeAngle (radians, counter-clockwise positive), the handle's centre inset pixels inside
// radius, and the zoom of a fine linear drag.
struct KnobShape {
    KnobShape() = default;
    KnobShape(const KnobShape&) = delete;
    KnobShape& operator=(const KnobShape&) = delete;
    ~KnobShape();

    // Takes a reference to handle and lets the old one go; a handle sets the inset to half its width plus
    // insetMargin (truncated), none leaves the inset as it was.
    void setHandle(CBitmap* handle, double insetMargin);
    void compute(float vmin, float vmax);
    // The handle centre for value, relative to the knob's top left corner.
    void valueToPoint(float value, CPoint& point) const;
    // The value whose angle a point (relative to the top left corner) shows around the centre.
    float valueFromPoint(const CPoint& point, float vmin, float vmax) const;
    // The handle picture centred on a point relative to the knob's rectangle, drawn transparently.
    void drawHandleAt(CDrawContext* context, const CRect& knob, const CPoint& point) const;

    CPoint offset;
    CColor colorHandle = kWhiteCColor;
    CColor colorShadowHandle = kGreyCColor;
    CBitmap* pHandle = nullptr;
    long inset = 3;
    float startAngle = 3.9269907f;
    float rangeAngle = -4.712389f;
    float aCoef = 0.f;
    float bCoef = 0.f;
    float halfAngle = 0.f;
    float radius = 0.f;
    float zoomFactor = 1.5f;
};

class CKnob : public CControl {
public:
    CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* handle,
          const CPoint& offset);

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
    long onKeyDown(CKeyCode& key) override;
    bool isTypeOf(const char* name) const override;

    virtual void drawHandle(CDrawContext* context);
    virtual void setStartAngle(float val);
    virtual float getStartAngle() const { return shape.startAngle; }
    virtual void setRangeAngle(float val);
    virtual float getRangeAngle() const { return shape.rangeAngle; }
    virtual void valueToPoint(CPoint& point) const { shape.valueToPoint(value, point); }
    virtual float valueFromPoint(CPoint& point) const { return shape.valueFromPoint(point, vmin, vmax); }
    virtual void setInsetValue(long val) { shape.inset = val; }
    long getInsetValue() const { return shape.inset; }
    virtual void setColorShadowHandle(const CColor& color) { shape.colorShadowHandle = color; }
    virtual void setColorHandle(const CColor& color) { shape.colorHandle = color; }
    virtual void setHandleBitmap(CBitmap* handle);
    virtual void setZoomFactor(float val) { shape.zoomFactor = val; }
    virtual float getZoomFactor() const { return shape.zoomFactor; }
    float getRadius() const { return shape.radius; }

protected:
    KnobShape shape;
};

// Offset into a vertical film strip of frames of frameHeight for value: the frame floor(value x (n - 1)),
// the first for values up to 0, the last for values from 1.
CCoord filmStripOffset(float value, long frameCount, CCoord frameHeight);

class CAnimKnob : public CKnob {
public:
    CAnimKnob(const CRect& size, CControlListener* listener, long tag, long subPixmaps,
              CCoord heightOfOneImage, CBitmap* background, const CPoint& offset);
    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* name) const override;
    long getSubPixmaps() const { return subPixmaps; }
    CCoord getHeightOfOneImage() const { return heightOfOneImage; }
    const CPoint& getLastDrawnHandlePoint() const { return lastDrawnPoint; }

private:
    long subPixmaps;
    CCoord heightOfOneImage;
    CPoint lastDrawnPoint;
};

// Text display styles.
enum : long { k3DIn = 1 << 0, k3DOut = 1 << 1, kNoFrame = 1 << 11 };

// Size of the text buffer the kit hands to a value-to-text callback.
inline constexpr size_t kParamDisplayTextSize = 256;

class CParamDisplay : public CControl {
public:
    using StringConvert = void (*)(float value, char* text);

    CParamDisplay(const CRect& size, CBitmap* background = nullptr, long style = 0);
    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* name) const override;

    void setFont(CFont f) { font = f; }
    CFont getFont() const { return font; }
    void setFontColor(const CColor& c) { fontColor = c; }
    void setBackColor(const CColor& c) { backColor = c; }
    void setFrameColor(const CColor& c) { frameColor = c; }
    void setHoriAlign(CHoriTxtAlign a) { horiAlign = a; }
    void setStringConvert(StringConvert convert) { stringConvert = convert; }
    long getStyle() const { return style; }
    // The text the display shows for its value.
    std::string getText() const;

protected:
    // Draws the background, frame and text; draws nothing for a hidden value.
    void drawText(CDrawContext* context, const char* text, CBitmap* background);

    StringConvert stringConvert = nullptr;
    CFont font = kNormalFont;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CHoriTxtAlign horiAlign = kCenterText;
    long style;
};

class COptionMenu : public CParamDisplay {
public:
    COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
                CBitmap* bgWhenClick = nullptr, long style = 0);
    ~COptionMenu() override;

    bool addEntry(const char* text, long index = -1);
    bool removeAllEntry();
    long getNbEntries() const { return static_cast<long>(entries.size()); }
    // The entry text, or null for an index outside the entries.
    const char* getEntry(long index) const;
    long getCurrent() const;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
    bool isTypeOf(const char* name) const override;

private:
    std::vector<std::string> entries;
    CBitmap* bgWhenClick;
};

class CMovieBitmap : public CControl {
public:
    CMovieBitmap(const CRect& size, CControlListener* listener, long tag, long subPixmaps,
                 CCoord heightOfOneImage, CBitmap* background, const CPoint& offset);
    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* name) const override;
    // The frame shown for the current value: (int)(value x (n - 1) + 0.5), kept inside the strip.
    long currentFrame() const;

private:
    long subPixmaps;
    CCoord heightOfOneImage;
    CPoint offset;
};
