/*
 * Checks how a binaural source moves from one table entry to another: an angle in degrees is
 * rounded to an entry, the pair in use becomes the previous pair, and a counter restarted at 0
 * leads a 16-frame blend to the new pair. Voice owns the filters, delay lines and tables and
 * passes them to the functions under test through a view, while EarPath gives an independent path
 * to compare against. Most comparisons are exact, so the expected values repeat the same order of
 * float operations. The later tests check the rounding against a literal form of its rule, the
 * angle bounds against entryOfAngle, and the engine's own members.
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
#include "ir_angle_bounds.h"

namespace orbivox {
namespace {

// A tie goes towards plus infinity, not away from zero: -1.5 gives -1 and -0.5 gives 0.
TEST(RoundToDegree, TiesGoUpward) {
    struct Case {
        float x;
        int32_t expected;
    };
    // 0.49999997f is the largest float below 0.5. Adding 0.5f to it in single precision rounds up
    // to 1.0f, so a plain floor(x + 0.5f) would give 1 here instead of 0. NaN gives 0, and values
    // beyond the int32 range saturate at its ends.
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

// Both ends must be exact, n = 0 giving p and n = length giving c, so that a blend starts and ends
// without a step. At n = 1 of 16 the weights are 1/16 = 0.0625 and 15/16 = 0.9375, which floats
// hold exactly.
TEST(Crossfade, WeightsTheCurrentSampleByNOverLength) {
    const float p = 0.3f;
    const float c = -0.7f;
    EXPECT_EQ(crossfade(p, c, 0, 16), p);
    EXPECT_EQ(crossfade(p, c, 8, 16), 0.5f * c + 0.5f * p);
    EXPECT_EQ(crossfade(p, c, 16, 16), c);
    EXPECT_EQ(crossfade(p, c, 1, 16), 0.0625f * c + 0.9375f * p);
}

// One source's eight objects as a record would hold them, with tables filled.
class Voice {
public:
    // The tables are filled before entry 0 is loaded from them, which matches the initial
    // currentIr of 0. The raw pointers stay valid while the vectors grow, because growth moves the
    // unique_ptrs and not the objects they own.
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
    // Built anew for each call. The tests read currentIr and counter from the Voice afterwards, so
    // what the callee writes through the view has to reach these members.
    BinauralVoice view() {
        return BinauralVoice{filter, previousFilter, delay, previousDelay, currentIr, counter};
    }
    BinauralTables tables() const { return BinauralTables{hrir.data(), itd.data()}; }
    void select(float degrees) { selectImpulseResponse(view(), tables(), degrees); }
    void render(float x, float& left, float& right) { renderBinauralSample(view(), 16, x, left, right); }
    // The settled output for a constant input of 1.0, once the filter history and the delay line
    // are full. The interaural delay plays no part then, as each sample in the line is the same.
    // Float addition is not associative, so another order of summing could break the exact
    // comparisons.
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
    // Past the 16-frame blend, and also different from 16, where a finished blend leaves it, so a
    // test can tell an untouched counter from one that has run.
    int32_t counter = 17;
    std::vector<float> hrir = std::vector<float>(kHrirTableSize);
    std::vector<int32_t> itd = std::vector<int32_t>(kItdTableSize);

private:
    // These own what the raw pointers above refer to. Being unique_ptrs, they also keep a Voice
    // from being copied into one that points at another's objects.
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
    // 10.4 rounds down to 10 and 9.5 is a tie that goes up to 10, so both name the entry already
    // held. The check is made 5 frames into a blend, where a needless restart would show as a
    // counter of 0.
    v.select(10.4f);
    v.select(9.5f);
    EXPECT_EQ(v.counter, 5);
    EXPECT_EQ(v.currentIr, 10);
}

TEST(ImpulseResponseSwitch, AngleOutsideTheTableKeepsThePair) {
    Voice v;
    // -0.6 rounds to -1 and 360.5 to 361, the first entries outside 0 to 360 on either side. NaN
    // rounds to 0, which is the entry already held.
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
        // The ramp puts different values in neighbouring history cells, so a shifted copy would
        // show. 30 frames finish the first blend and are no multiple of 16 or 32, which leaves the
        // ring positions away from their start.
        for (int n = 0; n < 30; ++n) {
            v.render(0.01f * n, l, r);
        }
        // Taken by value before the switch, since afterwards the same pointers may lead to other
        // contents.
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
            // The new filter goes on from the old one's position, so that both read the same input
            // history in step during the blend.
            EXPECT_EQ(cur.getPointer(), oldFilterPointer[ear]);
            EXPECT_EQ(std::vector<float>(cur.getCoeffs(), cur.getCoeffs() + firLength),
                      std::vector<float>(hrirRow(v.hrir.data(), 200, ear),
                                         hrirRow(v.hrir.data(), 200, ear) + firLength));
            // The delay table holds two values per degree, one for each ear: entry 40 has its
            // delays at indices 80 and 81.
            EXPECT_EQ(v.previousDelay[ear]->getDelay(), v.itd[40 * 2 + ear]);
            EXPECT_EQ(
                std::vector<float>(v.previousDelay[ear]->getBuffer(), v.previousDelay[ear]->getBuffer() + 32),
                oldDelayHistory[ear]);
            EXPECT_EQ(v.previousDelay[ear]->getPointer(), oldDelayPointer[ear]);
            EXPECT_EQ(v.delay[ear]->getDelay(), v.itd[200 * 2 + ear]);
        }
    }
}

// Switches whose ears carry long interaural delays (up to 27 samples, at 90 and 270 degrees),
// delays that grow or shrink by a sample, and the left ear without delay.
struct SwitchCase {
    // Both must be whole degrees. The tests cast them to int to index the tables, and a cast would
    // turn 78.6 into 78 where the selection rounds it to 79.
    float from;
    float to;
};
const SwitchCase kSwitches[] = {
    {70.0f, 80.0f},   {78.0f, 79.0f},   {89.0f, 90.0f},   {92.0f, 93.0f},   {93.0f, 92.0f},
    {267.0f, 268.0f}, {270.0f, 271.0f}, {281.0f, 282.0f}, {282.0f, 281.0f}, {0.0f, 1.0f},
};

TEST(ImpulseResponseSwitch, ConstantInputBlendsAlongAStraightLine) {
    for (int firLength : {16, 32}) {
        for (const SwitchCase& c : kSwitches) {
            SCOPED_TRACE(testing::Message() << firLength << " taps, " << c.from << " to " << c.to);
            Voice v(firLength, firLength == 32 ? 1 : 0);
            v.select(c.from);
            float out[2];
            // 80 frames outlast the 16-frame blend as well as the 59 frames that 32 taps and a
            // 27-sample delay need at most to fill with the constant.
            for (int n = 0; n < 80; ++n) {
                v.render(1.0f, out[0], out[1]);
            }
            float before[2], after[2];
            for (int ear = 0; ear < 2; ++ear) {
                before[ear] = v.steady(static_cast<int>(c.from), ear, firLength);
                after[ear] = v.steady(static_cast<int>(c.to), ear, firLength);
                ASSERT_EQ(out[ear], before[ear]) << "ear " << ear;
            }
            v.select(c.to);
            for (int n = 0; n < 16; ++n) {
                v.render(1.0f, out[0], out[1]);
                for (int ear = 0; ear < 2; ++ear) {
                    // With settled ends the output at n = 4 is 0.75 before + 0.25 after. This
                    // holds only if the new pair gives its settled value from the first frame: a
                    // line still carrying the old filter's output would bend the blend for as long
                    // as the new delay lasts.
                    EXPECT_EQ(out[ear], crossfade(before[ear], after[ear], n, 16))
                        << "ear " << ear << ", " << n;
                }
                EXPECT_EQ(v.counter, n + 1);
            }
            const int previousPointer = v.previousFilter[0]->getPointer();
            // 40 is no multiple of 16 or 32, so a previous filter that kept running could not end
            // up at the same position by chance.
            for (int n = 0; n < 40; ++n) {
                v.render(1.0f, out[0], out[1]);
                EXPECT_EQ(out[0], after[0]) << n;
                EXPECT_EQ(out[1], after[1]) << n;
            }
            EXPECT_EQ(v.counter, 16);
            EXPECT_EQ(v.previousFilter[0]->getPointer(), previousPointer); // the previous pair stands still
        }
    }
}

// One ear of one entry through fresh objects that held it from the start: the reference path.
struct EarPath {
    EarPath(const Voice& v, int degree, int ear, int firLength)
        : fir(firLength, firLength == 32 ? 1 : 0), line(32) {
        fir.setCoeffs(hrirRow(v.hrir.data(), degree, ear));
        line.setDelay(v.itd[degree * 2 + ear]);
    }
    // The filter comes before the delay line. It must be called once for every frame, or the
    // histories fall out of step with the voice's.
    float run(float x) { return line.doDelay(fir.doFilter(x)); }
    FilterClass fir;
    DelayClass line;
};

TEST(ImpulseResponseSwitch, EachPairSoundsAsIfItHadAlwaysHeldItsEntry) {
    // Through every switch, the blend runs between exactly what a pair that always held the old
    // entry gives and what one that always held the new entry gives, from the switch's first
    // frame on; a second switch 5 frames into a blend goes on from the first switch's entry.
    // Exact wherever the delay grows by at most a sample or the line still holds every input the
    // new delay needs: every step between neighbouring degrees, and far jumps to short delays.
    struct Switch {
        int frame;
        int degree;
    };
    struct Case {
        int firLength;
        std::vector<Switch> switches;
    };
    std::vector<Case> cases;
    for (int firLength : {16, 32}) {
        for (const SwitchCase& c : kSwitches) {
            const int from = static_cast<int>(c.from);
            const int to = static_cast<int>(c.to);
            // Keeps the steps between neighbouring degrees, which leaves out 70 to 80.
            if (std::abs(to - from) == 1) {
                cases.push_back({firLength, {{0, from}, {100, to}}});
                // The second switch goes one degree further in the same direction: 92, 93, then
                // 94, or 93, 92, then 91. Adding 360 before the remainder keeps it from going
                // negative.
                cases.push_back({firLength, {{0, from}, {100, to}, {105, (to + to - from + 360) % 360}}});
            }
        }
        cases.push_back({firLength, {{0, 180}, {100, 0}}}); // both delays shrink
    }
    cases.push_back({16, {{0, 40}, {100, 200}}});
    cases.push_back({16, {{0, 90}, {100, 180}}});
    for (const Case& c : cases) {
        testing::Message trace;
        trace << c.firLength << " taps, entries";
        for (const Switch& s : c.switches) {
            trace << " " << s.degree << " at " << s.frame;
        }
        SCOPED_TRACE(trace);
        Voice v(c.firLength, c.firLength == 32 ? 1 : 0);
        // Reference paths of entry 0 (loaded at the start) and of every entry switched to.
        std::vector<int> degrees = {0};
        std::vector<std::unique_ptr<EarPath>> paths;
        for (const Switch& s : c.switches) {
            degrees.push_back(s.degree);
        }
        // Two paths for each entry, one per ear, so entry d and an ear are found at index d * 2 +
        // ear.
        for (int degree : degrees) {
            paths.push_back(std::make_unique<EarPath>(v, degree, 0, c.firLength));
            paths.push_back(std::make_unique<EarPath>(v, degree, 1, c.firLength));
        }
        size_t previous = 0; // index into degrees
        size_t current = 0;
        // Mirrors the voice's counter: below 16 the expected value is a blend, from 16 on the
        // current path alone.
        int32_t blended = 16;
        size_t next = 0;
        for (int n = 0; n < c.switches.back().frame + 40; ++n) {
            if (next < c.switches.size() && c.switches[next].frame == n) {
                v.select(static_cast<float>(c.switches[next].degree));
                // During a running blend this takes the first switch's entry in full, not the
                // mixture heard so far. As degrees starts with the initial entry 0, switch i sits
                // at index i + 1, so the incremented next serves both as that index and as the
                // next switch to wait for.
                previous = current;
                current = ++next;
                blended = 0;
            }
            // The input changes from frame to frame, so a delay wrong by one sample changes the
            // output.
            const float x = std::sin(0.37f * static_cast<float>(n)) + 0.01f * static_cast<float>(n % 7);
            float out[2];
            v.render(x, out[0], out[1]);
            // Room for the initial entry and up to seven switches. The longest cases have three,
            // which fills four rows.
            float heard[8][2];
            // Each path runs on every frame, also while its entry is not selected. That is what
            // gives it the history of a pair that always held the entry.
            for (size_t d = 0; d < degrees.size(); ++d) {
                for (int ear = 0; ear < 2; ++ear) {
                    heard[d][ear] = paths[d * 2 + ear]->run(x);
                }
            }
            for (int ear = 0; ear < 2; ++ear) {
                // The case from 0 to 1 first selects entry 0, which the voice already holds, so
                // the voice starts no blend. Here two equal paths are blended instead, and the
                // comparison relies on that giving back the same value.
                const float expected = blended < 16
                                           ? crossfade(heard[previous][ear], heard[current][ear], blended, 16)
                                           : heard[current][ear];
                ASSERT_EQ(out[ear], expected) << "ear " << ear << ", frame " << n;
            }
            ++blended;
        }
    }
}

TEST(ImpulseResponseSwitch, SecondSwitchMidBlendRestartsFromTheFirstSwitchsPair) {
    Voice v;
    float l, r;
    v.select(30.0f);
    for (int n = 0; n < 5; ++n) {
        v.render(1.0f, l, r);
    }
    ASSERT_EQ(v.counter, 5);
    // The switch comes while entry 0 still has a share in the output. That share is dropped: the
    // new blend starts from entry 30 alone, with its taps and delays complete.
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
    // 359.6 rounds to 360, an entry of its own although it lies in the same direction as 0, so the
    // counter restarts. The outputs can agree only if both entries hold the same taps and delays
    // and a blend of equal values returns them unchanged.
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
    // Equal distances take the ceiling: for -1.5 both are 0.5 and the result is -1. The cast is
    // defined only for results within int32, so callers must not pass NaN or anything beyond that
    // range.
    return static_cast<int32_t>(dc > df ? f : c);
}

TEST(RoundToDegree, MatchesTheStatedRuleAroundEveryTieAndWholeNumber) {
    // The neighbourhoods where the two rules could part: 64 floats on each side of every whole
    // number and every half from -2 to 400, then random values across the table's range.
    for (int n = -4; n <= 800; ++n) {
        // n counts half degrees: even values are whole numbers and odd ones ties. Step 0 tests the
        // centre itself, and each further step moves one float outwards on both sides.
        const float centre = 0.5f * static_cast<float>(n);
        float below = centre;
        float above = centre;
        for (int step = 0; step < 64; ++step) {
            ASSERT_EQ(roundToDegree(below), literalRound(below)) << below;
            ASSERT_EQ(roundToDegree(above), literalRound(above)) << above;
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
    // 8388607.5 is the largest float that still has a fraction, and its tie goes up to 8388608.
    // From 2^23 on each float is whole, so floor and ceiling agree.
    for (float x :
         {1e-30f, -1e-30f, -1e9f, -123456.5f, 1e9f, 1073741760.0f, -1073741760.0f, 2e9f, -2e9f, 8388607.5f}) {
        EXPECT_EQ(roundToDegree(x), literalRound(x)) << x;
    }
}

// The bounds hold exactly the angles that round to their entry: around every tie and whole degree
// of the table, beyond it, and at non-finite, huge, tiny and signed-zero angles.
TEST(IrAngleBounds, HoldExactlyTheAnglesOfTheirEntry) {
    std::vector<float> angles = {std::nanf(""), INFINITY, -INFINITY, 3e38f, -3e38f,
                                 2e7f,          -2e7f,    1e-40f,    -0.0f};
    for (int n = -4; n <= 740; ++n) {
        // Here the angles are in radians, from -2 to 370 degrees in half-degree steps. They are
        // computed in double and rounded to float once.
        float r = static_cast<float>(0.5 * n * 3.141592653589793 / 180.0);
        for (int step = 0; step < 8; ++step) {
            angles.push_back(r);
            // Whole degrees are followed downwards and ties upwards, eight floats from each.
            r = std::nextafter(r, n % 2 == 0 ? -10.0f : 10.0f);
        }
    }
    IrAngleBounds bounds;
    float radians[IrAngleBounds::kSources] = {};
    // With no sources there is nothing to violate, so the answer is true even before any entry is
    // followed.
    EXPECT_TRUE(bounds.allWithin(radians, 0));
    EXPECT_FALSE(bounds.allWithin(radians, 1)); // nothing followed yet
    for (const float a : angles) {
        const int32_t entry = entryOfAngle(a);
        // The neighbours of an entry, held to the int32 range (a huge angle saturates).
        const int32_t below = entry > std::numeric_limits<int32_t>::min() ? entry - 1 : entry;
        const int32_t above = entry < std::numeric_limits<int32_t>::max() ? entry + 1 : entry;
        // The same slot is moved away from the entry and back again, so bounds left over from an
        // earlier entry would show. 0 and 360 are the ends of the table.
        for (int32_t followed : {entry, below, above, entry, 0, 360, entry}) {
            bounds.follow(0, followed);
            // The entry returned must not depend on which one is being followed.
            ASSERT_EQ(bounds.entryOf(0, a), entry) << a << " following entry " << followed;
            radians[0] = a;
            // NaN has an entry but never counts as within the bounds, even when that entry is the
            // one followed. For a saturated angle one neighbour equals the entry itself, and the
            // comparison then expects true.
            ASSERT_EQ(bounds.allWithin(radians, 1), !std::isnan(a) && followed == entry)
                << a << " following entry " << followed;
        }
    }
}

TEST(EngineImpulseResponseSwitch, MembersAddressOneSourceAndIgnoreOthers) {
    test::EngineRig rig(3, 2, kOutputFormatBinaural);
    SpatialEngine& e = *rig.engine;
    // The angle comes first and the source index second. 44.6 rounds to 45, and source 0 must stay
    // as it was.
    e.selectIR(44.6f, 2);
    EXPECT_EQ(e.currentIr[2], 45);
    EXPECT_EQ(e.crossfadeCounter[2], 0);
    EXPECT_EQ(e.currentIr[0], 0);
    e.selectIR(90.0f, 8);  // past the arrays
    e.selectIR(90.0f, -1); // before them
    e.selectIR(90.0f, 5);  // a source without objects
    // The arrays have a place for source 5, but the rig was built with three sources, so the call
    // must leave that place alone.
    EXPECT_EQ(e.currentIr[5], 0);
    EXPECT_EQ(e.round(359.5f), 360);
    // Halfway through the blend: 0.5 * 3 + 0.5 * 1 = 2, with the previous value as first argument.
    EXPECT_EQ(e.crossfade(1.0f, 3.0f, 8, 16), 2.0f);
}

} // namespace
} // namespace orbivox
