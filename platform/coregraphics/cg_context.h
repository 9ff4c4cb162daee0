// Stand-in for the CoreGraphics drawing services the Audio Unit editor uses: images decoded from PNG,
// bitmap contexts on off-screen surfaces, transforms, rectangle and mask clipping, fills and text.
// Coordinates are CoreGraphics' own: the origin is the lower-left corner and y grows upwards.
#pragma once

#include <cstddef>
#include <cstdint>

typedef float CGFloat;

struct CGPoint {
    CGFloat x;
    CGFloat y;
};
struct CGSize {
    CGFloat width;
    CGFloat height;
};
struct CGRect {
    CGPoint origin;
    CGSize size;
};

inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    return CGRect{{x, y}, {width, height}};
}

typedef struct CGDataProvider* CGDataProviderRef;
typedef struct CGImage* CGImageRef;
typedef struct CGContext* CGContextRef;

enum CGColorRenderingIntent { kCGRenderingIntentDefault = 0 };
enum CGTextEncoding { kCGEncodingMacRoman = 0 };

// Data providers: a file's bytes, read at creation. Null when the file cannot be read.
CGDataProviderRef CGDataProviderCreateWithFilename(const char* path);
void CGDataProviderRelease(CGDataProviderRef provider);

// Images are reference counted; a PNG that does not decode gives null.
CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat* decode,
                                            bool shouldInterpolate, CGColorRenderingIntent intent);
// A sub-image (copied pixels) of the rectangle given in the image's own top-down pixel coordinates.
CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect);
CGImageRef CGImageRetain(CGImageRef image);
void CGImageRelease(CGImageRef image);
size_t CGImageGetWidth(CGImageRef image);  // 0 for null
size_t CGImageGetHeight(CGImageRef image); // 0 for null

// A bitmap context on a fresh transparent 32-bit ARGB surface.
CGContextRef CGBitmapContextCreate(size_t width, size_t height);
void CGContextRelease(CGContextRef context);
size_t CGBitmapContextGetWidth(CGContextRef context);
size_t CGBitmapContextGetHeight(CGContextRef context);
// Pixel at column x, row y counted from the top, as non-premultiplied 0xAARRGGBB; 0 outside the surface.
uint32_t CGBitmapContextGetPixel(CGContextRef context, size_t x, size_t y);
// Writes the surface as a PNG file; false when it cannot be written.
bool CGBitmapContextWritePNG(CGContextRef context, const char* path);
// An image holding a copy of the context's current pixels.
CGImageRef CGBitmapContextCreateImage(CGContextRef context);

void CGContextSaveGState(CGContextRef context);
void CGContextRestoreGState(CGContextRef context);
void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty);
void CGContextRotateCTM(CGContextRef context, CGFloat angle); // radians, counter-clockwise
void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy);
void CGContextClipToRect(CGContextRef context, CGRect rect);
// Restricts drawing to the mask image stretched over rect, until the matching restore: each pixel
// passes in proportion to the mask's luminance times its alpha.
void CGContextClipToMask(CGContextRef context, CGRect rect, CGImageRef mask);

// Draws the image upright, scaled to fill rect. A null image draws nothing.
void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image);

void CGContextSetRGBFillColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
void CGContextFillRect(CGContextRef context, CGRect rect);

void CGContextSelectFont(CGContextRef context, const char* name, CGFloat size, CGTextEncoding encoding);
// Draws text with its baseline starting at (x, y), upright, in the fill colour.
void CGContextShowTextAtPoint(CGContextRef context, CGFloat x, CGFloat y, const char* text, size_t length);
// Advance width of the text in the selected font (an addition of this stand-in, for centring text).
CGFloat CGContextGetTextWidth(CGContextRef context, const char* text, size_t length);
