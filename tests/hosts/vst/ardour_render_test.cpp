// orbivox_vst.so rendering inside Ardour's headless session tool: a new session on the Dummy backend
// with a mono track through the plug-in onto a master bus, saved, loaded again (the plug-in restores
// its saved values into a fresh instance) and exported as 32-bit float audio; the exported channels
// are checked against the signals the format must carry. Ardour never negotiates a speaker
// arrangement, so every case runs on the plug-in's 8 declared outputs.
//
// Each case runs in a sandbox of its own (HOME, XDG config and cache, plug-in folder), so nothing
// reaches the user's Ardour configuration. A tool run that dies by a signal is retried; the case is
// skipped where Ardour is not installed or the plug-in carries a sanitizer runtime.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "vst_format_table.h"
#include "vst_host.h"
#include "vst_parameters.h"

namespace fs = std::filesystem;
using namespace orbivox;

namespace {

constexpr const char* kArdourLua = "/usr/bin/ardour7-lua";
constexpr const char* kArdourLibrary = "/usr/lib/ardour7";
constexpr const char* kArdourScanner = "/usr/lib/ardour7/ardour-vst-scanner";
constexpr const char* kPluginName = "Orbivox 1.1.1";
constexpr int kAttempts = 4;           // Ardour 7.3's headless tools crash now and then on their own
constexpr int kTimeLimitSeconds = 120; // per tool run
constexpr int kExitTimedOut = 124;     // timeout(1)
constexpr int kRate = 48000;
constexpr int kFrames = 3 * kRate / 2; // the last third is measured: the glide and filters have settled
constexpr const char* kPresetId = "3b0f6a52-7d1e-4c8a-9e35-5f2c8d41a7b6";
constexpr const char* kFormatId = "20b4ab09-6452-4cb3-bd66-b921cdbd2942";

struct RenderCase {
    const char* name;
    int32_t masterChannels;
    int32_t format;      // chosen from the 8-output list; -1: the fresh state
    float angleDegrees;  // the source's angle
    int32_t loudspeaker; // the buffer that carries the source alone; -1: the stereo mixdown
};

void PrintTo(const RenderCase& c, std::ostream* os) {
    *os << c.name;
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// Runs a shell command with a time limit; its output goes to log. The exit status, or 128 + the
// signal that ended the tool.
int runLimited(const std::string& environment, const std::string& command, const fs::path& log) {
    const std::string line = environment + " timeout --kill-after=5 " + std::to_string(kTimeLimitSeconds) +
                             " " + command + " > " + quoted(log.string()) + " 2>&1";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readText(const fs::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A preset that exports with the 32-bit float WAV format Ardour ships ("BWAV 32float Export"), in the
// sandbox's Ardour configuration.
void writeExportPreset(const fs::path& configDir) {
    writeText(configDir / "export" / "orbivox-float.preset",
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExportPreset id=\"") + kPresetId +
                  "\" name=\"Orbivox float\">\n  <ExportFormat id=\"" + kFormatId +
                  "\"/>\n  <ExportFilename>\n    <Folder relative=\"1\" path=\"export\"/>\n"
                  "    <Field name=\"timespan\" enabled=\"1\"/>\n  </ExportFilename>\n</ExportPreset>\n");
}

// The 71 values a project saved with the case's settings holds: what the plug-in reads back.
bool savedValues(const RenderCase& c, std::vector<float>& values, std::string& error) {
    auto host = host::VstHost::load(ORBIVOX_VST_PLUGIN, {}, error);
    if (!host) {
        return false;
    }
    if (c.format >= 0) {
        host->setParameter(kVstParamOutputMode, static_cast<float>(vstPositionOfFormat(8, c.format)));
    }
    host->setParameter(kVstParamSourceBlock + static_cast<int32_t>(kSlotAngle), c.angleDegrees / 360.0f);
    for (int32_t i = 0; i < kVstNumParams; ++i) {
        values.push_back(host->getParameter(i));
    }
    return true;
}

class ArdourSandbox {
public:
    explicit ArdourSandbox(const std::string& name)
        : root(fs::temp_directory_path() / ("orbivox-ardour-" + name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(root);
        fs::create_directories(home());
        fs::create_directories(pluginDir());
        // A copy of the plug-in dated an hour back: Ardour takes a cache entry only when it is newer than
        // the plug-in file, and the build may have written the file within the second of the scan.
        const fs::path built(ORBIVOX_VST_PLUGIN);
        fs::copy_file(built, plugin());
        fs::last_write_time(plugin(), fs::file_time_type::clock::now() - std::chrono::hours(1));
        const fs::path resources = built.parent_path() / "orbivox_vst.resources";
        if (fs::exists(resources)) {
            fs::copy(resources, pluginDir() / resources.filename(), fs::copy_options::recursive);
        }
        writeExportPreset(home() / ".config" / "ardour7");
    }
    ~ArdourSandbox() { fs::remove_all(root); }

    fs::path home() const { return root / "home"; }
    fs::path pluginDir() const { return root / "vst"; }
    fs::path plugin() const { return pluginDir() / "orbivox_vst.so"; }
    fs::path sessionDir() const { return root / "session"; }
    fs::path exportDir() const { return root / "export"; }
    fs::path exported() const { return exportDir() / "render.wav"; }
    std::string environment() const {
        return "HOME=" + quoted(home().string()) +
               " XDG_CONFIG_HOME=" + quoted((home() / ".config").string()) +
               " XDG_CACHE_HOME=" + quoted((home() / ".cache").string()) +
               " XDG_DATA_HOME=" + quoted((home() / ".local" / "share").string()) +
               " LXVST_PATH=" + quoted(pluginDir().string()) + " VST_PATH=";
    }

    // Runs a Lua script with the given definitions before it; retried while the tool dies by a signal.
    // True when the script printed marker; what the tool said in log.
    bool runLua(const std::string& definitions, const std::string& script, const std::string& marker,
                const std::function<void()>& beforeEachAttempt, std::string& log) {
        const fs::path file = root / (script + ".run.lua");
        writeText(file, definitions + readText(fs::path(ORBIVOX_ARDOUR_SCRIPTS) / script));
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            beforeEachAttempt();
            const fs::path logFile = root / (script + ".log");
            const int status =
                runLimited(environment(), std::string(kArdourLua) + " " + quoted(file.string()), logFile);
            log = readText(logFile);
            if (status > 128 && status != 128 + SIGKILL) {
                log = "attempt " + std::to_string(attempt) + " ended by signal " +
                      std::to_string(status - 128) + "\n" + log;
                continue;
            }
            if (status == kExitTimedOut || status == 128 + SIGKILL) {
                log = "the tool ran over " + std::to_string(kTimeLimitSeconds) + " s\n" + log;
                return false;
            }
            return log.find(marker) != std::string::npos;
        }
        return false;
    }

    const fs::path root;
};

std::string luaDefinitions(const ArdourSandbox& box, const RenderCase& c, const std::vector<float>& values) {
    std::ostringstream lua;
    lua.precision(9);
    lua << "SESSION_DIR = \"" << box.sessionDir().string() << "\"\n"
        << "SESSION_NAME = \"render\"\n"
        << "PLUGIN_NAME = \"" << kPluginName << "\"\n"
        << "MASTER_CHANNELS = " << c.masterChannels << "\n"
        << "EXPORT_DIR = \"" << box.exportDir().string() << "\"\n"
        << "EXPORT_NAME = \"render\"\n"
        << "FRAMES = " << kFrames << "\n"
        << "PRESET_ID = \"" << kPresetId << "\"\n"
        << "VALUES = {";
    for (float v : values) {
        lua << v << ", ";
    }
    lua << "}\n";
    return lua.str();
}

// Per channel, the RMS of the last third of the file.
std::vector<double> exportedRms(const fs::path& path, int32_t& channels, int32_t& rate, std::string& error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = sf_strerror(nullptr);
        return {};
    }
    channels = info.channels;
    rate = info.samplerate;
    if ((info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT) {
        error = "not 32-bit float";
    }
    std::vector<float> samples(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t frames = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    std::vector<double> rms(static_cast<size_t>(channels), 0.0);
    const sf_count_t from = frames - kRate / 2;
    for (sf_count_t f = from < 0 ? 0 : from; f < frames; ++f) {
        for (int32_t c = 0; c < channels; ++c) {
            const double x = samples[static_cast<size_t>(f * channels + c)];
            rms[static_cast<size_t>(c)] += x * x;
        }
    }
    for (double& r : rms) {
        r = std::sqrt(r / static_cast<double>(kRate / 2));
    }
    return rms;
}

// The buffer of the loudspeaker at degrees in format's layout.
int32_t bufferAt(int32_t format, float degrees) {
    const VstLayoutRow& row = vstLayoutRow(format);
    for (int32_t k = 0; k < row.numSpeakers; ++k) {
        if (std::fabs(row.speakerAngle[k] * 180.0f / 3.1415927f - degrees) < 0.01f) {
            return row.channelMap[k];
        }
    }
    return -1;
}

class ArdourRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(ArdourRender, ExportedChannelsCarryTheFormat) {
    const RenderCase c = GetParam();
    if (ORBIVOX_SANITIZED) {
        GTEST_SKIP() << "the plug-in carries a sanitizer runtime that Ardour cannot load";
    }
    if (!fs::exists(kArdourLua) || !fs::exists(kArdourScanner)) {
        GTEST_SKIP()
            << "Ardour's ardour7-lua and ardour-vst-scanner are not installed (Debian package ardour)";
    }
    if (c.format >= 0) {
        ASSERT_EQ(bufferAt(c.format, c.angleDegrees), c.loudspeaker) << "the layout table moved";
    }
    std::vector<float> values;
    std::string error;
    ASSERT_TRUE(savedValues(c, values, error)) << error;

    ArdourSandbox box(std::string("render-") + c.name);
    std::string log;
    // The scanner exits with 0 whatever happened; Ardour's cache entry tells.
    runLimited(box.environment() + " LD_LIBRARY_PATH=" + kArdourLibrary,
               std::string(kArdourScanner) + " -f " + quoted(box.plugin().string()), box.root / "scan.log");
    const std::string definitions = luaDefinitions(box, c, values);
    ASSERT_TRUE(box.runLua(
        definitions, "build_session.lua", "ORBIVOX-SAVED", [&] { fs::remove_all(box.sessionDir()); }, log))
        << "the session was not built:\n"
        << log << "\nscanner:\n"
        << readText(box.root / "scan.log");
    ASSERT_TRUE(box.runLua(
        definitions, "export_session.lua", "ORBIVOX-EXPORTED", [&] { fs::remove_all(box.exportDir()); }, log))
        << "the session was not exported:\n"
        << log;

    int32_t channels = 0;
    int32_t rate = 0;
    const std::vector<double> rms = exportedRms(box.exported(), channels, rate, error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(channels, c.masterChannels);
    EXPECT_EQ(rate, kRate);
    const double sine = std::sqrt(0.5); // the RMS of the unit sine that feeds the plug-in
    if (c.loudspeaker < 0) {
        // The stereo mixdown law: half of the source on each side for a source at 0 degrees.
        EXPECT_NEAR(rms[0], 0.5 * sine, 1e-4);
        EXPECT_NEAR(rms[1], 0.5 * sine, 1e-4);
    } else {
        // Within 1 %: the crossover's high-pass of the LFE formats passes 1 kHz slightly raised.
        EXPECT_NEAR(rms[static_cast<size_t>(c.loudspeaker)], sine, 0.01 * sine);
    }
    for (int32_t b = 0; b < channels; ++b) {
        if (b != c.loudspeaker && (c.loudspeaker >= 0 || b >= 2)) {
            EXPECT_LT(rms[static_cast<size_t>(b)], 1e-6) << "channel " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ArdourRender,
                         ::testing::Values(RenderCase{"mixdown", 2, -1, 0.0f, -1},
                                           RenderCase{"itu51_centre", 6, kOutputFormat51Itu, 0.0f, 2},
                                           RenderCase{"octaphonic_90", 8, kOutputFormat8chOct, 90.0f, 6}),
                         [](const ::testing::TestParamInfo<RenderCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

// CTest's skip code when every test that ran was skipped (Ardour missing, sanitizer build).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (result == 0 && unit.test_to_run_count() > 0 &&
        unit.skipped_test_count() == unit.test_to_run_count()) {
        return 77;
    }
    return result;
}
