// The VST render loops' sums over runs of frames, with the frames side by side in vector lanes
// and the instruction set chosen at run time. Each output sample is summed over its sources in
// the order given, with the operations of the per-frame loops, so every instruction set gives the
// per-frame result bit for bit. Rows that the kernels read (all but the inputs of
// stageSpeakerTerms) hold kVstChunkFrames floats, whatever the run's length.
#pragma once

#include <cstdint>

#include "crossover.h"
#include "vst_parameters.h"

namespace orbivox {

// The terms that one output row sums, one per source in slot order.
struct LaneTerms {
    int32_t count;
    const float* direct[8]; // loudspeakers: the staged (1 - s) x; mixdown: the input x
    const float* spread[8]; // loudspeakers: the staged x s; mixdown: the input x
    float directGain[8];    // pair gain (loudspeakers) or mixdown gain
    float spreadGain[8];
    float spreadAmount[8]; // mixdown only: s (the loudspeaker rows carry it in the staged terms)
    float gain[8];         // channel gain
};

// direct[f] = (1 - s) x[f] and spread[f] = x[f] s.
void stageSpeakerTerms(const float* x, float s, float* direct, float* spread, int32_t frames);

// row[f] = scale * sum of ((direct[f] directGain) + (spread[f] spreadGain) / n) gain, or the plain
// sum when scale is null.
void mixSpeakerRow(const LaneTerms& terms, float n, const float* scale, float* row, int32_t frames);

// row[f] = scale * sum of ((x[f] directGain) (1 - s) + ((x[f] spreadGain) s) / n) gain.
void mixMixdownRow(const LaneTerms& terms, float n, float scale, float* row, int32_t frames);

// A run of frames of the loudspeaker layouts with an LFE channel, with the loudspeakers side by
// side in lanes: per frame each loudspeaker's sum (as mixSpeakerRow's, over terms' sources in
// order, with pairRow and spreadRow holding each source's eight gains), its high-pass section
// (history entry c for loudspeaker c), times scale into rows[c]; then the LFE bus through the
// low-pass and, when blockDc, the DC blocker, times lfeScale into rows[speakers]. Null rows are
// computed and not written.
struct CrossoverMix {
    LaneTerms terms;
    const float* pairRow[8];
    const float* spreadRow[8];
    float n;
    int32_t speakers; // 1..8
    BiquadCoeffs highPass;
    BiquadCoeffs lowPass;
    bool blockDc;
    float scale;
    float lfeScale;
};
void mixWithCrossover(const CrossoverMix& mix, MultiBiquadState& highPassState, BiquadState& lowPassState,
                      DcBlockState& dcBlockState, const float* bus, float* const* rows, int32_t frames);

// out[t] = sum over k = 0 .. taps - 1 of coeffs[k] * line[taps + t - k], from 0.0 in tap order,
// for t below frames: a FIR filter over a run of inputs, line holding the taps inputs before the
// run (oldest first) and then the run's own (taps + kVstChunkFrames floats). Each output is
// FilterClass::doFilter's sum.
void firRun(const float* coeffs, int32_t taps, const float* line, float* out, int32_t frames);

// current[t] = crossfade(previous[t], current[t], counter + t, length) for t below frames.
void crossfadeRun(const float* previous, float* current, int32_t counter, int32_t length, int32_t frames);

// out[t] = scale * the sum of rows[i][t] * gains[i] over i in order, from 0.
void weightedSum(const float* const* rows, const float* gains, int32_t count, float scale, float* out,
                 int32_t frames);

// How advanceOffsets moves a slot's LFO offset.
enum LfoLane : int32_t { kLfoIdle = 0, kLfoCounterClockwise = 1, kLfoClockwise = 2 };

// One slot's LFO offset after one sample frame: clockwise down by the increment, wrapping while
// below 0, else up, wrapping while at or above 2 pi; 0 when the increment is 0.
inline float lfoStep(float offset, float increment, bool clockwise) {
    if (clockwise) {
        offset -= increment;
        while (offset < 0.0f) {
            offset += kVstTwoPi;
        }
    } else {
        offset += increment;
        while (offset >= kVstTwoPi) {
            offset -= kVstTwoPi;
        }
    }
    return increment == 0.0f ? 0.0f : offset;
}

// The eight LFO offsets moved on by frames sample frames, each slot as frames calls of the per-frame
// step would: clockwise slots go down by their increment and wrap while below 0, the others go up
// and wrap while at or above 2 pi, a slot whose increment is 0 sits at 0; idle slots keep theirs.
void advanceOffsets(float* offset, const float* increment, const int32_t* mode, int32_t frames);

} // namespace orbivox
