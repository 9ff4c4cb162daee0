/*
 * Checks the state of a new engine and the exact arithmetic of its mix. The first test reads the
 * fresh record's fields and tables as zero. The second renders a still scene through the shared
 * rig and rebuilds the expected samples from the engine's own gain tables. Samples are compared
 * for exact equality, so the order of the float operations in the expected sums is part of what is
 * tested.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine_test_support.h"

namespace orbivox {
namespace {

// Taking the array by reference keeps its length N. T{} serves numbers, flags and pointers alike,
// and the negated comparison makes a NaN count as non-zero.
template <typename T, size_t N> bool allZero(const T (&values)[N]) {
    for (const T& v : values) {
        if (!(v == T{})) {
            return false;
        }
    }
    return true;
}

TEST(SpatialEngineRecord, StartsAtZero) {
    auto e = std::make_unique<SpatialEngine>();
    EXPECT_EQ(e->numSources, 0u);
    EXPECT_EQ(e->numOutputChannels, 0u);
    EXPECT_EQ(e->sampleRate, 0.0f);
    EXPECT_EQ(e->outputFormat, 0u);
    EXPECT_EQ(e->prevOutputFormat, 0); // -1 only once a preparation has run
    EXPECT_EQ(e->tempo, 0.0);
    EXPECT_EQ(e->numSpeakers, 0u);
    EXPECT_EQ(e->masterGain, 0.0f);
    EXPECT_EQ(e->prevMasterGain, 0.0f);
    EXPECT_EQ(e->lfeCutoff, 0.0f);
    EXPECT_FALSE(e->isStereoMixdown);
    EXPECT_FALSE(e->soloFlag);
    EXPECT_EQ(e->parameterSource, nullptr);
    EXPECT_TRUE(allZero(e->sourceAngle));
    EXPECT_TRUE(allZero(e->channelGain));
    EXPECT_TRUE(allZero(e->effectiveAngle));
    EXPECT_TRUE(allZero(e->currentSpread));
    EXPECT_TRUE(allZero(e->lfoOffset));
    EXPECT_TRUE(allZero(e->prevLfoRate));
    EXPECT_TRUE(allZero(e->prevClockwise));
    for (int i = 0; i < kMaxSources; ++i) {
        EXPECT_TRUE(allZero(e->vbapGain[i]));
        EXPECT_TRUE(allZero(e->spreadGain[i]));
        EXPECT_TRUE(allZero(e->mixdownGain[i]));
        EXPECT_EQ(e->hrirFilter[i][0], nullptr);
    }
    EXPECT_TRUE(allZero(e->hrirTable));
}

TEST(SpatialEngineRecord, MixFollowsTheFloatOrderOfTheLaws) {
    // A still scene with uneven gains and spreads: every output sample equals the family's sum
    // taken term by term in single precision, in source order.
    const float x[3] = {0.3f, -0.7f, 0.11f};
    for (uint32_t format : {kOutputFormatStereoMixdown, kOutputFormat5chPent}) {
        SCOPED_TRACE(outputModeStrings[format]);
        test::EngineRig rig(3, 5, format);
        for (int i = 0; i < 3; ++i) {
            rig.params.sources[i].angle = test::degrees(100 * i + 20);
            // The spreads are 0.15, 0.45 and 0.75, so the direct and the diffuse part both
            // contribute for each source.
            rig.params.sources[i].spread = 0.15f + 0.3f * static_cast<float>(i);
            rig.params.sources[i].gain = 0.9f - 0.2f * static_cast<float>(i);
        }
        rig.params.masterGain = 0.83f;
        rig.apply();
        // Angle and spread slew towards their settings, so they must come to rest first; otherwise
        // the gains read after the render could differ from those used during it.
        rig.settle();
        test::Rows in(3);
        for (int i = 0; i < 3; ++i) {
            in[i].assign(4, x[i]);
        }
        const test::Rows out = rig.render(in, 4);
        const SpatialEngine& e = *rig.engine;
        const float n = static_cast<float>(e.numSpeakers);
        const float m = e.masterGain;
        if (format == kOutputFormatStereoMixdown) {
            for (int side = 0; side < 2; ++side) {
                float sum = 0.0f;
                for (int i = 0; i < 3; ++i) {
                    const float s = e.currentSpread[i];
                    // The two families multiply in a different order, here x * gain * (1 - s) and
                    // below (1 - s) * x * gain. Float products depend on that order, so the two
                    // formulas cannot be merged without breaking the exact comparison.
                    sum +=
                        (x[i] * e.mixdownGain[i][side] * (1.0f - s) + s * x[i] * e.spreadGain[i][side] / n) *
                        e.channelGain[i];
                }
                // The master gain multiplies the finished sum once, not each term.
                EXPECT_EQ(out[side][3], m * sum);
            }
        } else {
            for (int k = 0; k < 5; ++k) {
                // Rendered rows are indexed by output k, but the gain tables by the channel that
                // channelMap assigns to it.
                const int c = e.channelMap[k];
                float sum = 0.0f;
                for (int i = 0; i < 3; ++i) {
                    const float s = e.currentSpread[i];
                    sum += ((1.0f - s) * x[i] * e.vbapGain[i][c] + x[i] * s * e.spreadGain[i][c] / n) *
                           e.channelGain[i];
                }
                EXPECT_EQ(out[k][3], m * sum) << "output " << k;
            }
        }
    }
}

} // namespace
} // namespace orbivox
