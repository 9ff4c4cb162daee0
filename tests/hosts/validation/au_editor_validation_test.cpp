// The Audio Unit editor view opened and closed over and over while another thread renders and a
// third automates, as a host whose user opens and closes the plug-in window during playback.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "au_view_session.h"
#include "automation_driver.h"
#include "host_buffers.h"
#include "invariants.h"

namespace orbivox::validation {
namespace {

TEST(AuEditorValidation, OpensAndClosesWhileRenderingAndAutomating) {
    host::AuViewSession session;
    // The channel counts, 2 in and 8 out, must match the buffer arrays that the render thread sets
    // up below.
    ASSERT_EQ(session.openEffect(2, 8), noErr);
    host::AuHost* effect = session.effectHost();
    effect->setStrictOutputs(true);

    std::vector<ParameterSpec> specs;
    // Ids without parameter info are skipped, so gaps in the numbering are harmless. Every
    // parameter is treated as continuous over its published range, even one that the effect
    // presents as a switch or a list.
    for (AudioUnitParameterID id = 0; id < 15; ++id) {
        AudioUnitParameterInfo info{};
        if (effect->parameterInfo(id, info) == noErr)
            specs.push_back(
                {static_cast<int32_t>(id), ParameterKind::Continuous, info.minValue, info.maxValue});
    }

    StoppableThreads threads; // stopped and joined on every way out of the test
    std::atomic<int> nonFinite{0}, failedRenders{0};
    std::atomic<uint64_t> blocks{0};
    // The buffers are locals of this thread. The input is filled once and repeated for each block,
    // with channel 1 at twice the pitch of channel 0 and peaks within 0.5.
    threads.start([&] {
        std::vector<float> in[2], out[8];
        const float* inPtr[2];
        float* outPtr[8];
        for (int c = 0; c < 2; ++c) {
            in[c].assign(256, 0.0f);
            for (int f = 0; f < 256; ++f)
                in[c][f] = 0.5f * std::sin(0.02f * static_cast<float>(f * (c + 1)));
            inPtr[c] = in[c].data();
        }
        for (int c = 0; c < 8; ++c) {
            out[c].assign(256, 0.0f);
            outPtr[c] = out[c].data();
        }
        while (!threads.stopping()) {
            // Output is scanned only after a successful render, so a block counts as failed or as
            // non-finite, not as both. Blocks are counted either way.
            if (effect->render(inPtr, outPtr, 256) != noErr)
                failedRenders.fetch_add(1);
            else if (firstNonFinite(outPtr, 8, 256).found())
                nonFinite.fetch_add(1);
            blocks.fetch_add(1);
        }
    });
    threads.start([&] {
        // The driver is built inside the thread and used nowhere else, so it needs no locking.
        AutomationDriver driver(4, specs, {1, 0, 0, 15, 0});
        while (!threads.stopping()) {
            const AutomationEvent e = driver.nextEvent();
            effect->setParameter(static_cast<AudioUnitParameterID>(e.id), e.value);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    constexpr int kCycles = 12;
    // The view is opened, settled and closed on the test's own thread while the two others keep
    // calling the effect.
    for (int n = 0; n < kCycles; ++n) {
        ASSERT_EQ(session.openView(), noErr) << "cycle " << n;
        session.settle();
        session.closeView();
    }
    // Joining first makes the counters final before they are compared.
    threads.join();
    // Guards against a pass in which the render thread never got to run.
    EXPECT_GT(blocks.load(), 0u);
    EXPECT_EQ(failedRenders.load(), 0);
    EXPECT_EQ(nonFinite.load(), 0);
    for (const auto& f : effect->faults())
        ADD_FAILURE() << f;
}

} // namespace
} // namespace orbivox::validation
