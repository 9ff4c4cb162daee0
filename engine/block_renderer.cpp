#include <algorithm>

#include "denormal_guard.h"
#include "loudspeaker_mix_lanes.h"
#include "panning_kernels.h"
#include "spatial_engine.h"
#include "speaker_layouts.h"

namespace orbivox {

// Render thread only. Allocates, frees, locks and throws nothing: the mix runs in the fixed scratch
// rows of the record, chunk by chunk, and every family works frame by frame, so a block rendered in
// chunks is identical to the same block rendered in one go.
void SpatialEngine::processBlock(const float* const* inputs, float* const* outputs, uint32_t frames) {
    DenormalGuard denormals;
    const uint32_t sources = activeSourceCount();
    const uint32_t outputCount = activeOutputCount();

    std::fill_n(silentInput, std::min(frames, kMaxChunkFrames), 0.0f);

    // Input selection: with solo only the selected source is heard (unless it is muted).
    const float* selected[kMaxSources] = {};
    for (uint32_t i = 0; i < sources; ++i) {
        const bool heard =
            soloFlag ? (static_cast<int32_t>(i) == selectedSource && !sourceMute[i]) : !sourceMute[i];
        selected[i] = heard && inputs != nullptr ? inputs[i] : nullptr;
    }

    for (uint32_t offset = 0; offset < frames; offset += kMaxChunkFrames) {
        const uint32_t chunk = std::min(frames - offset, kMaxChunkFrames);
        const float* chunkInputs[kMaxSources] = {};
        float* chunkOutputs[kMaxChannels] = {};
        for (uint32_t i = 0; i < sources; ++i) {
            chunkInputs[i] = selected[i] != nullptr ? selected[i] + offset : silentInput;
        }
        for (uint32_t k = 0; k < outputCount; ++k) {
            chunkOutputs[k] = outputs != nullptr && outputs[k] != nullptr ? outputs[k] + offset : nullptr;
        }

        if (outputFormat >= kNumOutputFormats) {
            // No family renders such a value: the motion stands still and every output is silent,
            // so nothing stale from earlier blocks is heard.
            silenceOutputs(chunkOutputs, 0, chunk);
            continue;
        }
        switch (kSpeakerLayouts[outputFormat].family) {
        case RenderFamily::StereoMixdown:
            renderStereoMixdown(chunkInputs, chunkOutputs, chunk);
            break;
        case RenderFamily::Binaural:
            renderBinaural(chunkInputs, chunkOutputs, chunk);
            break;
        case RenderFamily::Loudspeakers:
            renderLoudspeakers(chunkInputs, chunkOutputs, chunk);
            break;
        case RenderFamily::LoudspeakersWithLfe:
            renderLoudspeakersWithLfe(chunkInputs, chunkOutputs, chunk);
            break;
        }
    }
}

void SpatialEngine::renderStereoMixdown(const float* const* sourceInputs, float* const* outputs,
                                        uint32_t frames) {
    followBinauralMotion();
    const uint32_t sources = activeSourceCount();
    const float n = static_cast<float>(numSpeakers);
    float* left = channelScratch[0];
    float* right = channelScratch[1];
    uint32_t f = 0;
    for (; f < frames && !stepMotion(); ++f) {
        alignas(32) float x[kMaxSources] = {};
        for (uint32_t i = 0; i < sources; ++i) {
            x[i] = sourceInputs[i][f];
        }
        mixStereoFrame(sources, x, currentSpread, channelGain, mixdownGain, spreadGain, n, left + f,
                       right + f);
    }
    if (f < frames) {
        // The motion stands still from frame f on (its step a fixed point), and so do the gains.
        const float* x[kMaxSources];
        for (uint32_t i = 0; i < sources; ++i) {
            x[i] = sourceInputs[i] + f;
        }
        float* const rows[2] = {left + f, right + f};
        mixStereoFrames(sources, x, currentSpread, channelGain, mixdownGain, spreadGain, n, rows, frames - f);
    }
    writeStereoOutputs(outputs, frames);
}

void SpatialEngine::followBinauralMotion() {
    if (mixdownStale) {
        calcMixdown();
    }
    if (spreadStale) {
        doSpreading();
    }
}

void SpatialEngine::renderLoudspeakers(const float* const* sourceInputs, float* const* outputs,
                                       uint32_t frames) {
    followBinauralMotion();
    const uint32_t sources = activeSourceCount();
    const float n = static_cast<float>(numSpeakers);
    const uint32_t speakers = activeSpeakerCount();
    float* scratchRows[kMaxChannels];
    for (uint32_t c = 0; c < speakers; ++c) {
        scratchRows[c] = channelScratch[c];
    }
    const MixLoudspeakerFrameRoutine mixFrame = mixLoudspeakerFrameRoutine();
    uint32_t f = 0;
    for (; f < frames && !stepMotion(); ++f) {
        // Each loudspeaker sums the sources in index order. All eight columns run side by side in
        // vector lanes; only the layout's loudspeakers are kept.
        mixFrame(sources, sourceInputs, f, currentSpread, channelGain, vbapGain, spreadGain, n, speakers,
                 scratchRows);
    }
    if (f < frames) {
        // The motion stands still from frame f on (its step a fixed point), and so do the gains.
        const float* x[kMaxSources];
        for (uint32_t i = 0; i < sources; ++i) {
            x[i] = sourceInputs[i] + f;
        }
        float* rows[kMaxChannels];
        for (uint32_t c = 0; c < speakers; ++c) {
            rows[c] = channelScratch[c] + f;
        }
        mixLoudspeakerFrames(sources, x, currentSpread, channelGain, vbapGain, spreadGain, n, speakers, rows,
                             frames - f);
    }
    const uint32_t outputCount = activeOutputCount();
    for (uint32_t k = 0; k < outputCount; ++k) {
        float* out = outputs[k];
        if (out == nullptr) {
            continue;
        }
        if (k >= speakers) {
            std::fill_n(out, frames, 0.0f);
            continue;
        }
        const uint32_t channel = static_cast<uint32_t>(channelMap[k]);
        if (channel >= speakers) {
            // Only a map written around loadLayout can point elsewhere; such an output stays silent.
            std::fill_n(out, frames, 0.0f);
            continue;
        }
        scaleRow(masterGain, channelScratch[channel], out, frames);
    }
}

void SpatialEngine::writeStereoOutputs(float* const* outputs, uint32_t frames) {
    const uint32_t outputCount = activeOutputCount();
    silenceOutputs(outputs, 2, frames);
    const float* rows[2] = {channelScratch[0], channelScratch[1]};
    const uint32_t targets[2] = {0, rightOutputIndex};
    for (int side = 0; side < 2; ++side) {
        if (targets[side] >= outputCount || outputs[targets[side]] == nullptr) {
            continue;
        }
        scaleRow(masterGain, rows[side], outputs[targets[side]], frames);
    }
}

void SpatialEngine::silenceOutputs(float* const* outputs, uint32_t first, uint32_t frames) const {
    const uint32_t outputCount = activeOutputCount();
    for (uint32_t k = first; k < outputCount; ++k) {
        if (outputs[k] != nullptr) {
            std::fill_n(outputs[k], frames, 0.0f);
        }
    }
}

} // namespace orbivox
