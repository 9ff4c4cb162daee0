/*
 * Checks the drawing layer by painting into small bitmap contexts and reading single pixels back.
 * The drawing calls take a bottom-up y, while CGBitmapContextGetPixel counts its rows from the
 * top, and several expectations rest on that difference. The image tests get their picture from a
 * fixture that paints it, writes it as PNG and decodes it again; the other tests build what they
 * need themselves.
 */
#include "cg_context.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// A pixel is packed as 0xAARRGGBB. The shift on an unsigned value brings in zeros, so no mask is
// needed here: 0xFF0000FF gives 255.
uint32_t alpha(uint32_t pixel) {
    return pixel >> 24;
}
uint32_t red(uint32_t pixel) {
    return (pixel >> 16) & 0xff;
}
uint32_t blue(uint32_t pixel) {
    return pixel & 0xff;
}

// A 4 x 2 image: top row red, bottom row blue, written through a context and read back as PNG.
class ImageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps test programs that run at the same time from writing to one file.
        path = "/tmp/cg_test_" + std::to_string(getpid()) + ".png";
        CGContextRef source = CGBitmapContextCreate(4, 2);
        CGContextSetRGBFillColor(source, 1, 0, 0, 1);
        CGContextFillRect(source, CGRectMake(0, 1, 4, 1)); // bottom-up: y 1 is the top row
        CGContextSetRGBFillColor(source, 0, 0, 1, 1);
        CGContextFillRect(source, CGRectMake(0, 0, 4, 1));
        // An ASSERT leaves SetUp at once. gtest then skips the test body but still calls TearDown.
        ASSERT_TRUE(CGBitmapContextWritePNG(source, path.c_str()));
        CGContextRelease(source);
        CGDataProviderRef provider = CGDataProviderCreateWithFilename(path.c_str());
        image = CGImageCreateWithPNGDataProvider(provider, nullptr, false, kCGRenderingIntentDefault);
        // The tests draw the image after this release, so it has to work without the caller's
        // reference to the provider.
        CGDataProviderRelease(provider);
        ASSERT_NE(image, nullptr);
    }
    void TearDown() override {
        CGImageRelease(image);
        std::remove(path.c_str());
    }
    std::string path;
    CGImageRef image = nullptr;
};

TEST_F(ImageFixture, DecodesSizeAndDrawsUpright) {
    EXPECT_EQ(CGImageGetWidth(image), 4u);
    EXPECT_EQ(CGImageGetHeight(image), 2u);
    CGContextRef context = CGBitmapContextCreate(8, 4);
    // The picture is drawn at twice its size, so each source row covers two rows here: rows 0 and
    // 1 are red, rows 2 and 3 blue.
    CGContextDrawImage(context, CGRectMake(0, 0, 8, 4), image);
    EXPECT_EQ(red(CGBitmapContextGetPixel(context, 3, 0)), 255u); // top row stays on top
    EXPECT_EQ(blue(CGBitmapContextGetPixel(context, 3, 3)), 255u);
    CGContextRelease(context);
}

TEST_F(ImageFixture, SubImageTakesTopDownRows) {
    // The crop rectangle counts from the top, unlike the fill rectangles in SetUp: y 1 is the blue
    // row here and was the red one there.
    CGImageRef bottom = CGImageCreateWithImageInRect(image, CGRectMake(0, 1, 4, 1));
    CGContextRef context = CGBitmapContextCreate(4, 1);
    CGContextDrawImage(context, CGRectMake(0, 0, 4, 1), bottom);
    EXPECT_EQ(blue(CGBitmapContextGetPixel(context, 0, 0)), 255u);
    CGContextRelease(context);
    CGImageRelease(bottom);
}

TEST(CoreGraphics, MissingOrBrokenFilesGiveNoImage) {
    EXPECT_EQ(CGDataProviderCreateWithFilename("/nonexistent/file.png"), nullptr);
    EXPECT_EQ(CGImageCreateWithPNGDataProvider(nullptr, nullptr, false, kCGRenderingIntentDefault), nullptr);
    EXPECT_EQ(CGImageGetWidth(nullptr), 0u);
    const std::string path = "/tmp/cg_broken_" + std::to_string(getpid()) + ".png";
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fputs("not a png", file);
    std::fclose(file);
    CGDataProviderRef provider = CGDataProviderCreateWithFilename(path.c_str());
    // This file exists and can be opened, so it is its content that has to be refused, at the
    // decoding step.
    EXPECT_EQ(CGImageCreateWithPNGDataProvider(provider, nullptr, false, kCGRenderingIntentDefault), nullptr);
    CGDataProviderRelease(provider);
    std::remove(path.c_str());
    CGContextDrawImage(nullptr, CGRectMake(0, 0, 1, 1), nullptr); // no crash
}

TEST(CoreGraphics, RotationIsCounterClockwiseOnScreen) {
    // A bar to the right of the centre, turned a quarter turn, ends up above it.
    CGContextRef context = CGBitmapContextCreate(20, 20);
    // The origin moves to the centre before the turn. In the other order the shift itself would be
    // turned, and the centre would land at (-10, 10), outside the bitmap.
    CGContextTranslateCTM(context, 10, 10);
    CGContextRotateCTM(context, 1.5707963f);
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    // The bar spans x 2 to 8 and y -1 to 1. The turn maps (x, y) to (-y, x), which puts it at x 9
    // to 11 and y 12 to 18 of the bitmap, that is rows 2 to 7 from the top. Unturned, it would
    // cover the pixel (15, 10) checked below.
    CGContextFillRect(context, CGRectMake(2, -1, 6, 2));
    EXPECT_EQ(alpha(CGBitmapContextGetPixel(context, 10, 4)), 255u); // row 4 from the top: above
    EXPECT_EQ(alpha(CGBitmapContextGetPixel(context, 15, 10)), 0u);
    CGContextRelease(context);
}

TEST(CoreGraphics, MaskPassesByLuminanceUntilRestore) {
    // Mask: left half white, right half black.
    CGContextRef maskContext = CGBitmapContextCreate(2, 1);
    CGContextSetRGBFillColor(maskContext, 1, 1, 1, 1);
    CGContextFillRect(maskContext, CGRectMake(0, 0, 1, 1));
    // The black half is opaque, so a mask that went by alpha would let it through. Only luminance
    // explains the empty pixel at column 8.
    CGContextSetRGBFillColor(maskContext, 0, 0, 0, 1);
    CGContextFillRect(maskContext, CGRectMake(1, 0, 1, 1));
    CGImageRef mask = CGBitmapContextCreateImage(maskContext);
    CGContextRelease(maskContext);

    CGContextRef context = CGBitmapContextCreate(10, 10);
    CGContextSaveGState(context);
    // The two mask pixels are stretched over ten columns, white over 0 to 4 and black over 5 to 9.
    // The checks at columns 1 and 8 keep away from the seam, where scaling may blend them.
    CGContextClipToMask(context, CGRectMake(0, 0, 10, 10), mask);
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    CGContextFillRect(context, CGRectMake(0, 0, 10, 10));
    CGContextRestoreGState(context);
    EXPECT_EQ(alpha(CGBitmapContextGetPixel(context, 1, 5)), 255u);
    EXPECT_EQ(alpha(CGBitmapContextGetPixel(context, 8, 5)), 0u);
    // After the restore the mask no longer applies.
    CGContextSetRGBFillColor(context, 0, 0, 1, 1);
    CGContextFillRect(context, CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(blue(CGBitmapContextGetPixel(context, 8, 5)), 255u);
    CGContextRelease(context);
    CGImageRelease(mask);
}

TEST(CoreGraphics, ClipToRectAndUnbalancedStatesAreSafe) {
    CGContextRef context = CGBitmapContextCreate(10, 10);
    CGContextSaveGState(context);
    CGContextClipToRect(context, CGRectMake(0, 0, 5, 10));
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    // The fill is wider than the clip: columns 0 to 4 take the colour, columns 5 to 9 stay empty.
    CGContextFillRect(context, CGRectMake(0, 0, 10, 10));
    CGContextRestoreGState(context);
    CGContextRestoreGState(context); // one too many: ignored
    EXPECT_EQ(alpha(CGBitmapContextGetPixel(context, 2, 2)), 255u);
    EXPECT_EQ(alpha(CGBitmapContextGetPixel(context, 7, 2)), 0u);
    EXPECT_EQ(CGBitmapContextGetPixel(context, 100, 100), 0u);
    CGContextSaveGState(context); // left open at release
    CGContextRelease(context);
    EXPECT_EQ(CGBitmapContextCreate(0, 10), nullptr);
}

} // namespace
