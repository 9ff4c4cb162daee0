// The VST engine revision: spread and mixdown laws, LFO, slewing, crossover coefficients, with
// the host's sample rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "binaural_tables.h"
#include "crossover_filter.h"
#include "impulse_response_switch.h"
#include "vst_engine.h"
#include "vst_format_table.h"

using namespace orbivox;

namespace {

// Brings an engine to a format in the order the steps depend on each other: the layout is loaded
// first, because the pair gains and spread gains are worked out from its loudspeakers.
void useFormat(VstEngine& e, int32_t format) {
    e.settings.outputFormat = format;
    e.applyOutputFormat();
    e.doVBAP();
    e.doSpreading();
}

} // namespace

TEST(VstSpreadLaw, OneInTheSourcesDirectionNeverBelowAHalf) {
    VstEngine e;
    // Spread 0 switches the spread signal off altogether: the gain is 0 even in the source's own
    // direction, not the lower limit of 0.5 that holds for positive spreads.
    EXPECT_EQ(e.calcSpreadGain(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(e.calcSpreadGain(3.0f, 0.0f), 0.0f);
    for (float s : {0.05f, 0.3f, 0.55f, 1.0f}) {
        EXPECT_EQ(e.calcSpreadGain(0.0f, s), 1.0f) << s;
        for (float d = 0.0f; d <= 3.1415927f; d += 0.25f) {
            const float g = e.calcSpreadGain(d, s);
            EXPECT_GE(g, 0.5f);
            EXPECT_LE(g, 1.0f);
        }
    }
    // Spread 0.55: exponent 1, linear in the distance: 1 - 0.5 * 0.9 d / pi.
    EXPECT_NEAR(e.calcSpreadGain(3.1415927f, 0.55f), 0.55f, 1e-6f);
}

TEST(VstSpreadLaw, DoSpreadingDividesByTheLoudspeakerCount) {
    VstEngine e;
    useFormat(e, kOutputFormat8chOct);
    e.settings.masterGain = 0.5f;
    e.currentSpread[0] = 0.5f;
    // The master gain and spread were changed after useFormat, so the gains must be worked out
    // again. The front loudspeaker gets 1 * 0.5 / 8 = 0.0625, and the others at least half of
    // that, 0.03125.
    e.doSpreading();
    EXPECT_EQ(e.spreadGain[0][0], (1.0f * 0.5f) / 8.0f); // the loudspeaker in the source's direction
    for (int k = 0; k < 8; ++k) {
        EXPECT_GE(e.spreadGain[0][k], 0.5f * 0.5f / 8.0f);
    }
    e.currentSpread[0] = 0.0f;
    e.doSpreading();
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(e.spreadGain[0][k], 0.0f);
    }
}

TEST(VstPairGains, InactiveSlotsKeepZeroRows) {
    VstEngine e;
    useFormat(e, kOutputFormat4chQuad);
    e.settings.sourceActive[1] = false;
    // A marker value: doSpreading passes over an inactive slot and leaves its row as it was,
    // whereas the pair gains of that slot must read zero.
    e.spreadGain[1][0] = 0.75f;
    e.doVBAP();
    e.doSpreading();
    for (float g : e.vbapGain[1]) {
        EXPECT_EQ(g, 0.0f);
    }
    EXPECT_EQ(e.spreadGain[1][0], 0.75f); // not touched
    // Slot 0 at 0 degrees between 315 and 45: equal gains.
    EXPECT_NEAR(e.vbapGain[0][0], e.vbapGain[0][3], 4e-7f);
    // The pair keeps constant power: two equal gains whose squares add up to 1 are each about
    // 0.7071.
    EXPECT_NEAR(e.vbapGain[0][0], std::sqrt(0.5f), 2e-7f);
}

TEST(VstMixdown, FrontLawRearLawAndHalving) {
    VstEngine e;
    e.settings.masterGain = 0.25f; // the mixdown gains carry no master gain
    // Each call moves the gains half of the remaining way to their target, so 40 calls leave a
    // difference far below the tolerance.
    for (int block = 0; block < 40; ++block) {
        e.calcMixdown();
    }
    EXPECT_NEAR(e.mixdownGain[0][0], 0.5f, 1e-6f);
    EXPECT_NEAR(e.mixdownGain[0][1], 0.5f, 1e-6f);
    e.effectiveAngle[0] = 3.1415927f / 2.0f;
    const float startL = e.mixdownGain[0][0];
    e.calcMixdown();
    // The law for the rear: at 90 degrees the left gain is 1.1 - 0.3 = 0.8 and the right gain is
    // the rest, 0.2. The first call from 0.5 therefore lands at 0.65.
    const float left90 = 1.1f - 0.19098593f * e.effectiveAngle[0];
    EXPECT_EQ(e.mixdownGain[0][0], (startL + left90) * 0.5f); // half-way
    for (int block = 0; block < 40; ++block) {
        e.calcMixdown();
    }
    EXPECT_NEAR(e.mixdownGain[0][0], 0.8f, 1e-6f);
    EXPECT_NEAR(e.mixdownGain[0][1], 0.2f, 1e-6f);
    // Linear front law: 30 degrees gives left 1.
    e.effectiveAngle[0] = 0.5235988f;
    // The gains are placed on the target beforehand, so a single call must leave them there. The
    // rear law gives 1.1 - 0.1 = 1 at this angle too, so the two laws meet without a jump.
    e.mixdownGain[0][0] = 1.0f;
    e.mixdownGain[0][1] = 0.0f;
    e.calcMixdown();
    EXPECT_NEAR(e.mixdownGain[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(e.mixdownGain[0][0] + e.mixdownGain[0][1], 1.0f, 1e-6f);
}

TEST(VstLfo, IncrementsFollowTheHostSampleRateAndTempo) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        VstEngine e;
        e.sampleRate = rate;
        e.settings.sourceActive[1] = true;
        e.settings.lfoRate[0] = 1.0f;
        e.settings.lfoRate[1] = 1.0f;
        e.settings.tempoSync[1] = true;
        e.calcLfoInc(120.0f);
        // Rate 1 makes one full turn in as many steps as the sample rate. The grouping of the
        // factors matters because the comparison is exact and another order could round
        // differently.
        EXPECT_EQ(e.lfoIncrement[0], ((1.0f + 1.0f) * 3.1415927f) / rate);
        // With tempo sync the increment is multiplied by beats per second, here 2 at 120 beats per
        // minute.
        EXPECT_EQ(e.lfoIncrement[1], e.lfoIncrement[0] * (120.0f / 60.0f));
    }
}

TEST(VstLfo, OffsetsWrapAndRateZeroSitsStill) {
    VstEngine e;
    e.settings.sourceActive[1] = true;
    e.settings.clockwise[0] = true;
    e.lfoIncrement[0] = 0.5f;
    e.lfoOffset[0] = 0.5f;
    e.incOffsetAngles();
    EXPECT_EQ(e.lfoOffset[0], 0.0f); // reaching exactly 0 clockwise keeps 0
    e.incOffsetAngles();
    // Clockwise motion subtracts, and a result below 0 gains a full turn: -0.5 becomes about
    // 5.783.
    EXPECT_EQ(e.lfoOffset[0], -0.5f + 6.2831855f);
    // An increment of 0 does not freeze the offset where it is: 2.0 drops back to 0 in one call.
    e.lfoIncrement[1] = 0.0f;
    e.lfoOffset[1] = 2.0f;
    e.incOffsetAngles();
    EXPECT_EQ(e.lfoOffset[1], 0.0f);
}

TEST(VstSlewing, StepsOfFivePercentThenTheTarget) {
    VstEngine e;
    useFormat(e, kOutputFormat8chOct);
    e.settings.sourceAngle[0] = 0.12f;
    e.settings.targetSpread[0] = 0.12f;
    // The angle moves by at most 0.05 radians per call and the spread by at most 0.05: 0.05, then
    // 0.10, then 0.12. The last step is shortened to land exactly on the target, since a full one
    // would overshoot to 0.15.
    e.updateAngles();
    EXPECT_EQ(e.effectiveAngle[0], 0.05f);
    EXPECT_EQ(e.currentSpread[0], 0.05f);
    e.updateAngles();
    e.updateAngles();
    EXPECT_EQ(e.effectiveAngle[0], 0.12f);
    EXPECT_EQ(e.currentSpread[0], 0.12f);
    // The shorter way round: from 0.1 to 6.2 moves down through 0.
    e.settings.sourceAngle[0] = 6.2f;
    // The angle starts at 0.12 here. Going up to 6.2 would take 6.08 radians, going down through 0
    // about 0.20, so the first step leads down to 0.07.
    e.updateAngles();
    EXPECT_FLOAT_EQ(e.effectiveAngle[0], 0.07f);
}

TEST(VstSlewing, BinauralMovesSelectTheImpulseResponse) {
    VstEngine e;
    useFormat(e, kOutputFormatBinaural);
    const float before = e.vbapGain[0][0];
    e.settings.sourceAngle[0] = 1.0f;
    e.updateAngles();
    // One response per degree, chosen by rounding the angle reached so far, not the target of 1
    // radian.
    EXPECT_EQ(e.currentIr[0], 3); // 0.05 rad is 2.86 degrees
    EXPECT_EQ(e.crossfadeCounter[0], 0);
    // A move in the binaural format changes the response and restarts the crossfade, but leaves
    // the pair gains alone.
    EXPECT_EQ(e.vbapGain[0][0], before);
}

// Slot 0 of an engine in the Binaural format, standing at a whole degree plus a fraction.
void standAt(VstEngine& e, float degrees) {
    useFormat(e, kOutputFormatBinaural);
    e.settings.sourceAngle[0] = e.effectiveAngle[0] = degrees * kVstPi / 180.0f;
    e.selectIR(degrees, 0);
}

// Renders frames of slot 0's input through the engine; returns the two ears.
std::array<std::vector<float>, 2> renderEars(VstEngine& e, const std::vector<float>& input) {
    const int32_t frames = static_cast<int32_t>(input.size());
    std::vector<float> left(input.size()), right(input.size()), silent(input.size());
    const float* in[8] = {input.data(),  silent.data(), silent.data(), silent.data(),
                          silent.data(), silent.data(), silent.data(), silent.data()};
    std::vector<std::vector<float>> rest(6, std::vector<float>(input.size()));
    float* out[8] = {left.data(),    right.data(),   rest[0].data(), rest[1].data(),
                     rest[2].data(), rest[3].data(), rest[4].data(), rest[5].data()};
    e.render(in, out, frames, 120.0f);
    return {left, right};
}

// An ear's steady output for a constant input of 1.0 at one entry, in the filter's order of sums.
float steadyValue(const VstEngine& e, int degree, int ear) {
    const float* row = hrirRow(e.hrirTable.get(), degree, ear);
    float sum = 0.0f;
    for (int k = 0; k < kVstFilterLength; ++k) {
        sum = sum + row[k] * 1.0f;
    }
    return sum;
}

TEST(VstBinaural, ConstantInputCrossesToTheNextEntryAlongAStraightLineOnBothEars) {
    // Slewing steps whose ears carry long interaural delays, growing, shrinking or steady.
    for (int from : {78, 89, 92, 267, 270, 281}) {
        SCOPED_TRACE(::testing::Message() << from << " to " << from + 1 << " degrees");
        VstEngine e;
        standAt(e, static_cast<float>(from) + 0.2f);
        renderEars(e, std::vector<float>(200, 1.0f));
        ASSERT_EQ(e.currentIr[0], from);
        e.settings.sourceAngle[0] = (static_cast<float>(from) + 1.2f) * kVstPi / 180.0f;
        e.angleUpdateCounter = kVstSlewFrames; // the next frame takes a slewing step
        const auto ears = renderEars(e, std::vector<float>(60, 1.0f));
        ASSERT_EQ(e.currentIr[0], from + 1);
        for (int ear = 0; ear < 2; ++ear) {
            const float before = steadyValue(e, from, ear);
            const float after = steadyValue(e, from + 1, ear);
            for (int n = 0; n < 60; ++n) {
                const float expected = n < 16 ? crossfade(before, after, n, 16) : after;
                ASSERT_EQ(ears[ear][n], expected) << "ear " << ear << ", frame " << n;
            }
        }
    }
}

// Largest second difference of each ear from frame `first` on.
std::array<double, 2> largestSecondDifference(const std::array<std::vector<float>, 2>& ears, size_t first) {
    std::array<double, 2> largest = {0.0, 0.0};
    for (int ear = 0; ear < 2; ++ear) {
        for (size_t f = first + 2; f < ears[ear].size(); ++f) {
            const double d = static_cast<double>(ears[ear][f]) - 2.0 * ears[ear][f - 1] + ears[ear][f - 2];
            largest[ear] = std::max(largest[ear], std::fabs(d));
        }
    }
    return largest;
}

std::vector<float> sine(size_t frames) {
    std::vector<float> x(frames);
    for (size_t f = 0; f < frames; ++f) {
        x[f] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 500.0 / 44100.0 * f));
    }
    return x;
}

TEST(VstBinaural, RotatingSourceIsAsSmoothAsAStandingOne) {
    // The loudest standing render of a 500 Hz sine over the circle...
    std::array<double, 2> standing = {0.0, 0.0};
    for (int degree = 0; degree < 360; degree += 5) {
        VstEngine e;
        standAt(e, static_cast<float>(degree));
        const auto d = largestSecondDifference(renderEars(e, sine(2000)), 100);
        standing = {std::max(standing[0], d[0]), std::max(standing[1], d[1])};
    }
    // ...against one turn at 0.5 Hz, which switches entries every degree or two.
    VstEngine e;
    standAt(e, 0.0f);
    e.settings.lfoRate[0] = 0.5f;
    const auto rotating = largestSecondDifference(renderEars(e, sine(88200)), 100);
    for (int ear = 0; ear < 2; ++ear) {
        EXPECT_LT(rotating[ear], 2.0 * standing[ear]) << "ear " << ear;
    }
}

TEST(VstCrossover, CoefficientsAtTheHostRate) {
    VstEngine e;
    e.calcCoefs(180.0f);
    // At 44.1 kHz, the figures of the crossover (within the rounding of the single-precision w).
    EXPECT_NEAR(e.lowPassCoeffs.a0, 0.00016255832f, 2e-11f);
    EXPECT_NEAR(e.lowPassCoeffs.b1, -1.9767538f, 2e-7f);
    EXPECT_NEAR(e.highPassCoeffs.a0, 0.98853952f, 2e-7f);
    EXPECT_NEAR(e.highPassCoeffs.b2, 0.97740406f, 2e-7f);
    // At 48 kHz the same normalised frequency as 180 x 44100 / 48000 Hz at 44.1 kHz: the
    // crossover sits at 180 Hz of the host's rate.
    VstEngine at48;
    at48.sampleRate = 48000.0f;
    at48.calcCoefs(180.0f);
    VstEngine scaled;
    // 180 * 44100 / 48000 is 165.375 Hz; both engines then work with the same angular step of
    // about 0.0236 radians per sample.
    scaled.calcCoefs(180.0f * 44100.0f / 48000.0f);
    EXPECT_NEAR(at48.lowPassCoeffs.a0, scaled.lowPassCoeffs.a0, 1e-9f);
    EXPECT_NEAR(at48.highPassCoeffs.b1, scaled.highPassCoeffs.b1, 1e-6f);
    EXPECT_LT(at48.lowPassCoeffs.a0, e.lowPassCoeffs.a0);
    const float w = 6.2831855f * 180.0f / 48000.0f;
    BiquadCoeffs lp{};
    BiquadCoeffs hp{};
    // The engine must match a direct call bit for bit, so w and the cosine are formed in the same
    // precision here: the subtraction in single, the cosine in double.
    crossoverCoeffs(w, std::cos(static_cast<double>(3.1415927f - w)), lp, hp);
    EXPECT_EQ(at48.lowPassCoeffs.a0, lp.a0);
    EXPECT_EQ(at48.highPassCoeffs.b1, hp.b1);
}
