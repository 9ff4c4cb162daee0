// The interface through which `orbivox` renders: one implementation drives the engine directly, others
// drive the Audio Unit effect or the VST plug-in the way a host does.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "orbivox_parameters.h"

namespace orbivox::host {

// The Audio Unit build's default of a parameter.
constexpr float defaultOf(AuParameterId id) {
    return kParameterTable[id].defaultValue;
}

// Global settings with the Audio Unit build's parameter defaults.
struct GlobalValues {
    uint32_t outputFormat = static_cast<uint32_t>(defaultOf(kParamOutputFormat));
    float masterGain = defaultOf(kParamMasterGain);
    float lfeGain = defaultOf(kParamLfeGain);
    float lfeCutoff = defaultOf(kParamLfeCutoff);
    bool blockDc = defaultOf(kParamBlockDc) != 0.0f;
};

// One source's settings with the Audio Unit build's parameter defaults; the angle is in degrees.
struct SourceValues {
    float angleDegrees = defaultOf(kParamSourceAngle);
    float spread = defaultOf(kParamSpreadAmount);
    float gain = defaultOf(kParamChannelGain);
    float lfoRate = defaultOf(kParamLfoRate);
    bool tempoSync = defaultOf(kParamTempoSync) != 0.0f;
    bool clockwise = defaultOf(kParamClockwiseSpin) != 0.0f;
    bool mute = defaultOf(kParamMute) != 0.0f;
    bool solo = defaultOf(kParamSolo) != 0.0f;
};

// What the command line asks for: a field that is not set keeps the backend's current value (its
// defaults, or what a restored preset brought).
struct GlobalSettings {
    uint32_t outputFormat = 0;
    std::optional<float> masterGain;
    std::optional<float> lfeGain;
    std::optional<float> lfeCutoff;
    std::optional<bool> blockDc;

    GlobalValues appliedTo(GlobalValues base) const {
        base.outputFormat = outputFormat;
        base.masterGain = masterGain.value_or(base.masterGain);
        base.lfeGain = lfeGain.value_or(base.lfeGain);
        base.lfeCutoff = lfeCutoff.value_or(base.lfeCutoff);
        base.blockDc = blockDc.value_or(base.blockDc);
        return base;
    }
};

struct SourceSettings {
    std::optional<float> angleDegrees;
    std::optional<float> spread;
    std::optional<float> gain;
    std::optional<float> lfoRate;
    std::optional<bool> tempoSync;
    std::optional<bool> clockwise;
    std::optional<bool> mute;
    std::optional<bool> solo;

    SourceValues appliedTo(SourceValues base) const {
        base.angleDegrees = angleDegrees.value_or(base.angleDegrees);
        base.spread = spread.value_or(base.spread);
        base.gain = gain.value_or(base.gain);
        base.lfoRate = lfoRate.value_or(base.lfoRate);
        base.tempoSync = tempoSync.value_or(base.tempoSync);
        base.clockwise = clockwise.value_or(base.clockwise);
        base.mute = mute.value_or(base.mute);
        base.solo = solo.value_or(base.solo);
        return base;
    }
};

struct RenderConfig {
    double sampleRate = 44100.0;
    uint32_t sourceCount = 1; // 1..8, one mono input per source
    uint32_t outputCount = 2; // 2..8
    uint32_t maxBlockFrames = 512;
    std::optional<double> tempoBpm; // what the host's tempo callback reports; none: no callback
};

struct BackendStatus {
    enum class Code { Ok, Unsupported, Failed };
    Code code = Code::Ok;
    std::string message;

    static BackendStatus ok() { return {}; }
    static BackendStatus unsupported(std::string what) { return {Code::Unsupported, std::move(what)}; }
    static BackendStatus failed(std::string what) { return {Code::Failed, std::move(what)}; }
    bool isOk() const { return code == Code::Ok; }
};

// Call order: configure, then optionally loadPreset, applySettings, optionally savePreset, then render
// any number of blocks. Everything but render runs on the control thread while no block renders.
class RenderBackend {
public:
    virtual ~RenderBackend() = default;

    // The `--build` name: "engine", "au" or "vst".
    virtual const char* name() const = 0;

    // Creates and prepares the effect for these counts and this rate.
    virtual BackendStatus configure(const RenderConfig& config) = 0;

    // Applies the global settings and the settings of sources 0..sources.size()-1 (at most eight).
    virtual BackendStatus applySettings(const GlobalSettings& globals,
                                        std::span<const SourceSettings> sources) = 0;

    virtual BackendStatus loadPreset(const std::string& path) {
        (void)path;
        return BackendStatus::unsupported(std::string("the ") + name() + " build cannot load presets");
    }
    virtual BackendStatus savePreset(const std::string& path) {
        (void)path;
        return BackendStatus::unsupported(std::string("the ") + name() + " build cannot save presets");
    }

    // Render thread only: one block of 1..maxBlockFrames frames, one non-interleaved buffer per source
    // and per output. Allocates nothing on success.
    virtual BackendStatus render(const float* const* inputs, float* const* outputs, uint32_t frames) = 0;
};

} // namespace orbivox::host
