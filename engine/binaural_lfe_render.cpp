#include <algorithm>

#include "binaural_voice.h"
#include "crossover_filter.h"
#include "crossover_lanes.h"
#include "delay_class.h"
#include "delay_lanes.h"
#include "filter_class.h"
#include "fir_bank.h"
#include "loudspeaker_mix_lanes.h"
#include "panning_kernels.h"
#include "spatial_engine.h"

namespace orbivox {

static_assert(IrAngleBounds::kSources == kMaxSources, "bounds for every source");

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
    if (renderBinauralInBanks(sourceInputs, frames)) {
        writeStereoOutputs(outputs, frames);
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

namespace {

// Lanes 2i and 2i + 1 of a bank are the left and right filters of source i.
int laneOf(uint32_t source, int ear) {
    return static_cast<int>(2 * source) + ear;
}

void loadLanes(FirBank& bank, FilterClass* const (&filters)[2], uint32_t source) {
    for (int ear = 0; ear < 2; ++ear) {
        bank.setCoeffs(laneOf(source, ear), filters[ear]->getCoeffs());
        bank.setHistory(laneOf(source, ear), filters[ear]->getBuffer());
    }
}

// Hands a bank's state of one source back to its filter objects.
void storeLanes(const FirBank& bank, FilterClass* const (&filters)[2], uint32_t source) {
    float history[FirBank::kMaxTaps];
    for (int ear = 0; ear < 2; ++ear) {
        bank.copyHistory(laneOf(source, ear), history);
        filters[ear]->setBuffer(history);
        filters[ear]->setPointer(bank.pointer());
    }
}

// Rows of the lanes' outputs, one per frame, weighted by their sources' gains and summed in
// source order into the ears: one routine per source count, so that the sums run unrolled.
template <uint32_t Sources>
void mixRowsOf(const float* rows, uint32_t frames, const float* laneGains, float masterGain, float divisor,
               float* left, float* right) {
    for (uint32_t n = 0; n < frames; ++n) {
        const float* ears = rows + static_cast<size_t>(n) * FirBank::kLanes;
        float weighted[FirBank::kLanes];
        for (int lane = 0; lane < FirBank::kLanes; ++lane) {
            weighted[lane] = ears[lane] * laneGains[lane];
        }
        float sumL = 0.0f;
        float sumR = 0.0f;
        for (uint32_t i = 0; i < Sources; ++i) {
            sumL += weighted[laneOf(i, kLeftEar)];
            sumR += weighted[laneOf(i, kRightEar)];
        }
        left[n] = (sumL * masterGain) / divisor;
        right[n] = (sumR * masterGain) / divisor;
    }
}

using MixRows = void (*)(const float*, uint32_t, const float*, float, float, float*, float*);
// Entry n - 1 for n sources.
constexpr MixRows kMixRows[kMaxSources] = {mixRowsOf<1>, mixRowsOf<2>, mixRowsOf<3>, mixRowsOf<4>,
                                           mixRowsOf<5>, mixRowsOf<6>, mixRowsOf<7>, mixRowsOf<8>};

bool blendsRunning(const SpatialEngine& e, uint32_t sources) {
    for (uint32_t i = 0; i < sources; ++i) {
        if (e.crossfadeCounter[i] < e.crossfadeLength) {
            return true;
        }
    }
    return false;
}

} // namespace

// The binaural family with the sixteen current filters side by side in hrirBank and the
// filters of blending sources in previousHrirBank. Each lane's sum is its filter's, and every
// object is handed its state back where the family's own steps read it (before a switch, at the
// end of a blend and of the chunk), so the output and the objects are those of the per-frame
// routine. Returns false, having done nothing, when the filters do not share one length and
// position (only filters set up around the preparation differ), leaving the chunk to that routine.
bool SpatialEngine::renderBinauralInBanks(const float* const* sourceInputs, uint32_t frames) {
    const uint32_t sources = activeSourceCount();
    if (sources == 0) {
        return false;
    }
    const int taps = hrirFilter[0][0]->getLength();
    const int pointer = hrirFilter[0][0]->getPointer();
    const int lineLength = itdDelay[0][0]->getLength();
    const int linePointer = itdDelay[0][0]->getPointer();
    if (taps < 1 || taps > FirBank::kMaxTaps || lineLength < 1 || lineLength > DelayLanes::kMaxLength) {
        return false;
    }
    for (uint32_t i = 0; i < sources; ++i) {
        for (int ear = 0; ear < 2; ++ear) {
            if (itdDelay[i][ear]->getLength() != lineLength ||
                itdDelay[i][ear]->getPointer() != linePointer) {
                return false;
            }
            const FilterClass& current = *hrirFilter[i][ear];
            const FilterClass& previous = *previousHrirFilter[i][ear];
            if (current.getLength() != taps || current.getPointer() != pointer ||
                previous.getLength() != taps ||
                (crossfadeCounter[i] < crossfadeLength && previous.getPointer() != pointer)) {
                return false;
            }
        }
    }
    FirBank& bank = hrirBank;
    FirBank& previousBank = previousHrirBank;
    // Every lane read below is loaded below; a bank is cleared only when the tap count changes.
    if (bank.taps() != taps) {
        bank.reset(taps);
    }
    if (previousBank.taps() != taps) {
        previousBank.reset(taps);
    }
    bank.setPointer(pointer);
    DelayLanes& lines = itdLanes;
    lines.reset(lineLength, linePointer);
    for (uint32_t i = 0; i < sources; ++i) {
        loadLanes(bank, hrirFilter[i], i);
        lines.load(laneOf(i, kLeftEar), *itdDelay[i][kLeftEar]);
        lines.load(laneOf(i, kRightEar), *itdDelay[i][kRightEar]);
        if (crossfadeCounter[i] < crossfadeLength) {
            loadLanes(previousBank, previousHrirFilter[i], i);
        }
        irAngleBounds.follow(static_cast<int>(i), currentIr[i]);
    }

    const BinauralTables tables = binauralTablesOf(*this);
    const float divisor = static_cast<float>(sources);
    float* left = channelScratch[0];
    float* right = channelScratch[1];
    float laneGains[FirBank::kLanes] = {};
    for (uint32_t i = 0; i < sources; ++i) {
        laneGains[laneOf(i, kLeftEar)] = channelGain[i];
        laneGains[laneOf(i, kRightEar)] = channelGain[i];
    }
    const MixRows mixRows = kMixRows[sources - 1];
    // The frames since the last switch or blend wait in a run and pass the lines and the bank at
    // once: nothing changes a filter or a delay between them.
    alignas(64) float runOut[FirBank::kRunFrames][FirBank::kLanes];
    const float* runInputs[FirBank::kLanes] = {};
    uint32_t runStart = 0;
    uint32_t runFrames = 0;
    const auto renderRun = [&] {
        if (runFrames == 0) {
            return;
        }
        for (uint32_t i = 0; i < sources; ++i) {
            runInputs[laneOf(i, kLeftEar)] = sourceInputs[i] + runStart;
            runInputs[laneOf(i, kRightEar)] = sourceInputs[i] + runStart;
        }
        lines.processRun(runInputs, static_cast<int>(runFrames), bank.runInput());
        bank.processRun(static_cast<int>(runFrames), &runOut[0][0]);
        mixRows(&runOut[0][0], runFrames, laneGains, masterGain, divisor, left + runStart, right + runStart);
        runFrames = 0;
    };
    float lineIn[FirBank::kLanes] = {};
    float in[FirBank::kLanes] = {};
    float previousIn[FirBank::kLanes] = {};
    float out[FirBank::kLanes];
    float previousOut[FirBank::kLanes];
    int32_t degrees[kMaxSources];
    bool blends = blendsRunning(*this, sources);
    bool still = false;
    for (uint32_t f = 0; f < frames; ++f) {
        // Where the step is skipped, the angles are those the last frame's switches saw.
        const bool stepped = !still;
        still = still || stepMotion();
        // A frame that switches or blends is one on its own; a still one can do neither but blend.
        bool event = blends;
        // Where every angle stays within its entry's bounds, no source needs rounding.
        const bool rounded = stepped && !irAngleBounds.allWithin(effectiveAngle, sources);
        for (uint32_t i = 0; i < sources && rounded; ++i) {
            degrees[i] = irAngleBounds.entryOf(static_cast<int>(i), effectiveAngle[i]);
            event = event || (degrees[i] != currentIr[i] && degrees[i] >= 0 && degrees[i] < kIrEntries);
        }
        if (!event) {
            runStart = runFrames == 0 ? f : runStart;
            if (++runFrames == static_cast<uint32_t>(FirBank::kRunFrames)) {
                renderRun();
            }
            continue;
        }
        renderRun();
        bool blending = false;
        for (uint32_t i = 0; i < sources; ++i) {
            const int32_t degree = rounded ? degrees[i] : currentIr[i];
            if (degree != currentIr[i] && degree >= 0 && degree < kIrEntries) {
                // The switch copies and aligns the objects' histories: they take the bank's first.
                storeLanes(bank, hrirFilter[i], i);
                lines.store(laneOf(i, kLeftEar), *itdDelay[i][kLeftEar]);
                lines.store(laneOf(i, kRightEar), *itdDelay[i][kRightEar]);
                switchImpulseResponse(binauralVoiceOf(*this, i), tables, degree);
                irAngleBounds.follow(static_cast<int>(i), degree);
                loadLanes(bank, hrirFilter[i], i);
                loadLanes(previousBank, previousHrirFilter[i], i);
                lines.setDelay(laneOf(i, kLeftEar), itdDelay[i][kLeftEar]->getDelay());
                lines.setDelay(laneOf(i, kRightEar), itdDelay[i][kRightEar]->getDelay());
            }
            const float x = sourceInputs[i][f];
            lineIn[laneOf(i, kLeftEar)] = x;
            lineIn[laneOf(i, kRightEar)] = x;
            if (crossfadeCounter[i] < crossfadeLength) {
                previousIn[laneOf(i, kLeftEar)] = previousItdDelay[i][kLeftEar]->doDelay(x);
                previousIn[laneOf(i, kRightEar)] = previousItdDelay[i][kRightEar]->doDelay(x);
                blending = true;
            }
        }
        lines.process(lineIn, in);
        if (blending) {
            previousBank.setPointer(bank.pointer());
            previousBank.process(previousIn, previousOut);
        }
        bank.process(in, out);
        for (uint32_t i = 0; i < sources; ++i) {
            if (crossfadeCounter[i] < crossfadeLength) {
                for (int ear = 0; ear < 2; ++ear) {
                    const int lane = laneOf(i, ear);
                    out[lane] = orbivox::crossfade(previousOut[lane], out[lane], crossfadeCounter[i],
                                                   crossfadeLength);
                }
                ++crossfadeCounter[i];
                if (crossfadeCounter[i] >= crossfadeLength) {
                    storeLanes(previousBank, previousHrirFilter[i], i); // the previous pair stops here
                }
            }
        }
        mixRows(out, 1, laneGains, masterGain, divisor, left + f, right + f);
        blends = blendsRunning(*this, sources);
    }
    renderRun();
    for (uint32_t i = 0; i < sources; ++i) {
        storeLanes(bank, hrirFilter[i], i);
        lines.store(laneOf(i, kLeftEar), *itdDelay[i][kLeftEar]);
        lines.store(laneOf(i, kRightEar), *itdDelay[i][kRightEar]);
        if (crossfadeCounter[i] < crossfadeLength) {
            storeLanes(previousBank, previousHrirFilter[i], i);
        }
    }
    return true;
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
        sumRows(sourceInputs, sources, channelScratch[speakers], frames);
    }

    // The high-passed outputs run side by side, one lane per output index (their history); the
    // one output of the LFE bus rides in its own lane through the low-pass.
    const float* rows[kMaxChannels] = {};
    float* laneOutputs[kMaxChannels] = {};
    uint32_t lfeOutputs[kMaxChannels];
    uint32_t lfeCount = 0;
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
        if (static_cast<uint32_t>(channel) == speakers) {
            lfeOutputs[lfeCount++] = k;
        }
        rows[k] = channelScratch[channel];
        laneOutputs[k] = out;
    }
    CrossoverLanes lanes = {highPassCoeffs,
                            lowPassCoeffs,
                            &highPassState,
                            &lowPassState,
                            dcBlocker ? &dcBlockState : nullptr,
                            masterGain,
                            lfeGain,
                            static_cast<uint32_t>(kMaxChannels)};
    if (lfeCount == 1) {
        lanes.lfeLane = lfeOutputs[0];
    } else {
        // Only a map written around loadLayout feeds several outputs from the bus: they share
        // one low-pass history, one output after the other.
        for (uint32_t j = 0; j < lfeCount; ++j) {
            const uint32_t k = lfeOutputs[j];
            float* out = laneOutputs[k];
            for (uint32_t f = 0; f < frames; ++f) {
                float y = crossoverFilter(lowPassCoeffs, lowPassState, rows[k][f]);
                if (dcBlocker) {
                    y = orbivox::dcBlock(dcBlockState, y);
                }
                out[f] = lfeGain * y;
            }
            rows[k] = nullptr;
            laneOutputs[k] = nullptr;
        }
    }
    crossoverInLanes(lanes, rows, laneOutputs, frames);
    // A chunk that met a non-finite sample hands on fresh histories rather than poisoned ones.
    clearIfNonFinite(lowPassState);
    clearIfNonFinite(highPassState);
    clearIfNonFinite(dcBlockState);
}

} // namespace orbivox
