// The Audio Unit effect component: the spatialisation engine behind the Audio Unit kit.
//
// Threads: the control side (construction, Initialize, properties, SetParameter, RestoreState,
// SaveState) runs on the caller's thread, serialised by a lock; it keeps its own engine for the
// edit slot and the read-backs, writes the parameter store and sends every notification at once.
// The host's audio thread reaches the control side only through immediate scheduled events, and
// never waits for the lock there: a write that finds it held is queued and applied by the holder.
// The render side owns the engine that renders; it replays the control side's changes from a
// lock-free hand-over at the start of every render call.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "au_effect_base.h"
#include "control_lock.h"
#include "edit_slot.h"
#include "hand_over_records.h"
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
    // Answers the reason of the last refused restore besides the kit's properties.
    OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                     UInt32& size, Boolean& writable) override;
    OSStatus DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                 void* data) override;
    OSStatus SaveState(CFPropertyListRef* outData) override;
    OSStatus RestoreState(CFPropertyListRef plist) override;
    OSStatus GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                      CFArrayRef* outStrings) override;
    int GetNumCustomUIComponents() override { return 1; }
    void GetUIComponentDescs(ComponentDescription* descriptions) override;
    Float64 GetLatency() override;
    bool SupportsTail() override { return true; }
    UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override;
    // Refuses sample rates outside 1 kHz .. 768 kHz, where the LFE crossover would turn unstable.
    bool ValidFormat(AudioUnitScope scope, AudioUnitElement element,
                     const CAStreamBasicDescription& format) override;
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

    // For tests: runs `during` with the control side's lock held, as a long control operation does.
    template <typename During> void whileControlBusy(During&& during) {
        std::lock_guard lock(controlMutex_);
        during();
    }

    // Keys of the class-info dictionary: every source's settings, and the number of sources the
    // state was saved with.
    static constexpr const char* kSourcesKey = "orbivox-sources";
    static constexpr const char* kSourceCountKey = "orbivox-source-count";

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

    struct ScheduledWrite {
        AudioUnitParameterID id;
        AudioUnitParameterValue value;
    };
    // SetParameter's work once the value is accepted; caller holds the lock.
    void setParameterLocked(AudioUnitParameterID id, AudioUnitParameterValue value);
    static void applyScheduledWrite(void* effect, const ScheduledWrite& write);

    void send(HandOverEvent& event);
    void sendDetect(const ParameterValues& values);
    void finishControlOperation();
    // Consumer side of the hand-over: render thread, or the control thread while no render runs.
    void applyHandOver();
    void applyEvent(const HandOverEvent& event);
    void applyState(const SettingsState& state);
    void copyCounts();
    // Whether a host may write the value: the value rules, and a format offered at this count.
    bool acceptsWrite(AudioUnitParameterID id, float value) const;

    struct SavedSources {
        bool present = false;
        SourceSettings sources[kMaxSources];
    };
    static bool readSources(CFPropertyListRef plist, SavedSources& saved, std::string& why);
    void applySources(const SavedSources& saved);
    void keepToOfferedValues();

    ControlLock<ScheduledWrite, 4096> controlMutex_{&applyScheduledWrite, this};
    // The thread inside ScheduleParameter, whose SetParameter calls queue rather than wait.
    std::atomic<std::thread::id> schedulingThread_{};
    SpatialEngine engine_;       // control side
    SpatialEngine renderEngine_; // render side
    ControlSlot controlSlot_{*this};
    RenderSlot renderSlot_;

    using HandOver = ParameterHandOver<HandOverEvent, SettingsState, 4096>;
    std::unique_ptr<HandOver> handOver_;
    // A source list restored while uninitialised: its gains outlive the next preparation (which
    // sets every gain to 1.0).
    bool restoredGainsPending_ = false;
    std::string refusal_;                  // why the last restore was refused (control side)
    std::atomic<uint32_t> offeredFormats_; // formatListSize, for writes from any thread
};

} // namespace orbivox
