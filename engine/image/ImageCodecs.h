// Decoders behind nqImage::Load and the PNG writer behind nqImage::SavePNG.
// Every decoder is a pure function over one memory block: it reads nothing
// outside [data, data + size), fills image (rows top to bottom) and returns
// true, or leaves image empty and returns false. Decoders do not log the
// "can't read image" line themselves; nqImage::Load does, once, after the
// decoder's own reason when it gave one through nqImageFailure.
#pragma once

#include <cstddef>

#include "engine/image/Image.h"

// BMP: 1-byte palette, 16-, 24- and 32-bit pixels, bottom-up or top-down;
// compressed files (other than bit-field masks) are refused.
bool nqLoadBMP(nqImage& image, const unsigned char* data, size_t size);
// TGA: true colour (types 2, 10), colour-mapped (1, 9) and grey (3, 11).
bool nqLoadTGA(nqImage& image, const unsigned char* data, size_t size);
// JPEG through libjpeg; grey gives 1 byte per pixel, colour 3 (BGR order).
// The library's messages are logged in red.
bool nqLoadJPG(nqImage& image, const unsigned char* data, size_t size);
// PNG through libpng; 3 or 4 bytes per pixel in B-G-R(-A) order.
bool nqLoadPNG(nqImage& image, const unsigned char* data, size_t size);
// PNG writer for nqImage::SavePNG.
bool nqSavePNG(const nqImage& image, const char* name);
// The same into an open file, which it leaves open; false on a write error.
bool nqSavePNG(const nqImage& image, FILE* f);
// Says why the decode in progress fails (printf-style); nqImage::Load logs
// it with the file name.
void nqImageFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
