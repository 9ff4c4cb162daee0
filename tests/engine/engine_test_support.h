// Test fixtures for the engine: a parameter source that plays the effect's part in the change
// detection, and a rig that prepares an engine and renders blocks into garbage-filled buffers.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "simd_targets.h"
#include "source_settings.h"
#include "spatial_engine.h"
#include "speaker_layouts.h"

namespace orbivox::test {

// What an output buffer holds before a render call: anything not written stays visible.
constexpr float kGarbage = 12345.0f;

inline float degrees(int deg) {
    return speakerAngleRadians(deg);
}

// Distance of two floats in units in the last place (same sign assumed).
inline int64_t ulpDistance(float a, float b) {
    int32_t ia = 0;
    int32_t ib = 0;
    std::memcpy(&ia, &a, sizeof ia);
    std::memcpy(&ib, &b, sizeof ib);
    return std::abs(static_cast<int64_t>(ia) - static_cast<int64_t>(ib));
}

// The settings of one source as the effect would hold them (angle in radians).
struct TestSourceSettings {
    float angle = 0.0f;
    float spread = 0.0f;
    float gain = 1.0f;
    bool mute = false;
    float lfoRate = 0.0f;
    bool tempoSync = false;
    bool clockwise = false;
};

// Copies every setting into the engine and loads the layout of a newly chosen format, as the
// effect's edit slot does. afterAcquire, when set, runs at the end of each acquisition, so a test
// can mark state and see what the later rows of the change detection recompute.
class TestParameterSource : public ParameterSource {
public:
    std::array<TestSourceSettings, kMaxSources> sources{};
    uint32_t outputFormat = kOutputFormatStereoMixdown;
    float masterGain = 1.0f;
    float lfeGain = 1.0f;
    float lfeCutoff = 120.0f;
    bool solo = false;
    int32_t selectedSource = 0;
    int acquireCount = 0;
    std::function<void(SpatialEngine&)> afterAcquire;

    void acquireParams(SpatialEngine& e) override {
        ++acquireCount;
        for (int i = 0; i < kMaxSources; ++i) {
            const TestSourceSettings& s = sources[i];
            applySourceSettings(e, i,
                                {s.angle, s.spread, s.gain, s.lfoRate, s.mute, s.tempoSync, s.clockwise});
        }
        e.masterGain = masterGain;
        e.lfeGain = lfeGain;
        e.lfeCutoff = lfeCutoff;
        e.soloFlag = solo;
        e.selectedSource = selectedSource;
        e.outputFormat = outputFormat;
        if (static_cast<int64_t>(outputFormat) != static_cast<int64_t>(e.prevOutputFormat)) {
            e.loadLayout(outputFormat);
        }
        if (afterAcquire) {
            afterAcquire(e);
        }
    }
};

using Rows = std::vector<std::vector<float>>;

// An engine prepared for a source count, an output count and a format, with its parameter source.
struct EngineRig {
    std::unique_ptr<SpatialEngine> engine = std::make_unique<SpatialEngine>();
    TestParameterSource params;

    EngineRig(uint32_t sourceCount, uint32_t outputCount, uint32_t format, float sampleRate = 48000.0f) {
        engine->sampleRate = sampleRate;
        engine->numSources = sourceCount;
        engine->numOutputChannels = outputCount;
        engine->formatListSize = formatListSizeFor(static_cast<int32_t>(outputCount));
        engine->parameterSource = &params;
        params.outputFormat = format;
        engine->prepare(sourceCount);
    }

    // Hands changed settings to the engine, as a parameter change does.
    void apply() { engine->updateParamsIfNeeded(); }

    // Renders inputs (one row per source, at least frames long) in one call; returns one row per
    // output, each filled with kGarbage beforehand.
    Rows render(const Rows& inputs, uint32_t frames) {
        Rows out(engine->numOutputChannels, std::vector<float>(frames, kGarbage));
        std::vector<const float*> in;
        for (const auto& row : inputs) {
            in.push_back(row.data());
        }
        std::vector<float*> outPtrs;
        for (auto& row : out) {
            outPtrs.push_back(row.data());
        }
        engine->processBlock(in.data(), outPtrs.data(), frames);
        return out;
    }

    // Renders silence until every rendered angle and spread has reached its set value.
    void settle() {
        const Rows silence(engine->numSources, std::vector<float>(64, 0.0f));
        for (int block = 0; block < 200 && !settled(); ++block) {
            render(silence, 64);
        }
    }

    bool settled() const {
        for (uint32_t i = 0; i < engine->numSources; ++i) {
            if (engine->effectiveAngle[i] != engine->sourceAngle[i] ||
                engine->currentSpread[i] != engine->targetSpread[i]) {
                return false;
            }
        }
        return true;
    }
};

// Restricts the fast paths to one instruction set for a scope; the free choice returns however
// the scope ends.
struct TargetRestriction {
    explicit TargetRestriction(int64_t target) { restrictSimdTargets(target); }
    ~TargetRestriction() { restrictSimdTargets(0); }
    TargetRestriction(const TargetRestriction&) = delete;
    TargetRestriction& operator=(const TargetRestriction&) = delete;
};

// Rows of constant value, one per source.
inline Rows constantRows(uint32_t rows, uint32_t frames, float value) {
    return Rows(rows, std::vector<float>(frames, value));
}

// A deterministic, non-trivial signal per source (distinct per row).
inline Rows testSignals(uint32_t rows, uint32_t frames) {
    Rows r(rows, std::vector<float>(frames));
    for (uint32_t i = 0; i < rows; ++i) {
        for (uint32_t f = 0; f < frames; ++f) {
            r[i][f] = static_cast<float>(std::sin(0.01 * (i + 1) * f + i) * 0.5);
        }
    }
    return r;
}

} // namespace orbivox::test
