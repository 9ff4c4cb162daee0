/*
 * Turns BMP and PNG files into Cairo image surfaces and writes a surface back out as a BMP.
 * loadPictureFile picks the decoder by file name: a .bmp goes to loadBmp, which reads the whole
 * file into memory and checks its header against the file size before it touches a pixel; other
 * names go to Cairo's PNG reader. Cairo keeps colour premultiplied by alpha while the BMP bytes
 * hold it plain, so loading multiplies and writeBmpFile divides. The caller owns a returned
 * surface and releases it with cairo_surface_destroy.
 */
#include "bitmap_file.h"

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

uint32_t readLe32(const uint8_t* p) {
    // The top byte is widened to unsigned first: as a plain int, a byte of 128 or more shifted by
    // 24 would reach the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t readLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void putLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putLe16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// True means only that the file could be opened; loadBmp decides from the size whether enough
// bytes arrived.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& data) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

cairo_surface_t* loadBmp(const std::string& path) {
    std::vector<uint8_t> d;
    if (!readWholeFile(path, d) || d.size() < 54 || d[0] != 'B' || d[1] != 'M')
        return nullptr;
    const uint32_t dataOffset = readLe32(&d[10]);
    const uint32_t headerSize = readLe32(&d[14]);
    if (headerSize < 40)
        return nullptr;
    const int32_t w = static_cast<int32_t>(readLe32(&d[18]));
    const int32_t hRaw = static_cast<int32_t>(readLe32(&d[22]));
    const uint16_t bpp = readLe16(&d[28]);
    const uint32_t compression = readLe32(&d[30]);
    // Uncompressed 24 or 32 bits only; 32-bit bit-field files are accepted with the usual BGRA masks.
    if ((bpp != 24 && bpp != 32) || (compression != 0 && !(compression == 3 && bpp == 32)))
        return nullptr;
    // INT32_MIN is refused because its negation two lines down does not fit in an int32_t.
    if (w <= 0 || hRaw == 0 || hRaw == INT32_MIN || w > 32767)
        return nullptr;
    const bool topDown = hRaw < 0;
    const int32_t h = topDown ? -hRaw : hRaw;
    if (h > 65535)
        return nullptr;
    // BMP rows are padded to four bytes. Three pixels of 24 bits are 72 bits: (72 + 31) / 32 = 3
    // words, so 12 bytes for 9 bytes of colour.
    const uint64_t stride = ((static_cast<uint64_t>(w) * bpp + 31) / 32) * 4;
    // The offset is tested first so that the subtraction cannot wrap; past this check each row
    // read below lies inside d.
    if (dataOffset > d.size() || stride * static_cast<uint64_t>(h) > d.size() - dataOffset)
        return nullptr;

    // Alpha counts only when some pixel carries it; a file of zero alpha bytes is opaque.
    bool hasAlpha = false;
    if (bpp == 32) {
        for (int32_t y = 0; y < h && !hasAlpha; ++y) {
            const uint8_t* row = &d[dataOffset + stride * y];
            for (int32_t x = 0; x < w; ++x)
                if (row[4 * x + 3] != 0) {
                    hasAlpha = true;
                    break;
                }
        }
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo reports failure through the status of an error surface, not a null pointer, and that
    // surface is still destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    uint8_t* dst = cairo_image_surface_get_data(s);
    const int dstStride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < h; ++y) {
        // A positive height means the file starts with the bottom row: with h = 10, output row 0
        // comes from file row 9.
        const int32_t fileRow = topDown ? y : h - 1 - y;
        const uint8_t* src = &d[dataOffset + stride * fileRow];
        uint32_t* out = reinterpret_cast<uint32_t*>(dst + dstStride * y);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* px = src + x * (bpp / 8);
            uint32_t b = px[0], g = px[1], r = px[2];
            uint32_t a = (bpp == 32 && hasAlpha) ? px[3] : 255;
            // Premultiplies with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100. With
            // alpha 255 the colour is unchanged.
            r = (r * a + 127) / 255;
            g = (g * a + 127) / 255;
            b = (b * a + 127) / 255;
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// Only s is folded to lower case, and only for ASCII letters, so suffix must be given in lower
// case.
bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

} // namespace

cairo_surface_t* loadPictureFile(const std::string& path) {
    if (endsWith(path, ".bmp"))
        return loadBmp(path);
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
        // Bring every picture to one pixel format so drawing and pixel reads treat them alike.
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        s = argb;
    }
    return s;
}

bool writeBmpFile(cairo_surface_t* image, const std::string& path) {
    cairo_surface_flush(image);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    const int srcStride = cairo_image_surface_get_stride(image);
    const uint8_t* src = cairo_image_surface_get_data(image);
    if (!src || w <= 0 || h <= 0)
        return false;
    std::vector<uint8_t> out;
    const uint32_t pixelBytes = static_cast<uint32_t>(w) * h * 4;
    out.push_back('B');
    out.push_back('M');
    putLe32(out, 54 + pixelBytes);
    putLe32(out, 0);
    putLe32(out, 54);
    putLe32(out, 40);
    putLe32(out, static_cast<uint32_t>(w));
    // A positive height declares bottom-up rows, which is why the pixel loop runs from the last
    // row to the first.
    putLe32(out, static_cast<uint32_t>(h));
    putLe16(out, 1);
    putLe16(out, 32);
    putLe32(out, 0);
    putLe32(out, pixelBytes);
    putLe32(out, 2835);
    putLe32(out, 2835);
    putLe32(out, 0);
    putLe32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(src + srcStride * y);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            // Alpha 0 would divide by zero and 255 needs no change. A stored 100 at alpha 128
            // gives (25500 + 64) / 128 = 199, so a load and save can shift a colour by a step.
            if (a != 0 && a != 255) { // undo premultiplication
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            out.push_back(static_cast<uint8_t>(b));
            out.push_back(static_cast<uint8_t>(g));
            out.push_back(static_cast<uint8_t>(r));
            out.push_back(static_cast<uint8_t>(a));
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first in the expression so that the file is closed even after a short write; a
    // failed close, which may be a failed flush, also counts as failure.
    return std::fclose(f) == 0 && ok;
}
