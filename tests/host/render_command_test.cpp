/*
 * Drives renderWithBackend end to end with a backend that logs what it is asked and can be told to
 * misbehave. The fixture writes a short ramp file, points two sources at it and fills in options
 * that render; a test then changes what it needs and checks the exit code, the error text, the
 * backend's log and the files left in the folder. An empty call log shows that a refusal came
 * before configure, an empty block list that it came before rendering.
 */
#include "render_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "audio_file.h"
#include "file_contents.h"
#include "temp_folder.h"

namespace orbivox::host {
namespace {

namespace fs = std::filesystem;

// Records what the render loop asks of a backend; writes each source's input to output 0 and
// `fill` to every other output, except `skippedOutput`, which it leaves as it found it.
class RecordingBackend final : public RenderBackend {
public:
    std::vector<std::string> calls;
    // Kept apart from calls, so a test sees the sizes and number of blocks but not where they fall
    // between the logged calls.
    std::vector<uint32_t> blocks;
    // Filled by configure; render takes its output count from here, so configure has to run first.
    RenderConfig config;
    // -1 matches no output, since the index compared with it is never negative.
    int skippedOutput = -1;
    float fill = 0.0f;
    float gain = 1.0f; // of the source on output 0
    bool presets = false;

    const char* name() const override { return "recording"; }
    BackendStatus configure(const RenderConfig& c) override {
        calls.push_back("configure");
        config = c;
        return BackendStatus::ok();
    }
    BackendStatus applySettings(const GlobalSettings&, std::span<const SourceSettings> sources) override {
        calls.push_back("applySettings " + std::to_string(sources.size()));
        return BackendStatus::ok();
    }
    // The call is logged before its outcome is decided, so a load that fails still shows in calls.
    // With presets false the answer is the base class's.
    BackendStatus loadPreset(const std::string& path) override {
        calls.push_back("loadPreset " + path);
        return presets ? BackendStatus::ok() : RenderBackend::loadPreset(path);
    }
    BackendStatus savePreset(const std::string& path) override {
        calls.push_back("savePreset " + path);
        return presets ? BackendStatus::ok() : RenderBackend::savePreset(path);
    }
    // Reads the first source alone; further sources are counted by applySettings but never heard.
    // The block is logged before it is filled, so a block whose output is rejected still counts in
    // blocks.
    BackendStatus render(const float* const* inputs, float* const* outputs, uint32_t frames) override {
        blocks.push_back(frames);
        for (uint32_t k = 0; k < config.outputCount; ++k) {
            if (static_cast<int>(k) == skippedOutput) {
                continue;
            }
            for (uint32_t f = 0; f < frames; ++f) {
                outputs[k][f] = k == 0 ? inputs[0][f] * gain : fill;
            }
        }
        return BackendStatus::ok();
    }
};

class RenderCommandTest : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so no test runs without its
    // source file. The ramp climbs from 0 to 0.999, finite at every frame.
    void SetUp() override {
        std::vector<float> ramp(1000);
        for (size_t n = 0; n < ramp.size(); ++n) {
            ramp[n] = static_cast<float>(n) / 1000.0f;
        }
        std::string error;
        ASSERT_TRUE(writeWavFile(source(), ramp.data(), 1, ramp.size(), 8000, error)) << error;
        options_.globals.outputFormat = 2; // three outputs
        options_.sources = {{source(), {}}, {source(), {}}};
        options_.outputPath = output();
    }

    std::string source() const { return (folder_ / "ramp.wav").string(); }
    std::string output() const { return (folder_ / "out.wav").string(); }

    // Must stay above folder_, which is a reference bound to this member's path: members are
    // initialised in declaration order.
    TempFolder temp_{"orbivox-render"};
    const fs::path& folder_ = temp_.path();
    RenderOptions options_;
    RecordingBackend backend_;
    RenderReport report_;
    std::string error_;
};

TEST_F(RenderCommandTest, CallsTheBackendInHostOrderWithBlocksCoveringTheLength) {
    options_.blockFrames = 300;
    options_.tempoBpm = 100.0;
    options_.presetPath = "in.aupreset";
    options_.savePresetPath = "out.aupreset";
    // Without this the preset load would end the run before the first block.
    backend_.presets = true;
    ASSERT_EQ(renderWithBackend(options_, backend_, report_, error_), kExitOk) << error_;
    EXPECT_EQ(backend_.calls, (std::vector<std::string>{"configure", "loadPreset in.aupreset",
                                                        "applySettings 2", "savePreset out.aupreset"}));
    EXPECT_EQ(backend_.config.sampleRate, 8000.0);
    EXPECT_EQ(backend_.config.sourceCount, 2u);
    EXPECT_EQ(backend_.config.outputCount, 3u);
    EXPECT_EQ(backend_.config.maxBlockFrames, 300u);
    EXPECT_EQ(backend_.config.tempoBpm, 100.0);
    // 1000 frames in blocks of at most 300: three full ones, then the 100 left over. The last
    // block is shortened, not padded.
    EXPECT_EQ(backend_.blocks, (std::vector<uint32_t>{300, 300, 300, 100}));
    EXPECT_EQ(report_.backend, "recording");
    EXPECT_EQ(report_.frames, 1000u);

    auto reader = AudioFileReader::open(output(), error_);
    ASSERT_NE(reader, nullptr) << error_;
    EXPECT_EQ(reader->channels(), 3u);
    EXPECT_EQ(reader->frames(), 1000u);
}

TEST_F(RenderCommandTest, OptionsThatTheParserWouldRefuseAreRefusedHereToo) {
    const std::function<void(RenderOptions&)> breakages[] = {
        [](RenderOptions& o) { o.sources.clear(); },
        [](RenderOptions& o) { o.sources.resize(9, o.sources.front()); },
        [](RenderOptions& o) { o.globals.outputFormat = 16; },
        [](RenderOptions& o) { o.blockFrames = 0; },
        [](RenderOptions& o) { o.outputs = 2; }, // the format needs 3
        [](RenderOptions& o) { o.outputs = 9; },
    };
    for (const auto& breakage : breakages) {
        // A fresh copy for each breakage, so that the refusal has a single cause and breakages do
        // not add up.
        RenderOptions options = options_;
        breakage(options);
        RecordingBackend backend;
        EXPECT_EQ(renderWithBackend(options, backend, report_, error_), kExitUsage);
        EXPECT_TRUE(backend.calls.empty());
        EXPECT_FALSE(fs::exists(output()));
    }
}

TEST_F(RenderCommandTest, UnsupportedPresetsStopBeforeAnyOutput) {
    options_.presetPath = "in.aupreset";
    // The backend's presets flag is still false, so loadPreset falls through to the base class.
    // The test checks blocks and not calls, because the attempted load is itself logged.
    EXPECT_EQ(renderWithBackend(options_, backend_, report_, error_), kExitFailure);
    EXPECT_EQ(error_, "the recording build cannot load presets");
    EXPECT_TRUE(backend_.blocks.empty());
    EXPECT_FALSE(fs::exists(output()));
}

TEST_F(RenderCommandTest, AnOutputThatIsNotFiniteFailsTheRenderWithItsCauseAndLeavesNoFile) {
    // A source loud enough to overflow once doubled twice, from the first frame where it does.
    std::vector<float> loud(1000);
    uint32_t overflowFrame = 0;
    for (size_t n = 0; n < loud.size(); ++n) {
        loud[n] = static_cast<float>(n) * 1e35f;
        // Ends up one past the last frame that stays finite at gain 4. Frame 850 gives 3.40e38,
        // just under the float maximum of about 3.403e38; frame 851 gives 3.404e38 and overflows,
        // so the result is 851.
        overflowFrame = std::isfinite(loud[n] * 4.0f) ? static_cast<uint32_t>(n + 1) : overflowFrame;
    }
    const std::string loudPath = (folder_ / "loud.wav").string();
    ASSERT_TRUE(writeWavFile(loudPath, loud.data(), 1, loud.size(), 8000, error_)) << error_;
    // Had nothing overflowed, overflowFrame would equal the length, and the last case would expect
    // an error that cannot occur.
    ASSERT_LT(overflowFrame, loud.size());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // first render. It stands for a file that a failed render must leave alone.
    std::ofstream(output()) << "earlier render";

    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        int skipped;
        float fill;
        float gain;
        bool loudSource;
        std::string error;
    } cases[] = {
        {2, 0.0f, 1.0f, false, "render failed: the recording build left output 2 at frame 0 unwritten"},
        {-1, kNan, 1.0f, false, "render failed: the recording build put out nan on output 1 at frame 0"},
        {-1, -kInf, 1.0f, false, "render failed: the recording build put out -inf on output 1 at frame 0"},
        {-1, 0.0f, 4.0f, true,
         "the output overflowed: output 0 at frame " + std::to_string(overflowFrame) +
             " is +inf, beyond the range of 32-bit float samples (the loudest source sample is 9.99e+37)"},
    };
    for (const auto& c : cases) {
        RecordingBackend backend;
        backend.skippedOutput = c.skipped;
        backend.fill = c.fill;
        backend.gain = c.gain;
        RenderOptions options = options_;
        options.sources = {{c.loudSource ? loudPath : source(), {}}};
        EXPECT_EQ(renderWithBackend(options, backend, report_, error_), kExitFailure);
        // Position 0 means the message starts with the expected text; what follows it is left
        // open.
        EXPECT_EQ(error_.find(c.error), 0u) << error_;
        // The faults at frame 0 stop the run after one block. The overflow at frame 851 falls in
        // the second block of the default size, so the first one passes.
        EXPECT_EQ(backend.blocks.size(), c.loudSource ? 2u : 1u);
        EXPECT_EQ(slurp(output()), "earlier render");
        // The three entries are ramp.wav, loud.wav and out.wav; a partial file left behind would
        // make a fourth.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 3);
    }
}

TEST_F(RenderCommandTest, ASourceSampleThatIsNotFiniteStopsTheRenderBeforeItStarts) {
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
        std::vector<float> samples(2000, 0.5f);
        // Lies past the 1000 frames of the other source, so a check that ended with the shorter
        // file would miss it.
        samples[1777] = bad;
        const std::string path = (folder_ / "bad.wav").string();
        ASSERT_TRUE(writeWavFile(path, samples.data(), 1, samples.size(), 8000, error_)) << error_;
        options_.sources = {{source(), {}}, {path, {}}};
        EXPECT_EQ(renderWithBackend(options_, backend_, report_, error_), kExitFailure);
        EXPECT_EQ(error_, path + ": frame 1777 holds a sample that is not a finite number (" +
                              (std::isnan(bad) ? "nan" : "-inf") + "); every source sample must be finite");
        EXPECT_TRUE(backend_.calls.empty());
        EXPECT_FALSE(fs::exists(output()));
    }
}

TEST_F(RenderCommandTest, AnOutputThatIsAnInputIsRefusedBeforeAnything) {
    const std::string link = (folder_ / "link.wav").string();
    const std::string hard = (folder_ / "hard.wav").string();
    const std::string preset = (folder_ / "in.aupreset").string();
    const std::string fifo = (folder_ / "fifo.aupreset").string();
    // The target is relative and resolves from the link's own folder, so it reaches ramp.wav
    // there.
    fs::create_symlink("ramp.wav", link);
    // A hard link has a path of its own and nothing to resolve, so comparing paths cannot reveal
    // it; the identity of the file must be compared.
    fs::create_hard_link(source(), hard);
    std::ofstream(preset) << "preset";
    // Opening a FIFO for reading normally blocks until a writer appears, so a refusal that came
    // after such an open would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string ramp = slurp(source());
    // Another spelling of out.wav, which does not exist yet, so the match cannot rest on the
    // identity of an existing file.
    const std::string respelled = (folder_ / "." / "out.wav").string();

    const struct {
        std::string output;
        std::optional<std::string> preset, savePreset;
        std::string error;
    } cases[] = {
        {source(), {}, {}, "-o " + source() + " names the source " + source() + " (the same file)"},
        {link, {}, {}, "-o " + link + " names the source " + source() + " (the same file)"},
        {hard, {}, {}, "-o " + hard + " names the source " + source() + " (the same file)"},
        {output(), {}, link, "--save-preset " + link + " names the source " + source()},
        {preset, preset, {}, "-o " + preset + " names the preset " + preset},
        {output(),
         {},
         respelled,
         "-o " + output() + " and --save-preset " + respelled + " name the same file"},
        {output(), fifo, fifo, "--save-preset " + fifo + " names the preset " + fifo},
    };
    for (const auto& c : cases) {
        RenderOptions options = options_;
        options.outputPath = c.output;
        options.presetPath = c.preset;
        options.savePresetPath = c.savePreset;
        RecordingBackend backend;
        // Lets preset calls succeed, so that a failure cannot be put down to missing preset
        // support, which gives the same exit code.
        backend.presets = true;
        EXPECT_EQ(renderWithBackend(options, backend, report_, error_), kExitFailure) << c.error;
        EXPECT_EQ(error_.find(c.error), 0u) << error_;
        EXPECT_TRUE(backend.calls.empty());
        // Compared as a bool so that a mismatch does not print the audio bytes.
        EXPECT_TRUE(slurp(source()) == ramp);
        EXPECT_EQ(slurp(preset), "preset");
        EXPECT_FALSE(fs::exists(output()));
    }

    // A regular preset file is read whole before the state is saved over it.
    options_.presetPath = preset;
    options_.savePresetPath = (folder_ / "." / "in.aupreset").string();
    backend_.presets = true;
    ASSERT_EQ(renderWithBackend(options_, backend_, report_, error_), kExitOk) << error_;
    // configure, loadPreset, applySettings and savePreset: loading and saving the same regular
    // file is accepted, unlike the FIFO above.
    EXPECT_EQ(backend_.calls.size(), 4u);

    // Both outputs may go to a null device (one of the test's own, should it ever be replaced).
    const std::string null = (folder_ / "null").string();
    // Creating a device node usually needs privileges; where it fails, this part is skipped. Major
    // 1, minor 3 is the null device on Linux.
    if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        options_.outputPath = null;
        // The same name for both outputs, which is refused above for an ordinary file but accepted
        // for this device.
        options_.savePresetPath = null;
        EXPECT_EQ(renderWithBackend(options_, backend_, report_, error_), kExitOk) << error_;
        // Still a device afterwards: the render wrote to it and did not put a regular file in its
        // place.
        EXPECT_TRUE(fs::is_character_file(null));
    }
}

} // namespace
} // namespace orbivox::host
