#include <algorithm>

#include "binaural_tables.h"
#include "crossover_filter.h"
#include "invariants.h"

namespace orbivox::validation {

float worstFilterHeadroom() {
    static const float headroom = [] {
        float worst = 1.0f;
        // Binaural: either ear of any table entry, all 32 taps (the Audio Unit uses the first 16).
        for (int entry = 0; entry < kIrEntries; ++entry)
            for (int ear = 0; ear < 2; ++ear)
                worst = std::max(worst, impulseResponseMagnitude(hrirRow(kHrirData, entry, ear), kIrTaps));
        // LFE layouts: the main outputs pass the high-pass, the LFE output the low-pass and the DC
        // blocker, at any cutoff of the range and any sample rate up to 768 kHz, the highest a host
        // runs at. Above about 2 MHz the float coefficients of an 80 Hz section turn unstable.
        constexpr float kRates[] = {1000.0f,  4000.0f,   8000.0f,   22050.0f, 44100.0f,
                                    96000.0f, 192000.0f, 384000.0f, 768000.0f};
        for (float rate : kRates) {
            for (float cutoff = 80.0f; cutoff <= 280.0f; cutoff += 50.0f) {
                BiquadCoeffs lp, hp;
                calcCrossoverCoefs(cutoff, rate, lp, hp);
                worst = std::max(worst, biquadImpulseMagnitude(hp.a0, hp.a1, hp.a2, hp.b1, hp.b2));
                worst = std::max(worst, kDcBlockerHeadroom *
                                            biquadImpulseMagnitude(lp.a0, lp.a1, lp.a2, lp.b1, lp.b2));
            }
        }
        return worst * 1.01f;
    }();
    return headroom;
}

} // namespace orbivox::validation
