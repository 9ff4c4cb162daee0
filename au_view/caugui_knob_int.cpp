/*
 * Runs a knob with a 270-degree sweep and a 90-degree gap at the bottom. A plain press only
 * records where the drag starts; the value changes when tracking or release maps the pointer's
 * position, or its horizontal travel while option is held, and writes the result to the control.
 * Drawing takes the control's value as a fraction of its maximum and hands it to the pointer
 * picture.
 */
#include "caugui_knob_int.h"

#include "knob_geometry.h"

#include <algorithm>
#include <cmath>

SInt32 CAUGuiKnobInt::valInt = 0;
SInt32 CAUGuiKnobInt::tmpInt = 0;
SInt32 CAUGuiKnobInt::centInt_X = 0;
SInt32 CAUGuiKnobInt::centInt_Y = 0;

namespace {
constexpr double kPi = 3.141592653589793;
} // namespace

CAUGuiKnobInt::CAUGuiKnobInt(CAUGuiMan* man, CAAUParameter& parameter, eRect* where, CAUGuiResolution res,
                             CAUGuiGraphic* pointer, CAUGuiGraphic* bg)
    : CAUGuiCtrl(man, parameter, where, res), foreground(pointer), background(bg) {
    // Sizes taken from the picture reach the base class only through this second setBounds, and
    // the centre below depends on them.
    if (adoptPictureSize(where, background))
        setBounds(*where);
    centerX = bounds.w / 2;
    centerY = bounds.h / 2;
    setType(FourCharCode("ikAc"));
    setTolerance(res);
}

// The pictures are not deleted here, because the editor hands the same pointer and knob pictures
// to several controls.
CAUGuiKnobInt::~CAUGuiKnobInt() {
    foreground = nullptr;
    background = nullptr;
}

void CAUGuiKnobInt::setCenter(SInt32 x, SInt32 y) {
    centerX = x;
    centerY = y;
}

void CAUGuiKnobInt::draw(CGContextRef context, UInt32 portHeight) {
    const SInt32 maximum = GetControl32BitMaximum(carbonControl);
    const SInt32 value = GetControl32BitValue(carbonControl);
    if (background != nullptr && background->getImage() != nullptr) {
        const CGRect backRect =
            CGRectMake(static_cast<CGFloat>(bounds.x),
                       static_cast<CGFloat>(static_cast<SInt32>(portHeight) - bounds.y - bounds.h),
                       static_cast<CGFloat>(bounds.w), static_cast<CGFloat>(bounds.h));
        CGContextDrawImage(context, backRect, background->getImage());
    }
    // Distance from the middle of the inner rectangle to the turning centre, both measured within
    // the control. It is 0 while the two rectangles coincide and the centre is the default one.
    const SInt32 xOffset = centerX - (foreBounds.x - bounds.x + foreBounds.w / 2);
    const SInt32 yOffset = centerY - (foreBounds.y - bounds.y + foreBounds.h / 2);
    // Without range (the inert look-alike) value / maximum has no value: the pointer is left out.
    if (foreground == nullptr || foreground->getImage() == nullptr || maximum == 0)
        return;
    const float fraction = static_cast<float>(value) / static_cast<float>(maximum);
    if (auto* spin = dynamic_cast<CAUGuiSpinImage*>(foreground))
        spin->draw(context, portHeight, &foreBounds, fraction, xOffset, yOffset);
    else
        foreground->draw(context, portHeight, &foreBounds, fraction);
}

// The angle is 0 straight up and grows clockwise; adding 135 degrees and dividing by 270 makes it
// a fraction. Left gives 1/6, up 1/2 and right 5/6. Points in the bottom gap fall outside 0..1,
// straight down giving -1/6, and the caller's limits bring them back to an end.
float CAUGuiKnobInt::getValueFromPoint(Point where) const {
    const float dx = static_cast<float>(where.h - centerX);
    const float dy = static_cast<float>(where.v - centerY);
    float theta;
    if (dy == 0.0f) {
        theta = dx < 0.0f ? -1.5707963705062866f : 1.5707963705062866f;
    } else if (dy < 0.0f) {
        theta = -atanf(dx / dy);
    } else {
        const float a = atanf(dx / dy);
        theta = a > 0.0f ? static_cast<float>(kPi - a) : static_cast<float>(-kPi - a);
    }
    const float sum = static_cast<float>(theta + 2.356194490192345);
    return static_cast<float>(sum / 4.71238898038469);
}

void CAUGuiKnobInt::mouseTrack(Point where, bool option, bool shift) {
    const SInt32 maximum = GetControl32BitMaximum(carbonControl);
    if (option) {
        const SInt32 d = centInt_X - where.h;
        if (d != centInt_Y) {
            centInt_Y = d;
            valInt = shift ? tmpInt - d / 2 : tmpInt - resolution * (d / 2);
        }
    } else {
        // Truncating before multiplying is what makes the value snap: with a range of 200,
        // pointing right gives 166.67, which becomes 166 steps of one resolution each.
        valInt = resolution * static_cast<SInt32>(getValueFromPoint(where) * range);
    }
    valInt = std::min(valInt, maximum);
    valInt = std::max(valInt, 0);
    SetControl32BitValue(carbonControl, valInt);
}

void CAUGuiKnobInt::mouseDown(Point where, bool option, bool shift) {
    if (option) {
        mouseTrack(where, true, shift);
        return;
    }
    // Kept so that holding option later in the drag counts from the value and position of the
    // press. A click without movement still sets the value, on release.
    tmpInt = valInt = GetControl32BitValue(carbonControl);
    centInt_X = where.h;
    centInt_Y = 0;
}

void CAUGuiKnobInt::mouseUp(Point where, bool option, bool shift) {
    mouseTrack(where, option, shift);
}
