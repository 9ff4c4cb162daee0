/*
 * Draws small generated PNG files through the picture classes into a 9 x 9 bitmap and checks
 * single pixels. Before each fixture test the files are written, their folder is registered for a
 * bundle identifier and that identifier is made the current one, since pictures are found by name
 * alone. The identifier is static state shared by the picture classes, so a test may change it and
 * the next SetUp puts it back. Where pixels of an earlier drawing would spoil a check, the test
 * swaps in a fresh context, which TearDown then releases.
 */
#include "caugui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kBundle = "com.example.augui.test";

// Drops the top byte so that only the colour is compared. Checks for an untouched pixel use the
// whole value instead, which must be 0.
uint32_t rgb(uint32_t pixel) {
    return pixel & 0xffffff;
}

// A bundle folder with test pictures: a 2 x 6 strip of three frames (red, green, blue from the top)
// and a 9 x 9 picture with a white mark in its top middle.
class PictureFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() / ("augui_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        CGContextRef strip = CGBitmapContextCreate(2, 6);
        const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int frame = 0; frame < 3; ++frame) {
            CGContextSetRGBFillColor(strip, colours[frame][0], colours[frame][1], colours[frame][2], 1);
            // Fill rectangles count y upwards from the bottom, so frame 0 goes to y 4 to be the
            // top one and frame 2 goes to y 0.
            CGContextFillRect(strip, CGRectMake(0, static_cast<CGFloat>(4 - 2 * frame), 2, 2));
        }
        CGBitmapContextWritePNG(strip, (folder / "strip.png").c_str());
        CGContextRelease(strip);
        CGContextRef mark = CGBitmapContextCreate(9, 9);
        CGContextSetRGBFillColor(mark, 1, 1, 1, 1);
        // One pixel wide in the centre column and three high, reaching the top edge. A quarter
        // turn about the centre puts it in the middle row, at columns 6 to 8 or 0 to 2.
        CGContextFillRect(mark, CGRectMake(4, 6, 1, 3));
        CGBitmapContextWritePNG(mark, (folder / "mark.png").c_str());
        CGContextRelease(mark);
        RegisterBundleResourceFolder(kBundle, folder.c_str());
        CAUGuiGraphic::setBundleIdentifier(kBundle);
        context = CGBitmapContextCreate(9, 9);
    }
    void TearDown() override {
        CGContextRelease(context);
        std::filesystem::remove_all(folder);
    }
    // Here y counts downwards from the top row, the opposite of the fill rectangles in SetUp.
    uint32_t at(int x, int y) { return CGBitmapContextGetPixel(context, x, y); }
    std::filesystem::path folder;
    CGContextRef context = nullptr;
    const eRect whole{0, 0, 9, 9};
};

TEST_F(PictureFixture, FilmStripShowsTheFrameOfTheValue) {
    CAUGuiGraphic strip("strip.png", 3, 0);
    EXPECT_EQ(strip.getFrames(), 3);
    EXPECT_EQ(strip.getWidth(), 2u);
    EXPECT_EQ(strip.getHeight(), 2u);
    // The strip's 6 rows make three frames 2 high. Values beyond 0 to 1 are held at the first or
    // last frame. The frames are opaque, so each drawing covers the one before.
    const std::pair<float, uint32_t> cases[] = {
        {0.0f, 0xff0000}, {0.5f, 0x00ff00}, {1.0f, 0x0000ff}, {-3.0f, 0xff0000}, {7.0f, 0x0000ff}};
    for (const auto& [value, colour] : cases) {
        strip.draw(context, 9, &whole, value);
        EXPECT_EQ(rgb(at(4, 4)), colour) << value;
    }
    // With 1 as the last argument the choice starts one frame later, so value 0 shows green
    // instead of red.
    CAUGuiGraphic shifted("strip.png", 3, 1);
    shifted.draw(context, 9, &whole, 0.0f);
    EXPECT_EQ(rgb(at(4, 4)), 0x00ff00u);
}

TEST_F(PictureFixture, MissingPictureDrawsNothingAndMeasuresZero) {
    CAUGuiGraphic missing("nothing.png");
    EXPECT_EQ(missing.getImage(), nullptr);
    EXPECT_EQ(missing.getWidth(), 0u);
    EXPECT_EQ(missing.getHeight(), 0u);
    missing.draw(context, 9, &whole, 0.5f);
    CAUGuiSpinImage spin("nothing.png", 0, 1, 0, 0, false);
    spin.draw(context, 9, &whole, 0.5f);
    EXPECT_EQ(at(4, 4), 0u);
    // Covers the other way to fail: the file exists, but no folder is registered for this
    // identifier.
    CAUGuiGraphic::setBundleIdentifier("com.example.unknown");
    CAUGuiGraphic unknownBundle("mark.png");
    EXPECT_EQ(unknownBundle.getImage(), nullptr);
}

TEST_F(PictureFixture, SpinTurnsClockwiseAndMultiSpinCounterClockwise) {
    // The range ends at half a turn, so value 0.5 gives 0.5 x 0.5, a quarter turn.
    CAUGuiSpinImage spin("mark.png", 0.0f, 0.5f, 0, 0, false);
    spin.draw(context, 9, &whole, 0.5f); // a quarter turn clockwise: the mark points right
    EXPECT_EQ(rgb(at(7, 4)), 0xffffffu);
    EXPECT_EQ(at(1, 4), 0u);
    // The first mark would still be at the right and fail the last check, so the second drawing
    // starts on an empty context.
    CGContextRelease(context);
    context = CGBitmapContextCreate(9, 9);
    CAUGuiMultiSpin multi("mark.png", 0.0f, 1.0f, 0, 0, 1, 0);
    multi.draw(context, 9, &whole, 0.25f, 0.0f); // a quarter turn counter-clockwise: left
    EXPECT_EQ(rgb(at(1, 4)), 0xffffffu);
    EXPECT_EQ(at(7, 4), 0u);
}

TEST_F(PictureFixture, MultiSpinFramePicksBySecondValue) {
    CAUGuiMultiSpin multi("strip.png", 0.0f, 1.0f, 0, 0, 3, 0);
    // The frame number is cut down, not rounded: 0.99 x 2 is 1.98 and gives frame 1, and only a
    // full 1.0 reaches frame 2.
    const std::pair<float, uint32_t> cases[] = {{0.0f, 0xff0000}, {0.99f, 0x00ff00}, {1.0f, 0x0000ff}};
    for (const auto& [second, colour] : cases) {
        multi.draw(context, 9, &whole, 0.0f, second);
        EXPECT_EQ(rgb(at(4, 4)), colour) << second;
    }
}

TEST_F(PictureFixture, CroppingHandleTravelsInsideItsRectangle) {
    CAUGuiCroppingImage handle("strip.png", 0, 0, 2, 0);
    const eRect track(0, 0, 9, 9);
    handle.draw(context, 9, &track, 1.0f); // the top of the travel
    EXPECT_EQ(rgb(at(0, 0)), 0xff0000u);
    CGContextRelease(context);
    context = CGBitmapContextCreate(9, 9);
    handle.draw(context, 9, &track, 0.5f); // half way down, the rest cropped at the rectangle's bottom
    // Red at row 5 and green at row 8 put the strip's top at row 5: red fills rows 5 and 6, green
    // 7 and 8, and blue would start at row 9, outside the rectangle.
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(rgb(at(0, 5)), 0xff0000u);
    EXPECT_EQ(rgb(at(0, 8)), 0x00ff00u);
}

TEST(ERect, ContainsAndOffset) {
    eRect r(10, 20, 5, 4);
    EXPECT_TRUE(r.contains(10, 20));
    // The right edge is outside: x 10 with width 5 covers 10 to 14. Moving the rectangle changes
    // its origin and keeps its size.
    EXPECT_FALSE(r.contains(15, 20));
    r.offset(-10, 5);
    EXPECT_EQ(r, eRect(0, 25, 5, 4));
}

} // namespace
