#include "au_view_session.h"

#include "OrbivoxView.h"
#include "audio_unit_api.h"
#include "ca_stream_basic_description.h"
#include "component_manager.h"
#include "orbivox_component.h"

#include <thread>

namespace orbivox::host {

namespace {

constexpr ComponentDescription kViewDescription = {kAudioUnitCarbonViewComponentType, FourCharCode("Orbv"),
                                                   FourCharCode("Tlva"), 0, 0};

Component effectComponent() {
    return RegisterComponent(&kOrbivoxComponentDescription, OrbivoxEntry);
}
Component viewComponent() {
    return RegisterComponent(&kViewDescription, OrbivoxViewEntry);
}

} // namespace

AuViewSession::~AuViewSession() {
    closeView();
    if (effect != nullptr) {
        AudioUnitUninitialize(effect);
        CloseComponent(effect);
    }
}

OSStatus AuViewSession::openEffect(UInt32 inputs, UInt32 outputs) {
    OSStatus status = OpenAComponent(effectComponent(), &effect);
    if (status != noErr) {
        effect = nullptr;
        return status;
    }
    const CAStreamBasicDescription in(44100.0, inputs), out(44100.0, outputs);
    status = AudioUnitSetProperty(effect, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &in,
                                  sizeof in);
    if (status == noErr)
        status = AudioUnitSetProperty(effect, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                      &out, sizeof out);
    if (status == noErr)
        status = AudioUnitInitialize(effect);
    return status;
}

OSStatus AuViewSession::openView(short left, short top, bool compositing) {
    closeView();
    OSStatus status = OpenAComponent(viewComponent(), &view);
    if (status != noErr) {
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
    status = AudioUnitCarbonViewCreate(view, effect, win, root, &location, &size, &pane);
    if (status != noErr)
        return status;
    Rect bounds;
    GetControlBounds(pane, &bounds);
    if (bounds.right > 0 && bounds.bottom > 0)
        SizeWindow(win, bounds.right, bounds.bottom);
    return noErr;
}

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
    Float32 value = 0;
    AudioUnitGetParameter(effect, id, kAudioUnitScope_Global, 0, &value);
    return value;
}

OSStatus AuViewSession::setParameter(AudioUnitParameterID id, Float32 value) {
    return AudioUnitSetParameter(effect, id, kAudioUnitScope_Global, 0, value, 0);
}

void AuViewSession::press(short x, short y, UInt32 modifiers) {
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
    lastSettle = std::chrono::steady_clock::now();
}

bool AuViewSession::saveScreenshot(const std::string& path) {
    return win != nullptr && WriteWindowPNG(win, path.c_str());
}

} // namespace orbivox::host
