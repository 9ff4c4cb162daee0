/*
 * Implements the controls of a plug-in view: panes, a knob, a slider, a button and a text display,
 * drawn from pictures. A control's value is an integer from 0 to its maximum, held in the Carbon
 * control; mouse handlers write it, and drawing and text methods read it back. For bound controls,
 * resolution is the number of integer steps per parameter unit. addCtrl makes the parent the owner
 * of a child, moves the child to the parent's origin and asks the manager for its Carbon control,
 * which has to happen before the child is drawn or handles the mouse.
 */
#include "caugui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.141592653589793;

// Flips from a top-left to a bottom-left origin: in a port 300 high, y 20 with height 50 becomes
// 300 - 20 - 50 = 230.
CGRect toContext(const eRect& r, UInt32 portHeight) {
    return CGRectMake(static_cast<CGFloat>(r.x), static_cast<CGFloat>(portHeight) - r.y - r.h,
                      static_cast<CGFloat>(r.w), static_cast<CGFloat>(r.h));
}

void drawPicture(CAUGuiGraphic* picture, CGContextRef context, UInt32 portHeight, const eRect& r) {
    // Shows the first frame only, scaled to the rectangle.
    if (picture != nullptr && picture->getImage() != nullptr)
        CGContextDrawImage(context, toContext(r, portHeight), picture->getFrame(0));
}

float controlFraction(ControlRef control) {
    const SInt32 maximum = GetControl32BitMaximum(control);
    // A maximum of 0 marks a control without range; testing it avoids the division by zero.
    return maximum > 0 ? static_cast<float>(GetControl32BitValue(control)) / static_cast<float>(maximum)
                       : 0.0f;
}

SInt32 clampToControl(ControlRef control, double value) {
    const double maximum = GetControl32BitMaximum(control);
    // NaN would pass through the clamp, and converting it to an integer is undefined.
    if (std::isnan(value))
        return 0;
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp
    // requires. The cast truncates, so callers round first where they want the nearest step.
    return static_cast<SInt32>(std::clamp(value, 0.0, std::max(0.0, maximum)));
}

} // namespace

// ---- CAUGuiCtrl ----

CAUGuiCtrl::CAUGuiCtrl(CAUGuiMan* m, const CAAUParameter& parameter, const eRect* where, CAUGuiResolution res)
    : man(m), auvp(parameter), bound(true), resolution(res) {
    // Each derived constructor sets the type again, so the tag of the most derived class remains.
    setType(kCAUGuiCtrlTag);
    if (where != nullptr)
        bounds = *where;
    foreBounds = bounds;
    const AudioUnitParameterInfo& info = auvp.ParamInfo();
    range = info.maxValue - info.minValue;
    // Infinite, NaN or reversed limits give a range of 0.
    if (!std::isfinite(range) || range < 0)
        range = 0;
}

// For controls without a parameter: bound stays false, which makes setDefault do nothing.
CAUGuiCtrl::CAUGuiCtrl(CAUGuiMan* m, const eRect* where) : man(m), bound(false), resolution(1), range(0) {
    setType(kCAUGuiCtrlTag);
    if (where != nullptr)
        bounds = *where;
    foreBounds = bounds;
}

CAUGuiCtrl::~CAUGuiCtrl() {
    // A control owns its children, so each must come from new and be added to one parent only.
    for (CAUGuiCtrl* child : children)
        delete child;
    children.clear();
    DisposeControl(carbonControl);
}

// Hands over ownership: the destructor disposes of this control.
void CAUGuiCtrl::setCarbonControl(ControlRef control) {
    carbonControl = control;
}

void CAUGuiCtrl::clip(CGContextRef context, UInt32 portHeight) {
    CGContextClipToRect(context, toContext(bounds, portHeight));
}

void CAUGuiCtrl::setVisible(bool v) {
    visible = v;
    // The last argument asks for a redraw along with the change.
    SetControlVisibility(carbonControl, v, true);
}

// Empty defaults, so a pane ignores the mouse and a derived control overrides just what it needs.
void CAUGuiCtrl::draw(CGContextRef, UInt32) {}
void CAUGuiCtrl::mouseDown(Point, bool, bool) {}
void CAUGuiCtrl::mouseTrack(Point, bool, bool) {}
void CAUGuiCtrl::mouseUp(Point, bool, bool) {}
void CAUGuiCtrl::mouseRight(Point) {}

void CAUGuiCtrl::setDefault() {
    if (!bound || carbonControl == nullptr)
        return;
    const AudioUnitParameterInfo& info = auvp.ParamInfo();
    const double span = static_cast<double>(info.maxValue) - info.minValue;
    // With limits -60 and 12 and a default of 0, the fraction is 60 / 72; at a maximum of 720 the
    // control is set to 600. An empty span gives 0 instead of a division by zero.
    const double fraction = span > 0 ? (info.defaultValue - info.minValue) / span : 0.0;
    SetControl32BitValue(
        carbonControl,
        clampToControl(carbonControl, std::round(fraction * GetControl32BitMaximum(carbonControl))));
}

void CAUGuiCtrl::idle() {
    if (visible)
        Draw1Control(carbonControl);
    // Children are visited even when this control is hidden; each one decides by its own flag
    // whether to redraw.
    for (CAUGuiCtrl* child : children)
        child->idle();
}

void CAUGuiCtrl::addCtrl(CAUGuiCtrl* control) {
    if (control == nullptr)
        return;
    children.push_back(control);
    control->setDaddy(this);
    // A child's bounds arrive relative to the parent: (10, 10) in a pane at (100, 50) becomes
    // (110, 60). This has to come before the manager creates the control, so that it sees the
    // final position.
    control->setOffset(bounds.x, bounds.y);
    man->createCarbonControl(control);
}

// Moves this control alone, not the children already added, so a container must be placed in its
// parent before it is filled.
void CAUGuiCtrl::setOffset(SInt32 x, SInt32 y) {
    bounds.offset(x, y);
    foreBounds.offset(x, y);
}

// Also discards an earlier shrinkForeBounds, which then has to be applied again.
void CAUGuiCtrl::setBounds(const eRect& r) {
    bounds = r;
    foreBounds = r;
}

void CAUGuiCtrl::shrinkForeBounds(SInt32 left, SInt32 top, SInt32 right, SInt32 bottom) {
    foreBounds.x += left;
    foreBounds.y += top;
    // Both margins come off the size because the origin has moved too: width 60 with 5 on each
    // side leaves 50. Margins larger than the size leave 0, never a negative width.
    foreBounds.w = std::max(0, foreBounds.w - left - right);
    foreBounds.h = std::max(0, foreBounds.h - top - bottom);
}

float CAUGuiCtrl::getControlParameterValue() const {
    const float value = static_cast<float>(GetControl32BitValue(carbonControl));
    // Inverse of the integer scale: with minimum -60 and resolution 10, the control value 605
    // gives -60 + 60.5 = 0.5. A resolution of 0 gives the minimum.
    return auvp.ParamInfo().minValue + (resolution > 0 ? value / static_cast<float>(resolution) : 0.0f);
}

// ---- panes ----

CAUGuiPane::CAUGuiPane(CAUGuiMan* m, const eRect* where, CAUGuiGraphic* bg)
    : CAUGuiCtrl(m, where), background(bg) {
    setType(kCAUGuiPaneTag);
}

void CAUGuiPane::draw(CGContextRef context, UInt32 portHeight) {
    drawPicture(background, context, portHeight, bounds);
}

CAUGuiLayeredPane::CAUGuiLayeredPane(CAUGuiMan* m, const eRect* where, CAUGuiGraphic* bg)
    : CAUGuiPane(m, where, bg) {
    setType(kCAUGuiLayeredPaneTag);
}

// An invalid layer is ignored here, whereas addCtrl and setLayer fall back to layer 0.
void CAUGuiLayeredPane::addBackground(CAUGuiGraphic* picture, int layer) {
    if (layer >= 0 && layer < kNumLayers)
        backgrounds[layer] = picture;
}

void CAUGuiLayeredPane::addCtrl(CAUGuiCtrl* control, int layer) {
    if (control == nullptr)
        return;
    if (layer < 0 || layer >= kNumLayers)
        layer = 0;
    // Creates the Carbon control and takes ownership; it has to come first because setVisible
    // below acts on that control. The layer lists merely refer to it.
    CAUGuiPane::addCtrl(control);
    layerControls[layer].push_back(control);
    control->setVisible(layer == currentLayer);
}

void CAUGuiLayeredPane::setLayer(int layer) {
    if (layer < 0 || layer >= kNumLayers)
        layer = 0;
    // Hiding comes before showing, so choosing the current layer again leaves its controls
    // visible.
    for (CAUGuiCtrl* control : layerControls[currentLayer])
        control->setVisible(false);
    for (CAUGuiCtrl* control : layerControls[layer])
        control->setVisible(true);
    // Must be set before the redraw, because draw picks the background by currentLayer.
    currentLayer = layer;
    Draw1Control(carbonControl);
}

void CAUGuiLayeredPane::draw(CGContextRef context, UInt32 portHeight) {
    // A layer without a picture of its own uses the pane's background.
    CAUGuiGraphic* picture = backgrounds[currentLayer] != nullptr ? backgrounds[currentLayer] : background;
    drawPicture(picture, context, portHeight, bounds);
}

// ---- knob ----

CAUGuiKnob::CAUGuiKnob(CAUGuiMan* m, const CAAUParameter& parameter, const eRect* where, CAUGuiResolution res,
                       CAUGuiGraphic* ptr, CAUGuiGraphic* bg)
    : CAUGuiCtrl(m, parameter, where, res), pointer(ptr), background(bg) {
    setType(kCAUGuiKnobTag);
}

void CAUGuiKnob::draw(CGContextRef context, UInt32 portHeight) {
    drawPicture(background, context, portHeight, bounds);
    // A control without range (an inert look-alike) shows no pointer.
    if (pointer == nullptr || GetControl32BitMaximum(carbonControl) <= 0)
        return;
    pointer->draw(context, portHeight, &foreBounds, controlFraction(carbonControl));
}

void CAUGuiKnob::mouseDown(Point where, bool option, bool shift) {
    // Recorded whether or not option is held, so a relative drag that begins midway still counts
    // from the click. Right after the click the offset is 0 and the value stays.
    originValue = GetControl32BitValue(carbonControl);
    originX = where.h;
    mouseTrack(where, option, shift);
}

void CAUGuiKnob::mouseTrack(Point where, bool option, bool shift) {
    const double maximum = GetControl32BitMaximum(carbonControl);
    double value;
    if (option) {
        // Relative drag: fine by default, a parameter unit per 2 pixels with shift.
        const SInt32 steps = (where.h - originX) / 2;
        // Counts from the click, not from the last event, so rounding does not add up. Moving 20
        // pixels right is 10 steps; with shift and resolution 10 it is 100 steps, or 10 parameter
        // units.
        value = originValue + static_cast<double>(steps) * (shift ? resolution : 1);
    } else {
        // 270 degrees around the centre, the minimum 135 degrees left of straight up.
        const double dx = where.h - bounds.w / 2.0;
        // The point is relative to the control, so only its width and height are used. The sign is
        // turned to make up positive.
        const double dy = bounds.h / 2.0 - where.v;
        const double angle = std::atan2(dx, dy); // clockwise from up, -pi .. pi
        // Straight up gives 0.75 / 1.5 = 0.5, and pointing right gives 1.25 / 1.5, about 0.83. In
        // the open quarter at the bottom the clamp picks the nearer end.
        const double fraction = std::clamp((angle + 0.75 * kPi) / (1.5 * kPi), 0.0, 1.0);
        value = std::round(fraction * maximum);
    }
    SetControl32BitValue(carbonControl, clampToControl(carbonControl, value));
}

void CAUGuiKnob::mouseUp(Point where, bool option, bool shift) {
    // Applying the last position again is harmless, since both modes compute the value afresh.
    mouseTrack(where, option, shift);
}

// ---- slider ----

CAUGuiSlider::CAUGuiSlider(CAUGuiMan* m, const CAAUParameter& parameter, const eRect* where, int orient,
                           CAUGuiResolution res, CAUGuiGraphic* hd, CAUGuiGraphic* bg)
    : CAUGuiCtrl(m, parameter, where, res), orientation(orient), handle(hd), background(bg) {
    setType(kCAUGuiSliderTag);
}

void CAUGuiSlider::draw(CGContextRef context, UInt32 portHeight) {
    drawPicture(background, context, portHeight, bounds);
    if (handle == nullptr)
        return;
    const float fraction = controlFraction(carbonControl);
    // Such a handle shows the value through its own picture, so it fills the inner rectangle
    // instead of moving.
    if (handle->getFrames() > 1 || dynamic_cast<CAUGuiCroppingImage*>(handle) != nullptr) {
        handle->draw(context, portHeight, &foreBounds, fraction);
        return;
    }
    // A plain handle slides along the inner rectangle.
    const SInt32 w = static_cast<SInt32>(handle->getWidth()), h = static_cast<SInt32>(handle->getHeight());
    // Centres the handle on both axes; the branch below then replaces the coordinate along the
    // direction of travel.
    eRect placed(foreBounds.x + (foreBounds.w - w) / 2, foreBounds.y + (foreBounds.h - h) / 2, w, h);
    // Orientation 0 is vertical with the maximum at the top: in a height of 100 with a 20-pixel
    // handle, fraction 0.25 places it 0.75 * 80 = 60 pixels down.
    if (orientation == 0)
        placed.y = foreBounds.y + static_cast<SInt32>(std::lround((1.0f - fraction) * (foreBounds.h - h)));
    else
        placed.x = foreBounds.x + static_cast<SInt32>(std::lround(fraction * (foreBounds.w - w)));
    handle->draw(context, portHeight, &placed, 0.0f);
}

SInt32 CAUGuiSlider::valueAt(Point where) const {
    // The outer 9 pixels at each end count as the end value, so both extremes are easy to reach.
    constexpr double margin = 9;
    double fraction;
    if (orientation == 0) {
        // Subtracting the bounds' origin turns port coordinates into the control's own, which the
        // mouse point uses.
        const double top = foreBounds.y - bounds.y + margin, travel = foreBounds.h - 2 * margin;
        // With a height of 118 the travel is 100, so a click at 34 from the top gives 1 - 25 / 100
        // = 0.75. A control too short for both margins gives 0.
        fraction = travel > 0 ? 1.0 - (where.v - top) / travel : 0.0;
    } else {
        const double left = foreBounds.x - bounds.x + margin, travel = foreBounds.w - 2 * margin;
        fraction = travel > 0 ? (where.h - left) / travel : 0.0;
    }
    fraction = std::clamp(fraction, 0.0, 1.0);
    return clampToControl(carbonControl, std::round(fraction * GetControl32BitMaximum(carbonControl)));
}

void CAUGuiSlider::mouseDown(Point where, bool, bool) {
    // The value jumps to the clicked position; the distance to the handle is not kept.
    SetControl32BitValue(carbonControl, valueAt(where));
}
void CAUGuiSlider::mouseTrack(Point where, bool, bool) {
    SetControl32BitValue(carbonControl, valueAt(where));
}
void CAUGuiSlider::mouseUp(Point where, bool, bool) {
    SetControl32BitValue(carbonControl, valueAt(where));
}

// ---- button ----

CAUGuiButton::CAUGuiButton(CAUGuiMan* m, const CAAUParameter& parameter, const eRect* where,
                           CAUGuiGraphic* off, CAUGuiGraphic* on, CAUGuiBottonMode md)
    : CAUGuiCtrl(m, parameter, where, 1), offPicture(off), onPicture(on), mode(md) {
    setType(kCAUGuiButtonTag);
}

void CAUGuiButton::draw(CGContextRef context, UInt32 portHeight) {
    // Any value other than 0 shows the on picture.
    drawPicture(GetControl32BitValue(carbonControl) == 0 ? offPicture : onPicture, context, portHeight,
                bounds);
}

void CAUGuiButton::mouseDown(Point, bool, bool) {
    const SInt32 maximum = GetControl32BitMaximum(carbonControl);
    const SInt32 value = GetControl32BitValue(carbonControl);
    // On/off switches between 0 and the maximum, not 1. Stepping stops at the limits without
    // wrapping, and a remaining mode sets the maximum. Only the press acts, so holding the button
    // does not repeat.
    if (mode == kOnOffButton)
        SetControl32BitValue(carbonControl, value == 0 ? maximum : 0);
    else if (mode == kIncButton)
        SetControl32BitValue(carbonControl, std::min(maximum, value + 1));
    else if (mode == kDecButton)
        SetControl32BitValue(carbonControl, std::max(0, value - 1));
    else
        SetControl32BitValue(carbonControl, maximum);
}

// ---- display ----

SInt32 CAUGuiDisplay::last_X = 0;
// Static, so all displays share the drag position; it serves one drag at a time.
SInt32 CAUGuiDisplay::last_Y = 0;

CAUGuiDisplay::CAUGuiDisplay(CAUGuiMan* m, const CAAUParameter& parameter, const eRect* where,
                             CAUGuiResolution res, CAUGuiDisplayTextProc proc, void* data, CAUGuiGraphic* bg)
    : CAUGuiCtrl(m, parameter, where, res), textProc(proc), textData(data), background(bg) {
    setType(kCAUGuiDisplayTag);
    const AudioUnitParameterInfo& info = auvp.ParamInfo();
    // The limit matches the loop in generatePopUpMenue, which stops after item 49.
    if (info.unit == kAudioUnitParameterUnit_Indexed && info.maxValue <= 49)
        generatePopUpMenue();
}

CAUGuiDisplay::~CAUGuiDisplay() {
    DisposeMenu(menu);
}

void CAUGuiDisplay::generatePopUpMenue() {
    static MenuID nextMenuID = 1000;
    // Keeps a second call from replacing the menu and losing the first one.
    if (menu != nullptr)
        return;
    CreateNewMenu(nextMenuID++, 0, &menu);
    // The menu exists but stays empty here; mouseTrack still ignores drags, as it tests only the
    // pointer.
    if (!auvp.HasNamedParams())
        return;
    const int last = static_cast<int>(range);
    const int count = auvp.GetNumIndexedParams();
    // Item i stands for the minimum plus i, and a range of 3 makes four items. Missing names
    // become empty items so that later ones keep their position.
    for (int i = 0; i <= last && i <= 49; ++i)
        AppendMenuItemText(menu, i < count ? auvp.GetParamName(i).c_str() : "");
}

std::string CAUGuiDisplay::getText() const {
    const float value = getControlParameterValue();
    char text[128] = {0};
    if (textProc != nullptr) {
        // The callback is told no size, so it must stay within the 128 bytes.
        textProc(value, text, textData);
        text[sizeof text - 1] = 0;
        return text;
    }
    const AudioUnitParameterInfo& info = auvp.ParamInfo();
    if (info.unit == kAudioUnitParameterUnit_Indexed) {
        // Names count from the minimum: with minimum 1, the value 3 takes name 2. Without a
        // matching name the value itself is printed.
        const int index = static_cast<int>(value - info.minValue);
        if (auvp.HasNamedParams() && index >= 0 && index < auvp.GetNumIndexedParams())
            return auvp.GetParamName(index);
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    } else if (info.unit == kAudioUnitParameterUnit_Boolean) {
        return value != 0 ? "yes" : "no";
    } else {
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    }
    return text;
}

void CAUGuiDisplay::draw(CGContextRef context, UInt32 portHeight) {
    drawPicture(background, context, portHeight, bounds);
    const std::string text = getText();
    const CGFloat size = foreBounds.h >= 14 ? 12.0f : 10.0f;
    CGContextSelectFont(context, "DejaVu Sans Bold", size, kCGEncodingMacRoman);
    // Measured after the font is selected, because the width depends on it.
    const CGFloat width = CGContextGetTextWidth(context, text.c_str(), text.size());
    const CGRect r = toContext(foreBounds, portHeight);
    CGContextSetRGBFillColor(context, 0.86f, 0.89f, 0.93f, 1.0f);
    // Centres the text; the baseline goes 0.36 of the font size below the middle, about 4.3 units
    // at size 12, so that capitals look centred.
    CGContextShowTextAtPoint(context, r.origin.x + (r.size.width - width) / 2,
                             r.origin.y + r.size.height / 2 - size * 0.36f, text.c_str(), text.size());
}

void CAUGuiDisplay::mouseTrack(Point where, bool, bool shift) {
    if (menu != nullptr || carbonControl == nullptr)
        return;
    // Vertical drag: upwards raises the value, about a hundred steps over the whole range, or single
    // steps with shift.
    const SInt32 maximum = GetControl32BitMaximum(carbonControl);
    // A maximum of 1000 gives steps of 10; below 100 the division yields 0, so the lower bound of
    // 1 keeps the drag working.
    const SInt32 step = shift ? 1 : std::max(1, maximum / 100);
    // The vertical coordinate grows downwards, so going from 80 to 77 gives 3, or 30 at step 10.
    // Storing the position makes each event add just the movement since the previous one.
    const SInt32 moved = last_X - where.v;
    last_X = where.v;
    const double value =
        static_cast<double>(GetControl32BitValue(carbonControl)) + static_cast<double>(moved) * step;
    SetControl32BitValue(carbonControl, clampToControl(carbonControl, value));
}
