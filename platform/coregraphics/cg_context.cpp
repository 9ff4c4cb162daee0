/*
 * Draws into bitmaps with Cairo behind CoreGraphics-style calls: images, clips, fills and text. A
 * context pairs a Cairo surface with a drawing state whose y axis points up, so the code that
 * paints images and text flips back locally to keep them upright. Images are reference-counted
 * ARGB32 surfaces, copied when cut from another image or taken from a context. A mask clip
 * redirects later drawing into a Cairo group, which reaches the bitmap when the state is restored;
 * until then, reading the bitmap does not show it. Saves and restores must therefore pair up.
 */
#include "cg_context.h"

#include <cairo.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Holds a whole file in memory. There is no reference count, so one CGDataProviderRelease frees
// it.
struct CGDataProvider {
    std::vector<unsigned char> bytes;
};

// Owns its surface but has no destructor for it: CGImageRelease destroys the surface along with
// the last reference. The count starts at 1 for the creator.
struct CGImage {
    std::atomic<int> refCount{1};
    cairo_surface_t* surface = nullptr; // ARGB32, premultiplied
};

namespace {

// Owns the mask surface until popMasks has applied and destroyed it.
struct MaskLevel {
    cairo_surface_t* mask; // A8 over the whole device
};

// One entry exists per open CGContextSaveGState, plus a base entry. Each mask in it stands for one
// cairo_push_group, in the same order.
struct GState {
    std::vector<MaskLevel> masks; // groups pushed by CGContextClipToMask at this level
};

// Takes over the surface in both outcomes: a failed one is destroyed and gives null, so callers
// have nothing to clean up.
CGImage* imageFromSurface(cairo_surface_t* surface) {
    if (surface == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        if (surface != nullptr)
            cairo_surface_destroy(surface);
        return nullptr;
    }
    auto* image = new CGImage;
    image->surface = surface;
    return image;
}

struct ByteReader {
    const std::vector<unsigned char>* bytes;
    size_t position;
};

// Cairo's read callback has to deliver exactly length bytes or report an error, so a truncated PNG
// ends as a failed surface.
cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<ByteReader*>(closure);
    if (reader->position + length > reader->bytes->size())
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes->data() + reader->position, length);
    reader->position += length;
    return CAIRO_STATUS_SUCCESS;
}

// Paints the image upright into rect of the current (bottom-up) user space.
void paintImage(cairo_t* cr, CGRect rect, CGImageRef image) {
    const double width = cairo_image_surface_get_width(image->surface);
    const double height = cairo_image_surface_get_height(image->surface);
    // An empty rect would give a scale that cannot be inverted, which puts a Cairo context into a
    // lasting error state.
    if (width <= 0 || height <= 0 || rect.size.width == 0 || rect.size.height == 0)
        return;
    cairo_save(cr);
    // Moves the origin to the rect's top edge and flips y, since image rows run downward. A 200 by
    // 100 image in a rect at (10, 20) of size 100 by 50 gets origin (10, 70) and scale (0.5,
    // -0.5), so its top lands at y = 70 and its bottom at y = 20.
    cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
    cairo_scale(cr, rect.size.width / width, -rect.size.height / height);
    cairo_set_source_surface(cr, image->surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Repeats the edge pixels outward, so that filtering at the border does not blend in
    // transparent surroundings.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace

// The states vector runs parallel to Cairo's own save stack and keeps at least its base entry,
// which popMasks and CGContextClipToMask rely on when they take the last element.
struct CGContext {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int width = 0;
    int height = 0;
    std::vector<GState> states{GState{}};
};

CGDataProviderRef CGDataProviderCreateWithFilename(const char* path) {
    if (path == nullptr)
        return nullptr;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    auto* provider = new CGDataProvider;
    unsigned char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        provider->bytes.insert(provider->bytes.end(), buffer, buffer + count);
    std::fclose(file);
    return provider;
}

void CGDataProviderRelease(CGDataProviderRef provider) {
    delete provider;
}

CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat*, bool,
                                            CGColorRenderingIntent) {
    if (source == nullptr)
        return nullptr;
    // A reader on the stack suffices, because Cairo decodes the stream before the call returns.
    // The provider may be released afterwards.
    ByteReader reader{&source->bytes, 0};
    cairo_surface_t* decoded = cairo_image_surface_create_from_png_stream(readBytes, &reader);
    if (cairo_surface_status(decoded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(decoded);
        return nullptr;
    }
    // Every image is kept as ARGB32 so that drawing and masking treat all PNG kinds alike.
    const int width = cairo_image_surface_get_width(decoded);
    const int height = cairo_image_surface_get_height(decoded);
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, decoded, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(decoded);
    return imageFromSurface(argb);
}

CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect) {
    if (image == nullptr)
        return nullptr;
    // The rect is in pixels counted from the image's top-left corner, unlike the upward user space
    // of a context.
    const int x = static_cast<int>(std::floor(rect.origin.x));
    const int y = static_cast<int>(std::floor(rect.origin.y));
    const int width = static_cast<int>(std::ceil(rect.size.width));
    const int height = static_cast<int>(std::ceil(rect.size.height));
    if (width <= 0 || height <= 0)
        return nullptr;
    cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(part);
    // Shifting the source by (-x, -y) puts pixel (x, y) at the origin of the part. Where the rect
    // reaches outside the image the result is transparent, and its size stays as asked.
    cairo_set_source_surface(cr, image->surface, -x, -y);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return imageFromSurface(part);
}

CGImageRef CGImageRetain(CGImageRef image) {
    if (image != nullptr)
        image->refCount.fetch_add(1);
    return image;
}

void CGImageRelease(CGImageRef image) {
    // fetch_sub returns the previous count, so 1 marks the last reference.
    if (image != nullptr && image->refCount.fetch_sub(1) == 1) {
        cairo_surface_destroy(image->surface);
        delete image;
    }
}

size_t CGImageGetWidth(CGImageRef image) {
    return image == nullptr ? 0 : static_cast<size_t>(cairo_image_surface_get_width(image->surface));
}

size_t CGImageGetHeight(CGImageRef image) {
    return image == nullptr ? 0 : static_cast<size_t>(cairo_image_surface_get_height(image->surface));
}

CGContextRef CGBitmapContextCreate(size_t width, size_t height) {
    // The upper limit also keeps the conversions to int below in range.
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return nullptr;
    auto* context = new CGContext;
    context->width = static_cast<int>(width);
    context->height = static_cast<int>(height);
    context->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, context->width, context->height);
    context->cr = cairo_create(context->surface);
    // CoreGraphics counts from the lower-left corner.
    cairo_translate(context->cr, 0, context->height);
    // With a height of 100, user y = 10 becomes device y = 90. Later transforms are applied on top
    // of this flip.
    cairo_scale(context->cr, 1, -1);
    cairo_select_font_face(context->cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(context->cr, 12);
    return context;
}

void CGContextRelease(CGContextRef context) {
    if (context == nullptr)
        return;
    // Unwinds saves the caller left open. The extra call after the loop closes mask groups of the
    // base level, which the loop does not reach.
    while (context->states.size() > 1)
        CGContextRestoreGState(context);
    CGContextRestoreGState(context);
    cairo_destroy(context->cr);
    cairo_surface_destroy(context->surface);
    delete context;
}

size_t CGBitmapContextGetWidth(CGContextRef context) {
    return context == nullptr ? 0 : context->width;
}
size_t CGBitmapContextGetHeight(CGContextRef context) {
    return context == nullptr ? 0 : context->height;
}

// Takes device pixels counted from the top-left corner, not user coordinates, and returns ARGB
// with the colour no longer multiplied by alpha.
uint32_t CGBitmapContextGetPixel(CGContextRef context, size_t x, size_t y) {
    if (context == nullptr || x >= static_cast<size_t>(context->width) ||
        y >= static_cast<size_t>(context->height))
        return 0;
    // Pending drawing has to reach memory before the bytes are read directly.
    cairo_surface_flush(context->surface);
    const unsigned char* row =
        cairo_image_surface_get_data(context->surface) + y * cairo_image_surface_get_stride(context->surface);
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * x, 4);
    const uint32_t alpha = pixel >> 24;
    // A fully transparent pixel has no colour to recover, and the division below would be by zero.
    if (alpha == 0)
        return 0;
    // Undoes the premultiplication, adding half of alpha to round to nearest: a stored 64 at alpha
    // 128 gives (16320 + 64) / 128 = 128.
    auto channel = [&](int shift) { return (((pixel >> shift) & 0xff) * 255 + alpha / 2) / alpha; };
    return alpha << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
}

bool CGBitmapContextWritePNG(CGContextRef context, const char* path) {
    if (context == nullptr || path == nullptr)
        return false;
    cairo_surface_flush(context->surface);
    return cairo_surface_write_to_png(context->surface, path) == CAIRO_STATUS_SUCCESS;
}

// Returns a copy, so later drawing in the context does not change the image.
CGImageRef CGBitmapContextCreateImage(CGContextRef context) {
    if (context == nullptr)
        return nullptr;
    cairo_surface_flush(context->surface);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, context->width, context->height);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, context->surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return imageFromSurface(copy);
}

void CGContextSaveGState(CGContextRef context) {
    if (context == nullptr)
        return;
    cairo_save(context->cr);
    context->states.emplace_back();
}

// Composites the groups pushed for masks at the current level, innermost first.
static void popMasks(CGContextRef context) {
    GState& level = context->states.back();
    for (auto it = level.masks.rbegin(); it != level.masks.rend(); ++it) {
        // Closes the group, which brings back the Cairo state from before its push, and makes the
        // group's picture the source.
        cairo_pop_group_to_source(context->cr);
        cairo_save(context->cr);
        // The mask is stored in device pixels, so it has to be applied under the identity matrix.
        // The group keeps its place, because Cairo fixes a source's position when it is set.
        cairo_identity_matrix(context->cr);
        cairo_mask_surface(context->cr, it->mask, 0, 0);
        cairo_restore(context->cr);
        cairo_surface_destroy(it->mask);
    }
    level.masks.clear();
}

void CGContextRestoreGState(CGContextRef context) {
    if (context == nullptr)
        return;
    // The groups were opened inside this level's cairo_save, so they must be closed before
    // cairo_restore. At the base level the masks are still composited, but neither stack is
    // popped.
    popMasks(context);
    if (context->states.size() > 1) {
        context->states.pop_back();
        cairo_restore(context->cr);
    }
}

void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty) {
    if (context != nullptr)
        cairo_translate(context->cr, tx, ty);
}

void CGContextRotateCTM(CGContextRef context, CGFloat angle) {
    if (context != nullptr)
        cairo_rotate(context->cr, angle);
}

void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy) {
    // A zero factor is ignored, since a matrix that cannot be inverted would stop all later
    // drawing in the Cairo context.
    if (context != nullptr && sx != 0 && sy != 0)
        cairo_scale(context->cr, sx, sy);
}

void CGContextClipToRect(CGContextRef context, CGRect rect) {
    if (context == nullptr)
        return;
    cairo_rectangle(context->cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    // Intersects with the clip already set, so restoring the state is the way to get a wider one
    // back.
    cairo_clip(context->cr);
}

// Limits later drawing at this level to the bright parts of the mask: brightness becomes alpha,
// that is painted into a device-sized surface, and a group is opened which popMasks later
// composites through it.
void CGContextClipToMask(CGContextRef context, CGRect rect, CGImageRef mask) {
    if (context == nullptr || mask == nullptr)
        return;
    // Luminance of the premultiplied pixels is luminance times alpha.
    const int width = cairo_image_surface_get_width(mask->surface);
    const int height = cairo_image_surface_get_height(mask->surface);
    cairo_surface_t* alpha = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(mask->surface);
    const unsigned char* source = cairo_image_surface_get_data(mask->surface);
    unsigned char* target = cairo_image_surface_get_data(alpha);
    const int sourceStride = cairo_image_surface_get_stride(mask->surface);
    const int targetStride = cairo_image_surface_get_stride(alpha);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, source + y * sourceStride + 4 * x, 4);
            const double luminance =
                0.299 * ((pixel >> 16) & 0xff) + 0.587 * ((pixel >> 8) & 0xff) + 0.114 * (pixel & 0xff);
            // Half-transparent white is stored as 0x80808080, so its luminance is 128 and about
            // half of the drawing passes. Repeating the value in every channel keeps the pixel
            // valid as premultiplied ARGB.
            const uint32_t a = static_cast<uint32_t>(std::lround(std::fmin(luminance, 255.0)));
            const uint32_t out = a << 24 | a << 16 | a << 8 | a;
            std::memcpy(target + y * targetStride + 4 * x, &out, 4);
        }
    }
    // Required after writing pixels directly, so that Cairo does not work from stale contents.
    cairo_surface_mark_dirty(alpha);
    // A temporary on the stack that lets paintImage be reused. Its surface is destroyed by hand
    // below and must not go through CGImageRelease, which would delete the object.
    CGImage alphaImage;
    alphaImage.surface = alpha;

    cairo_surface_t* device = cairo_image_surface_create(CAIRO_FORMAT_A8, context->width, context->height);
    cairo_t* cr = cairo_create(device);
    cairo_matrix_t matrix;
    cairo_get_matrix(context->cr, &matrix);
    // With the context's transform copied, rect means the same as in other drawing calls. The mask
    // is then fixed in device pixels, so later transforms do not move it. Pixels outside rect stay
    // 0 and hide what is drawn there.
    cairo_set_matrix(cr, &matrix);
    paintImage(cr, rect, &alphaImage);
    cairo_destroy(cr);
    cairo_surface_destroy(alpha);
    alphaImage.surface = nullptr;

    GState& level = context->states.back();
    level.masks.push_back(MaskLevel{device});
    // Drawing goes into this group until popMasks closes it, so the push must match the mask entry
    // just added.
    cairo_push_group(context->cr);
}

void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image) {
    if (context == nullptr || image == nullptr)
        return;
    paintImage(context->cr, rect, image);
}

// Sets the Cairo source that both fills and text use. It belongs to the saved state, so a restore
// brings the earlier colour back.
void CGContextSetRGBFillColor(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    if (context != nullptr)
        cairo_set_source_rgba(context->cr, red, green, blue, alpha);
}

void CGContextFillRect(CGContextRef context, CGRect rect) {
    if (context == nullptr)
        return;
    cairo_rectangle(context->cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_fill(context->cr);
}

void CGContextSelectFont(CGContextRef context, const char* name, CGFloat size, CGTextEncoding) {
    if (context == nullptr)
        return;
    const std::string family = name != nullptr ? name : "DejaVu Sans";
    // A name containing "Bold" selects the bold weight of DejaVu Sans and its own family is
    // dropped. Other names go to Cairo as given.
    const bool bold = family.find("Bold") != std::string::npos;
    cairo_select_font_face(context->cr, bold ? "DejaVu Sans" : family.c_str(), CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(context->cr, size > 0 ? size : 12);
}

void CGContextShowTextAtPoint(CGContextRef context, CGFloat x, CGFloat y, const char* text, size_t length) {
    if (context == nullptr || text == nullptr)
        return;
    // strnlen stops at length, so the text needs no terminating zero; the copy supplies the one
    // Cairo expects.
    const std::string line(text, strnlen(text, length));
    cairo_save(context->cr);
    cairo_translate(context->cr, x, y);
    // Flips y back, or glyphs would come out upside down. Moving the origin first makes the flip
    // turn around the text's own baseline.
    cairo_scale(context->cr, 1, -1);
    cairo_move_to(context->cr, 0, 0);
    cairo_show_text(context->cr, line.c_str());
    cairo_restore(context->cr);
}

CGFloat CGContextGetTextWidth(CGContextRef context, const char* text, size_t length) {
    if (context == nullptr || text == nullptr)
        return 0;
    const std::string line(text, strnlen(text, length));
    cairo_text_extents_t extents;
    cairo_text_extents(context->cr, line.c_str(), &extents);
    // The advance is used and not the inked width, so trailing spaces count. It depends on the
    // font selected at the time of the call.
    return static_cast<CGFloat>(extents.x_advance);
}

// Fontconfig, under Cairo's text, keeps its caches for the whole process; leak checkers are told so.
// Weak, so that a program that states its own suppressions keeps them.
extern "C" __attribute__((weak, visibility("default"), used)) const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this function by its name and skips leaks whose call stack matches the
    // pattern.
    return "leak:libfontconfig.so\n";
}
