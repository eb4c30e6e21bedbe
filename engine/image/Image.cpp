// nqImage storage, the reader choice by file extension, cropping to alpha and
// the file-level entry that opens images through the file-open hook.
#include "engine/image/Image.h"

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "engine/core/Log.h"
#include "engine/core/File.h"
#include "engine/image/ImageCodecs.h"

bool nqImageSizeOk(long long width, long long height, long long bpp)
{
    // Sides and bpp are bounded before the product is taken, so it cannot overflow: the largest
    // allowed, 16384 x 16384 x 4, is exactly NQ_IMAGE_MAX_BYTES.
    if (bpp < 1 || bpp > 4 || width < 0 || height < 0) return false;
    if (width > NQ_IMAGE_MAX_SIDE || height > NQ_IMAGE_MAX_SIDE) return false;
    return (unsigned long long)(width * height * bpp) <= NQ_IMAGE_MAX_BYTES;
}

namespace
{
// Big-endian readers for PNG and JPEG fields; the Le ones below read BMP, DDS and TGA fields.
uint32_t Be16(const unsigned char* p)
{
    return (uint32_t)p[0] << 8 | p[1];
}
uint32_t Be32(const unsigned char* p)
{
    return Be16(p) << 16 | Be16(p + 2);
}
uint32_t Le16(const unsigned char* p)
{
    return (uint32_t)p[1] << 8 | p[0];
}
uint32_t Le32(const unsigned char* p)
{
    return Le16(p + 2) << 16 | Le16(p);
}
} // namespace

bool nqImageHeaderSize(const unsigned char* data, size_t size, const char* name, int* width,
                       int* height)
{
    long long w = -1, h = -1;
    // A null block counts as empty, so every format test below fails on its size check.
    if (!data) size = 0;
    if (size >= 24 && memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0 &&
        memcmp(data + 12, "IHDR", 4) == 0)
        w = Be32(data + 16), h = Be32(data + 20);
    else if (size >= 4 && data[0] == 0xFF && data[1] == 0xD8)
    {
        // The first frame header (SOF0..SOF15 but DHT, JPG and DAC) among
        // the segments before the picture data.
        for (size_t at = 2; at + 9 <= size && data[at] == 0xFF;)
        {
            // Each segment starts with 0xFF and a marker byte; at + 9 <= size keeps the frame
            // header's height (at + 5) and width (at + 7) inside the block.
            unsigned marker = data[at + 1];
            if (marker == 0xFF)
            {
                at++; // fill byte
                continue;
            }
            // Markers that carry no length field are stepped over as two bytes.
            if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            {
                at += 2;
                continue;
            }
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                marker != 0xCC)
            {
                h = Be16(data + at + 5);
                w = Be16(data + at + 7);
                break;
            }
            if (marker == 0xDA || marker == 0xD9) break; // picture data before any frame header
            // Any other segment is skipped by its 16-bit length, which counts its own two length
            // bytes but not the marker.
            at += 2 + Be16(data + at + 2);
        }
    }
    else if (size >= 26 && data[0] == 'B' && data[1] == 'M')
    {
        // A 12-byte core header stores 16-bit sides; a 40-byte or longer one stores signed 32-bit
        // sides.
        uint32_t header = Le32(data + 14);
        if (header == 12)
            w = Le16(data + 18), h = Le16(data + 20);
        else if (header >= 40)
            w = (int32_t)Le32(data + 18), h = (int32_t)Le32(data + 22);
        if (h < 0) h = -h; // top-down rows
    }
    else if (size >= 20 && memcmp(data, "DDS ", 4) == 0)
        h = Le32(data + 12), w = Le32(data + 16);
    else if (size >= 18 && name)
    {
        size_t len = strlen(name);
        if (len >= 3 && strcasecmp(name + len - 3, "tga") == 0)
            w = Le16(data + 12), h = Le16(data + 14);
    }
    // Values from 32-bit fields are clamped to INT_MAX, so a damaged header still reports an
    // oversize side.
    if (w < 0 || h < 0) return false;
    *width = (int)(w > INT_MAX ? INT_MAX : w);
    *height = (int)(h > INT_MAX ? INT_MAX : h);
    return true;
}

bool nqImageSideAllowed(const unsigned char* data, size_t size, const char* name, int maxSide,
                        const char* use)
{
    int w = 0, h = 0;
    // An unreadable header is let through so the decoder decides; only a known oversize side is
    // refused.
    if (!nqImageHeaderSize(data, size, name, &w, &h) || (w <= maxSide && h <= maxSide)) return true;
    nqLog(NQ_LOG_ERROR, "%s:Image Size %dx%d exceed %d for %s!", name ? name : "", w, h, maxSide,
          use ? use : "this use");
    return false;
}

nqImage::nqImage(const nqImage& other)
{
    *this = other;
}

nqImage& nqImage::operator=(const nqImage& other)
{
    if (this == &other) return *this;
    // Freed first, so an allocation failure returns an empty image rather than the old pixels.
    Free();
    if (other.m_pixels && other.m_size > 0)
    {
        m_pixels = new (std::nothrow) unsigned char[other.m_size];
        if (!m_pixels) return *this;
        memcpy(m_pixels, other.m_pixels, other.m_size);
    }
    m_width = other.m_width;
    m_height = other.m_height;
    m_bpp = other.m_bpp;
    // m_size follows whether pixels were actually copied, so a source without pixels copies as 0
    // bytes with its dimensions.
    m_size = m_pixels ? other.m_size : 0;
    return *this;
}

nqImage::~nqImage()
{
    Free();
}

void nqImage::Free()
{
    delete[] m_pixels;
    m_pixels = nullptr;
    m_width = m_height = m_bpp = m_size = 0;
}

bool nqImage::Create(int width, int height, int bpp)
{
    Free();
    if (!nqImageSizeOk(width, height, bpp)) return false;
    size_t bytes = (size_t)width * height * bpp;
    if (bytes > 0)
    {
        m_pixels = new (std::nothrow) unsigned char[bytes];
        if (!m_pixels) return false;
    }
    m_width = width;
    m_height = height;
    m_bpp = bpp;
    m_size = (int)bytes;
    return true;
}

void nqImage::SwapRedBlue()
{
    // Stepping by m_bpp relies on m_size being a whole number of pixels.
    if (!m_pixels || (m_bpp != 3 && m_bpp != 4)) return;
    unsigned char* p = m_pixels;
    unsigned char* end = m_pixels + m_size;
    for (; p < end; p += m_bpp)
    {
        unsigned char t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}

namespace
{
char s_failure[256]; // why the decode in progress failed, when its decoder said
} // namespace

void nqImageFailure(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(s_failure, sizeof(s_failure), format, args);
    va_end(args);
}

bool nqImage::Load(const unsigned char* data, const char* name, size_t size)
{
    Free();
    // Cleared so that only a reason set by this decode is logged below.
    s_failure[0] = 0;
    if (!name) name = "";
    size_t len = strlen(name);
    // Only the last three characters choose the reader: "a.png" gives "png"; a name shorter than
    // three gives an empty extension and the unsupported-format path.
    const char* ext = len >= 3 ? name + len - 3 : "";
    bool ok = false;
    if (!data) size = 0;
    if (strcasecmp(ext, "BMP") == 0)
        ok = nqLoadBMP(*this, data, size);
    else if (strcasecmp(ext, "TGA") == 0)
        ok = nqLoadTGA(*this, data, size);
    else if (strcasecmp(ext, "JPG") == 0)
        ok = nqLoadJPG(*this, data, size);
    else if (strcasecmp(ext, "PNG") == 0)
        ok = nqLoadPNG(*this, data, size);
    else
        nqLog(NQ_LOG_ERROR, "%s:Image Format not support", name);
    if (!ok || !m_pixels)
    {
        Free();
        if (s_failure[0]) nqLog(NQ_LOG_ERROR, "%s:%s", name, s_failure);
        nqLog(NQ_LOG_ERROR, "%s:can't read image!", name);
        return false;
    }
    // Recomputed from the dimensions the decoder set.
    m_size = m_width * m_height * m_bpp;
    return true;
}

bool nqImage::LoadFile(const char* name)
{
    Free();
    nqFile* file = nqOpenFile(name, "rb");
    if (!file) return false;  // the hook logged "File not Found:%s"
    // A negative file size is passed as 0.
    bool ok = Load(file->m_data, name, file->m_size > 0 ? (size_t)file->m_size : 0);
    delete file;
    return ok;
}

bool nqImage::SavePNG(const char* name) const
{
    return nqSavePNG(*this, name);
}

bool nqImage::SavePNG(FILE* f) const
{
    return nqSavePNG(*this, f);
}

bool nqImage::CropToAlpha(const nqImage& source, int rect[4])
{
    // A source that is this image is refused because Create would free the pixels being read.
    if (source.m_bpp != 4 || !source.m_pixels || this == &source) return false;
    // Starts with an empty box (left and top past the picture, right and bottom at -1), so right
    // stays negative when no alpha is above 0.
    int left = source.m_width, top = source.m_height, right = -1, bottom = -1;
    for (int y = 0; y < source.m_height; y++)
    {
        const unsigned char* row = source.m_pixels + (size_t)y * source.m_width * 4;
        for (int x = 0; x < source.m_width; x++)
        {
            // Example: a 4 x 4 source with opaque pixels at (1, 2) and (2, 3) gives left 1, top 2,
            // right 2, bottom 3 and a 2 x 2 result.
            if (row[x * 4 + 3] == 0) continue;
            if (x < left) left = x;
            if (x > right) right = x;
            if (y < top) top = y;
            if (y > bottom) bottom = y;
        }
    }
    if (right < 0) return false;
    int w = right - left + 1, h = bottom - top + 1;
    if (!Create(w, h, 4)) return false;
    // Copies each of the h rows of the box, w * 4 bytes from column left of source row top + y.
    for (int y = 0; y < h; y++)
        memcpy(m_pixels + (size_t)y * w * 4,
               source.m_pixels + ((size_t)(top + y) * source.m_width + left) * 4, (size_t)w * 4);
    rect[0] = left;
    rect[1] = top;
    rect[2] = right;
    rect[3] = bottom;
    return true;
}
