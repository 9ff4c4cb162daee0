// One Audio Unit instance of the effect for the Audio Unit fuzz targets, opened through the
// Component Manager and the component entry OrbivoxEntry as a host opens it, with the host side
// that a render needs (an input callback, a beat-and-tempo callback, buffer lists) and the checks
// that every call must pass.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio_unit_api.h"
#include "fuzz_check.h"
#include "invariants.h"
#include "orbivox_component.h"
#include "orbivox_parameters.h"

namespace orbivox::fuzz {

constexpr UInt32 kAuParams = 15;
constexpr int kAuMaxChannels = 8;

// What the input and tempo callbacks answer; changed by the fuzz input between calls.
struct AuHostSide {
    OSStatus inputStatus = noErr;
    OSStatus tempoStatus = noErr;
    Float64 tempo = 120.0;
    bool silentInput = false;
    uint32_t inputCalls = 0;
    float inputPeak = 0.0f; // largest magnitude the input callback ever delivered (the filter
                            // and delay histories carry earlier input into later blocks)
};

class AuFuzzUnit {
public:
    AuFuzzUnit() {
        static Component component = RegisterComponent(&kOrbivoxComponentDescription, OrbivoxEntry);
        ORBIVOX_FUZZ_CHECK(component != nullptr, "registration failed");
        const OSErr status = OpenAComponent(component, &unit);
        ORBIVOX_FUZZ_CHECK(status == noErr && unit != nullptr, "open failed: %d", status);
        AURenderCallbackStruct input{&AuFuzzUnit::inputCallback, this};
        AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &input,
                             sizeof input);
        HostCallbackInfo callbacks{this, &AuFuzzUnit::beatAndTempo, nullptr, nullptr};
        AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &callbacks,
                             sizeof callbacks);
    }
    ~AuFuzzUnit() {
        if (unit != nullptr)
            CloseComponent(unit);
    }
    AuFuzzUnit(const AuFuzzUnit&) = delete;
    AuFuzzUnit& operator=(const AuFuzzUnit&) = delete;

    AudioUnit get() const { return unit; }
    AuHostSide host;

    static AudioStreamBasicDescription canonicalFormat(Float64 rate, UInt32 channels) {
        AudioStreamBasicDescription f{};
        f.mSampleRate = rate;
        f.mFormatID = kAudioFormatLinearPCM;
        f.mFormatFlags = kAudioFormatFlagsCanonicalNonInterleaved;
        f.mBytesPerPacket = 4;
        f.mFramesPerPacket = 1;
        f.mBytesPerFrame = 4;
        f.mChannelsPerFrame = channels;
        f.mBitsPerChannel = 32;
        return f;
    }

    UInt32 channels(AudioUnitScope scope) {
        AudioStreamBasicDescription f{};
        UInt32 size = sizeof f;
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &f, &size) != noErr)
            return 0;
        return f.mChannelsPerFrame;
    }

    // The published range of a parameter, from its information.
    bool range(AudioUnitParameterID id, float& minimum, float& maximum) {
        AudioUnitParameterInfo info{};
        UInt32 size = sizeof info;
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info,
                                 &size) != noErr)
            return false;
        minimum = info.minValue;
        maximum = info.maxValue;
        return true;
    }

    float parameter(AudioUnitParameterID id) {
        AudioUnitParameterValue v = 0.0f;
        const OSStatus status = AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &v);
        ORBIVOX_FUZZ_CHECK(status == noErr, "reading parameter %u: %d", id, status);
        return v;
    }

    void parameters(float (&values)[kAuParams]) {
        for (UInt32 id = 0; id < kAuParams; ++id)
            values[id] = parameter(id);
    }

    // Every stored value is finite, except where the parameter's conversion defines NaN and the
    // infinities (the switches and the output format store what they were given), and "Source
    // selection" names a source.
    void checkStore() {
        float values[kAuParams];
        parameters(values);
        for (UInt32 id = 0; id < kAuParams; ++id)
            ORBIVOX_FUZZ_CHECK(std::isfinite(values[id]) || kParameterTable[id].nonFiniteHasRule,
                               "parameter %u holds %g", id, values[id]);
        ORBIVOX_FUZZ_CHECK(values[1] >= 0.0f && values[1] <= 7.0f, "source selection %g", values[1]);
    }

    // Renders frames through a buffer list of bufferCount buffers (null data: the unit's own
    // memory); on success checks that every output buffer is there and, when checkLevels, that
    // every sample is finite and within the bound that in-range gains allow. Returns the status.
    OSStatus render(UInt32 frames, UInt32 bufferCount, bool nullData, UInt32 byteSizeCut, bool checkLevels) {
        bufferCount = std::min<UInt32>(bufferCount, 16);
        const size_t samples = std::min<size_t>(frames, 8192);
        std::vector<std::unique_ptr<float[]>> storage;
        std::vector<uint8_t> listBytes(AudioBufferListBytes(bufferCount));
        auto* list = reinterpret_cast<AudioBufferList*>(listBytes.data());
        list->mNumberBuffers = bufferCount;
        for (UInt32 b = 0; b < bufferCount; ++b) {
            storage.emplace_back(new float[samples + 1]);
            float* p = storage.back().get();
            validation::fillGarbage(&p, 1, static_cast<int32_t>(samples), b);
            list->mBuffers[b].mNumberChannels = 1;
            list->mBuffers[b].mDataByteSize =
                static_cast<UInt32>(samples * sizeof(float)) -
                std::min<UInt32>(byteSizeCut, static_cast<UInt32>(samples * sizeof(float)));
            list->mBuffers[b].mData = nullData ? nullptr : p;
        }
        AudioTimeStamp stamp{};
        stamp.mSampleTime = sampleTime;
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        const OSStatus status = AudioUnitRender(unit, &flags, &stamp, 0, frames, list);
        sampleTime += frames;
        if (status != noErr)
            return status;
        ORBIVOX_FUZZ_CHECK(frames <= samples, "a render of %u frames succeeded", frames);
        const UInt32 outputs = channels(kAudioUnitScope_Output);
        ORBIVOX_FUZZ_CHECK(bufferCount >= outputs, "render succeeded with %u buffers for %u outputs",
                           bufferCount, outputs);
        const UInt32 sources = channels(kAudioUnitScope_Input);
        for (UInt32 b = 0; b < outputs; ++b) {
            const float* data = static_cast<const float*>(list->mBuffers[b].mData);
            ORBIVOX_FUZZ_CHECK(data != nullptr, "output %u has no data", b);
            ORBIVOX_FUZZ_CHECK(list->mBuffers[b].mDataByteSize == frames * sizeof(float),
                               "output %u byte size %u", b, list->mBuffers[b].mDataByteSize);
            if (checkLevels) {
                const auto bad = validation::firstNonFinite(&data, 1, static_cast<int32_t>(frames));
                ORBIVOX_FUZZ_CHECK(!bad.found(), "output %u frame %d is %g", b, bad.frame, data[bad.frame]);
                validation::OutputBoundInputs in;
                in.inputPeakSum = host.inputPeak * static_cast<float>(std::max<UInt32>(sources, 1));
                in.filterHeadroom = validation::worstFilterHeadroom();
                const float bound = validation::outputBound(in);
                const auto loud = validation::firstAbove(&data, 1, static_cast<int32_t>(frames), bound);
                ORBIVOX_FUZZ_CHECK(!loud.found(), "output %u frame %d is %g, above %g", b, loud.frame,
                                   data[loud.frame], bound);
            }
        }
        return status;
    }

private:
    static OSStatus inputCallback(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                                  UInt32, UInt32 frames, AudioBufferList* data) {
        auto* self = static_cast<AuFuzzUnit*>(refCon);
        ++self->host.inputCalls;
        if (self->host.inputStatus != noErr)
            return self->host.inputStatus;
        ORBIVOX_FUZZ_CHECK(data != nullptr, "input pull without a buffer list");
        for (UInt32 b = 0; b < data->mNumberBuffers; ++b) {
            auto* p = static_cast<float*>(data->mBuffers[b].mData);
            ORBIVOX_FUZZ_CHECK(p != nullptr, "input buffer %u has no memory", b);
            ORBIVOX_FUZZ_CHECK(data->mBuffers[b].mDataByteSize >= frames * sizeof(float),
                               "input buffer %u holds %u bytes for %u frames", b,
                               data->mBuffers[b].mDataByteSize, frames);
            for (UInt32 f = 0; f < frames; ++f) {
                p[f] =
                    self->host.silentInput ? 0.0f : 0.8f * std::sin(0.01f * static_cast<float>(f + 17 * b));
                self->host.inputPeak = std::max(self->host.inputPeak, std::fabs(p[f]));
            }
        }
        if (self->host.silentInput && flags != nullptr)
            *flags |= kAudioUnitRenderAction_OutputIsSilence;
        return noErr;
    }

    static OSStatus beatAndTempo(void* userData, Float64* beat, Float64* tempo) {
        auto* self = static_cast<AuFuzzUnit*>(userData);
        if (beat != nullptr)
            *beat = 0.0;
        if (tempo != nullptr)
            *tempo = self->host.tempo;
        return self->host.tempoStatus;
    }

    AudioUnit unit = nullptr;
    Float64 sampleTime = 0.0;
};

} // namespace orbivox::fuzz
