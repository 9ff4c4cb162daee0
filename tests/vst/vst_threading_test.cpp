// The hand-over between the control side and the render side: parameter and arrangement calls
// from other threads while blocks render (run under ThreadSanitizer in CI), determinism of the
// audio against the same changes made between the same blocks, and a queue that overflows.
#include <gtest/gtest.h>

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

// More changes than the queue holds, with no block rendering: none is lost, none waits for ever.
TEST(VstHandOver, AnOverflowingQueueLosesNothing) {
    auto flooded = sessionEffect();
    auto reference = sessionEffect();
    for (int i = 0; i < 50000; ++i) {
        const int32_t index = kVstParamSourceBlock + (i % 56);
        const float value = static_cast<float>(i % 1000) / 1000.0f;
        flooded->setParameter(index, value);
        if (i >= 50000 - 56) {
            reference->setParameter(index, value);
        }
    }
    Buffers in(256, 0.5f);
    Buffers outA(256);
    Buffers outB(256);
    for (int block = 0; block < 20; ++block) {
        flooded->processReplacing(in.ptrs(), outA.ptrs(), 256);
        reference->processReplacing(in.ptrs(), outB.ptrs(), 256);
        ASSERT_EQ(outA.data, outB.data) << block;
    }
}
