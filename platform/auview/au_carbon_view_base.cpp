/*
 * Ties Carbon controls to Audio Unit parameters inside one user pane. A create request is packed
 * into a parameter block, unpacked by the dispatcher and passed to CreateCarbonView, which makes
 * the pane and then calls CreateUI to fill it. After that, a control change travels through the
 * value-changed handler to the parameter, while a parameter change travels through the listener,
 * pumped by an event-loop timer, back to the control. The pane has to exist before controls are
 * added, because embedding is refused without it.
 */
#include "au_carbon_view_base.h"

#include "component_manager.h"

#include <algorithm>
#include <cmath>
#include <new>

// ---- CarbonEventHandler ----

void CarbonEventHandler::WantEventTypes(EventTargetRef, UInt32 numTypes, const EventTypeSpec* types) {
    // Types are appended, so repeated calls accumulate and duplicates stay; a null list adds
    // nothing whatever the count says.
    if (types != nullptr)
        mWanted.insert(mWanted.end(), types, types + numTypes);
}

bool CarbonEventHandler::HandleEvent(EventRef) {
    return false;
}

// ---- AUCarbonViewControl ----

AUCarbonViewControl::AUCarbonViewControl(AUCarbonViewBase* ownerView, AUParameterListenerRef listener,
                                         ControlType type, const CAAUParameter& parameter, ControlRef control)
    : mOwnerView(ownerView), mListener(listener), mType(type), mParam(parameter), mControl(control) {
    // The toolbox keeps the raw pointer to this binding as user data, so the object must stay at
    // one address until the handler is removed. The handler is already live during the first
    // ParameterToControl below, which is why that call needs the mInUpdate guard.
    InstallControlValueChangedHandler(control, ControlValueChanged, this, &mHandler);
    ParameterToControl(mParam.GetValue());
}

AUCarbonViewControl::~AUCarbonViewControl() {
    // The control may have been disposed already; the toolbox then has no such handler.
    if (mHandler != nullptr)
        RemoveEventHandler(mHandler);
}

void AUCarbonViewControl::ParameterToControl(Float32 value) {
    const AudioUnitParameterInfo& info = mParam.ParamInfo();
    // Widening to double before subtracting keeps a range such as -3e38 to 3e38 from overflowing
    // Float32.
    const double span = static_cast<double>(info.maxValue) - info.minValue;
    const double maximum = GetControl32BitMaximum(mControl);
    // With a range of 0 to 10 and a control maximum of 1000, the value 2.5 gives 0.25 and so
    // position 250. An empty or inverted range gives 0.
    double fraction = span > 0 ? (value - info.minValue) / span : 0.0;
    // std::clamp lets NaN through and lround has no defined result for it, so NaN is replaced
    // first.
    if (std::isnan(fraction))
        fraction = 0.0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Setting the control fires ControlValueChanged, which returns early while this flag is set.
    // Otherwise the rounded position would overwrite the parameter: with a range of 0 to 1 and a
    // maximum of 10, 0.26 would come back as 0.3.
    mInUpdate = true;
    SetControl32BitValue(mControl, static_cast<SInt32>(std::lround(fraction * maximum)));
    mInUpdate = false;
}

void AUCarbonViewControl::ControlToParameter() {
    const AudioUnitParameterInfo& info = mParam.ParamInfo();
    const SInt32 maximum = GetControl32BitMaximum(mControl);
    // A control without range (bound to a parameter whose minimum equals its maximum) stands for the minimum.
    const Float32 fraction =
        maximum > 0 ? static_cast<Float32>(GetControl32BitValue(mControl)) / static_cast<Float32>(maximum)
                    : 0.0f;
    // Position 25 of 100 in a range of -20 to 20 gives -10. The sender passed here is the same
    // listener and object pair that AddCarbonControl registers, which lets the service leave this
    // binding out when it notifies the others.
    mParam.SetValue(mListener, this, info.minValue + fraction * (info.maxValue - info.minValue));
}

void AUCarbonViewControl::ControlValueChanged(ControlRef, void* userData) {
    auto* self = static_cast<AUCarbonViewControl*>(userData);
    if (!self->mInUpdate)
        self->ControlToParameter();
}

// ---- AUCarbonViewBase ----

AUCarbonViewBase::AUCarbonViewBase(ComponentInstance instance, Float32 notificationInterval)
    : ComponentBase(instance), mNotificationInterval(notificationInterval) {
    // One figure serves as both the notification interval and the value-change granularity, in
    // seconds.
    AUEventListenerCreate(EventListener, this, notificationInterval, notificationInterval,
                          &mParameterListener);
    // The listener delivers on this thread's event loop.
    InstallEventLoopTimer(GetCurrentEventLoop(), notificationInterval, notificationInterval, DispatchTimer,
                          this, &mDispatchTimer);
}

void AUCarbonViewBase::DispatchTimer(EventLoopTimerRef, void* userData) {
    auto* view = static_cast<AUCarbonViewBase*>(userData);
    if (view->mParameterListener != nullptr)
        AUListenerDispatchPending(view->mParameterListener);
}

AUCarbonViewBase::~AUCarbonViewBase() {
    // The timer goes first so that no dispatch can reach bindings while they are being deleted.
    // The listener can then outlast the bindings registered with it, since nothing pumps it any
    // more.
    if (mDispatchTimer != nullptr)
        RemoveEventLoopTimer(mDispatchTimer);
    DisposeControl(mCarbonPane);
    // The view owns its bindings through raw pointers, and this is where they are freed.
    for (AUCarbonViewControl* binding : mBindings)
        delete binding;
    mBindings.clear();
    if (mParameterListener != nullptr)
        AUListenerDispose(mParameterListener);
}

OSStatus AUCarbonViewBase::CreateCarbonView(AudioUnit editUnit, WindowRef window, ControlRef parentControl,
                                            const Float32Point& location, const Float32Point& size,
                                            ControlRef& outParentControl) {
    // One view per instance: a second request would orphan the first screen.
    if (mCarbonPane != nullptr)
        return paramErr;
    mEditAudioUnit = editUnit;
    mCarbonWindow = window;
    // Converting a float outside the range of short is undefined, so 40000 becomes 32767 and a
    // non-finite number becomes 0.
    auto toShort = [](Float32 v) {
        return static_cast<short>(std::isfinite(v) ? std::clamp(v, -32768.0f, 32767.0f) : 0.0f);
    };
    const short left = toShort(location.x), top = toShort(location.y);
    const Rect area{top, left, static_cast<short>(top + toShort(size.y)),
                    static_cast<short>(left + toShort(size.x))};
    OSStatus status = CreateUserPaneControl(window, &area, 0, &mCarbonPane);
    if (status != noErr)
        return status;
    // The leading :: picks the toolbox function, which the member of the same name would otherwise
    // hide.
    if (parentControl != nullptr)
        ::EmbedControl(mCarbonPane, parentControl);

    // In a compositing window positions count from the view's own pane, otherwise from the window.
    UInt32 attributes = 0;
    GetWindowAttributes(window, &attributes);
    const bool compositing = (attributes & kWindowCompositingAttribute) != 0;
    const Float32 xOffset = compositing ? 0.0f : static_cast<Float32>(left);
    const Float32 yOffset = compositing ? 0.0f : static_cast<Float32>(top);
    // EmbedControl grows this corner while CreateUI runs, so it has to be cleared beforehand.
    mBottomRight = Point{0, 0};
    status = CreateUI(xOffset, yOffset);
    if (status != noErr)
        return status;

    Rect bounds;
    GetControlBounds(mCarbonPane, &bounds);
    // Only a pane that is still empty after CreateUI is fitted to its controls; a usable size from
    // the host is kept. For a pane at (10, 20) without compositing, controls reaching to 210 and
    // 120 give a size of 200 by 100.
    if ((bounds.right <= bounds.left || bounds.bottom <= bounds.top) && mBottomRight.h > 0 &&
        mBottomRight.v > 0)
        SizeControl(mCarbonPane, static_cast<short>(mBottomRight.h - xOffset),
                    static_cast<short>(mBottomRight.v - yOffset));
    outParentControl = mCarbonPane;
    return noErr;
}

OSStatus AUCarbonViewBase::CreateUI(Float32, Float32) {
    return noErr;
}

bool AUCarbonViewBase::HandleEvent(EventRef) {
    return false;
}

void AUCarbonViewBase::RespondToEventTimer(EventLoopTimerRef) {}

OSStatus AUCarbonViewBase::EmbedControl(ControlRef control) {
    if (control == nullptr || mCarbonPane == nullptr)
        return paramErr;
    Rect bounds;
    GetControlBounds(control, &bounds);
    // Keeping the maximum makes the result independent of the order in which controls are
    // embedded.
    mBottomRight.h = std::max(mBottomRight.h, bounds.right);
    mBottomRight.v = std::max(mBottomRight.v, bounds.bottom);
    return ::EmbedControl(control, mCarbonPane);
}

void AUCarbonViewBase::AddCarbonControl(AUCarbonViewControl::ControlType type, const CAAUParameter& parameter,
                                        ControlRef control) {
    if (control == nullptr)
        return;
    EmbedControl(control);
    // The constructor positions the control at once using its current maximum, so that maximum
    // must be set before the control is handed over.
    auto* binding = new AUCarbonViewControl(this, mParameterListener, type, parameter, control);
    mBindings.push_back(binding);
    if (mParameterListener != nullptr) {
        AudioUnitEvent event{};
        event.mEventType = kAudioUnitEvent_ParameterValueChange;
        event.mArgument.mParameter = parameter;
        // The binding is registered as the object, and EventListener gets it back to find the
        // control to move.
        AUEventListenerAddEventType(mParameterListener, binding, &event);
    }
}

void AUCarbonViewBase::EventListener(void*, void* object, const AudioUnitEvent* event, UInt64,
                                     Float32 value) {
    if (object == nullptr || event == nullptr || event->mEventType != kAudioUnitEvent_ParameterValueChange)
        return;
    static_cast<AUCarbonViewControl*>(object)->ParameterToControl(value);
}

ComponentResult AUCarbonViewBase::ComponentEntryDispatch(ComponentParameters* params,
                                                         AUCarbonViewBase* view) {
    if (params == nullptr || view == nullptr)
        return paramErr;
    switch (params->what) {
    case kAudioUnitCarbonViewCreateSelect: {
        // These indexes must match the argument order packed by AudioUnitCarbonViewCreate.
        auto unit = ComponentArgument<AudioUnit>(params, 0);
        auto window = ComponentArgument<WindowRef>(params, 1);
        auto parent = ComponentArgument<ControlRef>(params, 2);
        auto location = ComponentArgument<const Float32Point*>(params, 3);
        auto size = ComponentArgument<const Float32Point*>(params, 4);
        auto outControl = ComponentArgument<ControlRef*>(params, 5);
        // Unit and parent may be null here: without a parent the pane is simply not embedded. The
        // pointers refused are dereferenced below, and a window is required.
        if (window == nullptr || location == nullptr || size == nullptr || outControl == nullptr)
            return paramErr;
        return view->CreateCarbonView(unit, window, parent, *location, *size, *outControl);
    }
    case kAudioUnitCarbonViewSetEventListenerSelect:
        return noErr;
    default:
        return ComponentBase::ComponentEntryDispatch(params, view);
    }
}

OSStatus AudioUnitCarbonViewCreate(ComponentInstance view, AudioUnit unit, WindowRef window,
                                   ControlRef parent, const Float32Point* location, const Float32Point* size,
                                   ControlRef* outControl) {
    ComponentParameters params = MakeComponentParameters(kAudioUnitCarbonViewCreateSelect, unit, window,
                                                         parent, location, size, outControl);
    return CallComponentDispatch(view, &params);
}
