// BMP reader: Windows bitmaps with a 40-byte or longer info header.
// Reads 8-bit palette images, 16- and 32-bit pixels (plain or with bit-field
// masks) and 24-bit pixels, bottom-up (positive height) or top-down
// (negative height). Run-length and other compressed files, 1- and 4-bit
// images and OS/2 headers are refused. Every read is checked against size.
#include <cstdint>
#include <cstring>

#include "engine/image/ImageCodecs.h"

namespace
{

enum : uint32_t
{
    BMP_FILE_HEADER = 14,
    BMP_INFO_HEADER = 40,
    BMP_RGB = 0,        // uncompressed
    BMP_BITFIELDS = 3,  // uncompressed, channel masks given
    BMP_ALPHABITFIELDS = 6,
};

uint32_t U32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint16_t U16(const unsigned char* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

// One channel mask: where it sits and how wide it is.
struct defMask
{
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    void Set(uint32_t m)
    {
        mask = m;
        shift = 0;
        bits = 0;
        if (!m) return;
        while (!(m & 1))
        {
            m >>= 1;
            shift++;
        }
        while (m & 1)
        {
            m >>= 1;
            bits++;
        }
    }

    // The channel scaled to 8 bits (replicating the top bits when narrower).
    unsigned char Get(uint32_t pixel) const
    {
        if (!bits) return 0;
        uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return (unsigned char)(v >> (bits - 8));
        uint32_t out = 0;
        int filled = 0;
        while (filled < 8)
        {
            out = (out << bits) | v;
            filled += bits;
        }
        return (unsigned char)(out >> (filled - 8));
    }
};

} // namespace

bool nqLoadBMP(nqImage& image, const unsigned char* data, size_t size)
{
    image.Free();
    if (!data || size < BMP_FILE_HEADER + BMP_INFO_HEADER) return false;
    if (data[0] != 'B' || data[1] != 'M') return false;

    uint32_t dataOffset = U32(data + 10);
    uint32_t headerSize = U32(data + 14);
    int32_t width = (int32_t)U32(data + 18);
    int32_t height = (int32_t)U32(data + 22);
    int bitCount = U16(data + 28);
    uint32_t compression = U32(data + 30);
    uint32_t coloursUsed = U32(data + 46);
    if (headerSize < BMP_INFO_HEADER || headerSize > size - BMP_FILE_HEADER) return false;

    // A negative height marks a top-down image.
    bool topDown = height < 0;
    long long rows = topDown ? -(long long)height : height;
    if (width <= 0 || rows <= 0) return false;

    bool masked = compression == BMP_BITFIELDS || compression == BMP_ALPHABITFIELDS;
    if (compression != BMP_RGB && !(masked && (bitCount == 16 || bitCount == 32))) return false;
    if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return false;

    // Channel masks: in the header from the V2 layout on, or directly after
    // a 40-byte header; either way they start at byte 54.
    defMask red, green, blue, alpha;
    if (masked)
    {
        size_t need = compression == BMP_ALPHABITFIELDS || headerSize >= 56 ? 16 : 12;
        if (54 + need > size) return false;
        red.Set(U32(data + 54));
        green.Set(U32(data + 58));
        blue.Set(U32(data + 62));
        if (need == 16) alpha.Set(U32(data + 66));
    }
    else if (bitCount == 16)
    {
        red.Set(0x7C00);
        green.Set(0x03E0);
        blue.Set(0x001F);
    }
    else if (bitCount == 32)
    {
        red.Set(0x00FF0000);
        green.Set(0x0000FF00);
        blue.Set(0x000000FF);
    }

    int outBpp = (bitCount == 16 || bitCount == 32) && alpha.bits ? 4 : 3;
    if (!nqImageSizeOk(width, rows, outBpp)) return false;

    // The palette follows the info header (and the masks of a 40-byte one).
    size_t paletteStart = BMP_FILE_HEADER + headerSize;
    if (masked && headerSize == BMP_INFO_HEADER) paletteStart += compression == BMP_ALPHABITFIELDS ? 16 : 12;
    size_t paletteCount = 0;
    if (bitCount == 8)
    {
        paletteCount = coloursUsed == 0 || coloursUsed > 256 ? 256 : coloursUsed;
        if (paletteStart > size) return false;
        // A short palette is read as far as the file goes; missing entries are black.
        size_t fit = (size - paletteStart) / 4;
        if (paletteCount > fit) paletteCount = fit;
    }
    unsigned char palette[256][3] = {};
    for (size_t i = 0; i < paletteCount; i++)
        memcpy(palette[i], data + paletteStart + i * 4, 3);

    // Pixels start at the offset the file header gives; files that leave it
    // 0 put them straight after the palette.
    size_t pixelStart = dataOffset ? dataOffset : paletteStart + paletteCount * 4;
    size_t rowBytes = (size_t)width * (bitCount / 8);
    size_t stride = (rowBytes + 3) & ~(size_t)3;
    if (pixelStart > size) return false;
    // The last row need not carry its padding.
    if ((size - pixelStart) < stride * (size_t)(rows - 1) + rowBytes) return false;

    if (!image.Create(width, (int)rows, outBpp)) return false;
    for (long long y = 0; y < rows; y++)
    {
        const unsigned char* src = data + pixelStart + stride * (size_t)y;
        long long outRow = topDown ? y : rows - 1 - y;
        unsigned char* dst = image.m_pixels + (size_t)outRow * width * outBpp;
        switch (bitCount)
        {
        case 8:
            for (int x = 0; x < width; x++)
                memcpy(dst + x * 3, palette[src[x]], 3);
            break;
        case 24:
            memcpy(dst, src, rowBytes);
            break;
        default:
            for (int x = 0; x < width; x++)
            {
                uint32_t pixel = bitCount == 16 ? U16(src + x * 2) : U32(src + x * 4);
                unsigned char* out = dst + x * outBpp;
                out[0] = blue.Get(pixel);
                out[1] = green.Get(pixel);
                out[2] = red.Get(pixel);
                if (outBpp == 4) out[3] = alpha.Get(pixel);
            }
            break;
        }
    }
    return true;
}
