// The block renderer through processReplacing: known answers for each render family, the
// 101-frame slewing step across blocks, solo and mute, and outputs overwritten in every block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "crossover_filter.h"
#include "vst_format_table.h"
#include "vst_test_support.h"

using namespace orbivox;
using namespace orbivox::testing;

namespace {

// An effect with these counts and the format at position p of its list.
std::unique_ptr<OrbivoxVST> effectFor(int32_t sources, int32_t outputs, int32_t format) {
    // The slots in use are unmuted one by one, so a test that wants a silent slot mutes it again
    // afterwards. A failed expectation in here does not stop the calling test, which then goes on
    // with the effect as it is.
    auto e = makeEffect();
    EXPECT_TRUE(arrange(*e, sources, outputs));
    for (int k = 0; k < sources; ++k) {
        e->setParameter(slotParam(k, kSlotMute), 0.0f);
    }
    const int32_t p = vstPositionOfFormat(outputs, format);
    // Half a step is added so that the value lies midway between two whole positions and rounding
    // cannot tip it into a neighbour: position 3 is sent as 3.5. Position 0 is sent as plain 0.
    e->setParameter(kVstParamOutputMode, p == 0 ? 0.0f : static_cast<float>(p) + 0.5f);
    EXPECT_EQ(e->getOutputFormat(), format);
    return e;
}

// A deterministic test signal per slot.
float signal(int slot, int64_t frame) {
    // The slot number sets both the pitch and a constant offset, so mixed-up slots show even at
    // frame 0, where slot 0 gives 0 and slot 3 gives 0.3.
    return 0.5f * std::sin(0.01f * static_cast<float>(frame) * static_cast<float>(slot + 1)) + 0.1f * slot;
}

// Renders total frames in blocks of blockSize; returns the eight outputs.
std::vector<std::vector<float>> render(OrbivoxVST& e, int32_t total, int32_t blockSize, int64_t start = 0) {
    std::vector<std::vector<float>> result(8, std::vector<float>(static_cast<size_t>(total)));
    Buffers in(blockSize);
    Buffers out(blockSize, garbage());
    for (int32_t done = 0; done < total;) {
        // The last block may be short: 600 frames in blocks of 64 are nine full blocks and one of
        // 24.
        const int32_t n = std::min(blockSize, total - done);
        for (int c = 0; c < 8; ++c) {
            for (int32_t f = 0; f < n; ++f) {
                // The signal follows the position in the stream, not in the block, so the input is
                // the same for every block size. A second call continues the first when start is
                // the number of frames already rendered.
                in.data[c][static_cast<size_t>(f)] = signal(c, start + done + f);
                // The buffers are reused, so they are refilled before each call; otherwise samples
                // left from the block before could pass for output of this one.
                out.data[c][static_cast<size_t>(f)] = garbage();
            }
        }
        e.processReplacing(in.ptrs(), out.ptrs(), n);
        for (int c = 0; c < 8; ++c) {
            std::copy_n(out.data[c].begin(), n, result[c].begin() + done);
        }
        done += n;
    }
    return result;
}

// This finds an unwritten sample only where the fill value is NaN or infinite; a wrong but finite
// sample passes.
bool allFinite(const std::vector<std::vector<float>>& outputs) {
    for (const auto& channel : outputs) {
        for (float v : channel) {
            if (!std::isfinite(v)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Hosts may hand in uninitialised memory: every output of every block is written.
TEST(VstRenderer, EveryFormatWritesEveryOutputAtEveryBlockSize) {
    for (int32_t format = 0; format < 16; ++format) {
        for (int32_t block : {1, 7, 64, 512}) {
            auto e = effectFor(8, 8, format);
            // One spread source and a full LFE gain are set for every format, and 1100 frames run
            // past ten slewing steps, so the gains also change during the render.
            e->setParameter(slotParam(3, kSlotSpread), 0.7f);
            e->setParameter(kVstParamLfeGain, 1.0f);
            const auto out = render(*e, 1100, block);
            EXPECT_TRUE(allFinite(out)) << "format " << format << ", blocks of " << block;
        }
    }
}

TEST(VstRenderer, UnusedOutputsCarrySilence) {
    struct Case {
        int32_t format;
        int32_t firstSilent;
    };
    // The second number is the count of buffers the format uses: Case{2, 3} may sound in buffers 0
    // to 2 and must leave 3 to 7 at zero, although eight outputs are arranged.
    for (Case c : {Case{0, 2}, Case{1, 2}, Case{2, 3}, Case{9, 6}, Case{13, 7}}) {
        auto e = effectFor(8, 8, c.format);
        const auto out = render(*e, 600, 64);
        for (int b = c.firstSilent; b < 8; ++b) {
            for (float v : out[b]) {
                ASSERT_EQ(v, 0.0f) << "format " << c.format << " buffer " << b;
            }
        }
    }
}

// The slewing step falls on every 101st frame of the stream, whatever the block size.
TEST(VstRenderer, OutputDoesNotDependOnTheBlockSize) {
    std::vector<std::vector<float>> reference;
    // Size 1 comes first and becomes the reference. Sizes 100 and 101 end just before and exactly
    // on the first slewing step, and 512 holds several steps in one block. The comparison is
    // exact, so the sums must also be made in the same order for every size.
    for (int32_t block : {1, 7, 64, 100, 101, 512}) {
        auto e = effectFor(3, 8, kOutputFormat8chOct);
        e->setParameter(slotParam(0, kSlotAngle), 0.3f);
        e->setParameter(slotParam(1, kSlotSpread), 0.9f);
        e->setParameter(slotParam(2, kSlotAngle), 0.8f);
        const auto out = render(*e, 5000, block);
        if (reference.empty()) {
            reference = out;
        } else {
            ASSERT_EQ(out, reference) << "blocks of " << block;
        }
    }
}

TEST(VstRenderer, SlewingStepOnTheHundredAndFirstFrame) {
    auto e = effectFor(1, 8, kOutputFormat8chOct);
    e->setParameter(slotParam(0, kSlotAngle), 0.25f);
    Buffers in(64, 1.0f);
    Buffers out(64);
    e->processReplacing(in.ptrs(), out.ptrs(), 64);
    // After 64 frames the counter has moved but the angle has not: a new angle parameter does not
    // reach the effective angle before a step falls due.
    EXPECT_EQ(e->renderState().effectiveAngle[0], 0.0f);
    EXPECT_EQ(e->renderState().angleUpdateCounter, 64);
    e->processReplacing(in.ptrs(), out.ptrs(), 37); // frames 64..100: the step falls on frame 100
    // The counter carried 64 over from the first call, and 64 + 37 = 101 completes the period. The
    // single step reaches 0.05 and the counter starts again from 0.
    EXPECT_EQ(e->renderState().effectiveAngle[0], 0.05f);
    EXPECT_EQ(e->renderState().angleUpdateCounter, 0);
}

TEST(VstRenderer, MixdownOfASourceAheadSplitsEvenly) {
    auto e = effectFor(1, 8, kOutputFormatStereoMixdown);
    e->setParameter(kVstParamMasterGain, 0.5f);
    // This render only lets the engine settle, and its output is dropped. The next one starts at
    // frame 2560, where this one ended, so the input has no jump.
    render(*e, 64 * 40, 64);
    const auto out = render(*e, 64, 64, 64 * 40);
    for (int f = 0; f < 64; ++f) {
        const float x = signal(0, 64 * 40 + f);
        EXPECT_NEAR(out[0][f], 0.5f * x * 0.5f, 1e-7f);
        EXPECT_NEAR(out[1][f], 0.5f * x * 0.5f, 1e-7f);
    }
}

// One active slot at 0 degrees, master 0.5: each ear is half of the filtered, delayed input.
TEST(VstRenderer, BinauralEarsCarryTheMasterGainOnce) {
    auto e = effectFor(1, 2, kOutputFormatBinaural);
    e->setParameter(kVstParamMasterGain, 0.5f);
    const VstEngine& s = e->renderState();
    FilterClass filter[2] = {FilterClass(32, 1), FilterClass(32, 1)};
    DelayClass delay[2] = {DelayClass(32), DelayClass(32)};
    for (int ear = 0; ear < 2; ++ear) {
        // Each ear gets its own filter and delay, loaded from the engine's tables for the first
        // direction, so the expected value is computed apart from the render loop.
        filter[ear].setCoeffs(hrirRow(s.hrirTable.get(), 0, ear));
        delay[ear].setDelay(s.itdTable[ear]);
    }
    const auto out = render(*e, 300, 64);
    for (int f = 0; f < 300; ++f) {
        const float x = signal(0, f);
        for (int ear = 0; ear < 2; ++ear) {
            // The filter and the delay keep history, so each must be called exactly once per frame
            // and in frame order. The 300 frames cross four block borders, where the engine has to
            // keep its own history too.
            const float expected = 0.5f * (0.0f + delay[ear].doDelay(filter[ear].doFilter(x)) * 1.0f);
            ASSERT_EQ(out[ear][f], expected) << "frame " << f << " ear " << ear;
        }
    }
}

// "5.1 ITU", LFE gain 0.5, master 1, DC blocker off: buffer 3 is half the low-passed sum of the
// active inputs, whatever their channel gains; a muted slot adds nothing.
TEST(VstRenderer, LfeBusIsTheLowPassedSumOfActiveInputs) {
    auto e = effectFor(3, 6, kOutputFormat51Itu);
    e->setParameter(kVstParamLfeGain, 0.5f);
    e->setParameter(slotParam(0, kSlotGain), 0.3f);
    e->setParameter(slotParam(2, kSlotMute), 1.0f);
    // A call with no frames brings the render state up to date with the parameters without
    // consuming input, so the coefficients copied next are those the render will use.
    e->processReplacing(nullptr, nullptr, 0);
    const BiquadCoeffs lp = e->renderState().lowPassCoeffs;
    BiquadState state{};
    const auto out = render(*e, 500, 64);
    for (int f = 0; f < 500; ++f) {
        // Slot 0 enters at full level despite its gain of 0.3, and slot 2 is left out because it
        // is muted. At frame 0 the bus is 0 + 0.1 = 0.1.
        const float bus = (0.0f + signal(0, f)) + signal(1, f);
        const float y = crossoverFilter(lp, state, bus);
        ASSERT_EQ(out[3][f], (1.0f * 0.5f) * y) << f;
    }
    // Zero is expected from the first frame on, so a master gain that faded to its new value would
    // fail here.
    e->setParameter(kVstParamMasterGain, 0.0f);
    const auto silent = render(*e, 64, 64);
    for (float v : silent[3]) {
        EXPECT_EQ(v, 0.0f);
    }
}

TEST(VstRenderer, SourceOnALoudspeakerFeedsItsBuffer) {
    auto e = effectFor(1, 8, kOutputFormat8chOct);
    e->setParameter(slotParam(0, kSlotAngle), 0.25f); // 90 degrees: loudspeaker 2, buffer 6
    e->setParameter(kVstParamMasterGain, 0.25f);
    // 101 * 40 = 4040 frames hold exactly 40 slewing steps, enough for the source to arrive before
    // anything is compared.
    render(*e, 101 * 40, 512); // glide there and recompute the gains
    const auto out = render(*e, 256, 256, 101 * 40);
    for (int f = 0; f < 256; ++f) {
        const float x = signal(0, 101 * 40 + f);
        // With no spread the second term is zero and the direct part passes at half level: an
        // input of 0.4 gives 0.25 * 0.2 = 0.05. The expression keeps the order of the float
        // operations because the comparison is exact.
        EXPECT_EQ(out[6][f], 0.25f * ((((1.0f - 0.0f) * x) * 0.5f + ((x * 0.0f) * 0.0f) / 8.0f) * 1.0f));
        for (int b : {0, 1, 2, 3, 4, 5, 7}) {
            EXPECT_EQ(out[b][f], 0.0f);
        }
    }
}

TEST(VstRenderer, SoloShutsOtherSlotsOut) {
    auto soloed = effectFor(4, 8, kOutputFormat8chOct);
    // The source choice divides the range into sevenths, so 2/7 picks slot 2, the one slot that
    // the other effect leaves unmuted.
    soloed->setParameter(kVstParamCurrentSrc, 2.0f / 7.0f);
    soloed->setParameter(kVstParamSrcSolo, 1.0f);
    auto alone = effectFor(4, 8, kOutputFormat8chOct);
    for (int k : {0, 1, 3}) {
        alone->setParameter(slotParam(k, kSlotMute), 1.0f);
    }
    EXPECT_EQ(render(*soloed, 2000, 64), render(*alone, 2000, 64));
}

TEST(VstRenderer, WithoutArrangementTheFirstBlockRendersNoSource) {
    auto e = makeEffect();
    Buffers in(64, 1.0f);
    Buffers out(64, garbage());
    e->processReplacing(in.ptrs(), out.ptrs(), 64);
    for (int c = 0; c < 8; ++c) {
        for (float v : out.data[c]) {
            EXPECT_EQ(v, 0.0f);
        }
    }
    // The second block renders with two sources although no arrangement was ever made, so only the
    // first block is silent.
    e->processReplacing(in.ptrs(), out.ptrs(), 64);
    EXPECT_EQ(e->renderState().settings.numSources, 2);
    EXPECT_GT(out.data[0][10], 0.0f);
}

TEST(VstRenderer, TempoComesFromTheHostOnlyForSyncedSlots) {
    auto e = effectFor(1, 2, kOutputFormatStereoMixdown);
    e->setParameter(slotParam(0, kSlotLfoRate), 1.0f / 3.0f);
    fakeHost().tempo = 120.0;
    fakeHost().timeRequests = 0;
    Buffers in(64);
    Buffers out(64);
    e->processReplacing(in.ptrs(), out.ptrs(), 64);
    EXPECT_EQ(fakeHost().timeRequests.load(), 0);
    // The free-running increment is kept as the yardstick: at this rate it is one cycle per
    // second, the same as one beat at 60 bpm, which is why the fallback below must equal it.
    const float free = e->renderState().lfoIncrement[0];
    e->setParameter(slotParam(0, kSlotLfoSync), 1.0f);
    e->processReplacing(in.ptrs(), out.ptrs(), 64);
    EXPECT_EQ(fakeHost().timeRequests.load(), 1);
    EXPECT_EQ(e->renderState().lfoIncrement[0], free * 2.0f); // twice per second at 120 bpm
    // No tempo, or one not above 0 or beyond 1000 beats per minute: one beat per second.
    for (const std::optional<double> tempo : {std::optional<double>(), std::optional<double>(0.0),
                                              std::optional<double>(-120.0), std::optional<double>(1000.5)}) {
        fakeHost().tempo = tempo;
        e->processReplacing(in.ptrs(), out.ptrs(), 64);
        EXPECT_EQ(e->renderState().lfoIncrement[0], free) << tempo.value_or(-1.0);
    }
    // 1000 itself is still accepted, so the upper limit is inclusive.
    fakeHost().tempo = 1000.0;
    e->processReplacing(in.ptrs(), out.ptrs(), 64);
    EXPECT_NE(e->renderState().lfoIncrement[0], free);
    // The fake host is shared, so the tempo is cleared to keep it from reaching other tests.
    fakeHost().tempo.reset();
}

TEST(VstRenderer, HostSampleRateDrivesTheLfo) {
    auto e = effectFor(1, 2, kOutputFormatStereoMixdown);
    e->dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    e->setParameter(slotParam(0, kSlotLfoRate), 1.0f / 3.0f);
    e->processReplacing(nullptr, nullptr, 0);
    // One cycle per second is 2 pi radians spread over 48000 frames, about 0.000131 per frame.
    EXPECT_EQ(e->renderState().lfoIncrement[0], ((1.0f + 1.0f) * 3.1415927f) / 48000.0f);
    // Zero, negative, NaN and infinite rates are ignored, and the last good rate stays in force.
    for (float bad : {0.0f, -48000.0f, std::nanf(""), INFINITY}) {
        e->dispatcher(effSetSampleRate, 0, 0, nullptr, bad);
    }
    e->processReplacing(nullptr, nullptr, 0);
    EXPECT_EQ(e->renderState().sampleRate, 48000.0f);
}

TEST(VstRenderer, BadBuffersAndFrameCountsAreSafe) {
    auto e = effectFor(2, 8, kOutputFormat8chOct);
    Buffers in(64, 1.0f);
    Buffers out(64, garbage());
    e->processReplacing(in.ptrs(), nullptr, 64);
    e->processReplacing(nullptr, out.ptrs(), 64); // no inputs: silence in, silence out
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(out.data[c][5], 0.0f);
    }
    e->processReplacing(in.ptrs(), out.ptrs(), -5);
    // The smallest int32_t is tried as well because its negation does not fit the type.
    e->processReplacing(in.ptrs(), out.ptrs(), std::numeric_limits<int32_t>::min());
    in.pointers[1] = nullptr;
    out.pointers[3] = nullptr;
    // A single missing input or output must not stop the rest: buffer 0 is still rendered to its
    // last frame.
    e->processReplacing(in.ptrs(), out.ptrs(), 64);
    EXPECT_TRUE(std::isfinite(out.data[0][63]));
}

TEST(VstRenderer, AFormatAboveFifteenWritesSilence) {
    VstEngine engine;
    engine.settings.outputFormat = 16;
    // The arrangement is marked as set and a source is present, so the silence comes from the
    // format and not from an engine that has nothing to render.
    engine.settings.arrangementSet = true;
    engine.settings.numSources = 1;
    Buffers in(32, 1.0f);
    Buffers out(32, garbage());
    engine.render(in.ptrs(), out.ptrs(), 32, 60.0f);
    for (int c = 0; c < 8; ++c) {
        for (float v : out.data[c]) {
            EXPECT_EQ(v, 0.0f);
        }
    }
    EXPECT_STREQ(engine.formatDisplayName, "Stereo Mixdown");
}
