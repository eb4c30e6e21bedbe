// PNG reader and writer through libpng 1.6. The reader pulls from a memory
// block through a read function that never passes its end (a short file is a
// libpng error, not an overread); libpng errors jump back into this file only
// and everything allocated is freed. The writer stores 8-bit RGB(A), or grey
// (with alpha) for 1- and 2-byte pixels, from the engine's B-G-R(-A) rows.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <png.h>

#include "engine/image/ImageCodecs.h"

namespace
{

struct defPngSource
{
    const unsigned char* data;
    size_t size;
    size_t pos;
};

void PngRead(png_structp png, png_bytep out, png_size_t count)
{
    defPngSource* src = (defPngSource*)png_get_io_ptr(png);
    if (count > src->size - src->pos) png_error(png, "the file ends before the image does");
    memcpy(out, src->data + src->pos, count);
    src->pos += count;
}

// The library's message goes to the caller, which logs it with the file
// name before its "can't read image!".
void PngError(png_structp png, png_const_charp message)
{
    nqImageFailure("PNG: %s", message ? message : "damaged");
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp)
{
    // Warnings (unknown chunks, odd gamma) do not stop the image.
}

void PngWrite(png_structp png, png_bytep bytes, png_size_t count)
{
    FILE* f = (FILE*)png_get_io_ptr(png);
    if (fwrite(bytes, 1, count, f) != count) png_error(png, "write failed");
}

void PngFlush(png_structp png)
{
    fflush((FILE*)png_get_io_ptr(png));
}

} // namespace

// The chunks before the image data are read whole into memory by the
// library, which allocates a chunk's declared length before it finds the
// file too short for it: a damaged length would ask for gigabytes. Such a
// file fails at that chunk anyway, so it fails here first.
static bool HeaderChunksFit(const unsigned char* data, size_t size)
{
    size_t at = 8;
    // The library reads a chunk's eight-byte head (length, type) and sizes
    // its buffer from it before anything else, so any head that is whole
    // counts, even with no room left behind it for data or check sum.
    while (size - at >= 8)
    {
        size_t length = ((size_t)data[at] << 24) | ((size_t)data[at + 1] << 16) | ((size_t)data[at + 2] << 8) | data[at + 3];
        if (memcmp(data + at + 4, "IDAT", 4) == 0) return true;
        if (length + 12 > size - at) return false;
        at += 12 + length;
    }
    return true; // what is left is too short for a chunk head: the library says so
}

bool nqLoadPNG(nqImage& image, const unsigned char* data, size_t size)
{
    image.Free();
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
    if (!HeaderChunksFit(data, size)) return false;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Row pointers are the one allocation of ours that a longjmp could
    // strand; keep it where the landing code can free it.
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png)))
    {
        delete[] rows;
        png_destroy_read_struct(&png, &info, nullptr);
        image.Free();
        return false;
    }
    defPngSource source = {data, size, 8};
    png_set_read_fn(png, &source, PngRead);
    png_set_sig_bytes(png, 8);
    png_set_user_limits(png, NQ_IMAGE_MAX_SIDE, NQ_IMAGE_MAX_SIDE);
    png_read_info(png, info);

    int colourType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    if (bitDepth == 16) png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);

    double fileGamma = 0.0;
    bool hasGamma = png_get_gAMA(png, info, &fileGamma) != 0 && fileGamma > 0.0;
    png_color_16p background = nullptr;
    if (png_get_bKGD(png, info, &background))
        png_set_background(png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
    if (hasGamma) png_set_gamma(png, 2.2, fileGamma);
    // Straight into the engine's B-G-R(-A) order: no second pass over the pixels.
    png_set_bgr(png);
    png_read_update_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    int bpp = width ? (int)(rowBytes / width) : 0;
    if (bpp < 3 || bpp > 4 || rowBytes != (size_t)width * bpp || !image.Create(width, height, bpp))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        image.Free();
        return false;
    }
    rows = new (std::nothrow) png_bytep[height];
    if (!rows)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        image.Free();
        return false;
    }
    for (png_uint_32 y = 0; y < height; y++)
        rows[y] = image.m_pixels + y * rowBytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    delete[] rows;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool nqSavePNG(const nqImage& image, FILE* f)
{
    if (!image.m_pixels || image.m_width <= 0 || image.m_height <= 0 || !f) return false;
    static const int s_colourType[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                        PNG_COLOR_TYPE_RGB_ALPHA};
    if (image.m_bpp < 1 || image.m_bpp > 4) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, f, PngWrite, PngFlush);
    png_set_IHDR(png, info, image.m_width, image.m_height, 8, s_colourType[image.m_bpp], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (image.m_bpp >= 3) png_set_bgr(png);
    size_t rowBytes = (size_t)image.m_width * image.m_bpp;
    for (int y = 0; y < image.m_height; y++)
        png_write_row(png, image.m_pixels + y * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return fflush(f) == 0 && !ferror(f);
}

bool nqSavePNG(const nqImage& image, const char* name)
{
    if (!image.m_pixels || image.m_width <= 0 || image.m_height <= 0 || !name) return false;
    FILE* f = fopen(name, "wb");
    if (!f) return false;
    bool ok = nqSavePNG(image, f);
    return fclose(f) == 0 && ok;
}
