// nqImage storage, the reader choice by file extension, cropping to alpha and
// the file-level entry that opens images through the file-open hook.
#include "engine/image/Image.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "engine/core/Log.h"
#include "engine/core/File.h"
#include "engine/image/ImageCodecs.h"

bool nqImageSizeOk(long long width, long long height, long long bpp)
{
    if (bpp < 1 || bpp > 4 || width < 0 || height < 0) return false;
    if (width > NQ_IMAGE_MAX_SIDE || height > NQ_IMAGE_MAX_SIDE) return false;
    return (unsigned long long)(width * height * bpp) <= NQ_IMAGE_MAX_BYTES;
}

nqImage::nqImage(const nqImage& other)
{
    *this = other;
}

nqImage& nqImage::operator=(const nqImage& other)
{
    if (this == &other) return *this;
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
    s_failure[0] = 0;
    if (!name) name = "";
    size_t len = strlen(name);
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
    m_size = m_width * m_height * m_bpp;
    return true;
}

bool nqImage::LoadFile(const char* name)
{
    Free();
    nqFile* file = nqOpenFile(name, "rb");
    if (!file) return false;  // the hook logged "File not Found:%s"
    bool ok = Load(file->m_data, name, file->m_size > 0 ? (size_t)file->m_size : 0);
    delete file;
    return ok;
}

bool nqImage::SavePNG(const char* name) const
{
    return nqSavePNG(*this, name);
}

bool nqImage::CropToAlpha(const nqImage& source, int rect[4])
{
    if (source.m_bpp != 4 || !source.m_pixels || this == &source) return false;
    int left = source.m_width, top = source.m_height, right = -1, bottom = -1;
    for (int y = 0; y < source.m_height; y++)
    {
        const unsigned char* row = source.m_pixels + (size_t)y * source.m_width * 4;
        for (int x = 0; x < source.m_width; x++)
        {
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
    for (int y = 0; y < h; y++)
        memcpy(m_pixels + (size_t)y * w * 4,
               source.m_pixels + ((size_t)(top + y) * source.m_width + left) * 4, (size_t)w * 4);
    rect[0] = left;
    rect[1] = top;
    rect[2] = right;
    rect[3] = bottom;
    return true;
}
