// Reading and writing the picture files the kit loads: PNG through Cairo, BMP (24 and 32 bits, uncompressed)
// by hand. Pictures are Cairo ARGB32 image surfaces (premultiplied alpha).
#pragma once

#include <string>

typedef struct _cairo_surface cairo_surface_t;

// Returns a new image surface, or null when the file is missing or not a picture the kit reads.
cairo_surface_t* loadPictureFile(const std::string& path);
// Writes a 32-bit BMP with alpha, bottom-up rows; true on success.
bool writeBmpFile(cairo_surface_t* image, const std::string& path);
