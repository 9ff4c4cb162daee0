// The editor in a real X11 window, driven as a Linux host drives it: orbivox_vst.so loaded with dlopen, the
// editor opened into a window of the host's on a virtual display of our own, idled, clicked, closed.
#include "vst_host.h"
#include "vst_parameters.h"
#include "x11_host_window.h"
#include "x11_popup_user.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace orbivox::host {
namespace {

class X11EditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        display = VirtualDisplay::start(error).release();
        if (display)
            setenv("DISPLAY", display->name().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
    }
    void SetUp() override {
        if (!display)
            GTEST_SKIP() << "Xvfb is not available";
        std::string error;
        host = VstHost::load(ORBIVOX_VST_PLUGIN_PATH, VstHost::Options{}, error);
        ASSERT_NE(host, nullptr) << error;
        ASSERT_TRUE(host->effect()->flags & effFlagsHasEditor);
        ERect* rect = nullptr;
        host->dispatch(effEditGetRect, 0, 0, &rect);
        ASSERT_NE(rect, nullptr);
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
        window = std::make_unique<X11HostWindow>(display->name().c_str(), width, height, "test host");
        ASSERT_TRUE(window->isOpen());
    }
    void TearDown() override {
        if (host && editorOpen)
            host->dispatch(effEditClose);
        if (host && !host->errors().empty()) {
            ADD_FAILURE() << host->errors().front();
        }
        host.reset();
        window.reset();
    }
    void openEditor() {
        ASSERT_EQ(host->dispatch(effEditOpen, 0, 0, window->parentHandle()), 1);
        editorOpen = true;
        idle();
    }
    // The host's idle ticks, with time for the server to pass the events on.
    void idle(int rounds = 6) {
        for (int i = 0; i < rounds; ++i) {
            window->sync();
            host->dispatch(effEditIdle);
            usleep(3000);
        }
    }

    static VirtualDisplay* display;
    std::unique_ptr<VstHost> host;
    std::unique_ptr<X11HostWindow> window;
    int width = 0;
    int height = 0;
    bool editorOpen = false;
};

VirtualDisplay* X11EditorTest::display = nullptr;

TEST_F(X11EditorTest, OpensOneChildWindowInTheHostsWindowAndClosesIt) {
    EXPECT_EQ(window->childCount(), 0);
    openEditor();
    EXPECT_EQ(window->childCount(), 1);
    host->dispatch(effEditClose);
    editorOpen = false;
    window->sync();
    EXPECT_EQ(window->childCount(), 0);
    openEditor(); // and again
    EXPECT_EQ(window->childCount(), 1);
}

TEST_F(X11EditorTest, AHostThatDestroysItsWindowFirstCanStillIdleAndClose) {
    openEditor();
    ASSERT_TRUE(window->click(281, 231)); // an event still queued for the window
    window->destroyParent();
    idle();
    host->dispatch(effEditClose);
    editorOpen = false;
    // The editor opens again into a new window.
    window = std::make_unique<X11HostWindow>(display->name().c_str(), width, height, "second");
    openEditor();
    EXPECT_EQ(window->childCount(), 1);
}

TEST_F(X11EditorTest, ClickingTheMuteButtonMutesTheSelectedSource) {
    openEditor();
    ASSERT_EQ(host->getParameter(kVstParamSrcMute), 0.0f);
    ASSERT_TRUE(window->click(281, 231));
    idle();
    EXPECT_EQ(host->getParameter(kVstParamSrcMute), 1.0f);
    ASSERT_TRUE(window->click(281, 231));
    idle();
    EXPECT_EQ(host->getParameter(kVstParamSrcMute), 0.0f);
}

TEST_F(X11EditorTest, DraggingTheMasterSliderSetsTheMasterGain) {
    host->setParameter(kVstParamMasterGain, 0.5f);
    openEditor();
    // From the middle of the travel, away from the handle (a jump), down to the bottom end.
    ASSERT_TRUE(window->drag(633, 350, 633, 400));
    idle();
    EXPECT_EQ(host->getParameter(kVstParamMasterGain), 0.0f);
}

TEST_F(X11EditorTest, TheWheelTurnsAHiddenLfeKnobIntoView) {
    host->setParameter(kVstParamLfeGain, 0.7f);
    openEditor();                            // stereo mixdown: the LFE group is hidden
    ASSERT_TRUE(window->click(535, 302, 4)); // wheel up over the LFE gain knob
    idle();
    EXPECT_EQ(host->getParameter(kVstParamLfeGain), 0.0f);
}

TEST_F(X11EditorTest, TheFormatMenuIsARealPopupWindow) {
    ASSERT_TRUE(host->setSpeakerArrangement(2, 6));
    openEditor();
    std::thread user(pickFromPopupMenu, display->name(), 9); // "5.1-ch ITU"
    ASSERT_TRUE(window->click(500, 138));
    idle(); // the editor runs the menu inside this idle until the entry is clicked
    user.join();
    idle();
    EXPECT_EQ(host->getParameter(kVstParamOutputMode), (9 + 0.5f) / 12.0f);
    char text[64] = {};
    host->dispatch(effGetParamDisplay, kVstParamOutputMode, 0, text);
    EXPECT_STREQ(text, "5.1 ITU");
}

TEST_F(X11EditorTest, TheWindowShowsTheScreen) {
    openEditor();
    const std::string path = ::testing::TempDir() + "/x11_editor.png";
    ASSERT_TRUE(window->saveEditorPng(path, width, height));
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(shot), width);
    // Count the distinct colours in the window: a drawn screen has many, an empty window one.
    cairo_surface_flush(shot);
    const uint8_t* data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    std::vector<uint32_t> seen;
    for (int y = 0; y < height; y += 7)
        for (int x = 0; x < width; x += 7) {
            const uint32_t p = reinterpret_cast<const uint32_t*>(data + stride * y)[x] & 0xFFFFFFu;
            if (std::find(seen.begin(), seen.end(), p) == seen.end())
                seen.push_back(p);
        }
    EXPECT_GT(seen.size(), 50u);
    cairo_surface_destroy(shot);
    std::filesystem::remove(path);
}

} // namespace
} // namespace orbivox::host
