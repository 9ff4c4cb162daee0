// Seeded random automation: the same seed gives the same sequence of parameter writes and state
// restores on every platform, so a run can be replayed bit for bit between the same blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orbivox::validation {

// splitmix64: small, fast and fully specified (the standard library's distributions are not).
class SeededRandom {
public:
    explicit SeededRandom(uint64_t seed) : state(seed) {}
    uint64_t next();
    // 0 .. n - 1 (0 when n is 0).
    uint32_t below(uint32_t n);
    // [0, 1) with 24 random bits, exact in float.
    float unit();
    float between(float lo, float hi);
    bool chance(uint32_t percent) { return below(100) < percent; }

private:
    uint64_t state;
};

enum class ParameterKind {
    Continuous, // any value in [minimum, maximum]
    Toggle,     // minimum or maximum
    Index,      // whole numbers minimum .. maximum
};

struct ParameterSpec {
    int32_t id;
    ParameterKind kind;
    float minimum;
    float maximum;
};

enum class AutomationAction {
    SetParameter, // write value to parameter id
    SaveState,    // save the effect's state into slot id
    RestoreState, // restore the state saved in slot id (a slot never saved restores nothing)
};

struct AutomationEvent {
    AutomationAction action;
    int32_t id;
    float value;
};

struct AutomationSettings {
    uint32_t maxEventsPerBlock = 4;
    uint32_t stateSlots = 4;
    uint32_t saveRestorePercent = 2; // chance per event of a save or a restore
    uint32_t edgeValuePercent = 15;  // chance that a write hits a range end exactly
    uint32_t hostilePercent = 0;     // chance of a value outside the range, NaN or an infinity
};

// Draws the automation of one block after another from a seed.
class AutomationDriver {
public:
    AutomationDriver(uint64_t seed, std::vector<ParameterSpec> parameters, AutomationSettings settings = {});

    // The events to apply before the next block, in order (at most maxEventsPerBlock).
    std::vector<AutomationEvent> nextBlock();
    // One event.
    AutomationEvent nextEvent();

    const std::vector<ParameterSpec>& parameters() const { return specs; }

private:
    float drawValue(const ParameterSpec& spec);

    SeededRandom random;
    std::vector<ParameterSpec> specs;
    AutomationSettings settings;
};

} // namespace orbivox::validation
