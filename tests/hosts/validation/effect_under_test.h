// One effect instance of either build behind the same small interface, driven through the
// build's strict host layer the way a host does, for the soak run, the validation suite and the
// soak benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "automation_driver.h"

namespace orbivox::validation {

struct EffectConfig {
    double sampleRate = 48000.0;
    int32_t inputs = 8;  // sources
    int32_t outputs = 8; // loudspeaker outputs
    int32_t maxFrames = 512;
};

class EffectUnderTest {
public:
    virtual ~EffectUnderTest() = default;

    virtual const char* buildName() const = 0;
    const EffectConfig& config() const { return cfg; }

    // Formats offered for the output count; selectFormat picks one as a host or the editor does
    // (control thread).
    virtual uint32_t formatCount() = 0;
    virtual void selectFormat(uint32_t format) = 0;

    // Every parameter a host automates, with its published range.
    virtual std::vector<ParameterSpec> parameters() = 0;
    // Any thread, also while a block renders.
    virtual void setParameter(int32_t id, float value) = 0;
    virtual float getParameter(int32_t id) = 0;
    // The effect's saved state as a host keeps it, and its restore (any thread).
    virtual std::vector<uint8_t> saveState() = 0;
    virtual bool restoreState(const std::vector<uint8_t>& state) = 0;

    // Render thread: one block of at most maxFrames frames; false when the host layer refused it.
    virtual bool render(const float* const* inputs, float* const* outputs, int32_t frames) = 0;
    // A block above the maximum: the build's answer (refused cleanly, or rendered whole).
    virtual bool renderOversized(const float* const* inputs, float* const* outputs, int32_t frames) = 0;

    // Misuse and faults that the host layer saw so far.
    virtual std::vector<std::string> hostErrors() = 0;

protected:
    explicit EffectUnderTest(const EffectConfig& config) : cfg(config) {}
    EffectConfig cfg;
};

// Both return null with error set when the build is missing or refuses the configuration.
std::unique_ptr<EffectUnderTest> openVstEffect(const EffectConfig& config, std::string& error);
std::unique_ptr<EffectUnderTest> openAuEffect(const EffectConfig& config, std::string& error);

// The builds present in this binary, by name ("au", "vst").
std::vector<std::string> availableBuilds();
std::unique_ptr<EffectUnderTest> openEffect(const std::string& build, const EffectConfig& config,
                                            std::string& error);

} // namespace orbivox::validation
