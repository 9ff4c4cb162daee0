/*
 * Checks which state prepare() builds or clears and which settings outlive it. A rig is already
 * prepared once it is constructed, so each explicit prepare() call here is a repeated one. Those
 * tests first put recognisable values into the engine or its parameters, call prepare() and then
 * look for what was reset and what was kept.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "binaural_tables.h"
#include "delay_class.h"
#include "engine_test_support.h"
#include "filter_class.h"

namespace orbivox {
namespace {

using test::EngineRig;
using test::Rows;
using test::testSignals;

// Copies the coefficients, so that comparisons go by value and not by pointer.
std::vector<float> coeffsOf(const FilterClass* f) {
    return std::vector<float>(f->getCoeffs(), f->getCoeffs() + f->getLength());
}

TEST(Preparation, LoadsTheFrontPairAndLeavesEverySourceIdle) {
    EngineRig rig(3, 2, kOutputFormatBinaural);
    SpatialEngine& e = *rig.engine;
    EXPECT_EQ(e.numSources, 3u);
    EXPECT_EQ(e.firLength, 16);
    EXPECT_EQ(e.crossfadeLength, 16);
    EXPECT_EQ(std::vector<float>(e.hrirTable, e.hrirTable + kHrirTableSize),
              std::vector<float>(kHrirData, kHrirData + kHrirTableSize));
    EXPECT_EQ(std::vector<int32_t>(e.itdTable, e.itdTable + kItdTableSize),
              std::vector<int32_t>(kItdData.begin(), kItdData.end()));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e.currentIr[i], 0);
        // One more than the crossfade length of 16, which means that no crossfade is running.
        EXPECT_EQ(e.crossfadeCounter[i], 17);
        EXPECT_EQ(e.channelGain[i], 1.0f);
        EXPECT_EQ(e.effectiveAngle[i], 0.0f);
        EXPECT_EQ(e.lfoOffset[i], 0.0f);
        for (int ear = 0; ear < 2; ++ear) {
            ASSERT_NE(e.hrirFilter[i][ear], nullptr);
            // Each ear gets its own 16 coefficients from table row 0, the response that currentIr
            // names.
            EXPECT_EQ(coeffsOf(e.hrirFilter[i][ear]),
                      std::vector<float>(hrirRow(e.hrirTable, 0, ear), hrirRow(e.hrirTable, 0, ear) + 16));
            EXPECT_EQ(e.itdDelay[i][ear]->getDelay(), 9);
            EXPECT_EQ(e.itdDelay[i][ear]->getLength(), 32);
            // The previous pair stays as created: a pass-through without delay.
            std::vector<float> unit(16, 0.0f);
            // A single 1 in the first coefficient returns the input unchanged.
            unit[0] = 1.0f;
            EXPECT_EQ(coeffsOf(e.previousHrirFilter[i][ear]), unit);
            EXPECT_EQ(e.previousItdDelay[i][ear]->getDelay(), 0);
        }
    }
    // Only the three sources asked for have filters; the pointers above them are null and must not
    // be followed.
    for (int i = 3; i < kMaxSources; ++i) {
        EXPECT_EQ(e.hrirFilter[i][0], nullptr);
    }
}

TEST(Preparation, SecondPreparationStartsTheBinauralStateAfresh) {
    EngineRig rig(2, 2, kOutputFormatBinaural);
    SpatialEngine& e = *rig.engine;
    rig.params.sources[0].angle = test::degrees(100);
    rig.apply();
    rig.render(testSignals(2, 500), 500);
    // Makes sure the render really left response 0, since otherwise the reset checked below would
    // prove nothing.
    ASSERT_NE(e.currentIr[0], 0);
    e.prepare(2);
    for (int ear = 0; ear < 2; ++ear) {
        const FilterClass* f = e.hrirFilter[0][ear];
        // Both the write position and the samples must be cleared, or the tail of the old signal
        // would sound in the next render.
        EXPECT_EQ(f->getPointer(), 0);
        EXPECT_EQ(std::vector<float>(f->getBuffer(), f->getBuffer() + 16), std::vector<float>(16, 0.0f));
        EXPECT_EQ(e.itdDelay[0][ear]->getDelay(), 9);
    }
    EXPECT_EQ(e.currentIr[0], 0);
    EXPECT_EQ(e.crossfadeCounter[0], 17);
    EXPECT_EQ(e.sourceAngle[0], test::degrees(100)); // the setting survives
}

TEST(Preparation, SmallerSourceCountKeepsTheHigherSourcesSettings) {
    EngineRig rig(4, 2, kOutputFormatBinaural);
    SpatialEngine& e = *rig.engine;
    rig.params.sources[3].gain = 0.25f;
    rig.params.sources[3].angle = test::degrees(45);
    rig.apply();
    // Differs from the 45 degrees in the parameters, so the check below can tell a kept value from
    // one reset to 0 or copied from the setting.
    e.effectiveAngle[3] = test::degrees(30);
    FilterClass* const kept = e.hrirFilter[3][0];
    e.prepare(2);
    EXPECT_EQ(e.numSources, 2u);
    // The filter of a source above the new count stays the same object, neither freed nor
    // replaced.
    EXPECT_EQ(e.hrirFilter[3][0], kept);
    EXPECT_EQ(e.channelGain[3], 0.25f);
    EXPECT_EQ(e.effectiveAngle[3], test::degrees(30));
}

TEST(Preparation, ReloadsTheLayoutOfAnUnchangedFormat) {
    EngineRig rig(1, 6, kOutputFormat51Dts);
    SpatialEngine& e = *rig.engine;
    // Spoils the layout while the format stays the same. A load made only on a change of format
    // would leave these values in place.
    e.numSpeakers = 2;
    e.channelMap[5] = 0;
    e.prepare(1);
    EXPECT_EQ(e.numSpeakers, 5u);
    // Channel 5 is the LFE bus, which follows the five loudspeakers.
    EXPECT_EQ(e.channelMap[5], 5);
    EXPECT_EQ(e.prevOutputFormat, static_cast<int32_t>(kOutputFormat51Dts));
}

TEST(Preparation, ClearsEveryCrossoverHistory) {
    // Stereo Mixdown has two loudspeakers, yet all eight high-pass histories start afresh.
    EngineRig rig(1, 8, kOutputFormatStereoMixdown);
    SpatialEngine& e = *rig.engine;
    for (int c = 0; c < 8; ++c) {
        // Fills all eight histories, so a reset that stopped at numSpeakers would leave channels 2
        // to 7 at 1.
        e.highPassState.x1[c] = e.highPassState.x2[c] = e.highPassState.y1[c] = e.highPassState.y2[c] = 1.0f;
    }
    e.lowPassState = BiquadState{1.0f, 1.0f, 1.0f, 1.0f};
    e.dcBlockState = DcBlockState{1.0f, 1.0f};
    e.prepare(1);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(e.highPassState.x1[c], 0.0f) << c;
        EXPECT_EQ(e.highPassState.x2[c], 0.0f) << c;
        EXPECT_EQ(e.highPassState.y1[c], 0.0f) << c;
        EXPECT_EQ(e.highPassState.y2[c], 0.0f) << c;
    }
    EXPECT_EQ(e.lowPassState.y1, 0.0f);
    EXPECT_EQ(e.lowPassState.x2, 0.0f);
    EXPECT_EQ(e.dcBlockState.x1, 0.0f);
    EXPECT_EQ(e.dcBlockState.y1, 0.0f);
}

TEST(Preparation, KeepsBlockDcAsTheParametersHoldIt) {
    EngineRig rig(1, 6, kOutputFormat51Itu);
    rig.params.afterAcquire = [](SpatialEngine& e) { e.dcBlocker = true; };
    // There is no apply() before this call, so prepare() itself has to end with the flag as the
    // hook sets it.
    rig.engine->prepare(1);
    EXPECT_TRUE(rig.engine->dcBlocker);
    EXPECT_FALSE(rig.engine->prevSolo);
}

TEST(Preparation, ResetsTheEditSlotBookkeeping) {
    EngineRig rig(3, 2, kOutputFormatStereoMixdown);
    SpatialEngine& e = *rig.engine;
    // Gives each field a value other than its reset value, so that a missed reset shows.
    e.prevSelectedSource = 2;
    e.prevSolo = true;
    e.prevMute[1] = true;
    e.lfoOffset[2] = 1.0f;
    e.currentSpread[1] = 0.3f;
    // Matches the spread set in the engine above, so 0.3 is the right result after preparation,
    // while the LFO offset goes back to 0.
    rig.params.sources[1].spread = 0.3f;
    e.prepare(3);
    EXPECT_EQ(e.prevSelectedSource, 0);
    EXPECT_FALSE(e.prevSolo);
    EXPECT_FALSE(e.prevMute[1]);
    EXPECT_EQ(e.lfoOffset[2], 0.0f);
    EXPECT_EQ(e.currentSpread[1], 0.3f);
}

} // namespace
} // namespace orbivox
