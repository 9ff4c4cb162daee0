#include <algorithm>

#include "binaural_voice.h"
#include "crossover_filter.h"
#include "spatial_engine.h"

namespace orbivox {

namespace {

bool allSourcesHaveObjects(const SpatialEngine& e, uint32_t sources) {
    for (uint32_t i = 0; i < sources; ++i) {
        if (!hasBinauralObjects(e, i)) {
            return false;
        }
    }
    return true;
}

} // namespace

// Render thread only. Each source runs through the pair of its rounded angle (and, during a
// blend, the previous pair); the ears carry g M M / numSources.
void SpatialEngine::renderBinaural(const float* const* sourceInputs, float* const* outputs, uint32_t frames) {
    const uint32_t sources = activeSourceCount();
    if (!allSourcesHaveObjects(*this, sources)) {
        // Not prepared: nothing to filter with. The motion advances as in every family.
        for (uint32_t f = 0; f < frames; ++f) {
            incOffsetAngles();
        }
        silenceOutputs(outputs, 0, frames);
        return;
    }
    const BinauralTables tables = binauralTablesOf(*this);
    const float divisor = static_cast<float>(sources);
    float* left = channelScratch[0];
    float* right = channelScratch[1];
    for (uint32_t f = 0; f < frames; ++f) {
        incOffsetAngles();
        float sumL = 0.0f;
        float sumR = 0.0f;
        for (uint32_t i = 0; i < sources; ++i) {
            const BinauralVoice voice = binauralVoiceOf(*this, i);
            const float degrees =
                static_cast<float>(static_cast<double>(180.0f * effectiveAngle[i]) / 3.141592653589793);
            selectImpulseResponse(voice, tables, degrees);
            float dL = 0.0f;
            float dR = 0.0f;
            renderBinauralSample(voice, crossfadeLength, sourceInputs[i][f], dL, dR);
            const float g = channelGain[i];
            sumL += dL * g;
            sumR += dR * g;
        }
        left[f] = sources > 0 ? (sumL * masterGain) / divisor : 0.0f;
        right[f] = sources > 0 ? (sumR * masterGain) / divisor : 0.0f;
    }
    writeStereoOutputs(outputs, frames);
}

// Render thread only. The loudspeakers are mixed as in the plain loudspeaker family and
// high-passed per output index; the LFE bus, the plain sum of the inputs, is low-passed, passes
// the DC blocker when "Block DC" is on, and carries lfeGain alone.
void SpatialEngine::renderLoudspeakersWithLfe(const float* const* sourceInputs, float* const* outputs,
                                              uint32_t frames) {
    // The loudspeaker rows (and the motion, once per frame) come from the plain family, which
    // writes only the outputs it is given: none here.
    float* const noOutputs[kMaxChannels] = {};
    renderLoudspeakers(sourceInputs, noOutputs, frames);

    const uint32_t sources = activeSourceCount();
    const uint32_t speakers = activeSpeakerCount();
    const bool hasBus = speakers < static_cast<uint32_t>(kMaxChannels);
    if (hasBus) {
        float* bus = channelScratch[speakers];
        for (uint32_t f = 0; f < frames; ++f) {
            float sum = 0.0f;
            for (uint32_t i = 0; i < sources; ++i) {
                sum += sourceInputs[i][f];
            }
            bus[f] = sum;
        }
    }

    const uint32_t outputCount = activeOutputCount();
    for (uint32_t k = 0; k < outputCount; ++k) {
        float* out = outputs[k];
        if (out == nullptr) {
            continue;
        }
        const int32_t channel = channelMap[k];
        if (k > speakers || channel < 0 || static_cast<uint32_t>(channel) > speakers ||
            (static_cast<uint32_t>(channel) == speakers && !hasBus)) {
            std::fill_n(out, frames, 0.0f);
            continue;
        }
        const float* row = channelScratch[channel];
        if (static_cast<uint32_t>(channel) == speakers) {
            for (uint32_t f = 0; f < frames; ++f) {
                float y = crossoverFilter(lowPassCoeffs, lowPassState, row[f]);
                if (dcBlocker) {
                    y = orbivox::dcBlock(dcBlockState, y);
                }
                out[f] = lfeGain * y;
            }
            continue;
        }
        const int32_t history = static_cast<int32_t>(k); // below kMaxChannels
        for (uint32_t f = 0; f < frames; ++f) {
            out[f] = masterGain * crossoverFilter(highPassCoeffs, highPassState, history, row[f]);
        }
    }
    // A chunk that met a non-finite sample hands on fresh histories rather than poisoned ones.
    clearIfNonFinite(lowPassState);
    clearIfNonFinite(highPassState);
    clearIfNonFinite(dcBlockState);
}

} // namespace orbivox
