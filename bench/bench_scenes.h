// The scenes that every build's render benchmark runs: ten seconds of 48 kHz audio in 512-frame
// blocks. The counter RealTimeFactor gives seconds of audio rendered per second of CPU time.
//
// The scene matrix: five formats (stereo mixdown, binaural, 5.1, 7.1, 8-ch Oct), each with eight
// sources static, rotating with spread 0.3, with every spread automated, and moving without spread.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "speaker_layouts.h"

namespace bench_scenes {

constexpr float kSampleRate = 48000.0f;
constexpr int32_t kSeconds = 10;
constexpr int32_t kBlock = 512;
constexpr int32_t kTotalFrames = static_cast<int32_t>(kSampleRate) * kSeconds;

struct SceneSource {
    int angleDegrees;
    float spread;
    float lfoRate;
    bool clockwise;
};

struct Scene {
    std::string name;
    uint32_t format;
    std::vector<SceneSource> sources;
    bool slewSpreads; // keep every spread gliding from one end of its range to the other
};

// Source i's test signal at frame f of every block.
inline float sceneInput(int i, int f) {
    return static_cast<float>(0.5 * std::sin(0.013 * (i + 1) * f));
}

inline std::vector<SceneSource> eightSources(float spread, float lfoRate) {
    std::vector<SceneSource> s;
    for (int i = 0; i < 8; ++i) {
        s.push_back({45 * i + 10, spread, lfoRate, i % 2 == 1});
    }
    return s;
}

struct SceneFormat {
    const char* name;
    uint32_t format;
};

inline constexpr SceneFormat kSceneFormats[] = {
    {"Stereo", orbivox::kOutputFormatStereoMixdown},
    {"Binaural", orbivox::kOutputFormatBinaural},
    {"5.1", orbivox::kOutputFormat51Itu},
    {"7.1", orbivox::kOutputFormat71Itu},
    {"Oct", orbivox::kOutputFormat8chOct},
};

struct SceneMotion {
    const char* name;
    float spread;
    float lfoRate; // 0.5 turns per second: every source moves in every frame
    bool slewSpreads;
};

inline constexpr SceneMotion kSceneMotions[] = {
    {"Static", 0.0f, 0.0f, false},
    {"RotatingSpread", 0.3f, 0.5f, false},
    {"AutomatedSpreads", 0.0f, 0.0f, true},
    {"Moving", 0.0f, 0.5f, false},
};

inline std::vector<Scene> renderScenes() {
    std::vector<Scene> scenes;
    for (const SceneFormat& f : kSceneFormats) {
        for (const SceneMotion& m : kSceneMotions) {
            scenes.push_back({std::string(f.name) + "/" + m.name, f.format, eightSources(m.spread, m.lfoRate),
                              m.slewSpreads});
        }
    }
    scenes.push_back(
        {"OneSourceStereoMixdown", orbivox::kOutputFormatStereoMixdown, {{30, 0.2f, 0.0f, false}}, false});
    return scenes;
}

inline void setRealTimeFactor(benchmark::State& state) {
    state.counters["RealTimeFactor"] = benchmark::Counter(
        static_cast<double>(kSeconds) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Registers every scene under prefix + its name, rendered by render(state, scene).
template <typename Render> void registerScenes(const std::string& prefix, Render render) {
    for (const Scene& scene : renderScenes()) {
        benchmark::RegisterBenchmark((prefix + scene.name).c_str(), [scene, render](benchmark::State& state) {
            render(state, scene);
        })->Unit(benchmark::kMillisecond);
    }
}

} // namespace bench_scenes
