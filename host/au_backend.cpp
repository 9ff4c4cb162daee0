// Renders through the Audio Unit effect the way a host does: opens it through its component
// entry, negotiates formats, initialises, automates the parameters through the edit slot and
// renders blocks with an input callback.
#include <algorithm>
#include <memory>

#include "au_host.h"
#include "backend_registry.h"
#include "orbivox_component.h"
#include "orbivox_parameters.h"

namespace orbivox::host {

namespace {

// Wraps one AuHost and turns its status codes into BackendStatus messages. configure has to
// succeed before the other calls, since they use host_ directly.
class AuBackend final : public RenderBackend {
public:
    const char* name() const override { return "au"; }

    // On a repeated call the new instance is opened first; the assignment then destroys the
    // previous host, which uninitialises and closes it.
    BackendStatus configure(const RenderConfig& config) override {
        OSStatus status = noErr;
        host_ = AuHost::open(&OrbivoxEntry, kOrbivoxComponentDescription, &status);
        if (!host_) {
            return BackendStatus::failed("the Audio Unit effect did not open (status " +
                                         std::to_string(status) + ")");
        }
        // Kept so that applySettings can limit itself to the sources the unit was configured for.
        sources_ = config.sourceCount;
        // noErr is zero, so the chain stops at the first step that fails and status still holds
        // that step's code for the message. initialize comes last because AuHost records a fault
        // for a stream format set afterwards, and because it sizes its output list from the
        // negotiated channel count.
        if ((status = host_->setStreamFormat(kAudioUnitScope_Input, config.sampleRate, config.sourceCount)) ||
            (status =
                 host_->setStreamFormat(kAudioUnitScope_Output, config.sampleRate, config.outputCount)) ||
            (status = host_->setMaxFramesPerSlice(config.maxBlockFrames)) ||
            (status = host_->setTempo(config.tempoBpm)) || (status = host_->initialize())) {
            return BackendStatus::failed("the Audio Unit effect refused the configuration (status " +
                                         std::to_string(status) + ")");
        }
        return BackendStatus::ok();
    }

    BackendStatus applySettings(const GlobalSettings& globals,
                                std::span<const SourceSettings> sources) override {
        bool ok = set(kParamOutputFormat, static_cast<float>(globals.outputFormat));
        // set stands before && ok so that it runs even after an earlier refusal: one bad value is
        // reported at the end but does not hold back the others.
        ok = set(kParamMasterGain, globals.masterGain) && ok;
        ok = set(kParamLfeGain, globals.lfeGain) && ok;
        ok = set(kParamLfeCutoff, globals.lfeCutoff) && ok;
        ok = set(kParamBlockDc, globals.blockDc) && ok;

        // Selecting a source switches solo off, so a soloed source is set last and stays selected.
        const size_t count = std::min<size_t>(sources.size(), sources_);
        // Settings beyond the configured source count are ignored. With three sources and only
        // source 1 soloed, the order becomes 0, 2, 1.
        std::vector<size_t> order;
        for (size_t i = 0; i < count; ++i) {
            if (!sources[i].solo.value_or(false)) {
                order.push_back(i);
            }
        }
        for (size_t i = 0; i < count; ++i) {
            if (sources[i].solo.value_or(false)) {
                order.push_back(i);
            }
        }
        for (size_t i : order) {
            const SourceSettings& s = sources[i];
            // The parameters below carry no source index, so they reach whichever source is
            // selected. The selection has to precede them.
            ok = set(kParamSourceSelection, static_cast<float>(i)) && ok;
            ok = set(kParamSourceAngle, s.angleDegrees) && ok;
            ok = set(kParamSpreadAmount, s.spread) && ok;
            ok = set(kParamChannelGain, s.gain) && ok;
            ok = set(kParamLfoRate, s.lfoRate) && ok;
            ok = set(kParamTempoSync, s.tempoSync) && ok;
            ok = set(kParamClockwiseSpin, s.clockwise) && ok;
            ok = set(kParamMute, s.mute) && ok;
            ok = set(kParamSolo, s.solo) && ok;
        }
        return ok ? BackendStatus::ok()
                  : BackendStatus::failed("the Audio Unit effect refused a parameter value");
    }

    // The host's own message is the fallback; a reason read back from the effect replaces it.
    BackendStatus loadPreset(const std::string& path) override {
        std::string error;
        if (host_->loadPreset(path, &error) == noErr) {
            return BackendStatus::ok();
        }
        // The effect says why it refused the state it was given.
        char reason[kOrbivoxRestoreRefusalSize] = {};
        // The buffer starts zeroed, so a query that succeeds without writing text leaves an empty
        // string and the host's message stands.
        if (host_->getProperty(kOrbivoxProperty_RestoreRefusal, kAudioUnitScope_Global, 0, reason,
                               sizeof reason) == noErr &&
            reason[0] != '\0') {
            error = path + " was refused: " + reason;
        }
        return BackendStatus::failed(error);
    }

    BackendStatus savePreset(const std::string& path) override {
        std::string error;
        return host_->savePreset(path, &error) == noErr ? BackendStatus::ok() : BackendStatus::failed(error);
    }

    // The result reflects the returned status alone; what AuHost notes in faults() is a separate
    // record.
    BackendStatus render(const float* const* inputs, float* const* outputs, uint32_t frames) override {
        OSStatus status = host_->render(inputs, outputs, frames);
        return status == noErr ? BackendStatus::ok()
                               : BackendStatus::failed("the Audio Unit render failed (status " +
                                                       std::to_string(status) + ")");
    }

private:
    bool set(AuParameterId id, float value) { return host_->setParameter(id, value) == noErr; }
    // An empty optional leaves the parameter untouched and counts as success. Booleans are sent as
    // 0 or 1.
    template <typename T> bool set(AuParameterId id, const std::optional<T>& value) {
        return !value || set(id, static_cast<float>(*value));
    }

    std::unique_ptr<AuHost> host_;
    uint32_t sources_ = 0;
};

} // namespace

// No unit is opened here; that waits for configure.
std::unique_ptr<RenderBackend> createAuBackend() {
    return std::make_unique<AuBackend>();
}

} // namespace orbivox::host
