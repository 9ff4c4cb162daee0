// `orbivox render --build au` end to end: every format renders, and a preset saved after the
// options are applied restores the same sound.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "speaker_layouts.h"

namespace {

namespace fs = std::filesystem;

// The process id in the name keeps test processes that run at the same time apart. Within one
// process the path is the same for each instance, so only one may be alive at a time; the tests
// keep to this by running in turn, each removing the folder at its end.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("au-cli-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
};

// Writes 4000 samples of a sine with peak 0.5 as 32-bit float. Giving the two sources different
// frequencies keeps their signals distinct.
void writeMono(const fs::path& path, double frequency) {
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 8000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<float> samples(4000);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = float(0.5 * std::sin(6.283185307179586 * frequency * double(i) / 8000.0));
    }
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT macros need a function that returns void, and a failure here leaves only this helper,
    // not the test that called it.
    ASSERT_NE(file, nullptr);
    sf_writef_float(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
}

// Returns interleaved samples. If the file cannot be opened the result is empty and channels keeps
// the caller's value, which is why callers set it to 0 first.
std::vector<float> readAll(const fs::path& path, int& channels) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        return {};
    }
    // sf_readf_float counts frames, not single values, so the buffer needs frames times channels
    // elements.
    std::vector<float> samples(size_t(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    channels = info.channels;
    return samples;
}

int run(const std::string& args) {
    // std::system returns a wait status rather than the plain exit code, so callers compare it
    // only with 0.
    return std::system((std::string(ORBIVOX_EXECUTABLE) + " " + args + " >/dev/null 2>&1").c_str());
}

TEST(AuRenderCli, EveryFormatRendersThroughTheEffect) {
    Folder folder;
    const fs::path a = folder.path / "a.wav", b = folder.path / "b.wav";
    writeMono(a, 440);
    writeMono(b, 220);
    for (uint32_t format = 0; format < orbivox::kNumOutputFormats; ++format) {
        const fs::path out = folder.path / ("out" + std::to_string(format) + ".wav");
        ASSERT_EQ(run("render --build au --format " + std::to_string(format) + " --source " + a.string() +
                      ":angle=30:spread=0.2 --source " + b.string() + ":angle=200:lfo=0.5 -o " +
                      out.string()),
                  0)
            << format;
        int channels = 0;
        const std::vector<float> samples = readAll(out, channels);
        // Formats 0 and 1 are expected to give two channels whatever the layout table says; from 2
        // upwards the table decides. An unreadable file leaves channels at 0 and fails here.
        EXPECT_EQ(uint32_t(channels), format <= 1 ? 2u : orbivox::kSpeakerLayouts[format].channels) << format;
        double energy = 0;
        for (float v : samples) {
            ASSERT_TRUE(std::isfinite(v));
            energy += double(v) * v;
        }
        // A file with the right shape but only silence in it would get past the checks above; a
        // sum of squares above zero rules that out.
        EXPECT_GT(energy, 0.0) << format;
    }
}

TEST(AuRenderCli, SavedPresetRestoresEverySource) {
    Folder folder;
    const fs::path a = folder.path / "a.wav", b = folder.path / "b.wav",
                   preset = folder.path / "scene.aupreset";
    writeMono(a, 330);
    writeMono(b, 550);
    const std::string sources = " --source " + a.string() + " --source " + b.string();
    // The angles, gain and mute are given only in this run. The second run names the bare files,
    // so these settings can reach it only through the preset.
    ASSERT_EQ(run("render --build au --format 5 --master 0.7 --source " + a.string() +
                  ":angle=100:gain=0.4 --source " + b.string() + ":angle=250:mute --save-preset " +
                  preset.string() + " -o " + (folder.path / "first.wav").string()),
              0);
    ASSERT_TRUE(fs::exists(preset));
    // The preset brings both sources back; the format is given again on the command line.
    ASSERT_EQ(run("render --build au --format 5 --preset " + preset.string() + sources + " -o " +
                  (folder.path / "again.wav").string()),
              0);
    int c1 = 0, c2 = 0;
    const auto first = readAll(folder.path / "first.wav", c1);
    const auto again = readAll(folder.path / "again.wav", c2);
    ASSERT_EQ(c1, c2);
    // The loop below indexes both vectors by the length of the first, so a difference must stop
    // the test here.
    ASSERT_EQ(first.size(), again.size());
    // Source 2 is muted in both and source 1 sits at 100 degrees with gain 0.4: the last second
    // (after every glide) is the same.
    double worst = 0;
    for (size_t i = first.size() / 2; i < first.size(); ++i) {
        worst = std::max(worst, double(std::fabs(first[i] - again[i])));
    }
    // No tolerance is allowed: the restored settings must give exactly the same sample values.
    EXPECT_EQ(worst, 0.0);
    // Format and sources match the successful run above, so the preset path is the input that must
    // cause the failure.
    EXPECT_NE(run("render --build au --format 5 --preset " + (folder.path / "missing").string() + sources +
                  " -o " + (folder.path / "x.wav").string()),
              0);
}

} // namespace
