// One Audio Unit instance of the effect for the Audio Unit fuzz targets, with the checks that
// every call must pass.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "au_host_unit.h"
#include "fuzz_check.h"
#include "invariants.h"
#include "orbivox_component.h"
#include "orbivox_parameters.h"

namespace orbivox::fuzz {

constexpr UInt32 kAuParams = 15;
constexpr int kAuMaxChannels = 8;

class AuFuzzUnit : public validation::AuHostUnit {
public:
    AuFuzzUnit() { ORBIVOX_FUZZ_CHECK(unit() != nullptr, "the component did not open"); }

    float parameter(AudioUnitParameterID id) {
        AudioUnitParameterValue v = 0.0f;
        const OSStatus status = AudioUnitGetParameter(unit(), id, kAudioUnitScope_Global, 0, &v);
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
        const OSStatus status = AuHostUnit::render(frames, list);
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
                in.inputPeakSum = inputPeak * static_cast<float>(std::max<UInt32>(sources, 1));
                in.filterHeadroom = validation::worstFilterHeadroom();
                const float bound = validation::outputBound(in);
                const auto loud = validation::firstAbove(&data, 1, static_cast<int32_t>(frames), bound);
                ORBIVOX_FUZZ_CHECK(!loud.found(), "output %u frame %d is %g, above %g", b, loud.frame,
                                   data[loud.frame], bound);
            }
        }
        return status;
    }
};

} // namespace orbivox::fuzz
