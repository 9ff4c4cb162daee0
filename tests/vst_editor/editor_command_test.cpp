// `orbivox editor --build vst`: the plug-in's editor shown through the binary interface and saved.
#include "editor_commands.h"
#include "x11_host_window.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace orbivox::host {
namespace {

// Calls runVstEditor in process with different options and judges it by its return code and by the
// PNG it leaves in the temporary directory. The screenshot test is skipped when the shell finds no
// Xvfb command, and the window test when its virtual display does not start. The refusal test
// needs no display, since its options are expected to be turned down with code 1.
bool xvfbAvailable() {
    return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

TEST(VstEditorCommand, SavesAScreenshotForOutputCountsAndFormats) {
    if (!xvfbAvailable())
        GTEST_SKIP() << "Xvfb is not available";
    struct Case {
        std::optional<uint32_t> outputs;
        std::vector<uint32_t> formats;
    };
    // Without an output count the command has to settle on one that offers the format: 12 succeeds
    // here on its own but is refused below together with 6 outputs.
    const Case cases[] = {{2, {}}, {std::nullopt, {9}}, {8, {1, 14}}, {std::nullopt, {12}}, {3, {2}}};
    for (const Case& c : cases) {
        EditorOptions options;
        options.build = "vst";
        options.outputs = c.outputs;
        options.formats = c.formats;
        options.outputPath = ::testing::TempDir() + "/vst_editor_command.png";
        // The cases share one path, so an old picture must go first or it could pass for the
        // result of this run.
        std::filesystem::remove(options.outputPath);
        ASSERT_EQ(runVstEditor(options), 0);
        cairo_surface_t* shot = cairo_image_surface_create_from_png(options.outputPath.c_str());
        ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
        EXPECT_GT(cairo_image_surface_get_width(shot), 600);
        EXPECT_GT(cairo_image_surface_get_height(shot), 400);
        cairo_surface_destroy(shot);
        std::filesystem::remove(options.outputPath);
    }
}

TEST(VstEditorCommand, WindowModeShowsTheEditorOnTheCurrentDisplay) {
    std::string error;
    auto display = VirtualDisplay::start(error);
    if (!display)
        GTEST_SKIP() << error;
    // The final 1 replaces a DISPLAY that is already set, so the window opens on the virtual
    // display and not on the user's.
    setenv("DISPLAY", display->name().c_str(), 1);
    EditorOptions options;
    options.build = "vst";
    options.window = true;
    options.formats = {13};
    options.outputPath = ::testing::TempDir() + "/vst_editor_window.png";
    EXPECT_EQ(runVstEditor(options), 0);
    EXPECT_TRUE(std::filesystem::exists(options.outputPath));
    std::filesystem::remove(options.outputPath);
    unsetenv("DISPLAY");
    options.outputPath = ::testing::TempDir() + "/never.png";
    EXPECT_EQ(runVstEditor(options), 1); // no display to show it on
}

TEST(VstEditorCommand, RefusesFormatsTheOutputCountDoesNotOffer) {
    EditorOptions options;
    options.build = "vst";
    options.outputs = 6;
    options.formats = {12}; // Hexaphonic needs 7 outputs in the VST build
    options.outputPath = ::testing::TempDir() + "/never.png";
    EXPECT_EQ(runVstEditor(options), 1);
    EXPECT_FALSE(std::filesystem::exists(options.outputPath));
    options.formats = {16};
    EXPECT_EQ(runVstEditor(options), 1);
}

} // namespace
} // namespace orbivox::host
