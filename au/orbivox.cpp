#include "orbivox.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "denormal_guard.h"
#include "host_tempo.h"
#include "orbivox_component.h"
#include "parameter_listener.h"
#include "speaker_layouts.h"

namespace orbivox {

namespace {

// Every input count 1..8 with every output count 2..8.
constexpr auto makeIoConfigs() {
    std::array<AUChannelInfo, 56> configs{};
    size_t n = 0;
    for (SInt16 in = 1; in <= 8; ++in) {
        for (SInt16 out = 2; out <= 8; ++out) {
            configs[n++] = {in, out};
        }
    }
    return configs;
}
constexpr std::array<AUChannelInfo, 56> ioConfigs = makeIoConfigs();

// Source list keys of the saved state.
constexpr const char* kAngleKey = "angle";
constexpr const char* kSpreadKey = "spread";
constexpr const char* kGainKey = "gain";
constexpr const char* kRateKey = "rate";
constexpr const char* kMuteKey = "mute";
constexpr const char* kSyncKey = "sync";
constexpr const char* kClockwiseKey = "clockwise";

void setReal(CFMutableDictionaryRef dict, const char* key, float value) {
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberFloat32Type, &value);
    CFDictionarySetValue(dict, CFSTR(key), n);
    CFRelease(n);
}

bool getReal(CFDictionaryRef dict, const char* key, float& out) {
    auto n = static_cast<CFNumberRef>(CFDictionaryGetValue(dict, CFSTR(key)));
    double v = 0;
    if (!n || CFGetTypeID(n) != CFNumberGetTypeID() || !CFNumberGetValue(n, kCFNumberFloat64Type, &v) ||
        !std::isfinite(v)) {
        return false;
    }
    out = static_cast<float>(v);
    return std::isfinite(out);
}

bool getFlag(CFDictionaryRef dict, const char* key, bool& out) {
    CFTypeRef v = CFDictionaryGetValue(dict, CFSTR(key));
    if (v && CFGetTypeID(v) == CFBooleanGetTypeID()) {
        out = CFBooleanGetValue(static_cast<CFBooleanRef>(v));
        return true;
    }
    return false;
}

} // namespace

Orbivox::OElement::OElement(AUBase* audioUnit) : AUIOElement(audioUnit) {
    AllocateBuffer(0);
}

OSStatus Orbivox::OElement::SetStreamFormat(const CAStreamBasicDescription& format) {
    OSStatus result = AUIOElement::SetStreamFormat(format);
    if (result == noErr) {
        AllocateBuffer(0);
    }
    return result;
}

Orbivox::Orbivox(ComponentInstance instance)
    : AUEffectBase(instance, false), handOver_(std::make_unique<HandOver>()) {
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

    Globals()->UseIndexedParameters(kNumParameters);
    for (AuParameterId id : kConstructorDefaultOrder) {
        Globals()->SetParameter(id, kParameterTable[id].defaultValue);
    }
    engine_.parameterSource = &controlSlot_;
    renderEngine_.parameterSource = &renderSlot_;
    copyCounts();
}

Orbivox::~Orbivox() = default;

ComponentResult Orbivox::Version() {
    return static_cast<ComponentResult>(kAudioUnitVersion);
}

AUElement* Orbivox::CreateElement(AudioUnitScope scope, AudioUnitElement element) {
    if (scope == kAudioUnitScope_Output) {
        return new OElement(this);
    }
    return AUBase::CreateElement(scope, element);
}

uint32_t Orbivox::findDropDownSize(int32_t outputChannels) {
    engine_.numOutputChannels = static_cast<uint32_t>(outputChannels);
    return formatListSizeFor(outputChannels);
}

void Orbivox::copyCounts() {
    renderEngine_.numSources = engine_.numSources;
    renderEngine_.numOutputChannels = engine_.numOutputChannels;
    renderEngine_.formatListSize = engine_.formatListSize;
    renderEngine_.sampleRate = engine_.sampleRate;
}

OSStatus Orbivox::Initialize() {
    std::lock_guard lock(controlMutex_);
    const CAStreamBasicDescription& inFormat = GetInput(0)->GetStreamFormat();
    engine_.numSources = inFormat.mChannelsPerFrame;
    engine_.sampleRate = static_cast<float>(inFormat.mSampleRate);

    // No render call runs while the unit is uninitialised: this thread may act as the render side.
    applyHandOver();
    copyCounts();
    struct Capture {
        ControlSlot& slot;
        explicit Capture(ControlSlot& s) : slot(s) { slot.capturing = true; }
        ~Capture() { slot.capturing = false; } // also when the preparation runs out of memory
    };
    float restoredGains[kMaxSources];
    std::copy(std::begin(engine_.channelGain), std::end(engine_.channelGain), restoredGains);
    {
        Capture capture(controlSlot_);
        engine_.prepare(engine_.numSources);
    }
    renderSlot_.values = controlSlot_.captured;
    renderEngine_.prepare(renderEngine_.numSources);
    if (restoredGainsPending_) {
        // The selected source has its gain from the slot; the others keep the restored ones.
        for (int i = 0; i < kMaxSources; ++i) {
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
    ParameterValues values;
    for (uint32_t id = 0; id < kNumParameters; ++id) {
        values[id] = owner_.Globals()->GetParameter(id);
    }
    if (capturing) {
        captured = values;
    } else {
        owner_.sendDetect(values);
    }
    runEditSlot(engine, values, *this);
    lastValues = values;
}

void Orbivox::ControlSlot::write(AuParameterId id, float value) {
    owner_.Globals()->SetParameter(id, value);
}

void Orbivox::PostUpdate_Parameter(int32_t id) {
    if (static_cast<uint32_t>(id) >= kNumParameters) {
        return;
    }
    const AudioUnitParameterID pid = static_cast<AudioUnitParameterID>(id);
    AUBase::SetParameter(pid, kAudioUnitScope_Global, 0, Globals()->GetParameter(pid), 0);
    AudioUnitParameter parameter{GetComponentInstance(), pid, kAudioUnitScope_Global, 0};
    AUParameterListenerNotify(nullptr, nullptr, &parameter);
}

void Orbivox::send(HandOverEvent& event) {
    handOver_->send(event);
}

void Orbivox::sendDetect(const ParameterValues& values) {
    HandOverEvent event;
    event.kind = HandOverEvent::kDetect;
    event.values = values;
    send(event);
}

// Called at the end of every control operation: the complete settings are published, to take the
// place of events that did not fit (after an overflow) or of a backlog too long to replay in one
// render call (dense automation).
void Orbivox::finishControlOperation() {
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
    if (id >= kNumParameters) {
        return kAudioUnitErr_InvalidParameter;
    }
    if (scope != kAudioUnitScope_Global) {
        return kAudioUnitErr_InvalidScope;
    }
    if (element != 0) {
        return kAudioUnitErr_InvalidElement;
    }
    if (!acceptsValue(id, value)) {
        return kAudioUnitErr_InvalidParameterValue;
    }
    if (schedulingThread_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        return controlMutex_.post({id, value}) ? OSStatus(noErr)
                                               : OSStatus(kAudioUnitErr_CannotDoInCurrentContext);
    }
    std::lock_guard lock(controlMutex_);
    setParameterLocked(id, value);
    return noErr;
}

void Orbivox::setParameterLocked(AudioUnitParameterID id, AudioUnitParameterValue value) {
    if (id == kParamSourceSelection) {
        value = clampedSelectionValue(value, engine_.numSources);
    }
    Globals()->SetParameter(id, value);
    engine_.updateParamsIfNeeded();
    PostUpdate_Parameter(static_cast<int32_t>(id)); // stores the value the change detection left
    finishControlOperation();
}

static_assert(std::atomic<std::thread::id>::is_always_lock_free);

void Orbivox::applyScheduledWrite(void* effect, const ScheduledWrite& write) {
    static_cast<Orbivox*>(effect)->setParameterLocked(write.id, write.value);
}

OSStatus Orbivox::ScheduleParameter(const AudioUnitParameterEvent* events, UInt32 count) {
    for (UInt32 i = 0; events && i < count; ++i) {
        const AudioUnitParameterEvent& e = events[i];
        bool ok = e.eventType == kParameterEvent_Ramped
                      ? acceptsValue(e.parameter, e.eventValues.ramp.startValue) &&
                            acceptsValue(e.parameter, e.eventValues.ramp.endValue)
                      : acceptsValue(e.parameter, e.eventValues.immediate.value);
        if (!ok && e.parameter < kNumParameters) {
            return kAudioUnitErr_InvalidParameterValue;
        }
    }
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
    FillInParameterName(info, parameterName(static_cast<AuParameterId>(id)), false);
    info.clumpID = row.clump;
    info.flags |= kAudioUnitParameterFlag_HasClump;
    info.unit = row.unit;
    info.minValue = row.minValue;
    {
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
        count = engine_.formatListSize < kNumOutputFormats ? engine_.formatListSize : kNumOutputFormats;
        for (CFIndex i = 0; i < count; ++i) {
            strings[i] = CFSTR(outputModeStrings[i]);
        }
    } else {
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
    return static_cast<double>(static_cast<float>(engine_.firLength) / engine_.sampleRate);
}

UInt32 Orbivox::SupportedNumChannels(const AUChannelInfo** outInfo) {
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
        std::lock_guard lock(controlMutex_);
        engine_.formatListSize = findDropDownSize(static_cast<int32_t>(next.mChannelsPerFrame));
        Globals()->SetParameter(kParamOutputFormat, 0.0f);
    }
    return AUBase::ChangeStreamFormat(scope, element, previous, next);
}

OSStatus Orbivox::SaveState(CFPropertyListRef* outData) {
    OSStatus result = AUBase::SaveState(outData);
    if (result != noErr) {
        return result;
    }
    CFMutableArrayRef sources = CFArrayCreateMutable(nullptr, kMaxSources, &kCFTypeArrayCallBacks);
    {
        std::lock_guard lock(controlMutex_);
        // Before its first preparation the engine holds gain 0, which the preparation turns
        // into 1.0 for every source; the state says what will be heard.
        const bool unprepared = engine_.firLength == 0 && !restoredGainsPending_;
        for (int i = 0; i < kMaxSources; ++i) {
            SourceSettings s = sourceSettings(engine_, i);
            if (unprepared && i != engine_.selectedSource) {
                s.gain = 1.0f;
            }
            CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                                 &kCFTypeDictionaryValueCallBacks);
            setReal(d, kAngleKey, s.angle);
            setReal(d, kSpreadKey, s.spread);
            setReal(d, kGainKey, s.gain);
            setReal(d, kRateKey, s.rate);
            CFDictionarySetValue(d, CFSTR(kMuteKey), s.mute ? kCFBooleanTrue : kCFBooleanFalse);
            CFDictionarySetValue(d, CFSTR(kSyncKey), s.sync ? kCFBooleanTrue : kCFBooleanFalse);
            CFDictionarySetValue(d, CFSTR(kClockwiseKey), s.clockwise ? kCFBooleanTrue : kCFBooleanFalse);
            CFArrayAppendValue(sources, d);
            CFRelease(d);
        }
    }
    CFDictionarySetValue(const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(*outData)),
                         CFSTR(kSourcesKey), sources);
    CFRelease(sources);
    return noErr;
}

// Checks the source list of a saved state (absent: nothing to do) and, when apply is set, writes
// it into the control engine and sends it to the render side.
OSStatus Orbivox::restoreSources(CFPropertyListRef plist, bool apply) {
    if (!plist || CFGetTypeID(plist) != CFDictionaryGetTypeID()) {
        return noErr; // the kit answers for the dictionary itself
    }
    auto list = static_cast<CFArrayRef>(
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(plist), CFSTR(kSourcesKey)));
    if (!list) {
        return noErr;
    }
    if (CFGetTypeID(list) != CFArrayGetTypeID() || CFArrayGetCount(list) != kMaxSources) {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    HandOverEvent event;
    event.kind = HandOverEvent::kSources;
    for (int i = 0; i < kMaxSources; ++i) {
        auto d = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i));
        SourceSettings& s = event.sources[i];
        if (!d || CFGetTypeID(d) != CFDictionaryGetTypeID() || !getReal(d, kAngleKey, s.angle) ||
            !getReal(d, kSpreadKey, s.spread) || !getReal(d, kGainKey, s.gain) ||
            !getReal(d, kRateKey, s.rate) || !getFlag(d, kMuteKey, s.mute) || !getFlag(d, kSyncKey, s.sync) ||
            !getFlag(d, kClockwiseKey, s.clockwise)) {
            return kAudioUnitErr_InvalidPropertyValue;
        }
    }
    if (apply) {
        for (int i = 0; i < kMaxSources; ++i) {
            applySourceSettings(engine_, i, event.sources[i]);
        }
        send(event);
        restoredGainsPending_ = restoredGainsPending_ || !IsInitialized();
    }
    return noErr;
}

OSStatus Orbivox::RestoreState(CFPropertyListRef plist) {
    std::lock_guard lock(controlMutex_);
    if (OSStatus r = restoreSources(plist, false); r != noErr) {
        return r;
    }
    ParameterValues before;
    for (uint32_t id = 0; id < kNumParameters; ++id) {
        before[id] = Globals()->GetParameter(id);
    }
    if (OSStatus r = AUBase::RestoreState(plist); r != noErr) {
        // The values the kit wrote before it failed stay; one the engine cannot take gets its
        // previous value back, or every state saved from now on would be refused on reopening,
        // and the selection is kept to the sources there are.
        for (uint32_t id = 0; id < kNumParameters; ++id) {
            if (!acceptsValue(id, Globals()->GetParameter(id))) {
                Globals()->SetParameter(id, before[id]);
            }
        }
        Globals()->SetParameter(
            kParamSourceSelection,
            clampedSelectionValue(Globals()->GetParameter(kParamSourceSelection), engine_.numSources));
        return r;
    }
    // A saved value the engine cannot take refuses the whole state.
    for (uint32_t id = 0; id < kNumParameters; ++id) {
        if (!acceptsValue(id, Globals()->GetParameter(id))) {
            for (uint32_t k = 0; k < kNumParameters; ++k) {
                Globals()->SetParameter(k, before[k]);
            }
            return kAudioUnitErr_InvalidPropertyValue;
        }
    }
    const float selection =
        clampedSelectionValue(Globals()->GetParameter(kParamSourceSelection), engine_.numSources);
    Globals()->SetParameter(kParamSourceSelection, selection);
    restoreSources(plist, true);

    engine_.prevSelectedSource = sourceIndexFromValue(selection, engine_.numSources);
    HandOverEvent event;
    event.kind = HandOverEvent::kPrevSelection;
    event.selection = engine_.prevSelectedSource;
    send(event);
    for (uint32_t id = 0; id < kNumParameters; ++id) {
        engine_.updateParamsIfNeeded();
        PostUpdate_Parameter(static_cast<int32_t>(id));
    }
    finishControlOperation();
    return noErr;
}

// --- Render side --------------------------------------------------------------------------------

void Orbivox::RenderSlot::acquireParams(SpatialEngine& engine) {
    runEditSlot(engine, values, *this);
}

void Orbivox::applyEvent(const HandOverEvent& event) {
    switch (event.kind) {
    case HandOverEvent::kDetect:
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
    for (int i = 0; i < kMaxSources; ++i) {
        applySourceSettings(renderEngine_, i, state.sources[i]);
        renderEngine_.prevMute[i] = state.prevMute[i];
    }
    renderEngine_.soloFlag = state.soloFlag;
    renderEngine_.selectedSource = state.selectedSource;
    renderEngine_.prevSelectedSource = state.prevSelectedSource;
    renderEngine_.prevSolo = state.prevSolo;
    renderSlot_.values = state.values;
    renderEngine_.updateParamsIfNeeded();
}

void Orbivox::applyHandOver() {
    handOver_->receive([this](const HandOverEvent& event) { applyEvent(event); },
                       [this](const SettingsState& state) { applyState(state); });
}

OSStatus Orbivox::Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp, UInt32 frames) {
    DenormalGuard denormals; // the replayed change detection computes gains too
    applyHandOver();
    SpatialEngine& e = renderEngine_;
    e.tempo = 1.0;
    bool anySynced = false;
    for (bool synced : e.tempoSync) {
        anySynced = anySynced || synced;
    }
    if (anySynced && mHostCallbackInfo.beatAndTempoProc) {
        Float64 bpm = 0.0;
        if (mHostCallbackInfo.beatAndTempoProc(mHostCallbackInfo.hostUserData, nullptr, &bpm) == noErr &&
            isHostTempo(bpm)) {
            e.tempo = bpm / 60.0;
        }
    }
    e.calcLfoInc();
    return AUEffectBase::Render(flags, timeStamp, frames);
}

OSStatus Orbivox::ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList& inBuffer,
                                     AudioBufferList& outBuffer, UInt32 frames) {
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
