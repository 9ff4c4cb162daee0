// The VST render loops' sums over runs of frames, with the frames side by side in vector lanes
// and the instruction set chosen at run time. Each output sample is summed over its sources in
// the order given, with the operations of the per-frame loops, so every instruction set gives the
// per-frame result bit for bit.
#pragma once

#include <cstdint>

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

// row[f] = the plain sum of rows[i][f] over i in order, from 0.
void sumRows(const float* const* rows, int32_t count, float* row, int32_t frames);

// The name of the instruction set the sums run on now.
const char* laneTargetName();

} // namespace orbivox
