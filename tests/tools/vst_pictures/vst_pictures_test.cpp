// The picture generator: every picture of the editor's table, at its size and frame layout, the same bytes
// on every run, and button pictures whose two states differ.
#include "bitmap_file.h"
#include "editor_pictures.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace orbivox {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so two absent files would compare equal;
// the caller loads the picture of run a first, which rules that out.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PicturesTest : public ::testing::Test {
protected:
    // Runs the generator twice before each test, into folders a and b, so that one run can be
    // compared with the other. The process id in the folder name keeps test processes running at
    // the same time apart. A failed run is a fatal failure: the test body is skipped, but TearDown
    // still removes the folder.
    void SetUp() override {
        root = fs::path(::testing::TempDir()) / ("vst_pictures_" + std::to_string(::getpid()));
        for (const char* run : {"a", "b"}) {
            fs::create_directories(root / run);
            const std::string command = std::string(VST_PICTURES_PROGRAM) + " " + (root / run).string();
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(PicturesTest, EveryPictureHasItsSizeAndIsReproducible) {
    size_t files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(root / "a")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 18u); // the background and 18 loads at opening, two of them the same file
    for (const EditorPicture& p : kEditorPictures) {
        SCOPED_TRACE(p.fileName);
        const fs::path a = root / "a" / p.fileName;
        cairo_surface_t* s = loadPictureFile(a.string());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(cairo_image_surface_get_width(s), p.width);
        EXPECT_EQ(cairo_image_surface_get_height(s), p.height);
        // Frames share the height equally, so a remainder would leave rows that belong to no
        // frame.
        EXPECT_EQ(p.height % p.frameCount, 0);
        cairo_surface_destroy(s);
        EXPECT_EQ(contents(a), contents(root / "b" / p.fileName));
    }
    EXPECT_EQ(kEditorPictures[kPicFormats].frameHeight(), 237);
    EXPECT_EQ(kEditorPictures[kPicKnobPointer].frameHeight(), 168);
    EXPECT_EQ(kEditorPictures[kPicGrayKnob].frameHeight(), 61);
    EXPECT_EQ(kEditorPictures[kPicSubKnob].frameCount, 136);
}

TEST_F(PicturesTest, ButtonsShowOffAboveADifferentOn) {
    for (EditorPictureSlot slot : {kPicMuteButton, kPicSoloButton, kPicSyncButton, kPicDcButton}) {
        const EditorPicture& p = kEditorPictures[slot];
        cairo_surface_t* s = loadPictureFile((root / "a" / p.fileName).string());
        ASSERT_NE(s, nullptr);
        const uint8_t* d = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        const int half = p.height / 2;
        int differing = 0;
        // Compares row y of the upper half with row y of the lower half. The stride is in bytes,
        // so the row address is worked out before the cast to 32-bit pixels.
        for (int y = 0; y < half; ++y)
            for (int x = 0; x < p.width; ++x)
                differing += reinterpret_cast<const uint32_t*>(d + stride * y)[x] !=
                             reinterpret_cast<const uint32_t*>(d + stride * (y + half))[x];
        // More than a quarter of one state's pixels must differ: in a picture 40 wide and 20 high,
        // half is 10 and at least 101 of the 400 pixels.
        EXPECT_GT(differing, p.width * half / 4) << p.fileName;
        cairo_surface_destroy(s);
    }
}

} // namespace
} // namespace orbivox
