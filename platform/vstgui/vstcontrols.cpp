/*
 * Implements controls that each hold one float and show it as a handle position, a film-strip
 * frame, a button state or text. Mouse, wheel and key handlers change the value and tell the
 * listener; a completed draw ends with setDirty(false), which remembers the drawn value, so a
 * later change makes the control dirty again. Knob drags, button clicks and menu choices run
 * between beginEdit and endEdit, while wheel and key steps go through stepValue without that pair.
 * Handle and menu bitmaps are reference counted: remember on taking one, forget on letting it go.
 */
#include "vstcontrols.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kTwoPi = 6.2831855f;

// Each isTypeOf tests its own class name this way and then asks its base, so a control also
// answers to the names of its ancestors. A null name matches nothing here.
bool named(const char* name, const char* mine) {
    return name && std::strcmp(name, mine) == 0;
}

bool sameValue(float a, float b) {
    // NaN differs from itself, so without the second test a control holding NaN would stay dirty
    // after each draw.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A pixel position from a computed coordinate, kept in a range where the conversion is defined.
CCoord toPixel(double v) {
    // std::clamp would hand NaN through, since comparisons with it are false, and converting NaN
    // to an integer is undefined.
    if (std::isnan(v))
        return 0;
    return static_cast<CCoord>(std::clamp(v, -1.0e6, 1.0e6));
}

float finiteOrZero(float v) {
    return std::isfinite(v) ? v : 0.f;
}

} // namespace

// The 0 for other keys is also the signal stepByArrowKey reads as "not handled", so an inc of 0
// makes the arrow keys count as unhandled too.
float arrowKeyStep(const CKeyCode& key, float inc) {
    const float step = (key.modifier & kShift) ? inc * 0.1f : inc;
    switch (key.virt) {
    case kVKeyUp:
    case kVKeyRight:
        return step;
    case kVKeyDown:
    case kVKeyLeft:
        return -step;
    default:
        return 0.f;
    }
}

// ---------------------------------------------------------------------------------------------------------
// CControl

CControl::CControl(const CRect& size_, CControlListener* listener_, long tag_, CBitmap* background)
    : CView(size_), listener(listener_), tag(tag_) {
    if (background)
        setBackground(background);
}

CControl::~CControl() = default;

void CControl::bounceValue() {
    // NaN needs its own test because both range comparisons below are false for it.
    if (std::isnan(value))
        value = vmin;
    if (value > vmax)
        value = vmax;
    else if (value < vmin)
        value = vmin;
}

void CControl::setDirty(bool val) {
    CView::setDirty(val);
    // Clearing the flag also records the value as drawn, which isDirty compares against. Call it
    // after drawing, not before a change that still has to show.
    if (!val)
        oldValue = value;
}

bool CControl::isDirty() const {
    // The comparison lets a bare setValue, which sets no flag, still cause a redraw. The initial
    // value 0 and oldValue 1 differ, so a new control starts out dirty.
    return CView::isDirty() || !sameValue(value, oldValue);
}

bool CControl::isTypeOf(const char* name) const {
    return named(name, "CControl") || CView::isTypeOf(name);
}

// Does nothing while the control is not in a frame; the edit is identified to the frame by tag
// alone.
void CControl::beginEdit() {
    if (frame)
        frame->beginEdit(tag);
}

void CControl::endEdit() {
    if (frame)
        frame->endEdit(tag);
}

bool CControl::stepValue(CDrawContext* context, float step) {
    const float before = value;
    value += step;
    bounceValue();
    // Compares after clamping, so a step against the end tells nobody: 0.95 + 0.1 becomes 1 and is
    // reported, the next step stays at 1 and is not. The return value is true in both cases,
    // meaning the event was used.
    if (!sameValue(before, value)) {
        setDirty(true);
        if (listener)
            listener->valueChanged(context, this);
    }
    return true;
}

bool CControl::stepByWheel(CDrawContext* context, float distance) {
    // An infinite distance would throw the value to an end, and NaN would reset it to the minimum
    // through bounceValue.
    if (!std::isfinite(distance))
        return false;
    return stepValue(context, distance * wheelInc);
}

long CControl::stepByArrowKey(const CKeyCode& key) {
    const float step = arrowKeyStep(key, wheelInc);
    if (step == 0.f)
        return -1;
    // Key events carry no drawing context here, so the listener's valueChanged must accept a null
    // context. The result is 1 for a used key and -1 for one left to others.
    stepValue(nullptr, step);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// CSlider, CVerticalSlider

CSlider::CSlider(const CRect& size_, CControlListener* listener_, long tag_, const CPoint& offsetHandle_,
                 CCoord rangeHandle_, CBitmap* handle, CBitmap* background, const CPoint& offset_,
                 long style_)
    : CControl(size_, listener_, tag_, background), offset(offset_), offsetHandle(offsetHandle_),
      style(style_) {
    // These three steps depend on each other: setHandle measures the picture, the travel is
    // computed from that size, and setOffsetHandle derives the limits from the travel.
    setHandle(handle);
    // The caller gives the length of the whole track, and the handle's own size is taken off. A
    // vertical track of 120 with a handle 20 high leaves a travel of 100; with an offset of 5 the
    // limits become 5 and 125.
    rangeHandle = rangeHandle_ - ((style & kVertical) ? heightOfHandle : widthOfHandle);
    setOffsetHandle(offsetHandle_);
    wantsFocus = true;
}

CSlider::~CSlider() {
    if (pHandle)
        pHandle->forget();
}

void CSlider::setHandle(CBitmap* handle) {
    // The new picture is remembered before the old one is forgotten, so setting the same bitmap
    // again cannot drop its last reference in between.
    if (handle)
        handle->remember();
    if (pHandle)
        pHandle->forget();
    pHandle = handle;
    // Without a picture the handle counts as one pixel, which keeps the travel and limit
    // arithmetic meaningful.
    widthOfHandle = handle ? handle->getWidth() : 1;
    heightOfHandle = handle ? handle->getHeight() : 1;
    setDirty(true);
}

void CSlider::setOffsetHandle(const CPoint& val) {
    offsetHandle = val;
    if (style & kVertical) {
        minPos = offsetHandle.v;
        maxPos = offsetHandle.v + rangeHandle + heightOfHandle;
    } else {
        minPos = offsetHandle.h;
        maxPos = offsetHandle.h + rangeHandle + widthOfHandle;
    }
    setDirty(true);
}

// Takes the value as a fraction of the travel and does not look at vmin or vmax, so it expects a
// value from 0 to 1. NaN and infinity are placed as 0.
CRect CSlider::handleRect() const {
    const float v = finiteOrZero(value);
    CRect r;
    if (style & kVertical) {
        // Pixel rows grow downwards, so kBottom mirrors the value to put 0 at the bottom. With
        // travel 100, offset 5 and value 0.25, x is 0.75 and the handle's top is 75 + 5 = 80.
        const float x = (style & kBottom) ? 1.f - v : v;
        r.left = offsetHandle.h;
        r.right = r.left + widthOfHandle;
        // The top is held at minPos and the bottom at maxPos, so a value outside 0 to 1 cannot
        // push those edges past the track.
        r.top = std::max(toPixel(static_cast<double>(x * rangeHandle)) + offsetHandle.v, minPos);
        r.bottom = std::min(r.top + heightOfHandle, maxPos);
    } else {
        const float x = (style & kRight) ? 1.f - v : v;
        r.top = offsetHandle.v;
        r.bottom = r.top + heightOfHandle;
        r.left = std::max(toPixel(static_cast<double>(x * rangeHandle)) + offsetHandle.h, minPos);
        r.right = std::min(r.left + widthOfHandle, maxPos);
    }
    return r;
}

void CSlider::draw(CDrawContext* context) {
    if (pBackground)
        pBackground->draw(context, size, offset);
    if (pHandle) {
        CRect h = handleRect();
        // handleRect works from the slider's top left corner, while drawing uses the same
        // coordinates as size.
        h.offset(size.left, size.top);
        if (bDrawTransparentEnabled)
            pHandle->drawTransparent(context, h);
        else
            pHandle->draw(context, h);
    }
    setDirty(false);
}

bool CSlider::onWheel(CDrawContext* context, const CPoint&, float distance) {
    return stepByWheel(context, distance);
}

long CSlider::onKeyDown(CKeyCode& key) {
    return stepByArrowKey(key);
}

bool CSlider::isTypeOf(const char* name) const {
    return named(name, "CSlider") || CControl::isTypeOf(name);
}

// Forces the vertical bit and clears the horizontal one whatever style is passed, because the base
// constructor already reads the style to choose the axis.
CVerticalSlider::CVerticalSlider(const CRect& size_, CControlListener* listener_, long tag_,
                                 const CPoint& offsetHandle_, CCoord rangeHandle_, CBitmap* handle,
                                 CBitmap* background, const CPoint& offset_, long style_)
    : CSlider(size_, listener_, tag_, offsetHandle_, rangeHandle_, handle, background, offset_,
              (style_ & ~kHorizontal) | kVertical) {}

bool CVerticalSlider::isTypeOf(const char* name) const {
    return named(name, "CVerticalSlider") || CSlider::isTypeOf(name);
}

// ---------------------------------------------------------------------------------------------------------
// COnOffButton

namespace {
constexpr long kPostListenerUpdate = 1 << 4; // tell the listener before the button redraws
}

COnOffButton::COnOffButton(const CRect& size_, CControlListener* listener_, long tag_, CBitmap* background,
                           long style_)
    : CControl(size_, listener_, tag_, background), style(style_) {}

void COnOffButton::draw(CDrawContext* context) {
    if (isHiddenValue(value))
        return;
    if (pBackground) {
        // The background holds two pictures, off above on. With a bitmap 40 high, any value other
        // than 0 is drawn from row 20.
        const CPoint from(0, value == 0.f ? 0 : pBackground->getHeight() / 2);
        drawPicture(pBackground, context, size, from);
    }
    setDirty(false);
}

void COnOffButton::mouse(CDrawContext* context, CPoint&, long buttons) {
    if (isHiddenValue(value))
        return;
    if (!mouseEnabled)
        return;
    // -1 is the default argument and means that the caller did not sample the buttons, so they are
    // read from the context.
    if (buttons == -1)
        buttons = context->getMouseButtons();
    if (!(buttons & kLButton))
        return;
    // The listener sees a modifier click before the value changes; a non-zero answer leaves the
    // button as it was.
    if (listener && (buttons & (kAlt | kShift | kControl | kApple)) &&
        listener->controlModifierClicked(context, this, buttons) != 0)
        return;
    // The integer part decides; a value that is not a number counts as off.
    const bool on = std::isfinite(value) ? std::trunc(value) != 0.f : !std::isnan(value);
    value = on ? 0.f : 1.f;
    // The style bit only moves this block to before or after the listener call. Exactly one of the
    // two runs per click.
    if (!(style & kPostListenerUpdate)) {
        setDirty(true);
        doIdleStuff();
    }
    if (listener) {
        beginEdit();
        listener->valueChanged(context, this);
        endEdit();
    }
    if (style & kPostListenerUpdate) {
        setDirty(true);
        doIdleStuff();
    }
}

bool COnOffButton::isTypeOf(const char* name) const {
    return named(name, "COnOffButton") || CControl::isTypeOf(name);
}

// ---------------------------------------------------------------------------------------------------------
// Knobs

void trackKnobMouse(CControl* knob, CDrawContext* context, CPoint& where, float zoomFactor,
                    const std::function<float(CPoint&)>& valueFromPoint, bool holdAtEnds) {
    // The early returns from here on come before beginEdit, so they leave no edit open.
    if (!knob->getMouseEnabled())
        return;
    long button = context->getMouseButtons();
    if (!(button & kLButton))
        return;
    CControlListener* listener = knob->getListener();
    if (listener && (button & (kAlt | kShift | kControl | kApple)) &&
        listener->controlModifierClicked(context, knob, button) != 0)
        return;
    const CRect& size = knob->getViewSize();
    // The default is set without a drag and without beginEdit or endEdit, and the listener hears
    // of it only if the value really changed.
    if (button & kControl) {
        const float before = knob->getValue();
        knob->setValue(knob->getDefaultValue());
        if (!sameValue(before, knob->getValue()) && listener)
            listener->valueChanged(context, knob);
        return;
    }
    const float vmin = knob->getMin(), vmax = knob->getMax();
    // Half the range is the measure for a jump: a larger change between two pointer positions is
    // taken as crossing the gap between the ends, not as a real turn.
    const float middle = (vmax - vmin) * 0.5f;

    // The option key turns the host's mode around: linear becomes circular and the reverse.
    long mode = knob->getFrame() ? knob->getFrame()->getKnobMode() : kCircularMode;
    // Relative circular mode also becomes linear with the option key held. A knob outside a frame
    // starts from circular mode.
    if (mode == kLinearMode)
        mode = (button & kAlt) ? kCircularMode : kLinearMode;
    else if (button & kAlt)
        mode = kLinearMode;

    // In linear mode 200 pixels cover the full range, 0.005 per pixel for 0 to 1. Shift stretches
    // that by zoomFactor: 1.5 makes it 300 pixels.
    float range = 200.f;
    if (button & kShift)
        range *= zoomFactor;
    float coef = (vmax - vmin) / range;
    float entryValue = finiteOrZero(knob->getValue());
    const CPoint firstPoint = where;
    long oldButton = button;
    CPoint local(where.h - size.left, where.v - size.top);
    float old = valueFromPoint(local); // circular: the last value that did not jump past an end
    float lastAngleValue = old;        // relative circular: the pointer's previous value
    if (mode != kCircularMode || !holdAtEnds)
        old = entryValue;

    // A starting position that normally differs from where makes the first pass handle the press
    // itself, so in circular mode the knob turns to the clicked angle at once.
    CPoint oldWhere(-1, -1);
    knob->beginEdit();
    do {
        // The buttons are read before the position is used and the position after it, so the loop
        // still handles the last position before it sees the release and ends.
        button = context->getMouseButtons();
        if (where != oldWhere) {
            oldWhere = where;
            const float before = knob->getValue();
            float v = before;
            if (mode == kLinearMode) {
                // Up and right both raise the value: 20 pixels up and 10 right give 30, or 0.15 at
                // 0.005 per pixel.
                const long diff = (firstPoint.v - where.v) + (where.h - firstPoint.h);
                if (button != oldButton) {
                    range = 200.f;
                    if (button & kShift)
                        range *= zoomFactor;
                    const float coef2 = (vmax - vmin) / range;
                    // Shifts the start value so that the knob does not jump when shift changes
                    // mid-drag. With diff 30, going from 0.005 to 1/300 adds 0.05 to the start
                    // while the drag part falls from 0.15 to 0.1, so the sum is the same.
                    entryValue += static_cast<float>(diff) * (coef - coef2);
                    coef = coef2;
                    oldButton = button;
                }
                v = entryValue + static_cast<float>(diff) * coef;
            } else {
                CPoint p(where.h - size.left, where.v - size.top);
                const float pointed = valueFromPoint(p);
                if (mode == kRelativCircularMode) {
                    float delta = pointed - lastAngleValue;
                    // Takes the short way round: from 0.95 to 0.05 in a range of 0 to 1 the
                    // difference is -0.9, which becomes +0.1.
                    if (delta > middle)
                        delta -= vmax - vmin;
                    else if (delta < -middle)
                        delta += vmax - vmin;
                    lastAngleValue = pointed;
                    // Adds to the clamped value of the previous pass, so turning beyond an end is
                    // not saved up and turning back takes effect at once.
                    v = finiteOrZero(before) + delta;
                } else if (holdAtEnds) {
                    v = pointed;
                    // old is left alone on a jump. From 0.95 to 0.05 the difference 0.9 exceeds
                    // 0.5, so the value is held at the maximum, and stays there until the pointer
                    // comes back within half the range of 0.95.
                    if (old - v > middle)
                        v = vmax;
                    else if (v - old > middle)
                        v = vmin;
                    else
                        old = v;
                } else {
                    v = pointed; // follows the pointer across the ends
                }
            }
            // The value is clamped before the comparison, so the listener hears only values in
            // range that differ from the previous pass.
            knob->setValue(v);
            knob->bounceValue();
            if (!sameValue(before, knob->getValue()) && listener)
                listener->valueChanged(context, knob);
        }
        // Writes into the caller's point, which therefore holds the release position when the
        // function returns.
        knob->getMouseLocation(context, where);
        knob->doIdleStuff();
    } while (button & kLButton);
    knob->endEdit();
}

KnobShape::~KnobShape() {
    if (pHandle)
        pHandle->forget();
}

void KnobShape::setHandle(CBitmap* handle, double insetMargin) {
    if (handle)
        handle->remember();
    if (pHandle)
        pHandle->forget();
    pHandle = handle;
    if (handle)
        inset = static_cast<long>(handle->getWidth() * 0.5 + insetMargin);
}

// Sets up value = aCoef * angle + bCoef. The default angles with a range of 0 to 1 give aCoef of
// about -0.212 and bCoef of about 0.833, so 0.5 lies at 1.571 radians, straight up. Run it again
// after changing either angle, as the CKnob setters do; rangeAngle must not be 0.
void KnobShape::compute(float vmin, float vmax) {
    aCoef = (vmax - vmin) / rangeAngle;
    bCoef = vmin - aCoef * startAngle;
    halfAngle = (kTwoPi - std::fabs(rangeAngle)) * 0.5f;
}

void KnobShape::valueToPoint(float value, CPoint& point) const {
    // When vmin equals vmax, aCoef is 0 and the angle becomes infinite or NaN; the cosine and sine
    // are then NaN, and toPixel turns both coordinates into 0.
    const float a = (finiteOrZero(value) - bCoef) / aCoef;
    point.h = toPixel(radius + (radius - static_cast<float>(inset)) * std::cos(a) + 0.5f);
    // The sine is subtracted because rows grow downwards, and 0.5 rounds to the nearest pixel.
    // With radius 20, inset 3 and the handle straight up, v is 20 - 17 + 0.5, so 3.
    point.v = toPixel(radius - (radius - static_cast<float>(inset)) * std::sin(a) + 0.5f);
}

float KnobShape::valueFromPoint(const CPoint& point, float vmin, float vmax) const {
    // The pointer's angle around the centre, counter-clockwise from the right, then measured from the
    // start angle in the direction of the range.
    const float alpha =
        std::atan2(radius - static_cast<float>(point.v), static_cast<float>(point.h) - radius);
    // The sign follows the direction of rangeAngle, so d grows from the start towards the end for
    // clockwise and counter-clockwise knobs alike.
    float d = rangeAngle >= 0.f ? alpha - startAngle : startAngle - alpha;
    d = std::fmod(d, kTwoPi);
    // fmod keeps the sign of its first argument, so a negative rest is moved into 0 to one full
    // turn.
    if (d < 0.f)
        d += kTwoPi;
    const float span = std::fabs(rangeAngle);
    // Straight up with the default angles, alpha is 1.571 and d is 2.356, half of the span 4.712,
    // which gives the middle value. A d of 5.0 lies past the span: it is 0.29 from the end and
    // 1.28 from the start, so vmax is returned.
    if (d <= span)
        return vmin + d * (vmax - vmin) / span;
    // In the dead zone beyond the range: the nearer end.
    return (d - span < kTwoPi - d) ? vmax : vmin;
}

void KnobShape::drawHandleAt(CDrawContext* context, const CRect& knob, const CPoint& point) const {
    if (!pHandle)
        return;
    const CCoord w = pHandle->getWidth(), h = pHandle->getHeight();
    const CCoord left = knob.left + point.h - w / 2, top = knob.top + point.v - h / 2;
    pHandle->drawTransparent(context, CRect(left, top, left + w, top + h));
}

CKnob::CKnob(const CRect& size_, CControlListener* listener_, long tag_, CBitmap* background, CBitmap* handle,
             const CPoint& offset_)
    : CControl(size_, listener_, tag_, background) {
    shape.offset = offset_;
    shape.setHandle(handle, 2.5);
    // The radius comes from the width alone and also serves as the vertical centre, so the
    // geometry expects a square knob.
    shape.radius = static_cast<float>(size.width()) / 2.f;
    // Comes after the members it reads are set; the angles are still the defaults, and each angle
    // setter repeats this call.
    shape.compute(vmin, vmax);
    wantsFocus = true;
}

void CKnob::setStartAngle(float val) {
    shape.startAngle = val;
    shape.compute(vmin, vmax);
    setDirty(true);
}

void CKnob::setRangeAngle(float val) {
    shape.rangeAngle = val;
    shape.compute(vmin, vmax);
    setDirty(true);
}

void CKnob::setHandleBitmap(CBitmap* handle) {
    shape.setHandle(handle, 2.5);
    setDirty(true);
}

void CKnob::draw(CDrawContext* context) {
    if (pBackground) {
        drawPicture(pBackground, context, size, shape.offset);
    }
    drawHandle(context);
    setDirty(false);
}

void CKnob::drawHandle(CDrawContext* context) {
    CPoint p;
    valueToPoint(p);
    if (shape.pHandle) {
        shape.drawHandleAt(context, size, p);
        return;
    }
    // Without a picture the handle is a line from the centre, over a shadow line one pixel lower right.
    cairo_t* cr = context->getCairo();
    const double cx = size.left + shape.radius, cy = size.top + shape.radius;
    const double hx = size.left + p.h, hy = size.top + p.v;
    // The shadow goes first so that the handle line covers it where they overlap.
    for (int pass = 0; pass < 2; ++pass) {
        const CColor& c = pass == 0 ? shape.colorShadowHandle : shape.colorHandle;
        const double shift = pass == 0 ? 1.0 : 0.0;
        cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
        cairo_set_line_width(cr, 2.0);
        cairo_move_to(cr, cx + shift, cy + shift);
        cairo_line_to(cr, hx + shift, hy + shift);
        cairo_stroke(cr);
    }
}

// The passed button state is not used; trackKnobMouse reads the buttons from the context. The
// lambda calls the virtual valueFromPoint, so a subclass with its own geometry is tracked
// correctly.
void CKnob::mouse(CDrawContext* context, CPoint& where, long) {
    if (isHiddenValue(value))
        return;
    trackKnobMouse(
        this, context, where, shape.zoomFactor, [this](CPoint& p) { return valueFromPoint(p); }, true);
}

bool CKnob::onWheel(CDrawContext* context, const CPoint&, float distance) {
    return stepByWheel(context, distance);
}

long CKnob::onKeyDown(CKeyCode& key) {
    return stepByArrowKey(key);
}

bool CKnob::isTypeOf(const char* name) const {
    return named(name, "CKnob") || CControl::isTypeOf(name);
}

CCoord filmStripOffset(float value, long frameCount, CCoord frameHeight) {
    // Written as a negated comparison so that NaN also lands on the first frame.
    if (!(value > 0.f) || frameCount < 1 || frameHeight < 1)
        return 0;
    const CCoord span = static_cast<CCoord>(frameCount - 1) * frameHeight;
    const float product = value * static_cast<float>(span);
    // Past the strip's last frame the offset is the product itself (nothing is drawn from there); it is
    // kept one frame beyond so that the conversion stays defined.
    if (!(product <= static_cast<float>(span)))
        return span + frameHeight;
    const CCoord t = static_cast<CCoord>(product);
    // Rounds down to the start of a frame. With 64 frames of 32 rows the span is 2016; a value of
    // 0.5 gives 1008, 1008 / 32 is 31, and the offset is 992.
    return (t / frameHeight) * frameHeight;
}

// Passes no handle picture, so the inset keeps its default; the frames of the background already
// show the handle.
CAnimKnob::CAnimKnob(const CRect& size_, CControlListener* listener_, long tag_, long subPixmaps_,
                     CCoord heightOfOneImage_, CBitmap* background, const CPoint& offset_)
    : CKnob(size_, listener_, tag_, background, nullptr, offset_), subPixmaps(subPixmaps_),
      heightOfOneImage(heightOfOneImage_) {}

void CAnimKnob::draw(CDrawContext* context) {
    // The source position is the frame's offset in the strip; the offset given to the constructor
    // plays no part in this draw.
    const CPoint from(0, filmStripOffset(value, subPixmaps, heightOfOneImage));
    if (!isHiddenValue(value) && pBackground) {
        drawPicture(pBackground, context, size, from);
    }
    // Recorded even when nothing was painted, so the point always matches the value at the latest
    // draw.
    valueToPoint(lastDrawnPoint);
    setDirty(false);
}

bool CAnimKnob::isTypeOf(const char* name) const {
    return named(name, "CAnimKnob") || CKnob::isTypeOf(name);
}

// ---------------------------------------------------------------------------------------------------------
// CParamDisplay, COptionMenu

CParamDisplay::CParamDisplay(const CRect& size_, CBitmap* background, long style_)
    : CControl(size_, nullptr, 0, background), style(style_) {}

std::string CParamDisplay::getText() const {
    char text[kParamDisplayTextSize] = {};
    // The callback gets no length, so it must stay within kParamDisplayTextSize bytes. The zeroed
    // buffer gives an empty text if it writes nothing, and the final 0 ends a text that fills the
    // buffer. Without a callback 0.5 reads "0.50".
    if (stringConvert)
        stringConvert(value, text);
    else
        std::snprintf(text, sizeof text, "%2.2f", value);
    text[kParamDisplayTextSize - 1] = 0;
    return text;
}

void CParamDisplay::draw(CDrawContext* context) {
    drawText(context, getText().c_str(), pBackground);
    setDirty(false);
}

void CParamDisplay::drawText(CDrawContext* context, const char* text, CBitmap* background) {
    if (isHiddenValue(value))
        return;
    if (background) {
        // A background picture replaces both the fill and the frame; the transparent setting
        // matters only without one.
        drawPicture(background, context, size);
    } else if (!transparent) {
        context->setFillColor(backColor);
        context->fillRect(size);
        if (!(style & kNoFrame)) {
            context->setFrameColor(frameColor);
            context->drawRect(size);
        }
    }
    if (style & (k3DIn | k3DOut)) {
        // A one-pixel bevel: dark above and left, light below and right for the inset look.
        const CColor dark{0, 0, 0, 110}, light{255, 255, 255, 50};
        // With both style bits set, the inset look wins.
        const bool in = style & k3DIn;
        context->setFillColor(in ? dark : light);
        context->fillRect(CRect(size.left, size.top, size.right, size.top + 1));
        context->fillRect(CRect(size.left, size.top, size.left + 1, size.bottom));
        context->setFillColor(in ? light : dark);
        context->fillRect(CRect(size.left, size.bottom - 1, size.right, size.bottom));
        context->fillRect(CRect(size.right - 1, size.top, size.right, size.bottom));
    }
    if (text && *text) {
        context->setFont(font);
        context->setFontColor(fontColor);
        context->drawString(text, size, horiAlign);
    }
}

bool CParamDisplay::isTypeOf(const char* name) const {
    return named(name, "CParamDisplay") || CControl::isTypeOf(name);
}

COptionMenu::COptionMenu(const CRect& size_, CControlListener* listener_, long tag_, CBitmap* background,
                         CBitmap* bgWhenClick_, long style_)
    : CParamDisplay(size_, background, style_), bgWhenClick(bgWhenClick_) {
    // The CParamDisplay constructor takes no listener or tag and passes null and 0 to CControl, so
    // they are filled in here.
    listener = listener_;
    tag = tag_;
    if (bgWhenClick)
        bgWhenClick->remember();
}

COptionMenu::~COptionMenu() {
    if (bgWhenClick)
        bgWhenClick->forget();
}

// A negative index, or one at or past the end, appends; a valid index inserts before the entry now
// there. Null text and a full menu are refused with false.
bool COptionMenu::addEntry(const char* text, long index) {
    constexpr size_t kMaxEntries = 1024;
    if (!text || entries.size() >= kMaxEntries)
        return false;
    if (index < 0 || index >= getNbEntries())
        entries.emplace_back(text);
    else
        entries.insert(entries.begin() + index, text);
    setDirty(true);
    return true;
}

bool COptionMenu::removeAllEntry() {
    entries.clear();
    setDirty(true);
    return true;
}

// The pointer belongs to the stored string, so it must not be kept across a call that adds or
// removes entries.
const char* COptionMenu::getEntry(long index) const {
    return index >= 0 && index < getNbEntries() ? entries[static_cast<size_t>(index)].c_str() : nullptr;
}

// The value is the entry index itself, not a fraction: 2.7 selects entry 2. Negative values, NaN
// and values past the last entry give -1, which draw shows as empty text.
long COptionMenu::getCurrent() const {
    if (!(value >= 0.f) || value >= static_cast<float>(getNbEntries()))
        return -1;
    return static_cast<long>(value);
}

void COptionMenu::draw(CDrawContext* context) {
    const char* text = getEntry(getCurrent());
    drawText(context, text ? text : "", pBackground);
    setDirty(false);
}

void COptionMenu::mouse(CDrawContext* context, CPoint&, long buttons) {
    if (!mouseEnabled || !frame)
        return;
    if (buttons == -1)
        buttons = context->getMouseButtons();
    if (!(buttons & (kLButton | kRButton)))
        return;
    // Pressed look while the menu is up.
    if (bgWhenClick) {
        const char* text = getEntry(getCurrent());
        drawText(context, text ? text : "", bgWhenClick);
    }
    // A result outside the entries means nothing was chosen, and value and listener are left
    // alone. Choosing the current entry again does tell the listener.
    const long choice = frame->choosePopup(size, entries, getCurrent());
    if (choice >= 0 && choice < getNbEntries()) {
        beginEdit();
        // Stored without bounceValue: with the default maximum of 1, clamping would turn entry 3
        // into entry 1.
        value = static_cast<float>(choice);
        if (listener)
            listener->valueChanged(context, this);
        endEdit();
    }
    // Set even when nothing was chosen, so that the pressed picture is replaced by the normal one.
    setDirty(true);
}

bool COptionMenu::isTypeOf(const char* name) const {
    return named(name, "COptionMenu") || CParamDisplay::isTypeOf(name);
}

// ---------------------------------------------------------------------------------------------------------
// CMovieBitmap

CMovieBitmap::CMovieBitmap(const CRect& size_, CControlListener* listener_, long tag_, long subPixmaps_,
                           CCoord heightOfOneImage_, CBitmap* background, const CPoint& offset_)
    : CControl(size_, listener_, tag_, background), subPixmaps(std::max(1L, subPixmaps_)),
      heightOfOneImage(heightOfOneImage_), offset(offset_) {}

long CMovieBitmap::currentFrame() const {
    const float f = finiteOrZero(value) * static_cast<float>(subPixmaps - 1) + 0.5f;
    if (!(f > 0.f))
        return 0;
    if (f >= static_cast<float>(subPixmaps - 1))
        return subPixmaps - 1;
    return static_cast<long>(f);
}

void CMovieBitmap::draw(CDrawContext* context) {
    if (pBackground) {
        // The offset is added to the frame's position, so a strip may start away from the bitmap's
        // corner. A value of -1 does not hide this control; it shows frame 0.
        const CPoint from(offset.h, offset.v + static_cast<CCoord>(currentFrame()) * heightOfOneImage);
        drawPicture(pBackground, context, size, from);
    }
    setDirty(false);
}

bool CMovieBitmap::isTypeOf(const char* name) const {
    return named(name, "CMovieBitmap") || CControl::isTypeOf(name);
}
