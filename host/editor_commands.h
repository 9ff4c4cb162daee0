// `orbivox editor`: opens an effect's editor off-screen (or in a window) and saves what it shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orbivox::host {

struct EditorOptions {
    std::string build;               // "au" or "vst"
    std::optional<uint32_t> outputs; // 2..8; unset: the last chosen format's channel count, else 2
    std::vector<uint32_t> formats;   // output formats chosen in turn before the screenshot
    bool window = false;             // a real window on the current display instead of off-screen
    std::string outputPath;          // PNG file
};

// Each returns the process exit code; compiled in only with the matching editor.
int runAuEditor(const EditorOptions& options);
int runVstEditor(const EditorOptions& options);

// Dispatches to the editor of options.build, or reports that it is not available.
int runEditorCommand(const EditorOptions& options);

} // namespace orbivox::host
