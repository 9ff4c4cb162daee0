// Renders through orbivox_vst.so, loaded with dlopen and driven through the VST 2 binary interface
// by the strict test host, the way a VST host does.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "backend_registry.h"
#include "vst_format_table.h"
#include "vst_host.h"
#include "vst_parameters.h"
#include "vst_plugin_path.h"

namespace orbivox::host {

// A variable that is set but empty counts as unset, so the built-in path is used.
std::string vstPluginPath() {
    const char* overridePath = std::getenv("ORBIVOX_VST_PLUGIN");
    return overridePath != nullptr && *overridePath != '\0' ? overridePath : ORBIVOX_VST_PLUGIN_PATH;
}

namespace {

// The effect is handed this many buffers in each direction, however few sources and outputs are
// configured.
constexpr int32_t kPluginChannels = 8;

// Clamps to the 0..1 range of a normalised VST parameter: 1.7 becomes 1, -0.2 becomes 0.
float unit(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Maps the backend calls onto a VstHost: source k becomes slot k, and settings become normalised
// parameters. The host records rule violations instead of throwing, so the methods that drive it
// end in checkHost to turn them into a status. configure must succeed first, as it creates the
// host and the filler buffers that render relies on.
class VstBackend final : public RenderBackend {
public:
    const char* name() const override { return "vst"; }

    BackendStatus configure(const RenderConfig& config) override {
        if (config.sourceCount < 1 || config.sourceCount > kVstNumSlots) {
            return BackendStatus::failed("the VST build renders 1 to 8 sources");
        }
        if (config.outputCount < 2 || config.outputCount > 8) {
            return BackendStatus::failed("the VST build renders 2 to 8 outputs");
        }
        VstHost::Options options;
        options.sampleRate = config.sampleRate;
        options.maxBlockFrames = static_cast<int32_t>(config.maxBlockFrames);
        options.tempoBpm = config.tempoBpm;
        std::string error;
        // Replaces the host of an earlier configure. If loading fails, host_ is null and later
        // calls report that the build is not configured.
        host_ = VstHost::load(vstPluginPath(), options, error);
        if (!host_) {
            return BackendStatus::failed(error);
        }
        sources_ = static_cast<int32_t>(config.sourceCount);
        outputs_ = static_cast<int32_t>(config.outputCount);
        // Has to come before resume, since the host records an error for an arrangement sent while
        // processing.
        if (!host_->setSpeakerArrangement(sources_, outputs_)) {
            return BackendStatus::failed("the VST build refused the speaker arrangement");
        }
        // The effect starts with slot 0 alone active: one active slot per configured source.
        for (int32_t k = 0; k < sources_; ++k) {
            host_->setParameter(slotParameter(k, kSlotMute), 0.0f);
        }
        // One block for both kinds of filler: 8 silent inputs, then 8 spare outputs. With 512
        // frames it holds 8192 floats, and the outputs start at 4096. The pointers are taken after
        // assign, because assign may move the storage.
        scratch_.assign(static_cast<size_t>(kPluginChannels) * 2 * config.maxBlockFrames, 0.0f);
        for (int32_t c = 0; c < kPluginChannels; ++c) {
            silentInputs_[c] = scratch_.data() + static_cast<size_t>(c) * config.maxBlockFrames;
            spareOutputs_[c] =
                scratch_.data() + static_cast<size_t>(kPluginChannels + c) * config.maxBlockFrames;
        }
        host_->resume();
        return checkHost();
    }

    BackendStatus applySettings(const GlobalSettings& globals,
                                std::span<const SourceSettings> sources) override {
        if (!host_) {
            return BackendStatus::failed("the VST build is not configured");
        }
        if (sources.size() > kVstNumSlots) {
            return BackendStatus::failed("the VST build renders at most 8 sources");
        }
        // The position of a format depends on the output count, so the count from configure is
        // part of the lookup; a negative result means the format is not in that list.
        const int32_t position = vstPositionOfFormat(outputs_, static_cast<int32_t>(globals.outputFormat));
        if (position < 0) {
            return BackendStatus::unsupported("the VST build does not offer format " +
                                              std::to_string(globals.outputFormat) + " for " +
                                              std::to_string(outputs_) + " outputs");
        }
        // Values above 1 are list positions as they stand; 0 is the first position.
        host_->setParameter(kVstParamOutputMode, position == 0 ? 0.0f : static_cast<float>(position) + 0.5f);
        // From here on an unset option sends nothing, which keeps the effect's current value.
        if (globals.masterGain) {
            host_->setParameter(kVstParamMasterGain, unit(*globals.masterGain));
        }
        if (globals.lfeGain) {
            host_->setParameter(kVstParamLfeGain, unit(*globals.lfeGain));
        }
        if (globals.lfeCutoff) {
            // Maps 80..280 to 0..1, so 180 gives 0.5; values outside that range are clamped.
            host_->setParameter(kVstParamFilterCutoff, unit((*globals.lfeCutoff - 80.0f) / 200.0f));
        }
        if (globals.blockDc) {
            host_->setParameter(kVstParamDcBlocker, *globals.blockDc ? 1.0f : 0.0f);
        }
        // The effect takes solo through the current source, so one slot is chosen: the lowest
        // index with solo set. Later solo requests and an explicit false send nothing.
        int32_t soloed = -1;
        for (size_t i = 0; i < sources.size(); ++i) {
            const SourceSettings& s = sources[i];
            const int32_t k = static_cast<int32_t>(i);
            if (s.gain) {
                host_->setParameter(slotParameter(k, kSlotGain), unit(*s.gain));
            }
            if (s.mute) {
                host_->setParameter(slotParameter(k, kSlotMute), *s.mute ? 1.0f : 0.0f);
            }
            if (s.angleDegrees) {
                // Wraps degrees into one turn instead of clamping: 450 gives 1.25 and then 0.25,
                // while -90 gives -0.25 and then 0.75. fmod keeps the sign of its input, hence the
                // correction below.
                double turns = std::fmod(static_cast<double>(*s.angleDegrees) / 360.0, 1.0);
                turns = turns < 0.0 ? turns + 1.0 : turns;
                host_->setParameter(slotParameter(k, kSlotAngle), static_cast<float>(turns));
            }
            if (s.spread) {
                host_->setParameter(slotParameter(k, kSlotSpread), unit(*s.spread));
            }
            if (s.lfoRate) {
                // A rate of 3 is full scale: 1.5 gives 0.5, and anything above 3 gives 1.
                host_->setParameter(slotParameter(k, kSlotLfoRate), unit(*s.lfoRate / 3.0f));
            }
            if (s.tempoSync) {
                host_->setParameter(slotParameter(k, kSlotLfoSync), *s.tempoSync ? 1.0f : 0.0f);
            }
            if (s.clockwise) {
                host_->setParameter(slotParameter(k, kSlotLfoDirection), *s.clockwise ? 1.0f : 0.0f);
            }
            if (s.solo && *s.solo && soloed < 0) {
                soloed = k;
            }
        }
        if (soloed >= 0) {
            // Selects the source before switching solo on, since the solo parameter carries no
            // slot of its own. Each slot is one eighth of the range: slot 3 is 0.375.
            host_->setParameter(kVstParamCurrentSrc, static_cast<float>(soloed) * 0.125f);
            host_->setParameter(kVstParamSrcSolo, 1.0f);
        }
        return checkHost();
    }

    // Render thread only.
    BackendStatus render(const float* const* inputs, float* const* outputs, uint32_t frames) override {
        if (!host_) {
            return BackendStatus::failed("the VST build is not configured");
        }
        const float* in[kPluginChannels];
        float* out[kPluginChannels];
        for (int32_t c = 0; c < kPluginChannels; ++c) {
            // Channels beyond the configured counts get filler buffers, so the caller's arrays are
            // not read past their end. With 2 sources, inputs 2 to 7 are silent. The fillers hold
            // maxBlockFrames each, which is the limit for frames.
            in[c] = c < sources_ ? inputs[c] : silentInputs_[c];
            out[c] = c < outputs_ ? outputs[c] : spareOutputs_[c];
        }
        host_->process(in, out, static_cast<int32_t>(frames));
        return checkHost();
    }

private:
    // Slots lie one after another from kVstParamSourceBlock, each kVstSettingsPerSlot parameters
    // long, and setting is the offset within a slot.
    static int32_t slotParameter(int32_t slot, int32_t setting) {
        return kVstParamSourceBlock + slot * kVstSettingsPerSlot + setting;
    }

    BackendStatus checkHost() {
        // Errors are not cleared here, so after the first violation each later check fails with
        // that same first message until configure creates a new host.
        if (host_->errors().empty()) {
            return BackendStatus::ok();
        }
        return BackendStatus::failed("VST host: " + host_->errors().front());
    }

    std::unique_ptr<VstHost> host_;
    int32_t sources_ = 0;
    int32_t outputs_ = 0;
    std::vector<float> scratch_;
    const float* silentInputs_[kPluginChannels] = {};
    float* spareOutputs_[kPluginChannels] = {};
};

} // namespace

std::unique_ptr<RenderBackend> createVstBackend() {
    return std::make_unique<VstBackend>();
}

} // namespace orbivox::host
