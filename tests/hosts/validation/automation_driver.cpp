/*
 * Turns a seed into a repeatable stream of parameter writes, state saves and state restores.
 * nextBlock draws a count and calls nextEvent that many times; nextEvent picks a save, a restore
 * or a parameter, and drawValue picks the value to write. They share one generator, so the number
 * and order of draws are part of the sequence: adding or moving a draw shifts what follows for the
 * same seed.
 */
#include "automation_driver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace orbivox::validation {

uint64_t SeededRandom::next() {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// With n 0 nothing is drawn and the generator does not advance.
uint32_t SeededRandom::below(uint32_t n) {
    return n == 0 ? 0 : static_cast<uint32_t>(next() % n);
}

// The top 24 bits divided by 2^24, so the largest result is 16777215 / 16777216, still below 1.
float SeededRandom::unit() {
    return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f);
}

float SeededRandom::between(float lo, float hi) {
    return lo + (hi - lo) * unit();
}

AutomationDriver::AutomationDriver(uint64_t seed, std::vector<ParameterSpec> parameters,
                                   AutomationSettings settings)
    : random(seed), specs(std::move(parameters)), settings(settings) {}

float AutomationDriver::drawValue(const ParameterSpec& spec) {
    if (random.chance(settings.hostilePercent)) {
        constexpr float kHostile[] = {
            std::numeric_limits<float>::quiet_NaN(),
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(),
            -1.0e30f,
            1.0e30f,
            -1.0f,
            2.0f,
            1.0e-40f,
        };
        constexpr uint32_t kCount = sizeof(kHostile) / sizeof(kHostile[0]);
        // For a range of 80 to 280, -1 becomes 79 and 2 becomes 281. NaN equals neither and is
        // returned as it is.
        const float v = kHostile[random.below(kCount)];
        // Relative hostiles (-1, 2) sit just outside the range.
        if (v == -1.0f)
            return spec.minimum - 1.0f;
        if (v == 2.0f)
            return spec.maximum + 1.0f;
        return v;
    }
    if (random.chance(settings.edgeValuePercent))
        return random.below(2) ? spec.maximum : spec.minimum;
    switch (spec.kind) {
    case ParameterKind::Toggle:
        return random.below(2) ? spec.maximum : spec.minimum;
    case ParameterKind::Index: {
        // The clamp keeps a reversed range from converting a negative float to unsigned, which is
        // undefined. A range of 0 to 7 gives span 7, and below(8) then reaches both ends.
        const auto span = static_cast<uint32_t>(std::max(0.0f, spec.maximum - spec.minimum));
        return spec.minimum + static_cast<float>(random.below(span + 1));
    }
    case ParameterKind::Continuous:
        break;
    }
    return random.between(spec.minimum, spec.maximum);
}

AutomationEvent AutomationDriver::nextEvent() {
    if (settings.stateSlots > 0 && random.chance(settings.saveRestorePercent)) {
        const auto slot = static_cast<int32_t>(random.below(settings.stateSlots));
        const auto action = random.below(2) ? AutomationAction::SaveState : AutomationAction::RestoreState;
        return {action, slot, 0.0f};
    }
    // Needs at least one spec: below(0) would still give index 0. nextBlock checks this first, a
    // direct caller must do so itself.
    const ParameterSpec& spec = specs[random.below(static_cast<uint32_t>(specs.size()))];
    return {AutomationAction::SetParameter, spec.id, drawValue(spec)};
}

std::vector<AutomationEvent> AutomationDriver::nextBlock() {
    std::vector<AutomationEvent> events;
    if (specs.empty())
        return events;
    // below excludes its argument, so the + 1 makes the maximum reachable: 4 gives 0 to 4 events.
    const uint32_t count = random.below(settings.maxEventsPerBlock + 1);
    events.reserve(count);
    for (uint32_t n = 0; n < count; ++n)
        events.push_back(nextEvent());
    return events;
}

} // namespace orbivox::validation
