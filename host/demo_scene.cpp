/*
 * Synthesises a short scene of mono signals, saves each one as a WAV file and renders the whole
 * set once per demo format. runDemo drives this: it walks the source table, runs each entry's
 * synthesiser on one shared buffer, writes the result and adds its path and settings to a single
 * RenderOptions that the format loop then reuses. The sources have to be on disk before the first
 * render, because the options carry only their paths. The text helpers turn the same options back
 * into a shell command, which is printed at the end.
 */
#include "demo_scene.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "audio_file.h"
#include "render_command.h"
#include "speaker_layouts.h"

namespace orbivox::host {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Every synthesiser sizes its buffer with this, so all sources have the same length: 8.0 s at
// 48000 Hz gives 384000 frames. A fractional frame is cut off.
size_t demoFrames(double sampleRate) {
    return static_cast<size_t>(kDemoSeconds * sampleRate);
}

// A small deterministic noise source, the same on every machine.
class Noise {
public:
    float next() {
        // The unsigned product wraps modulo 2^32, which is well defined and keeps the sequence
        // identical everywhere.
        state_ = state_ * 1664525u + 1013904223u;
        // Reading the state as signed and dividing by 2^31 maps it to -1..1.
        return static_cast<float>(static_cast<int32_t>(state_)) / 2147483648.0f;
    }

private:
    // A fixed seed: each new Noise starts the same sequence again.
    uint32_t state_ = 0x2545F491u;
};

// A soft A-minor chord with slow vibrato and swell.
void synthesisePad(std::vector<float>& out, double rate) {
    out.resize(demoFrames(rate));
    const double notes[] = {220.0, 261.63, 329.63};
    double phases[3] = {};
    for (size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        // The pitch moves by 0.3 percent either way, five times a second, so 220 Hz peaks at
        // 220.66 Hz.
        const double vibrato = 1.0 + 0.003 * std::sin(kTwoPi * 5.0 * t);
        double sample = 0.0;
        for (int k = 0; k < 3; ++k) {
            // The phase is accumulated rather than computed from t, because the frequency changes
            // from sample to sample and the wave must stay continuous.
            phases[k] += kTwoPi * notes[k] * vibrato / rate;
            sample += std::sin(phases[k]) + 0.3 * std::sin(2.0 * phases[k]);
        }
        // One raised-cosine swell over the whole scene: 0 at the start, 1 at 4 s and back to 0 at
        // 8 s, so the pad begins and ends in silence.
        const double swell = 0.5 - 0.5 * std::cos(kTwoPi * t / kDemoSeconds);
        out[n] = static_cast<float>(0.07 * swell * sample);
    }
}

// A bell struck once a second: inharmonic partials with exponential decay.
void synthesiseBell(std::vector<float>& out, double rate) {
    out.resize(demoFrames(rate));
    // Pairs of frequency in Hz and relative level.
    const double partials[][2] = {{660.0, 1.0}, {1254.0, 0.6}, {1782.0, 0.4}, {2640.0, 0.25}};
    for (size_t n = 0; n < out.size(); ++n) {
        // Time since the last strike. It restarts at 0 each second, where every sine is 0 and
        // every decay is 1.
        const double t = std::fmod(static_cast<double>(n) / rate, 1.0);
        double sample = 0.0;
        for (const auto& partial : partials) {
            // Higher partials die away faster: the decay rate is 4.1 per second at 660 Hz and 7.4
            // at 2640 Hz.
            sample +=
                partial[1] * std::sin(kTwoPi * partial[0] * t) * std::exp(-t * (3.0 + partial[0] / 600.0));
        }
        out[n] = static_cast<float>(0.15 * sample);
    }
}

// Noise bursts four times a second, brightened by a first-order high-pass.
void synthesiseShaker(std::vector<float>& out, double rate) {
    out.resize(demoFrames(rate));
    Noise noise;
    float previous = 0.0f;
    for (size_t n = 0; n < out.size(); ++n) {
        const double t = std::fmod(static_cast<double>(n) / rate, 0.25);
        const float white = noise.next();
        // The difference of neighbouring samples weakens low frequencies, and it can reach twice
        // the noise's own peak, hence up to 0.4 after the 0.2 gain.
        const float bright = white - previous;
        previous = white;
        out[n] = static_cast<float>(0.2 * bright * std::exp(-t * 30.0));
    }
}

// Plucked bass notes on the beat, decaying sawtooth-like tones.
void synthesiseBass(std::vector<float>& out, double rate) {
    out.resize(demoFrames(rate));
    const double notes[] = {55.0, 55.0, 65.41, 49.0};
    for (size_t n = 0; n < out.size(); ++n) {
        const double seconds = static_cast<double>(n) / rate;
        const double t = std::fmod(seconds, 0.5);
        // Each note lasts half a second and the four repeat every 2 s; at 1.2 s the index is 2,
        // which picks 65.41 Hz.
        const double frequency = notes[static_cast<size_t>(seconds / 0.5) % 4];
        double sample = 0.0;
        for (int h = 1; h <= 6; ++h) {
            // Six harmonics at level 1/h approximate a sawtooth.
            sample += std::sin(kTwoPi * frequency * h * t) / h;
        }
        out[n] = static_cast<float>(0.2 * sample * std::exp(-t * 6.0));
    }
}

// A rising sweep from 300 to 3000 Hz every two seconds.
void synthesiseSweep(std::vector<float>& out, double rate) {
    out.resize(demoFrames(rate));
    double phase = 0.0;
    for (size_t n = 0; n < out.size(); ++n) {
        const double t = std::fmod(static_cast<double>(n) / rate, 2.0);
        // Exponential in time, so equal times cover equal musical intervals: t = 1 s gives about
        // 949 Hz, not the midpoint 1650.
        const double frequency = 300.0 * std::pow(10.0, t / 2.0);
        // Accumulating keeps the wave continuous while the frequency moves; the wrap only keeps
        // the phase small.
        phase = std::fmod(phase + kTwoPi * frequency / rate, kTwoPi);
        // Half a sine over each 2 s sweep: it is 0 at both ends, which hides the jump from 3000 Hz
        // back to 300.
        const double envelope = std::sin(kTwoPi * t / 4.0);
        out[n] = static_cast<float>(0.15 * envelope * std::sin(phase));
    }
}

// Short clicks twice a second, every fourth one accented.
void synthesiseClicks(std::vector<float>& out, double rate) {
    out.resize(demoFrames(rate));
    for (size_t n = 0; n < out.size(); ++n) {
        const double seconds = static_cast<double>(n) / rate;
        const double t = std::fmod(seconds, 0.5);
        // Clicks 0, 4, 8 and 12 are accented, one every 2 s; they are both louder and higher.
        const bool accent = static_cast<size_t>(seconds / 0.5) % 4 == 0;
        out[n] = static_cast<float>((accent ? 0.3 : 0.2) * std::sin(kTwoPi * (accent ? 2000.0 : 1500.0) * t) *
                                    std::exp(-t * 400.0));
    }
}

// Spread, LFO rate and direction are set only when they differ from the defaults here. Otherwise
// the optionals stay unset, and sourceArgument leaves them out of the printed command.
SourceSettings placed(float angle, float spread = 0.0f, float lfo = 0.0f, bool clockwise = false) {
    SourceSettings settings;
    settings.angleDegrees = angle;
    if (spread > 0.0f) {
        settings.spread = spread;
    }
    if (lfo > 0.0f) {
        settings.lfoRate = lfo;
    }
    if (clockwise) {
        settings.clockwise = true;
    }
    return settings;
}

// The names become file names, so they must stay distinct. The table order is also the order of
// the sources in the render, which takes at most 8.
const DemoSource kDemoSources[] = {
    {"pad", placed(0.0f, 0.7f), &synthesisePad},
    {"bell", placed(90.0f, 0.0f, 0.25f), &synthesiseBell},
    {"shaker", placed(270.0f, 0.0f, 0.5f, true), &synthesiseShaker},
    {"bass", placed(180.0f), &synthesiseBass},
    {"sweep", placed(45.0f, 0.0f, 0.125f), &synthesiseSweep},
    {"clicks", placed(315.0f), &synthesiseClicks},
};

constexpr uint32_t kDemoFormats[] = {kOutputFormatStereoMixdown, kOutputFormat51Itu, kOutputFormat8chOct,
                                     kOutputFormatBinaural};

// "5.1-ch AES/ITU" -> "5.1-ch-aes-itu".
std::string fileNameFor(uint32_t format) {
    std::string name;
    for (const char* c = outputModeStrings[format]; *c != '\0'; ++c) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (std::isalnum(ch) || ch == '.') {
            name += static_cast<char>(std::tolower(ch));
        } else if (!name.empty() && name.back() != '-') {
            name += '-';
        }
    }
    while (!name.empty() && name.back() == '-') {
        name.pop_back();
    }
    return name + ".wav";
}

// A word as a POSIX shell reads it back unchanged.
std::string shellWord(const std::string& word) {
    // An empty word is not plain: unquoted it would vanish from the command, so it comes out as
    // ''.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-=:+,", c) != nullptr;
    });
    if (plain) {
        return word;
    }
    std::string quoted = "'";
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and reopens it: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The shortest text that reads back as the same float.
std::string number(float value) {
    char text[32];
    // 32 characters are ample for the shortest form of any float; 0.7f gives "0.7". The text is
    // not null-terminated, so its end comes from result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace

// Unset values are omitted, and a flag that is false is treated like an unset one. The demo's
// shaker ends in "shaker.wav:angle=270:lfo=0.5:cw".
std::string sourceArgument(const SourceSpec& source) {
    const SourceSettings& s = source.settings;
    std::string text = source.path;
    const auto add = [&](const char* key, const std::optional<float>& value) {
        if (value) {
            text += std::string(":") + key + "=" + number(*value);
        }
    };
    const auto flag = [&](const char* key, const std::optional<bool>& value) {
        if (value.value_or(false)) {
            text += std::string(":") + key;
        }
    };
    add("angle", s.angleDegrees);
    add("spread", s.spread);
    add("gain", s.gain);
    add("lfo", s.lfoRate);
    flag("sync", s.tempoSync);
    flag("cw", s.clockwise);
    flag("mute", s.mute);
    flag("solo", s.solo);
    return text;
}

// Writes the format, build, sources and output path, which are the fields runDemo fills in. An
// empty build adds no option, leaving the default backend.
std::string renderCommandLine(const RenderOptions& options) {
    std::string line =
        "orbivox render --format " + shellWord(outputModeStrings[options.globals.outputFormat]);
    if (!options.build.empty()) {
        line += " --build " + options.build;
    }
    for (const SourceSpec& source : options.sources) {
        line += " --source " + shellWord(sourceArgument(source));
    }
    return line + " -o " + shellWord(options.outputPath);
}

std::span<const DemoSource> demoSources() {
    return kDemoSources;
}

std::span<const uint32_t> demoFormats() {
    return kDemoFormats;
}

int runDemo(const DemoOptions& options) {
    const std::filesystem::path folder(options.outputDir);
    const std::filesystem::path sourceFolder = folder / "sources";
    std::error_code ec;
    // This also creates the output folder itself, as the parent of "sources". A folder that
    // already exists is not an error.
    std::filesystem::create_directories(sourceFolder, ec);
    if (ec) {
        std::fprintf(stderr, "orbivox demo: %s: cannot create: %s\n", sourceFolder.c_str(),
                     ec.message().c_str());
        return kExitFailure;
    }

    RenderOptions render;
    render.build = options.build;
    std::string error;
    // Reused for every source; each synthesiser resizes it and overwrites every sample, so nothing
    // carries over.
    std::vector<float> signal;
    for (const DemoSource& source : demoSources()) {
        source.synthesise(signal, kDemoSampleRate);
        const std::string path = (sourceFolder / (std::string(source.name) + ".wav")).string();
        if (!writeWavFile(path, signal.data(), 1, signal.size(), kDemoSampleRate, error)) {
            std::fprintf(stderr, "orbivox demo: %s\n", error.c_str());
            return kExitFailure;
        }
        std::printf("wrote %s (mono source)\n", path.c_str());
        render.sources.push_back({path, source.settings});
    }

    for (uint32_t format : demoFormats()) {
        // Only the format and output path change between passes; sources and build stay as set
        // above.
        render.globals.outputFormat = format;
        render.outputPath = (folder / fileNameFor(format)).string();
        RenderReport report;
        const int code = renderToFile(render, report, error);
        if (code != kExitOk) {
            std::fprintf(stderr, "orbivox demo: %s\n", error.c_str());
            // The render's own exit code is passed on, and files already written stay in place.
            return code;
        }
        std::printf("wrote %s (%s, %u channels, %.1f s at %u Hz, %s build)\n", render.outputPath.c_str(),
                    outputModeStrings[format], report.outputs,
                    static_cast<double>(report.frames) / report.sampleRate, report.sampleRate,
                    report.backend.c_str());
    }
    // The loop left the last format in the options, so both fields are set back before the command
    // is printed.
    render.globals.outputFormat = kOutputFormat8chOct;
    render.outputPath = (folder / fileNameFor(kOutputFormat8chOct)).string();
    std::printf("the same %s render by hand:\n  %s\n", outputModeStrings[kOutputFormat8chOct],
                renderCommandLine(render).c_str());
    return kExitOk;
}

} // namespace orbivox::host
