/*
 * Runs a multi-source spatial effect as an Audio Unit with two engines, one for the control side
 * and one for the audio thread. A parameter write goes into the kit's store under the control
 * lock, the control engine runs its change detection, and the values it started from are queued as
 * an event. The render call first replays those events on its own engine through the same code, or
 * takes over the last published settings, then sets the tempo and processes the block. Saved
 * states travel the same route, after a check that can refuse them with a readable reason.
 */
#include "orbivox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "denormal_guard.h"
#include "host_tempo.h"
#include "orbivox_component.h"
#include "parameter_listener.h"
#include "speaker_layouts.h"

namespace orbivox {

namespace {

// Every input count 1..8 with every output count 2..8.
constexpr auto makeIoConfigs() {
    // Eight input counts times seven output counts give the 56 entries, so n ends exactly at the
    // array's size. Widening either loop means changing the size here, in the constant below and
    // nowhere else, as SupportedNumChannels takes its count from the array.
    std::array<AUChannelInfo, 56> configs{};
    size_t n = 0;
    for (SInt16 in = 1; in <= 8; ++in) {
        for (SInt16 out = 2; out <= 8; ++out) {
            configs[n++] = {in, out};
        }
    }
    return configs;
}
// Has static storage because SupportedNumChannels hands out a pointer into it, which must stay
// valid after that call returns.
constexpr std::array<AUChannelInfo, 56> ioConfigs = makeIoConfigs();

// The numbers of a source list entry, and the parameter whose write each stands for (the angle
// is kept in radians, the parameter in degrees).
struct SourceNumberKey {
    const char* key;
    AuParameterId id;
    // Pointers to members let saving and reading walk the same table. A row added to it is
    // therefore written to new states and at the same time required of states being restored.
    float SourceSettings::*member;
};
// readSource goes through the rows in this order and stops at the first fault, so the order
// decides which key a refusal names.
constexpr SourceNumberKey kSourceNumberKeys[] = {
    {"angle", kParamSourceAngle, &SourceSettings::angle},
    {"spread", kParamSpreadAmount, &SourceSettings::spread},
    {"gain", kParamChannelGain, &SourceSettings::gain},
    {"rate", kParamLfoRate, &SourceSettings::rate},
};
struct SourceFlagKey {
    const char* key;
    bool SourceSettings::*member;
};
constexpr SourceFlagKey kSourceFlagKeys[] = {
    {"mute", &SourceSettings::mute},
    {"sync", &SourceSettings::sync},
    {"clockwise", &SourceSettings::clockwise},
};

// What a fresh effect holds for a source, from the defaults of the slot's parameters.
SourceSettings freshSource() {
    auto d = [](AuParameterId id) { return kParameterTable[id].defaultValue; };
    // The initialisers are positional and must follow the order in which SourceSettings declares
    // its members. The angle is the one value that changes its unit on the way, from the
    // parameter's degrees to the engine's radians.
    return {radiansFromDegrees(d(kParamSourceAngle)),
            d(kParamSpreadAmount),
            d(kParamChannelGain),
            d(kParamLfoRate),
            flagFromValue(d(kParamMute)),
            flagFromValue(d(kParamTempoSync)),
            flagFromValue(d(kParamClockwiseSpin))};
}

// The engine's zeros of a slot that no source has used (a prepared source has gain 1.0).
bool neverUsed(const SourceSettings& s) {
    // The comparison with zero is exact on purpose: a source with gain 1.0 and zeros elsewhere
    // counts as used and keeps its settings.
    return s.angle == 0.0f && s.spread == 0.0f && s.gain == 0.0f && s.rate == 0.0f && !s.mute && !s.sync &&
           !s.clockwise;
}

void setReal(CFMutableDictionaryRef dict, const char* key, float value) {
    // The dictionaries passed in are created with the retaining type callbacks, so they hold their
    // own reference and the one made here has to be released.
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberFloat32Type, &value);
    CFDictionarySetValue(dict, CFSTR(key), n);
    CFRelease(n);
}

// The shortest text that reads back as the same value.
template <typename T> std::string number(T v) {
    char text[40];
    // Tries 6 significant digits and adds one until the text parses back to v. For the float 0.1
    // the first try, "0.1", already matches, while the float 16777216 needs 8 digits because
    // 1.67772e+07 reads back as another number. NaN equals nothing, so it runs through to 17
    // digits and still returns its text.
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
        if (static_cast<T>(std::strtod(text, nullptr)) == v) {
            break;
        }
    }
    return text;
}

// Why `value` may not be written to `id`, in words, or "" when it may.
std::string refusalText(AuParameterId id, float value) {
    // A null reason means the value is accepted, and the empty string returned for it is what
    // callers test for.
    const char* why = valueRefusal(id, value);
    if (!why) {
        return "";
    }
    std::string text = number(value) + " is " + why;
    for (const AcceptedRange& r : kAcceptedRanges) {
        // The limits are appended for finite values only; for infinity or NaN the reason stands
        // without a range.
        if (r.id == id && std::isfinite(value)) {
            text += " " + number(r.min) + " .. " + number(r.max);
        }
    }
    return text + " of \"" + kParameterTable[id].name + "\"";
}

// Reads one entry of the source list; on refusal says why.
bool readSource(CFTypeRef entry, SourceSettings& s, std::string& why) {
    // CFGetTypeID must not be given null, so the null test has to come first here and in the
    // similar checks below.
    if (!entry || CFGetTypeID(entry) != CFDictionaryGetTypeID()) {
        why = "is not a dictionary";
        return false;
    }
    auto d = static_cast<CFDictionaryRef>(entry);
    for (const SourceNumberKey& k : kSourceNumberKeys) {
        // The dictionary keeps ownership of what CFDictionaryGetValue returns, so nothing is
        // released here. The cast proves nothing about the type; the check that follows does.
        auto n = static_cast<CFNumberRef>(CFDictionaryGetValue(d, CFSTR(k.key)));
        double v = 0;
        if (!n || CFGetTypeID(n) != CFNumberGetTypeID() || !CFNumberGetValue(n, kCFNumberFloat64Type, &v)) {
            why = std::string("key \"") + k.key + "\": " + (n ? "not a number" : "missing");
            return false;
        }
        // A double beyond the float range, such as 1e300, is finite as v but not as f, which is
        // why both are tested below.
        const float f = static_cast<float>(v);
        // The value as the matching parameter write would bring it.
        const float written = k.id == kParamSourceAngle ? degreesFromRadians(f) : f;
        // The tests go from the number itself to its conversion to the parameter's own range, so
        // the text names the first thing that is wrong.
        std::string refused;
        if (!std::isfinite(v) || !std::isfinite(f)) {
            refused = number(v) + " is not a finite number";
        } else if (!std::isfinite(written) || (k.id == kParamSourceAngle && !acceptsValue(k.id, written))) {
            // An angle of 1e38 radians is a finite float, but about 5.7e39 degrees is not, and
            // such an angle could be stored yet never be shown by its parameter.
            refused = number(v) + " is too large to convert between degrees and radians";
        } else {
            refused = refusalText(k.id, written);
        }
        if (!refused.empty()) {
            why = std::string("key \"") + k.key + "\": " + refused;
            return false;
        }
        // Stores the value in the unit of the list, radians for the angle; `written` serves the
        // check alone. After a refusal s may be partly filled, and the caller discards it.
        s.*k.member = f;
    }
    for (const SourceFlagKey& k : kSourceFlagKeys) {
        CFTypeRef v = CFDictionaryGetValue(d, CFSTR(k.key));
        // Flags must be real booleans; a number 0 or 1 is refused.
        if (!v || CFGetTypeID(v) != CFBooleanGetTypeID()) {
            why = std::string("key \"") + k.key + "\": " + (v ? "not a boolean" : "missing");
            return false;
        }
        s.*k.member = CFBooleanGetValue(static_cast<CFBooleanRef>(v));
    }
    return true;
}

// Why the kit refused a class-info dictionary, in words.
std::string classInfoFault(CFPropertyListRef plist, const ComponentDescription& own) {
    // Called after the kit has already failed, to find the cause. The checks below report the
    // first key that does not match, and when none is at fault the parameter data is named by
    // elimination.
    if (!plist || CFGetTypeID(plist) != CFDictionaryGetTypeID()) {
        return "the state is not a dictionary";
    }
    auto dict = static_cast<CFDictionaryRef>(plist);
    const struct {
        const char* key;
        SInt32 value;
        const char* otherwise;
    } expected[] = {
        {kAUPresetVersionKey, 0, "not 0"},
        {kAUPresetSubtypeKey, SInt32(own.componentSubType), "names another effect"},
        {kAUPresetManufacturerKey, SInt32(own.componentManufacturer), "names another effect"},
    };
    for (auto [key, value, otherwise] : expected) {
        auto n = static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR(key)));
        SInt32 v = 0;
        if (!n || CFGetTypeID(n) != CFNumberGetTypeID() || !CFNumberGetValue(n, kCFNumberSInt32Type, &v) ||
            v != value) {
            // A value of the wrong type gets the same words as a wrong value; "missing" is kept
            // for an absent key.
            return std::string("key \"") + key + "\": " + (n ? otherwise : "missing");
        }
    }
    return std::string("key \"") + kAUPresetDataKey + "\": the parameter data is damaged";
}

} // namespace

Orbivox::OElement::OElement(AUBase* audioUnit) : AUIOElement(audioUnit) {
    AllocateBuffer(0);
}

// The buffer is set up again only once the base class has accepted the format. On failure the
// element keeps its buffer and the error goes back to the caller.
OSStatus Orbivox::OElement::SetStreamFormat(const CAStreamBasicDescription& format) {
    OSStatus result = AUIOElement::SetStreamFormat(format);
    if (result == noErr) {
        AllocateBuffer(0);
    }
    return result;
}

Orbivox::Orbivox(ComponentInstance instance)
    : AUEffectBase(instance, false), handOver_(std::make_unique<HandOver>()) {
    // The elements have to exist before their formats can be read below. No lock is taken in the
    // constructor, as no other thread can know the object yet.
    CreateElements();
    AUElement* input = GetScope(kAudioUnitScope_Input).GetElement(0);
    AUElement* output = GetScope(kAudioUnitScope_Output).GetElement(0);
    if (!input || !output) {
        throw OSStatus(kAudioUnitErr_InvalidElement);
    }
    const CAStreamBasicDescription& inFormat = static_cast<AUIOElement*>(input)->GetStreamFormat();
    engine_.sampleRate = static_cast<float>(inFormat.mSampleRate);
    engine_.numOutputChannels = static_cast<AUIOElement*>(output)->NumberChannels();
    engine_.numSources = inFormat.mChannelsPerFrame;
    engine_.formatListSize = findDropDownSize(static_cast<int32_t>(engine_.numOutputChannels));
    // An atomic copy of the list size, which lets acceptsWrite judge a format on the audio thread
    // without the control lock. It has to be stored wherever formatListSize changes.
    offeredFormats_.store(engine_.formatListSize);

    Globals()->UseIndexedParameters(kNumParameters);
    // These writes go straight to the store and run no change detection, since the engines have no
    // parameter source until the lines below.
    for (AuParameterId id : kConstructorDefaultOrder) {
        Globals()->SetParameter(id, kParameterTable[id].defaultValue);
    }
    // Each engine pulls its values from its own slot: the control slot reads the kit's store, the
    // render slot a private copy that the hand-over fills.
    engine_.parameterSource = &controlSlot_;
    renderEngine_.parameterSource = &renderSlot_;
    copyCounts();
}

Orbivox::~Orbivox() = default;

ComponentResult Orbivox::Version() {
    return static_cast<ComponentResult>(kAudioUnitVersion);
}

AUElement* Orbivox::CreateElement(AudioUnitScope scope, AudioUnitElement element) {
    // Only outputs need the element type with its own buffer handling; other scopes get the kit's
    // standard elements.
    if (scope == kAudioUnitScope_Output) {
        return new OElement(this);
    }
    return AUBase::CreateElement(scope, element);
}

uint32_t Orbivox::findDropDownSize(int32_t outputChannels) {
    // Besides returning the list size this records the output count in the engine, so it is not a
    // pure query and, once the unit is in use, needs the control lock.
    engine_.numOutputChannels = static_cast<uint32_t>(outputChannels);
    return formatListSizeFor(outputChannels);
}

// Writes the render engine directly instead of through the hand-over, which is allowed only while
// no render call can run: in the constructor and in Initialize.
void Orbivox::copyCounts() {
    renderEngine_.numSources = engine_.numSources;
    renderEngine_.numOutputChannels = engine_.numOutputChannels;
    renderEngine_.formatListSize = engine_.formatListSize;
    renderEngine_.sampleRate = engine_.sampleRate;
}

OSStatus Orbivox::Initialize() {
    // Taking the lock also applies scheduled writes still waiting in its queue, so the preparation
    // starts from the latest values.
    std::lock_guard lock(controlMutex_);
    const CAStreamBasicDescription& inFormat = GetInput(0)->GetStreamFormat();
    engine_.numSources = inFormat.mChannelsPerFrame;
    engine_.sampleRate = static_cast<float>(inFormat.mSampleRate);

    // No render call runs while the unit is uninitialised: this thread may act as the render side.
    applyHandOver();
    // Follows applyHandOver so that older events are used up before the render engine is prepared;
    // left in the queue, they would be replayed on top of the prepared state.
    copyCounts();
    struct Capture {
        ControlSlot& slot;
        explicit Capture(ControlSlot& s) : slot(s) { slot.capturing = true; }
        ~Capture() { slot.capturing = false; } // also when the preparation runs out of memory
    };
    float restoredGains[kMaxSources];
    // The preparation sets the gains to 1.0, so the restored ones have to be saved before it and
    // put back after it.
    std::copy(std::begin(engine_.channelGain), std::end(engine_.channelGain), restoredGains);
    {
        // While capturing, acquireParams keeps the values it read instead of queueing them as an
        // event. The render engine is prepared here directly, and an event as well would run the
        // same detection twice.
        Capture capture(controlSlot_);
        engine_.prepare(engine_.numSources);
    }
    // Gives the render engine the values as they were before the control slot made its own
    // changes, so both preparations start from the same input.
    renderSlot_.values = controlSlot_.captured;
    renderEngine_.prepare(renderEngine_.numSources);
    if (restoredGainsPending_) {
        // The selected source has its gain from the slot; the others keep the restored ones.
        for (int i = 0; i < kMaxSources; ++i) {
            // If sources 0 to 2 were restored with gains 0.5, 0.8 and 0.3 and source 0 is
            // selected, 0.8 and 0.3 are put back in both engines and source 0 keeps what the slot
            // gave it.
            if (i != engine_.selectedSource) {
                engine_.channelGain[i] = renderEngine_.channelGain[i] = restoredGains[i];
            }
        }
        restoredGainsPending_ = false;
    }

    engine_.calcCoefs(engine_.lfeCutoff);
    renderEngine_.calcCoefs(renderEngine_.lfeCutoff);
    return AUEffectBase::Initialize();
}

OSStatus Orbivox::Reset() {
    return AUEffectBase::Reset(kAudioUnitScope_Global, 0);
}

// --- Control side -------------------------------------------------------------------------------

void Orbivox::ControlSlot::acquireParams(SpatialEngine& engine) {
    // Takes one snapshot of the store, so the event, the edit slot and lastValues all stem from
    // the same values.
    ParameterValues values;
    for (uint32_t id = 0; id < kNumParameters; ++id) {
        values[id] = owner_.Globals()->GetParameter(id);
    }
    if (capturing) {
        captured = values;
    } else {
        // Must come before runEditSlot, which changes `values` itself when the selection moves.
        // The render side repeats those changes, so it has to start from the values before them.
        owner_.sendDetect(values);
    }
    runEditSlot(engine, values, *this);
    // These are the values after the slot's own writes; finishControlOperation publishes them next
    // to the settings they led to.
    lastValues = values;
}

void Orbivox::ControlSlot::write(AuParameterId id, float value) {
    // Writes the store directly. Orbivox::SetParameter would try to take the lock this thread
    // already holds and would start a second change detection inside the first.
    owner_.Globals()->SetParameter(id, value);
}

void Orbivox::PostUpdate_Parameter(int32_t id) {
    // The cast turns a negative id into a large unsigned number, -1 into 4294967295, so one
    // comparison rejects both ends.
    if (static_cast<uint32_t>(id) >= kNumParameters) {
        return;
    }
    const AudioUnitParameterID pid = static_cast<AudioUnitParameterID>(id);
    // The qualified call bypasses the override in this class, which would wait for the control
    // lock that the callers hold.
    AUBase::SetParameter(pid, kAudioUnitScope_Global, 0, Globals()->GetParameter(pid), 0);
    AudioUnitParameter parameter{GetComponentInstance(), pid, kAudioUnitScope_Global, 0};
    // With no sending listener named, no listener is left out of the notification.
    AUParameterListenerNotify(nullptr, nullptr, &parameter);
}

void Orbivox::send(HandOverEvent& event) {
    handOver_->send(event);
}

void Orbivox::sendDetect(const ParameterValues& values) {
    // Only `kind` and `values` are filled; the other members stay uninitialised, so a receiver may
    // read just what belongs to the kind, as applyEvent does.
    HandOverEvent event;
    event.kind = HandOverEvent::kDetect;
    event.values = values;
    send(event);
}

// Called at the end of every control operation: the complete settings are published, to take the
// place of events that did not fit (after an overflow) or of a backlog too long to replay in one
// render call (dense automation).
void Orbivox::finishControlOperation() {
    // Needs the control lock and must come last in an operation. The record is filled completely
    // before publish makes it available; a field left out here would reach the render side stale
    // whenever it takes the settings instead of the events.
    SettingsState& state = handOver_->settings();
    for (int i = 0; i < kMaxSources; ++i) {
        state.sources[i] = sourceSettings(engine_, i);
        state.prevMute[i] = engine_.prevMute[i];
    }
    state.soloFlag = engine_.soloFlag;
    state.selectedSource = engine_.selectedSource;
    state.prevSelectedSource = engine_.prevSelectedSource;
    state.prevSolo = engine_.prevSolo;
    state.values = controlSlot_.lastValues;
    handOver_->publish();
}

OSStatus Orbivox::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                               AudioUnitParameterValue value, UInt32) {
    // The id is checked first because the later steps use it as a table index.
    if (id >= kNumParameters) {
        return kAudioUnitErr_InvalidParameter;
    }
    if (scope != kAudioUnitScope_Global) {
        return kAudioUnitErr_InvalidScope;
    }
    if (element != 0) {
        return kAudioUnitErr_InvalidElement;
    }
    if (!acceptsWrite(id, value)) {
        return kAudioUnitErr_InvalidParameterValue;
    }
    // True only while this very thread is inside ScheduleParameter. That is the audio thread,
    // which must not wait, so the write is queued, and a full queue is reported as an error.
    // Relaxed order is enough, as a thread only has to recognise its own store.
    if (schedulingThread_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        return controlMutex_.post({id, value}) ? OSStatus(noErr)
                                               : OSStatus(kAudioUnitErr_CannotDoInCurrentContext);
    }
    std::lock_guard lock(controlMutex_);
    setParameterLocked(id, value);
    return noErr;
}

void Orbivox::setParameterLocked(AudioUnitParameterID id, AudioUnitParameterValue value) {
    // The clamping happens here, under the lock, and not when the write is queued, because the
    // source count may change in between.
    if (id == kParamSourceSelection) {
        value = clampedSelectionValue(value, engine_.numSources);
    }
    Globals()->SetParameter(id, value);
    // The order matters: the detection reads the value just stored and may replace it, the
    // notification reads the store again, and the settings are published once both are done.
    engine_.updateParamsIfNeeded();
    PostUpdate_Parameter(static_cast<int32_t>(id)); // stores the value the change detection left
    finishControlOperation();
}

// The audio thread reads and writes this atomic; if it were not lock-free, it could hide a lock
// and make that thread wait.
static_assert(std::atomic<std::thread::id>::is_always_lock_free);

// The callback of the control lock. It runs on whichever thread holds the lock at that moment, so
// it may go straight to setParameterLocked and must not lock again.
void Orbivox::applyScheduledWrite(void* effect, const ScheduledWrite& write) {
    static_cast<Orbivox*>(effect)->setParameterLocked(write.id, write.value);
}

bool Orbivox::acceptsWrite(AudioUnitParameterID id, float value) const {
    // Uses no state but the atomic list size, so it can be called on any thread without the lock.
    // The general check comes first and keeps values such as NaN away from the format test.
    return acceptsValue(id, value) &&
           (id != kParamOutputFormat || formatOffered(value, offeredFormats_.load()));
}

OSStatus Orbivox::ScheduleParameter(const AudioUnitParameterEvent* events, UInt32 count) {
    // The whole batch is checked before anything is passed on, so one bad value refuses it without
    // half of it being applied. A ramp is judged by its start and its end. Unknown ids are not
    // refused here but left to the base class.
    for (UInt32 i = 0; events && i < count; ++i) {
        const AudioUnitParameterEvent& e = events[i];
        bool ok = e.eventType == kParameterEvent_Ramped
                      ? acceptsWrite(e.parameter, e.eventValues.ramp.startValue) &&
                            acceptsWrite(e.parameter, e.eventValues.ramp.endValue)
                      : acceptsWrite(e.parameter, e.eventValues.immediate.value);
        if (!ok && e.parameter < kNumParameters) {
            return kAudioUnitErr_InvalidParameterValue;
        }
    }
    // Marks this thread for the duration of the base call, so that immediate events arriving in
    // SetParameter are queued instead of waiting for the lock. The empty id stored afterwards
    // matches no running thread.
    schedulingThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    const OSStatus result = AUEffectBase::ScheduleParameter(events, count);
    schedulingThread_.store(std::thread::id(), std::memory_order_relaxed);
    return result;
}

OSStatus Orbivox::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                                   AudioUnitParameterInfo& info) {
    info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    if (scope != kAudioUnitScope_Global || id >= kNumParameters) {
        return kAudioUnitErr_InvalidParameter;
    }
    const ParameterSpec& row = kParameterTable[id];
    // The false tells the host not to release the name.
    FillInParameterName(info, parameterName(static_cast<AuParameterId>(id)), false);
    info.clumpID = row.clump;
    info.flags |= kAudioUnitParameterFlag_HasClump;
    info.unit = row.unit;
    info.minValue = row.minValue;
    {
        // The two counts can change with the stream formats, hence the lock. Selections count from
        // zero, so 8 sources give a maximum of 7.
        std::lock_guard lock(controlMutex_);
        switch (row.maxRule) {
        case MaxRule::Fixed:
            info.maxValue = row.maxValue;
            break;
        case MaxRule::SourcesMinusOne:
            info.maxValue = static_cast<float>(engine_.numSources - 1u);
            break;
        case MaxRule::FormatsMinusOne:
            info.maxValue = static_cast<float>(engine_.formatListSize - 1u);
            break;
        }
    }
    info.defaultValue = row.defaultValue;
    if (row.elementMetaOnly) {
        // A plain assignment, not |=: such a parameter is reported with this flag alone and loses
        // the readable, writable and clump flags set above.
        info.flags = kAudioUnitParameterFlag_IsElementMeta;
    }
    return noErr;
}

OSStatus Orbivox::GetParameterValueStrings(AudioUnitScope scope, AudioUnitParameterID id,
                                           CFArrayRef* outStrings) {
    if (scope != kAudioUnitScope_Global) {
        return kAudioUnitErr_InvalidProperty;
    }
    if (!outStrings) {
        return noErr;
    }
    // The array made from these at the end has no callbacks and so does not retain its strings;
    // they must outlive it, as constant strings do. The array itself belongs to the caller.
    const void* strings[kNumOutputFormats];
    CFIndex count = 0;
    OSStatus result = noErr;
    if (id == kParamSourceSelection) {
        std::lock_guard lock(controlMutex_);
        count = addressableSources(engine_.numSources);
        for (CFIndex i = 0; i < count; ++i) {
            strings[i] = CFSTR(inSrcStrings[i]);
        }
    } else if (id == kParamOutputFormat) {
        std::lock_guard lock(controlMutex_);
        // Capped at the size of the local array, so a longer list size cannot run past it or past
        // the table of names.
        count = engine_.formatListSize < kNumOutputFormats ? engine_.formatListSize : kNumOutputFormats;
        for (CFIndex i = 0; i < count; ++i) {
            strings[i] = CFSTR(outputModeStrings[i]);
        }
    } else {
        // Other parameters get a one-entry placeholder list together with the error, so the output
        // pointer is set in this case too.
        strings[0] = CFSTR(fakeString);
        count = 1;
        result = kAudioUnitErr_InvalidProperty;
    }
    *outStrings = CFArrayCreate(nullptr, strings, count, nullptr);
    return result;
}

void Orbivox::GetUIComponentDescs(ComponentDescription* descriptions) {
    if (descriptions) {
        descriptions[0] = kOrbivoxViewDescription;
    }
}

Float64 Orbivox::GetLatency() {
    std::lock_guard lock(controlMutex_);
    // The filter length in seconds: 480 samples at 48000 Hz give 0.01. Before the first
    // preparation the length is 0 and so is the latency.
    return static_cast<double>(static_cast<float>(engine_.firLength) / engine_.sampleRate);
}

UInt32 Orbivox::SupportedNumChannels(const AUChannelInfo** outInfo) {
    // A null pointer asks for the number of entries alone.
    if (outInfo) {
        *outInfo = ioConfigs.data();
    }
    return static_cast<UInt32>(ioConfigs.size());
}

// Below twice the highest cutoff (560 Hz) the crossover's angle passes pi, and above about 2 MHz
// the float coefficients of an 80 Hz section put a pole outside the unit circle: either way the
// LFE layouts would run away. 1 kHz .. 768 kHz covers every rate a host runs at.
bool Orbivox::ValidFormat(AudioUnitScope scope, AudioUnitElement element,
                          const CAStreamBasicDescription& format) {
    // Both limits are inclusive, and NaN fails the comparisons. A rate of zero is refused as well,
    // which matters because GetLatency divides by the rate.
    return AUEffectBase::ValidFormat(scope, element, format) && format.mSampleRate >= 1000.0 &&
           format.mSampleRate <= 768000.0;
}

OSStatus Orbivox::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                     const CAStreamBasicDescription& previous,
                                     const CAStreamBasicDescription& next) {
    if (scope != kAudioUnitScope_Output) {
        return AUBase::ChangeStreamFormat(scope, element, previous, next);
    }
    {
        // The lock covers this block only and is released before the base class is called: it is
        // not recursive, so anything called from there that locks again would hang.
        std::lock_guard lock(controlMutex_);
        engine_.formatListSize = findDropDownSize(static_cast<int32_t>(next.mChannelsPerFrame));
        offeredFormats_.store(engine_.formatListSize);
        // A format number has meaning only within the list for one output count, so a new count
        // goes back to the first entry. The engine sees the change at its next detection.
        Globals()->SetParameter(kParamOutputFormat, 0.0f);
    }
    return AUBase::ChangeStreamFormat(scope, element, previous, next);
}

OSStatus Orbivox::DispatchGetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                          AudioUnitElement element, UInt32& size, Boolean& writable) {
    if (id != kOrbivoxProperty_RestoreRefusal) {
        return AUEffectBase::DispatchGetPropertyInfo(id, scope, element, size, writable);
    }
    if (scope != kAudioUnitScope_Global) {
        return kAudioUnitErr_InvalidScope;
    }
    // The size is fixed, whatever the length of the text, and DispatchGetProperty relies on a
    // buffer of this size.
    size = kOrbivoxRestoreRefusalSize;
    writable = false;
    return noErr;
}

OSStatus Orbivox::DispatchGetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                      void* data) {
    if (id != kOrbivoxProperty_RestoreRefusal) {
        return AUEffectBase::DispatchGetProperty(id, scope, element, data);
    }
    std::lock_guard lock(controlMutex_);
    // snprintf cuts a longer reason to fit and still ends it with a zero. The lock is needed
    // because RestoreState rewrites the text.
    std::snprintf(static_cast<char*>(data), kOrbivoxRestoreRefusalSize, "%s", refusal_.c_str());
    return noErr;
}

OSStatus Orbivox::SaveState(CFPropertyListRef* outData) {
    // The base class builds the dictionary with the parameter data; the rest of this method adds
    // the settings of the sources, as the parameters describe just the selected one.
    OSStatus result = AUBase::SaveState(outData);
    if (result != noErr) {
        return result;
    }
    CFMutableArrayRef sources = CFArrayCreateMutable(nullptr, kMaxSources, &kCFTypeArrayCallBacks);
    SInt32 count = 0;
    {
        std::lock_guard lock(controlMutex_);
        count = addressableSources(engine_.numSources);
        // Before its first preparation the engine holds gain 0, which the preparation turns
        // into 1.0 for every source; the state says what will be heard.
        const bool unprepared = engine_.firLength == 0 && !restoredGainsPending_;
        for (int i = 0; i < kMaxSources; ++i) {
            SourceSettings s = sourceSettings(engine_, i);
            // The selected source is left out because its gain comes from the slot, not from the
            // preparation.
            if (unprepared && i != engine_.selectedSource) {
                s.gain = 1.0f;
            }
            // Slots beyond the source count are replaced only if they hold nothing but zeros.
            // Opening an eight-source state with two sources and saving it again therefore keeps
            // the settings of sources 3 to 8.
            if (i >= count && neverUsed(s)) {
                s = freshSource();
            }
            CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                 &kCFTypeDictionaryValueCallBacks);
            for (const SourceNumberKey& k : kSourceNumberKeys) {
                setReal(d, k.key, s.*k.member);
            }
            for (const SourceFlagKey& k : kSourceFlagKeys) {
                CFDictionarySetValue(d, CFSTR(k.key), s.*k.member ? kCFBooleanTrue : kCFBooleanFalse);
            }
            CFArrayAppendValue(sources, d);
            // The array has retained the dictionary, so this gives up only the reference made
            // here.
            CFRelease(d);
        }
    }
    // The cast relies on the base class returning a dictionary that was created mutable; on an
    // immutable one the additions below would not be allowed.
    auto dict = const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(*outData));
    CFDictionarySetValue(dict, CFSTR(kSourcesKey), sources);
    CFRelease(sources);
    CFNumberRef countNumber = CFNumberCreate(nullptr, kCFNumberSInt32Type, &count);
    CFDictionarySetValue(dict, CFSTR(kSourceCountKey), countNumber);
    CFRelease(countNumber);
    return noErr;
}

// Reads the source list of a saved state (absent: present stays false); on refusal says which
// source and key and why.
bool Orbivox::readSources(CFPropertyListRef plist, SavedSources& saved, std::string& why) {
    // Reads into `saved` alone and touches neither the store nor an engine, so a refusal leaves
    // the effect as it was.
    saved.present = false;
    if (!plist || CFGetTypeID(plist) != CFDictionaryGetTypeID()) {
        return true; // the kit answers for the dictionary itself
    }
    auto dict = static_cast<CFDictionaryRef>(plist);
    auto list = static_cast<CFArrayRef>(CFDictionaryGetValue(dict, CFSTR(kSourcesKey)));
    if (!list) {
        return true;
    }
    const std::string listKey = std::string("key \"") + kSourcesKey + "\": ";
    // The list has one entry for each possible slot, however many sources were in use, so any
    // other length is refused.
    if (CFGetTypeID(list) != CFArrayGetTypeID() || CFArrayGetCount(list) != kMaxSources) {
        why = listKey + "not a list of " + std::to_string(kMaxSources) + " sources";
        return false;
    }
    // The number of sources the state was saved with; the entries beyond it that hold a slot's
    // zeros are sources no one used (states without it: every such entry).
    int32_t described = 0;
    if (auto n = static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR(kSourceCountKey)))) {
        double v = 0;
        // The range is tested in negated form so that NaN fails too, and the comparison with floor
        // refuses fractions such as 2.5.
        if (CFGetTypeID(n) != CFNumberGetTypeID() || !CFNumberGetValue(n, kCFNumberFloat64Type, &v) ||
            !(v >= 1 && v <= kMaxSources) || v != std::floor(v)) {
            why = std::string("key \"") + kSourceCountKey + "\": not a source count 1 .. " +
                  std::to_string(kMaxSources);
            return false;
        }
        described = static_cast<int32_t>(v);
    }
    for (int i = 0; i < kMaxSources; ++i) {
        SourceSettings& s = saved.sources[i];
        if (!readSource(CFArrayGetValueAtIndex(list, i), s, why)) {
            // Puts the place in front of the reason, giving for the third entry: source 3, key
            // "gain": missing.
            why = listKey + "source " + std::to_string(i + 1) + ", " + why;
            return false;
        }
        // With a saved count of 2, zeros in the first two entries are taken as real settings,
        // while all-zero entries from the third on become fresh sources.
        if (i >= described && neverUsed(s)) {
            s = freshSource();
        }
    }
    // Set only after the last entry has passed, so applySources cannot see a half-read list.
    saved.present = true;
    return true;
}

// Writes a read source list into the control engine and sends it to the render side.
void Orbivox::applySources(const SavedSources& saved) {
    if (!saved.present) {
        return;
    }
    HandOverEvent event;
    event.kind = HandOverEvent::kSources;
    for (int i = 0; i < kMaxSources; ++i) {
        event.sources[i] = saved.sources[i];
        applySourceSettings(engine_, i, saved.sources[i]);
    }
    send(event);
    // Before initialisation a preparation is still to come and would overwrite the gains, so
    // Initialize is told to put them back. A flag already set stays set until then.
    restoredGainsPending_ = restoredGainsPending_ || !IsInitialized();
}

// Keeps the store to what this instance offers: the selection to its sources, and a format of
// another output count gives way to the first, as a change of the output count does.
void Orbivox::keepToOfferedValues() {
    // Reads the engine's counts, so the caller must hold the control lock.
    Globals()->SetParameter(
        kParamSourceSelection,
        clampedSelectionValue(Globals()->GetParameter(kParamSourceSelection), engine_.numSources));
    if (!formatOffered(Globals()->GetParameter(kParamOutputFormat), engine_.formatListSize)) {
        Globals()->SetParameter(kParamOutputFormat, 0.0f);
    }
}

OSStatus Orbivox::RestoreState(CFPropertyListRef plist) {
    std::lock_guard lock(controlMutex_);
    // Cleared at the start, so after a successful restore the refusal property reads as empty
    // text.
    refusal_.clear();
    SavedSources saved;
    // Comes before the base class writes anything: a faulty source list must be refused while the
    // store is untouched.
    if (!readSources(plist, saved, refusal_)) {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    // Kept because the kit writes straight into the store, and its values can be judged only after
    // that.
    ParameterValues before;
    for (uint32_t id = 0; id < kNumParameters; ++id) {
        before[id] = Globals()->GetParameter(id);
    }
    if (OSStatus r = AUBase::RestoreState(plist); r != noErr) {
        // The values the kit wrote before it failed stay; one the engine cannot take gets its
        // previous value back, or every state saved from now on would be refused on reopening.
        for (uint32_t id = 0; id < kNumParameters; ++id) {
            if (!acceptsValue(id, Globals()->GetParameter(id))) {
                Globals()->SetParameter(id, before[id]);
            }
        }
        keepToOfferedValues();
        refusal_ = classInfoFault(plist, GetComponentDescription());
        return r;
    }
    // A saved value the engine cannot take refuses the whole state.
    for (uint32_t id = 0; id < kNumParameters; ++id) {
        const std::string why = refusalText(static_cast<AuParameterId>(id), Globals()->GetParameter(id));
        if (!why.empty()) {
            // Puts back every parameter, not just the bad one. Neither engine has been touched and
            // no event sent so far, so the store is all there is to undo.
            for (uint32_t k = 0; k < kNumParameters; ++k) {
                Globals()->SetParameter(k, before[k]);
            }
            refusal_ = std::string("key \"") + kAUPresetDataKey + "\": " + why;
            return kAudioUnitErr_InvalidPropertyValue;
        }
    }
    // Has to be read before keepToOfferedValues, which may clamp it; the test below needs the
    // selection as it was saved.
    const float savedSelection = Globals()->GetParameter(kParamSourceSelection);
    keepToOfferedValues();
    applySources(saved);

    // The slot holds the settings of the saved selection. When this instance has no such source,
    // the selected one shows its own settings instead (a slot-out), and the solo goes with the
    // slot it belonged to.
    const float selection = Globals()->GetParameter(kParamSourceSelection);
    const bool slotOfAnother = !(savedSelection >= 0.0f &&
                                 savedSelection < static_cast<float>(addressableSources(engine_.numSources)));
    // Setting the previous selection to the restored one makes the detection see no change, so the
    // slot's values count as that source's own. With a saved selection of 5 and only 2 sources it
    // becomes -1, and the detection treats the slot as newly switched.
    engine_.prevSelectedSource = slotOfAnother ? -1 : sourceIndexFromValue(selection, engine_.numSources);
    HandOverEvent event;
    event.kind = HandOverEvent::kPrevSelection;
    event.selection = engine_.prevSelectedSource;
    // Sent after the source list and before the detections below, as the render side replays
    // events in that order and needs both in place first.
    send(event);
    // Each pass runs the detection before announcing one parameter, so listeners get the value the
    // slot settled on rather than the one in the saved state.
    for (uint32_t id = 0; id < kNumParameters; ++id) {
        engine_.updateParamsIfNeeded();
        PostUpdate_Parameter(static_cast<int32_t>(id));
    }
    finishControlOperation();
    return noErr;
}

// --- Render side --------------------------------------------------------------------------------

void Orbivox::RenderSlot::acquireParams(SpatialEngine& engine) {
    // Works on the render side's own copy, without the kit's store or the control lock, so the
    // audio thread does not wait here.
    runEditSlot(engine, values, *this);
}

void Orbivox::applyEvent(const HandOverEvent& event) {
    switch (event.kind) {
    case HandOverEvent::kDetect:
        // The values must be in place before the detection runs, because the engine pulls them
        // back out through the render slot.
        renderSlot_.values = event.values;
        renderEngine_.updateParamsIfNeeded();
        break;
    case HandOverEvent::kPrevSelection:
        renderEngine_.prevSelectedSource = event.selection;
        break;
    case HandOverEvent::kSources:
        for (int i = 0; i < kMaxSources; ++i) {
            applySourceSettings(renderEngine_, i, event.sources[i]);
        }
        break;
    }
}

void Orbivox::applyState(const SettingsState& state) {
    // Replaces the settings as a whole, so the result does not depend on which events were
    // replayed before. The prev fields come along because the next detection compares against
    // them.
    for (int i = 0; i < kMaxSources; ++i) {
        applySourceSettings(renderEngine_, i, state.sources[i]);
        renderEngine_.prevMute[i] = state.prevMute[i];
    }
    renderEngine_.soloFlag = state.soloFlag;
    renderEngine_.selectedSource = state.selectedSource;
    renderEngine_.prevSelectedSource = state.prevSelectedSource;
    renderEngine_.prevSolo = state.prevSolo;
    renderSlot_.values = state.values;
    // Comes last: the detection needs the settings, the previous state and the values to belong
    // together.
    renderEngine_.updateParamsIfNeeded();
}

void Orbivox::applyHandOver() {
    // The render side's single entry to the hand-over. It may run in Render, or in Initialize
    // while no render call can, but not in both at once.
    handOver_->receive([this](const HandOverEvent& event) { applyEvent(event); },
                       [this](const SettingsState& state) { applyState(state); });
}

OSStatus Orbivox::Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp, UInt32 frames) {
    DenormalGuard denormals; // the replayed change detection computes gains too
    applyHandOver();
    SpatialEngine& e = renderEngine_;
    // The tempo is in beats per second, so 1.0 means 60 bpm. It stands when no source is synced,
    // the host offers no tempo or its answer is unusable; a host at 120 bpm gives 2.0.
    e.tempo = 1.0;
    bool anySynced = false;
    for (bool synced : e.tempoSync) {
        anySynced = anySynced || synced;
    }
    if (anySynced && mHostCallbackInfo.beatAndTempoProc) {
        Float64 bpm = 0.0;
        // The beat position is not needed, so null is passed for it. A reported tempo counts only
        // if the call succeeded and isHostTempo accepts the number.
        if (mHostCallbackInfo.beatAndTempoProc(mHostCallbackInfo.hostUserData, nullptr, &bpm) == noErr &&
            isHostTempo(bpm)) {
            e.tempo = bpm / 60.0;
        }
    }
    // Runs in each render call and after the tempo is set, so a tempo change takes effect with the
    // block about to be rendered.
    e.calcLfoInc();
    return AUEffectBase::Render(flags, timeStamp, frames);
}

OSStatus Orbivox::ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList& inBuffer,
                                     AudioBufferList& outBuffer, UInt32 frames) {
    // Entries without a buffer stay null: with two input buffers only the first two pointers are
    // set. The second limit in each loop keeps a longer buffer list from running past these
    // arrays.
    const float* inputs[kMaxSources] = {};
    float* outputs[kMaxChannels] = {};
    for (UInt32 i = 0; i < kMaxSources && i < inBuffer.mNumberBuffers; ++i) {
        inputs[i] = static_cast<const float*>(inBuffer.mBuffers[i].mData);
    }
    for (UInt32 k = 0; k < kMaxChannels && k < outBuffer.mNumberBuffers; ++k) {
        outputs[k] = static_cast<float*>(outBuffer.mBuffers[k].mData);
    }
    renderEngine_.processBlock(inputs, outputs, frames);
    return noErr;
}

} // namespace orbivox
