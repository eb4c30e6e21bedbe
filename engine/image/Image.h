// nqImage: the engine's in-memory picture (8-bit channels, rows top to bottom,
// 3- and 4-byte pixels in blue, green, red(, alpha) order) and the entry points
// that read BMP, TGA, JPEG and PNG files into it, write PNG files from it and
// crop it to its opaque area. The decoders themselves live one per file
// (ImageBMP.cpp, ImageTGA.cpp, ImageJPG.cpp, ImagePNG.cpp) behind ImageCodecs.h.
#pragma once

#include <cstddef>
#include <cstdio>

// Largest picture any reader accepts: more than this per side, or a pixel
// buffer past this many bytes, is a damaged or hostile header, not an image.
enum : int
{
    NQ_IMAGE_MAX_SIDE = 16384,
};
static const size_t NQ_IMAGE_MAX_BYTES = (size_t)1 << 30;

// True when width x height x bpp is a size the engine will allocate:
// sides 1..NQ_IMAGE_MAX_SIDE (or an empty 0 x 0 picture), 1..4 bytes per
// pixel, at most NQ_IMAGE_MAX_BYTES in all.
bool nqImageSizeOk(long long width, long long height, long long bpp);

// The width and height an image file's header gives, read without decoding
// it: PNG, JPEG, BMP and DDS by their bytes' own mark, TGA (which has none)
// by a name ending in "tga". False when the header does not tell (an
// unknown kind, too short or damaged): the decoder then judges the file.
bool nqImageHeaderSize(const unsigned char* data, size_t size, const char* name, int* width,
                       int* height);
// True unless the header tells a side larger than maxSide; then one line
// "<name>: Image Size WxH exceed N for <use>!" is logged and the bytes are
// not decoded at all (a huge picture would take seconds and gigabytes).
bool nqImageSideAllowed(const unsigned char* data, size_t size, const char* name, int maxSide,
                        const char* use);

class nqImage
{
  public:
    int m_width = 0;
    int m_height = 0;
    int m_bpp = 0;                    // bytes per pixel: 1, 2, 3 or 4
    unsigned char* m_pixels = nullptr; // owned; null while empty
    int m_size = 0;                   // m_width * m_height * m_bpp

    nqImage() = default;
    // Copies own their pixels (mip levels are kept by value in lists).
    nqImage(const nqImage& other);
    nqImage& operator=(const nqImage& other);
    virtual ~nqImage();

    // Frees the old pixels and allocates width x height x bpp bytes
    // (contents undefined; none when the product is 0). False, with the
    // image left empty, when the size is refused by nqImageSizeOk or memory
    // runs out.
    bool Create(int width, int height, int bpp);
    void Free();

    // Decodes file bytes by the last three characters of name ("BMP",
    // "TGA", "JPG", "PNG", any case). On failure the image is empty, false
    // is returned and "%s:can't read image!" is logged (after "%s:Image
    // Format not support" for an unknown extension).
    bool Load(const unsigned char* data, const char* name, size_t size);
    // Opens name through the engine's file-open hook and decodes it.
    bool LoadFile(const char* name);

    // Writes the image as an 8-bit PNG (RGB, RGBA; grey and grey+alpha for
    // 1 and 2 bytes per pixel). False when the file cannot be created or
    // the image is empty.
    bool SavePNG(const char* name) const;
    // The same into a file opened for writing, which stays open.
    bool SavePNG(FILE* f) const;

    // For a 4-byte source: this image becomes the smallest rectangle holding
    // every pixel whose alpha is not 0, and rect receives left, top, right,
    // bottom (inclusive). False for other sources or when nothing is opaque;
    // then this image and rect are unchanged.
    bool CropToAlpha(const nqImage& source, int rect[4]);

    // Exchanges bytes 0 and 2 of every 3- and 4-byte pixel.
    void SwapRedBlue();
};
