/*
 * Holds one effect and at most one editor view with its window, and passes calls on to them.
 * openEffect has to come first, because the view is created against the effect's unit; openView
 * then fills view, win and pane in turn, and closeView clears all three. Mouse calls go to the
 * window and parameter calls to the effect, while settle runs the event loop that carries changes
 * between the two.
 */
#include "au_view_session.h"

#include "audio_unit_api.h"
#include "component_manager.h"
#include "orbivox_component.h"
#include "orbivox_view.h"

#include <thread>

namespace orbivox::host {

namespace {

Component viewComponent() {
    return RegisterComponent(&kOrbivoxViewDescription, OrbivoxViewEntry);
}

} // namespace

// The body runs before the members are destroyed, so the view closes while the effect it was
// created for still exists.
AuViewSession::~AuViewSession() {
    closeView();
}

OSStatus AuViewSession::openEffect(UInt32 inputs, UInt32 outputs) {
    OSStatus status = noErr;
    effect = AuHost::open(OrbivoxEntry, kOrbivoxComponentDescription, &status);
    // A null effect with a noErr status becomes paramErr, so a caller never sees success without
    // an effect.
    if (effect == nullptr)
        return status != noErr ? status : OSStatus(paramErr);
    // Both formats are set before initialize, since an Audio Unit's stream format is fixed while
    // it is initialised.
    status = effect->setStreamFormat(kAudioUnitScope_Input, 44100.0, inputs);
    if (status == noErr)
        status = effect->setStreamFormat(kAudioUnitScope_Output, 44100.0, outputs);
    if (status == noErr)
        status = effect->initialize();
    return status;
}

OSStatus AuViewSession::openView(short left, short top, bool compositing) {
    closeView();
    OSStatus status = OpenAComponent(viewComponent(), &view);
    if (status != noErr) {
        // Cleared so that closeView does not close an instance that never opened.
        view = nullptr;
        return status;
    }
    status = CreateOffscreenWindow(left, top, 1024, 768,
                                   compositing ? UInt32(kWindowCompositingAttribute) : UInt32(0), &win);
    if (status != noErr)
        return status;
    ControlRef root = nullptr;
    GetRootControl(win, &root);
    const Float32Point location{0, 0}, size{0, 0};
    status = AudioUnitCarbonViewCreate(view, unit(), win, root, &location, &size, &pane);
    if (status != noErr)
        return status;
    Rect bounds;
    GetControlBounds(pane, &bounds);
    // The pane sits at (0, 0), so its right and bottom edges are the window size it needs. An
    // empty pane leaves the window at 1024 by 768.
    if (bounds.right > 0 && bounds.bottom > 0)
        SizeWindow(win, bounds.right, bounds.bottom);
    return noErr;
}

OrbivoxView* AuViewSession::orbivoxView() const {
    if (view == nullptr)
        return nullptr;
    // The storage is an untyped pointer, so it first becomes the base class; the dynamic cast then
    // gives null for a view of another class.
    return dynamic_cast<OrbivoxView*>(static_cast<ComponentBase*>(GetComponentInstanceStorage(view)));
}

// Each handle is tested and then cleared, so a second call does nothing.
void AuViewSession::closeView() {
    if (view != nullptr)
        CloseComponent(view);
    view = nullptr;
    pane = nullptr;
    if (win != nullptr)
        DisposeWindow(win);
    win = nullptr;
}

Float32 AuViewSession::parameter(AudioUnitParameterID id) const {
    return effect != nullptr ? effect->parameter(id) : 0.0f;
}

OSStatus AuViewSession::setParameter(AudioUnitParameterID id, Float32 value) {
    return effect != nullptr ? effect->setParameter(id, value) : OSStatus(paramErr);
}

void AuViewSession::press(short x, short y, UInt32 modifiers) {
    // Point holds the vertical coordinate first, hence y before x.
    SendMouseDown(win, Point{y, x}, modifiers);
}
void AuViewSession::drag(short x, short y) {
    SendMouseDragged(win, Point{y, x});
}
void AuViewSession::release(short x, short y) {
    SendMouseUp(win, Point{y, x});
}

void AuViewSession::click(short x, short y, UInt32 modifiers) {
    press(x, y, modifiers);
    release(x, y);
}

void AuViewSession::settle() {
    // The listener delivers at most once per notification interval of real time; the loop runs a
    // little over one interval so that the view's dispatch timer fires once.
    std::this_thread::sleep_until(lastSettle + std::chrono::milliseconds(110));
    RunCurrentEventLoop(0.11);
    // Taken after the loop has run, so the next call counts its 110 ms from here: called 30 ms
    // later, it sleeps for 80 ms first.
    lastSettle = std::chrono::steady_clock::now();
}

bool AuViewSession::saveScreenshot(const std::string& path) {
    return win != nullptr && WriteWindowPNG(win, path.c_str());
}

} // namespace orbivox::host
