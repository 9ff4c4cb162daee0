/*
 * Looks backends up in a table fixed at compile time, whose first entry is the default: au stands
 * before engine, and engine has no condition, so index 0 exists in every build.
 */
#include "backend_registry.h"

namespace orbivox::host {

namespace {

constexpr BackendEntry kBackends[] = {
#ifdef ORBIVOX_HAVE_AU_BACKEND
    {"au", &createAuBackend},
#endif
    {"engine", &createEngineBackend},
#ifdef ORBIVOX_HAVE_VST_BACKEND
    {"vst", &createVstBackend},
#endif
};

} // namespace

std::span<const BackendEntry> availableBackends() {
    return kBackends;
}

std::string_view defaultBackendName() {
    return kBackends[0].name;
}

std::unique_ptr<RenderBackend> createBackend(std::string_view name) {
    for (const BackendEntry& entry : kBackends) {
        if (name == entry.name) {
            return entry.create();
        }
    }
    return nullptr;
}

} // namespace orbivox::host
