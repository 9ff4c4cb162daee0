// `orbivox demo`: a short synthesised scene rendered to a few formats.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "command_line.h"

namespace orbivox::host {

struct DemoSource {
    const char* name; // also the file name under DIR/sources
    SourceSettings settings;
    void (*synthesise)(std::vector<float>& out, double sampleRate);
};

inline constexpr uint32_t kDemoSampleRate = 48000;
inline constexpr double kDemoSeconds = 8.0;

// The scene: distinct mono signals, some rotating by LFO, one spread.
std::span<const DemoSource> demoSources();

// The formats the demo renders, by index.
std::span<const uint32_t> demoFormats();

// FILE:option... as `--source` takes it back; RenderOptions as an `orbivox render` command line.
std::string sourceArgument(const SourceSpec& source);
std::string renderCommandLine(const RenderOptions& options);

// Writes the sources and renders them; prints every file it wrote. Returns the exit code.
int runDemo(const DemoOptions& options);

} // namespace orbivox::host
