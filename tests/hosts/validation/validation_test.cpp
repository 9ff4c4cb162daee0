// The strict-host validation suite, for each build present: the calls and call orders that the
// strictest hosts make, with garbage in every output buffer before every block.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "effect_under_test.h"
#include "host_buffers.h"
#include "invariants.h"

namespace orbivox::validation {
namespace {

// Buffers of a block with a tone of its own on every input.
struct Block : ChannelBuffers {
    explicit Block(int32_t frames) : ChannelBuffers(frames) {
        for (int32_t c = 0; c < kChannels; ++c)
            for (int32_t f = 0; f < frames; ++f)
                in[c][static_cast<size_t>(f)] =
                    0.7f * std::sin(0.03f * static_cast<float>((c + 1) * (f + 1)));
    }
};

class Validation : public ::testing::TestWithParam<std::string> {
protected:
    std::unique_ptr<EffectUnderTest> open(const EffectConfig& config = {}) {
        std::string error;
        auto effect = openEffect(GetParam(), config, error);
        EXPECT_NE(effect, nullptr) << error;
        return effect;
    }

    // Renders frames, checks the outputs finite and within the bound of in-range gains.
    void renderChecked(EffectUnderTest& effect, Block& b, int32_t frames, const char* what) {
        ASSERT_TRUE(effect.render(b.inPtr, b.outPtr, frames)) << what;
        const int32_t outputs = effect.config().outputs;
        const auto bad = firstNonFinite(b.outPtr, outputs, frames);
        ASSERT_FALSE(bad.found()) << what << ": output " << bad.channel << " frame " << bad.frame;
        OutputBoundInputs in;
        in.inputPeakSum = 0.7f * static_cast<float>(effect.config().inputs);
        in.filterHeadroom = worstFilterHeadroom();
        const auto loud = firstAbove(b.outPtr, outputs, frames, outputBound(in));
        ASSERT_FALSE(loud.found()) << what << ": output " << loud.channel << " frame " << loud.frame << " is "
                                   << b.outPtr[loud.channel][loud.frame];
    }

    static void expectNoHostErrors(EffectUnderTest& effect) {
        for (const auto& e : effect.hostErrors())
            ADD_FAILURE() << effect.buildName() << " host: " << e;
    }
};

TEST_P(Validation, OpensAndClosesManyTimes) {
    for (int n = 0; n < 40; ++n) {
        auto effect = open();
        ASSERT_NE(effect, nullptr) << "open " << n;
        Block b(64);
        renderChecked(*effect, b, 64, "first block");
        expectNoHostErrors(*effect);
    }
}

TEST_P(Validation, EveryChannelConfigurationRendersEveryOfferedFormat) {
    int cases = 0;
    for (int32_t inputs = 1; inputs <= 8; ++inputs) {
        for (int32_t outputs = 2; outputs <= 8; ++outputs) {
            SCOPED_TRACE(std::to_string(inputs) + " in, " + std::to_string(outputs) + " out");
            EffectConfig config;
            config.inputs = inputs;
            config.outputs = outputs;
            auto effect = open(config);
            ASSERT_NE(effect, nullptr);
            Block b(128);
            for (uint32_t format = 0; format < effect->formatCount(); ++format) {
                effect->selectFormat(format);
                renderChecked(*effect, b, 128, "format");
                ++cases;
            }
            expectNoHostErrors(*effect);
        }
    }
    RecordProperty("cases", cases);
}

TEST_P(Validation, SampleRatesFrom22050To192000) {
    for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
        SCOPED_TRACE(rate);
        EffectConfig config;
        config.sampleRate = rate;
        auto effect = open(config);
        ASSERT_NE(effect, nullptr);
        Block b(512);
        for (uint32_t format = 0; format < effect->formatCount(); ++format) {
            effect->selectFormat(format);
            // Long enough for the LFO, the slewing and the crossover to settle at this rate.
            for (int n = 0; n < 8; ++n)
                renderChecked(*effect, b, 512, "block");
        }
        expectNoHostErrors(*effect);
    }
}

// Rates far outside any studio's: refused, or rendered with a stable crossover. Above about
// 2 MHz the float coefficients of an 80 Hz section put a pole outside the unit circle; below
// twice the highest cutoff (560 Hz) the section's angle passes pi and it turns unstable too.
TEST_P(Validation, ExtremeSampleRatesAreRefusedOrStayStable) {
    for (double rate : {100.0, 500.0, 1000.0, 768000.0, 2.5e6, 3.0e6, 1.0e7}) {
        SCOPED_TRACE(rate);
        EffectConfig config;
        config.sampleRate = rate;
        config.inputs = 2;
        config.outputs = 6;
        std::string error;
        auto effect = openEffect(GetParam(), config, error);
        if (!effect)
            continue;            // refused cleanly
        effect->selectFormat(9); // 5.1, through the crossover
        // The lowest cutoff above the highest rates, the highest below the lowest.
        const bool high = rate > 1.0e5;
        effect->setParameter(10, GetParam() == "vst" ? (high ? 0.0f : 1.0f) : (high ? 80.0f : 280.0f));
        Block b(512);
        for (int n = 0; n < 600; ++n)
            renderChecked(*effect, b, 512, "block");
        expectNoHostErrors(*effect);
    }
}

TEST_P(Validation, BlockSizesUpToTheMaximumAndOneOver) {
    auto effect = open();
    ASSERT_NE(effect, nullptr);
    const int32_t max = effect->config().maxFrames;
    Block b(max + 1);
    for (uint32_t format : {0u, 1u, 9u, 15u}) {
        effect->selectFormat(format);
        for (int32_t frames : {1, 2, 3, 7, 31, 64, 100, 101, 255, 511, max})
            renderChecked(*effect, b, frames, "block");
        // One over the maximum: refused cleanly (nothing written), or rendered whole.
        if (effect->renderOversized(b.inPtr, b.outPtr, max + 1)) {
            EXPECT_FALSE(firstNonFinite(b.outPtr, effect->config().outputs, max + 1).found());
        }
        renderChecked(*effect, b, max, "block after the oversized one");
    }
    expectNoHostErrors(*effect);
}

TEST_P(Validation, ParametersFromASecondThreadWhileRendering) {
    auto effect = open();
    ASSERT_NE(effect, nullptr);
    const auto specs = effect->parameters();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        AutomationDriver driver(5, specs);
        while (!stop.load()) {
            // A dense automation lane: a change every 20 microseconds.
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            const AutomationEvent e = driver.nextEvent();
            if (e.action == AutomationAction::SetParameter)
                effect->setParameter(e.id, e.value);
            else
                effect->getParameter(e.id);
        }
    });
    Block b(256);
    for (int n = 0; n < 400; ++n)
        renderChecked(*effect, b, 1 + (n * 37) % 256, "block");
    stop = true;
    writer.join();
    expectNoHostErrors(*effect);
}

// Sets every parameter (for the Audio Unit, of every source through the source selection),
// saves, and restores into fresh instances: every read-back is the saved one, the restored
// instance saves the very same state (every source included), and two restored instances render
// the same audio. (The saved instance itself renders differently for a while: its angles were
// slewed step by step by its own history of changes.)
TEST_P(Validation, StateSavedIntoOneInstanceRestoresIntoAFreshOne) {
    auto a = open();
    auto b = open();
    auto c = open();
    ASSERT_TRUE(a && b && c);
    const auto specs = a->parameters();
    a->selectFormat(a->formatCount() - 2);
    SeededRandom random(11);
    for (int round = 0; round < 8; ++round) {
        for (const auto& spec : specs) {
            if (spec.id == 13) // the output format stays as chosen above
                continue;
            float v = spec.minimum + (spec.maximum - spec.minimum) * random.unit();
            if (spec.kind != ParameterKind::Continuous)
                v = std::floor(v + 0.5f);
            // The source selection (and the VST's current source) walks through every source.
            if (spec.id == 1 || (GetParam() == "vst" && spec.id == 0))
                v = spec.kind == ParameterKind::Index
                        ? std::fmod(static_cast<float>(round), spec.maximum + 1.0f)
                        : static_cast<float>(round) / 7.0f;
            a->setParameter(spec.id, v);
        }
    }
    const std::vector<uint8_t> state = a->saveState();
    ASSERT_FALSE(state.empty());
    ASSERT_TRUE(b->restoreState(state));
    ASSERT_TRUE(c->restoreState(state));
    for (const auto& spec : specs) {
        const float va = a->getParameter(spec.id), vb = b->getParameter(spec.id);
        EXPECT_EQ(std::memcmp(&va, &vb, sizeof(float)), 0)
            << "parameter " << spec.id << ": " << va << " vs " << vb;
    }
    EXPECT_EQ(b->saveState(), state) << "the restored instance saves another state";
    Block bb(256), bc(256);
    for (int n = 0; n < 20; ++n) {
        renderChecked(*b, bb, 256, "restored instance");
        renderChecked(*c, bc, 256, "second restored instance");
        for (int32_t ch = 0; ch < b->config().outputs; ++ch)
            ASSERT_EQ(std::memcmp(bb.outPtr[ch], bc.outPtr[ch], 256 * sizeof(float)), 0)
                << "block " << n << " output " << ch;
    }
    expectNoHostErrors(*a);
    expectNoHostErrors(*b);
    expectNoHostErrors(*c);
}

INSTANTIATE_TEST_SUITE_P(Builds, Validation, ::testing::ValuesIn(availableBuilds()),
                         [](const auto& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Validation);

} // namespace
} // namespace orbivox::validation
