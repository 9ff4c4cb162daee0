// Hosts the Audio Unit effect and its editor view off screen: opens both components through the
// Component Manager, creates the view in an off-screen window, delivers mouse input and timer ticks,
// and saves what the window shows. User-interface thread only.
#pragma once

#include "au_carbon_view_base.h"
#include "au_host.h"
#include "carbon.h"
#include "orbivox_view.h"

#include <chrono>
#include <memory>
#include <string>

namespace orbivox::host {

class AuViewSession {
public:
    AuViewSession() = default;
    ~AuViewSession();
    AuViewSession(const AuViewSession&) = delete;
    AuViewSession& operator=(const AuViewSession&) = delete;

    // Opens and initialises the effect for the channel counts; status of the first failing step.
    OSStatus openEffect(UInt32 inputs, UInt32 outputs);
    // Opens the view component and asks it for its Carbon view in a new off-screen window, which is
    // then sized to the view. The window counts from (left, top) on the screen.
    OSStatus openView(short left = 0, short top = 0, bool compositing = true);
    void closeView();
    // Drops the view and window without closing them (the host has already done so).
    void forgetView() { view = nullptr, win = nullptr, pane = nullptr; }

    AudioUnit unit() const { return effect != nullptr ? effect->unit() : nullptr; }
    AuHost* effectHost() const { return effect.get(); }
    ComponentInstance viewInstance() const { return view; }
    // The view object of the open view component, or null.
    OrbivoxView* orbivoxView() const;
    WindowRef window() const { return win; }
    ControlRef viewPane() const { return pane; }

    Float32 parameter(AudioUnitParameterID id) const;
    // Sets a parameter the way a host's automation does.
    OSStatus setParameter(AudioUnitParameterID id, Float32 value);

    // Mouse input in window coordinates.
    void press(short x, short y, UInt32 modifiers = 0);
    void drag(short x, short y);
    void release(short x, short y);
    void click(short x, short y, UInt32 modifiers = 0);

    // Runs the event loop long enough for pending parameter notifications to reach the view and for
    // the view's idle timer to tick.
    void settle();
    bool saveScreenshot(const std::string& path);

private:
    std::unique_ptr<AuHost> effect;
    ComponentInstance view = nullptr;
    WindowRef win = nullptr;
    ControlRef pane = nullptr;
    std::chrono::steady_clock::time_point lastSettle{};
};

} // namespace orbivox::host
