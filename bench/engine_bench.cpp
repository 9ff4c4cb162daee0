// Ten seconds of 48 kHz audio through the engine in host-sized blocks, per scene; the counter
// RealTimeFactor gives seconds of audio rendered per second of CPU time (a rate counter over
// the CPU time of the timed loop).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "spatial_engine.h"
#include "speaker_layouts.h"

namespace {

using orbivox::SpatialEngine;

constexpr float kSampleRate = 48000.0f;
constexpr uint32_t kSeconds = 10;
constexpr uint32_t kBlock = 512;

struct SceneSource {
    int angleDegrees;
    float spread;
    float lfoRate;
    bool clockwise;
};

// Settings as an effect would hand them over: every source's settings and the format.
class SceneParameters : public orbivox::ParameterSource {
public:
    std::vector<SceneSource> sources;
    uint32_t format = orbivox::kOutputFormatStereoMixdown;

    void acquireParams(SpatialEngine& e) override {
        for (size_t i = 0; i < sources.size(); ++i) {
            e.sourceAngle[i] = orbivox::speakerAngleRadians(sources[i].angleDegrees);
            e.targetSpread[i] = sources[i].spread;
            e.lfoRate[i] = sources[i].lfoRate;
            e.clockwise[i] = sources[i].clockwise;
            e.channelGain[i] = 1.0f;
        }
        e.masterGain = 1.0f;
        e.lfeGain = 1.0f;
        e.lfeCutoff = 120.0f;
        e.outputFormat = format;
        if (static_cast<int64_t>(format) != e.prevOutputFormat) {
            e.loadLayout(format);
        }
    }
};

void renderScene(benchmark::State& state, uint32_t format, std::vector<SceneSource> sources,
                 bool slewSpreads) {
    const uint32_t sourceCount = static_cast<uint32_t>(sources.size());
    const uint32_t outputs = orbivox::kSpeakerLayouts[format].channels;
    auto engine = std::make_unique<SpatialEngine>();
    SceneParameters params;
    params.sources = std::move(sources);
    params.format = format;
    engine->sampleRate = kSampleRate;
    engine->numSources = sourceCount;
    engine->numOutputChannels = outputs;
    engine->parameterSource = &params;
    engine->prepare(sourceCount);
    engine->tempo = 1.0;
    engine->calcLfoInc();

    std::vector<std::vector<float>> in(sourceCount, std::vector<float>(kBlock));
    for (uint32_t i = 0; i < sourceCount; ++i) {
        for (uint32_t f = 0; f < kBlock; ++f) {
            in[i][f] = static_cast<float>(0.5 * std::sin(0.013 * (i + 1) * f));
        }
    }
    std::vector<std::vector<float>> out(outputs, std::vector<float>(kBlock));
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    for (auto& row : in) {
        inPtrs.push_back(row.data());
    }
    for (auto& row : out) {
        outPtrs.push_back(row.data());
    }

    const uint32_t totalFrames = static_cast<uint32_t>(kSampleRate) * kSeconds;
    uint32_t flip = 0;
    for (auto _ : state) {
        for (uint32_t done = 0; done < totalFrames; done += kBlock) {
            if (slewSpreads && engine->currentSpread[0] == engine->targetSpread[0]) {
                // Keep the spreads gliding: send every source to the other end of the range.
                flip ^= 1u;
                for (uint32_t i = 0; i < sourceCount; ++i) {
                    engine->targetSpread[i] = flip != 0 ? 1.0f : 0.0f;
                }
            }
            engine->processBlock(inPtrs.data(), outPtrs.data(), std::min(kBlock, totalFrames - done));
        }
        benchmark::DoNotOptimize(out[0][0]);
        benchmark::ClobberMemory();
    }
    state.counters["RealTimeFactor"] = benchmark::Counter(
        static_cast<double>(kSeconds) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

std::vector<SceneSource> eightSources(float spread, float lfoRate) {
    std::vector<SceneSource> s;
    for (int i = 0; i < 8; ++i) {
        s.push_back({45 * i + 10, spread, lfoRate, i % 2 == 1});
    }
    return s;
}

void EightStaticSourcesOctagon(benchmark::State& state) {
    renderScene(state, orbivox::kOutputFormat8chOct, eightSources(0.0f, 0.0f), false);
}
void EightRotatingSourcesSpread(benchmark::State& state) {
    renderScene(state, orbivox::kOutputFormat8chOct, eightSources(0.3f, 0.5f), false);
}
void EightSourcesSlewingSpreads(benchmark::State& state) {
    renderScene(state, orbivox::kOutputFormat8chOct, eightSources(0.0f, 0.0f), true);
}
void OneSourceStereoMixdown(benchmark::State& state) {
    renderScene(state, orbivox::kOutputFormatStereoMixdown, {{30, 0.2f, 0.0f, false}}, false);
}

BENCHMARK(EightStaticSourcesOctagon)->Unit(benchmark::kMillisecond);
BENCHMARK(EightRotatingSourcesSpread)->Unit(benchmark::kMillisecond);
BENCHMARK(EightSourcesSlewingSpreads)->Unit(benchmark::kMillisecond);
BENCHMARK(OneSourceStereoMixdown)->Unit(benchmark::kMillisecond);

} // namespace
