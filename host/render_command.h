// `orbivox render`: mono source files through a render backend into a multichannel WAV file.
#pragma once

#include <cstdint>
#include <string>

#include "command_line.h"

namespace orbivox::host {

enum ExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitInterrupted = 130 };

struct RenderReport {
    std::string backend;
    uint32_t outputs = 0;
    uint32_t sampleRate = 0;
    uint64_t frames = 0;
};

// Renders as the options say; on failure returns the exit code and says why in error, leaving no
// output file behind (an existing file at the output path stays as it was; what already went into a
// FIFO or a device stays sent). Outputs that are inputs are refused before anything is read.
int renderToFile(const RenderOptions& options, RenderReport& report, std::string& error);

// renderToFile through the given backend (the options' build name is not consulted).
int renderWithBackend(const RenderOptions& options, RenderBackend& backend, RenderReport& report,
                      std::string& error);

// renderToFile with its error on stderr.
int runRender(const RenderOptions& options);

// `orbivox formats`: the format table on stdout.
int runFormats();

// Interrupts (Ctrl-C, SIGTERM, SIGHUP) end a render between two blocks, or its wait for a FIFO's
// reader, and remove its temporary file.
void installInterruptHandlers();

} // namespace orbivox::host
