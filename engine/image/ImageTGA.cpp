// TGA reader: true-colour (types 2 and 10), colour-mapped (1 and 9) and grey
// (3 and 11) images, uncompressed or run-length encoded. The identification
// field is skipped and the colour map is skipped or, for colour-mapped
// images, read; neither is ever taken for pixels. 16-bit pixels (A1R5G5B5)
// are widened to 3 bytes. Every read is checked against size; a run that
// would pass the last pixel is cut there.
#include <cstdint>
#include <cstring>

#include "engine/image/ImageCodecs.h"

namespace
{

enum
{
    TGA_HEADER = 18,
    TGA_MAPPED = 1,
    TGA_TRUECOLOUR = 2,
    TGA_GREY = 3,
    TGA_RLE = 8,                // added to the three kinds above
    TGA_RIGHT_TO_LEFT = 0x10,   // descriptor bits
    TGA_TOP_DOWN = 0x20,
};

uint16_t U16(const unsigned char* p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

// Widens a 5-5-5 pixel (x, red, green, blue from the top bit) to B-G-R.
void Widen16(const unsigned char* src, unsigned char* dst)
{
    uint16_t v = U16(src);
    int b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
    dst[0] = (unsigned char)((b << 3) | (b >> 2));
    dst[1] = (unsigned char)((g << 3) | (g >> 2));
    dst[2] = (unsigned char)((r << 3) | (r >> 2));
}

// Turns one pixel as stored in the file into one image pixel.
struct defPixelReader
{
    int fileBytes = 0;           // bytes of one stored pixel (or index)
    int outBytes = 0;            // bytes of one image pixel
    const unsigned char* map = nullptr; // colour map entries, for mapped images
    int mapFirst = 0;
    int mapCount = 0;
    int mapBytes = 0;

    void Read(const unsigned char* src, unsigned char* dst) const
    {
        if (map)
        {
            int index = (fileBytes == 1 ? src[0] : U16(src)) - mapFirst;
            if (index < 0 || index >= mapCount)
            {
                memset(dst, 0, outBytes);
                return;
            }
            const unsigned char* entry = map + (size_t)index * mapBytes;
            if (mapBytes == 2)
                Widen16(entry, dst);
            else
                memcpy(dst, entry, outBytes);
            return;
        }
        if (fileBytes == 2)
            Widen16(src, dst);
        else
            memcpy(dst, src, outBytes);
    }
};

} // namespace

bool nqLoadTGA(nqImage& image, const unsigned char* data, size_t size)
{
    image.Free();
    if (!data || size < TGA_HEADER) return false;
    int idLength = data[0];
    int mapType = data[1];
    int type = data[2];
    int mapFirst = U16(data + 3);
    int mapLength = U16(data + 5);
    int mapDepth = data[7];
    int width = U16(data + 12);
    int height = U16(data + 14);
    int depth = data[16];
    int descriptor = data[17];

    int kind = type & ~TGA_RLE;
    bool rle = (type & TGA_RLE) != 0;
    if (type > 11 || (kind != TGA_MAPPED && kind != TGA_TRUECOLOUR && kind != TGA_GREY)) return false;
    if (width == 0 || height == 0) return false;

    size_t pos = TGA_HEADER + (size_t)idLength;
    int mapBytes = (mapDepth + 7) / 8;
    size_t mapSize = mapType ? (size_t)mapLength * mapBytes : 0;
    if (pos > size || mapSize > size - pos) return false;

    defPixelReader reader;
    reader.fileBytes = (depth + 7) / 8;
    if (kind == TGA_MAPPED)
    {
        if (!mapType || (depth != 8 && depth != 16)) return false;
        if (mapBytes != 2 && mapBytes != 3 && mapBytes != 4) return false;
        reader.map = data + pos;
        reader.mapFirst = mapFirst;
        reader.mapCount = mapLength;
        reader.mapBytes = mapBytes;
        reader.outBytes = mapBytes == 4 ? 4 : 3;
    }
    else if (kind == TGA_GREY)
    {
        if (depth != 8) return false;
        reader.outBytes = 1;
    }
    else
    {
        if (depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
        reader.outBytes = reader.fileBytes == 2 ? 3 : reader.fileBytes;
    }
    pos += mapSize;

    if (!nqImageSizeOk(width, height, reader.outBytes)) return false;
    size_t count = (size_t)width * height;
    size_t fileBytes = reader.fileBytes;
    if (!rle && (size - pos) / fileBytes < count) return false;
    // A run packet (one header byte, one pixel) yields at most 128 pixels, so
    // a file too short to hold enough packets fails before the image is
    // allocated: a few bytes claiming a huge picture cost nothing.
    if (rle && (size - pos) / (1 + fileBytes) < (count + 127) / 128) return false;
    if (!image.Create(width, height, reader.outBytes)) return false;

    unsigned char* out = image.m_pixels;
    int outBytes = reader.outBytes;
    if (!rle)
    {
        for (size_t i = 0; i < count; i++)
            reader.Read(data + pos + i * fileBytes, out + i * outBytes);
    }
    else
    {
        // Packets: a header of 128 or more repeats the next pixel
        // (header - 127) times; below 128 the next (header + 1) pixels follow.
        size_t done = 0;
        while (done < count)
        {
            if (pos >= size)
            {
                image.Free();
                return false;
            }
            int header = data[pos++];
            size_t run = (size_t)(header & 0x7F) + 1;
            if (run > count - done) run = count - done;
            if (header & 0x80)
            {
                if (size - pos < fileBytes)
                {
                    image.Free();
                    return false;
                }
                reader.Read(data + pos, out + done * outBytes);
                for (size_t i = 1; i < run; i++)
                    memcpy(out + (done + i) * outBytes, out + done * outBytes, outBytes);
                pos += fileBytes;
            }
            else
            {
                if ((size - pos) / fileBytes < run)
                {
                    image.Free();
                    return false;
                }
                for (size_t i = 0; i < run; i++)
                    reader.Read(data + pos + i * fileBytes, out + (done + i) * outBytes);
                pos += run * fileBytes;
            }
            done += run;
        }
    }

    size_t rowBytes = (size_t)width * outBytes;
    if (descriptor & TGA_RIGHT_TO_LEFT)
    {
        for (int y = 0; y < height; y++)
        {
            unsigned char* row = out + y * rowBytes;
            for (int l = 0, r = width - 1; l < r; l++, r--)
                for (int c = 0; c < outBytes; c++)
                {
                    unsigned char t = row[l * outBytes + c];
                    row[l * outBytes + c] = row[r * outBytes + c];
                    row[r * outBytes + c] = t;
                }
        }
    }
    if (!(descriptor & TGA_TOP_DOWN))
    {
        // Stored bottom-up: put the rows top to bottom.
        unsigned char tmp[256];
        for (int top = 0, bottom = height - 1; top < bottom; top++, bottom--)
        {
            unsigned char* a = out + top * rowBytes;
            unsigned char* b = out + bottom * rowBytes;
            for (size_t off = 0; off < rowBytes; off += sizeof(tmp))
            {
                size_t n = rowBytes - off < sizeof(tmp) ? rowBytes - off : sizeof(tmp);
                memcpy(tmp, a + off, n);
                memcpy(a + off, b + off, n);
                memcpy(b + off, tmp, n);
            }
        }
    }
    return true;
}
