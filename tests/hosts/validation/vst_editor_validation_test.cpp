// The VST editor opened and closed over and over while another thread renders and a third
// automates, in real X11 windows of a virtual display, as a host whose user opens and closes the
// plug-in window during playback.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "automation_driver.h"
#include "host_buffers.h"
#include "invariants.h"
#include "vst_host.h"
#include "x11_host_window.h"

namespace orbivox::validation {
namespace {

TEST(VstEditorValidation, OpensAndClosesWhileRenderingAndAutomating) {
    std::string error;
    auto display = host::VirtualDisplay::start(error);
    if (!display)
        GTEST_SKIP() << "Xvfb is not available: " << error;
    setenv("DISPLAY", display->name().c_str(), 1);

    host::VstHost::Options options;
    options.sampleRate = 48000.0;
    options.maxBlockFrames = 256;
    auto vst = host::VstHost::load(ORBIVOX_VALIDATION_VST_PATH, options, error);
    ASSERT_NE(vst, nullptr) << error;
    ASSERT_TRUE(vst->effect()->flags & effFlagsHasEditor);
    ASSERT_TRUE(vst->setSpeakerArrangement(2, 8));
    vst->resume();

    StoppableThreads threads; // stopped and joined on every way out of the test
    std::atomic<int> nonFinite{0};
    std::atomic<uint64_t> blocks{0};
    threads.start([&] {
        std::vector<float> in[8], out[8];
        float* inPtr[8];
        float* outPtr[8];
        for (int c = 0; c < 8; ++c) {
            in[c].assign(256, 0.0f);
            out[c].assign(256, 0.0f);
            for (int f = 0; f < 256; ++f)
                in[c][f] = 0.5f * std::sin(0.02f * static_cast<float>(f * (c + 1)));
            inPtr[c] = in[c].data();
            outPtr[c] = out[c].data();
        }
        while (!threads.stopping()) {
            vst->process(inPtr, outPtr, 256);
            if (firstNonFinite(outPtr, 8, 256).found())
                nonFinite.fetch_add(1);
            blocks.fetch_add(1);
        }
    });
    threads.start([&] {
        AutomationDriver driver(3, {{1, ParameterKind::Continuous, 0.0f, 1.0f},
                                    {4, ParameterKind::Continuous, 0.0f, 1.0f},
                                    {13, ParameterKind::Continuous, 0.0f, 1.0f},
                                    {0, ParameterKind::Continuous, 0.0f, 1.0f}});
        while (!threads.stopping()) {
            const AutomationEvent e = driver.nextEvent();
            if (e.action == AutomationAction::SetParameter)
                vst->setParameter(e.id, e.value);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    constexpr int kCycles = 12;
    for (int n = 0; n < kCycles; ++n) {
        ERect* rect = nullptr;
        vst->dispatch(effEditGetRect, 0, 0, &rect);
        ASSERT_NE(rect, nullptr);
        // The host's own connection to the virtual display now and then fails to open when many
        // test programs share the machine; a host would try again.
        std::unique_ptr<host::X11HostWindow> parent;
        for (int attempt = 0; attempt < 20 && !(parent && parent->isOpen()); ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            parent = std::make_unique<host::X11HostWindow>(display->name().c_str(), rect->right - rect->left,
                                                           rect->bottom - rect->top, "validation host");
        }
        ASSERT_TRUE(parent->isOpen()) << "cycle " << n << " on display " << display->name();
        host::X11HostWindow& window = *parent;
        ASSERT_EQ(vst->dispatch(effEditOpen, 0, 0, window.parentHandle()), 1) << "cycle " << n;
        for (int k = 0; k < 5; ++k) {
            vst->dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(window.childCount(), 1) << "cycle " << n;
        vst->dispatch(effEditClose);
        window.sync();
    }
    threads.join();
    EXPECT_GT(blocks.load(), 0u);
    EXPECT_EQ(nonFinite.load(), 0);
    for (const auto& e : vst->errors())
        ADD_FAILURE() << e;
    vst.reset();
    unsetenv("DISPLAY");
}

} // namespace
} // namespace orbivox::validation
