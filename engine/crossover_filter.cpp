/*
 * Derives the crossover's low-pass and high-pass coefficients from a cutoff and runs single
 * samples through the sections. SpatialEngine stores the coefficients apart from the histories, so
 * calcCoefs must run before filter gives meaningful output, and a new cutoff carries on from the
 * old histories.
 */
#include "crossover_filter.h"

#include <cmath>

#include "spatial_engine.h"

namespace orbivox {

void crossoverCoeffs(float wf, double cosPiMinusW, BiquadCoeffs& lowPass, BiquadCoeffs& highPass) {
    const double w = wf;
    const float d = static_cast<float>(std::pow(10.0, -0.05));
    const float k = static_cast<float>(static_cast<double>(d) * 0.5 * std::sin(w));
    const float beta = (1.0f - k) / (1.0f + k);
    const double g = static_cast<double>(1.0f + beta);
    const double q = g * 0.25;
    const double cosW = std::cos(w);

    // At 0 Hz the a terms sum to g * (1 - cosW), as does 1 + b1 + b2, so the low-pass passes a
    // constant at gain 1. The high-pass a terms cancel there.
    lowPass.a0 = static_cast<float>((1.0 - cosW) * q);
    lowPass.a1 = static_cast<float>((g * 0.5) * (1.0 - cosW));
    lowPass.a2 = static_cast<float>((1.0 - cosW) * q);
    lowPass.b1 = static_cast<float>(-g * cosW);
    lowPass.b2 = beta;

    highPass.a0 = static_cast<float>((cosW + 1.0) * q);
    highPass.a1 = static_cast<float>((cosW + 1.0) * (g * -0.5));
    highPass.a2 = static_cast<float>((cosW + 1.0) * q);
    highPass.b1 = static_cast<float>(g * cosPiMinusW);
    highPass.b2 = beta;
}

void calcCrossoverCoefs(float cutoff, float sampleRate, BiquadCoeffs& lowPass, BiquadCoeffs& highPass) {
    // For example, 100 Hz at 48000 Hz gives w of about 0.0131.
    const float w = static_cast<float>(static_cast<double>(cutoff) * 6.283185307179586 / sampleRate);
    crossoverCoeffs(w, std::cos(3.141592653589793 - static_cast<double>(w)), lowPass, highPass);
}

} // namespace orbivox

namespace orbivox {

// Any thread that sets parameters or initialises; the hand-over to the renderer is the caller's.
void SpatialEngine::calcCoefs(float cutoff) {
    calcCrossoverCoefs(cutoff, sampleRate, lowPassCoeffs, highPassCoeffs);
}

// Render thread only. Channels outside 0..7 fall back to history 0.
float SpatialEngine::filter(float input, bool isLfe, int32_t channel) {
    // The low-pass has a single history, so channel is ignored here.
    if (isLfe) {
        return crossoverFilter(lowPassCoeffs, lowPassState, input);
    }
    if (channel < 0 || channel >= kMaxChannels) {
        channel = 0;
    }
    return crossoverFilter(highPassCoeffs, highPassState, channel, input);
}

float SpatialEngine::dcBlock(float input) {
    return orbivox::dcBlock(dcBlockState, input);
}

} // namespace orbivox
