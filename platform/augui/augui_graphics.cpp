/*
 * Loads PNG pictures from the bundle's resources and draws them into top-down pixel rectangles of
 * a bottom-up Core Graphics context. A constructor decodes the file once and cuts it into frames;
 * the draw methods turn a value into a frame number, a handle position or an angle and fetch the
 * frame through getFrame. The bundle identifier is one string shared by all pictures and read
 * during construction, so it must be set before the first picture is built; a later change leaves
 * existing pictures as they are.
 */
#include "caugui.h"

#include <algorithm>
#include <cmath>

namespace {

// A function-local static is built on first use, so the string is ready even for a caller that
// runs during static initialisation.
std::string& bundleIdentifier() {
    static std::string identifier;
    return identifier;
}

// The caller owns the returned image and must release it; null means that the resource was not
// found or not decoded.
CGImageRef loadPNG(const std::string& file) {
    const std::string path = FindBundleResource(bundleIdentifier().c_str(), file.c_str());
    if (path.empty())
        return nullptr;
    CGDataProviderRef provider = CGDataProviderCreateWithFilename(path.c_str());
    CGImageRef image = CGImageCreateWithPNGDataProvider(provider, nullptr, false, kCGRenderingIntentDefault);
    // The image keeps its own reference to the provider, so this one can go at once.
    CGDataProviderRelease(provider);
    return image;
}

// The rectangle in the context's bottom-up coordinates.
CGRect toContext(const eRect& r, UInt32 portHeight) {
    // Subtracting the height as well gives the bottom edge, which is the origin here: with a port
    // 200 high, y 10 and h 30 give 160.
    return CGRectMake(static_cast<CGFloat>(r.x), static_cast<CGFloat>(portHeight) - r.y - r.h,
                      static_cast<CGFloat>(r.w), static_cast<CGFloat>(r.h));
}

constexpr double kTwoPi = 6.283185307179586;

// Draws the image into rect turned counter-clockwise by the turns about rect's centre moved by the
// offsets (x to the right, y downwards).
void drawTurned(CGContextRef context, CGRect rect, CGImageRef image, double turns, SInt32 xOffset,
                SInt32 yOffset) {
    const CGFloat cx = rect.origin.x + rect.size.width / 2 + static_cast<CGFloat>(xOffset);
    // The offset counts downwards but context y grows upwards, hence the minus.
    const CGFloat cy = rect.origin.y + rect.size.height / 2 - static_cast<CGFloat>(yOffset);
    CGContextSaveGState(context);
    // Moves the centre to the origin, rotates, then moves back, so the centre stays fixed. The
    // saved state keeps the turn from leaking into later drawing.
    CGContextTranslateCTM(context, cx, cy);
    CGContextRotateCTM(context, static_cast<CGFloat>(kTwoPi * turns));
    CGContextTranslateCTM(context, -cx, -cy);
    CGContextDrawImage(context, rect, image);
    CGContextRestoreGState(context);
}

} // namespace

CAUGuiGraphic::CAUGuiGraphic(const char* file) : CAUGuiGraphic(file, 1, 0) {}

CAUGuiGraphic::CAUGuiGraphic(const char* file, int frames, int offset)
    : fileName(file != nullptr ? file : ""), frameOffset(offset) {
    setType(kCAUGuiGraphicTag);
    image = loadPNG(fileName);
    if (image == nullptr)
        return;
    const size_t width = CGImageGetWidth(image);
    const size_t height = CGImageGetHeight(image);
    const size_t count = frames > 1 ? static_cast<size_t>(frames) : 1;
    // Integer division drops leftover rows: an image 103 high with 4 frames gives frames of 25,
    // and the bottom 3 rows are never shown.
    const size_t frameHeight = height / count;
    // A strip with fewer rows than frames falls back to the whole image as its single frame.
    if (count == 1 || frameHeight == 0) {
        // The extra retain gives the frame list its own reference, because the destructor releases
        // both the list's entries and the image.
        frameImages.push_back(CGImageRetain(image));
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        frameImages.push_back(CGImageCreateWithImageInRect(
            image, CGRectMake(0, static_cast<CGFloat>(i * frameHeight), static_cast<CGFloat>(width),
                              static_cast<CGFloat>(frameHeight))));
    }
}

CAUGuiGraphic::~CAUGuiGraphic() {
    for (CGImageRef frame : frameImages)
        CGImageRelease(frame);
    CGImageRelease(image);
}

UInt32 CAUGuiGraphic::getWidth() const {
    return static_cast<UInt32>(CGImageGetWidth(image));
}

UInt32 CAUGuiGraphic::getHeight() const {
    // Frames share one height, so the first one stands for all; with a plain picture it is the
    // full image height.
    return frameImages.empty() ? 0 : static_cast<UInt32>(CGImageGetHeight(frameImages.front()));
}

CGImageRef CAUGuiGraphic::getFrame(int index) const {
    if (frameImages.empty())
        return nullptr;
    const int count = static_cast<int>(frameImages.size());
    // Adding count before the second remainder keeps negative sums in range: with 4 frames, a sum
    // of -1 becomes 3 and a sum of 5 becomes 1.
    index = ((index + frameOffset) % count + count) % count;
    return frameImages[static_cast<size_t>(index)];
}

void CAUGuiGraphic::drawFrame(CGContextRef context, UInt32 portHeight, const eRect& r, int frame) {
    CGContextDrawImage(context, toContext(r, portHeight), getFrame(frame));
}

void CAUGuiGraphic::draw(CGContextRef context, UInt32 portHeight, const eRect* r, float value) {
    if (r == nullptr || image == nullptr)
        return;
    const int last = getFrames() - 1;
    // NaN is caught first because fmax and fmin would drop it and return a bound instead.
    const float v = std::isnan(value) ? 0.0f : std::fmin(std::fmax(value, 0.0f), 1.0f);
    // Rounds to the nearest frame: with 5 frames, 0.6 gives 2.4 and shows frame 2. A plain picture
    // has last 0 and thus always frame 0.
    drawFrame(context, portHeight, *r, static_cast<int>(std::lround(v * static_cast<float>(last))));
}

void CAUGuiGraphic::setBundleIdentifier(const char* identifier) {
    bundleIdentifier() = identifier != nullptr ? identifier : "";
}

const std::string& CAUGuiGraphic::getBundleIdentifier() {
    return bundleIdentifier();
}

CAUGuiCroppingImage::CAUGuiCroppingImage(const char* file, SInt32 x, SInt32 y, int dir, int st)
    : CAUGuiGraphic(file), xOffset(x), yOffset(y), direction(dir), style(st) {}

void CAUGuiCroppingImage::draw(CGContextRef context, UInt32 portHeight, const eRect* r, float value) {
    if (r == nullptr || getImage() == nullptr)
        return;
    const float v = std::isnan(value) ? 0.0f : std::fmin(std::fmax(value, 0.0f), 1.0f);
    const SInt32 width = static_cast<SInt32>(getWidth());
    const SInt32 height = static_cast<SInt32>(getHeight());
    // With style 1 the value's point travels between the rectangle's ends less a margin of 8 pixels.
    const SInt32 margin = style == 1 ? 8 : 0;
    // The handle keeps its image size and is not scaled to the rectangle; only its position
    // follows the value.
    eRect placed(r->x + xOffset, r->y + yOffset, width, height);
    if (direction == 2) {
        const SInt32 travel = std::max(0, r->h - 2 * margin);
        // Top-down y shrinks as the value grows, so the fraction is reversed: for a height of 100
        // with style 1, travel is 84 and 0.25 gives 8 + 63 = 71.
        placed.y += margin + static_cast<SInt32>(std::lround((1.0f - v) * static_cast<float>(travel)));
    } else {
        const SInt32 travel = std::max(0, r->w - 2 * margin);
        placed.x += margin + static_cast<SInt32>(std::lround(v * static_cast<float>(travel)));
    }
    CGContextSaveGState(context);
    // Clips to the control's rectangle, not the handle's, so parts hanging over the edge are cut
    // off.
    CGContextClipToRect(context, toContext(*r, portHeight));
    drawFrame(context, portHeight, placed, 0);
    CGContextRestoreGState(context);
}

CAUGuiSpinImage::CAUGuiSpinImage(const char* file, float s, float e, SInt32 x, SInt32 y, bool back)
    : CAUGuiGraphic(file), start(s), end(e), xOffset(x), yOffset(y), turnBack(back) {}

void CAUGuiSpinImage::draw(CGContextRef context, UInt32 portHeight, const eRect* r, float value) {
    draw(context, portHeight, r, value, xOffset, yOffset);
}

void CAUGuiSpinImage::draw(CGContextRef context, UInt32 portHeight, const eRect* r, float value, SInt32 xOff,
                           SInt32 yOff) {
    if (r == nullptr || getImage() == nullptr || std::isnan(value))
        return;
    const float fraction = turnBack ? 1.0f - value : value;
    // The value is not clamped, so one outside 0 to 1 turns past the end angles. With start 0, end
    // 0.75 and turnBack, 0.25 becomes 0.75 and gives 0.5625 turns.
    const double turns = start + fraction * (end - start);
    drawTurned(context, toContext(*r, portHeight), getFrame(0), -turns, xOff, yOff); // clockwise
}

CAUGuiMultiSpin::CAUGuiMultiSpin(const char* file, float s, float e, SInt32 x, SInt32 y, int frames,
                                 int offset)
    : CAUGuiGraphic(file, frames, offset), start(s), end(e), xOffset(x), yOffset(y) {}

void CAUGuiMultiSpin::draw(CGContextRef context, UInt32 portHeight, const eRect* r, float value) {
    // Without a second value the strip stays at frame index 0, before the frame offset is added.
    draw(context, portHeight, r, value, 0.0f);
}

void CAUGuiMultiSpin::draw(CGContextRef context, UInt32 portHeight, const eRect* r, float fraction,
                           float second) {
    if (r == nullptr || getImage() == nullptr || std::isnan(fraction))
        return;
    const float s = std::isnan(second) ? 0.0f : std::fmin(std::fmax(second, 0.0f), 1.0f);
    // Truncates, unlike the rounding in CAUGuiGraphic::draw: with 4 frames, 0.99 gives 2.97 and
    // shows frame 2, so the last frame needs a full 1.0.
    const int frame = static_cast<int>(static_cast<float>(getFrames() - 1) * s);
    const double turns = start + fraction * (end - start);
    drawTurned(context, toContext(*r, portHeight), getFrame(frame), turns, xOffset, yOffset);
}
