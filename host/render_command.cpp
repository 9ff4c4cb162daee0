/*
 * Turns mono source files into one multichannel WAV file by passing them block by block through a
 * render backend, and prints the table of output formats. A render goes from runRender to
 * renderToFile, which picks the backend by name, then through renderWithBackend to renderThrough,
 * which does the work. There, samples move from the readers into BlockBuffers, through the
 * backend, past a check for non-finite values, and interleaved into the writer, which is committed
 * last. The signal handler and the render code share one flag, interruptRequested. Failures travel
 * up as an exit code plus a message in error.
 */
#include "render_command.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "audio_file.h"
#include "backend_registry.h"
#include "output_file.h"
#include "progress.h"
#include "spatial_engine.h"
#include "speaker_layouts.h"

namespace orbivox::host {

namespace {

// Written by the signal handler and polled by the render loop, hence volatile sig_atomic_t.
// Nothing here clears it, so it stays set for the rest of the process.
volatile std::sig_atomic_t interruptRequested = 0;

// Only stores the flag, since very little else is allowed inside a signal handler; the render code
// does the actual stopping.
void onInterrupt(int) {
    interruptRequested = 1;
}

std::string availableBackendList() {
    std::string list;
    for (const BackendEntry& entry : availableBackends()) {
        list += list.empty() ? "" : ", ";
        list += entry.name;
    }
    return list;
}

// Sets the message and hands back the code, so that a caller can leave with a single return
// statement.
int fail(std::string& error, std::string message, int code = kExitFailure) {
    error = std::move(message);
    return code;
}

// A quiet NaN with a payload of its own. It has to be recognised by its bits, because a NaN
// compares unequal even to itself.
const float kUnwritten = std::bit_cast<float>(0x7FC0A5A5u);

// No setting amplifies a source by as much as a million: below this input level, an output that is not
// finite is the build's fault; above it, the mix may have overflowed the float range.
constexpr float kOverflowLevel = std::numeric_limits<float>::max() * 1e-6f;

// The frame counts from the start of the current block, not of the file; the caller adds the
// frames already done.
struct NonFinite {
    uint32_t output;
    uint32_t frame;
    float value;
};

// Expects a value that is not finite: whatever is neither NaN nor above zero is called -inf.
std::string describe(float x) {
    return std::isnan(x) ? "nan" : (x > 0.0f ? "+inf" : "-inf");
}

// Refuses an output that is one of the inputs (through any link), or both outputs in one file.
int checkOutputPaths(const RenderOptions& options, std::string& error) {
    // The what text goes into the error message; preset marks the one input that --save-preset may
    // overwrite.
    struct Input {
        std::string what;
        std::optional<FileIdentity> file;
        bool preset;
    };
    std::vector<Input> inputs;
    for (const SourceSpec& spec : options.sources) {
        inputs.push_back({"the source " + spec.path, identityOf(spec.path), false});
    }
    if (options.presetPath) {
        inputs.push_back({"the preset " + *options.presetPath, identityOf(*options.presetPath), true});
    }
    std::vector<std::pair<std::string, std::string>> outputs = {{"-o", options.outputPath}};
    if (options.savePresetPath) {
        outputs.emplace_back("--save-preset", *options.savePresetPath);
    }
    for (const auto& [option, path] : outputs) {
        const std::optional<FileIdentity> file = identityOf(path);
        for (const Input& input : inputs) {
            // The test for an empty identity has to come first: two empty optionals compare equal,
            // so a new output path would otherwise match an input that has no identity either.
            if (!file || input.file != file) {
                continue;
            }
            // A preset file is read whole before the effect's state is saved over it.
            if (option == "--save-preset" && input.preset && file->regular) {
                continue;
            }
            return fail(error, option + " " + path + " names " + input.what +
                                   " (the same file); write the output to another file");
        }
    }
    // Both may go to the null device; anywhere else one would overwrite or garble the other.
    const std::optional<FileIdentity> output = identityOf(options.outputPath);
    // The loop above compares outputs with inputs only, so the two outputs are compared with each
    // other here.
    if (options.savePresetPath && !(output && output->characterDevice) &&
        sameOutputTarget(options.outputPath, *options.savePresetPath)) {
        return fail(error, "-o " + options.outputPath + " and --save-preset " + *options.savePresetPath +
                               " name the same file");
    }
    return kExitOk;
}

// Non-interleaved block buffers, reserved once before the render loop.
struct BlockBuffers {
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    // These point into the rows above, so the rows must not be resized, and a copy of the struct
    // would still point at the original's rows.
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<float> interleaved;

    // The size is multiplied as size_t so that frames times outputs is not computed in 32 bits.
    BlockBuffers(uint32_t sources, uint32_t outputCount, uint32_t frames)
        : inputs(sources, std::vector<float>(frames)), outputs(outputCount, std::vector<float>(frames)),
          interleaved(static_cast<size_t>(frames) * outputCount) {
        for (auto& row : inputs) {
            inputPointers.push_back(row.data());
        }
        for (auto& row : outputs) {
            outputPointers.push_back(row.data());
        }
    }

    // As a strict host: every block starts with garbage (a NaN of its own) in the outputs, so an output
    // that a backend leaves unwritten, or a value that is not finite, is caught before it reaches the file.
    void poisonOutputs(uint32_t frames) {
        for (auto& row : outputs) {
            // Only the first frames samples are filled. In a shorter last block the rest of the
            // row is stale, so the later check must be given the same count.
            std::fill_n(row.data(), frames, kUnwritten);
        }
    }

    // The first sample, in frame order, that is not finite.
    std::optional<NonFinite> findNonFinite(uint32_t frames) const {
        std::optional<NonFinite> first;
        for (size_t c = 0; c < outputs.size(); ++c) {
            const float* row = outputs[c].data();
            // Once a bad sample is known, later outputs are searched only before its frame. If
            // output 0 fails at frame 40, output 1 is searched in frames 0 to 39; on a tie the
            // lower output is kept.
            const uint32_t limit = first ? first->frame : frames;
            const float* bad = std::find_if(row, row + limit, [](float x) { return !std::isfinite(x); });
            if (bad != row + limit) {
                first = NonFinite{static_cast<uint32_t>(c), static_cast<uint32_t>(bad - row), *bad};
            }
        }
        return first;
    }

    void interleave(uint32_t frames) {
        const size_t channels = outputs.size();
        for (size_t c = 0; c < channels; ++c) {
            const float* row = outputs[c].data();
            for (uint32_t f = 0; f < frames; ++f) {
                // With 6 channels, frame 2 of channel 3 lands at index 2 * 6 + 3 = 15.
                interleaved[f * channels + c] = row[f];
            }
        }
    }
};

} // namespace

void installInterruptHandlers() {
    // The empty initialiser leaves sa_flags at 0, so SA_RESTART is off and a blocked system call
    // can return with EINTR instead of resuming. That is how a wait for a FIFO's reader comes to
    // an end.
    struct sigaction action {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

// An empty build name selects the default backend. An unknown one fails with kExitFailure and a
// list of the names that would work.
int renderToFile(const RenderOptions& options, RenderReport& report, std::string& error) {
    const std::string backendName = options.build.empty() ? std::string(defaultBackendName()) : options.build;
    std::unique_ptr<RenderBackend> backend = createBackend(backendName);
    if (!backend) {
        return fail(error, "the " + backendName + " build is not available in this orbivox (available: " +
                               availableBackendList() + ")");
    }
    return renderWithBackend(options, *backend, report, error);
}

namespace {

// Validates, opens the sources, opens the output, prepares the backend, renders, then commits.
// Each early return drops the writer uncommitted, and report is filled in only on success.
int renderThrough(const RenderOptions& options, RenderBackend& backend, RenderReport& report,
                  std::string& error) {
    // The parser guarantees these; callers that build options themselves get an error instead.
    const uint32_t format = options.globals.outputFormat;
    // The order matters: format is range-checked before it indexes kSpeakerLayouts, and the
    // short-circuit keeps a bad format from reaching that lookup.
    if (options.sources.empty() || options.sources.size() > kMaxSources || format >= kNumOutputFormats ||
        options.blockFrames < 1 || options.blockFrames > kMaxBlockFrames ||
        (options.outputs &&
         (*options.outputs < kSpeakerLayouts[format].channels || *options.outputs > kMaxChannels))) {
        return fail(error, "invalid render options", kExitUsage);
    }
    if (const int code = checkOutputPaths(options, error)) {
        return code;
    }

    // Kept in the order of options.sources; index i also selects the input row in BlockBuffers and
    // the backend's source.
    std::vector<std::unique_ptr<AudioFileReader>> readers;
    uint64_t longest = 0;
    for (const SourceSpec& spec : options.sources) {
        std::unique_ptr<AudioFileReader> reader = AudioFileReader::open(spec.path, error);
        if (!reader) {
            return kExitFailure;
        }
        if (reader->channels() != 1) {
            return fail(error, spec.path + ": has " + std::to_string(reader->channels()) +
                                   " channels; every source must be a mono file");
        }
        // Sources are checked up front, so that a non-finite output later can be put down to the
        // build or to overflow rather than to the input.
        if (!reader->checkFinite(error)) {
            return kExitFailure;
        }
        longest = std::max(longest, reader->frames());
        readers.push_back(std::move(reader));
    }

    // Nothing is resampled: a given rate is a demand on the files. With --rate 48000, a 44100 Hz
    // source is an error. Without the option, the first source sets the rate for the others.
    const uint32_t sampleRate = options.sampleRate.value_or(readers.front()->sampleRate());
    for (const auto& reader : readers) {
        if (reader->sampleRate() != sampleRate) {
            const std::string expected =
                options.sampleRate ? "--rate " + std::to_string(sampleRate)
                                   : readers.front()->path() + "'s " + std::to_string(sampleRate) + " Hz";
            return fail(error, "sample rate mismatch: " + reader->path() + " has " +
                                   std::to_string(reader->sampleRate()) + " Hz, expected " + expected);
        }
    }
    if (sampleRate < 1000 || sampleRate > 768000) {
        return fail(error, readers.front()->path() + ": sample rate " + std::to_string(sampleRate) +
                               " Hz is outside 1000 to 768000 Hz");
    }

    const uint32_t outputs = options.outputs.value_or(kSpeakerLayouts[format].channels);
    // Rounded to the nearest frame: 0.3333 s at 48000 Hz is 15998.4, so 15998 frames. The length
    // may exceed or cut short the sources; without the option the longest source decides.
    const uint64_t totalFrames =
        options.seconds ? static_cast<uint64_t>(std::llround(*options.seconds * sampleRate)) : longest;
    const uint32_t blockFrames = options.blockFrames;
    const uint32_t sourceCount = static_cast<uint32_t>(options.sources.size());

    // Opened first, so that an output that cannot be written stops the command before a preset is saved.
    std::unique_ptr<WavWriter> writer =
        WavWriter::create(options.outputPath, outputs, sampleRate, totalFrames, error);
    if (!writer) {
        return kExitFailure;
    }

    RenderConfig config;
    config.sampleRate = sampleRate;
    config.sourceCount = sourceCount;
    config.outputCount = outputs;
    config.maxBlockFrames = blockFrames;
    config.tempoBpm = options.tempoBpm;
    // From here to the check of status, each step runs only if those before it succeeded, so the
    // first failure's message is the one reported.
    BackendStatus status = backend.configure(config);
    if (status.isOk() && options.presetPath) {
        status = backend.loadPreset(*options.presetPath);
    }
    if (status.isOk()) {
        std::vector<SourceSettings> settings;
        for (const SourceSpec& spec : options.sources) {
            settings.push_back(spec.settings);
        }
        // Applied after the preset is loaded, so the command's own settings are put on top of it,
        // and before the preset is saved, so the saved state follows both.
        status = backend.applySettings(options.globals, settings);
    }
    if (status.isOk() && options.savePresetPath) {
        status = backend.savePreset(*options.savePresetPath);
    }
    if (!status.isOk()) {
        return fail(error, status.message);
    }

    BlockBuffers buffers(sourceCount, outputs, blockFrames);
    Progress progress = Progress::forStderr("rendering " + options.outputPath);
    // There is no step in the loop header: done advances only after a block has been written. With
    // zero total frames the body is skipped and the file is still committed.
    for (uint64_t done = 0; done < totalFrames;) {
        if (interruptRequested) {
            return fail(error, "interrupted", kExitInterrupted);
        }
        // The last block may be shorter: 1000 frames in blocks of 512 are rendered as 512 and then
        // 488.
        const uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(blockFrames, totalFrames - done));
        for (uint32_t i = 0; i < sourceCount; ++i) {
            if (!readers[i]->readMono(buffers.inputs[i].data(), frames, error)) {
                return kExitFailure;
            }
        }
        // Repeated for every block, because samples left from the previous block would look like
        // valid output.
        buffers.poisonOutputs(frames);
        status = backend.render(buffers.inputPointers.data(), buffers.outputPointers.data(), frames);
        if (!status.isOk()) {
            return fail(error, "render failed: " + status.message);
        }
        if (const std::optional<NonFinite> bad = buffers.findNonFinite(frames)) {
            // The position is given in the whole render: frame 10 of a block that starts at 512 is
            // reported as frame 522.
            const std::string where =
                "output " + std::to_string(bad->output) + " at frame " + std::to_string(done + bad->frame);
            float peak = 0.0f;
            for (const auto& reader : readers) {
                peak = std::max(peak, reader->peak());
            }
            // This test must come before the one on the peak, or an output left unwritten would be
            // reported as an overflow whenever a source is very loud.
            if (std::bit_cast<uint32_t>(bad->value) == std::bit_cast<uint32_t>(kUnwritten)) {
                return fail(error, "render failed: the " + std::string(backend.name()) + " build left " +
                                       where + " unwritten");
            }
            // The threshold is about 3.4e38 * 1e-6 = 3.4e32. Sources below it cannot explain an
            // overflow, so the build is blamed instead.
            if (peak >= kOverflowLevel) {
                char loudest[32];
                std::snprintf(loudest, sizeof loudest, "%g", static_cast<double>(peak));
                return fail(error,
                            "the output overflowed: " + where + " is " + describe(bad->value) +
                                ", beyond the range of 32-bit float samples (the loudest source sample is " +
                                loudest + "); lower the sources' levels or gains");
            }
            return fail(error, "render failed: the " + std::string(backend.name()) + " build put out " +
                                   describe(bad->value) + " on " + where);
        }
        buffers.interleave(frames);
        if (!writer->write(buffers.interleaved.data(), frames, error)) {
            return kExitFailure;
        }
        done += frames;
        progress.update(done, totalFrames);
    }
    progress.finish();
    // Commit can fail too, so the report is filled in only after it succeeds.
    if (!writer->commit(error)) {
        return kExitFailure;
    }

    report.backend = backend.name();
    report.outputs = outputs;
    report.sampleRate = sampleRate;
    report.frames = totalFrames;
    return kExitOk;
}

} // namespace

// Any failure after an interrupt is reported as the interrupt, whatever message came with it. A
// render that still completed keeps kExitOk, even if the signal arrived after its last block.
int renderWithBackend(const RenderOptions& options, RenderBackend& backend, RenderReport& report,
                      std::string& error) {
    const int code = renderThrough(options, backend, report, error);
    // An interrupt also ends a wait for a FIFO's reader, as a failed write.
    if (code != kExitOk && interruptRequested) {
        return fail(error, "interrupted", kExitInterrupted);
    }
    return code;
}

// The report is not printed; the caller gets only the exit code, with the error text on stderr.
int runRender(const RenderOptions& options) {
    RenderReport report;
    std::string error;
    const int code = renderToFile(options, report, error);
    if (code != kExitOk) {
        std::fprintf(stderr, "orbivox render: %s\n", error.c_str());
    }
    return code;
}

int runFormats() {
    std::printf("%-5s  %-16s %-8s  %-34s %s\n", "index", "name", "channels",
                "loudspeakers (degrees, 90 = left)", "outputs in file order");
    for (uint32_t format = 0; format < kNumOutputFormats; ++format) {
        const SpeakerLayout& layout = kSpeakerLayouts[format];
        std::string angles;
        for (uint32_t k = 0; k < layout.numSpeakers; ++k) {
            angles += (k == 0 ? "" : " ") + std::to_string(layout.angleDegrees[k]);
        }
        if (layout.hasLfe) {
            angles += " + LFE";
        }
        std::string order;
        for (uint32_t k = 0; k < layout.channels; ++k) {
            const int32_t channel = layout.channelMap[k];
            order += k == 0 ? "" : " ";
            // The map gives, for each channel of the file, an index into the angles; an index
            // equal to numSpeakers stands for the LFE. With 5 speakers, entry 5 prints LFE. It has
            // to be tested first, since the LFE has no angle to look up.
            order += static_cast<uint32_t>(channel) == layout.numSpeakers
                         ? std::string("LFE")
                         : std::to_string(layout.angleDegrees[channel]);
        }
        // Binaural channels feed ears rather than loudspeakers, so the list of angles built above
        // is replaced.
        if (layout.family == RenderFamily::Binaural) {
            order = "left right (headphones)";
        }
        std::printf("%5u  %-16s %8u  %-34s %s\n", format, outputModeStrings[format], layout.channels,
                    angles.c_str(), order.c_str());
    }
    return kExitOk;
}

} // namespace orbivox::host
