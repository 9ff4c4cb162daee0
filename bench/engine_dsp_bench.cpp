// Binaural and LFE scenes: 8 sources, 10 s at 48 kHz in blocks of 512 frames. The counter "rtf"
// is the real-time factor: seconds of audio rendered per second of processing. And the cosines and
// sines of one frame's eight source angles, in lanes and from the library, and the spread law of one
// frame of 8 sources on 8 loudspeakers (64 lanes), as a rotating scene takes it every frame.
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "panning_kernels.h"
#include "sine_cosine_lanes.h"
#include "spatial_engine.h"
#include "speaker_layouts.h"

namespace {

using orbivox::SpatialEngine;

// Times two fixed scenes, one binaural with turning sources and one in the 7.1 ITU format with
// still ones. Both go through renderScene, which differs between them only in the format and the
// rotating flag. It sets up the engine and its buffers untimed, then renders the same input block
// over and over, while SceneParameters supplies constant settings through acquireParams.
constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 512;
constexpr uint32_t kSceneFrames = 480000; // 10 s
constexpr uint32_t kSources = 8;

struct SceneParameters : orbivox::ParameterSource {
    uint32_t format = 0;
    bool rotating = false;
    void acquireParams(SpatialEngine& e) override {
        for (uint32_t i = 0; i < kSources; ++i) {
            e.sourceAngle[i] = orbivox::speakerAngleRadians(static_cast<int>(45 * i));
            e.targetSpread[i] = 0.2f;
            e.channelGain[i] = 1.0f;
            // 0.25 to 2 turns per second: a new whole degree every 67 to 533 frames, each with a
            // 16-frame blend (about 32,400 switches per scene).
            e.lfoRate[i] = rotating ? 0.25f * static_cast<float>(i + 1) : 0.0f;
            // Odd sources get true and even ones false, so with rotation on, neighbouring sources
            // have opposite direction flags.
            e.clockwise[i] = (i % 2) == 1;
        }
        e.masterGain = 0.8f;
        e.lfeGain = 0.7f;
        e.lfeCutoff = 120.0f;
        e.dcBlocker = true;
        e.outputFormat = format;
        if (static_cast<int64_t>(format) != e.prevOutputFormat) {
            e.loadLayout(format);
        }
    }
};

void renderScene(benchmark::State& state, uint32_t format, bool rotating) {
    SceneParameters params;
    params.format = format;
    params.rotating = rotating;
    // Declared after params, so it is destroyed first and never outlives the parameter source it
    // points to.
    SpatialEngine engine;
    engine.sampleRate = kRate;
    engine.tempo = 1.0;
    engine.numSources = kSources;
    engine.numOutputChannels = 8;
    engine.formatListSize = orbivox::formatListSizeFor(8);
    engine.parameterSource = &params;
    engine.prepare(kSources);
    // The same 120 that acquireParams stores in lfeCutoff; change both together.
    engine.calcCoefs(120.0f);

    std::vector<std::vector<float>> in(kSources, std::vector<float>(kBlock));
    for (uint32_t i = 0; i < kSources; ++i) {
        for (uint32_t f = 0; f < kBlock; ++f) {
            // A sine of peak 0.5 whose pitch rises with the source number: at 48 kHz source 0
            // steps 0.013 radians per frame, about 99 Hz, and source 7 steps 0.104, about 794 Hz.
            in[i][f] = static_cast<float>(0.5 * std::sin(0.013 * (i + 1) * f));
        }
    }
    std::vector<std::vector<float>> out(8, std::vector<float>(kBlock));
    const float* inputs[kSources];
    float* outputs[8];
    for (uint32_t i = 0; i < kSources; ++i) {
        inputs[i] = in[i].data();
    }
    for (uint32_t k = 0; k < 8; ++k) {
        outputs[k] = out[k].data();
    }

    for (auto _ : state) {
        for (uint32_t done = 0; done < kSceneFrames; done += kBlock) {
            engine.processBlock(inputs, outputs, kBlock);
        }
        benchmark::DoNotOptimize(out[0][0]);
        benchmark::ClobberMemory();
    }
    // Counts ten seconds of audio per iteration. Because both benchmarks use UseRealTime, the rate
    // is taken over wall-clock time: 20 iterations in 2 seconds would give 10 * 20 / 2 = 100.
    state.counters["rtf"] =
        benchmark::Counter(10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Binaural8Rotating(benchmark::State& state) {
    renderScene(state, orbivox::kOutputFormatBinaural, true);
}
void BM_Lfe71Itu8Static(benchmark::State& state) {
    renderScene(state, orbivox::kOutputFormat71Itu, false);
}

// Eight source angles per frame, folded to [0, 2 pi): 1024 frames of them, read in turn.
std::vector<float> frameAngles() {
    std::vector<float> a(1024 * orbivox::kSineCosineLanes);
    for (size_t j = 0; j < a.size(); ++j) {
        a[j] = static_cast<float>(std::fmod(0.37 * static_cast<double>(j) + 0.001, 6.283185307179586));
    }
    return a;
}

void BM_SineCosine8Lanes(benchmark::State& state) {
    const std::vector<float> angles = frameAngles();
    float c[orbivox::kSineCosineLanes], s[orbivox::kSineCosineLanes];
    size_t at = 0;
    for (auto _ : state) {
        orbivox::sineCosineInLanes(angles.data() + at, c, s, orbivox::kSineCosineLanes);
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(s);
        at = (at + orbivox::kSineCosineLanes) % angles.size();
    }
}

void BM_SineCosine8Library(benchmark::State& state) {
    const std::vector<float> angles = frameAngles();
    float c[orbivox::kSineCosineLanes], s[orbivox::kSineCosineLanes];
    size_t at = 0;
    for (auto _ : state) {
        for (uint32_t l = 0; l < orbivox::kSineCosineLanes; ++l) {
            c[l] = std::cos(angles[at + l]);
            s[l] = std::sin(angles[at + l]);
        }
        benchmark::DoNotOptimize(c);
        benchmark::DoNotOptimize(s);
        at = (at + orbivox::kSineCosineLanes) % angles.size();
    }
}

BENCHMARK(BM_SineCosine8Lanes);
BENCHMARK(BM_SineCosine8Library);
// The 64 lanes of 8 sources with spread 0.3 on the octagon.
void BM_SpreadGains64(benchmark::State& state) {
    alignas(64) float angle[orbivox::kMaxSpreadLanes];
    alignas(64) float speaker[orbivox::kMaxSpreadLanes];
    alignas(64) double exponent[orbivox::kMaxSpreadLanes];
    alignas(64) float gains[orbivox::kMaxSpreadLanes];
    const double e = std::pow(1.5, 20.0 * 0.3 - 11.0);
    for (uint32_t l = 0; l < orbivox::kMaxSpreadLanes; ++l) {
        angle[l] = orbivox::speakerAngleRadians(static_cast<int>(45 * (l / 8) + 10));
        speaker[l] = orbivox::speakerAngleRadians(static_cast<int>(45 * (l % 8)));
        exponent[l] = e;
    }
    for (auto _ : state) {
        orbivox::spreadGainsInLanes(angle, speaker, exponent, 0.8f, gains, orbivox::kMaxSpreadLanes);
        benchmark::DoNotOptimize(gains);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * orbivox::kMaxSpreadLanes);
}

BENCHMARK(BM_SpreadGains64);
BENCHMARK(BM_Binaural8Rotating)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lfe71Itu8Static)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
