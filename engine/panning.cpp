/*
 * Fills the per-source gain tables from the rendered angle and spread, not from their targets.
 * loadLayout rebuilds all three after installing the speaker angles, while updateAngles refreshes
 * only those a motion step affects. A changed masterGain reaches the tables only when they are
 * recomputed.
 */
#include "panning_laws.h"
#include "spatial_engine.h"

namespace orbivox {

void SpatialEngine::calcVBAPGains(float theta, float speakerA, float speakerB, float* gainA,
                                  float* gainB) const {
    orbivox::calcVBAPGains(theta, speakerA, speakerB, masterGain, gainA, gainB);
}

float SpatialEngine::angularDistance(float a, float b) const {
    // Qualified because the member hides the free function; without it this would call itself.
    return orbivox::angularDistance(a, b);
}

float SpatialEngine::calcSpreadGain(float distance, float spread) const {
    return orbivox::calcSpreadGain(distance, spread);
}

void SpatialEngine::doVBAP() {
    const uint32_t sources = activeSourceCount();
    const uint32_t outputs = activeOutputCount();
    // At most two gains per source are written below, so the former pair must be cleared first. A
    // NaN angle matches no pair and stays silent.
    for (uint32_t i = 0; i < sources; ++i) {
        for (uint32_t c = 0; c < outputs; ++c) {
            vbapGain[i][c] = 0.0f;
        }
    }
    const uint32_t n = activeSpeakerCount();
    if (n == 0) {
        return;
    }
    const float* s = speakerAngle;
    for (uint32_t i = 0; i < sources; ++i) {
        const float theta = foldAngle(effectiveAngle[i]);
        // The first bracketing pair in index order wins; the last loudspeaker pairs with the first.
        for (uint32_t k = 0; k < n; ++k) {
            if (k < n - 1) {
                if (s[k] <= theta && theta < s[k + 1]) {
                    calcVBAPGains(theta, s[k], s[k + 1], &vbapGain[i][k], &vbapGain[i][k + 1]);
                    break;
                }
            } else if (theta >= s[n - 1] || theta < s[0]) {
                calcVBAPGains(theta, s[n - 1], s[0], &vbapGain[i][n - 1], &vbapGain[i][0]);
            }
        }
    }
}

void SpatialEngine::calcMixdown() {
    const uint32_t sources = activeSourceCount();
    for (uint32_t i = 0; i < sources; ++i) {
        // The divisor is the uncapped numSources. One source at pi gets 0.5 on each side, two
        // sources there 0.25 each.
        calcMixdownGains(foldAngle(effectiveAngle[i]), numSources, masterGain, &mixdownGain[i][0],
                         &mixdownGain[i][1]);
    }
}

void SpatialEngine::doSpreading() {
    const uint32_t sources = activeSourceCount();
    const uint32_t n = activeSpeakerCount();
    for (uint32_t i = 0; i < sources; ++i) {
        // The law of calcSpreadGain with its exponent taken once per source.
        const float spread = currentSpread[i];
        // At spread 0 the exponent is only a placeholder, since the gain is forced to 0. At 0.55
        // it is 1, giving 0.5 at distance 0 and 0.05 at pi, before masterGain.
        const double exponent = spread == 0.0f ? 0.0 : spreadExponent(spread);
        for (uint32_t k = 0; k < n; ++k) {
            const float d = orbivox::angularDistance(effectiveAngle[i], speakerAngle[k]);
            const float gain = spread == 0.0f ? 0.0f : spreadGainWithExponent(d, exponent);
            spreadGain[i][k] = gain * masterGain;
        }
    }
}

} // namespace orbivox
