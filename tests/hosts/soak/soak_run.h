// The soak run: renders audio in every format in turn while another thread automates every
// parameter at random and now and then saves and restores the state, checking every block; and
// the lockstep replay that renders the same seeded automation twice, applied between the same
// blocks from another thread and from the render thread, for a bit-for-bit comparison.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effect_under_test.h"

namespace orbivox::validation {

struct SoakReport {
    double secondsRendered = 0.0;
    uint64_t blocks = 0;
    uint64_t automationEvents = 0;
    uint64_t restores = 0;
    uint32_t formatsVisited = 0;
    float peakOutput = 0.0f;
    std::vector<std::string> failures; // empty when every check held
};

struct SoakOptions {
    double seconds = 8.0; // of audio, spread evenly over the formats
    uint64_t seed = 1;
};

// The input of block number n: a different tone per source, with a loud burst every few seconds
// and silent stretches, all within +-1.
void soakInput(uint64_t firstFrame, double sampleRate, float* const* inputs, int32_t sources, int32_t frames);

SoakReport runSoak(EffectUnderTest& effect, const SoakOptions& options);

// Renders the seeded automation over blocks of seeded sizes, every format in turn; returns the
// concatenated output. threaded: the events are applied by a second thread between the blocks.
std::vector<float> renderLockstep(EffectUnderTest& effect, uint64_t seed, double seconds, bool threaded,
                                  std::vector<std::string>& failures);

// Seconds of audio for the soak: ORBIVOX_SOAK_SECONDS when set, else the given default.
double soakSecondsFromEnvironment(double fallback);

} // namespace orbivox::validation
