#include "orbivox_vst.h"

#include <cmath>
#include <cstring>
#include <thread>

#include "denormal_guard.h"
#include "vst_format_table.h"
#include "vst_plugin_main.h"
#include "vst_strings.h"

namespace orbivox {

namespace {

constexpr size_t kEventCapacity = 1 << 14;
constexpr VstInt32 kDeclaredChannels = kVstDeclaredChannels;

} // namespace

OrbivoxVST::OrbivoxVST(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, 1, kVstNumParams), engine(std::make_unique<VstEngine>()),
      events(kEventCapacity) {
    setNumInputs(kDeclaredChannels);
    setNumOutputs(kDeclaredChannels);
    setUniqueID(kUniqueId);
    canProcessReplacing(true);
    allocateArrangement(&inputArrangement, kDeclaredChannels);
    allocateArrangement(&outputArrangement, kDeclaredChannels);
    if (inputArrangement == nullptr || outputArrangement == nullptr) {
        deallocateArrangement(&inputArrangement);
        deallocateArrangement(&outputArrangement);
        throw std::bad_alloc();
    }
    inputArrangement->type = kSpeakerArrStereo;
    outputArrangement->type = kSpeakerArrStereo;
    // The engine has run its start-up routines; the editor comes last, on the finished effect.
    if (createOrbivoxEditor != nullptr) {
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

// Caller holds controlMutex.
void OrbivoxVST::handOver(const VstEvent& event) {
    while (!events.push(event)) {
        // The queue is full: while no block renders, the control side applies what is queued
        // itself, so no change is lost and the render thread never waits for it.
        bool idle = false;
        if (renderBusy.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
            events.drain([this](const VstEvent& queued) { engine->apply(queued); });
            renderBusy.store(false, std::memory_order_release);
        } else {
            std::this_thread::yield();
        }
    }
}

void OrbivoxVST::resume() {
    {
        std::lock_guard<std::mutex> lock(controlMutex);
        handOver(VstEvent{VstEvent::kResume, 0, 0.0f, 0});
    }
    AudioEffectX::resume();
}

void OrbivoxVST::setSampleRate(float newSampleRate) {
    // Rates outside 1 kHz .. 768 kHz are refused: the LFO and crossover need a sane divisor, and
    // above about 2 MHz the float coefficients of an 80 Hz crossover put a pole outside the unit circle.
    if (!std::isfinite(newSampleRate) || newSampleRate < 1000.0f || newSampleRate > 768000.0f) {
        return;
    }
    std::lock_guard<std::mutex> lock(controlMutex);
    AudioEffectX::setSampleRate(newSampleRate);
    handOver(VstEvent{VstEvent::kSampleRate, 0, newSampleRate, 0});
}

// Render thread only.
void OrbivoxVST::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (sampleFrames < 0) {
        return;
    }
    bool idle = false;
    if (!renderBusy.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
        // The control side is applying an overflowing queue: a silent block rather than a wait.
        for (VstInt32 b = 0; outputs != nullptr && b < kDeclaredChannels; ++b) {
            if (outputs[b] != nullptr) {
                std::memset(outputs[b], 0, sizeof(float) * static_cast<size_t>(sampleFrames));
            }
        }
        return;
    }
    DenormalGuard denormals;
    events.drain([this](const VstEvent& event) { engine->apply(event); });
    float tempo = 60.0f;
    if (engine->anySyncedActiveSlot()) {
        const VstTimeInfo* time = getTimeInfo(kVstTempoValid);
        if (time != nullptr && (time->flags & kVstTempoValid) && std::isfinite(time->tempo) &&
            time->tempo > 0.0 && time->tempo <= 1000.0) {
            tempo = static_cast<float>(time->tempo);
        }
    }
    engine->render(inputs, outputs, sampleFrames, tempo);
    renderBusy.store(false, std::memory_order_release);
}

void OrbivoxVST::setParameter(VstInt32 index, float value) {
    if (index < 0 || index >= kVstNumParams || !std::isfinite(value)) {
        return;
    }
    std::lock_guard<std::mutex> lock(controlMutex);
    const uint32_t effects = applyParameter(settings, index, value);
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
    std::lock_guard<std::mutex> lock(controlMutex);
    vst_strncpy(programName, name, kVstMaxProgNameLen + 1);
}

void OrbivoxVST::getProgramName(char* name) {
    std::lock_guard<std::mutex> lock(controlMutex);
    vst_strncpy(name, programName, kVstMaxProgNameLen + 1);
}

void OrbivoxVST::getParameterLabel(VstInt32 index, char* label) {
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
        settings.arrangementSet = true;
        // Absent records and negative counts are refused; only the flag changes.
        if (input == nullptr || output == nullptr || input->numChannels < 0 || output->numChannels < 0) {
            handOver(VstEvent{VstEvent::kArrangementRefused, 0, 0.0f, 0});
            return false;
        }
        VstInt32 inputs = input->numChannels;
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
