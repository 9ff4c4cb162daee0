// Base of an Audio Unit Carbon view component: the edited unit, the host's window, the user pane
// the view's controls live in, the bindings of controls to parameters and the parameter listener
// through which the view hears parameter changes. User-interface thread only.
#pragma once

#include "ca_au_parameter.h"
#include "carbon_event_handler.h"
#include "component_base.h"
#include "parameter_listener.h"

#include <vector>

struct Float32Point {
    Float32 x;
    Float32 y;
};

// The Carbon view component's selectors.
enum : SInt16 {
    kAudioUnitCarbonViewRange = 0x0300,
    kAudioUnitCarbonViewCreateSelect = 0x0301,
    kAudioUnitCarbonViewSetEventListenerSelect = 0x0302,
};

// What a host calls: asks the view component for its Carbon view inside the window.
OSStatus AudioUnitCarbonViewCreate(ComponentInstance view, AudioUnit unit, WindowRef window,
                                   ControlRef parent, const Float32Point* location, const Float32Point* size,
                                   ControlRef* outControl);

class AUCarbonViewBase;

// Binds one Carbon control to one parameter both ways.
class AUCarbonViewControl {
public:
    enum ControlType { kTypeContinuous, kTypeDiscrete, kTypeText };

    AUCarbonViewControl(AUCarbonViewBase* ownerView, AUParameterListenerRef listener, ControlType type,
                        const CAAUParameter& parameter, ControlRef control);
    ~AUCarbonViewControl();
    AUCarbonViewControl(const AUCarbonViewControl&) = delete;
    AUCarbonViewControl& operator=(const AUCarbonViewControl&) = delete;

    // Moves the control to the value's fraction of the parameter's range, to the nearest step.
    void ParameterToControl(Float32 value);
    // Sets the parameter to minimum + (control value / control maximum) x (maximum - minimum).
    void ControlToParameter();

    const CAAUParameter& GetParameter() const { return mParam; }
    ControlRef GetCarbonControl() const { return mControl; }

private:
    static void ControlValueChanged(ControlRef control, void* userData);

    [[maybe_unused]] AUCarbonViewBase* mOwnerView;
    AUParameterListenerRef mListener;
    [[maybe_unused]] ControlType mType;
    CAAUParameter mParam;
    ControlRef mControl;
    EventHandlerRef mHandler = nullptr;
    bool mInUpdate = false;
};

class AUCarbonViewBase : public ComponentBase, public CarbonEventHandler {
public:
    AUCarbonViewBase(ComponentInstance instance, Float32 notificationInterval = 0.1f);
    ~AUCarbonViewBase() override;

    // Records the unit and the window, makes the user pane, calls CreateUI with the offsets.
    virtual OSStatus CreateCarbonView(AudioUnit editUnit, WindowRef window, ControlRef parentControl,
                                      const Float32Point& location, const Float32Point& size,
                                      ControlRef& outParentControl);
    // Builds the view's controls; the base builds none.
    virtual OSStatus CreateUI(Float32 xOffset, Float32 yOffset);
    bool HandleEvent(EventRef event) override;
    virtual void RespondToEventTimer(EventLoopTimerRef timer);

    // Embeds the control in the user pane and binds it to the parameter.
    void AddCarbonControl(AUCarbonViewControl::ControlType type, const CAAUParameter& parameter,
                          ControlRef control);
    // Embeds an unbound control in the user pane.
    OSStatus EmbedControl(ControlRef control);

    AudioUnit GetEditAudioUnit() const { return mEditAudioUnit; }
    WindowRef GetCarbonWindow() const { return mCarbonWindow; }
    ControlRef GetCarbonPane() const { return mCarbonPane; }
    AUParameterListenerRef GetParameterListener() const { return mParameterListener; }
    Float32 GetNotificationInterval() const { return mNotificationInterval; }
    const std::vector<AUCarbonViewControl*>& GetBindings() const { return mBindings; }

    // The Carbon view selectors; close, can-do and version go to ComponentBase.
    static ComponentResult ComponentEntryDispatch(ComponentParameters* params, AUCarbonViewBase* view);

private:
    static void EventListener(void* refCon, void* object, const AudioUnitEvent* event, UInt64 hostTime,
                              Float32 value);
    static void DispatchTimer(EventLoopTimerRef timer, void* userData);

    Float32 mNotificationInterval;
    AudioUnit mEditAudioUnit = nullptr;
    WindowRef mCarbonWindow = nullptr;
    ControlRef mCarbonPane = nullptr;
    AUEventListenerRef mParameterListener = nullptr;
    EventLoopTimerRef mDispatchTimer = nullptr;
    std::vector<AUCarbonViewControl*> mBindings;
    Point mBottomRight{0, 0};
};
