// Coefficient and history records of the LFE crossover and the DC blocker.
#pragma once

namespace orbivox {

// Second-order section, normalised so that the leading denominator coefficient is 1.
struct BiquadCoeffs {
    float a0, a1, a2, b1, b2;
};

// Direct-form-I history: the last two inputs and the last two outputs.
struct BiquadState {
    float x1, x2, y1, y2;
};

// One history per channel index 0..7.
struct MultiBiquadState {
    float x1[8], x2[8], y1[8], y2[8];
};

struct DcBlockState {
    float x1, y1;
};

} // namespace orbivox
