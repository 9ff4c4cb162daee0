/*
 * Tests the validation helpers themselves, without opening an effect. The automation tests run
 * drivers from fixed seeds over the ranges of sampleSpecs, so their counts repeat from run to run.
 * The invariant tests plant known samples, taps or gains and compare the result with a value
 * worked out by hand. The probe tests write into a StringProbe as a callee would, including past
 * its end into the guard zone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "automation_driver.h"
#include "invariants.h"

namespace orbivox::validation {
namespace {

// Covers each parameter kind. The last id is 10 rather than 3, so an index used in place of an id
// shows up. The hostile test relies on 0 and 280 being the outermost limits here.
std::vector<ParameterSpec> sampleSpecs() {
    return {{0, ParameterKind::Continuous, 0.0f, 1.0f},
            {1, ParameterKind::Index, 0.0f, 7.0f},
            {2, ParameterKind::Toggle, 0.0f, 1.0f},
            {10, ParameterKind::Continuous, 80.0f, 280.0f}};
}

TEST(AutomationDriver, SameSeedSameSequenceOtherSeedOther) {
    AutomationDriver a(42, sampleSpecs()), b(42, sampleSpecs()), c(43, sampleSpecs());
    bool differs = false;
    for (int block = 0; block < 200; ++block) {
        const auto ea = a.nextBlock(), eb = b.nextBlock(), ec = c.nextBlock();
        ASSERT_EQ(ea.size(), eb.size());
        for (size_t n = 0; n < ea.size(); ++n) {
            EXPECT_EQ(ea[n].action, eb[n].action);
            EXPECT_EQ(ea[n].id, eb[n].id);
            // Compares the bits, which is stricter than ==: 0.0 and -0.0 would count as different.
            EXPECT_EQ(std::memcmp(&ea[n].value, &eb[n].value, sizeof(float)), 0);
        }
        // The sizes are compared first, so ec[0] is read only when ec has as many events as ea,
        // and ea is not empty.
        differs = differs || ea.size() != ec.size() ||
                  (!ea.empty() && (ea[0].id != ec[0].id || ea[0].value != ec[0].value));
    }
    EXPECT_TRUE(differs);
}

TEST(AutomationDriver, ValuesStayInRangeAndKindUnlessHostile) {
    // At most 8 events per block, 3 state slots, 5 percent saves or restores, 20 percent range
    // ends and no hostile values.
    AutomationDriver driver(7, sampleSpecs(), {8, 3, 5, 20, 0});
    int saves = 0, restores = 0, writes = 0;
    for (int n = 0; n < 20000; ++n) {
        const AutomationEvent e = driver.nextEvent();
        if (e.action != AutomationAction::SetParameter) {
            (e.action == AutomationAction::SaveState ? saves : restores)++;
            // For a save or restore the id is a slot, 0 to 2 here, not a parameter.
            EXPECT_GE(e.id, 0);
            EXPECT_LT(e.id, 3);
            continue;
        }
        ++writes;
        for (const auto& spec : sampleSpecs()) {
            if (spec.id != e.id)
                continue;
            ASSERT_TRUE(readBackInRange(e.value, spec.minimum, spec.maximum)) << e.id << " " << e.value;
            if (spec.kind != ParameterKind::Continuous) {
                EXPECT_EQ(e.value, std::floor(e.value));
            }
            if (spec.kind == ParameterKind::Toggle) {
                EXPECT_TRUE(e.value == spec.minimum || e.value == spec.maximum);
            }
        }
    }
    EXPECT_GT(saves, 0);
    EXPECT_GT(restores, 0);
    EXPECT_GT(writes, 19000);
}

TEST(AutomationDriver, HostileModeSendsNonFiniteAndOutOfRange) {
    // With 0 state slots every event is a write, and about half of them are hostile.
    AutomationDriver driver(9, sampleSpecs(), {4, 0, 0, 0, 50});
    int nonFinite = 0, outside = 0;
    for (int n = 0; n < 2000; ++n) {
        const float v = driver.nextEvent().value;
        nonFinite += !std::isfinite(v);
        // Judged against the widest limits of all specs, not those of the parameter written. A 79
        // for the 80 to 280 range or an 8 for the 0 to 7 range is therefore not counted, while
        // -1e30 and 1e30 always are.
        outside += std::isfinite(v) && (v < 0.0f || v > 280.0f);
    }
    EXPECT_GT(nonFinite, 100);
    EXPECT_GT(outside, 50);
}

TEST(Invariants, LocatesNonFiniteAndOverBoundSamples) {
    std::vector<float> a(16, 0.5f), b(16, -0.25f);
    float* chans[] = {a.data(), b.data()};
    EXPECT_FALSE(firstNonFinite(chans, 2, 16).found());
    // A sample exactly at the bound passes.
    EXPECT_FALSE(firstAbove(chans, 2, 16, 0.5f).found());
    EXPECT_EQ(peakMagnitude(chans, 2, 16), 0.5f);
    b[9] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(firstNonFinite(chans, 2, 16).channel, 1);
    EXPECT_EQ(firstNonFinite(chans, 2, 16).frame, 9);
    b[9] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(firstAbove(chans, 2, 16, 1.0f).frame, 9);
    b[9] = 0.0f;
    // The magnitude counts, so -0.75 exceeds 0.5. Resetting b[9] first leaves this as the only
    // breach.
    a[3] = -0.75f;
    EXPECT_EQ(firstAbove(chans, 2, 16, 0.5f).frame, 3);
}

TEST(Invariants, GarbageIsNeverValidAudio) {
    std::vector<float> a(256);
    float* chans[] = {a.data()};
    fillGarbage(chans, 1, 256, 1);
    // The smallest finite garbage value has magnitude 7.5e20, so 1e20 separates garbage from real
    // audio.
    for (float v : a)
        EXPECT_FALSE(std::isfinite(v) && std::fabs(v) < 1.0e20f);
}

TEST(Invariants, ImpulseMagnitudes) {
    const float taps[] = {0.5f, -0.25f, 0.125f};
    // Magnitudes are added, so the negative tap counts as 0.25; a plain sum would give 0.375.
    EXPECT_FLOAT_EQ(impulseResponseMagnitude(taps, 3), 0.875f);
    // y = x + 0.5 y1: 1, 0.5, 0.25, ... sums to 2.
    EXPECT_NEAR(biquadImpulseMagnitude(1.0f, 0.0f, 0.0f, -0.5f, 0.0f), 2.0f, 1e-6f);
    // A pure gain.
    EXPECT_FLOAT_EQ(biquadImpulseMagnitude(0.75f, 0.0f, 0.0f, 0.0f, 0.0f), 0.75f);
}

TEST(Invariants, OutputBoundScalesWithGainsAboveOne) {
    OutputBoundInputs in;
    in.inputPeakSum = 2.0f;
    const float unit = outputBound(in);
    EXPECT_GE(unit, 2.0f);
    // All gains are 1, so the bound is 2 * 1.001 + 1e-6, about 2.002.
    EXPECT_LT(unit, 2.01f);
    in.masterGain = 3.0f;
    EXPECT_GE(outputBound(in), 18.0f);
    in.masterGain = 0.5f; // gains below one never tighten the bound below the plain sum
    EXPECT_EQ(outputBound(in), unit);
}

TEST(Invariants, FilterHeadroomCoversTheCrossoverAndTheHeadResponses) {
    // A second-order crossover at Q 1.12 overshoots, the DC blocker doubles at worst; the
    // head-related responses sum to a few units. Anything above 10 would hide real faults.
    const float headroom = worstFilterHeadroom();
    EXPECT_GT(headroom, 3.0f);
    EXPECT_LT(headroom, 10.0f);
}

// writeLength may not exceed the probe's capacity plus its guard, 8 + 64 = 72 bytes, and must be
// at least 1 when terminate is set, as the terminator replaces the last byte written.
struct ProbeCase {
    const char* name;
    size_t writeLength; // bytes written, terminator included when terminate
    bool terminate;
    bool wantOk;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

class StringProbeTest : public ::testing::TestWithParam<ProbeCase> {};

// "fits" puts its terminator in byte 7, the last one allowed. "overrun" puts it in byte 8, the
// first guard byte, so check fails on the guard before it looks for a terminator.
TEST_P(StringProbeTest, FlagsOverrunsAndMissingTerminators) {
    const ProbeCase& c = GetParam();
    StringProbe probe(8);
    std::memset(probe.data(), 'x', c.writeLength);
    if (c.terminate)
        probe.data()[c.writeLength - 1] = '\0';
    EXPECT_EQ(probe.check().empty(), c.wantOk) << probe.check();
}

INSTANTIATE_TEST_SUITE_P(Cases, StringProbeTest,
                         ::testing::Values(ProbeCase{"fits", 8, true, true},
                                           ProbeCase{"short", 3, true, true},
                                           ProbeCase{"unterminated", 8, false, false},
                                           ProbeCase{"overrun", 9, true, false},
                                           ProbeCase{"overrun_far", 40, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StringProbe, UntouchedBufferIsAllowedOnlyWhenAsked) {
    StringProbe probe(24);
    EXPECT_FALSE(probe.check().empty());
    EXPECT_TRUE(probe.check(true).empty());
    // Eight bytes with the terminator; the 16 behind it keep their fill, which check accepts once
    // a terminator is found.
    std::strcpy(probe.data(), "Orbivox");
    EXPECT_EQ(probe.text(), "Orbivox");
    EXPECT_TRUE(probe.check().empty());
}

} // namespace
} // namespace orbivox::validation
