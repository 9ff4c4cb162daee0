/*
 * Turns mouse positions into the value of a full-circle dial and draws that value together with a
 * second quantity, the spread. A press records the start of the drag and sets the value at once;
 * tracking and release go through the same mapping, which writes the control. Drawing reads the
 * value back from the control and takes the spread from what idle last stored, so the mouse code
 * never draws by itself.
 */
#include "caugui_knob_angle.h"

#include "knob_geometry.h"

#include <algorithm>
#include <cmath>

SInt32 CAUGuiKnobAngle::valAngle = 0;
SInt32 CAUGuiKnobAngle::tmpAngle = 0;
SInt32 CAUGuiKnobAngle::centAngle_X = 0;
// Despite its name this holds the last horizontal distance handled in a relative drag, not a
// vertical position; centAngle_X is where the press began and tmpAngle the value it began with.
SInt32 CAUGuiKnobAngle::centAngle_Y = 0;

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
} // namespace

CAUGuiKnobAngle::CAUGuiKnobAngle(CAUGuiMan* man, CAAUParameter& angleParam, CAAUParameter& spread,
                                 CAAUParameter& source, CAAUParameter& format, eRect* where,
                                 CAUGuiGraphic* fg, CAUGuiGraphic* bg, CAUGuiGraphic* mk)
    : CAUGuiCtrl(man, angleParam, where, 100), foreground(fg), background(bg), mask(mk), spreadParam(spread),
      sourceParam(source), formatParam(format) {
    // The base class received the rectangle before its missing sizes were filled in from the
    // picture, so the bounds are set again. The centre is derived from them and has to come after.
    if (adoptPictureSize(where, background))
        setBounds(*where);
    centerX = bounds.w / 2;
    centerY = bounds.h / 2;
    setType(FourCharCode("akAc"));
    setTolerance(100);
}

CAUGuiKnobAngle::~CAUGuiKnobAngle() {
    foreground = nullptr;
    background = nullptr;
    mask = nullptr;
}

void CAUGuiKnobAngle::setCenter(SInt32 x, SInt32 y) {
    centerX = x;
    centerY = y;
}

// Refreshes the spread that draw shows, before the base class does its own idle work. Format 1
// shows no spread whatever the parameter holds. A NaN passes both limit checks unchanged and
// therefore needs its own test.
void CAUGuiKnobAngle::idle() {
    const Float32 spread = spreadParam.GetValue();
    const Float32 format = formatParam.GetValue();
    shownSpread = format == 1.0f ? 0.0f : spread;
    if (shownSpread > 1.0f)
        shownSpread = 1.0f;
    if (shownSpread < 0.0f)
        shownSpread = 0.0f;
    if (std::isnan(shownSpread))
        shownSpread = 0.0f; // a NaN spread would pick no frame
    CAUGuiCtrl::idle();
}

void CAUGuiKnobAngle::draw(CGContextRef context, UInt32 portHeight) {
    const SInt32 maximum = GetControl32BitMaximum(carbonControl);
    const SInt32 value = GetControl32BitValue(carbonControl);
    const CGRect backRect =
        CGRectMake(static_cast<CGFloat>(bounds.x),
                   static_cast<CGFloat>(static_cast<UInt32>(portHeight - bounds.y - bounds.h)),
                   static_cast<CGFloat>(bounds.w), static_cast<CGFloat>(bounds.h));
    if (background != nullptr && background->getImage() != nullptr)
        CGContextDrawImage(context, backRect, background->getImage());
    if (foreground == nullptr || foreground->getImage() == nullptr)
        return;
    const float fraction = maximum != 0 ? static_cast<float>(value) / static_cast<float>(maximum) : 0.0f;
    // The clip stays on the context and confines later drawing, so the background has to be drawn
    // before it.
    if (mask != nullptr && mask->getImage() != nullptr)
        CGContextClipToMask(context, backRect, mask->getImage());
    if (auto* strip = dynamic_cast<CAUGuiMultiSpin*>(foreground))
        strip->draw(context, portHeight, &foreBounds, fraction, shownSpread);
    else
        foreground->draw(context, portHeight, &foreBounds, fraction);
}

// The point is relative to the control, with v growing downwards. Left of the centre gives 1/4,
// straight below 1/2 and right 3/4; just left of the top is near 0, and straight up gives 1. The
// separate case for dy == 0 avoids a division by zero, and the centre itself counts as right.
float CAUGuiKnobAngle::getValueFromPoint(Point where) const {
    const float dx = static_cast<float>(where.h - centerX);
    const float dy = static_cast<float>(where.v - centerY);
    float theta;
    if (dy == 0.0f) {
        theta = dx < 0.0f ? -1.5707963705062866f : 1.5707963705062866f;
    } else if (dy > 0.0f) {
        theta = atanf(dx / dy);
    } else {
        const float a = atanf(dx / dy);
        theta = a > 0.0f ? static_cast<float>(a - kPi) : static_cast<float>(a + kPi);
    }
    const float sum = static_cast<float>(theta + kPi);
    return static_cast<float>(sum / kTwoPi);
}

void CAUGuiKnobAngle::mouseTrack(Point where, bool option, bool shift) {
    const SInt32 maximum = GetControl32BitMaximum(carbonControl);
    if (option) {
        const SInt32 d = centAngle_X - where.h;
        if (d != centAngle_Y) {
            centAngle_Y = d;
            // Two pixels make one step, one unit with shift and a whole resolution without: 10
            // pixels to the right give d = -10, adding 5 or, at resolution 100, 500.
            valAngle = shift ? tmpAngle - d / 2 : tmpAngle - resolution * (d / 2);
        }
    } else {
        valAngle = static_cast<SInt32>(getValueFromPoint(where) * static_cast<float>(maximum));
    }
    valAngle = std::min(valAngle, maximum);
    valAngle = std::max(valAngle, 0);
    SetControl32BitValue(carbonControl, valAngle);
}

void CAUGuiKnobAngle::mouseDown(Point where, bool option, bool shift) {
    if (!option) {
        tmpAngle = valAngle = GetControl32BitValue(carbonControl);
        centAngle_X = where.h;
        centAngle_Y = 0;
    }
    mouseTrack(where, option, shift);
}

void CAUGuiKnobAngle::mouseUp(Point where, bool option, bool shift) {
    mouseTrack(where, option, shift);
}
