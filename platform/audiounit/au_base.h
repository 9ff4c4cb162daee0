// The Audio Unit base class: elements and scopes, properties, parameters, scheduled parameter
// events, state save and restore, initialisation and the render call.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "au_element.h"
#include "component_base.h"

class AUBase : public ComponentBase, public AUElementCreator {
public:
    static constexpr double kDefaultSampleRate = 44100.0;
    static constexpr UInt32 kDefaultChannels = 2;
    static constexpr UInt32 kDefaultMaxFramesPerSlice = 1156;
    static constexpr UInt32 kMaxScheduledEvents = 1024;

    AUBase(ComponentInstance instance, UInt32 numInputElements, UInt32 numOutputElements);
    ~AUBase() override;

    void PostConstructor() override { CreateElements(); }
    void PreDestructor() override;

    // Creates the global element and the input and output elements once; later calls do nothing.
    void CreateElements();
    AUElement* CreateElement(AudioUnitScope scope, AudioUnitElement element) override;

    // Lifecycle (control thread). DoInitialize answers noErr at once when already initialised;
    // neither overlaps a render call: renders are refused while they run.
    OSStatus DoInitialize();
    void DoCleanup();
    virtual OSStatus Initialize() { return noErr; }
    virtual void Cleanup() {}
    virtual OSStatus Reset(AudioUnitScope scope, AudioUnitElement element);
    bool IsInitialized() const { return mInitialized.load(); }

    // Properties (control thread).
    virtual OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                             AudioUnitElement element, UInt32& size, Boolean& writable);
    virtual OSStatus DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                         AudioUnitElement element, void* data);
    virtual OSStatus DispatchSetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                         AudioUnitElement element, const void* data, UInt32 size);

    // Parameters (any thread).
    virtual OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue& value);
    virtual OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                  AudioUnitParameterValue value, UInt32 bufferOffset);
    // Render thread, before the render call: checks every event, passes immediate ones to
    // SetParameter at once and keeps all for the slicing of the next render call.
    virtual OSStatus ScheduleParameter(const AudioUnitParameterEvent* events, UInt32 count);
    virtual OSStatus GetParameterList(AudioUnitScope scope, AudioUnitParameterID* list, UInt32& count);
    virtual OSStatus GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) {
        return kAudioUnitErr_InvalidParameter;
    }
    virtual OSStatus GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
        return kAudioUnitErr_InvalidProperty;
    }
    // Sets the CF name and the flag, and copies the name into info.name (at most its 52 bytes).
    static void FillInParameterName(AudioUnitParameterInfo& info, CFStringRef name, bool releaseWhenDone);

    // State: the class-info dictionary (version 0, type, subtype, manufacturer, data, name).
    virtual OSStatus SaveState(CFPropertyListRef* outData);
    virtual OSStatus RestoreState(CFPropertyListRef plist);

    // Render entry (render thread): checks call order, frame count and the host's buffer list,
    // renders into the output element and hands the result to the host's list.
    OSStatus DoRender(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, UInt32 outputBus,
                      UInt32 frames, AudioBufferList* ioData);
    virtual OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                            UInt32 frames);

    // What the host learns about the unit.
    virtual UInt32 SupportedNumChannels(const AUChannelInfo** outInfo);
    virtual OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                        const CAStreamBasicDescription& previous,
                                        const CAStreamBasicDescription& next);
    virtual bool ValidFormat(AudioUnitScope scope, AudioUnitElement element,
                             const CAStreamBasicDescription& format);
    virtual bool StreamFormatWritable(AudioUnitScope, AudioUnitElement) { return !IsInitialized(); }
    virtual Float64 GetLatency() { return 0.0; }
    virtual Float64 GetTailTime() { return 0.0; }
    virtual bool SupportsTail() { return false; }
    virtual int GetNumCustomUIComponents() { return 0; }
    virtual void GetUIComponentDescs(ComponentDescription*) {}
    UInt32 GetMaxFramesPerSlice() const { return mMaxFramesPerSlice; }

    // Elements. GetScope throws -10866 for an unknown scope; the Get*/Globals accessors throw
    // -10877 for a missing element; GetElement answers null.
    AUScope& GetScope(AudioUnitScope scope);
    AUElement* GetElement(AudioUnitScope scope, AudioUnitElement element);
    AUElement* Globals() { return mGlobalScope.SafeGetElement(0); }
    AUInputElement* GetInput(AudioUnitElement element);
    // Output elements are AUIOElement (a subclass may make its own kind).
    AUIOElement* GetOutput(AudioUnitElement element);
    AUIOElement* GetIOElement(AudioUnitScope scope, AudioUnitElement element);

    // The component entry's dispatch of every Audio Unit selector, then ComponentBase's.
    static ComponentResult ComponentEntryDispatch(ComponentParameters* params, AUBase* object);

protected:
    // Scheduled events of the current render call.
    bool HasScheduledEvents() const { return !mScheduledEvents.empty(); }
    // Splits the render call at event offsets, writes ramped values to the store at each slice
    // start and calls ProcessScheduledSlice once per slice.
    OSStatus ProcessForScheduledParams(UInt32 frames, void* userData);
    virtual OSStatus ProcessScheduledSlice(void* userData, UInt32 startFrame, UInt32 sliceFrames,
                                           UInt32 totalFrames);

    HostCallbackInfo mHostCallbackInfo{};

private:
    void ReallocateBuffers();

    UInt32 mInitialInputs;
    UInt32 mInitialOutputs;
    bool mElementsCreated = false;
    AUScope mGlobalScope, mInputScope, mOutputScope;
    UInt32 mMaxFramesPerSlice = kDefaultMaxFramesPerSlice;
    std::atomic<bool> mInitialized{false};
    std::atomic<bool> mRenderOpen{false};
    std::atomic<bool> mRenderBusy{false};
    std::mutex mControlMutex;
    std::vector<AudioUnitParameterEvent> mScheduledEvents;
    std::vector<UInt32> mSliceOffsets;
};
