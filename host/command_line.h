// Parsing of the `orbivox` command line into one command's options. Parsing checks everything that
// can be checked without opening a file, so that a bad option stops the program before any output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "editor_commands.h"
#include "render_backend.h"

namespace orbivox::host {

struct SourceSpec {
    std::string path;
    SourceSettings settings;
};

struct RenderOptions {
    GlobalSettings globals;          // output format and the global parameters given
    std::optional<uint32_t> outputs; // unset: the format's channel count
    std::optional<uint32_t> sampleRate;
    uint32_t blockFrames = 512;
    std::optional<double> tempoBpm;
    std::vector<SourceSpec> sources; // 1..8
    std::optional<double> seconds;   // unset: the longest source
    std::string outputPath;
    std::string build; // empty: the default backend
    std::optional<std::string> presetPath;
    std::optional<std::string> savePresetPath;
};

struct FormatsOptions {};

struct DemoOptions {
    std::string outputDir = "demo-out";
    std::string build; // empty: the default backend
};

struct HelpOptions {
    std::string topic; // a command name, or empty for the overview
};

using Command = std::variant<HelpOptions, RenderOptions, FormatsOptions, DemoOptions, EditorOptions>;

struct ParseResult {
    std::optional<Command> command; // unset when the command line is wrong
    std::string error;              // what is wrong
    std::string topic;              // the command whose usage the error refers to
};

// args: the arguments after the program name.
ParseResult parseCommandLine(std::span<const std::string> args);

// Usage of one command, or the overview for an empty or unknown topic.
std::string usageText(std::string_view topic);

// A format's index 0..15 or its display name, ignoring case and surrounding blanks.
std::optional<uint32_t> findOutputFormat(std::string_view text);

// Block sizes `--block` accepts.
inline constexpr uint32_t kMaxBlockFrames = 1u << 20;

} // namespace orbivox::host
