// The VST build through the strict VST host: the real orbivox_vst.so, loaded with dlopen.
#include <cstring>
#include <dlfcn.h>
#include <mutex>

#include "effect_under_test.h"
#include "vst_format_table.h"
#include "vst_host.h"

namespace orbivox::validation {
namespace {

constexpr int32_t kParams = 71;
constexpr int32_t kOutputModeIndex = 13;

class VstEffectUnderTest final : public EffectUnderTest {
public:
    VstEffectUnderTest(const EffectConfig& config, std::unique_ptr<host::VstHost> host)
        : EffectUnderTest(config), host(std::move(host)) {}

    ~VstEffectUnderTest() override = default;

    const char* buildName() const override { return "vst"; }

    uint32_t formatCount() override { return static_cast<uint32_t>(vstFormatListSize(cfg.outputs)); }

    // The editor's write: the plain position, then p / (F - 1), which lands on position p.
    void selectFormat(uint32_t position) override {
        const float f = static_cast<float>(formatCount());
        host->setParameter(kOutputModeIndex, static_cast<float>(position));
        host->setParameter(kOutputModeIndex, static_cast<float>(position) / (f - 1.0f));
    }

    std::vector<ParameterSpec> parameters() override {
        std::vector<ParameterSpec> specs;
        for (int32_t i = 0; i < kParams; ++i)
            if (i != 14) // the output count, read-only
                specs.push_back({i, ParameterKind::Continuous, 0.0f, 1.0f});
        return specs;
    }

    void setParameter(int32_t id, float value) override { host->setParameter(id, value); }
    float getParameter(int32_t id) override { return host->getParameter(id); }

    // No chunks: a host saves the 71 values and restores them in index order.
    std::vector<uint8_t> saveState() override {
        std::vector<uint8_t> state(sizeof(float) * kParams);
        for (int32_t i = 0; i < kParams; ++i) {
            const float v = host->getParameter(i);
            std::memcpy(state.data() + sizeof(float) * i, &v, sizeof v);
        }
        return state;
    }

    bool restoreState(const std::vector<uint8_t>& state) override {
        if (state.size() != sizeof(float) * kParams)
            return false;
        for (int32_t i = 0; i < kParams; ++i) {
            float v;
            std::memcpy(&v, state.data() + sizeof(float) * i, sizeof v);
            host->setParameter(i, v);
        }
        return true;
    }

    bool render(const float* const* inputs, float* const* outputs, int32_t frames) override {
        host->process(inputs, outputs, frames);
        return true;
    }

    // VST has no refusal: a block above the announced maximum is rendered whole.
    bool renderOversized(const float* const* inputs, float* const* outputs, int32_t frames) override {
        AEffect* e = host->effect();
        e->processReplacing(e, const_cast<float**>(inputs), const_cast<float**>(outputs), frames);
        return true;
    }

    std::vector<std::string> hostErrors() override { return host->errors(); }

private:
    std::unique_ptr<host::VstHost> host;
};

} // namespace

std::unique_ptr<EffectUnderTest> openVstEffect(const EffectConfig& config, std::string& error) {
#ifdef ORBIVOX_VALIDATION_VST_PATH
    // The plug-in stays loaded for the whole run, as in a host that keeps its scanned plug-ins:
    // the libraries it draws with keep process-wide caches that unloading would orphan.
    static void* const keepLoaded = dlopen(ORBIVOX_VALIDATION_VST_PATH, RTLD_NOW | RTLD_LOCAL);
    (void)keepLoaded;
    host::VstHost::Options options;
    options.sampleRate = config.sampleRate;
    options.maxBlockFrames = config.maxFrames;
    options.tempoBpm = 120.0;
    auto host = host::VstHost::load(ORBIVOX_VALIDATION_VST_PATH, options, error);
    if (!host)
        return nullptr;
    if (!host->setSpeakerArrangement(config.inputs, config.outputs)) {
        error = "speaker arrangement refused";
        return nullptr;
    }
    host->resume();
    return std::make_unique<VstEffectUnderTest>(config, std::move(host));
#else
    (void)config;
    error = "the VST build is not part of this build";
    return nullptr;
#endif
}

} // namespace orbivox::validation
