// The host tempos that both effects and the command line take.
#pragma once

namespace orbivox {

// Beats per minute, above 0 and at most 1000: every musical tempo, with a synced LFO's step kept
// small. Any other value, NaN included, counts as no tempo (one beat per second).
constexpr double kMaxHostTempo = 1000.0;
constexpr bool isHostTempo(double bpm) {
    return bpm > 0.0 && bpm <= kMaxHostTempo;
}

} // namespace orbivox
