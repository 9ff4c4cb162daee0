// The Audio Unit effect component: the spatialisation engine behind the Audio Unit kit.
//
// Threads: the control side (construction, Initialize, properties, SetParameter, RestoreState,
// SaveState) runs on the caller's thread, serialised by a mutex that the render thread never
// takes; it keeps its own engine for the edit slot and the read-backs, writes the parameter store
// and sends every notification at once. The render side owns the engine that renders; it replays
// the control side's changes from a lock-free hand-over at the start of every render call.
#pragma once

#include <memory>
#include <mutex>

#include "au_effect_base.h"
#include "edit_slot.h"
#include "parameter_hand_over.h"
#include "spatial_engine.h"

namespace orbivox {

class Orbivox : public AUEffectBase {
public:
    explicit Orbivox(ComponentInstance instance);
    ~Orbivox() override;

    class OElement : public AUIOElement {
    public:
        explicit OElement(AUBase* audioUnit);
        OSStatus SetStreamFormat(const CAStreamBasicDescription& format) override;
        bool NeedsBufferSpace() const override { return true; }
    };

    ComponentResult Version() override;
    OSStatus Initialize() override;
    // Any thread.
    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 bufferOffset) override;
    // Render thread only.
    OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                    UInt32 frames) override;
    OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                              AudioUnitParameterInfo& info) override;
    OSStatus SaveState(CFPropertyListRef* outData) override;
    OSStatus RestoreState(CFPropertyListRef plist) override;
    OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                      CFArrayRef* outStrings) override;
    int GetNumCustomUIComponents() override { return 1; }
    void GetUIComponentDescs(ComponentDescription* descriptions) override;
    Float64 GetLatency() override;
    bool SupportsTail() override { return true; }
    UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override;
    OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                const CAStreamBasicDescription& previous,
                                const CAStreamBasicDescription& next) override;
    AUElement* CreateElement(AudioUnitScope scope, AudioUnitElement element) override;
    // Render thread only.
    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& flags, const AudioBufferList& inBuffer,
                                AudioBufferList& outBuffer, UInt32 frames) override;
    // Refuses events whose values the engine could not take, then the kit schedules them.
    OSStatus ScheduleParameter(const AudioUnitParameterEvent* events, UInt32 count) override;
    using AUEffectBase::Reset;
    virtual OSStatus Reset();

    // Stores the count in numOutputChannels and returns the number of formats offered for it.
    uint32_t findDropDownSize(int32_t outputChannels);
    // Stores the parameter's value again and tells the listeners (IDs 0..14; others ignored).
    void PostUpdate_Parameter(int32_t id);

    // Key of the class-info dictionary that holds every source's settings.
    static constexpr const char* kSourcesKey = "orbivox-sources";

private:
    // The control side's first step of the change detection.
    class ControlSlot : public ParameterSource, public SlotSink {
    public:
        explicit ControlSlot(Orbivox& owner) : owner_(owner) {}
        void acquireParams(SpatialEngine& engine) override;
        void write(AuParameterId id, float value) override;
        void announce(AuParameterId id) override { owner_.PostUpdate_Parameter(id); }
        bool capturing = false;       // record the start values instead of sending them
        ParameterValues captured{};   // start values of the last run while capturing
        ParameterValues lastValues{}; // values after the last run

    private:
        Orbivox& owner_;
    };

    // The render side's: replays the values of the event being applied.
    class RenderSlot : public ParameterSource, public SlotSink {
    public:
        void acquireParams(SpatialEngine& engine) override;
        void write(AuParameterId, float) override {}
        void announce(AuParameterId) override {}
        ParameterValues values{};
    };

    void send(HandOverEvent& event);
    void sendDetect(const ParameterValues& values);
    void finishControlOperation();
    // Consumer side of the hand-over: render thread, or the control thread while no render runs.
    void applyHandOver();
    void applyEvent(const HandOverEvent& event);
    void applyState(const SettingsState& state);
    void copyCounts();
    OSStatus restoreSources(CFPropertyListRef plist, bool apply);

    std::mutex controlMutex_;
    SpatialEngine engine_;       // control side
    SpatialEngine renderEngine_; // render side
    ControlSlot controlSlot_{*this};
    RenderSlot renderSlot_;

    static constexpr size_t kHandOverCapacity = 4096;
    std::unique_ptr<SpscQueue<HandOverEvent, kHandOverCapacity>> handOver_;
    LatestValue<SettingsState> latestState_;
    uint64_t sentSequence_ = 0;    // control side
    bool overflowed_ = false;      // control side
    uint64_t appliedSequence_ = 0; // consumer side
    // A source list restored while uninitialised: its gains outlive the next preparation (which
    // sets every gain to 1.0).
    bool restoredGainsPending_ = false;
};

} // namespace orbivox
