/*
 * Checks the list of render backends and the refusals of the engine backend. Each listed name must
 * create a backend that reports the same name, while an unknown or empty name gives null. The
 * engine must be configured before it renders or takes settings, and it answers preset calls with
 * Unsupported.
 */
#include "backend_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace orbivox::host {
namespace {

TEST(BackendRegistry, EngineIsAlwaysThereAndTheDefaultPrefersTheAudioUnit) {
    const auto backends = availableBackends();
    ASSERT_FALSE(backends.empty());
    // The "au" backend may be absent, so the expected default depends on what this build lists.
    const bool haveAu = std::any_of(backends.begin(), backends.end(), [](const BackendEntry& entry) {
        return std::string(entry.name) == "au";
    });
    EXPECT_EQ(defaultBackendName(), haveAu ? "au" : "engine");
    for (const BackendEntry& entry : backends) {
        const auto backend = createBackend(entry.name);
        ASSERT_NE(backend, nullptr) << entry.name;
        EXPECT_STREQ(backend->name(), entry.name);
        EXPECT_NE(std::find(std::begin(kBackendNames), std::end(kBackendNames), std::string(entry.name)),
                  std::end(kBackendNames));
    }
    EXPECT_NE(createBackend("engine"), nullptr);
    EXPECT_EQ(createBackend("bogus"), nullptr);
    EXPECT_EQ(createBackend(""), nullptr);
}

TEST(EngineBackend, RefusesBadCountsAndUseBeforeConfigure) {
    const auto backend = createBackend("engine");
    float sample = 0.0f;
    float* outputs[2] = {&sample, &sample};
    const float* inputs[1] = {&sample};
    // No configure call has happened yet, so both calls must fail.
    EXPECT_FALSE(backend->render(inputs, outputs, 1).isOk());
    EXPECT_FALSE(backend->applySettings(GlobalSettings{}, {}).isOk());
    // Each pair breaks one limit by one step: 0 or 9 sources, then 1 or 9 outputs, with the other
    // count acceptable.
    for (const auto& [sources, outputCount] : {std::pair{0u, 2u}, {9u, 2u}, {1u, 1u}, {1u, 9u}}) {
        RenderConfig config;
        config.sourceCount = sources;
        config.outputCount = outputCount;
        EXPECT_FALSE(backend->configure(config).isOk()) << sources << " " << outputCount;
    }
}

TEST(EngineBackend, PresetsAreUnsupported) {
    const auto backend = createBackend("engine");
    // Configured first, so the failures below come from the preset calls themselves.
    ASSERT_TRUE(backend->configure(RenderConfig{}).isOk());
    const BackendStatus load = backend->loadPreset("x.aupreset");
    EXPECT_EQ(load.code, BackendStatus::Code::Unsupported);
    EXPECT_EQ(load.message, "the engine build cannot load presets");
    EXPECT_EQ(backend->savePreset("x.aupreset").code, BackendStatus::Code::Unsupported);
}

} // namespace
} // namespace orbivox::host
