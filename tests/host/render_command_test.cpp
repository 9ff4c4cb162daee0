/*
 * Runs renderWithBackend against a fake backend that logs what it is asked, so call order, block
 * sizes, exit codes and files left behind can be checked without a real renderer. The fixture
 * writes a 1000-frame mono ramp at 8000 Hz, names it as both sources and picks a format that needs
 * three outputs. Tests then change the options or the backend's switches, run the render, and look
 * at the log, the report, the error text and the folder.
 */
#include "render_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>

#include "audio_file.h"
#include "temp_folder.h"

namespace orbivox::host {
namespace {

namespace fs = std::filesystem;

// Records what the render loop asks of a backend; writes each source's input to output 0 and
// `fill` to every other output, except `skippedOutput`, which it leaves as it found it.
class RecordingBackend final : public RenderBackend {
public:
    // Holds the configure, preset and settings calls in order. Calls to render go to blocks
    // instead, so this list does not depend on the block size.
    std::vector<std::string> calls;
    std::vector<uint32_t> blocks;
    RenderConfig config;
    int skippedOutput = -1;
    float fill = 0.0f;
    // When false, preset calls are still logged but then get the base class's answer, which is how
    // a backend without preset support behaves.
    bool presets = false;

    const char* name() const override { return "recording"; }
    BackendStatus configure(const RenderConfig& c) override {
        calls.push_back("configure");
        // render takes its output count from this copy, so configure has to come before it.
        config = c;
        return BackendStatus::ok();
    }
    BackendStatus applySettings(const GlobalSettings&, std::span<const SourceSettings> sources) override {
        calls.push_back("applySettings " + std::to_string(sources.size()));
        return BackendStatus::ok();
    }
    BackendStatus loadPreset(const std::string& path) override {
        calls.push_back("loadPreset " + path);
        return presets ? BackendStatus::ok() : RenderBackend::loadPreset(path);
    }
    BackendStatus savePreset(const std::string& path) override {
        calls.push_back("savePreset " + path);
        return presets ? BackendStatus::ok() : RenderBackend::savePreset(path);
    }
    BackendStatus render(const float* const* inputs, float* const* outputs, uint32_t frames) override {
        blocks.push_back(frames);
        for (uint32_t k = 0; k < config.outputCount; ++k) {
            // The cast makes the comparison signed: the default of -1 matches no index, and all
            // outputs are written.
            if (static_cast<int>(k) == skippedOutput) {
                continue;
            }
            for (uint32_t f = 0; f < frames; ++f) {
                outputs[k][f] = k == 0 ? inputs[0][f] : fill;
            }
        }
        return BackendStatus::ok();
    }
};

class RenderCommandTest : public ::testing::Test {
protected:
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

    TempFolder temp_{"orbivox-render"};
    // This reference is bound to a path inside temp_, so temp_ must stay declared before it.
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
    // Without this the base class would refuse loadPreset and the render would stop there.
    backend_.presets = true;
    ASSERT_EQ(renderWithBackend(options_, backend_, report_, error_), kExitOk) << error_;
    // Loading before applySettings lets explicit settings override the preset, and saving after it
    // puts the combined state into the new preset.
    EXPECT_EQ(backend_.calls, (std::vector<std::string>{"configure", "loadPreset in.aupreset",
                                                        "applySettings 2", "savePreset out.aupreset"}));
    EXPECT_EQ(backend_.config.sampleRate, 8000.0);
    EXPECT_EQ(backend_.config.sourceCount, 2u);
    EXPECT_EQ(backend_.config.outputCount, 3u);
    EXPECT_EQ(backend_.config.maxBlockFrames, 300u);
    EXPECT_EQ(backend_.config.tempoBpm, 100.0);
    // 1000 frames in blocks of 300 leave 1000 - 900 = 100 for the last call, which must be
    // shortened rather than padded.
    EXPECT_EQ(backend_.blocks, (std::vector<uint32_t>{300, 300, 300, 100}));
    EXPECT_EQ(report_.backend, "recording");
    EXPECT_EQ(report_.frames, 1000u);

    // Reading the file back checks what reached the disk, not just what the report says.
    auto reader = AudioFileReader::open(output(), error_);
    ASSERT_NE(reader, nullptr) << error_;
    EXPECT_EQ(reader->channels(), 3u);
    EXPECT_EQ(reader->frames(), 1000u);
}

TEST_F(RenderCommandTest, OptionsThatTheParserWouldRefuseAreRefusedHereToo) {
    // Each entry breaks one thing in options that are otherwise valid, so a refusal can be traced
    // to that change alone.
    const std::function<void(RenderOptions&)> breakages[] = {
        [](RenderOptions& o) { o.sources.clear(); },
        [](RenderOptions& o) { o.sources.resize(9, o.sources.front()); },
        [](RenderOptions& o) { o.globals.outputFormat = 16; },
        [](RenderOptions& o) { o.blockFrames = 0; },
        [](RenderOptions& o) { o.outputs = 2; }, // the format needs 3
        [](RenderOptions& o) { o.outputs = 9; },
    };
    for (const auto& breakage : breakages) {
        // A fresh copy keeps one breakage from carrying over into the next, and a fresh backend
        // makes its empty log prove that not even configure was reached.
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
    // The result is kExitFailure, not kExitUsage: the options are well formed, and it is the
    // backend that cannot carry them out.
    EXPECT_EQ(renderWithBackend(options_, backend_, report_, error_), kExitFailure);
    EXPECT_EQ(error_, "the recording build cannot load presets");
    EXPECT_TRUE(backend_.blocks.empty());
    EXPECT_FALSE(fs::exists(output()));
}

TEST_F(RenderCommandTest, AnUnwrittenOrNotANumberOutputFailsTheRenderAndLeavesNoFile) {
    // The first case skips output 2 while output 1 gets a valid 0. The second skips nothing but
    // fills outputs 1 and 2 with NaN, and the message names the lower one, output 1.
    const struct {
        int skipped;
        float fill;
        const char* error;
    } cases[] = {
        {2, 0.0f, "render failed: the recording build left output 2 unwritten or not a number"},
        {-1, std::numeric_limits<float>::quiet_NaN(), "left output 1 unwritten or not a number"},
    };
    for (const auto& c : cases) {
        RecordingBackend backend;
        backend.skippedOutput = c.skipped;
        backend.fill = c.fill;
        EXPECT_EQ(renderWithBackend(options_, backend, report_, error_), kExitFailure);
        EXPECT_NE(error_.find(c.error), std::string::npos) << error_;
        // One render call was made, so the failure comes from checking what that call left in the
        // buffers, not from an earlier step.
        EXPECT_EQ(backend.blocks.size(), 1u);
        EXPECT_FALSE(fs::exists(output()));
        // Counting the folder's entries also catches a partial file under some other name, which
        // the check on the final path would miss.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()),
                  1); // the source only
    }
}

} // namespace
} // namespace orbivox::host
