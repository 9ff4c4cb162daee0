// The hand-over between the control side and the render side: parameter and arrangement calls
// from other threads while blocks render (run under ThreadSanitizer in CI), determinism of the
// audio against the same changes made between the same blocks, and a queue that overflows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "vst_format_table.h"
#include "vst_test_support.h"

using namespace orbivox;
using namespace orbivox::testing;

namespace {

struct Change {
    int32_t index;
    float value;
};

// The changes made before block b of a scripted session.
std::vector<Change> changesBefore(int block) {
    std::mt19937 random(static_cast<uint32_t>(block) * 2654435761u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Change> changes;
    const int count = block % 3;
    for (int i = 0; i < count; ++i) {
        changes.push_back({static_cast<int32_t>(random() % kVstNumParams), unit(random)});
    }
    if (block % 17 == 5) {
        changes.push_back({kVstParamOutputMode, static_cast<float>(random() % 16)});
    }
    return changes;
}

std::unique_ptr<OrbivoxVST> sessionEffect() {
    auto e = makeEffect();
    EXPECT_TRUE(arrange(*e, 8, 8));
    return e;
}

void fillInputs(Buffers& in, int block) {
    for (int c = 0; c < 8; ++c) {
        for (int f = 0; f < in.frames; ++f) {
            in.data[c][static_cast<size_t>(f)] =
                std::sin(0.05f * static_cast<float>(block * in.frames + f + c));
        }
    }
}

constexpr int kBlocks = 300;
constexpr int kFrames = 96;

} // namespace

// The audio equals the same changes applied between the same blocks: here another thread makes
// block b's changes while the audio thread waits between blocks b - 1 and b.
TEST(VstHandOver, DeterministicWhenChangesFallBetweenBlocks) {
    auto run = [](bool threaded) {
        auto e = sessionEffect();
        std::vector<float> audio;
        Buffers in(kFrames);
        Buffers out(kFrames);
        for (int b = 0; b < kBlocks; ++b) {
            if (threaded) {
                std::thread control([&] {
                    for (const Change& c : changesBefore(b)) {
                        e->setParameter(c.index, c.value);
                    }
                });
                control.join();
            } else {
                for (const Change& c : changesBefore(b)) {
                    e->setParameter(c.index, c.value);
                }
            }
            fillInputs(in, b);
            e->processReplacing(in.ptrs(), out.ptrs(), kFrames);
            for (int c = 0; c < 8; ++c) {
                audio.insert(audio.end(), out.data[c].begin(), out.data[c].end());
            }
        }
        return audio;
    };
    const std::vector<float> direct = run(false);
    const std::vector<float> handedOver = run(true);
    ASSERT_EQ(direct.size(), handedOver.size());
    EXPECT_EQ(std::memcmp(direct.data(), handedOver.data(), direct.size() * sizeof(float)), 0);
}

// Parameters, read-backs, texts and arrangements from two threads while a third renders.
TEST(VstHandOver, ConcurrentCallersWhileRendering) {
    auto e = sessionEffect();
    std::atomic<bool> stop{false};
    auto controller = [&](uint32_t seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        char text[64];
        while (!stop.load()) {
            const int32_t index = static_cast<int32_t>(random() % kVstNumParams);
            e->setParameter(index, unit(random));
            e->getParameter(static_cast<int32_t>(random() % kVstNumParams));
            e->getParameterDisplay(static_cast<int32_t>(random() % 14), text);
            e->getParameterName(static_cast<int32_t>(random() % 14), text);
            if (random() % 64 == 0) {
                arrange(*e, static_cast<int32_t>(random() % 9), 2 + static_cast<int32_t>(random() % 7));
                e->getOutputFormat();
                e->getInputChannelCount();
            }
        }
    };
    std::thread a(controller, 1u);
    std::thread b(controller, 2u);
    Buffers in(64, 0.25f);
    Buffers out(64);
    for (int block = 0; block < 3000; ++block) {
        e->processReplacing(in.ptrs(), out.ptrs(), 1 + block % 64);
        ASSERT_TRUE(std::isfinite(out.data[0][0]));
    }
    stop = true;
    a.join();
    b.join();
}

// More changes than the queue holds, with no block rendering: none is lost, none waits for ever,
// and the sample rate, a resume and a format that come after the queue filled arrive as well.
TEST(VstHandOver, AnOverflowingQueueLosesNothing) {
    for (const int32_t format : {int32_t{kOutputFormatBinaural}, int32_t{14}}) {
        SCOPED_TRACE(format);
        auto flooded = sessionEffect();
        auto reference = sessionEffect();
        Buffers in(256);
        Buffers outA(256);
        Buffers outB(256);
        for (OrbivoxVST* e : {flooded.get(), reference.get()}) {
            e->setParameter(slotParam(0, kSlotLfoRate), 0.5f); // turns the source before the resume
            for (int block = 0; block < 4; ++block) {
                fillInputs(in, block);
                e->processReplacing(in.ptrs(), outA.ptrs(), 256);
            }
        }
        for (int i = 0; i < 50000; ++i) {
            const int32_t index = kVstParamSourceBlock + (i % 56);
            const float value = static_cast<float>((i * 7919) % 1000) / 1000.0f;
            flooded->setParameter(index, value);
            if (i >= 50000 - 56) {
                reference->setParameter(index, value);
            }
        }
        // A fraction of the list selects the position it covers.
        const float mode = (static_cast<float>(vstPositionOfFormat(8, format)) + 0.5f) /
                           static_cast<float>(vstFormatListSize(8));
        for (OrbivoxVST* e : {flooded.get(), reference.get()}) {
            e->setSampleRate(48000.0f);
            e->resume();
            e->setParameter(slotParam(0, kSlotMute), 0.0f);
            e->setParameter(kVstParamOutputMode, mode);
            e->setParameter(kVstParamFilterCutoff, 0.9f);
            e->setParameter(kVstParamLfeGain, 0.8f);
        }
        for (int block = 0; block < 20; ++block) {
            fillInputs(in, 4 + block);
            flooded->processReplacing(in.ptrs(), outA.ptrs(), 256);
            reference->processReplacing(in.ptrs(), outB.ptrs(), 256);
            ASSERT_EQ(outA.data, outB.data) << block;
        }
        EXPECT_EQ(flooded->renderState().settings.outputFormat, format);
    }
}

namespace {

void expectSameSettings(const VstSettings& a, const VstSettings& b) {
    for (int32_t k = 0; k < kVstNumSlots; ++k) {
        EXPECT_EQ(a.sourceActive[k], b.sourceActive[k]) << k;
        EXPECT_EQ(a.channelGain[k], b.channelGain[k]) << k;
        EXPECT_EQ(a.sourceAngle[k], b.sourceAngle[k]) << k;
        EXPECT_EQ(a.targetSpread[k], b.targetSpread[k]) << k;
        EXPECT_EQ(a.lfoRate[k], b.lfoRate[k]) << k;
        EXPECT_EQ(a.tempoSync[k], b.tempoSync[k]) << k;
        EXPECT_EQ(a.clockwise[k], b.clockwise[k]) << k;
    }
    EXPECT_EQ(a.soloFlag, b.soloFlag);
    EXPECT_EQ(a.selectedSource, b.selectedSource);
    EXPECT_EQ(a.masterGain, b.masterGain);
    EXPECT_EQ(a.lfeGain, b.lfeGain);
    EXPECT_EQ(a.lfeCutoff, b.lfeCutoff);
    EXPECT_EQ(a.dcBlocker, b.dcBlocker);
    EXPECT_EQ(a.arrangementSet, b.arrangementSet);
    EXPECT_EQ(a.numInputChannels, b.numInputChannels);
    EXPECT_EQ(a.numSources, b.numSources);
    EXPECT_EQ(a.numOutputChannels, b.numOutputChannels);
    EXPECT_EQ(a.outputFormat, b.outputFormat);
    EXPECT_EQ(a.formatListIndex, b.formatListIndex);
    EXPECT_EQ(a.formatListSize, b.formatListSize);
}

} // namespace

// A host renders a constant input while other threads write one parameter as fast as they can:
// every block carries audio, and the render side ends in the settings of the last writes.
TEST(VstHandOver, AFloodOfWritesWhileRenderingDropsNoBlock) {
    struct Case {
        const char* what;
        int32_t index;
        int32_t outputs;
        int32_t format;
        int writers;
    };
    const Case cases[] = {
        {"master gain", kVstParamMasterGain, 2, 0, 1},
        {"LFE gain", kVstParamLfeGain, 6, 9, 1},
        {"master gain, three writers", kVstParamMasterGain, 2, 0, 3},
        {"LFE gain, three writers", kVstParamLfeGain, 6, 9, 3},
    };
    constexpr int kBlocks = 3000;
    constexpr int32_t kFrames = 8192;
    Buffers in(kFrames, 0.5f);
    Buffers out(kFrames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = makeEffect();
        ASSERT_TRUE(arrange(*e, 1, c.outputs));
        const int32_t position = vstPositionOfFormat(c.outputs, c.format);
        ASSERT_TRUE(position == 0 || position > 1); // values above 1 are positions
        e->setParameter(kVstParamOutputMode, static_cast<float>(position));
        e->setParameter(c.index, 0.3f); // the LFE bus carries audio from the first block on
        std::atomic<bool> stop{false};
        std::atomic<float> lastWritten{0.0f};
        std::vector<std::thread> writers;
        for (int w = 0; w < c.writers; ++w) {
            writers.emplace_back([&] {
                for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                    const float value = (i & 1) != 0 ? 0.4f : 0.3f;
                    e->setParameter(c.index, value);
                    lastWritten.store(value);
                }
            });
        }
        int silent = 0;
        for (int b = 0; b < kBlocks; ++b) {
            e->processReplacing(in.ptrs(), out.ptrs(), kFrames);
            bool any = false;
            for (int32_t ch = 0; ch < c.outputs && !any; ++ch) {
                any =
                    std::any_of(out.data[ch].begin(), out.data[ch].end(), [](float v) { return v != 0.0f; });
            }
            silent += any ? 0 : 1;
        }
        stop = true;
        for (std::thread& w : writers) {
            w.join();
        }
        EXPECT_EQ(silent, 0);
        e->processReplacing(in.ptrs(), out.ptrs(), 64);
        const VstSettings control = e->controlState();
        const float written = c.index == kVstParamMasterGain ? control.masterGain : control.lfeGain;
        if (c.writers == 1) {
            EXPECT_EQ(written, lastWritten.load());
        } else {
            EXPECT_TRUE(written == 0.3f || written == 0.4f) << written;
        }
        expectSameSettings(e->renderState().settings, control);
    }
}
