/*
 * Checks the engine's binaural output by rendering blocks through a prepared rig and comparing the
 * samples with a reference built from one filter and one delay line per ear. The reference starts
 * with empty histories, so tests that compare whole signals feed it from the same first frame as
 * the engine. Tests that move a source settle the engine first, then cross a half degree and watch
 * the table entry, the blend counter or the output. The remaining tests cover smoothness under
 * rotation, muting, a non-finite input sample, surplus outputs and an engine that was not
 * prepared.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "binaural_tables.h"
#include "delay_class.h"
#include "engine_test_support.h"
#include "filter_class.h"
#include "impulse_response_switch.h"

namespace orbivox {
namespace {

using test::constantRows;
using test::EngineRig;
using test::kGarbage;
using test::Rows;
using test::testSignals;

// One ear of one table entry through fresh objects: the reference path.
struct EarPath {
    // The static table is refilled with the same data by each construction, so a row handed to an
    // earlier EarPath keeps its values.
    EarPath(int degree, int ear) : fir(16), line(32) {
        static float table[kHrirTableSize];
        fillIrData(table);
        fir.setCoeffs(hrirRow(table, degree, ear));
        // Delays are stored in pairs, one per ear: degree 10 with ear 1 reads index 21.
        line.setDelay(kItdData[degree * 2 + ear]);
    }
    float run(float x) { return line.doDelay(fir.doFilter(x)); }
    FilterClass fir;
    DelayClass line;
};

struct BinauralRig : EngineRig {
    // The base constructor has already prepared the engine with a master gain of 1, so the
    // requested gain needs its own apply.
    BinauralRig(uint32_t sources, float master, uint32_t outputs = 2)
        : EngineRig(sources, outputs, kOutputFormatBinaural) {
        params.masterGain = master;
        apply();
    }
};

TEST(BinauralRender, PreparedSourceAtTheFrontUsesEntryZeroFromTheFirstFrame) {
    BinauralRig rig(1, 0.5f);
    const Rows in = testSignals(1, 200);
    const Rows out = rig.render(in, 200);
    EarPath left(0, 0), right(0, 1);
    for (uint32_t f = 0; f < 200; ++f) {
        // g M M / numSources with g = 1, M = 0.5.
        ASSERT_EQ(out[0][f], 0.25f * left.run(in[0][f])) << f;
        ASSERT_EQ(out[1][f], 0.25f * right.run(in[0][f])) << f;
    }
    // A blend that runs to its end leaves the counter at 16, so 17 after 200 frames shows that
    // none was started.
    EXPECT_EQ(rig.engine->crossfadeCounter[0], 17);
    EXPECT_EQ(rig.engine->currentIr[0], 0);
}

// Two equal signals summed and divided by two give the single signal again. Doubling and halving
// are exact in floating point, which is why the rows can be compared for equality.
TEST(BinauralRender, TwoEqualSourcesSoundLikeOne) {
    BinauralRig one(1, 0.8f);
    BinauralRig two(2, 0.8f);
    const Rows in = testSignals(1, 300);
    const Rows same = {in[0], in[0]};
    const Rows a = one.render(in, 300);
    const Rows b = two.render(same, 300);
    EXPECT_EQ(a, b);
}

TEST(BinauralRender, ChannelGainAndSourceCountScaleTheEars) {
    BinauralRig rig(4, 1.0f);
    rig.params.sources[0].gain = 0.5f;
    rig.apply();
    // The three silent sources still count in the divisor, so the active one arrives at 0.5 / 4 =
    // 0.125 of its ear signal.
    const Rows in = {testSignals(1, 100)[0], std::vector<float>(100, 0.0f), std::vector<float>(100, 0.0f),
                     std::vector<float>(100, 0.0f)};
    const Rows out = rig.render(in, 100);
    EarPath left(0, 0);
    for (uint32_t f = 0; f < 100; ++f) {
        ASSERT_EQ(out[0][f], (left.run(in[0][f]) * 0.5f) / 4.0f) << f;
    }
}

// The entry is the angle rounded to the nearest degree: 10.4 gives 10 and 10.6 gives 11. The index
// changes with the first frame, while the blend takes sixteen.
TEST(BinauralRender, MovingAcrossAHalfDegreeBlendsForSixteenFrames) {
    BinauralRig rig(1, 1.0f);
    SpatialEngine& e = *rig.engine;
    rig.params.sources[0].angle = static_cast<float>(10.4 * 3.141592653589793 / 180.0);
    rig.apply();
    rig.settle();
    ASSERT_EQ(e.currentIr[0], 10);
    // No blend may still be running here, or the count below would not start from the new switch.
    ASSERT_GE(e.crossfadeCounter[0], 16);

    rig.params.sources[0].angle = static_cast<float>(10.6 * 3.141592653589793 / 180.0);
    rig.apply();
    const Rows one = constantRows(1, 1, 1.0f);
    for (int frame = 0; frame < 20; ++frame) {
        // One frame per call lets the counter be read after each frame: 1 after the first, 16
        // after the sixteenth, and 16 from then on.
        rig.render(one, 1);
        EXPECT_EQ(e.currentIr[0], 11);
        EXPECT_EQ(e.crossfadeCounter[0], std::min(frame + 1, 16)) << frame;
    }
}

float radians(double degrees) {
    return static_cast<float>(degrees * 3.141592653589793 / 180.0);
}

// An ear's steady output for a constant input of 1.0 at one entry.
float steadyValue(int degree, int ear) {
    EarPath path(degree, ear);
    float y = 0.0f;
    // 100 frames outlast the 16 taps and the 32-sample delay line, so the last value no longer
    // contains any of the empty start.
    for (int n = 0; n < 100; ++n) {
        y = path.run(1.0f);
    }
    return y;
}

TEST(BinauralRender, ConstantInputCrossesADegreeAlongAStraightLineOnBothEars) {
    // Crossings where the ears carry long interaural delays, growing, shrinking or steady.
    for (int from : {78, 89, 92, 267, 270, 281}) {
        SCOPED_TRACE(testing::Message() << from << " to " << from + 1 << " degrees");
        BinauralRig rig(1, 1.0f);
        SpatialEngine& e = *rig.engine;
        rig.params.sources[0].angle = radians(from + 0.4);
        rig.apply();
        rig.settle();
        const Rows one = constantRows(1, 1, 1.0f);
        // Settling renders silence and leaves the histories at zero. These frames fill them with
        // the constant, so that the crossing is the sole change in the output.
        for (int n = 0; n < 100; ++n) {
            rig.render(one, 1);
        }
        ASSERT_EQ(e.currentIr[0], from);
        rig.params.sources[0].angle = radians(from + 0.6);
        rig.apply();
        // 60 frames cover the blend and 44 more, enough for a leftover in the 32-sample delay line
        // to show up late.
        const Rows out = rig.render(constantRows(1, 60, 1.0f), 60);
        ASSERT_EQ(e.currentIr[0], from + 1);
        for (int ear = 0; ear < 2; ++ear) {
            const float before = steadyValue(from, ear);
            const float after = steadyValue(from + 1, ear);
            for (int n = 0; n < 60; ++n) {
                // Frame 0 is step 0 of the blend and frame 15 is step 15; from frame 16 the new
                // entry must stand alone, bit for bit.
                const float expected = n < 16 ? crossfade(before, after, n, 16) : after;
                ASSERT_EQ(out[ear][n], expected) << "ear " << ear << ", frame " << n;
            }
        }
    }
}

// Largest second difference of each ear from frame `first` on.
std::array<double, 2> largestSecondDifference(const Rows& out, size_t first) {
    // A straight line gives 0 and a jump from 0 to 1 gives 1, so clicks stand out. The loop starts
    // two frames after `first` because each difference reaches back two samples, and the sum is
    // done in double to keep rounding out of it.
    std::array<double, 2> largest = {0.0, 0.0};
    for (int ear = 0; ear < 2; ++ear) {
        for (size_t f = first + 2; f < out[ear].size(); ++f) {
            const double d = static_cast<double>(out[ear][f]) - 2.0 * out[ear][f - 1] + out[ear][f - 2];
            largest[ear] = std::max(largest[ear], std::fabs(d));
        }
    }
    return largest;
}

Rows sine(uint32_t frames) {
    Rows in(1, std::vector<float>(frames));
    for (uint32_t f = 0; f < frames; ++f) {
        // At the rig's default rate of 48000 one period is 96 frames.
        in[0][f] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 500.0 / 48000.0 * f));
    }
    return in;
}

TEST(BinauralRender, RotatingSourceIsAsSmoothAsAStandingOne) {
    // The loudest standing render of a 500 Hz sine over the circle...
    std::array<double, 2> standing = {0.0, 0.0};
    for (int degree = 0; degree < 360; degree += 5) {
        BinauralRig rig(1, 1.0f);
        rig.params.sources[0].angle = radians(degree);
        rig.apply();
        rig.settle();
        // The first 100 frames are left out because the signal entering empty filters and delays
        // makes a jump of its own.
        const auto d = largestSecondDifference(rig.render(sine(2000), 2000), 100);
        standing = {std::max(standing[0], d[0]), std::max(standing[1], d[1])};
    }
    // ...against one turn at 0.5 Hz, which switches entries at every degree.
    BinauralRig rig(1, 1.0f);
    rig.params.sources[0].lfoRate = 0.5f;
    rig.apply();
    // 96000 frames at 48000 per second last 2 s, which is one full turn at 0.5 Hz.
    const auto rotating = largestSecondDifference(rig.render(sine(96000), 96000), 100);
    for (int ear = 0; ear < 2; ++ear) {
        EXPECT_LT(rotating[ear], 2.0 * standing[ear]) << "ear " << ear;
    }
}

// The rig fills the buffers with garbage beforehand, so a zero proves that the engine wrote the
// surplus outputs instead of skipping them.
TEST(BinauralRender, OutputsBeyondTheEarsAreSilent) {
    BinauralRig rig(2, 1.0f, 5);
    const Rows out = rig.render(testSignals(2, 64), 64);
    for (uint32_t k = 2; k < 5; ++k) {
        for (float v : out[k]) {
            ASSERT_EQ(v, 0.0f) << k;
        }
    }
    for (float v : out[1]) {
        ASSERT_NE(v, kGarbage);
    }
}

// Muting stops the input but not the processing: the rotation offset keeps moving, and what the
// histories already hold still sounds. After 16 taps plus the longest delay nothing of it can
// remain.
TEST(BinauralRender, MutedSourcesLeaveOnlyTheDecayingHistories) {
    BinauralRig rig(2, 1.0f);
    rig.params.sources[0].lfoRate = 1.0f;
    rig.apply();
    rig.render(testSignals(2, 64), 64);
    rig.params.sources[0].mute = true;
    rig.params.sources[1].mute = true;
    rig.apply();
    const float offsetBefore = rig.engine->lfoOffset[0];
    const Rows out = rig.render(testSignals(2, 64), 64);
    EXPECT_NE(rig.engine->lfoOffset[0], offsetBefore);
    bool tail = false;
    for (uint32_t f = 0; f < 64; ++f) {
        tail = tail || out[0][f] != 0.0f;
        if (f >= 16 + kMaxItdDelay) {
            ASSERT_EQ(out[0][f], 0.0f) << f;
            ASSERT_EQ(out[1][f], 0.0f) << f;
        }
    }
    // Without this check, an engine that cut the sound off at once would pass too.
    EXPECT_TRUE(tail);
}

TEST(BinauralRender, NonFiniteSampleLeavesTheHistoriesWithinOneFilterAndDelayLength) {
    BinauralRig rig(1, 1.0f);
    Rows in = testSignals(1, 256);
    in[0][10] = std::nanf("");
    const Rows out = rig.render(in, 256);
    // Neither stage feeds its output back, so the bad sample of frame 10 is gone after 16 taps and
    // 32 delay positions, at frame 58. The frames before that are not checked.
    for (uint32_t f = 10 + 16 + 32; f < 256; ++f) {
        ASSERT_TRUE(std::isfinite(out[0][f])) << f;
        ASSERT_TRUE(std::isfinite(out[1][f])) << f;
    }
}

TEST(BinauralRender, UnpreparedEngineRendersSilence) {
    // The engine is set up by hand because the rig's constructor would prepare it. The inputs are
    // not silent, so the zeros must come from the engine.
    SpatialEngine e;
    e.numSources = 2;
    e.numOutputChannels = 2;
    e.outputFormat = kOutputFormatBinaural;
    Rows in = testSignals(2, 32);
    Rows out(2, std::vector<float>(32, kGarbage));
    const float* ins[] = {in[0].data(), in[1].data()};
    float* outs[] = {out[0].data(), out[1].data()};
    e.processBlock(ins, outs, 32);
    for (const auto& row : out) {
        for (float v : row) {
            ASSERT_EQ(v, 0.0f);
        }
    }
}

} // namespace
} // namespace orbivox
