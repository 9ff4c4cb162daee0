/*
 * Checks a low-pass and high-pass biquad pair and a first-order DC blocker against fixed numbers
 * and measured responses. The coefficient tests compare values directly, while the
 * CrossoverResponse fixture recomputes both filters before each test and runs signals through
 * them. History lives in state objects that the caller passes in, so each run here begins from a
 * zeroed state and depends on nothing but the samples fed to it.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "crossover_filter.h"

namespace orbivox {
namespace {

// The coefficients rest on the C library's sine and cosine, which may differ by an ulp.
::testing::AssertionResult withinOneUlp(float actual, float expected) {
    // The second argument of nextafter only gives a direction, so it must lie beyond the expected
    // value on either side: for -1.97 the upper target is about 4.95. A NaN fails all three
    // comparisons and is reported as a failure.
    if (actual == expected || actual == std::nextafter(expected, 1.0f + std::fabs(expected) * 2) ||
        actual == std::nextafter(expected, -1.0f - std::fabs(expected) * 2)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " is not within one ulp of " << expected;
}

TEST(CrossoverCoefficients, At44100HzAnd180Hz) {
    BiquadCoeffs lp{}, hp{};
    calcCrossoverCoefs(180.0f, 44100.0f, lp, hp);
    struct Case {
        const char* name;
        float actual, expected;
    };
    const Case cases[] = {
        {"lp a0", lp.a0, 0.00016255832f}, {"lp a1", lp.a1, 0.00032511665f}, {"lp a2", lp.a2, 0.00016255832f},
        {"lp b1", lp.b1, -1.9767538f},    {"lp b2", lp.b2, 0.97740406f},    {"hp a0", hp.a0, 0.98853952f},
        {"hp a1", hp.a1, -1.977079f},     {"hp a2", hp.a2, 0.98853952f},    {"hp b1", hp.b1, -1.9767538f},
        {"hp b2", hp.b2, 0.97740406f},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(withinOneUlp(c.actual, c.expected)) << c.name;
    }
    // The feed-forward part of the high-pass cancels a constant exactly.
    EXPECT_EQ(hp.a1, -2.0f * hp.a0);
    EXPECT_EQ(hp.a2, hp.a0);
    EXPECT_EQ(lp.b2, hp.b2);
}

TEST(CrossoverCoefficients, NormalisedCutoffAndBetaSteps) {
    // w and beta follow from the stated roundings; b2 is beta itself.
    const float w = static_cast<float>(180.0 * 6.283185307179586 / 44100.0);
    EXPECT_TRUE(withinOneUlp(w, 0.0256456546f));
    BiquadCoeffs lp{}, hp{};
    crossoverCoeffs(w, std::cos(3.141592653589793 - static_cast<double>(w)), lp, hp);
    EXPECT_TRUE(withinOneUlp(lp.b2, 0.977404058f));
    EXPECT_EQ(static_cast<float>(std::pow(10.0, -0.05)), 0.891250908f);
}

class CrossoverResponse : public ::testing::Test {
protected:
    void SetUp() override { calcCrossoverCoefs(180.0f, 44100.0f, lp, hp); }
    BiquadCoeffs lp{}, hp{};
};

TEST_F(CrossoverResponse, ConstantSettlesThroughTheLowPassAndVanishesThroughTheHighPass) {
    BiquadState lowState{};
    MultiBiquadState highState{};
    float low = 0.0f, high = 0.0f;
    for (int n = 0; n < 44100; ++n) {
        low = crossoverFilter(lp, lowState, 0.8f);
        high = crossoverFilter(hp, highState, 2, 0.8f);
    }
    // The gain at zero frequency divides by 1 + b1 + b2, here only about 0.00065. One ulp of b1,
    // about 1.2e-7, therefore shifts the result by nearly 2e-4 of its value, which the relative
    // tolerance has to cover.
    EXPECT_NEAR(low, 0.8f, 0.8f * 5e-4f);
    EXPECT_NEAR(high, 0.0f, 1e-6f);
}

TEST_F(CrossoverResponse, SineAtTheCutoffGainsOnePointOneTwoTwo) {
    for (bool lowPass : {true, false}) {
        BiquadState state{};
        float peak = 0.0f;
        const double step = 2.0 * 3.141592653589793 * 180.0 / 44100.0;
        for (int n = 0; n < 44100; ++n) {
            const float x = static_cast<float>(std::sin(step * n));
            const float y = crossoverFilter(lowPass ? lp : hp, state, x);
            // The first half second is left out so the start-up transient can't set the peak. One
            // cycle is 44100 / 180 = 245 samples, dense enough for the largest sample to stand in
            // for the true crest.
            if (n > 22050) {
                peak = std::max(peak, std::fabs(y));
            }
        }
        EXPECT_NEAR(peak, 1.122f, 0.002f) << (lowPass ? "low-pass" : "high-pass");
    }
}

TEST_F(CrossoverResponse, HighPassChannelsKeepSeparateHistories) {
    MultiBiquadState state{};
    crossoverFilter(hp, state, 3, 1.0f);
    crossoverFilter(hp, state, 3, 0.5f);
    for (int c = 0; c < 8; ++c) {
        if (c == 3) {
            // The newest input is in x1 and the one before it in x2.
            EXPECT_EQ(state.x1[c], 0.5f);
            EXPECT_EQ(state.x2[c], 1.0f);
            EXPECT_NE(state.y1[c], 0.0f);
            continue;
        }
        EXPECT_EQ(state.x1[c], 0.0f);
        EXPECT_EQ(state.x2[c], 0.0f);
        EXPECT_EQ(state.y1[c], 0.0f);
        EXPECT_EQ(state.y2[c], 0.0f);
    }
}

TEST(DcBlock, ConstantDecaysByPointNineNineNinePerSample) {
    DcBlockState state{};
    const float c = 0.5f;
    float expected = c;
    for (int n = 0; n < 10; ++n) {
        // Exact equality works because a constant input cancels its own previous sample, leaving
        // just the 0.999 feedback: 0.5, 0.4995, 0.4990005 and so on.
        EXPECT_EQ(dcBlock(state, c), expected) << n;
        expected = 0.999f * expected;
    }
}

TEST(DcBlock, ImpulseResponse) {
    DcBlockState state{};
    EXPECT_EQ(dcBlock(state, 1.0f), 1.0f);
    EXPECT_EQ(dcBlock(state, 0.0f), -1.0f + 0.999f);
    EXPECT_FLOAT_EQ(dcBlock(state, 0.0f), 0.999f * (-1.0f + 0.999f));
    EXPECT_EQ(0.999f, 0.9990000129f);
}

} // namespace
} // namespace orbivox
