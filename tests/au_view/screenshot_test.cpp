/*
 * Draws the window into a bitmap and judges the screen by single pixels or counts of them, where
 * the other tests ask the controls for their state. The format and spread tests set parameters
 * through hostSets() first and then sample points where a loudspeaker, a text or the spread
 * picture should appear. The last two tests write a PNG, read it back and remove it.
 */
#include "view_fixture.h"

#include "editor_commands.h"
#include "speaker_layouts.h"

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace orbivox::test {
namespace {

// The pixel holds red, green and blue in its low 24 bits. 0x20C0F0 passes with 32, 192 and 240,
// while white fails because its red is 255.
bool isSpeakerCyan(uint32_t pixel) {
    const uint32_t r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
    return b > 180 && g > 140 && r < 120;
}

class ScreenshotTest : public ViewFixture {
protected:
    // Where the loudspeaker drawn for an angle shows its woofer.
    ScreenPoint speakerAt(int degrees) const {
        // Angles run counterclockwise from straight up, around (140, 158). For 90 degrees x is 140
        // - 99.5 = 40.5, rounded to 41, and y stays 158.
        const double a = degrees * 3.141592653589793 / 180.0;
        return {static_cast<short>(std::lround(140 - 99.5 * std::sin(a))),
                static_cast<short>(std::lround(158 - 99.5 * std::cos(a)))};
    }
    // Bright text pixels in a display's inner rectangle.
    int textPixels(const eRect& r) {
        int count = 0;
        for (SInt32 y = r.y; y < r.y + r.h; ++y) {
            // Red alone is tested, with 180 as the limit for bright.
            for (SInt32 x = r.x; x < r.x + r.w; ++x)
                count += ((pixel(static_cast<short>(x), static_cast<short>(y)) >> 16) & 0xff) > 180 ? 1 : 0;
        }
        return count;
    }
};

TEST_F(ScreenshotTest, ShowsTheLoudspeakersOfTheCurrentFormat) {
    open();
    for (uint32_t format : {0u, 11u, 15u, 14u}) {
        SCOPED_TRACE("format " + std::to_string(format));
        hostSets(kParamOutputFormat, static_cast<Float32>(format));
        const SpeakerLayout& layout = kSpeakerLayouts[format];
        // Probes empty places too, so a loudspeaker left over from the previous format fails. Only
        // multiples of five degrees are looked at.
        for (int degrees = 0; degrees < 360; degrees += 5) {
            bool present = false;
            for (uint32_t i = 0; i < layout.numSpeakers; ++i)
                present = present || layout.angleDegrees[i] == degrees;
            const ScreenPoint at = speakerAt(degrees);
            EXPECT_EQ(isSpeakerCyan(pixel(at.x, at.y)), present) << degrees << " degrees";
        }
    }
}

TEST_F(ScreenshotTest, LfeControlsShowOnlyForLfeFormats) {
    open();
    // The inner rectangle shared by rows 15 and 16, the live display and its look-alike.
    const eRect cutoffText(406, 250, 61, 11);
    hostSets(kParamOutputFormat, 2.0f);
    EXPECT_EQ(textPixels(cutoffText), 0); // the look-alike shows a blank
    hostSets(kParamOutputFormat, 9.0f);
    EXPECT_GT(textPixels(cutoffText), 20); // "180.00"
}

TEST_F(ScreenshotTest, BinauralShowsNoSpread) {
    open();
    hostSets(kParamSpreadAmount, 1.0f);
    const uint32_t spreadShown = pixel(140, 210) & 0xff;
    hostSets(kParamOutputFormat, 1.0f);
    // The spread parameter is still 1.0 here, so the format alone has to hide it.
    const uint32_t binaural = pixel(140, 210) & 0xff;
    hostSets(kParamOutputFormat, 0.0f);
    hostSets(kParamSpreadAmount, 0.0f);
    const uint32_t noSpread = pixel(140, 210) & 0xff;
    // The margin of 15 in the blue channel asks for a visible difference, not a rounding one.
    EXPECT_GT(spreadShown, binaural + 15);
    EXPECT_EQ(binaural, noSpread);
}

TEST_F(ScreenshotTest, LastStripFrameOnlyAtFullSpread) {
    // Frame 35 (spread 0.99) leaves a gap of a few degrees opposite the source, frame 36 (1.0) none.
    open();
    // The strip has 37 frames, 0 to 36: 0.99 x 36 = 35.64 is cut to 35, where rounding would
    // already give 36.
    hostSets(kParamSpreadAmount, 0.99f);
    const uint32_t almost = pixel(kDialCentre.x, kDialCentre.y + 60) & 0xff;
    hostSets(kParamSpreadAmount, 1.0f);
    const uint32_t full = pixel(kDialCentre.x, kDialCentre.y + 60) & 0xff;
    EXPECT_GT(full, almost + 15);
}

TEST_F(ScreenshotTest, SavesThePngAtTheScreenSize) {
    open();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("au_view_" + std::to_string(getpid()) + ".png")).string();
    ASSERT_TRUE(session.saveScreenshot(path));
    CGDataProviderRef provider = CGDataProviderCreateWithFilename(path.c_str());
    CGImageRef image = CGImageCreateWithPNGDataProvider(provider, nullptr, false, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    EXPECT_EQ(CGImageGetWidth(image), 672u);
    EXPECT_EQ(CGImageGetHeight(image), 440u);
    CGImageRelease(image);
    std::filesystem::remove(path);
}

TEST(EditorCommand, WritesTheScreenAfterTheChosenFormats) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("au_editor_" + std::to_string(getpid()) + ".png"))
            .string();
    host::EditorOptions options;
    options.build = "au";
    // Applied in order, so the picture must show the last one, 15.
    options.formats = {1, 15};
    options.outputPath = path;
    ASSERT_EQ(host::runAuEditor(options), 0);
    CGDataProviderRef provider = CGDataProviderCreateWithFilename(path.c_str());
    CGImageRef image = CGImageCreateWithPNGDataProvider(provider, nullptr, false, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 672u);
    // The octaphonic picture: a loudspeaker straight to the left of the listener.
    CGContextRef context = CGBitmapContextCreate(672, 440);
    CGContextDrawImage(context, CGRectMake(0, 0, 672, 440), image);
    // The point speakerAt() gives for 90 degrees.
    EXPECT_TRUE(isSpeakerCyan(CGBitmapContextGetPixel(context, 41, 158)));
    CGContextRelease(context);
    CGImageRelease(image);
    std::filesystem::remove(path);

    options.outputs = 2;
    EXPECT_EQ(host::runAuEditor(options), 1); // 8-ch Oct is not offered for two outputs
}

} // namespace
} // namespace orbivox::test
