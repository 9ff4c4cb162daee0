/*
 * Renders test signals through an engine rig and checks two things: the output carrying the
 * low-passed sum of the sources, and the loudspeaker outputs carrying the high-passed rest.
 * Expected samples come from the same filter functions run outside the engine on fresh histories.
 * The comparisons are largely exact, so the reference has to repeat the order of the float
 * operations. Settings go into rig.params and are followed by apply() before rendering. The last
 * test drives the filter members of a bare engine instead.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "crossover_filter.h"
#include "engine_test_support.h"

namespace orbivox {
namespace {

using test::constantRows;
using test::EngineRig;
using test::Rows;
using test::testSignals;

// Used both for the rigs and for the reference coefficients; different rates would break the exact
// comparisons.
constexpr float kRate = 48000.0f;

struct LfeRig : EngineRig {
    // Takes the format before the output count, while EngineRig takes them the other way round.
    // Both are uint32_t, so a swapped call compiles without complaint.
    LfeRig(uint32_t sources, uint32_t format, uint32_t outputs)
        : EngineRig(sources, outputs, format, kRate) {}
    // The output that carries the LFE bus.
    uint32_t lfeOutput() const {
        // Loudspeakers are internal channels 0 to numSpeakers - 1, so the bus is the channel
        // numbered numSpeakers. It adds one output to the layout, hence the <=: with five
        // loudspeakers the scan covers outputs 0 to 5.
        for (uint32_t k = 0; k <= engine->numSpeakers; ++k) {
            if (engine->channelMap[k] == static_cast<int32_t>(engine->numSpeakers)) {
                return k;
            }
        }
        // Matches no output index, so a check against the expected output fails.
        return 99;
    }
};

// The bus reference: the plain sum of the inputs through a fresh low-pass (and DC blocker).
std::vector<float> lfeReference(const Rows& in, const std::vector<bool>& heard, float cutoff, float lfeGain,
                                bool dc) {
    BiquadCoeffs lp{}, hp{};
    calcCrossoverCoefs(cutoff, kRate, lp, hp);
    // Zeroed histories, so the reference only fits an engine that has rendered nothing yet.
    BiquadState state{};
    DcBlockState dcState{};
    std::vector<float> out(in[0].size());
    for (size_t f = 0; f < out.size(); ++f) {
        float sum = 0.0f;
        for (size_t i = 0; i < in.size(); ++i) {
            // Adds in source order, because float sums depend on the order. A source not heard
            // adds 0, and heard needs one entry per input row.
            sum += heard[i] ? in[i][f] : 0.0f;
        }
        float y = crossoverFilter(lp, state, sum);
        // The DC blocker sits after the low-pass and before the gain.
        if (dc) {
            y = dcBlock(dcState, y);
        }
        out[f] = lfeGain * y;
    }
    return out;
}

TEST(LfeRender, LfeOutputIgnoresChannelAndMasterGains) {
    LfeRig rig(3, kOutputFormat51Itu, 6);
    // Master gain 0 silences the loudspeakers, so the bus is the only output left with a signal.
    rig.params.masterGain = 0.0f;
    rig.params.lfeGain = 0.5f;
    rig.params.lfeCutoff = 180.0f;
    rig.params.sources[0].gain = 0.3f;
    rig.params.sources[1].gain = 0.0f;
    rig.params.sources[2].mute = true;
    rig.apply();
    ASSERT_EQ(rig.lfeOutput(), 3u);
    const Rows in = testSignals(3, 500);
    const Rows out = rig.render(in, 500);
    // Source 1 has gain 0 and still counts as heard, whereas the muted source 2 drops out of the
    // sum.
    EXPECT_EQ(out[3], lfeReference(in, {true, true, false}, 180.0f, 0.5f, false));
    for (uint32_t k : {0u, 1u, 2u, 4u, 5u}) {
        for (float v : out[k]) {
            ASSERT_EQ(v, 0.0f) << k;
        }
    }
}

TEST(LfeRender, BlockDcRunsTheLfeOutputThroughTheDcBlocker) {
    for (bool dc : {false, true}) {
        LfeRig rig(2, kOutputFormat71Itu, 8);
        rig.params.lfeGain = 0.75f;
        rig.params.afterAcquire = [dc](SpatialEngine& e) { e.dcBlocker = dc; };
        rig.apply();
        const Rows in = constantRows(2, 4000, 0.25f);
        const Rows out = rig.render(in, 4000);
        const uint32_t k = rig.lfeOutput();
        ASSERT_EQ(k, 3u);
        EXPECT_EQ(out[k], lfeReference(in, {true, true}, 120.0f, 0.75f, dc)) << dc;
        // Steady state: the low-pass passes the constant, the DC blocker removes it.
        if (dc) {
            EXPECT_LT(std::fabs(out[k].back()), 0.02f);
        } else {
            // Two sources of 0.25 sum to 0.5, and the LFE gain makes that 0.375. The tolerance is
            // 0.05 percent of it, about 0.00019, after 4000 frames or 83 ms of settling.
            EXPECT_NEAR(out[k].back(), 0.75f * 0.5f, 0.75f * 0.5f * 5e-4f);
        }
    }
}

TEST(LfeRender, LoudspeakersAreThePlainLayoutHighPassedPerOutputIndex) {
    // "5.1-ch AES/ITU" has the loudspeakers of "5-ch AES/ITU"; with master 1 the plain outputs are
    // the internal rows themselves.
    LfeRig lfe(2, kOutputFormat51Itu, 6);
    EngineRig plain(2, 6, kOutputFormat5chItu, kRate);
    for (EngineRig* r : {static_cast<EngineRig*>(&lfe), &plain}) {
        r->params.sources[0].angle = test::degrees(20);
        r->params.sources[1].angle = test::degrees(200);
        r->params.sources[1].spread = 0.4f;
        r->apply();
        r->settle();
    }
    const Rows in = testSignals(2, 700);
    const Rows outLfe = lfe.render(in, 700);
    const Rows outPlain = plain.render(in, 700);
    BiquadCoeffs lp{}, hp{};
    calcCrossoverCoefs(120.0f, kRate, lp, hp);
    for (uint32_t k = 0; k < 6; ++k) {
        const int32_t c = lfe.engine->channelMap[k];
        // Channel 5 is the bus, which has no counterpart in the plain layout.
        if (c == 5) {
            continue;
        }
        uint32_t plainOutput = 0;
        // Finds the plain output with the same internal channel. The loop has no bound of its own:
        // it ends because c is 0 to 4 here and the plain layout routes each of those channels.
        while (plain.engine->channelMap[plainOutput] != c) {
            ++plainOutput;
        }
        MultiBiquadState state{};
        for (uint32_t f = 0; f < 700; ++f) {
            ASSERT_EQ(outLfe[k][f],
                      1.0f * crossoverFilter(hp, state, static_cast<int32_t>(k), outPlain[plainOutput][f]))
                << "output " << k << " frame " << f;
        }
    }
}

TEST(LfeRender, ConstantInputLeavesOnlyTheLfeChannel) {
    LfeRig rig(1, kOutputFormat51Film, 6);
    rig.params.lfeGain = 1.0f;
    rig.apply();
    // One second of a constant: the high-pass outputs decay to zero and the low-pass settles at
    // the input value.
    const Rows out = rig.render(constantRows(1, 48000, 0.5f), 48000);
    const uint32_t lfeOut = rig.lfeOutput();
    for (uint32_t k = 0; k < 6; ++k) {
        if (k == lfeOut) {
            EXPECT_NEAR(out[k].back(), 0.5f, 0.5f * 5e-4f);
        } else {
            EXPECT_NEAR(out[k].back(), 0.0f, 1e-6f) << k;
        }
    }
}

TEST(LfeRender, OutputsBeyondTheLayoutAreSilent) {
    // This layout has six loudspeakers and the bus, which fill outputs 0 to 6 and leave output 7
    // unused.
    LfeRig rig(2, kOutputFormat61Itu, 8);
    const Rows out = rig.render(testSignals(2, 64), 64);
    for (float v : out[7]) {
        ASSERT_EQ(v, 0.0f);
    }
}

TEST(LfeRender, ChunkedBlocksMatchOneBlock) {
    LfeRig whole(2, kOutputFormat71Itu, 8);
    LfeRig chunked(2, kOutputFormat71Itu, 8);
    const uint32_t frames = 2500;
    const Rows in = testSignals(2, frames);
    const Rows a = whole.render(in, frames);
    Rows b(8);
    for (uint32_t start = 0; start < frames; start += 700) {
        // Gives blocks of 700, 700, 700 and 400 frames. Exact equality with the single block
        // requires the filter histories to carry over from call to call.
        const uint32_t n = std::min(700u, frames - start);
        Rows part(2);
        for (int i = 0; i < 2; ++i) {
            part[i].assign(in[i].begin() + start, in[i].begin() + start + n);
        }
        const Rows out = chunked.render(part, n);
        for (int k = 0; k < 8; ++k) {
            b[k].insert(b[k].end(), out[k].begin(), out[k].end());
        }
    }
    EXPECT_EQ(a, b);
}

TEST(LfeRender, NonFiniteInputDoesNotSilenceTheCrossoverForGood) {
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        LfeRig rig(1, kOutputFormat51Itu, 6);
        Rows in = testSignals(1, 256);
        // A recursive filter feeds its output back, so one NaN left in the history would spoil
        // every later sample.
        in[0][100] = bad;
        rig.render(in, 256);
        const Rows out = rig.render(testSignals(1, 256), 256);
        for (uint32_t k = 0; k < 6; ++k) {
            for (float v : out[k]) {
                ASSERT_TRUE(std::isfinite(v)) << k;
            }
        }
        // Finite output could also be plain silence; a nonzero last sample shows that the bus is
        // working again.
        EXPECT_NE(out[3][255], 0.0f);
    }
}

TEST(CrossoverMembers, LowPassSharesOneHistoryAndCutoffChangesKeepIt) {
    SpatialEngine e;
    e.sampleRate = 44100.0f;
    e.calcCoefs(180.0f);
    e.filter(1.0f, true, 0);
    e.filter(0.5f, true, 5);
    // The calls named channels 0 and 5, yet both samples are in the one history, newest first.
    EXPECT_EQ(e.lowPassState.x1, 0.5f);
    EXPECT_EQ(e.lowPassState.x2, 1.0f);
    const BiquadState before = e.lowPassState;
    // Neither a high-pass call nor new coefficients may touch the low-pass history.
    e.filter(0.25f, false, 3);
    e.calcCoefs(90.0f);
    EXPECT_EQ(e.lowPassState.y1, before.y1);
    EXPECT_EQ(e.lowPassState.y2, before.y2);
    EXPECT_EQ(e.highPassState.x1[3], 0.25f);
    for (int c = 0; c < 8; ++c) {
        if (c != 3) {
            EXPECT_EQ(e.highPassState.x1[c], 0.0f) << c;
        }
    }
    // A channel outside 0..7 uses history 0 instead of reading past the arrays.
    e.filter(0.125f, false, 42);
    EXPECT_EQ(e.highPassState.x1[0], 0.125f);
}

} // namespace
} // namespace orbivox
