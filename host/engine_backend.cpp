// Renders through `orbivox::SpatialEngine` directly, with the parameter defaults and conversions of the
// Audio Unit build's edit slot.
#include <algorithm>
#include <array>
#include <memory>

#include "backend_registry.h"
#include "source_settings.h"
#include "spatial_engine.h"
#include "speaker_layouts.h"

namespace orbivox::host {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

// The change detection's first step: copies the chosen settings into the engine, every source into its
// own row as the edit slot leaves it once each source has been selected and set in turn.
class SettingsParameterSource final : public ParameterSource {
public:
    // Current values, kept between calls; EngineBackend::applySettings merges new settings into
    // them.
    GlobalValues globals;
    std::array<SourceValues, kMaxSources> sources{};

    void acquireParams(SpatialEngine& engine) override {
        // The first soloed source becomes the selected one, or source 0 if none is soloed. With
        // indices 2 and 5 soloed, 2 is selected.
        int32_t selected = 0;
        for (uint32_t i = 0; i < kMaxSources; ++i) {
            if (sources[i].solo) {
                selected = static_cast<int32_t>(i);
                break;
            }
        }
        engine.selectedSource = selected;

        engine.outputFormat = globals.outputFormat;
        // The layout is loaded only when the format differs from the one the engine last recorded.
        if (static_cast<int32_t>(engine.outputFormat) != engine.prevOutputFormat) {
            engine.loadLayout(engine.outputFormat);
        }
        engine.lfeCutoff = globals.lfeCutoff;
        engine.dcBlocker = globals.blockDc;
        engine.lfeGain = globals.lfeGain;
        engine.masterGain = globals.masterGain;

        // Covers all rows, including those beyond the configured source count, which hold their
        // initial or last merged values.
        for (uint32_t i = 0; i < kMaxSources; ++i) {
            const SourceValues& source = sources[i];
            // Settings are in degrees, the engine takes radians: 90 becomes about 1.5708. The
            // product is formed in double and then narrowed.
            const float radians =
                static_cast<float>(static_cast<double>(source.angleDegrees) * kRadiansPerDegree);
            applySourceSettings(engine, static_cast<int>(i),
                                {radians, source.spread, source.gain, source.lfoRate, source.mute,
                                 source.tempoSync, source.clockwise});
            // Current and previous values are left equal, here and for solo and selection below.
            engine.prevMute[i] = source.mute;
        }
        // Because of how the selection was made, this is true exactly when at least one source is
        // soloed.
        engine.soloFlag = sources[static_cast<uint32_t>(selected)].solo;
        engine.prevSolo = engine.soloFlag;
        engine.prevSelectedSource = selected;
    }
};

// Calls go configure, then applySettings, then render; the last two fail until configure has
// succeeded once.
class EngineBackend final : public RenderBackend {
public:
    const char* name() const override { return "engine"; }

    // Both counts are checked before anything changes, so a refused configuration leaves an
    // earlier engine in place. A successful one replaces the engine but keeps the merged settings,
    // which reach the new engine with the next applySettings.
    BackendStatus configure(const RenderConfig& config) override {
        if (config.sourceCount < 1 || config.sourceCount > kMaxSources) {
            return BackendStatus::failed("the engine renders 1 to 8 sources");
        }
        if (config.outputCount < 2 || config.outputCount > kMaxChannels) {
            return BackendStatus::failed("the engine renders 2 to 8 outputs");
        }
        tempoBpm_ = config.tempoBpm;
        engine_ = std::make_unique<SpatialEngine>();
        // The engine holds a pointer into this object. Rate, output count and format list size are
        // filled in before prepare runs.
        engine_->parameterSource = &parameters_;
        engine_->sampleRate = static_cast<float>(config.sampleRate);
        engine_->numOutputChannels = config.outputCount;
        engine_->formatListSize = formatListSizeFor(static_cast<int32_t>(config.outputCount));
        engine_->prepare(config.sourceCount);
        // Uses the cutoff the new engine holds itself, since no settings have been applied to it
        // yet.
        engine_->calcCoefs(engine_->lfeCutoff);
        return BackendStatus::ok();
    }

    BackendStatus applySettings(const GlobalSettings& globals,
                                std::span<const SourceSettings> sources) override {
        if (!engine_) {
            return BackendStatus::failed("the engine is not configured");
        }
        if (sources.size() > kMaxSources) {
            return BackendStatus::failed("the engine renders at most 8 sources");
        }
        // Each call builds on the result of the one before, so settings accumulate. Sources past
        // the end of the span keep their values.
        parameters_.globals = globals.appliedTo(parameters_.globals);
        for (size_t i = 0; i < sources.size(); ++i) {
            parameters_.sources[i] = sources[i].appliedTo(parameters_.sources[i]);
        }
        engine_->updateParamsIfNeeded();
        return BackendStatus::ok();
    }

    // Render thread only. As the effect's render call: the tempo is 1 beat per second unless a source
    // is tempo-synced and the host reports a tempo; the LFO increments follow it before every block.
    BackendStatus render(const float* const* inputs, float* const* outputs, uint32_t frames) override {
        if (!engine_) {
            return BackendStatus::failed("the engine is not configured");
        }
        SpatialEngine& engine = *engine_;
        engine.tempo = 1.0;
        // Looks at every row of the engine, not only the configured sources.
        const bool anySynced = std::any_of(std::begin(engine.tempoSync), std::end(engine.tempoSync),
                                           [](bool synced) { return synced; });
        if (anySynced && tempoBpm_) {
            engine.tempo = *tempoBpm_;
            // Beats per minute to beats per second: 120 becomes 2.0.
            engine.tempo = engine.tempo / 60.0;
        }
        engine.calcLfoInc();
        engine.processBlock(inputs, outputs, frames);
        return BackendStatus::ok();
    }

private:
    // Declared before engine_, so it is destroyed after the engine that points to it.
    SettingsParameterSource parameters_;
    std::unique_ptr<SpatialEngine> engine_;
    // Empty when the host reports no tempo; synced sources then run at 1 beat per second.
    std::optional<double> tempoBpm_;
};

} // namespace

std::unique_ptr<RenderBackend> createEngineBackend() {
    return std::make_unique<EngineBackend>();
}

} // namespace orbivox::host
