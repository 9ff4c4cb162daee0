#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine_test_support.h"
#include "panning_laws.h"

namespace orbivox {
namespace {

using test::degrees;
using test::EngineRig;
using test::ulpDistance;

// An engine at rest with its sources placed directly at their angles and spreads.
struct PlacedEngine {
    EngineRig rig;
    PlacedEngine(uint32_t sources, uint32_t format, float master = 1.0f, uint32_t outputs = 8)
        : rig(sources, outputs, format) {
        rig.params.masterGain = master;
        rig.apply();
    }
    SpatialEngine& e() { return *rig.engine; }
    void place(uint32_t source, float angle, float spread = 0.0f) {
        e().effectiveAngle[source] = angle;
        e().currentSpread[source] = spread;
    }
};

TEST(PairGains, SourceOnTheFirstLoudspeakerOfThePair) {
    for (float master : {1.0f, 0.5f, 0.25f}) {
        float a = -1.0f;
        float b = -1.0f;
        calcVBAPGains(degrees(45), degrees(45), degrees(135), master, &a, &b);
        EXPECT_EQ(a, static_cast<float>(std::sqrt(static_cast<double>(master))));
        EXPECT_EQ(b, 0.0f);
    }
}

TEST(PairGains, PowerNormalisedBetweenTheLoudspeakers) {
    // Between 0 and 35 degrees at master 0.64: gainA^2 + gainB^2 = 0.64 and the nearer speaker
    // gets more.
    float a = 0.0f;
    float b = 0.0f;
    calcVBAPGains(degrees(10), degrees(0), degrees(35), 0.64f, &a, &b);
    EXPECT_NEAR(static_cast<double>(a) * a + static_cast<double>(b) * b, 0.64, 1e-6);
    EXPECT_GT(a, b);
    EXPECT_GT(b, 0.0f);
}

TEST(PairGains, MemberUsesTheEngineMasterGain) {
    PlacedEngine p(1, kOutputFormat4chQuad, 0.5f);
    float a = 0.0f;
    float b = 0.0f;
    p.e().calcVBAPGains(degrees(45), degrees(45), degrees(135), &a, &b);
    EXPECT_EQ(a, static_cast<float>(std::sqrt(0.5)));
}

TEST(DoVbap, QuadSourceAtFrontSharesTheFrontPair) {
    for (float master : {1.0f, 0.5f}) {
        PlacedEngine p(1, kOutputFormat4chQuad, master);
        p.place(0, 0.0f);
        p.e().doVBAP();
        const float half = static_cast<float>(std::sqrt(master / 2.0));
        // Internal channels: 0 = 45, 1 = 135, 2 = 225, 3 = 315 degrees.
        EXPECT_LE(ulpDistance(p.e().vbapGain[0][0], half), 1);
        EXPECT_LE(ulpDistance(p.e().vbapGain[0][3], half), 1);
        EXPECT_EQ(p.e().vbapGain[0][1], 0.0f);
        EXPECT_EQ(p.e().vbapGain[0][2], 0.0f);
    }
}

TEST(DoVbap, SourceOnALoudspeaker) {
    // On loudspeaker k below the last: (k, k + 1) with the whole gain on k; on the last: the
    // wrap-around pair (last, first) with the whole gain on the last.
    for (uint32_t format = 2; format < kNumOutputFormats; ++format) {
        const SpeakerLayout& layout = kSpeakerLayouts[format];
        PlacedEngine p(1, format, 0.25f);
        for (uint32_t k = 0; k < layout.numSpeakers; ++k) {
            SCOPED_TRACE(testing::Message() << outputModeStrings[format] << " loudspeaker " << k);
            p.place(0, degrees(layout.angleDegrees[k]));
            p.e().doVBAP();
            for (uint32_t c = 0; c < 8; ++c) {
                EXPECT_EQ(p.e().vbapGain[0][c], c == k ? 0.5f : 0.0f);
            }
        }
    }
}

TEST(DoVbap, WrapAroundPairBeyondTheLastLoudspeaker) {
    // 5.0 layout (0, 30, 110, 250, 330): 350 degrees pans between 330 (index 4) and 0 (index 0).
    PlacedEngine p(1, kOutputFormat5chItu);
    p.place(0, degrees(350));
    p.e().doVBAP();
    EXPECT_GT(p.e().vbapGain[0][4], 0.0f);
    EXPECT_GT(p.e().vbapGain[0][0], p.e().vbapGain[0][4]);
    for (int c = 1; c < 4; ++c) {
        EXPECT_EQ(p.e().vbapGain[0][c], 0.0f);
    }
    // A source at 0 degrees takes the pair (0, 30) with everything on the centre.
    p.place(0, 0.0f);
    p.e().doVBAP();
    EXPECT_EQ(p.e().vbapGain[0][0], 1.0f);
    EXPECT_EQ(p.e().vbapGain[0][1], 0.0f);
}

TEST(DoVbap, FoldsTheAngleWithoutChangingIt) {
    PlacedEngine p(1, kOutputFormat8chOct);
    const float unfolded = degrees(90) + static_cast<float>(kTwoPi);
    p.place(0, unfolded);
    p.e().doVBAP();
    EXPECT_EQ(p.e().effectiveAngle[0], unfolded);
    EXPECT_GT(p.e().vbapGain[0][2], 0.99f);
}

TEST(DoVbap, ClearsEveryColumnBelowTheOutputCount) {
    // "5.1-ch AES/ITU" with 8 outputs: columns 5 (the LFE bus) to 7 are cleared as well.
    PlacedEngine p(2, kOutputFormat51Itu);
    for (auto& row : p.e().vbapGain) {
        std::fill(std::begin(row), std::end(row), 9.0f);
    }
    p.place(0, degrees(30));
    p.place(1, degrees(200));
    p.e().doVBAP();
    for (int i = 0; i < 2; ++i) {
        for (int c = 5; c < 8; ++c) {
            EXPECT_EQ(p.e().vbapGain[i][c], 0.0f);
        }
    }
    // Rows of sources at or above numSources are left alone.
    EXPECT_EQ(p.e().vbapGain[2][0], 9.0f);
}

TEST(DoVbap, NoSourcesWritesNothing) {
    PlacedEngine p(1, kOutputFormat8chOct);
    p.e().numSources = 0;
    p.e().vbapGain[0][0] = 9.0f;
    p.e().mixdownGain[0][0] = 9.0f;
    p.e().spreadGain[0][0] = 9.0f;
    p.e().doVBAP();
    p.e().calcMixdown();
    p.e().doSpreading();
    EXPECT_EQ(p.e().vbapGain[0][0], 9.0f);
    EXPECT_EQ(p.e().mixdownGain[0][0], 9.0f);
    EXPECT_EQ(p.e().spreadGain[0][0], 9.0f);
}

TEST(Mixdown, FrontAndRearLaws) {
    const struct {
        float angle;
        float left;
        float right;
        float tolerance;
    } cases[] = {
        // Front law: the floats of 30 and 330 degrees are not exactly mirror images, so the two
        // halves differ in the last places.
        {0.0f, 0.70710678f, 0.70710678f, 3e-7f},
        // The float of 30 degrees lies just above 30 degrees and takes the rear law already.
        {degrees(30), 1.0f, 0.0f, 1e-8f},
        {degrees(90), 0.8f, 0.2f, 0.0f},
        // The float of pi lies just above pi, so left ends one ulp below 0.5.
        {degrees(180), std::nextafter(0.5f, 0.0f), 0.5f, 0.0f},
        {degrees(270), 0.2f, 0.8f, 1e-7f},
        {degrees(330), 0.0f, 1.0f, 1e-7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        PlacedEngine p(1, kOutputFormatStereoMixdown);
        p.place(0, c.angle);
        p.e().calcMixdown();
        if (c.tolerance == 0.0f) {
            EXPECT_EQ(p.e().mixdownGain[0][0], c.left);
            EXPECT_EQ(p.e().mixdownGain[0][1], c.right);
        } else {
            EXPECT_NEAR(p.e().mixdownGain[0][0], c.left, c.tolerance);
            EXPECT_NEAR(p.e().mixdownGain[0][1], c.right, c.tolerance);
        }
    }
}

TEST(Mixdown, FrontPairIsThirtyAndThreeHundredThirtyDegrees) {
    EXPECT_EQ(kMixdownFrontLeft, degrees(30));
    EXPECT_EQ(kMixdownFrontRight, degrees(330));
    // Just inside the front bounds the pair gains are those of the loudspeaker pair.
    PlacedEngine p(1, kOutputFormatStereoMixdown, 0.5f);
    p.place(0, 0.5235987f);
    p.e().calcMixdown();
    float a = 0.0f;
    float b = 0.0f;
    calcVBAPGains(0.5235987f, kMixdownFrontLeft, kMixdownFrontRight, 0.5f, &a, &b);
    EXPECT_EQ(p.e().mixdownGain[0][0], a);
    EXPECT_EQ(p.e().mixdownGain[0][1], b);
    EXPECT_LE(ulpDistance(a, static_cast<float>(std::sqrt(0.5))), 1);
}

TEST(Mixdown, DividedByTheSourceCount) {
    PlacedEngine one(1, kOutputFormatStereoMixdown);
    PlacedEngine two(2, kOutputFormatStereoMixdown);
    for (float angle : {0.0f, degrees(90), degrees(180)}) {
        one.place(0, angle);
        two.place(0, angle);
        one.e().calcMixdown();
        two.e().calcMixdown();
        EXPECT_EQ(two.e().mixdownGain[0][0], one.e().mixdownGain[0][0] / 2.0f);
        EXPECT_EQ(two.e().mixdownGain[0][1], one.e().mixdownGain[0][1] / 2.0f);
    }
}

TEST(Mixdown, OnlyTheFrontLawCarriesTheMasterGain) {
    PlacedEngine p(1, kOutputFormatStereoMixdown, 0.25f);
    p.place(0, degrees(20));
    p.e().calcMixdown();
    const double front = std::hypot(p.e().mixdownGain[0][0], p.e().mixdownGain[0][1]);
    EXPECT_NEAR(front, 0.5, 1e-6);
    p.place(0, degrees(90));
    p.e().calcMixdown();
    EXPECT_EQ(p.e().mixdownGain[0][0], 0.8f);
    EXPECT_EQ(p.e().mixdownGain[0][1], 0.2f);
}

TEST(SpreadLaw, AngularDistanceWraps) {
    // 20 degrees, less what the float subtraction near 2 pi cancels.
    EXPECT_NEAR(angularDistance(degrees(10), degrees(350)), degrees(20), 1e-6f);
    EXPECT_EQ(angularDistance(degrees(350), degrees(10)), angularDistance(degrees(10), degrees(350)));
    EXPECT_EQ(angularDistance(degrees(90), degrees(45)), degrees(90) - degrees(45));
    EXPECT_EQ(angularDistance(1.0f, 1.0f), 0.0f);
    PlacedEngine p(1, kOutputFormat8chOct);
    EXPECT_EQ(p.e().angularDistance(degrees(10), degrees(350)), angularDistance(degrees(10), degrees(350)));
}

TEST(SpreadLaw, SpreadZeroGivesNothing) {
    for (float d : {0.0f, 1.0f, 3.0f}) {
        EXPECT_EQ(calcSpreadGain(d, 0.0f), 0.0f);
    }
}

TEST(SpreadLaw, HalfInTheSourcesDirection) {
    for (float s : {0.01f, 0.3f, 0.55f, 1.0f}) {
        EXPECT_EQ(calcSpreadGain(0.0f, s), 0.5f);
    }
}

TEST(SpreadLaw, LinearAtSpreadPointFiftyFive) {
    // Exponent exactly 1: 0.5 (1 - 0.9 d / pi), from 0.5 to 0.05 at the opposite side.
    const float quarter = static_cast<float>(kPi / 2.0);
    // The float of pi lies above pi, so the opposite side gets a little less than 0.05.
    EXPECT_EQ(calcSpreadGain(static_cast<float>(kPi), 0.55f), 0.049999986f);
    EXPECT_EQ(calcSpreadGain(quarter, 0.55f), 0.275f);
}

TEST(SpreadLaw, AlmostFlatAtFullSpread) {
    // Exponent 1.5^9 = 38.443359375: the opposite loudspeaker still gets 0.5 (1 - 0.9^38.44).
    const float opposite = calcSpreadGain(static_cast<float>(kPi), 1.0f);
    EXPECT_LE(ulpDistance(opposite, static_cast<float>(0.5 * (1.0 - std::pow(0.9, 38.443359375)))), 1);
    EXPECT_GT(opposite, 0.49f);
}

TEST(SpreadLaw, NarrowLobeAtSmallSpread) {
    // Exponent about 1.5^-11: 20 degrees away the gain has already fallen from 0.5 to about 0.013.
    EXPECT_NEAR(calcSpreadGain(degrees(20), 0.0001f), 0.013f, 0.001f);
    EXPECT_LT(calcSpreadGain(static_cast<float>(kPi), 0.0001f), calcSpreadGain(degrees(20), 0.0001f));
}

// Spreads that share a slot of the exponent memo each get their own exponent, whatever the order.
TEST(SpreadLaw, EachSpreadKeepsItsOwnExponentInTheMemo) {
    PlacedEngine p(1, kOutputFormat8chOct);
    const auto slot = SpatialEngine::spreadExponentSlot;
    const float first = 0.3f;
    float sharing = std::nextafter(first, 1.0f);
    while (slot(sharing) != slot(first)) {
        sharing = std::nextafter(sharing, 1.0f);
    }
    ASSERT_LT(sharing, 1.0f);
    for (float s : {first, sharing, first, 0.55f, sharing, 1.0f, first}) {
        EXPECT_EQ(p.e().cachedSpreadExponent(s), spreadExponent(s)) << s;
    }
}

TEST(DoSpreading, CarriesTheMasterGainAndSkipsTheLfeColumn) {
    PlacedEngine p(1, kOutputFormat51Itu, 0.5f);
    p.e().spreadGain[0][5] = 9.0f;
    p.place(0, degrees(30), 0.55f);
    p.e().doSpreading();
    EXPECT_EQ(p.e().spreadGain[0][1], 0.25f); // on the 30-degree loudspeaker: 0.5 x 0.5
    EXPECT_EQ(p.e().spreadGain[0][5], 9.0f);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(p.e().spreadGain[0][k],
                  calcSpreadGain(angularDistance(degrees(30), p.e().speakerAngle[k]), 0.55f) * 0.5f);
    }
    p.place(0, degrees(30), 0.0f);
    p.e().doSpreading();
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(p.e().spreadGain[0][k], 0.0f);
    }
}

TEST(AngleFolding, IntoZeroToTwoPi) {
    const float twoPiFloat = static_cast<float>(kTwoPi); // just above 2 pi
    EXPECT_EQ(foldAngle(1.0f), 1.0f);
    EXPECT_EQ(foldAngle(twoPiFloat), static_cast<float>(static_cast<double>(twoPiFloat) - kTwoPi));
    EXPECT_EQ(foldAngle(-1.0f), static_cast<float>(-1.0 + kTwoPi));
    EXPECT_EQ(foldAngle(3.0f * twoPiFloat + 1.0f) < twoPiFloat, true);
    // Negative zero is not below zero; a tiny negative angle lands on the float of 2 pi.
    EXPECT_TRUE(std::signbit(foldAngle(-0.0f)));
    EXPECT_EQ(foldAngle(-1e-9f), twoPiFloat);
}

TEST(AngleFolding, EndsForAnyValue) {
    // Angles too large for a 2 pi step to change them are reduced all the same, and non-finite
    // values come back as NaN instead of looping for ever.
    for (float huge : {1e30f, -1e30f, std::numeric_limits<float>::max()}) {
        const float folded = foldAngle(huge);
        EXPECT_GE(folded, 0.0f) << huge;
        EXPECT_LE(static_cast<double>(folded), kTwoPi + 1e-6) << huge;
    }
    EXPECT_TRUE(std::isnan(foldAngle(std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(foldAngle(-std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(foldAngle(std::numeric_limits<float>::quiet_NaN())));
}

} // namespace
} // namespace orbivox
