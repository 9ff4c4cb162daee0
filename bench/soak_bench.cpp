// The soak benchmarks of both builds. Denormal check: the time per block of silence right after a loud
// passage, against the time per block of silence after silence. The filter, delay and crossover histories
// decay towards zero after the loud passage; without denormal flushing their tails would slow the
// first seconds of silence down many times. The two figures of each format must stay level.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "effect_under_test.h"

namespace {

using orbivox::validation::EffectConfig;
using orbivox::validation::EffectUnderTest;

constexpr int32_t kFrames = 256;
constexpr int32_t kChannels = 8;
constexpr int kLoudBlocks = 375;   // 2 s at 48 kHz
constexpr int kSilentBlocks = 375; // the 2 s timed

struct Buffers {
    Buffers() {
        for (int c = 0; c < kChannels; ++c) {
            in[c].assign(kFrames, 0.0f);
            out[c].assign(kFrames, 0.0f);
            inPtr[c] = in[c].data();
            outPtr[c] = out[c].data();
        }
    }
    void loud(int block) {
        uint32_t noise = 12345u + static_cast<uint32_t>(block);
        for (int c = 0; c < kChannels; ++c)
            for (int f = 0; f < kFrames; ++f) {
                noise = noise * 1664525u + 1013904223u;
                in[c][f] = static_cast<float>(static_cast<int32_t>(noise)) / 2147483648.0f;
            }
    }
    void silence() {
        for (auto& c : in)
            std::fill(c.begin(), c.end(), 0.0f);
    }
    std::vector<float> in[kChannels], out[kChannels];
    float* inPtr[kChannels];
    float* outPtr[kChannels];
};

void silenceAfter(benchmark::State& state, const std::string& build, uint32_t format, bool loudFirst) {
    Buffers b;
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        auto effect = orbivox::validation::openEffect(build, EffectConfig{}, error);
        if (!effect) {
            state.SkipWithError(error.c_str());
            return;
        }
        effect->selectFormat(format);
        effect->setParameter(
            5, 0.5f); // some spread (the Audio Unit's and the VST's ID 5), so every loudspeaker sounds
        for (int n = 0; n < kLoudBlocks; ++n) {
            if (loudFirst)
                b.loud(n);
            else
                b.silence();
            effect->render(b.inPtr, b.outPtr, kFrames);
        }
        b.silence();
        state.ResumeTiming();
        for (int n = 0; n < kSilentBlocks; ++n)
            effect->render(b.inPtr, b.outPtr, kFrames);
        benchmark::DoNotOptimize(b.out[0][kFrames - 1]);
        state.PauseTiming();
        effect.reset();
        state.ResumeTiming();
    }
    state.counters["seconds_per_block"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSilentBlocks,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Time per block while another thread writes parameters as fast as it can (a host's automation
// lane at its densest, or a stuck controller): the render side's share of that work per block.
void renderWhileHammered(benchmark::State& state, const std::string& build) {
    Buffers b;
    std::string error;
    auto effect = orbivox::validation::openEffect(build, EffectConfig{}, error);
    if (!effect) {
        state.SkipWithError(error.c_str());
        return;
    }
    effect->selectFormat(9);
    const auto specs = effect->parameters();
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> writes{0};
    std::thread writer([&] {
        orbivox::validation::AutomationDriver driver(9, specs, {1, 0, 0, 15, 0});
        while (!stop.load(std::memory_order_relaxed)) {
            const auto e = driver.nextEvent();
            effect->setParameter(e.id, e.value);
            writes.fetch_add(1, std::memory_order_relaxed);
        }
    });
    int n = 0;
    for (auto _ : state) {
        b.loud(n++);
        effect->render(b.inPtr, b.outPtr, kFrames);
    }
    stop = true;
    writer.join();
    state.counters["writes_per_block"] =
        benchmark::Counter(static_cast<double>(writes.load()) / static_cast<double>(state.iterations()));
}

// Registered at start-up for every build in this binary and three render families.
const bool registered = [] {
    for (const std::string& build : orbivox::validation::availableBuilds()) {
        benchmark::RegisterBenchmark(("RenderWhileHammered/" + build).c_str(), renderWhileHammered, build)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        for (uint32_t format : {1u, 9u, 15u}) {
            for (bool loud : {false, true}) {
                const std::string name = "SilenceAfter" + std::string(loud ? "Loud" : "Silence") + "/" +
                                         build + "/format" + std::to_string(format);
                benchmark::RegisterBenchmark(name.c_str(), silenceAfter, build, format, loud)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(5)
                    ->UseRealTime();
            }
        }
    }
    return true;
}();

} // namespace
