/*
 * Owns the pictures and top-level controls of an editor view and connects the controls to Carbon.
 * initialize must run before addCtrl, because without the registered control class no Carbon
 * control is made. Each Carbon control carries its kit control as its reference, which the static
 * draw and track callbacks use to find the object to call. A repeating timer drives idle on the
 * same controls.
 */
#include "caugui.h"

#include <algorithm>

namespace {

// Carbon rectangles hold 16-bit coordinates; clamping turns 40000 into 32767 where a plain cast
// would wrap to a negative number.
short toShort(SInt32 value) {
    return static_cast<short>(std::clamp<SInt32>(value, -32768, 32767));
}

} // namespace

CAUGuiMan::CAUGuiMan(AUCarbonViewBase* v, SInt32 x, SInt32 y) : view(v), xOffset(x), yOffset(y) {}

CAUGuiMan::~CAUGuiMan() {
    // The timer goes first because its callback walks the controls. Controls are deleted before
    // the pictures they may point to, and the class is unregistered once they are gone.
    if (timer != nullptr)
        RemoveEventLoopTimer(timer);
    timer = nullptr;
    for (CAUGuiCtrl* control : controls)
        delete control;
    controls.clear();
    for (CAUGuiGraphic* picture : images)
        delete picture;
    images.clear();
    UnregisterControlClass(controlClass);
}

void CAUGuiMan::initialize() {
    if (controlClass == nullptr) {
        const ControlClassCallbacks callbacks{drawControl, trackControl};
        RegisterControlClass("com.audiounit.augui.control", &callbacks, &controlClass);
    }
    if (timer == nullptr)
        InstallEventLoopTimer(GetCurrentEventLoop(), 0.05, 0.05, timerFired, this, &timer);
}

void CAUGuiMan::addImage(CAUGuiGraphic* picture) {
    if (picture != nullptr)
        images.push_back(picture);
}

void CAUGuiMan::addCtrl(CAUGuiCtrl* control) {
    if (control == nullptr)
        return;
    controls.push_back(control);
    // The offset has to be applied first, since the Carbon control's rectangle is taken from the
    // bounds.
    control->setOffset(xOffset, yOffset);
    createCarbonControl(control);
}

WindowRef CAUGuiMan::getWindow() const {
    return view != nullptr ? view->GetCarbonWindow() : nullptr;
}

void CAUGuiMan::createCarbonControl(CAUGuiCtrl* control) {
    if (view == nullptr || controlClass == nullptr)
        return;
    const eRect& b = control->getBounds();
    // Rect takes top, left, bottom, right, so y comes before x.
    const Rect r{toShort(b.y), toShort(b.x), toShort(b.y + b.h), toShort(b.x + b.w)};
    ControlRef carbon = nullptr;
    if (CreateCustomControl(getWindow(), &r, controlClass, &carbon) != noErr)
        return;
    SetControlReference(carbon, control);
    control->setCarbonControl(carbon);
    if (control->isAUVPattached()) {
        const float span = control->getRange() * static_cast<float>(control->getResolution());
        // The bound keeps the cast within 32 bits, and a NaN span fails the comparison and gives
        // 0. A range of 2 at resolution 100 gives a maximum of 200.
        const SInt32 maximum = span >= 0 && span < 2.0e9f ? static_cast<SInt32>(span) : 0;
        SetControl32BitMinimum(carbon, 0);
        SetControl32BitMaximum(carbon, maximum);
        view->AddCarbonControl(AUCarbonViewControl::kTypeContinuous, control->getAUVP(), carbon);
    } else {
        view->EmbedControl(carbon);
    }
    if (!control->isVisible())
        SetControlVisibility(carbon, false, false);
}

void CAUGuiMan::idle() {
    // Only top-level controls are visited here; embedded ones are idled by their parents.
    for (CAUGuiCtrl* control : controls)
        control->idle();
}

void CAUGuiMan::timerFired(EventLoopTimerRef, void* userData) {
    static_cast<CAUGuiMan*>(userData)->idle();
}

void CAUGuiMan::drawControl(ControlRef control, CGContextRef context, UInt32 portHeight) {
    if (auto* ctrl = static_cast<CAUGuiCtrl*>(GetControlReference(control)))
        ctrl->draw(context, portHeight);
}

void CAUGuiMan::trackControl(ControlRef control, ControlTrackPhase phase, Point where, UInt32 modifiers) {
    auto* ctrl = static_cast<CAUGuiCtrl*>(GetControlReference(control));
    if (ctrl == nullptr)
        return;
    CAUGuiMan* man = ctrl->getCAUGuiMan();
    const eRect& b = ctrl->getBounds();
    // Window point to control pixels: with bounds at x 40, y 20, the point h 55, v 32 becomes h
    // 15, v 12.
    const Point local{static_cast<short>(where.v - b.y), static_cast<short>(where.h - b.x)};
    const bool option = (modifiers & optionKey) != 0;
    const bool shift = (modifiers & shiftKey) != 0;
    switch (phase) {
    case kControlTrackPress:
        // Command-click sets the default, control-click is the right click; neither is tracked.
        man->trackingOwn = false;
        // Command is tested before control, so a click with both keys sets the default.
        if ((modifiers & cmdKey) != 0) {
            ctrl->setDefault();
        } else if ((modifiers & controlKey) != 0) {
            ctrl->mouseRight(local);
        } else {
            man->trackingOwn = true;
            ctrl->mouseDown(local, option, shift);
        }
        break;
    case kControlTrackDrag:
        if (man->trackingOwn)
            ctrl->mouseTrack(local, option, shift);
        break;
    case kControlTrackRelease:
        if (man->trackingOwn)
            ctrl->mouseUp(local, option, shift);
        // Ends the gesture, so a drag without a new press is ignored.
        man->trackingOwn = false;
        break;
    }
}
