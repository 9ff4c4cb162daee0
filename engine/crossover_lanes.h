// The LFE layouts' crossover over one chunk, one lane per output index, compiled for every
// instruction set the build dispatches to: every lane does the float operations of biquadStep
// (and of dcBlock) in their order, so each output is bit for bit the per-frame one.
#pragma once

#include <cstdint>

#include "crossover.h"

namespace orbivox {

struct CrossoverLanes {
    BiquadCoeffs highPass;
    BiquadCoeffs lowPass;
    MultiBiquadState* highPassState;
    BiquadState* lowPassState;
    DcBlockState* dcBlockState; // null: the LFE lane passes no DC blocker
    float masterGain;
    float lfeGain;
    uint32_t lfeLane; // 8 or more: no lane carries the LFE bus
};

// For every lane k (0..7) whose row and output are both given and every frame f:
// outputs[k][f] = masterGain * biquadStep(highPass, history k of highPassState, rows[k][f]);
// the lane lfeLane instead runs rows[k][f] through the low-pass and its history lowPassState,
// then through dcBlock with dcBlockState when one is given, and outputs lfeGain times that.
// Lanes without a row or an output run nothing and keep their histories.
void crossoverInLanes(const CrossoverLanes& c, const float* const* rows, float* const* outputs,
                      uint32_t frames);

} // namespace orbivox
