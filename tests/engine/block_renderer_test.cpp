/*
 * Renders blocks through the engine in the loudspeaker and stereo mixdown formats and checks
 * routing, gains, source selection, block splitting and unusual buffers or counts. A test sets the
 * rig's parameters, calls apply to hand them to the engine and, where exact levels matter, settle
 * to let angles and spreads reach their targets. Tests that compare two renders use a fresh rig
 * for each, because motion and gliding values persist between calls. Expected values are mostly
 * compared exactly, so a change in the order of arithmetic can make them fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine_test_support.h"

namespace orbivox {
namespace {

using test::constantRows;
using test::degrees;
using test::EngineRig;
using test::kGarbage;
using test::Rows;
using test::testSignals;

// What each output carries, in degrees, for the loudspeaker formats (independent of the layout
// table, so that a routing slip there shows up here).
struct Routing {
    uint32_t format;
    // Indexed by output number: in "5-ch Film" the front loudspeaker is on output 1, in the ITU
    // order it is on output 2.
    std::vector<int> carries;
};
const Routing kRoutings[] = {
    {kOutputFormat3chItu, {35, 325, 0}},
    {kOutputFormat4chItu, {35, 325, 0, 180}},
    {kOutputFormat4chQuad, {45, 315, 135, 225}},
    {kOutputFormat5chItu, {30, 330, 0, 110, 250}},
    {kOutputFormat5chPent, {72, 288, 144, 216, 0}},
    {kOutputFormat5chDts, {30, 330, 110, 250, 0}},
    {kOutputFormat5chFilm, {30, 0, 330, 110, 250}},
    {kOutputFormat6chHex, {60, 300, 120, 240, 0, 180}},
    {kOutputFormat8chOct, {45, 315, 135, 225, 0, 180, 90, 270}},
};

TEST(BlockRenderer, LoudspeakerFormatsRouteEachLoudspeakerToItsOutput) {
    // Every loudspeaker format covered, once each.
    int covered = 0;
    for (const SpeakerLayout& layout : kSpeakerLayouts) {
        covered += layout.family == RenderFamily::Loudspeakers ? 1 : 0;
    }
    // A loudspeaker format added to the layout table stops the test here until it has a row in
    // kRoutings.
    ASSERT_EQ(covered, static_cast<int>(std::size(kRoutings)));

    for (const Routing& routing : kRoutings) {
        for (size_t speaker = 0; speaker < routing.carries.size(); ++speaker) {
            SCOPED_TRACE(testing::Message() << outputModeStrings[routing.format] << " at "
                                            << routing.carries[speaker] << " degrees");
            EngineRig rig(1, 8, routing.format);
            // A source exactly on a loudspeaker feeds that one alone with gain 1, so one output
            // must read 1 and the others exactly 0, including outputs beyond the format's own
            // count.
            rig.params.sources[0].angle = degrees(routing.carries[speaker]);
            rig.apply();
            rig.settle();
            const Rows out = rig.render(constantRows(1, 16, 1.0f), 16);
            for (size_t k = 0; k < 8; ++k) {
                const float expected = k == speaker ? 1.0f : 0.0f;
                for (float v : out[k]) {
                    ASSERT_EQ(v, expected) << "output " << k;
                }
            }
        }
    }
}

TEST(BlockRenderer, StereoMixdownWithEightOutputs) {
    EngineRig rig(1, 8, kOutputFormatStereoMixdown);
    rig.params.sources[0].angle = degrees(90);
    rig.apply();
    rig.settle();
    const Rows out = rig.render(constantRows(1, 32, 1.0f), 32);
    for (int f = 0; f < 32; ++f) {
        // At 90 degrees, fully to the left, the mixdown still sends 0.2 to the right output.
        EXPECT_EQ(out[0][f], 0.8f);
        EXPECT_EQ(out[1][f], 0.2f);
        for (int k = 2; k < 8; ++k) {
            ASSERT_EQ(out[k][f], 0.0f);
        }
    }
}

TEST(BlockRenderer, GainStaging) {
    // Loudspeakers: the pair gain carries sqrt(M) and the output M once more.
    {
        EngineRig rig(1, 4, kOutputFormat4chQuad);
        // With a gain of 0.5, a master gain of 0.25 separates the possible laws: one M would give
        // 0.125, two would give 0.03125, and sqrt(M) times M gives 0.0625. At M = 1 they would all
        // look alike.
        rig.params.masterGain = 0.25f;
        rig.params.sources[0].angle = degrees(45);
        rig.params.sources[0].gain = 0.5f;
        rig.apply();
        rig.settle();
        const Rows out = rig.render(constantRows(1, 4, 1.0f), 4);
        EXPECT_EQ(out[0][0], 0.0625f); // 0.5 x 0.5 x 0.25
    }
    // Mixdown behind: the rear law carries no M, the output one M.
    {
        EngineRig rig(1, 2, kOutputFormatStereoMixdown);
        rig.params.masterGain = 0.25f;
        rig.params.sources[0].angle = degrees(90);
        rig.apply();
        rig.settle();
        const Rows out = rig.render(constantRows(1, 4, 1.0f), 4);
        EXPECT_EQ(out[0][0], 0.8f * 0.25f);
        EXPECT_EQ(out[1][0], 0.2f * 0.25f);
    }
}

TEST(BlockRenderer, FullSpreadHasNoDirectPart) {
    EngineRig rig(1, 8, kOutputFormat8chOct);
    rig.params.sources[0].spread = 1.0f;
    rig.params.masterGain = 0.5f;
    rig.apply();
    rig.settle();
    SpatialEngine& e = *rig.engine;
    const Rows out = rig.render(constantRows(1, 4, 1.0f), 4);
    for (int k = 0; k < 8; ++k) {
        // Spread gains are stored by loudspeaker, not by output, so channelMap translates output k
        // first. The stored gain already contains master gain, and the output applies it once
        // more.
        const float share = e.spreadGain[0][e.channelMap[k]] / 8.0f;
        EXPECT_EQ(out[k][0], 0.5f * share) << "output " << k;
        // The lower bound lies close under the maximum, so no loudspeaker may fall noticeably
        // behind the others.
        EXPECT_GT(share, 0.03f); // almost even: at most 0.5 x M / 8 = 0.03125
    }
}

TEST(BlockRenderer, InputSelection) {
    // Four sources on the loudspeakers at 0, 45, 90 and 135 degrees of "8-ch Oct", each with its
    // own level, so every output tells which source it hears.
    const struct {
        bool solo;
        int32_t selected;
        unsigned muted;
        unsigned heard;
    } cases[] = {
        {false, 0, 0b0000, 0b1111}, {false, 0, 0b0010, 0b1101}, {false, 0, 0b1111, 0b0000},
        {true, 2, 0b0000, 0b0100},  {true, 2, 0b1011, 0b0100},  {true, 2, 0b0100, 0b0000},
        {true, 7, 0b0000, 0b0000},  {true, -1, 0b0000, 0b0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "solo " << c.solo << " selected " << c.selected << " muted " << c.muted);
        EngineRig rig(4, 8, kOutputFormat8chOct);
        for (int i = 0; i < 4; ++i) {
            rig.params.sources[i].angle = degrees(45 * i);
            rig.params.sources[i].mute = (c.muted >> i) & 1u;
        }
        rig.params.solo = c.solo;
        rig.params.selectedSource = c.selected;
        rig.apply();
        rig.settle();
        Rows in(4, std::vector<float>(8));
        for (int i = 0; i < 4; ++i) {
            std::fill(in[i].begin(), in[i].end(), 0.25f * static_cast<float>(i + 1));
        }
        const Rows out = rig.render(in, 8);
        for (int i = 0; i < 4; ++i) {
            int k = 0;
            // Finds the output that carries loudspeaker i. Loudspeakers are numbered in 45-degree
            // steps from the front, so source 1 at 45 degrees is found on output 0 and source 0 on
            // output 4. The search relies on the map containing each of these numbers.
            while (rig.engine->channelMap[k] != i) {
                ++k;
            }
            const float expected = ((c.heard >> i) & 1u) ? 0.25f * static_cast<float>(i + 1) : 0.0f;
            EXPECT_EQ(out[k][0], expected) << "source " << i;
            // Frame 7 is the last of the block, so the level must hold from beginning to end.
            EXPECT_EQ(out[k][7], expected) << "source " << i;
        }
    }
}

TEST(BlockRenderer, AllMutedIsSilentWhileTheMotionAdvances) {
    for (uint32_t format : {kOutputFormatStereoMixdown, kOutputFormat5chItu}) {
        EngineRig rig(2, 8, format);
        for (int i = 0; i < 2; ++i) {
            rig.params.sources[i].mute = true;
            rig.params.sources[i].lfoRate = 1.0f;
        }
        rig.apply();
        // Read after apply, so that only the motion made by the render itself is compared.
        const float offset = rig.engine->lfoOffset[0];
        const Rows out = rig.render(testSignals(2, 64), 64);
        for (const auto& row : out) {
            for (float v : row) {
                ASSERT_EQ(v, 0.0f);
            }
        }
        EXPECT_GT(rig.engine->lfoOffset[0], offset);
    }
}

// A moving scene: rotating sources in both directions, gliding angles and spreads.
void setMovingScene(EngineRig& rig) {
    // Writes all eight sources whatever the rig's source count, and leaves mute alone, so a mute
    // set beforehand survives. Source 0 has neither rotation nor spread; source 7 starts toward
    // 287 degrees with spread 0.7, rate 1.75 and gain 0.65, turning clockwise. There is no settle
    // here, so the values still glide while the test renders.
    for (int i = 0; i < 8; ++i) {
        auto& s = rig.params.sources[i];
        s.angle = degrees(40 * i + 7);
        s.spread = 0.1f * static_cast<float>(i);
        s.lfoRate = 0.25f * static_cast<float>(i);
        s.clockwise = i % 2 == 1;
        s.gain = 1.0f - 0.05f * static_cast<float>(i);
    }
    rig.params.masterGain = 0.7f;
    rig.apply();
}

TEST(BlockRenderer, ChunkedRenderingEqualsOneGo) {
    constexpr uint32_t kFrames = 5000; // beyond one chunk of scratch
    for (uint32_t format : {kOutputFormatStereoMixdown, kOutputFormat6chHex, kOutputFormat8chOct}) {
        SCOPED_TRACE(outputModeStrings[format]);
        const Rows in = testSignals(8, kFrames);
        EngineRig whole(8, 8, format);
        setMovingScene(whole);
        const Rows reference = whole.render(in, kFrames);

        // A block of 7 does not divide 5000 and ends with a block of 2 frames, and kMaxChunkFrames
        // + 1 makes the engine itself split a call, leaving a single frame for its second chunk.
        for (uint32_t block : {1u, 7u, 64u, 512u, kMaxChunkFrames, kMaxChunkFrames + 1}) {
            SCOPED_TRACE(block);
            EngineRig chunked(8, 8, format);
            setMovingScene(chunked);
            Rows out(8, std::vector<float>(kFrames, kGarbage));
            for (uint32_t start = 0; start < kFrames; start += block) {
                const uint32_t n = std::min(block, kFrames - start);
                const float* inPtrs[8];
                float* outPtrs[8];
                for (int i = 0; i < 8; ++i) {
                    inPtrs[i] = in[i].data() + start;
                    outPtrs[i] = out[i].data() + start;
                }
                chunked.engine->processBlock(inPtrs, outPtrs, n);
            }
            for (int k = 0; k < 8; ++k) {
                // Exact equality requires every gliding value, rotation and spread to advance by
                // frame and never by call.
                ASSERT_EQ(out[k], reference[k]) << "output " << k;
            }
        }
    }
}

TEST(BlockRenderer, InPlaceBuffersGiveTheSameOutput) {
    // Hosts may hand the same buffers for input and output.
    constexpr uint32_t kFrames = 1500;
    for (uint32_t format : {kOutputFormatStereoMixdown, kOutputFormat8chOct}) {
        const Rows in = testSignals(8, kFrames);
        EngineRig separate(8, 8, format);
        setMovingScene(separate);
        const Rows reference = separate.render(in, kFrames);

        EngineRig shared(8, 8, format);
        setMovingScene(shared);
        Rows buffers = in;
        float* ptrs[8];
        for (int i = 0; i < 8; ++i) {
            ptrs[i] = buffers[i].data();
        }
        // Each output row overwrites the input row of the same number, while other outputs still
        // need that input, so the engine has to take in the samples before it stores results over
        // them.
        shared.engine->processBlock(ptrs, ptrs, kFrames);
        for (int k = 0; k < 8; ++k) {
            ASSERT_EQ(buffers[k], reference[k]) << outputModeStrings[format] << " output " << k;
        }
    }
}

TEST(BlockRenderer, ZeroFramesWritesNothingAndMovesNothing) {
    EngineRig rig(1, 8, kOutputFormat8chOct);
    rig.params.sources[0].lfoRate = 1.0f;
    // The angle has only begun to glide toward 1 rad and the source rotates, so a single stray
    // step would show in the values compared below.
    rig.params.sources[0].angle = 1.0f;
    rig.apply();
    const float offset = rig.engine->lfoOffset[0];
    const float angle = rig.engine->effectiveAngle[0];
    float buffer[8] = {kGarbage, kGarbage, kGarbage, kGarbage, kGarbage, kGarbage, kGarbage, kGarbage};
    float* outs[8];
    const float* ins[1] = {buffer};
    for (auto& o : outs) {
        o = buffer;
    }
    rig.engine->processBlock(ins, outs, 0);
    EXPECT_EQ(buffer[0], kGarbage);
    EXPECT_EQ(rig.engine->lfoOffset[0], offset);
    EXPECT_EQ(rig.engine->effectiveAngle[0], angle);
}

TEST(BlockRenderer, FormatBeyondTheTableRendersSilenceAndStandsStill) {
    for (uint32_t format : {16u, 20u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(format);
        EngineRig rig(2, 8, kOutputFormat8chOct);
        rig.params.sources[0].lfoRate = 1.0f;
        rig.params.sources[1].angle = 2.0f;
        rig.apply();
        rig.render(testSignals(2, 100), 100);
        rig.params.outputFormat = format;
        rig.apply();
        // The engine keeps the unknown number as it is and does not replace it with a known
        // format.
        ASSERT_EQ(rig.engine->outputFormat, format);
        const float offset = rig.engine->lfoOffset[0];
        const float angle = rig.engine->effectiveAngle[1];
        for (uint32_t frames : {64u, 3000u}) {
            const Rows out = rig.render(testSignals(2, frames), frames);
            for (const auto& row : out) {
                for (float v : row) {
                    ASSERT_EQ(v, 0.0f);
                }
            }
        }
        // Unlike a muted scene, whose rotation goes on, an unknown format halts both rotation and
        // gliding.
        EXPECT_EQ(rig.engine->lfoOffset[0], offset);
        EXPECT_EQ(rig.engine->effectiveAngle[1], angle);
    }
}

TEST(BlockRenderer, NullBuffersAreSilenceOrSkipped) {
    constexpr uint32_t kFrames = 300;
    const Rows in = testSignals(3, kFrames);

    // Reference: source 1 muted, every output written.
    EngineRig muted(3, 8, kOutputFormat8chOct);
    // Set before setMovingScene, which applies the parameters and does not touch mute.
    muted.params.sources[1].mute = true;
    setMovingScene(muted);
    const Rows reference = muted.render(in, kFrames);

    // A null input row reads as silence; a null output row is skipped, the others are written.
    EngineRig rig(3, 8, kOutputFormat8chOct);
    setMovingScene(rig);
    Rows out(8, std::vector<float>(kFrames, kGarbage));
    const float* ins[3] = {in[0].data(), nullptr, in[2].data()};
    float* outs[8];
    for (int k = 0; k < 8; ++k) {
        outs[k] = k == 3 ? nullptr : out[k].data();
    }
    rig.engine->processBlock(ins, outs, kFrames);
    for (int k = 0; k < 8; ++k) {
        if (k == 3) {
            EXPECT_EQ(out[k][0], kGarbage);
        } else {
            EXPECT_EQ(out[k], reference[k]) << "output " << k;
        }
    }

    // Null arrays: all inputs silent, no output written, the motion still runs.
    EngineRig bare(3, 8, kOutputFormat8chOct);
    setMovingScene(bare);
    // Source 1 is watched because source 0 has rate 0 in this scene and would never move.
    const float offset = bare.engine->lfoOffset[1];
    bare.engine->processBlock(nullptr, nullptr, kFrames);
    EXPECT_NE(bare.engine->lfoOffset[1], offset);
    EngineRig quiet(3, 8, kOutputFormatStereoMixdown);
    Rows q(8, std::vector<float>(16, kGarbage));
    float* qs[8];
    for (int k = 0; k < 8; ++k) {
        qs[k] = q[k].data();
    }
    quiet.engine->processBlock(nullptr, qs, 16);
    for (const auto& row : q) {
        for (float v : row) {
            ASSERT_EQ(v, 0.0f);
        }
    }
}

TEST(BlockRenderer, CountsBeyondTheArraysStayInBounds) {
    EngineRig rig(8, 8, kOutputFormat8chOct);
    setMovingScene(rig);
    // Set directly on the engine, after the rig was prepared for 8 sources and 8 outputs. The
    // test's own arrays have 12 rows, so an access to row 8 would stay inside them and show up as
    // a changed marker.
    rig.engine->numSources = 12;
    rig.engine->numOutputChannels = 12;
    const Rows in = testSignals(12, 64);
    Rows out(12, std::vector<float>(64, kGarbage));
    const float* ins[12];
    float* outs[12];
    for (int k = 0; k < 12; ++k) {
        ins[k] = in[k].data();
        outs[k] = out[k].data();
    }
    rig.engine->processBlock(ins, outs, 64);
    // Row 7 is written to its last frame and row 8 keeps its marker, so output stops at eight
    // rows.
    EXPECT_NE(out[7][63], kGarbage);
    EXPECT_EQ(out[8][0], kGarbage);
}

} // namespace
} // namespace orbivox
