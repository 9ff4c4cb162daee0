/*
 * Checks which derived values the engine recomputes when a setting changes, and which it leaves
 * alone. Each run first acquires the settings and then compares them, row by row, with the
 * previous ones. MarkingRig overwrites derived values between these two stages, so a mark that
 * survives the run proves that no later row touched that value. The tests also follow the slewing
 * steps that some rows take, 0.005 per step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "crossover_filter.h"
#include "engine_test_support.h"

namespace orbivox {
namespace {

using test::degrees;
using test::EngineRig;

constexpr float kMark = -7.0f;

// After the acquisition every derived value carries a mark, so whatever a later row of the change
// detection recomputes shows up as a value without it.
struct MarkingRig : EngineRig {
    explicit MarkingRig(uint32_t sources, uint32_t format = kOutputFormat8chOct)
        : EngineRig(sources, 8, format) {
        // Applying and settling first leaves nothing gliding and no pending change, so a later run
        // reacts only to what the test alters.
        apply();
        settle();
    }
    void markDerivedState() {
        // Nothing is marked yet at this point: the hook runs inside the next acquisition. It stays
        // installed, so later runs are marked afresh as well.
        params.afterAcquire = [](SpatialEngine& e) {
            for (int i = 0; i < kMaxSources; ++i) {
                std::fill(std::begin(e.vbapGain[i]), std::end(e.vbapGain[i]), kMark);
                std::fill(std::begin(e.spreadGain[i]), std::end(e.spreadGain[i]), kMark);
                e.mixdownGain[i][0] = e.mixdownGain[i][1] = kMark;
                e.lfoIncrement[i] = kMark;
            }
            e.lowPassCoeffs.a0 = kMark;
        };
    }
    SpatialEngine& e() { return *engine; }
    // These checks look at a single element, for source 0 where there is one per source; they say
    // nothing about the other sources.
    bool vbapMarked() const { return engine->vbapGain[0][0] == kMark; }
    bool spreadMarked() const { return engine->spreadGain[0][0] == kMark; }
    bool mixdownMarked() const { return engine->mixdownGain[0][0] == kMark; }
    bool incrementsMarked() const { return engine->lfoIncrement[0] == kMark; }
    bool coefficientsMarked() const { return engine->lowPassCoeffs.a0 == kMark; }
};

TEST(ChangeDetection, UnchangedSettingsRunNothing) {
    MarkingRig rig(8);
    rig.markDerivedState();
    const int before = rig.params.acquireCount;
    rig.apply();
    // The settings are acquired on every run, even when the comparison then finds nothing to do.
    EXPECT_EQ(rig.params.acquireCount, before + 1);
    EXPECT_TRUE(rig.vbapMarked());
    EXPECT_TRUE(rig.spreadMarked());
    EXPECT_TRUE(rig.mixdownMarked());
    EXPECT_TRUE(rig.incrementsMarked());
    EXPECT_TRUE(rig.coefficientsMarked());
}

TEST(ChangeDetection, MasterGainRecomputesTheThreeTables) {
    MarkingRig rig(8);
    rig.markDerivedState();
    rig.params.masterGain = 0.5f;
    rig.apply();
    EXPECT_FALSE(rig.vbapMarked());
    EXPECT_FALSE(rig.spreadMarked());
    EXPECT_FALSE(rig.mixdownMarked());
    EXPECT_TRUE(rig.incrementsMarked());
    EXPECT_TRUE(rig.coefficientsMarked());
    EXPECT_EQ(rig.e().prevMasterGain, 0.5f);
    // Every source's rows, not just the first source's.
    for (int i = 0; i < 8; ++i) {
        EXPECT_NE(rig.e().vbapGain[i][1], kMark);
        EXPECT_NE(rig.e().mixdownGain[i][1], kMark);
    }
    // A source straight at loudspeaker 0 with gain 1 has the pair gain sqrt(M), here sqrt(0.5).
    EXPECT_EQ(rig.e().vbapGain[0][0], static_cast<float>(std::sqrt(0.5)));
}

TEST(ChangeDetection, CutoffRecomputesTheCrossover) {
    MarkingRig rig(2);
    rig.markDerivedState();
    rig.params.lfeCutoff = 200.0f;
    rig.apply();
    BiquadCoeffs low{};
    BiquadCoeffs high{};
    calcCrossoverCoefs(200.0f, rig.e().sampleRate, low, high);
    EXPECT_EQ(rig.e().lowPassCoeffs.a0, low.a0);
    EXPECT_EQ(rig.e().highPassCoeffs.b1, high.b1);
    EXPECT_EQ(rig.e().prevLfeCutoff, 200.0f);
    EXPECT_TRUE(rig.vbapMarked());
    EXPECT_TRUE(rig.incrementsMarked());
}

TEST(ChangeDetection, FirstRunComputesTheCrossoverForTheDefaultCutoff) {
    // No apply follows, so building the rig must already have calculated the crossover.
    EngineRig rig(1, 6, kOutputFormat51Itu);
    BiquadCoeffs low{};
    BiquadCoeffs high{};
    calcCrossoverCoefs(rig.params.lfeCutoff, rig.engine->sampleRate, low, high);
    EXPECT_EQ(rig.engine->lowPassCoeffs.a0, low.a0);
    EXPECT_EQ(rig.engine->prevLfeCutoff, rig.params.lfeCutoff);
}

TEST(ChangeDetection, RateToZeroResetsOnlyThatOffsetBeforeTheStep) {
    MarkingRig rig(2);
    SpatialEngine& e = rig.e();
    for (int i = 0; i < 2; ++i) {
        rig.params.sources[i].lfoRate = 0.5f;
    }
    rig.apply();
    // Let both sources turn a while.
    rig.render(test::constantRows(2, 1000, 0.0f), 1000);
    const float otherOffset = e.lfoOffset[1];
    // At rate 0.5 a frame adds 2 x pi x 0.5 / 48000, about 0.000065 rad, so 1000 frames give
    // roughly 0.065.
    ASSERT_GT(e.lfoOffset[0], 0.05f);
    const float rendered = e.effectiveAngle[0];
    rig.params.sources[0].lfoRate = 0.0f;
    rig.apply();
    EXPECT_EQ(e.lfoIncrement[0], 0.0f);
    EXPECT_EQ(e.lfoOffset[0], 0.0f);
    EXPECT_EQ(e.lfoOffset[1], otherOffset);
    // Row a (source 0 is away from its set angle) takes one step, row d another, both toward the
    // set angle 0: the offset was cleared before row d's step.
    EXPECT_EQ(e.effectiveAngle[0], rendered - 0.005f - 0.005f);
}

TEST(ChangeDetection, DirectionChangeAtRateZero) {
    MarkingRig rig(1);
    SpatialEngine& e = rig.e();
    rig.params.sources[0].angle = degrees(90);
    rig.apply(); // row a: one step toward 90 degrees
    rig.markDerivedState();
    const float before = e.effectiveAngle[0];
    const float offset = e.lfoOffset[0];
    rig.params.sources[0].clockwise = true;
    rig.apply();
    // The mark makes this zero meaningful: without it, a skipped recomputation would look the
    // same.
    EXPECT_EQ(e.lfoIncrement[0], 0.0f); // recomputed
    // Only a change of rate to zero clears the offset; a change of direction keeps it, even at
    // rate 0.
    EXPECT_EQ(e.lfoOffset[0], offset);
    // Row a and row g each take one step.
    EXPECT_EQ(e.effectiveAngle[0], before + 0.005f + 0.005f);
    EXPECT_EQ(e.prevClockwise[0], true);
}

TEST(ChangeDetection, SyncChangeRecomputesIncrements) {
    MarkingRig rig(1);
    rig.params.sources[0].lfoRate = 1.0f;
    rig.apply();
    rig.markDerivedState();
    rig.e().tempo = 2.0;
    rig.params.sources[0].tempoSync = true;
    rig.apply();
    // A tempo of 2.0 doubles the synchronised rate: 2 x pi x 1 x 2 / 48000 per frame.
    EXPECT_EQ(rig.e().lfoIncrement[0], static_cast<float>(4.0 * 3.141592653589793 / 48000.0));
    EXPECT_TRUE(rig.e().prevTempoSync[0]);
}

TEST(ChangeDetection, RowAStepsOncePerSourceShortOfItsTarget) {
    // Three sources still gliding: one run takes three slewing steps for all of them.
    MarkingRig rig(3);
    for (int i = 0; i < 3; ++i) {
        rig.params.sources[i].angle = degrees(90);
    }
    rig.params.sources[2].angle = 0.0f;
    // Source 2 has reached its angle and lags in spread alone, which still counts as short of its
    // target. Three such sources make three steps of 0.005, hence 0.015 for each of them.
    rig.params.sources[2].spread = 0.5f;
    rig.apply();
    EXPECT_EQ(rig.e().effectiveAngle[0], 0.015f);
    EXPECT_EQ(rig.e().effectiveAngle[1], 0.015f);
    EXPECT_EQ(rig.e().currentSpread[2], 0.015f);
}

TEST(ChangeDetection, MixdownFlagFiresOnceOnEachSwitch) {
    MarkingRig rig(4, kOutputFormat8chOct);
    rig.params.outputFormat = kOutputFormatStereoMixdown;
    rig.markDerivedState();
    rig.apply();
    // The layout load recomputed the tables before the mark; row f recomputed increments and the
    // mixdown gains once (four sources, one run).
    EXPECT_TRUE(rig.e().isStereoMixdown);
    EXPECT_TRUE(rig.e().prevIsStereoMixdown);
    EXPECT_FALSE(rig.incrementsMarked());
    EXPECT_FALSE(rig.mixdownMarked());
    // The switch to the mixdown does not make row f touch the loudspeaker gains.
    EXPECT_TRUE(rig.vbapMarked());
    rig.params.outputFormat = kOutputFormat4chQuad;
    rig.apply();
    EXPECT_FALSE(rig.e().prevIsStereoMixdown);
    // The hook marked the increments again in this run, so leaving the mixdown recomputes them
    // just as entering it does.
    EXPECT_FALSE(rig.incrementsMarked());
    // Binaural is not the mixdown: from Quad to Binaural the flag stays clear.
    rig.params.outputFormat = kOutputFormatBinaural;
    rig.apply();
    EXPECT_TRUE(rig.incrementsMarked());
}

TEST(ChangeDetection, NoSourcesRunsOnlyTheAcquisition) {
    MarkingRig rig(1);
    rig.e().numSources = 0;
    rig.markDerivedState();
    rig.params.masterGain = 0.3f;
    rig.params.lfeCutoff = 90.0f;
    rig.params.sources[0].lfoRate = 1.0f;
    const int before = rig.params.acquireCount;
    rig.apply();
    EXPECT_EQ(rig.params.acquireCount, before + 1);
    EXPECT_EQ(rig.e().masterGain, 0.3f);
    // The previous value stays old, so the difference is still there for a later run that has
    // sources.
    EXPECT_NE(rig.e().prevMasterGain, 0.3f);
    EXPECT_TRUE(rig.coefficientsMarked());
    EXPECT_TRUE(rig.incrementsMarked());
}

TEST(ChangeDetection, NanCountsAsAChange) {
    MarkingRig rig(1);
    rig.markDerivedState();
    rig.params.lfeCutoff = std::numeric_limits<float>::quiet_NaN();
    rig.apply();
    EXPECT_FALSE(rig.coefficientsMarked());
    // NaN is unequal even to itself, so the second run, with the same cutoff, sees a change again
    // and recomputes.
    rig.markDerivedState();
    rig.apply();
    EXPECT_FALSE(rig.coefficientsMarked());
}

TEST(ChangeDetection, WithoutAParameterSourceComparesTheStoredSettings) {
    EngineRig rig(1, 8, kOutputFormat8chOct);
    SpatialEngine& e = *rig.engine;
    e.parameterSource = nullptr;
    e.masterGain = 0.25f;
    // Called directly, because without a parameter source the test writes its setting into the
    // engine and not into the rig's parameters.
    e.updateParamsIfNeeded();
    EXPECT_EQ(e.prevMasterGain, 0.25f);
    // The loudspeaker gain follows sqrt(M), and sqrt(0.25) is exactly 0.5.
    EXPECT_EQ(e.vbapGain[0][0], 0.5f);
}

} // namespace
} // namespace orbivox
