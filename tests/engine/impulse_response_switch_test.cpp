/*
 * Tests how a source moves between impulse responses as its angle changes. An angle is rounded to
 * a whole degree, and if that picks a different table entry, the current filters and delays become
 * the previous pair, the new entry is loaded and the counter restarts at 0. Rendering then blends
 * from the previous pair to the current one over 16 samples. Voice supplies the objects and tables
 * for one source, so most checks need no engine, and a final test goes through the engine's own
 * members.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "binaural_tables.h"
#include "engine_test_support.h"
#include "impulse_response_switch.h"

namespace orbivox {
namespace {

TEST(RoundToDegree, TiesGoUpward) {
    struct Case {
        float x;
        int32_t expected;
    };
    // The case 0.49999997f is the largest float below one half. Adding 0.5 to it in single
    // precision rounds to 1, so a plain floor of x + 0.5f would give the wrong degree. NaN maps to
    // 0 and values too large for the result type saturate.
    const Case cases[] = {
        {0.5f, 1},
        {1.5f, 2},
        {2.4999f, 2},
        {-0.5f, 0},
        {-1.5f, -1},
        {359.5f, 360},
        {360.0f, 360},
        {0.49999997f, 0},
        {10.6f, 11},
        {-0.7f, -1},
        {std::nanf(""), 0},
        {1e10f, std::numeric_limits<int32_t>::max()},
        {-1e10f, std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundToDegree(c.x), c.expected) << c.x;
    }
}

TEST(Crossfade, WeightsTheCurrentSampleByNOverLength) {
    const float p = 0.3f;
    const float c = -0.7f;
    EXPECT_EQ(crossfade(p, c, 0, 16), p);
    EXPECT_EQ(crossfade(p, c, 8, 16), 0.5f * c + 0.5f * p);
    EXPECT_EQ(crossfade(p, c, 16, 16), c);
    // The weights are n / length and its complement, here 1/16 = 0.0625 and 0.9375. With a length
    // of 16 they are exact in binary, which permits exact comparison.
    EXPECT_EQ(crossfade(p, c, 1, 16), 0.0625f * c + 0.9375f * p);
}

// One source's eight objects as a record would hold them, with tables filled.
class Voice {
public:
    // The raw pointer arrays are what the view exposes, while the unique_ptr vectors own the
    // objects. The tables must be filled before loadImpulseResponse, which takes entry 0 from
    // them.
    explicit Voice(int firLength = 16, int unityTap = 0) {
        for (int ear = 0; ear < 2; ++ear) {
            owned.push_back(std::make_unique<FilterClass>(firLength, unityTap));
            filter[ear] = owned.back().get();
            owned.push_back(std::make_unique<FilterClass>(firLength, unityTap));
            previousFilter[ear] = owned.back().get();
            delays.push_back(std::make_unique<DelayClass>(32));
            delay[ear] = delays.back().get();
            delays.push_back(std::make_unique<DelayClass>(32));
            previousDelay[ear] = delays.back().get();
        }
        fillIrData(hrir.data());
        fillDelayData(itd.data());
        loadImpulseResponse(view(), tables(), 0);
    }
    // Each call builds a new view, yet changes to the current entry and the counter made through
    // it show up in this object's fields.
    BinauralVoice view() {
        return BinauralVoice{filter, previousFilter, delay, previousDelay, currentIr, counter};
    }
    BinauralTables tables() const { return BinauralTables{hrir.data(), itd.data()}; }
    void select(float degrees) { selectImpulseResponse(view(), tables(), degrees); }
    void render(float x, float& left, float& right) { renderBinauralSample(view(), 16, x, left, right); }
    // Gives the settled output of one ear for a constant input of 1.0. It holds only once the
    // delay and all taps contain that constant.
    float steady(int degree, int ear, int taps) const {
        float sum = 0.0f;
        const float* row = hrirRow(hrir.data(), degree, ear);
        for (int k = 0; k < taps; ++k) {
            sum = sum + row[k] * 1.0f; // the filter's own order of sums for a constant 1.0
        }
        return sum;
    }

    FilterClass* filter[2] = {};
    FilterClass* previousFilter[2] = {};
    DelayClass* delay[2] = {};
    DelayClass* previousDelay[2] = {};
    int32_t currentIr = 0;
    // Starts beyond the 16-sample blend length, so a later reset to 0 is easy to tell from an
    // untouched counter.
    int32_t counter = 17;
    std::vector<float> hrir = std::vector<float>(kHrirTableSize);
    std::vector<int32_t> itd = std::vector<int32_t>(kItdTableSize);

private:
    std::vector<std::unique_ptr<FilterClass>> owned;
    std::vector<std::unique_ptr<DelayClass>> delays;
};

TEST(ImpulseResponseSwitch, SameRoundedAngleChangesNothing) {
    Voice v;
    v.select(10.0f);
    float l, r;
    for (int n = 0; n < 5; ++n) {
        v.render(1.0f, l, r);
    }
    ASSERT_EQ(v.counter, 5);
    v.select(10.4f);
    // Ties round up, so 9.5 and 10.4 both give the current entry 10. Neither may restart the
    // blend, which stands at sample 5.
    v.select(9.5f);
    EXPECT_EQ(v.counter, 5);
    EXPECT_EQ(v.currentIr, 10);
}

TEST(ImpulseResponseSwitch, AngleOutsideTheTableKeepsThePair) {
    Voice v;
    // The finite values round to -1, 361 and 1000, outside the entries 0 to 360. NaN rounds to 0,
    // which is already the current entry, so it changes nothing either.
    for (float a : {-0.6f, 360.5f, 1000.0f, std::nanf(""), -std::numeric_limits<float>::infinity()}) {
        v.select(a);
        EXPECT_EQ(v.currentIr, 0) << a;
        EXPECT_EQ(v.counter, 17) << a;
    }
}

TEST(ImpulseResponseSwitch, SwitchKeepsTheOldPairAsPrevious) {
    for (int firLength : {16, 32}) {
        Voice v(firLength, firLength == 32 ? 1 : 0);
        v.select(40.0f);
        float l, r;
        // Thirty samples outlast the 16-sample blend to 40 degrees, and the rising input gives
        // each history slot its own value, so a shifted or partial copy can't pass unnoticed.
        for (int n = 0; n < 30; ++n) {
            v.render(0.01f * n, l, r);
        }
        // These copies have to be taken before the next select, which changes the same filter and
        // delay objects.
        std::vector<float> oldCoeffs[2], oldHistory[2];
        int oldFilterPointer[2], oldDelayPointer[2];
        std::vector<float> oldDelayHistory[2];
        for (int ear = 0; ear < 2; ++ear) {
            oldCoeffs[ear].assign(v.filter[ear]->getCoeffs(), v.filter[ear]->getCoeffs() + firLength);
            oldHistory[ear].assign(v.filter[ear]->getBuffer(), v.filter[ear]->getBuffer() + firLength);
            oldFilterPointer[ear] = v.filter[ear]->getPointer();
            oldDelayHistory[ear].assign(v.delay[ear]->getBuffer(), v.delay[ear]->getBuffer() + 32);
            oldDelayPointer[ear] = v.delay[ear]->getPointer();
        }
        v.select(200.2f);
        EXPECT_EQ(v.counter, 0);
        EXPECT_EQ(v.currentIr, 200);
        for (int ear = 0; ear < 2; ++ear) {
            const FilterClass& prev = *v.previousFilter[ear];
            const FilterClass& cur = *v.filter[ear];
            EXPECT_EQ(std::vector<float>(prev.getCoeffs(), prev.getCoeffs() + firLength), oldCoeffs[ear]);
            EXPECT_EQ(std::vector<float>(prev.getBuffer(), prev.getBuffer() + firLength), oldHistory[ear]);
            EXPECT_EQ(prev.getPointer(), oldFilterPointer[ear]);
            EXPECT_EQ(std::vector<float>(cur.getBuffer(), cur.getBuffer() + firLength), oldHistory[ear]);
            EXPECT_EQ(std::vector<float>(cur.getCoeffs(), cur.getCoeffs() + firLength),
                      std::vector<float>(hrirRow(v.hrir.data(), 200, ear),
                                         hrirRow(v.hrir.data(), 200, ear) + firLength));
            // The delay table holds two entries per degree, one per ear: 40 degrees uses indexes
            // 80 and 81.
            EXPECT_EQ(v.previousDelay[ear]->getDelay(), v.itd[40 * 2 + ear]);
            EXPECT_EQ(
                std::vector<float>(v.previousDelay[ear]->getBuffer(), v.previousDelay[ear]->getBuffer() + 32),
                oldDelayHistory[ear]);
            EXPECT_EQ(v.previousDelay[ear]->getPointer(), oldDelayPointer[ear]);
            EXPECT_EQ(v.delay[ear]->getDelay(), v.itd[200 * 2 + ear]);
        }
    }
}

TEST(ImpulseResponseSwitch, ConstantInputBlendsAlongAStraightLine) {
    // 70 and 80 degrees both give the left ear no delay, so each path shows its steady value at once.
    Voice v;
    v.select(70.0f);
    float l, r;
    for (int n = 0; n < 60; ++n) {
        v.render(1.0f, l, r);
    }
    const float before = v.steady(70, 0, 16);
    ASSERT_EQ(l, before);
    const float after = v.steady(80, 0, 16);
    v.select(80.0f);
    for (int n = 0; n < 16; ++n) {
        v.render(1.0f, l, r);
        // The sample is blended with the counter's value before it is raised. The first sample
        // after a switch is thus still wholly the old value, the sixteenth has 15/16 of the new
        // one, and the seventeenth is the first to be entirely new.
        EXPECT_EQ(l, crossfade(before, after, n, 16)) << n;
        EXPECT_EQ(v.counter, n + 1);
    }
    const int previousPointer = v.previousFilter[0]->getPointer();
    for (int n = 0; n < 20; ++n) {
        v.render(1.0f, l, r);
        EXPECT_EQ(l, after);
    }
    EXPECT_EQ(v.counter, 16);
    EXPECT_EQ(v.previousFilter[0]->getPointer(), previousPointer); // the previous pair stands still
}

TEST(ImpulseResponseSwitch, SecondSwitchMidBlendRestartsFromTheFirstSwitchsPair) {
    Voice v;
    float l, r;
    v.select(30.0f);
    for (int n = 0; n < 5; ++n) {
        v.render(1.0f, l, r);
    }
    ASSERT_EQ(v.counter, 5);
    // The blend from entry 0 to 30 is only 5 samples in. The new blend starts from the full entry
    // 30, not from entry 0 or from the mixture heard at that moment.
    v.select(31.0f);
    EXPECT_EQ(v.counter, 0);
    EXPECT_EQ(v.currentIr, 31);
    for (int ear = 0; ear < 2; ++ear) {
        EXPECT_EQ(
            std::vector<float>(v.previousFilter[ear]->getCoeffs(), v.previousFilter[ear]->getCoeffs() + 16),
            std::vector<float>(hrirRow(v.hrir.data(), 30, ear), hrirRow(v.hrir.data(), 30, ear) + 16));
        EXPECT_EQ(v.previousDelay[ear]->getDelay(), v.itd[30 * 2 + ear]);
    }
}

TEST(ImpulseResponseSwitch, Entry360SoundsLikeEntry0ButStillBlends) {
    Voice zero;
    Voice full;
    float l0, r0, l1, r1;
    // 359.6 rounds to 360, which is a different index from 0, so a blend starts. Both entries
    // yield the same samples, and mixing two equal signals must not alter them during the blend or
    // after it.
    full.select(359.6f);
    EXPECT_EQ(full.currentIr, 360);
    EXPECT_EQ(full.counter, 0);
    for (int n = 0; n < 40; ++n) {
        const float x = std::sin(0.3f * n);
        zero.render(x, l0, r0);
        full.render(x, l1, r1);
        EXPECT_EQ(l1, l0);
        EXPECT_EQ(r1, r0);
    }
}

} // namespace
} // namespace orbivox

namespace orbivox {
namespace {

// The rounding rule as stated: floor and ceiling in single precision, distances in double.
int32_t literalRound(float x) {
    const float f = std::floor(x);
    const float c = std::ceil(x);
    const double df = std::fabs(static_cast<double>(x) - f);
    const double dc = std::fabs(static_cast<double>(x) - c);
    // On a tie the distances are equal and the ceiling wins: -1.5 lies 0.5 from both -2 and -1 and
    // gives -1. The argument must fit int32_t, because converting a NaN or a larger value is
    // undefined, so those cases stay in the fixed table of the first test.
    return static_cast<int32_t>(dc > df ? f : c);
}

TEST(RoundToDegree, MatchesTheStatedRuleAroundEveryTieAndWholeNumber) {
    // The neighbourhoods where the two rules could part: 64 floats on each side of every whole
    // number and every half from -2 to 400, then random values across the table's range.
    for (int n = -4; n <= 800; ++n) {
        const float centre = 0.5f * static_cast<float>(n);
        float below = centre;
        float above = centre;
        for (int step = 0; step < 64; ++step) {
            ASSERT_EQ(roundToDegree(below), literalRound(below)) << below;
            ASSERT_EQ(roundToDegree(above), literalRound(above)) << above;
            // The bounds of -1000 and 1000 lie outside the tested range, so each walk keeps moving
            // away from its centre.
            below = std::nextafter(below, -1000.0f);
            above = std::nextafter(above, 1000.0f);
        }
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> any(-2.0f, 400.0f);
    for (int n = 0; n < 200000; ++n) {
        const float x = any(rng);
        ASSERT_EQ(roundToDegree(x), literalRound(x)) << x;
    }
    // These probe the extremes: tiny values on both sides of zero, magnitudes close to the int32_t
    // limit, and 8388607.5, the largest float that still has a fractional part.
    for (float x :
         {1e-30f, -1e-30f, -1e9f, -123456.5f, 1e9f, 1073741760.0f, -1073741760.0f, 2e9f, -2e9f, 8388607.5f}) {
        EXPECT_EQ(roundToDegree(x), literalRound(x)) << x;
    }
}

TEST(EngineImpulseResponseSwitch, MembersAddressOneSourceAndIgnoreOthers) {
    test::EngineRig rig(3, 2, kOutputFormatBinaural);
    SpatialEngine& e = *rig.engine;
    e.selectIR(44.6f, 2);
    EXPECT_EQ(e.currentIr[2], 45);
    EXPECT_EQ(e.crossfadeCounter[2], 0);
    EXPECT_EQ(e.currentIr[0], 0);
    e.selectIR(90.0f, 8);  // past the arrays
    e.selectIR(90.0f, -1); // before them
    // Index 5 lies within the arrays, but the rig prepared only three sources. The call has to
    // return before using filters or delays, leaving the entry at 0.
    e.selectIR(90.0f, 5);  // a source without objects
    EXPECT_EQ(e.currentIr[5], 0);
    EXPECT_EQ(e.round(359.5f), 360);
    EXPECT_EQ(e.crossfade(1.0f, 3.0f, 8, 16), 2.0f);
}

} // namespace
} // namespace orbivox
