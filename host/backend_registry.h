// The render backends compiled into this `orbivox`, found by their `--build` name.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "render_backend.h"

namespace orbivox::host {

struct BackendEntry {
    const char* name;
    std::unique_ptr<RenderBackend> (*create)();
};

// Every name `--build` accepts, whether or not its backend is compiled in.
inline constexpr const char* kBackendNames[] = {"engine", "au", "vst"};

// The backends compiled in, the default first.
std::span<const BackendEntry> availableBackends();

// "au" when the Audio Unit backend is compiled in, else "engine".
std::string_view defaultBackendName();

// Null when no backend of that name is compiled in.
std::unique_ptr<RenderBackend> createBackend(std::string_view name);

// Factories; each lives in its own backend file.
std::unique_ptr<RenderBackend> createEngineBackend();
std::unique_ptr<RenderBackend> createAuBackend();
std::unique_ptr<RenderBackend> createVstBackend();

} // namespace orbivox::host
