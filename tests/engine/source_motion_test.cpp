#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine_test_support.h"
#include "panning_laws.h"

namespace orbivox {
namespace {

using test::degrees;
using test::EngineRig;

TEST(LfoIncrement, FreeAndTempoSynced) {
    const struct {
        float rate;
        bool sync;
        double tempo;
        float sampleRate;
        float expected; // radians per frame
    } cases[] = {
        // One turn per second at 48 kHz: 2 pi / 48000.
        {1.0f, false, 1.0, 48000.0f, static_cast<float>(2.0 * kPi / 48000.0)},
        {0.5f, false, 1.0, 44100.0f, static_cast<float>(kPi / 44100.0)},
        {2.0f, false, 3.0, 48000.0f, static_cast<float>(4.0 * kPi / 48000.0)}, // tempo ignored
        // Synced at 120 beats per minute (2 beats per second): two turns per second.
        {1.0f, true, 2.0, 48000.0f, static_cast<float>(4.0 * kPi / 48000.0)},
        {1.0f, true, 1.0, 48000.0f, static_cast<float>(2.0 * kPi / 48000.0)},
        {0.0f, true, 2.0, 48000.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << (c.sync ? " synced at " : " free at ") << c.tempo);
        EngineRig rig(1, 2, kOutputFormatStereoMixdown, c.sampleRate);
        rig.engine->lfoRate[0] = c.rate;
        rig.engine->tempoSync[0] = c.sync;
        rig.engine->tempo = c.tempo;
        // The fields were changed after the rig was built, so the increment has to be derived
        // again before it is read.
        rig.engine->calcLfoInc();
        EXPECT_EQ(rig.engine->lfoIncrement[0], c.expected);
    }
}

TEST(LfoIncrement, SyncedProductIsTakenInDouble) {
    // 2 x (rate x tempo) in double, not the float product of rate and 2.
    EngineRig rig(2, 2, kOutputFormatStereoMixdown, 48000.0f);
    SpatialEngine& e = *rig.engine;
    e.lfoRate[0] = e.lfoRate[1] = 0.7f;
    e.tempoSync[0] = true;
    e.tempo = 1.0;
    e.calcLfoInc();
    EXPECT_EQ(e.lfoIncrement[0], static_cast<float>(2.0 * static_cast<double>(0.7f) * kPi / 48000.0));
    // Doubling a float is exact, so 1.4f is precisely twice 0.7f and can stand for the free
    // source's rate times 2.
    EXPECT_EQ(e.lfoIncrement[1], static_cast<float>(static_cast<double>(1.4f) * kPi / 48000.0));
}

// An engine whose sources stand at rest, so that single motion steps can be observed.
struct MotionRig : EngineRig {
    // The output count stays at 8 whatever the format. Tests that set no starting state rely on
    // angle, offset and spread being 0 here.
    explicit MotionRig(uint32_t sources = 1, uint32_t format = kOutputFormat8chOct)
        : EngineRig(sources, 8, format) {}
    SpatialEngine& e() { return *engine; }
};

TEST(LfoOffset, CounterClockwiseWrapsBelowTwoPi) {
    MotionRig rig;
    SpatialEngine& e = rig.e();
    e.lfoIncrement[0] = 0.5f;
    e.lfoOffset[0] = 6.0f;
    e.incOffsetAngles();
    // 6.0 + 0.5 = 6.5 passes 2 pi (about 6.2832) and wraps to about 0.2168. The turn is subtracted
    // in double and rounded to float once, and the exact comparison depends on that.
    EXPECT_EQ(e.lfoOffset[0], static_cast<float>(static_cast<double>(6.5f) - kTwoPi));
    e.lfoOffset[0] = 1.0f;
    e.incOffsetAngles();
    EXPECT_EQ(e.lfoOffset[0], 1.5f);
}

// Clockwise offsets live in (0, 2 pi], while counter-clockwise ones live in [0, 2 pi). A clockwise
// step that lands on 0 or below therefore has a turn added.
TEST(LfoOffset, ClockwiseLivesAboveZero) {
    MotionRig rig;
    SpatialEngine& e = rig.e();
    e.clockwise[0] = true;
    // Rate 0 from offset 0: the first step turns 0 into 2 pi.
    e.lfoIncrement[0] = 0.0f;
    e.lfoOffset[0] = 0.0f;
    e.incOffsetAngles();
    EXPECT_EQ(e.lfoOffset[0], static_cast<float>(kTwoPi));
    // At rate 0 the offset then rests at 2 pi, because the second step finds a value above 0 and
    // leaves it alone.
    e.incOffsetAngles();
    EXPECT_EQ(e.lfoOffset[0], static_cast<float>(kTwoPi));
    // An offset that reaches exactly 0 becomes 2 pi.
    e.lfoIncrement[0] = 0.25f;
    e.lfoOffset[0] = 0.25f;
    e.incOffsetAngles();
    EXPECT_EQ(e.lfoOffset[0], static_cast<float>(kTwoPi));
    e.incOffsetAngles();
    EXPECT_EQ(e.lfoOffset[0], static_cast<float>(kTwoPi) - 0.25f);
}

TEST(LfoOffset, RateZeroCounterClockwiseStays) {
    MotionRig rig;
    rig.e().lfoOffset[0] = 1.25f;
    rig.e().incOffsetAngles();
    EXPECT_EQ(rig.e().lfoOffset[0], 1.25f);
}

TEST(LfoOffset, WildIncrementsNeverHang) {
    // A sample rate of 0 makes the increment infinite; the wrap must still end.
    MotionRig rig;
    SpatialEngine& e = rig.e();
    for (bool cw : {false, true}) {
        e.clockwise[0] = cw;
        // At 1e30 neighbouring floating-point values lie much further apart than 2 pi, so taking
        // off one turn changes nothing and a loop that waits for the value to drop below 2 pi
        // would not end.
        for (float inc :
             {std::numeric_limits<float>::infinity(), 1e30f, std::numeric_limits<float>::quiet_NaN()}) {
            e.lfoOffset[0] = 0.0f;
            e.lfoIncrement[0] = inc;
            e.incOffsetAngles();
            // Written as a negated >= because a comparison with NaN is false: an offset that has
            // become NaN passes, a number beyond one turn does not.
            EXPECT_FALSE(e.lfoOffset[0] >= static_cast<float>(kTwoPi) + 1e-6f);
        }
    }
}

TEST(Slewing, ShorterArcThroughZero) {
    // From 10 to 350 degrees the angle goes down through 0: 20 degrees in 70 frames.
    MotionRig rig;
    rig.params.sources[0].angle = degrees(10);
    rig.apply();
    rig.settle();
    rig.params.sources[0].angle = degrees(350);
    // The target goes straight into the engine, so the updateAngles calls below are what moves the
    // angle.
    rig.engine->sourceAngle[0] = degrees(350);
    SpatialEngine& e = rig.e();
    float previous = e.effectiveAngle[0];
    int steps = 0;
    // The limit of 1000 turns a slew that misses its target into a failed count instead of an
    // endless loop.
    while (e.effectiveAngle[0] != e.sourceAngle[0] && steps < 1000) {
        e.updateAngles();
        ++steps;
        if (steps == 1) {
            EXPECT_EQ(e.effectiveAngle[0], previous - 0.005f);
        }
        // The angle has to stay inside the 20 degree arc on either side of 0; the long way round
        // would leave it at once.
        EXPECT_TRUE(e.effectiveAngle[0] < degrees(10) || e.effectiveAngle[0] >= degrees(350));
        previous = e.effectiveAngle[0];
    }
    // 20 degrees are about 0.34907 radians, or 69.8 steps of 0.005: 69 full steps and one final
    // snap.
    EXPECT_EQ(steps, 70);
}

TEST(Slewing, StepAndSnap) {
    // A distance of up to one step is closed by a snap: 0.005 takes one step, while 0.0051 takes a
    // full step and then a snap. The third target lies one step below 0, across the wrap, and 0 is
    // already reached.
    const struct {
        float target;
        int steps;
    } cases[] = {{0.005f, 1}, {0.0051f, 2}, {-0.005f + static_cast<float>(kTwoPi), 1}, {0.0f, 0}};
    for (const auto& c : cases) {
        MotionRig rig;
        SpatialEngine& e = rig.e();
        e.sourceAngle[0] = c.target;
        int steps = 0;
        // The effective angle is held folded into one turn, so the target has to be folded before
        // the two can be equal.
        while (e.effectiveAngle[0] != foldAngle(c.target) && steps < 10) {
            e.updateAngles();
            ++steps;
        }
        EXPECT_EQ(steps, c.steps) << c.target;
    }
}

TEST(Slewing, HalfTurnGoesDownWhenPositive) {
    // A difference of exactly pi (as a float difference widened to double: >= pi) goes down.
    MotionRig rig;
    SpatialEngine& e = rig.e();
    // Rounded to float, pi comes out slightly above its double value, which puts this difference
    // on the downward side of the comparison.
    e.sourceAngle[0] = static_cast<float>(kPi);
    e.updateAngles();
    // One step down from 0 gives -0.005, which folds to about 6.2782.
    EXPECT_EQ(e.effectiveAngle[0], static_cast<float>(-0.005 + kTwoPi));
}

TEST(Slewing, SpreadCrossesItsRangeIn201Steps) {
    MotionRig rig;
    SpatialEngine& e = rig.e();
    e.targetSpread[0] = 1.0f;
    for (int step = 1; step <= 200; ++step) {
        // Marked again before each step, so that a single step without a recomputation is noticed.
        e.spreadGain[0][0] = -1.0f;
        e.updateAngles();
        ASSERT_NE(e.spreadGain[0][0], -1.0f) << "spread gains recomputed at step " << step;
    }
    EXPECT_LT(e.currentSpread[0], 1.0f);
    // 200 float additions of 0.005 stop just short of 1, so the 201st step is needed to snap onto
    // the target.
    EXPECT_NEAR(e.currentSpread[0], 0.9999992f, 2e-7f);
    e.updateAngles();
    EXPECT_EQ(e.currentSpread[0], 1.0f);
    // Down again: steps of 0.005 and a final snap to 0.
    e.targetSpread[0] = 0.0f;
    int steps = 0;
    while (e.currentSpread[0] != 0.0f && steps < 300) {
        e.updateAngles();
        ++steps;
    }
    EXPECT_EQ(steps, 201);
}

TEST(Slewing, MovingAngleRefreshesTheTableOfTheLayout) {
    // Binaural reads neither table: its mixdown gains follow once a family that reads them renders.
    const struct {
        uint32_t format;
        bool mixdownMoves;
        bool vbapMoves;
    } cases[] = {{kOutputFormatStereoMixdown, true, false},
                 {kOutputFormatBinaural, false, false},
                 {kOutputFormat3chItu, false, true},
                 {kOutputFormat8chOct, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(outputModeStrings[c.format]);
        MotionRig rig(1, c.format);
        SpatialEngine& e = rig.e();
        e.sourceAngle[0] = 1.0f;
        e.vbapGain[0][0] = -1.0f;
        e.mixdownGain[0][0] = -1.0f;
        e.spreadGain[0][0] = -1.0f;
        e.updateAngles();
        EXPECT_EQ(e.mixdownGain[0][0] != -1.0f, c.mixdownMoves);
        EXPECT_EQ(e.vbapGain[0][0] != -1.0f, c.vbapMoves);
        // The spread lobe follows the angle in every layout that reads it.
        EXPECT_EQ(e.spreadGain[0][0] != -1.0f, c.format != kOutputFormatBinaural);
    }
}

TEST(Slewing, MixdownGainsLeftByBinauralFollowBeforeTheMixdownRenders) {
    MotionRig rig(1, kOutputFormatBinaural);
    SpatialEngine& e = rig.e();
    e.sourceAngle[0] = 1.0f;
    for (int step = 0; step < 300; ++step) {
        e.updateAngles();
    }
    float expected[2];
    calcMixdownGains(e.effectiveAngle[0], e.numSources, e.masterGain, &expected[0], &expected[1]);
    EXPECT_NE(e.mixdownGain[0][0], expected[0]);
    // The format changes without a layout load (the layouts of both formats are the same).
    e.outputFormat = kOutputFormatStereoMixdown;
    const float silence[1] = {0.0f};
    const float* in[1] = {silence};
    float out[kMaxChannels][1];
    float* outs[kMaxChannels];
    for (int k = 0; k < kMaxChannels; ++k) {
        outs[k] = out[k];
    }
    e.processBlock(in, outs, 1);
    float afterFrame[2];
    calcMixdownGains(e.effectiveAngle[0], e.numSources, e.masterGain, &afterFrame[0], &afterFrame[1]);
    EXPECT_EQ(e.mixdownGain[0][0], afterFrame[0]);
    EXPECT_EQ(e.mixdownGain[0][1], afterFrame[1]);
}

// Whether a source's spread gains are those of the spread law at its rendered angle and spread.
::testing::AssertionResult spreadLobeFollows(const SpatialEngine& e, int source) {
    for (uint32_t k = 0; k < e.numSpeakers; ++k) {
        const float d = e.angularDistance(e.effectiveAngle[source], e.speakerAngle[k]);
        const float expected = e.calcSpreadGain(d, e.currentSpread[source]) * e.masterGain;
        if (e.spreadGain[source][k] != expected) {
            return ::testing::AssertionFailure()
                   << "loudspeaker " << k << ": " << e.spreadGain[source][k] << " instead of " << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(Slewing, RotatingSourceWithConstantSpread) {
    // Both the pair gains and the spread lobe follow the rotation every frame.
    MotionRig rig;
    rig.params.sources[0].spread = 0.4f;
    rig.params.sources[0].lfoRate = 2.0f;
    rig.apply();
    rig.settle();
    SpatialEngine& e = rig.e();
    for (int frame = 0; frame < 100; ++frame) {
        e.vbapGain[0][0] = e.vbapGain[0][1] = -1.0f;
        const float before = e.spreadGain[0][0];
        e.incOffsetAngles();
        EXPECT_NE(e.vbapGain[0][0] + e.vbapGain[0][1], -2.0f);
        EXPECT_NE(e.spreadGain[0][0], before);
        ASSERT_TRUE(spreadLobeFollows(e, 0)) << "frame " << frame;
    }
    // Once caught up, the source is rendered exactly at its angle plus the offset.
    EXPECT_EQ(e.effectiveAngle[0], e.sourceAngle[0] + e.lfoOffset[0]);
}

TEST(Slewing, SpreadLobePointsAtItsSourceAfterAFreshLoad) {
    // The spread settles long before the angle has glided from 0 to 180 degrees; the lobe must
    // still end up on the source, so loudspeakers mirrored about it carry the same level.
    for (uint32_t format : {kOutputFormat8chOct, kOutputFormatStereoMixdown, kOutputFormat5chItu}) {
        SCOPED_TRACE(outputModeStrings[format]);
        EngineRig rig(1, 8, format);
        rig.params.sources[0].angle = degrees(180);
        rig.params.sources[0].spread = 0.77f;
        rig.params.outputFormat = format;
        rig.apply();
        rig.settle();
        ASSERT_TRUE(rig.settled());
        const SpatialEngine& e = *rig.engine;
        EXPECT_TRUE(spreadLobeFollows(e, 0));

        const test::Rows out = rig.render(test::constantRows(1, 4, 1.0f), 4);
        const SpeakerLayout& layout = kSpeakerLayouts[format];
        // The level of the loudspeaker at a given angle (every layout here has its mirror image).
        auto levelAt = [&](int angle) {
            for (uint32_t k = 0; k < layout.numSpeakers; ++k) {
                if (layout.angleDegrees[layout.channelMap[k]] == angle) {
                    return out[k][3];
                }
            }
            ADD_FAILURE() << "no loudspeaker at " << angle;
            return 0.0f;
        };
        for (uint32_t c = 0; c < layout.numSpeakers; ++c) {
            const int angle = layout.angleDegrees[c];
            EXPECT_NEAR(levelAt(angle), levelAt((360 - angle) % 360), 1e-6f) << angle << " degrees";
        }
    }
}

TEST(Slewing, EveryStepFoldsTheAngle) {
    MotionRig rig;
    SpatialEngine& e = rig.e();
    e.sourceAngle[0] = 0.0f;
    // Starts outside the folded range, just over one full turn, to show that a step brings the
    // angle back into range.
    e.effectiveAngle[0] = static_cast<float>(kTwoPi) + 0.001f;
    e.updateAngles();
    EXPECT_GE(e.effectiveAngle[0], 0.0f);
    // The float nearest to 2 pi lies slightly above it, so a result equal to that float counts as
    // not folded.
    EXPECT_LT(static_cast<double>(e.effectiveAngle[0]), kTwoPi);
}

TEST(Slewing, NoSourcesChangeNothing) {
    MotionRig rig;
    SpatialEngine& e = rig.e();
    // Source 0 has a new angle, a new spread and a rotation pending, so anything that ignored the
    // count of 0 would show in one of the checks.
    e.numSources = 0;
    e.sourceAngle[0] = 1.0f;
    e.targetSpread[0] = 1.0f;
    e.lfoIncrement[0] = 0.1f;
    e.vbapGain[0][0] = e.spreadGain[0][0] = e.mixdownGain[0][0] = -1.0f;
    e.incOffsetAngles();
    EXPECT_EQ(e.lfoOffset[0], 0.0f);
    EXPECT_EQ(e.effectiveAngle[0], 0.0f);
    EXPECT_EQ(e.currentSpread[0], 0.0f);
    EXPECT_EQ(e.vbapGain[0][0], -1.0f);
    EXPECT_EQ(e.spreadGain[0][0], -1.0f);
    EXPECT_EQ(e.mixdownGain[0][0], -1.0f);
}

TEST(Slewing, NanAngleRecoversOnceTheSettingIsSane) {
    MotionRig rig;
    SpatialEngine& e = rig.e();
    e.sourceAngle[0] = std::numeric_limits<float>::quiet_NaN();
    e.updateAngles();
    e.sourceAngle[0] = 1.0f;
    e.updateAngles();
    // From 0, a target of 1.0 would take about 200 steps. From NaN there is no distance to slew
    // over, so the sane target is taken in a single step.
    EXPECT_EQ(e.effectiveAngle[0], 1.0f);
}

TEST(ZeroOffsetAngles, ClearsEveryOffset) {
    MotionRig rig(8);
    // Offsets start at 0, so they are filled with 2 first to make the clearing visible.
    for (float& offset : rig.e().lfoOffset) {
        offset = 2.0f;
    }
    rig.e().zeroOffsetAngles();
    for (float offset : rig.e().lfoOffset) {
        EXPECT_EQ(offset, 0.0f);
    }
}

} // namespace
} // namespace orbivox
