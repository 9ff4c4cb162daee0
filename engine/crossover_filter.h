// The LFE crossover's second-order sections and the DC blocker, as building blocks over the
// records of crossover.h so that any engine record can use them.
#pragma once

#include <cmath>
#include <cstdint>

#include "crossover.h"

namespace orbivox {

// Both sections for the normalised cutoff w (radians per sample, a float used in double
// precision). cosPiMinusW is cos(pi - w) as the caller's build forms it; the high-pass b1 is
// g times it.
void crossoverCoeffs(float w, double cosPiMinusW, BiquadCoeffs& lowPass, BiquadCoeffs& highPass);

// The Audio Unit build's coefficients for a cutoff in Hz at a sample rate in Hz.
void calcCrossoverCoefs(float cutoff, float sampleRate, BiquadCoeffs& lowPass, BiquadCoeffs& highPass);

// Render thread: one direct-form-I step, every operation in float in this order.
inline float biquadStep(const BiquadCoeffs& c, float& x1, float& x2, float& y1, float& y2, float x) {
    float y = x * c.a0 + x1 * c.a1;
    y = y + c.a2 * x2;
    y = y - c.b1 * y1;
    y = y - c.b2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

inline float crossoverFilter(const BiquadCoeffs& c, BiquadState& s, float x) {
    return biquadStep(c, s.x1, s.x2, s.y1, s.y2, x);
}

// channel 0..7 selects the history.
inline float crossoverFilter(const BiquadCoeffs& c, MultiBiquadState& s, int32_t channel, float x) {
    return biquadStep(c, s.x1[channel], s.x2[channel], s.y1[channel], s.y2[channel], x);
}

// Render thread: y = (x - x1) + 0.999 y1.
inline float dcBlock(DcBlockState& s, float x) {
    const float y = (x - s.x1) + 0.999f * s.y1;
    s.x1 = x;
    s.y1 = y;
    return y;
}

inline void clearState(BiquadState& s) {
    s = BiquadState{};
}
inline void clearState(MultiBiquadState& s) {
    s = MultiBiquadState{};
}
inline void clearState(DcBlockState& s) {
    s = DcBlockState{};
}

// A non-finite sample (a NaN or an infinity from the host, or an overflow) would stay in a
// recursive history for good and silence the channel until the next preparation. These clear a
// history that holds one, so the section starts afresh; finite histories are left untouched.
inline void clearIfNonFinite(BiquadState& s) {
    if (!std::isfinite(s.x1) || !std::isfinite(s.x2) || !std::isfinite(s.y1) || !std::isfinite(s.y2)) {
        clearState(s);
    }
}
inline void clearIfNonFinite(MultiBiquadState& s) {
    for (int c = 0; c < 8; ++c) {
        if (!std::isfinite(s.x1[c]) || !std::isfinite(s.x2[c]) || !std::isfinite(s.y1[c]) ||
            !std::isfinite(s.y2[c])) {
            s.x1[c] = s.x2[c] = s.y1[c] = s.y2[c] = 0.0f;
        }
    }
}
inline void clearIfNonFinite(DcBlockState& s) {
    if (!std::isfinite(s.x1) || !std::isfinite(s.y1)) {
        clearState(s);
    }
}

} // namespace orbivox
