// The Audio Unit effect as a host drives it: the render scenes and render calls through the
// component entry (with the hand-over applied at each block), and the control side's cost of a
// parameter change and a state restore. RealTimeFactor: seconds of audio per second of CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "au_host.h"
#include "bench_scenes.h"
#include "orbivox_component.h"
#include "orbivox_parameters.h"

namespace {

using orbivox::host::AuHost;

std::unique_ptr<AuHost> configured(UInt32 sources, UInt32 outputs, float format, UInt32 maxFrames) {
    auto host = AuHost::open(&OrbivoxEntry, kOrbivoxComponentDescription);
    host->setStreamFormat(kAudioUnitScope_Input, 48000, sources);
    host->setStreamFormat(kAudioUnitScope_Output, 48000, outputs);
    host->setMaxFramesPerSlice(maxFrames);
    host->initialize();
    host->setParameter(orbivox::kParamOutputFormat, format);
    for (UInt32 s = 0; s < sources; ++s) {
        host->setParameter(orbivox::kParamSourceSelection, float(s));
        host->setParameter(orbivox::kParamSourceAngle, 45.0f * s);
        host->setParameter(orbivox::kParamSpreadAmount, 0.3f);
        host->setParameter(orbivox::kParamLfoRate, 0.25f * (s % 3));
    }
    return host;
}

// Eight input and eight output rows of `frames` samples.
struct Buffers {
    std::vector<std::vector<float>> in, out;
    std::vector<const float*> inPtr;
    std::vector<float*> outPtr;
    explicit Buffers(UInt32 frames) : in(8, std::vector<float>(frames)), out(8, std::vector<float>(frames)) {
        for (UInt32 c = 0; c < 8; ++c) {
            for (UInt32 f = 0; f < frames; ++f) {
                in[c][f] = float(std::sin(0.01 * f * (c + 1)));
            }
            inPtr.push_back(in[c].data());
            outPtr.push_back(out[c].data());
        }
    }
    void render(AuHost& host, UInt32 frames) { host.render(inPtr.data(), outPtr.data(), frames); }
};

// Render calls of range(0) frames, eight sources, for the format in range(1).
void BM_AuRender(benchmark::State& state) {
    const UInt32 frames = UInt32(state.range(0));
    auto host = configured(8, 8, float(state.range(1)), frames);
    Buffers buffers(frames);
    for (auto _ : state) {
        buffers.render(*host, frames);
        benchmark::DoNotOptimize(buffers.out[0][0]);
    }
    state.counters["RealTimeFactor"] =
        benchmark::Counter(double(frames) / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AuRender)->Args({512, 0})->Args({512, 1})->Args({512, 14})->Args({64, 14});

// The scene matrix: the scene's sources on as many inputs, the format's channel count of outputs,
// parameters set as a host sets them (spread automation included, between render calls).
void renderScene(benchmark::State& state, const bench_scenes::Scene& scene) {
    using namespace bench_scenes;
    const UInt32 sources = UInt32(scene.sources.size());
    const UInt32 outputs = orbivox::kSpeakerLayouts[scene.format].channels;
    auto host = AuHost::open(&OrbivoxEntry, kOrbivoxComponentDescription);
    host->setStreamFormat(kAudioUnitScope_Input, kSampleRate, sources);
    host->setStreamFormat(kAudioUnitScope_Output, kSampleRate, outputs);
    host->setMaxFramesPerSlice(kBlock);
    host->initialize();
    host->setParameter(orbivox::kParamOutputFormat, float(scene.format));
    for (UInt32 i = 0; i < sources; ++i) {
        const SceneSource& s = scene.sources[i];
        host->setParameter(orbivox::kParamSourceSelection, float(i));
        host->setParameter(orbivox::kParamSourceAngle, float(s.angleDegrees));
        host->setParameter(orbivox::kParamSpreadAmount, s.spread);
        host->setParameter(orbivox::kParamLfoRate, s.lfoRate);
        host->setParameter(orbivox::kParamClockwiseSpin, s.clockwise ? 1.0f : 0.0f);
    }

    std::vector<std::vector<float>> in(sources, std::vector<float>(kBlock));
    std::vector<std::vector<float>> out(outputs, std::vector<float>(kBlock));
    std::vector<const float*> inPtr;
    std::vector<float*> outPtr;
    for (UInt32 i = 0; i < sources; ++i) {
        for (int32_t f = 0; f < kBlock; ++f) {
            in[i][UInt32(f)] = sceneInput(int(i), f);
        }
        inPtr.push_back(in[i].data());
    }
    for (auto& row : out) {
        outPtr.push_back(row.data());
    }

    bool flip = false;
    for (auto _ : state) {
        for (int32_t done = 0; done < kTotalFrames; done += kBlock) {
            if (scene.slewSpreads) {
                // A spread crosses its range in 201 frames: every block sends each source to the
                // other end, so the spreads glide through the first 201 frames of every block.
                flip = !flip;
                for (UInt32 i = 0; i < sources; ++i) {
                    host->setParameter(orbivox::kParamSourceSelection, float(i));
                    host->setParameter(orbivox::kParamSpreadAmount, flip ? 1.0f : 0.0f);
                }
            }
            host->render(inPtr.data(), outPtr.data(), UInt32(std::min(kBlock, kTotalFrames - done)));
        }
        benchmark::DoNotOptimize(out[0][0]);
        benchmark::ClobberMemory();
    }
    setRealTimeFactor(state);
}
const bool registered = (bench_scenes::registerScenes("Au/", renderScene), true);

// One parameter change on the control side: store, change detection, notification, hand-over.
void BM_AuSetParameter(benchmark::State& state) {
    auto host = configured(8, 8, 14, 512);
    Buffers buffers(64);
    float angle = 0;
    int n = 0;
    for (auto _ : state) {
        host->setParameter(orbivox::kParamSourceAngle, angle);
        angle = angle < 300 ? angle + 1 : 0;
        if (++n % 256 == 0) { // the render side drains the hand-over now and then
            state.PauseTiming();
            buffers.render(*host, 64);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_AuSetParameter);

// A state restore: the kit's read and fifteen change-detection passes with their notices.
void BM_AuRestoreState(benchmark::State& state) {
    auto host = configured(8, 8, 14, 512);
    CFPropertyListRef saved = host->copyClassInfo();
    Buffers buffers(64);
    for (auto _ : state) {
        host->restoreClassInfo(saved);
        state.PauseTiming();
        buffers.render(*host, 64);
        state.ResumeTiming();
    }
    CFRelease(saved);
}
BENCHMARK(BM_AuRestoreState);

} // namespace
