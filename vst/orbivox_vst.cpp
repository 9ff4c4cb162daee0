/*
 * Answers the host's VST calls from a control-side copy of the settings and renders audio from a
 * second copy held by the engine. A control call that affects the sound takes controlMutex,
 * updates settings and ends in handOver, which sends one event together with a snapshot of the
 * settings. processReplacing does not take that mutex: it first receives the events, or a snapshot
 * in their place, brings the engine up to date and then renders. The getters can therefore report
 * a change before a block has applied it.
 */
#include "orbivox_vst.h"

#include <cmath>

#include "denormal_guard.h"
#include "host_tempo.h"
#include "vst_format_table.h"
#include "vst_plugin_main.h"
#include "vst_strings.h"

namespace orbivox {

namespace {

constexpr VstInt32 kDeclaredChannels = kVstDeclaredChannels;

} // namespace

OrbivoxVST::OrbivoxVST(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, 1, kVstNumParams), engine(std::make_unique<VstEngine>()),
      handOvers(std::make_unique<HandOver>()) {
    setNumInputs(kDeclaredChannels);
    setNumOutputs(kDeclaredChannels);
    setUniqueID(kUniqueId);
    canProcessReplacing(true);
    allocateArrangement(&inputArrangement, kDeclaredChannels);
    allocateArrangement(&outputArrangement, kDeclaredChannels);
    if (inputArrangement == nullptr || outputArrangement == nullptr) {
        // The destructor does not run for a constructor that throws, so both records are released
        // here before the exception leaves.
        deallocateArrangement(&inputArrangement);
        deallocateArrangement(&outputArrangement);
        throw std::bad_alloc();
    }
    inputArrangement->type = kSpeakerArrStereo;
    outputArrangement->type = kSpeakerArrStereo;
    // The engine has run its start-up routines; the editor comes last, on the finished effect.
    if (createOrbivoxEditor != nullptr) {
        // A weak function that nothing defines has a null address; without an editor the listener
        // stays null and setSpeakerArrangement skips its notification.
        outputCountListener = createOrbivoxEditor(this);
    }
}

OrbivoxVST::~OrbivoxVST() {
    deallocateArrangement(&inputArrangement);
    deallocateArrangement(&outputArrangement);
}

VstSettings OrbivoxVST::controlState() {
    std::lock_guard<std::mutex> lock(controlMutex);
    return settings;
}

// Caller holds controlMutex; every control operation ends here.
void OrbivoxVST::handOver(const VstEvent& event) {
    // The change must already be in settings, or in the base class's sample rate, because the
    // snapshot has to cover the event sent beside it. resumes travels as a count, since a resume
    // leaves no trace in the settings.
    handOvers->send(event);
    handOvers->settings() = VstHandOverSettings{settings, getSampleRate(), resumes};
    handOvers->publish();
}

// Render thread: the published settings in place of the events they cover.
void OrbivoxVST::takeSettings(const VstHandOverSettings& published) {
    engine->settings = published.settings;
    engine->sampleRate = published.sampleRate;
    // A resume among the replaced events shows up as a different count: with resumesApplied at 3
    // and a published 5, the offsets are zeroed once and the count becomes 5.
    if (published.resumes != resumesApplied) {
        engine->zeroOffsetAngles();
        resumesApplied = published.resumes;
    }
    const bool binaural = published.settings.outputFormat == kOutputFormatBinaural;
    // kEffectLayout also rebuilds both gain tables, so the pair-and-spread bit is not needed here.
    engine->carryOut(kEffectCrossover | kEffectLayout | (binaural ? kEffectSelectIrOfActive : kEffectNone));
}

void OrbivoxVST::resume() {
    {
        // The inner scope releases the mutex before the base class runs; it is not recursive, so a
        // call back into a locking method would otherwise deadlock.
        std::lock_guard<std::mutex> lock(controlMutex);
        ++resumes;
        handOver(VstEvent{VstEvent::kResume, 0, 0.0f, 0});
    }
    AudioEffectX::resume();
}

void OrbivoxVST::setSampleRate(float newSampleRate) {
    // Rates outside 1 kHz .. 768 kHz are refused: the LFO and crossover need a sane divisor, and
    // above about 2 MHz the float coefficients of an 80 Hz crossover put a pole outside the unit circle.
    if (!std::isfinite(newSampleRate) || newSampleRate < 1000.0f || newSampleRate > 768000.0f) {
        // NaN passes both range comparisons, so the isfinite test is what refuses it. The old rate
        // stays and no event is sent.
        return;
    }
    std::lock_guard<std::mutex> lock(controlMutex);
    // The base class must store the rate first, because handOver reads it back through
    // getSampleRate.
    AudioEffectX::setSampleRate(newSampleRate);
    handOver(VstEvent{VstEvent::kSampleRate, 0, newSampleRate, 0});
}

// Render thread only.
void OrbivoxVST::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    // A negative count leaves the events waiting for a later block; a count of zero still applies
    // them.
    if (sampleFrames < 0) {
        return;
    }
    DenormalGuard denormals;
    handOvers->receive(
        [this](const VstEvent& event) {
            // Counting resumes that arrive as events keeps the total in step with the control
            // side, so a later snapshot does not zero the offsets again for them.
            resumesApplied += event.type == VstEvent::kResume ? 1u : 0u;
            engine->apply(event);
        },
        [this](const VstHandOverSettings& published) { takeSettings(published); });
    // At 60 beats per minute calcLfoInc scales by 1, so this default leaves a synced rate
    // unchanged when the host gives no usable tempo.
    float tempo = 60.0f;
    if (engine->anySyncedActiveSlot()) {
        const VstTimeInfo* time = getTimeInfo(kVstTempoValid);
        if (time != nullptr && (time->flags & kVstTempoValid) && isHostTempo(time->tempo)) {
            tempo = static_cast<float>(time->tempo);
        }
    }
    engine->render(inputs, outputs, sampleFrames, tempo);
}

void OrbivoxVST::setParameter(VstInt32 index, float value) {
    if (index < 0 || index >= kVstNumParams || !std::isfinite(value)) {
        return;
    }
    std::lock_guard<std::mutex> lock(controlMutex);
    const uint32_t effects = applyParameter(settings, index, value);
    // The control side refreshes hasLfe itself, so the editor need not wait for a block to be
    // rendered.
    if (effects & kEffectLayout) {
        hasLfe.store(vstLayoutRow(settings.outputFormat).hasLfe);
    }
    handOver(VstEvent{VstEvent::kParameter, index, value, 0});
}

float OrbivoxVST::getParameter(VstInt32 index) {
    std::lock_guard<std::mutex> lock(controlMutex);
    return readParameter(settings, index);
}

void OrbivoxVST::setProgramName(char* name) {
    if (name == nullptr) {
        return;
    }
    // The program name stays on the control side: the engine does not read it, so no event
    // follows.
    std::lock_guard<std::mutex> lock(controlMutex);
    vst_strncpy(programName, name, kVstMaxProgNameLen + 1);
}

void OrbivoxVST::getProgramName(char* name) {
    std::lock_guard<std::mutex> lock(controlMutex);
    vst_strncpy(name, programName, kVstMaxProgNameLen + 1);
}

void OrbivoxVST::getParameterLabel(VstInt32 index, char* label) {
    // No lock here, because the label needs no settings; the display and the name do read them.
    parameterLabel(index, label, kVstExtMaxParamStrLen);
}

void OrbivoxVST::getParameterDisplay(VstInt32 index, char* text) {
    std::lock_guard<std::mutex> lock(controlMutex);
    parameterDisplay(settings, index, text, kVstExtMaxParamStrLen);
}

void OrbivoxVST::getParameterName(VstInt32 index, char* text) {
    std::lock_guard<std::mutex> lock(controlMutex);
    parameterName(settings, index, text, kVstExtMaxParamStrLen);
}

bool OrbivoxVST::setSpeakerArrangement(VstSpeakerArrangement* input, VstSpeakerArrangement* output) {
    bool result = true;
    VstInt32 outputs = 0;
    {
        std::lock_guard<std::mutex> lock(controlMutex);
        // From now on render keeps the source count from the settings and no longer takes the
        // number of speakers.
        settings.arrangementSet = true;
        // Absent records and negative counts are refused; only the flag changes.
        if (input == nullptr || output == nullptr || input->numChannels < 0 || output->numChannels < 0) {
            handOver(VstEvent{VstEvent::kArrangementRefused, 0, 0.0f, 0});
            return false;
        }
        VstInt32 inputs = input->numChannels;
        // Too many channels are cut to kDeclaredChannels and reported as false, yet the reduced
        // count still takes effect.
        if (inputs > kDeclaredChannels) {
            allocateArrangement(&inputArrangement, kDeclaredChannels);
            inputs = kDeclaredChannels;
            result = false;
        } else {
            matchArrangement(&inputArrangement, input);
        }
        outputs = output->numChannels;
        if (outputs > kDeclaredChannels) {
            if (allocateArrangement(&outputArrangement, kDeclaredChannels)) {
                outputArrangement->type = kSpeakerArr71Music;
            }
            outputs = kDeclaredChannels;
            result = false;
        } else {
            matchArrangement(&outputArrangement, output);
        }
        // VstEngine::apply makes the same three assignments for kArrangement, so the two places
        // must change together.
        settings.numInputChannels = inputs;
        settings.numSources = inputs;
        settings.numOutputChannels = outputs;
        handOver(VstEvent{VstEvent::kArrangement, inputs, 0.0f, outputs});
    }
    // Outside the lock: the editor may read the effect back.
    if (outputCountListener != nullptr) {
        outputCountListener->setOutputChannelCount(outputs);
    }
    return result;
}

bool OrbivoxVST::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) {
    // The host receives pointers to the effect's own records; the destructor deallocates them, so
    // the caller must not.
    if (input == nullptr || output == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(controlMutex);
    *input = inputArrangement;
    *output = outputArrangement;
    return true;
}

bool OrbivoxVST::getEffectName(char* name) {
    vst_strncpy(name, kEffectName, kVstMaxEffectNameLen);
    return true;
}

bool OrbivoxVST::getVendorString(char* text) {
    vst_strncpy(text, kVendor, kVstMaxVendorStrLen);
    return true;
}

bool OrbivoxVST::getProductString(char* text) {
    vst_strncpy(text, kEffectName, kVstMaxProductStrLen);
    return true;
}

VstInt32 OrbivoxVST::getPlugCategory() {
    return kPlugCategEffect;
}

VstInt32 OrbivoxVST::getOutputChannelCount() {
    std::lock_guard<std::mutex> lock(controlMutex);
    return settings.numOutputChannels;
}

VstInt32 OrbivoxVST::getOutputFormat() {
    std::lock_guard<std::mutex> lock(controlMutex);
    return settings.outputFormat;
}

VstInt32 OrbivoxVST::getInputChannelCount() {
    std::lock_guard<std::mutex> lock(controlMutex);
    return settings.numInputChannels;
}

} // namespace orbivox

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    return new orbivox::OrbivoxVST(audioMaster);
}
