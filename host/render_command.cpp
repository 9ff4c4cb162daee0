/*
 * Turns parsed options into a multichannel WAV file and prints the table of output formats. A
 * render opens and checks the mono sources, prepares a backend, then repeats one cycle per block:
 * read, render, check, interleave, write. The output is committed only after the last block, so an
 * early return leaves the writer uncommitted. Failures travel up as an exit code plus a text in
 * error, which runRender prints. A signal only sets a flag that the block loop polls.
 */
#include "render_command.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "audio_file.h"
#include "backend_registry.h"
#include "progress.h"
#include "spatial_engine.h"
#include "speaker_layouts.h"

namespace orbivox::host {

namespace {

// volatile sig_atomic_t is the type a signal handler may write portably. Nothing resets the flag,
// so once set it also stops a later render in this process before its first block.
volatile std::sig_atomic_t interruptRequested = 0;

// Does nothing but set the flag, because stdio and memory allocation are not allowed in a signal
// handler; the cleanup happens on the normal return path of the render loop.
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

// Lets a failing step set the message and return its exit code in one statement.
int fail(std::string& error, std::string message, int code = kExitFailure) {
    error = std::move(message);
    return code;
}

// Non-interleaved block buffers, reserved once before the render loop.
struct BlockBuffers {
    std::vector<std::vector<float>> inputs;
    std::vector<std::vector<float>> outputs;
    // These point into the rows above, so the rows must not be resized after construction, and a
    // copy of this struct would still point at the original's rows.
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    std::vector<float> interleaved;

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

    // As a strict host: every block starts with garbage (NaN) in the outputs, so an output that a
    // backend leaves unwritten, or a NaN it produces, is caught before it reaches the file.
    void poisonOutputs(uint32_t frames) {
        // Fills only the frames of this block. After a shorter last block the rest of each row
        // holds old samples, which the check and the interleaving do not read.
        for (auto& row : outputs) {
            std::fill_n(row.data(), frames, std::numeric_limits<float>::quiet_NaN());
        }
    }

    // The first output holding a NaN, or -1.
    int findNotANumber(uint32_t frames) const {
        for (size_t c = 0; c < outputs.size(); ++c) {
            const float* row = outputs[c].data();
            // Catches NaN only; an infinite sample passes.
            if (std::any_of(row, row + frames, [](float x) { return std::isnan(x); })) {
                return static_cast<int>(c);
            }
        }
        return -1;
    }

    void interleave(uint32_t frames) {
        const size_t channels = outputs.size();
        for (size_t c = 0; c < channels; ++c) {
            const float* row = outputs[c].data();
            for (uint32_t f = 0; f < frames; ++f) {
                // Frame by frame, channels side by side: with 6 outputs, frame 2 of channel 3
                // lands at 2 * 6 + 3 = 15.
                interleaved[f * channels + c] = row[f];
            }
        }
    }
};

} // namespace

void installInterruptHandlers() {
    // The braces zero the flags, so SA_RESTART is off and a blocking system call may return early
    // with EINTR when a signal arrives.
    struct sigaction action {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

int renderToFile(const RenderOptions& options, RenderReport& report, std::string& error) {
    // An empty build name selects the default backend.
    const std::string backendName = options.build.empty() ? std::string(defaultBackendName()) : options.build;
    std::unique_ptr<RenderBackend> backend = createBackend(backendName);
    if (!backend) {
        return fail(error, "the " + backendName + " build is not available in this orbivox (available: " +
                               availableBackendList() + ")");
    }
    return renderWithBackend(options, *backend, report, error);
}

int renderWithBackend(const RenderOptions& options, RenderBackend& backend, RenderReport& report,
                      std::string& error) {
    // The parser guarantees these; callers that build options themselves get an error instead.
    const uint32_t format = options.globals.outputFormat;
    // The order matters: format is checked against the table size before it indexes
    // kSpeakerLayouts. More outputs than the format has channels are accepted, fewer are not: a
    // 6-channel format takes 6 up to kMaxChannels.
    if (options.sources.empty() || options.sources.size() > kMaxSources || format >= kNumOutputFormats ||
        options.blockFrames < 1 || options.blockFrames > kMaxBlockFrames ||
        (options.outputs &&
         (*options.outputs < kSpeakerLayouts[format].channels || *options.outputs > kMaxChannels))) {
        return fail(error, "invalid render options", kExitUsage);
    }

    std::vector<std::unique_ptr<AudioFileReader>> readers;
    uint64_t longest = 0;
    for (const SourceSpec& spec : options.sources) {
        // open explains a failure in error itself, so the code below only returns.
        std::unique_ptr<AudioFileReader> reader = AudioFileReader::open(spec.path, error);
        if (!reader) {
            return kExitFailure;
        }
        if (reader->channels() != 1) {
            return fail(error, spec.path + ": has " + std::to_string(reader->channels()) +
                                   " channels; every source must be a mono file");
        }
        longest = std::max(longest, reader->frames());
        readers.push_back(std::move(reader));
    }

    // Nothing is resampled here: a requested rate is one that each file must already have. Without
    // a request the first file sets the rate; the check above ensures there is one.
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
    // The rates are equal by now, so one range check covers all the files.
    if (sampleRate < 1000 || sampleRate > 768000) {
        return fail(error, readers.front()->path() + ": sample rate " + std::to_string(sampleRate) +
                               " Hz is outside 1000 to 768000 Hz");
    }

    const uint32_t outputs = options.outputs.value_or(kSpeakerLayouts[format].channels);
    // A given duration wins over the file lengths and may cut or extend them: 1.5 s at 44100 Hz
    // gives 66150 frames. Otherwise the longest source decides.
    const uint64_t totalFrames =
        options.seconds ? static_cast<uint64_t>(std::llround(*options.seconds * sampleRate)) : longest;
    const uint32_t blockFrames = options.blockFrames;
    const uint32_t sourceCount = static_cast<uint32_t>(options.sources.size());

    RenderConfig config;
    config.sampleRate = sampleRate;
    config.sourceCount = sourceCount;
    config.outputCount = outputs;
    config.maxBlockFrames = blockFrames;
    config.tempoBpm = options.tempoBpm;
    // From here to the status check each step runs only if the ones before it succeeded. The
    // preset is loaded before the settings so that the command line overrides it, and saved after
    // them so that the saved preset is taken with both applied.
    BackendStatus status = backend.configure(config);
    if (status.isOk() && options.presetPath) {
        status = backend.loadPreset(*options.presetPath);
    }
    if (status.isOk()) {
        std::vector<SourceSettings> settings;
        for (const SourceSpec& spec : options.sources) {
            settings.push_back(spec.settings);
        }
        status = backend.applySettings(options.globals, settings);
    }
    if (status.isOk() && options.savePresetPath) {
        status = backend.savePreset(*options.savePresetPath);
    }
    if (!status.isOk()) {
        return fail(error, status.message);
    }

    // Created only once the backend has accepted the configuration and settings, so a refusal
    // there does not reach the output path.
    std::unique_ptr<WavWriter> writer =
        WavWriter::create(options.outputPath, outputs, sampleRate, totalFrames, error);
    if (!writer) {
        return kExitFailure;
    }
    BlockBuffers buffers(sourceCount, outputs, blockFrames);
    // A local object, so its destructor wipes the progress line on an early return, before
    // runRender prints the error.
    Progress progress = Progress::forStderr("rendering " + options.outputPath);
    // With zero frames the loop is skipped and the file is committed without samples.
    for (uint64_t done = 0; done < totalFrames;) {
        if (interruptRequested) {
            return fail(error, "interrupted", kExitInterrupted);
        }
        // The minimum is taken in 64 bits and is at most blockFrames, so the cast loses nothing.
        // 1000 frames in blocks of 512 give 512, then 488.
        const uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(blockFrames, totalFrames - done));
        for (uint32_t i = 0; i < sourceCount; ++i) {
            if (!readers[i]->readMono(buffers.inputs[i].data(), frames, error)) {
                return kExitFailure;
            }
        }
        buffers.poisonOutputs(frames);
        status = backend.render(buffers.inputPointers.data(), buffers.outputPointers.data(), frames);
        if (!status.isOk()) {
            return fail(error, "render failed: " + status.message);
        }
        // Must run after render and before interleave, so that a bad block is not written.
        if (const int output = buffers.findNotANumber(frames); output >= 0) {
            return fail(error, "render failed: the " + std::string(backend.name()) + " build left output " +
                                   std::to_string(output) + " unwritten or not a number");
        }
        buffers.interleave(frames);
        if (!writer->write(buffers.interleaved.data(), frames, error)) {
            return kExitFailure;
        }
        done += frames;
        progress.update(done, totalFrames);
    }
    progress.finish();
    if (!writer->commit(error)) {
        return kExitFailure;
    }

    // The report is filled only on success; on failure the caller's object stays unchanged.
    report.backend = backend.name();
    report.outputs = outputs;
    report.sampleRate = sampleRate;
    report.frames = totalFrames;
    return kExitOk;
}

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
            // The map gives, for each file channel, an index into the speaker angles; the index
            // just past the last speaker stands for the LFE. With 5 speakers, 0 to 4 are angles
            // and 5 is the LFE.
            const int32_t channel = layout.channelMap[k];
            order += k == 0 ? "" : " ";
            order += static_cast<uint32_t>(channel) == layout.numSpeakers
                         ? std::string("LFE")
                         : std::to_string(layout.angleDegrees[channel]);
        }
        // Replaces the order built above, since a binaural file carries two ear signals and not
        // loudspeaker feeds.
        if (layout.family == RenderFamily::Binaural) {
            order = "left right (headphones)";
        }
        std::printf("%5u  %-16s %8u  %-34s %s\n", format, outputModeStrings[format], layout.channels,
                    angles.c_str(), order.c_str());
    }
    return kExitOk;
}

} // namespace orbivox::host
