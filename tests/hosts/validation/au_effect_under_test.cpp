// The Audio Unit build through its component entry and the kit's Audio Unit calls, the way an
// Audio Unit host drives it: stream formats, initialise, input by render callback, render.
#include <cstring>
#include <mutex>

#include "au_host_unit.h"
#include "effect_under_test.h"
#include "invariants.h"

namespace orbivox::validation {
namespace {

// The top of this parameter's range decides how many formats the suite walks through, and
// selectFormat sets it like any other parameter.
constexpr AudioUnitParameterID kOutputFormatId = 13;
constexpr UInt32 kParameterCount = 15;

// Adapts one initialised Audio Unit to the suite's interface. Render problems are not thrown but
// stored as messages, which hostErrors() hands out at the end of a run.
class AuEffectUnderTest final : public EffectUnderTest {
public:
    // The buffer list is allocated once with room for eight buffers, so the configured outputs
    // must not exceed eight.
    AuEffectUnderTest(const EffectConfig& config, std::unique_ptr<AuHostUnit> host)
        : EffectUnderTest(config), host(std::move(host)), listBytes(AudioBufferListBytes(8)) {}

    // This body runs before the members are destroyed, so the unit is uninitialised while the host
    // still holds it open; the host's destructor then closes it.
    ~AuEffectUnderTest() override { AudioUnitUninitialize(host->unit()); }

    const char* buildName() const override { return "au"; }

    uint32_t formatCount() override {
        float lo = 0.0f, hi = 0.0f;
        // The formats are indexed from zero, so a maximum of 4 means 5 formats. An unreadable
        // range yields 0.
        return host->range(kOutputFormatId, lo, hi) ? static_cast<uint32_t>(hi) + 1 : 0;
    }

    void selectFormat(uint32_t format) override { setParameter(kOutputFormatId, static_cast<float>(format)); }

    std::vector<ParameterSpec> parameters() override {
        std::vector<ParameterSpec> specs;
        // Ids that the unit does not describe are left out, so the position of a spec in the list
        // need not equal its id.
        for (AudioUnitParameterID id = 0; id < kParameterCount; ++id) {
            AudioUnitParameterInfo info{};
            UInt32 size = sizeof info;
            if (AudioUnitGetProperty(host->unit(), kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                     id, &info, &size) != noErr)
                continue;
            ParameterKind kind = ParameterKind::Continuous;
            if (info.unit == kAudioUnitParameterUnit_Boolean)
                kind = ParameterKind::Toggle;
            else if (info.unit == kAudioUnitParameterUnit_Indexed)
                kind = ParameterKind::Index;
            specs.push_back({static_cast<int32_t>(id), kind, info.minValue, info.maxValue});
        }
        return specs;
    }

    void setParameter(int32_t id, float value) override {
        // Takes effect at offset 0 of the next slice; the returned status is ignored.
        AudioUnitSetParameter(host->unit(), static_cast<AudioUnitParameterID>(id), kAudioUnitScope_Global, 0,
                              value, 0);
    }

    float getParameter(int32_t id) override {
        AudioUnitParameterValue v = 0.0f;
        AudioUnitGetParameter(host->unit(), static_cast<AudioUnitParameterID>(id), kAudioUnitScope_Global, 0,
                              &v);
        return v;
    }

    std::vector<uint8_t> saveState() override {
        std::vector<uint8_t> xml;
        // On failure the host leaves the vector as it was, so callers see an empty state, which
        // EventApplier refuses to restore.
        host->saveState(xml);
        return xml;
    }

    bool restoreState(const std::vector<uint8_t>& state) override {
        return host->restoreState(state) == noErr;
    }

    bool render(const float* const* inputs, float* const* outputs, int32_t frames) override {
        const OSStatus status = renderInto(inputs, outputs, frames);
        if (status != noErr) {
            fail("render of " + std::to_string(frames) + " frames failed: " + std::to_string(status));
            return false;
        }
        // A successful status does not prove that every sample was written, so the marker laid
        // down by renderInto is searched for. A leftover is recorded as an error, but the render
        // still counts as accepted.
        const auto unwritten = firstGarbage(outputs, frames);
        if (unwritten.found())
            fail("output " + std::to_string(unwritten.channel) + " frame " + std::to_string(unwritten.frame) +
                 " left unwritten");
        return true;
    }

    // Refused with the standard status, and nothing written.
    bool renderOversized(const float* const* inputs, float* const* outputs, int32_t frames) override {
        // Returns true when the oversized block was accepted. The output arrays must hold all the
        // requested frames, since renderInto marks them before the unit can refuse.
        const OSStatus status = renderInto(inputs, outputs, frames);
        if (status == noErr)
            return true;
        // A refusal with another status is recorded, and the outputs are still checked for writes.
        if (status != kAudioUnitErr_TooManyFramesToProcess)
            fail("an oversized render failed with " + std::to_string(status));
        for (int32_t c = 0; c < cfg.outputs; ++c)
            for (int32_t f = 0; f < frames; ++f)
                if (std::memcmp(&outputs[c][f], &kGarbageBits, sizeof(float)) != 0) {
                    fail("a refused render wrote output " + std::to_string(c));
                    return false;
                }
        return false;
    }

    std::vector<std::string> hostErrors() override {
        // Returns a copy made under the lock, as messages may be added from another thread.
        std::lock_guard<std::mutex> lock(errorsMutex);
        return errors;
    }

private:
    // The top mantissa bit is clear, which marks a signalling NaN, while arithmetic returns quiet
    // ones. It is compared as bits because a NaN never equals itself.
    static constexpr uint32_t kGarbageBits = 0x7FBADBADu; // a NaN no arithmetic produces

    OSStatus renderInto(const float* const* inputs, float* const* outputs, int32_t frames) {
        // The host keeps only the pointer, and its input callback reads through it during the
        // render call, so the arrays must stay valid until render returns.
        host->setInput(inputs, static_cast<UInt32>(cfg.inputs));
        auto* list = reinterpret_cast<AudioBufferList*>(listBytes.data());
        list->mNumberBuffers = static_cast<UInt32>(cfg.outputs);
        // Each output is a buffer of its own with one channel. A 512-frame block has a byte size
        // of 2048, and the samples land directly in the caller's arrays.
        for (int32_t c = 0; c < cfg.outputs; ++c) {
            for (int32_t f = 0; f < frames; ++f)
                std::memcpy(&outputs[c][f], &kGarbageBits, sizeof(float));
            list->mBuffers[c] = {1, static_cast<UInt32>(frames) * UInt32(sizeof(float)), outputs[c]};
        }
        return host->render(static_cast<UInt32>(frames), list);
    }

    // Finds the first sample that still holds the marker, searching channel by channel; a default
    // location means there is none.
    SampleLocation firstGarbage(float* const* outputs, int32_t frames) const {
        for (int32_t c = 0; c < cfg.outputs; ++c)
            for (int32_t f = 0; f < frames; ++f)
                if (std::memcmp(&outputs[c][f], &kGarbageBits, sizeof(float)) == 0)
                    return {c, f};
        return {};
    }

    void fail(std::string message) {
        std::lock_guard<std::mutex> lock(errorsMutex);
        errors.push_back(std::move(message));
    }

    std::unique_ptr<AuHostUnit> host;
    std::vector<uint8_t> listBytes; // render thread
    std::mutex errorsMutex;         // never taken by the effect
    std::vector<std::string> errors;
};

} // namespace

std::unique_ptr<EffectUnderTest> openAuEffect(const EffectConfig& config, std::string& error) {
    auto host = std::make_unique<AuHostUnit>();
    if (host->unit() == nullptr) {
        error = "the component did not open";
        return nullptr;
    }
    // Formats and the maximum slice go in before initialisation, because an initialised unit
    // refuses to change them. On any failure the host goes out of scope and closes the component.
    OSStatus status =
        host->configure(config.sampleRate, static_cast<UInt32>(config.inputs),
                        static_cast<UInt32>(config.outputs), static_cast<UInt32>(config.maxFrames));
    if (status == noErr)
        status = AudioUnitInitialize(host->unit());
    if (status != noErr) {
        error = "configuring or initialising failed: " + std::to_string(status);
        return nullptr;
    }
    // The adapter is created only for an initialised unit, which is what its destructor's
    // uninitialise call relies on.
    return std::make_unique<AuEffectUnderTest>(config, std::move(host));
}

} // namespace orbivox::validation
