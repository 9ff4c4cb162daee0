// End-to-end runs of the built `orbivox` on WAV files that the tests write themselves.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "file_contents.h"
#include "speaker_layouts.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using orbivox::kSpeakerLayouts;
using orbivox::outputModeStrings;
using orbivox::host::slurp;

// Low enough to keep the renders short, and it makes lengths easy to follow: 0.1 seconds are 800
// frames.
constexpr int kRate = 8000;

// A whole file in memory, with the format word as libsndfile reports it: container and sample type
// in one number.
struct Wav {
    int channels = 0;
    int rate = 0;
    int format = 0;
    int64_t frames = 0;
    std::vector<float> samples; // interleaved

    // Frame 2, channel 3 of an 8-channel file is sample 2 x 8 + 3 = 19. There is no range check,
    // so callers stay within frames and channels.
    float at(int64_t frame, int channel) const {
        return samples[static_cast<size_t>(frame * channels + channel)];
    }
};

// The samples go in as floats, and libsndfile converts them to the subformat, so a 16-bit source
// is made from the same data. The function returns void because ASSERT_NE needs that; on failure
// it leaves this helper while the calling test runs on.
void writeWav(const fs::path& path, int channels, int rate, const std::vector<float>& interleaved,
              int subformat = SF_FORMAT_FLOAT) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | subformat;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The count is in frames, not samples: 200 stereo samples are 100 frames.
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / channels);
    sf_close(file);
}

// Gives no value when the file is missing or is not audio, so a test can tell that from an empty
// recording.
std::optional<Wav> readWav(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return std::nullopt;
    }
    Wav wav;
    wav.channels = info.channels;
    wav.rate = info.samplerate;
    wav.format = info.format;
    wav.frames = info.frames;
    // The buffer must have its full size before the read, which writes straight into it.
    wav.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, wav.samples.data(), info.frames);
    sf_close(file);
    return wav;
}

// Makes one shell word of any text. Nothing is special to the shell inside single quotes except
// the quote itself, which is written by closing, adding an escaped quote and opening again: it's
// becomes 'it'\''s'.
std::string quoted(const std::string& arg) {
    std::string text = "'";
    for (char c : arg) {
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

struct RunResult {
    // Stays -1 unless the command ended by a normal exit, so it equals none of the codes the tests
    // expect.
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the real executable through the shell, with sources and outputs in a "work" subfolder. The
// captured stdout and stderr lie beside that folder, so workEntries() shows just what the test and
// the command put there.
class OrbivoxCliTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(folder_ / "work"); }

    // A path in the work folder, where sources and outputs live.
    std::string path(const std::string& name) const { return (folder_ / "work" / name).string(); }

    // Waits for the command to end and returns its exit code with everything it printed. The two
    // capture files are overwritten by the next run, which is why their contents are copied into
    // the result.
    RunResult run(const std::vector<std::string>& args) const {
        std::string command = quoted(ORBIVOX_EXECUTABLE);
        for (const std::string& arg : args) {
            command += " " + quoted(arg);
        }
        const fs::path out = folder_ / "stdout.txt";
        const fs::path err = folder_ / "stderr.txt";
        // Standard input is empty, so a command that tried to read it would get an end of file
        // instead of hanging the test.
        command += " >" + quoted(out.string()) + " 2>" + quoted(err.string()) + " </dev/null";
        const int status = std::system(command.c_str());
        RunResult result;
        // std::system returns a wait status, in which the exit code is only one part and has to be
        // taken out.
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = slurp(out);
        result.err = slurp(err);
        return result;
    }

    // A mono source: `value` for `frames` frames.
    std::string constantSource(const std::string& name, int64_t frames, float value = 1.0f,
                               int rate = kRate) {
        writeWav(path(name), 1, rate, std::vector<float>(static_cast<size_t>(frames), value));
        return path(name);
    }

    // A mono source with a different sample in every frame.
    std::string toneSource(const std::string& name, int64_t frames) {
        std::vector<float> samples(static_cast<size_t>(frames));
        for (size_t n = 0; n < samples.size(); ++n) {
            // Half amplitude and 0.05 radians a frame: one cycle takes about 126 frames, or
            // roughly 64 Hz at 8000 Hz. That is low enough to pass the LFE crossover in the test
            // of the LFE options.
            samples[n] = static_cast<float>(0.5 * std::sin(0.05 * static_cast<double>(n)));
        }
        writeWav(path(name), 1, kRate, samples);
        return path(name);
    }

    // Sorted, because a directory is read in no particular order and the tests compare whole
    // lists.
    std::vector<std::string> workEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_ / "work")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    orbivox::host::TempFolder temp_{"orbivox-cli"};
    // Bound to the path inside temp_, which therefore has to be declared first.
    const fs::path& folder_ = temp_.path();
};

// The output index that carries loudspeaker `degrees` in `format`.
int outputOfSpeaker(uint32_t format, int degrees) {
    const auto& layout = kSpeakerLayouts[format];
    for (uint32_t k = 0; k < layout.channels; ++k) {
        const int32_t channel = layout.channelMap[k];
        // The cast turns a negative entry into a huge number, so one comparison rules out both
        // negative entries and entries past the loudspeakers. Such an output carries no
        // loudspeaker, and its entry must not be used as an index into the angles.
        if (static_cast<uint32_t>(channel) < layout.numSpeakers && layout.angleDegrees[channel] == degrees) {
            return static_cast<int>(k);
        }
    }
    // No output carries that angle. Check for this before using the result as a channel number.
    return -1;
}

// The table printed by the command is compared with the layouts compiled into the test, line by
// line in index order.
TEST_F(OrbivoxCliTest, FormatsListsEveryFormatWithChannelsAndAngles) {
    const RunResult result = run({"formats"});
    ASSERT_EQ(result.code, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    std::getline(lines, line); // heading
    for (uint32_t format = 0; format < orbivox::kNumOutputFormats; ++format) {
        ASSERT_TRUE(std::getline(lines, line)) << format;
        const auto& layout = kSpeakerLayouts[format];
        std::istringstream fields(line);
        // Starts at 99 so that it does not look like a format before the line's first field is
        // read.
        uint32_t index = 99;
        fields >> index;
        EXPECT_EQ(index, format) << line;
        EXPECT_NE(line.find(outputModeStrings[format]), std::string::npos) << line;
        std::string angles;
        for (uint32_t k = 0; k < layout.numSpeakers; ++k) {
            angles += (k == 0 ? "" : " ") + std::to_string(layout.angleDegrees[k]);
        }
        // The blank in front keeps the channel count a whole number: " 6  " is not found within
        // "16  ". The two blanks tie the angles to the column right after it.
        EXPECT_NE(line.find(" " + std::to_string(layout.channels) + "  " + angles), std::string::npos)
            << line;
        EXPECT_EQ(line.find("LFE") != std::string::npos, layout.hasLfe) << line;
    }
    // Nothing may follow the last format.
    EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(OrbivoxCliTest, SourceOnALoudspeakerReachesItsOutputWithThePairGain) {
    // Formats by display name, with a loudspeaker angle that exists in the layout. Gains and
    // masters differ so that their separate effects on the level show.
    const struct {
        const char* format;
        int degrees;
        float gain;
        float master;
    } cases[] = {
        {"3-ch AES/ITU", 0, 1.0f, 1.0f},  {"4-ch Quad", 225, 0.5f, 1.0f}, {"5-ch AES/ITU", 110, 0.5f, 0.81f},
        {"5-ch Film", 330, 1.0f, 0.64f},  {"6-ch Hex", 180, 0.25f, 1.0f}, {"8-ch Oct", 90, 1.0f, 0.49f},
        {"4-ch AES/ITU", 35, 1.0f, 1.0f},
    };
    // A constant 1.0 makes each output sample equal to the gain of its path.
    const std::string source = constantSource("one.wav", 2000);
    for (const auto& c : cases) {
        const uint32_t format =
            *std::find_if(std::begin(outputModeStrings), std::end(outputModeStrings),
                          [&](const char* name) { return std::string(name) == c.format; }) -
            outputModeStrings[0] + 0u;
        (void)format;
        uint32_t index = 0;
        // Finds the index by the exact display name. The loop ends on a match alone, so a name
        // added to the cases must be spelled as in outputModeStrings.
        while (std::string(outputModeStrings[index]) != c.format) {
            ++index;
        }
        const std::string out = path("speaker.wav");
        const RunResult result = run(
            {"render", "--format", c.format, "--master", std::to_string(c.master), "--source",
             source + ":angle=" + std::to_string(c.degrees) + ":gain=" + std::to_string(c.gain), "-o", out});
        ASSERT_EQ(result.code, 0) << c.format << ": " << result.err;
        const std::optional<Wav> wav = readWav(out);
        ASSERT_TRUE(wav) << c.format;
        ASSERT_EQ(wav->channels, static_cast<int>(kSpeakerLayouts[index].channels)) << c.format;
        // The angle is looked up through the channel map, as outputs need not be in the order of
        // the loudspeakers.
        const int expectedOutput = outputOfSpeaker(index, c.degrees);
        ASSERT_GE(expectedOutput, 0) << c.format;
        // Direct path: gain x sqrt(master) in the pair gain x master at the output.
        const double expected = c.gain * std::sqrt(static_cast<double>(c.master)) * c.master;
        for (int64_t frame = 1000; frame < wav->frames; frame += 97) { // after the glide from 0 degrees
            for (int k = 0; k < wav->channels; ++k) {
                // A source exactly on a loudspeaker must not leak into its neighbours, so the
                // other outputs are checked for zero in the same frames.
                EXPECT_NEAR(wav->at(frame, k), k == expectedOutput ? expected : 0.0, 1e-6)
                    << c.format << " output " << k << " frame " << frame;
            }
        }
    }
}

TEST_F(OrbivoxCliTest, StereoMixdownOfAFrontSourceIsEqualOnBothSidesAndSilentBeyond) {
    const std::string out = path("mix.wav");
    // Four outputs are asked for although the mixdown fills two, so the last two show what happens
    // to spare channels.
    const RunResult result = run({"render", "--format", "Stereo Mixdown", "--outputs", "4", "--source",
                                  constantSource("c.wav", 500), "-o", out});
    ASSERT_EQ(result.code, 0) << result.err;
    const std::optional<Wav> wav = readWav(out);
    ASSERT_TRUE(wav);
    ASSERT_EQ(wav->channels, 4);
    for (int64_t frame = 0; frame < wav->frames; ++frame) {
        // An even split of the power gives each side the root of one half, about 0.7071. The
        // source has the default angle of 0, so there is no glide and the check can begin at frame
        // 0.
        EXPECT_NEAR(wav->at(frame, 0), std::sqrt(0.5), 1e-6) << frame;
        EXPECT_NEAR(wav->at(frame, 1), std::sqrt(0.5), 1e-6) << frame;
        // Spare outputs are compared for exact zero, without a tolerance.
        EXPECT_EQ(wav->at(frame, 2), 0.0f) << frame;
        EXPECT_EQ(wav->at(frame, 3), 0.0f) << frame;
    }
}

TEST_F(OrbivoxCliTest, OutputIsFloatWavWithOneChannelPerOutputAndSilenceOnUnusedOnes) {
    std::vector<float> pcm(1200, 0.5f);
    // A 16-bit source shows that the output's sample type does not follow the input's.
    writeWav(path("pcm16.wav"), 1, kRate, pcm, SF_FORMAT_PCM_16);
    const std::string out = path("eight.wav");
    const RunResult result = run({"render", "--format", "5-ch AES/ITU", "--outputs", "8", "--source",
                                  path("pcm16.wav") + ":angle=0", "-o", out});
    ASSERT_EQ(result.code, 0) << result.err;
    // A successful render prints nothing on standard output.
    EXPECT_EQ(result.out, "");
    const std::optional<Wav> wav = readWav(out);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(wav->channels, 8);
    EXPECT_EQ(wav->rate, kRate);
    EXPECT_EQ(wav->frames, 1200);
    for (int64_t frame = 0; frame < wav->frames; ++frame) {
        EXPECT_NEAR(wav->at(frame, outputOfSpeaker(5, 0)), 0.5, 1e-6);
        // The format fills outputs 0 to 4; 5 to 7 were added by --outputs 8 and stay at exact
        // zero.
        for (int k = 5; k < 8; ++k) {
            EXPECT_EQ(wav->at(frame, k), 0.0f) << k;
        }
    }
}

TEST_F(OrbivoxCliTest, ShorterSourcesArePaddedAndSecondsSetsTheLength) {
    // The two sources sit on different loudspeakers, so the end of each can be seen on an output
    // of its own.
    const std::string longer = constantSource("long.wav", 2000) + ":angle=30";
    const std::string shorter = constantSource("short.wav", 1000) + ":angle=330";
    const int left = outputOfSpeaker(5, 30);
    const int right = outputOfSpeaker(5, 330);
    // Without --seconds the longest source sets the length, 2000 frames. At 8000 Hz 0.1 seconds
    // cut both sources at 800 frames, 0.5 seconds run on to 4000 frames with silence after both,
    // and 0.25 seconds equal the longest source.
    const struct {
        std::vector<std::string> extra;
        int64_t frames;
    } cases[] = {
        {{}, 2000}, {{"--seconds", "0.1"}, 800}, {{"--seconds", "0.5"}, 4000}, {{"--seconds=0.25"}, 2000}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"render",   "--format", "5",  "--source",        longer,
                                         "--source", shorter,    "-o", path("padded.wav")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult result = run(args);
        ASSERT_EQ(result.code, 0) << result.err;
        const std::optional<Wav> wav = readWav(path("padded.wav"));
        ASSERT_TRUE(wav);
        ASSERT_EQ(wav->frames, c.frames);
        // The first 200 frames are left out because the sources start at 0 degrees and glide to
        // their angles.
        for (int64_t frame = 200; frame < wav->frames; ++frame) {
            EXPECT_NEAR(wav->at(frame, left), frame < 2000 ? 1.0 : 0.0, 1e-6) << frame;
            EXPECT_NEAR(wav->at(frame, right), frame < 1000 ? 1.0 : 0.0, 1e-6) << frame;
        }
    }
}

TEST_F(OrbivoxCliTest, FormatNamesMatchIgnoringCaseAndSurroundingBlanks) {
    // An angle between loudspeakers and some spread let the layout shape the result, so that a
    // wrongly matched format would give other bytes.
    const std::string source = toneSource("tone.wav", 600) + ":angle=100:spread=0.4";
    const struct {
        std::vector<const char*> spellings;
    } cases[] = {
        {{"9", "5.1-ch AES/ITU", " 5.1-ch aes/itu ", "5.1-CH AES/ITU"}},
        {{"13", "6.1-ch AES/ITU ", "6.1-ch aes/itu", "  6.1-CH AES/ITU"}},
        {{"15", "8-ch Oct", "8-ch oct "}},
    };
    for (const auto& c : cases) {
        std::string first;
        for (const char* spelling : c.spellings) {
            const RunResult result =
                run({"render", "--format", spelling, "--source", source, "-o", path("named.wav")});
            ASSERT_EQ(result.code, 0) << "'" << spelling << "': " << result.err;
            const std::string bytes = slurp(path("named.wav"));
            // The first spelling is the plain index; the names that follow must give the same file
            // as it does.
            if (first.empty()) {
                first = bytes;
            }
            // Compared inside EXPECT_TRUE so that a failure prints the spelling and not two binary
            // files.
            EXPECT_TRUE(bytes == first) << "'" << spelling << "'";
        }
    }
}

TEST_F(OrbivoxCliTest, AnyBlockSizeGivesTheSameAudio) {
    // Both sources rotate, at different rates, because an angle updated per block instead of per
    // frame would make the result depend on the block size. Their lengths differ too, so the
    // padding begins at various places within a block.
    const std::string moving = toneSource("moving.wav", 3000) + ":angle=45:lfo=2:spread=0.3";
    const std::string still = constantSource("still.wav", 2500, 0.25f) + ":angle=200:cw:lfo=0.5";
    for (const char* format : {"0", "15", "2"}) {
        std::string reference;
        // 512 is the default and serves as the reference. 1 is the smallest block, 7 and 1025 do
        // not divide the length, and 4096 takes all 3000 frames in one block.
        for (const char* block : {"512", "1", "7", "64", "1025", "4096"}) {
            const RunResult result = run({"render", "--format", format, "--block", block, "--source", moving,
                                          "--source", still, "-o", path("blocks.wav")});
            ASSERT_EQ(result.code, 0) << result.err;
            const std::string bytes = slurp(path("blocks.wav"));
            if (reference.empty()) {
                reference = bytes;
            }
            // Whole files are compared, so the samples must agree to the last bit, and the header
            // with them.
            EXPECT_TRUE(bytes == reference) << "format " << format << " block " << block;
        }
    }
}

TEST_F(OrbivoxCliTest, TempoSyncTurnsPerBeatAtTheHostTempo) {
    const std::string source = toneSource("turn.wav", 4000);
    // The samples once the rendered angle has caught up with the rotation (a change of the sync flag
    // adds a slewing step before the first block, so the first frames may differ).
    const auto render = [&](const std::string& options, std::vector<std::string> extra = {}) {
        // Format 8 has five outputs, which the trimming below relies on.
        std::vector<std::string> args = {"render", "--format",       "8", "--source", source + options,
                                         "-o",     path("tempo.wav")};
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult result = run(args);
        EXPECT_EQ(result.code, 0) << result.err;
        std::vector<float> samples = readWav(path("tempo.wav")).value_or(Wav{}).samples;
        // Drops 400 frames of 5 channels. The limit by the size keeps the erase within bounds when
        // the render failed and there are no samples.
        samples.erase(samples.begin(), samples.begin() + std::min<size_t>(samples.size(), 400 * 5));
        return samples;
    };
    const std::vector<float> free = render(":angle=10:lfo=1");
    // 4000 frames less the 400 dropped ones. This also shows that the comparisons below do not
    // hold between two empty results.
    ASSERT_EQ(free.size(), 3600u * 5);
    // The rotation must be audible in the samples at all, or the equalities that follow would
    // prove nothing.
    EXPECT_TRUE(free != render(":angle=10"));
    // Half a turn per beat at 120 beats a minute, or 2 beats a second, is one turn a second, the
    // same as the free rate of 1.
    EXPECT_TRUE(render(":angle=10:lfo=0.5:sync", {"--tempo", "120"}) == free);
    EXPECT_TRUE(render(":angle=10:lfo=1:sync") == free); // no host tempo: one beat per second
    EXPECT_TRUE(render(":angle=10:lfo=1:sync", {"--tempo", "60"}) == free);
    EXPECT_TRUE(render(":angle=10:lfo=1", {"--tempo", "90"}) == free); // the tempo only matters when synced
    // 90 beats a minute are 1.5 beats a second, so the synced source turns faster than the free
    // one.
    EXPECT_TRUE(render(":angle=10:lfo=1:sync", {"--tempo", "90"}) != free);
}

TEST_F(OrbivoxCliTest, MuteSilencesASourceAndSoloHearsOnlyOne) {
    const std::string a = constantSource("a.wav", 800) + ":angle=30";
    const std::string b = constantSource("b.wav", 800) + ":angle=330";
    const int left = outputOfSpeaker(5, 30);
    const int right = outputOfSpeaker(5, 330);
    // The options are added to the source's own, and the levels are those expected at its
    // loudspeaker. Solo on one source silences the other without a mute, and two mutes give
    // silence.
    const struct {
        std::string aOptions, bOptions;
        double left, right;
    } cases[] = {{"", "", 1.0, 1.0},      {"", ":mute", 1.0, 0.0},      {":mute", "", 0.0, 1.0},
                 {"", ":solo", 0.0, 1.0}, {":solo", ":mute", 1.0, 0.0}, {":mute", ":mute", 0.0, 0.0}};
    for (const auto& c : cases) {
        const RunResult result = run({"render", "--format", "5", "--source", a + c.aOptions, "--source",
                                      b + c.bOptions, "-o", path("m.wav")});
        ASSERT_EQ(result.code, 0) << result.err;
        const std::optional<Wav> wav = readWav(path("m.wav"));
        ASSERT_TRUE(wav);
        // Begins at frame 300 to leave out the start, where the sources glide from 0 degrees to
        // their loudspeakers.
        for (int64_t frame = 300; frame < wav->frames; frame += 50) {
            EXPECT_NEAR(wav->at(frame, left), c.left, 1e-6) << c.aOptions << " " << c.bOptions;
            EXPECT_NEAR(wav->at(frame, right), c.right, 1e-6) << c.aOptions << " " << c.bOptions;
        }
    }
}

TEST_F(OrbivoxCliTest, LfeOptionsReachTheLfeOutputOnly) {
    // The gain of 0.25 is there to show that it has no part in the LFE signal.
    const std::string source = toneSource("low.wav", 2000) + ":gain=0.25:angle=30";
    const auto render = [&](std::vector<std::string> extra) {
        // A master of 0 silences the loudspeaker outputs, which leaves the LFE path alone to be
        // measured.
        std::vector<std::string> args = {"render", "--format", "5.1-ch AES/ITU", "--master", "0", "--source",
                                         source,   "-o",       path("lfe.wav")};
        args.insert(args.end(), extra.begin(), extra.end());
        const RunResult result = run(args);
        EXPECT_EQ(result.code, 0) << result.err;
        return readWav(path("lfe.wav")).value_or(Wav{});
    };
    const int lfe = 3; // "5.1-ch AES/ITU" carries the LFE on output 3
    const Wav full = render({});
    ASSERT_EQ(full.channels, 6);
    double energy = 0.0;
    for (int64_t frame = 0; frame < full.frames; ++frame) {
        energy += full.at(frame, lfe) * full.at(frame, lfe);
        for (int k = 0; k < 6; ++k) {
            if (k != lfe) {
                // Exact zero, since a product with a master of 0 leaves no rounding error behind.
                EXPECT_EQ(full.at(frame, k), 0.0f) << "master 0 silences output " << k;
            }
        }
    }
    // The tone itself sums to about 250 (a mean square of 0.125 over 2000 frames), so 1.0 is well
    // below a working LFE path and far above rounding noise.
    EXPECT_GT(energy, 1.0); // the LFE path has neither the channel gain nor the master gain
    for (const float gain : {0.5f, 0.0f}) {
        const Wav scaled = render({"--lfe-gain", std::to_string(gain)});
        for (int64_t frame = 0; frame < full.frames; ++frame) {
            // The LFE gain scales the signal in proportion: 0.5 halves each sample and 0 silences
            // it.
            EXPECT_NEAR(scaled.at(frame, lfe), gain * full.at(frame, lfe), 1e-6) << gain << " " << frame;
        }
    }
    // The render in `full` uses the default cutoff, so a lower one has to change the samples.
    EXPECT_TRUE(render({"--lfe-cutoff", "80"}).samples != full.samples);
    // Blocking DC must be accepted and keep the length; the samples are not compared here.
    EXPECT_TRUE(render({"--block-dc"}).frames == full.frames);
}

TEST_F(OrbivoxCliTest, FailuresExplainThemselvesAndLeaveNoOutputFile) {
    // 200 samples in 2 channels are 100 frames, the same length as the mono sources, so the
    // channel count is what gets refused.
    writeWav(path("stereo.wav"), 2, kRate, std::vector<float>(200, 0.1f));
    const std::string mono = constantSource("mono.wav", 100);
    const std::string fast = constantSource("fast.wav", 100, 1.0f, 16000);
    std::ofstream(path("notes.txt")) << "not audio";
    const std::string out = path("out.wav");
    // Code 2 stands for a command line that cannot be right, code 1 for one that is well formed
    // but fails on its files, rates or build. The messages name the file or option concerned, and
    // a rate mismatch names both sides.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string error;
    } cases[] = {
        {{"--format", "0", "--source", path("stereo.wav")},
         1,
         "stereo.wav: has 2 channels; every source must be a mono file"},
        {{"--format", "0", "--source", mono, "--source", fast},
         1,
         "sample rate mismatch: " + fast + " has 16000 Hz, expected " + mono + "'s 8000 Hz"},
        {{"--format", "0", "--rate", "16000", "--source", mono},
         1,
         "sample rate mismatch: " + mono + " has 8000 Hz, expected --rate 16000"},
        {{"--format", "0", "--source", path("missing.wav")}, 1, "missing.wav: cannot open"},
        {{"--format", "0", "--source", path("notes.txt")}, 1, "notes.txt: cannot open"},
        {{"--format", "0", "--source", mono, "--master", "2"}, 2, "--master: expected a number from 0 to 1"},
        {{"--format", "8-ch Oct", "--outputs", "6", "--source", mono}, 2, "too few for \"8-ch Oct\""},
        {{"--format", "17", "--source", mono}, 2, "unknown format '17'"},
        {{"--format", "0", "--source", mono, "--build", "engine", "--preset", path("p.aupreset")},
         1,
         "the engine build cannot load presets"},
        {{"--format", "0", "--source", mono, "--build", "engine", "--save-preset", path("p.aupreset")},
         1,
         "the engine build cannot save presets"},
        {{"--format", "0", "--source", mono, "--save-preset", path("no/p.aupreset")},
         1,
         path("no/p.aupreset") + ": cannot create: No such file or directory"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // -o is appended to each case, so its absence is never the error that gets reported.
        args.insert(args.end(), {"-o", out});
        const RunResult result = run(args);
        EXPECT_EQ(result.code, c.code) << c.error;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        // Messages begin with the program and command, and nothing may be printed ahead of them.
        EXPECT_EQ(result.err.rfind("orbivox render: ", 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(out)) << c.error;
    }
    // Just the four sources are left: no output, no preset and no temporary file from one of the
    // failed renders.
    EXPECT_EQ(workEntries(), (std::vector<std::string>{"fast.wav", "mono.wav", "notes.txt", "stereo.wav"}));

    // A failing render leaves an existing output as it was.
    std::ofstream(out) << "earlier render";
    // The stereo source is refused, and the file already at the output path has to survive that.
    EXPECT_EQ(run({"render", "--format", "0", "--source", path("stereo.wav"), "-o", out}).code, 1);
    EXPECT_EQ(slurp(out), "earlier render");
    // The same path with a usable source replaces the old contents, so the file was kept above
    // because of the failure and not because it existed.
    EXPECT_EQ(run({"render", "--format", "0", "--source", mono, "-o", out}).code, 0);
    EXPECT_EQ(readWav(out)->frames, 100);
}

TEST_F(OrbivoxCliTest, OutputsGoWhereThePathLeadsWithoutReplacingWhatItNames) {
    const std::string source = toneSource("voice.wav", 900);
    // Kept from before the renders, to show later that the source was not touched.
    const std::string voice = slurp(source);
    const std::vector<std::string> render = {"render", "--format", "2", "--source", source + ":angle=20"};
    // The same scene each time with a different output path, so successful renders can be compared
    // byte for byte.
    const auto renderTo = [&](const std::string& out, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = render;
        args.insert(args.end(), {"-o", out});
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    };
    ASSERT_EQ(renderTo(path("reference.wav")).code, 0);
    // What a plain new file receives; the link and the FIFO below must receive the same.
    const std::string reference = slurp(path("reference.wav"));

    // The source itself, through a link, or through a hard link: refused, the source kept.
    fs::create_symlink("voice.wav", path("voice-link.wav"));
    fs::create_hard_link(source, path("voice-hard.wav"));
    // Comparing path texts would catch the first name only. The two links have other names for the
    // same file, so the files themselves must be compared, and the hard link does not even look
    // like a link.
    for (const char* name : {"voice.wav", "voice-link.wav", "voice-hard.wav"}) {
        const RunResult result = renderTo(path(name));
        EXPECT_EQ(result.code, 1) << name;
        // The whole message is compared, including the path as the user typed it and the source it
        // collides with.
        EXPECT_EQ(result.err, "orbivox render: -o " + path(name) + " names the source " + source +
                                  " (the same file); write the output to another file\n");
        EXPECT_TRUE(slurp(source) == voice) << name;
    }
    EXPECT_TRUE(fs::is_symlink(path("voice-link.wav")));

    // A link to an earlier take elsewhere: the take is replaced, the link stays.
    const fs::path takes = folder_ / "takes";
    fs::create_directory(takes);
    std::ofstream(takes / "take.wav") << "earlier take";
    fs::create_symlink(takes / "take.wav", path("latest.wav"));
    ASSERT_EQ(renderTo(path("latest.wav")).code, 0);
    // Renaming a finished file over the link would replace the link itself and leave the earlier
    // take unchanged.
    EXPECT_TRUE(fs::is_symlink(path("latest.wav")));
    EXPECT_TRUE(slurp(takes / "take.wav") == reference);

    // A FIFO: the reader gets the same file, the FIFO stays.
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    std::string piped;
    // Opening a FIFO blocks until its other end is opened too, so the reader needs a thread of its
    // own, started before the render. It reads until the writer closes the FIFO.
    std::thread reader([&] { piped = slurp(path("pipe")); });
    const RunResult toPipe = renderTo(path("pipe"));
    // The join has to come before `piped` is looked at, as the other thread writes it.
    reader.join();
    EXPECT_EQ(toPipe.code, 0) << toPipe.err;
    EXPECT_TRUE(piped == reference);
    EXPECT_TRUE(fs::is_fifo(path("pipe")));

    // The preset too goes through a link, and it cannot be the output.
    std::ofstream(takes / "scene.aupreset") << "earlier scene";
    fs::create_symlink(takes / "scene.aupreset", path("scene.aupreset"));
    ASSERT_EQ(renderTo(path("out.wav"), {"--save-preset", path("scene.aupreset")}).code, 0);
    EXPECT_TRUE(fs::is_symlink(path("scene.aupreset")));
    // The preset starts as XML, so the earlier scene behind the link was replaced.
    EXPECT_EQ(slurp(takes / "scene.aupreset").rfind("<?xml", 0), 0u);
    // The preset is read and named as the output at once, which would destroy it, so the render is
    // refused as it is for a source.
    const RunResult onPreset = renderTo(path("scene.aupreset"), {"--preset", path("scene.aupreset")});
    EXPECT_EQ(onPreset.code, 1);
    EXPECT_NE(onPreset.err.find("names the preset"), std::string::npos) << onPreset.err;

    // Refused and successful renders alike leave no temporary file, and the links and the FIFO are
    // still there.
    EXPECT_EQ(workEntries(),
              (std::vector<std::string>{"latest.wav", "out.wav", "pipe", "reference.wav", "scene.aupreset",
                                        "voice-hard.wav", "voice-link.wav", "voice.wav"}));
}

TEST_F(OrbivoxCliTest, SamplesThatAreNotFiniteAndOverflowsFailWithTheirCause) {
    std::vector<float> holed(1000, 0.25f);
    // One bad sample in the middle, at a frame that the message has to name exactly.
    holed[613] = std::numeric_limits<float>::quiet_NaN();
    writeWav(path("holed.wav"), 1, kRate, holed);
    std::vector<float> infinite(1000, 0.25f);
    infinite[2] = -std::numeric_limits<float>::infinity();
    writeWav(path("infinite.wav"), 1, kRate, infinite);
    // A single source fits in a float, but two of them at nearly the same place add up to as much
    // as 6e38, beyond the largest float of about 3.4e38.
    const std::string loud = constantSource("loud.wav", 1000, 3.0e38f);
    const std::string quiet = constantSource("quiet.wav", 1000, 0.25f);
    const std::string out = path("out.wav");
    // Present from the start, so that each failing render below also shows that it leaves an
    // existing output alone.
    std::ofstream(out) << "earlier render";

    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--source", quiet, "--source", path("holed.wav")},
         path("holed.wav") + ": frame 613 holds a sample that is not a finite number (nan)"},
        {{"--source", path("infinite.wav")},
         path("infinite.wav") + ": frame 2 holds a sample that is not a "
                                "finite number (-inf)"},
        // The LFE crossover turns the overflow into NaN: still an overflow, not the build's fault.
        {{"--format", "5.1-ch AES/ITU", "--source", loud, "--source", loud + ":angle=40"},
         "the output overflowed"},
        {{"--format", "3-ch AES/ITU", "--source", loud, "--source", loud + ":angle=10"},
         "the output overflowed"},
    };
    // The cause must be reported in the same words whichever build does the rendering.
    for (const char* build : {"engine", "au", "vst"}) {
        for (const auto& c : cases) {
            // The case's arguments come last, so a case with its own --format gives that option a
            // second time, after the 0.
            std::vector<std::string> args = {"render", "--build", build, "--format", "0", "-o", out};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const RunResult result = run(args);
            EXPECT_EQ(result.code, 1) << build << ": " << c.error;
            // The message must begin with the cause itself, right after the program and command.
            EXPECT_EQ(result.err.find("orbivox render: " + c.error), 0u) << build << ": " << result.err;
            // Bad input or an overflow must not be described as a failure of the build.
            EXPECT_EQ(result.err.find(" build "), std::string::npos) << result.err;
            EXPECT_EQ(slurp(out), "earlier render");
        }
    }
    EXPECT_EQ(workEntries(),
              (std::vector<std::string>{"holed.wav", "infinite.wav", "loud.wav", "out.wav", "quiet.wav"}));
}

TEST_F(OrbivoxCliTest, RefusedPresetsSayWhichKeyOfWhichSourceAndWhy) {
    const std::string mono = constantSource("mono.wav", 100);
    const std::string good = path("good.aupreset");
    // The same file serves as both sources, since only the settings stored for them matter here.
    const std::vector<std::string> sources = {"render", "--format", "0", "--source", mono, "--source", mono};
    auto withArgs = [&](std::vector<std::string> more) {
        std::vector<std::string> args = sources;
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    };
    // The command writes the preset itself, so the edited copies below differ from a valid one in
    // a single place.
    ASSERT_EQ(withArgs({"--save-preset", good, "-o", path("first.wav")}).code, 0);
    const std::string saved = slurp(good);

    // The second source's LFO rate, far beyond what a parameter write takes.
    std::string fast = saved;
    size_t at = fast.find("<key>rate</key>");
    // The first match is the rate of source 1; searching on from one character later finds that of
    // source 2.
    at = fast.find("<key>rate</key>", at + 1);
    // "<real>" has 6 characters, so `at` ends up on the first character of the number.
    at = fast.find("<real>", at) + 6;
    // The length runs up to the closing tag, so the old number is replaced whatever its number of
    // digits.
    fast.replace(at, fast.find("</real>", at) - at, "1e12");
    std::ofstream(path("fast.aupreset"), std::ios::binary) << fast;
    const RunResult refused = withArgs({"--preset", path("fast.aupreset"), "-o", path("fast.wav")});
    EXPECT_EQ(refused.code, 1);
    // Sources are counted from 1 in the message, and it gives the value, the accepted range and
    // the parameter's display name.
    EXPECT_NE(refused.err.find("fast.aupreset was refused: key \"orbivox-sources\": source 2, key \"rate\": "
                               "1e+12 is outside the accepted range -1000 .. 1000 of \"LFO rate\""),
              std::string::npos)
        << refused.err;

    // A byte-order mark in front of a good preset is no reason to refuse it.
    std::ofstream(path("marked.aupreset"), std::ios::binary) << "\xEF\xBB\xBF" << saved;
    // The same preset without the three extra bytes is known to be valid, as it was just saved.
    EXPECT_EQ(withArgs({"--preset", path("marked.aupreset"), "-o", path("marked.wav")}).code, 0);
}

TEST_F(OrbivoxCliTest, HelpAndUsage) {
    // Help that was asked for goes to standard output with code 0.
    const RunResult help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: orbivox COMMAND"), std::string::npos);
    const RunResult renderHelp = run({"render", "--help"});
    EXPECT_EQ(renderHelp.code, 0);
    EXPECT_NE(renderHelp.out.find("Usage: orbivox render --format FORMAT"), std::string::npos);
    // Without a command the same usage text is an error: it goes to standard error, with code 2.
    const RunResult none = run({});
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("Usage: orbivox COMMAND"), std::string::npos);
    const RunResult unknown = run({"mix"});
    EXPECT_EQ(unknown.code, 2);
    // Compared in full, so nothing else may be printed, and the hint must point to the help
    // option.
    EXPECT_EQ(unknown.err, "orbivox: unknown command 'mix'\nTry 'orbivox --help'.\n");
}

TEST_F(OrbivoxCliTest, DemoWritesItsSourcesAndRenders) {
    const fs::path demo = folder_ / "demo";
    const RunResult result = run({"demo", "-o", demo.string()});
    ASSERT_EQ(result.code, 0) << result.err;
    // The file names are derived from the formats and must stay as listed. The channel counts
    // follow from the formats as well, 2 for the binaural and stereo renders.
    const struct {
        const char* file;
        int channels;
    } outputs[] = {
        {"stereo-mixdown.wav", 2}, {"5.1-ch-aes-itu.wav", 6}, {"8-ch-oct.wav", 8}, {"binaural.wav", 2}};
    for (const auto& output : outputs) {
        const fs::path file = demo / output.file;
        EXPECT_NE(result.out.find("wrote " + file.string()), std::string::npos) << result.out;
        const std::optional<Wav> wav = readWav(file);
        ASSERT_TRUE(wav) << output.file;
        EXPECT_EQ(wav->channels, output.channels) << output.file;
        EXPECT_EQ(wav->rate, 48000);
        // The demo lasts 8 seconds, which is 384000 frames at 48000 Hz.
        EXPECT_EQ(wav->frames, 8 * 48000);
    }
    int sources = 0;
    for (const auto& entry : fs::directory_iterator(demo / "sources")) {
        const std::optional<Wav> wav = readWav(entry.path());
        ASSERT_TRUE(wav) << entry.path();
        EXPECT_EQ(wav->channels, 1);
        EXPECT_NE(result.out.find("wrote " + entry.path().string()), std::string::npos);
        ++sources;
    }
    EXPECT_GE(sources, 3);
    // 8 is the most sources that one render takes, so a larger demo could not be repeated with the
    // printed command.
    EXPECT_LE(sources, 8);

    // The command line the demo prints renders the same file.
    const std::string printed = result.out.substr(result.out.rfind("\n  orbivox render ") + 3);
    const fs::path oct = demo / "8-ch-oct.wav";
    const std::string demoBytes = slurp(oct);
    // Removed so that the comparison below sees what the printed command writes and not the demo's
    // own file.
    fs::remove(oct);
    // The leading "orbivox" is exchanged for the path of the built program, and the rest goes to
    // the shell as printed. This also proves that the demo quotes its arguments correctly for a
    // shell.
    ASSERT_EQ(
        std::system((quoted(ORBIVOX_EXECUTABLE) + printed.substr(std::string("orbivox").size())).c_str()), 0)
        << printed;
    EXPECT_TRUE(slurp(oct) == demoBytes) << printed;

    // The loudspeaker renders carry sound on every loudspeaker.
    const std::optional<Wav> octWav = readWav(oct);
    ASSERT_TRUE(octWav);
    // The lower limit shows that the sources reach all eight loudspeakers, the upper one that no
    // output gets to full scale.
    for (int k = 0; k < 8; ++k) {
        float peak = 0.0f;
        for (int64_t frame = 0; frame < octWav->frames; ++frame) {
            peak = std::max(peak, std::fabs(octWav->at(frame, k)));
        }
        EXPECT_GT(peak, 0.01f) << "output " << k;
        EXPECT_LT(peak, 1.0f) << "output " << k;
    }
}

} // namespace

#if ORBIVOX_HAVE_AU_EDITOR
TEST_F(OrbivoxCliTest, EditorScreensGoWhereThePathLeadsWithoutReplacingWhatItNames) {
    const fs::path shots = folder_ / "shots";
    fs::create_directory(shots);
    // Older contents behind the link, to tell a replaced file from one that was left alone.
    std::ofstream(shots / "screen.png") << "earlier screen";
    fs::create_symlink(shots / "screen.png", path("latest.png"));
    const RunResult throughLink = run({"editor", "--build", "au", "-o", path("latest.png")});
    ASSERT_EQ(throughLink.code, 0) << throughLink.err;
    EXPECT_TRUE(fs::is_symlink(path("latest.png")));
    // A PNG file begins with one non-text byte followed by the letters "PNG", so the comparison
    // starts at the second byte.
    EXPECT_EQ(slurp(shots / "screen.png").substr(1, 3), "PNG");

    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    std::string piped;
    // The reader must be waiting in its own thread, as the editor's write end cannot be opened
    // without it.
    std::thread reader([&] { piped = slurp(path("pipe")); });
    const RunResult toPipe = run({"editor", "--build", "au", "-o", path("pipe")});
    reader.join();
    EXPECT_EQ(toPipe.code, 0) << toPipe.err;
    // Two runs with the same options must draw the same picture, so the bytes from the FIFO can be
    // checked against the file of the first run.
    EXPECT_TRUE(piped == slurp(shots / "screen.png"));
    EXPECT_TRUE(fs::is_fifo(path("pipe")));

    fs::create_directory(path("folder"));
    const RunResult onFolder = run({"editor", "--build", "au", "-o", path("folder")});
    // A folder cannot be replaced by a picture. The command has to fail and name the path it was
    // given.
    EXPECT_EQ(onFolder.code, 1);
    EXPECT_NE(onFolder.err.find(path("folder")), std::string::npos) << onFolder.err;
    // The folder is still there, and none of the three runs left a temporary file beside its
    // output.
    EXPECT_EQ(workEntries(), (std::vector<std::string>{"folder", "latest.png", "pipe"}));
}
#endif
