// The engine benchmark's scenes through the VST build (OrbivoxVST's processReplacing, parameters
// set as a host sets them): ten seconds of 48 kHz audio in 512-frame blocks per scene; the counter
// RealTimeFactor gives seconds of audio rendered per second of CPU time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "orbivox_vst.h"
#include "vst_format_table.h"

namespace {

using orbivox::OrbivoxVST;

constexpr float kSampleRate = 48000.0f;
constexpr int32_t kSeconds = 10;
constexpr int32_t kBlock = 512;

struct SceneSource {
    int angleDegrees;
    float spread;
    float lfoRate;
    bool clockwise;
};

VstIntPtr benchHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

int32_t slotParam(int32_t k, int32_t j) {
    return orbivox::kVstParamSourceBlock + 7 * k + j;
}

void renderScene(benchmark::State& state, int32_t format, std::vector<SceneSource> sources,
                 bool slewSpreads) {
    const int32_t sourceCount = static_cast<int32_t>(sources.size());
    const int32_t outputs = static_cast<int32_t>(orbivox::kSpeakerLayouts[format].channels);
    auto effect = std::make_unique<OrbivoxVST>(&benchHost);
    effect->dispatcher(effSetSampleRate, 0, 0, nullptr, kSampleRate);
    effect->dispatcher(effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    std::vector<unsigned char> in(sizeof(VstSpeakerArrangement)), out(sizeof(VstSpeakerArrangement));
    reinterpret_cast<VstSpeakerArrangement*>(in.data())->numChannels = sourceCount;
    reinterpret_cast<VstSpeakerArrangement*>(out.data())->numChannels = outputs;
    effect->setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(in.data()),
                                  reinterpret_cast<VstSpeakerArrangement*>(out.data()));
    const int32_t position = orbivox::vstPositionOfFormat(outputs, format);
    effect->setParameter(orbivox::kVstParamOutputMode,
                         position == 0 ? 0.0f : static_cast<float>(position) + 0.5f);
    for (int32_t i = 0; i < sourceCount; ++i) {
        const SceneSource& s = sources[static_cast<size_t>(i)];
        effect->setParameter(slotParam(i, orbivox::kSlotMute), 0.0f);
        effect->setParameter(slotParam(i, orbivox::kSlotAngle), static_cast<float>(s.angleDegrees) / 360.0f);
        effect->setParameter(slotParam(i, orbivox::kSlotSpread), s.spread);
        effect->setParameter(slotParam(i, orbivox::kSlotLfoRate), s.lfoRate / 3.0f);
        effect->setParameter(slotParam(i, orbivox::kSlotLfoDirection), s.clockwise ? 1.0f : 0.0f);
    }
    effect->setParameter(orbivox::kVstParamLfeGain, 1.0f);
    effect->resume();

    std::vector<std::vector<float>> input(8, std::vector<float>(kBlock));
    for (int32_t i = 0; i < 8; ++i) {
        for (int32_t f = 0; f < kBlock; ++f) {
            input[static_cast<size_t>(i)][static_cast<size_t>(f)] =
                static_cast<float>(0.5 * std::sin(0.013 * (i + 1) * f));
        }
    }
    std::vector<std::vector<float>> output(8, std::vector<float>(kBlock));
    std::vector<float*> inPtrs;
    std::vector<float*> outPtrs;
    for (auto& row : input) {
        inPtrs.push_back(row.data());
    }
    for (auto& row : output) {
        outPtrs.push_back(row.data());
    }

    const int32_t totalFrames = static_cast<int32_t>(kSampleRate) * kSeconds;
    bool flip = false;
    for (auto _ : state) {
        for (int32_t done = 0; done < totalFrames; done += kBlock) {
            const orbivox::VstEngine& engine = effect->renderState();
            if (slewSpreads && engine.currentSpread[0] == engine.settings.targetSpread[0]) {
                // Keep the spreads gliding: send every source to the other end of the range.
                flip = !flip;
                for (int32_t i = 0; i < sourceCount; ++i) {
                    effect->setParameter(slotParam(i, orbivox::kSlotSpread), flip ? 1.0f : 0.0f);
                }
            }
            effect->processReplacing(inPtrs.data(), outPtrs.data(), std::min(kBlock, totalFrames - done));
        }
        benchmark::DoNotOptimize(output[0][0]);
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

void VstEightStaticSourcesOctagon(benchmark::State& state) {
    renderScene(state, orbivox::kOutputFormat8chOct, eightSources(0.0f, 0.0f), false);
}
void VstEightRotatingSourcesSpread(benchmark::State& state) {
    renderScene(state, orbivox::kOutputFormat8chOct, eightSources(0.3f, 0.5f), false);
}
void VstEightSourcesSlewingSpreads(benchmark::State& state) {
    renderScene(state, orbivox::kOutputFormat8chOct, eightSources(0.0f, 0.0f), true);
}
void VstOneSourceStereoMixdown(benchmark::State& state) {
    renderScene(state, orbivox::kOutputFormatStereoMixdown, {{30, 0.2f, 0.0f, false}}, false);
}

BENCHMARK(VstEightStaticSourcesOctagon)->Unit(benchmark::kMillisecond);
BENCHMARK(VstEightRotatingSourcesSpread)->Unit(benchmark::kMillisecond);
BENCHMARK(VstEightSourcesSlewingSpreads)->Unit(benchmark::kMillisecond);
BENCHMARK(VstOneSourceStereoMixdown)->Unit(benchmark::kMillisecond);

} // namespace
