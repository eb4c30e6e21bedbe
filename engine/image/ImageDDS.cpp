// DDS reader and vertical flips. The 128-byte header (magic and the standard
// 124-byte surface description) is followed by every surface's levels,
// largest first. The reader checks every level against the bytes left and
// caps the mip count at the length of a full chain, so a hostile header can
// neither overread nor spin.
#include "engine/image/ImageDDS.h"

#include <cstring>
#include <new>

#include "engine/core/Log.h"
#include "engine/core/File.h"
#include "engine/image/ImageCodecs.h"

namespace
{

// DDS_HEADER_END is the 4-byte magic plus the 124-byte header; the flags are the pixel-format bits
// tested at offset 80 and the caps2 bits at offset 112.
enum : uint32_t
{
    DDS_HEADER_END = 128,         // magic + header
    DDPF_ALPHAPIXELS = 0x1,
    DDPF_FOURCC = 0x4,
    DDPF_RGB = 0x40,
    DDSCAPS2_CUBEMAP = 0x200,
    DDSCAPS2_VOLUME = 0x200000,
};

uint32_t U32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Byte size of one level; 0 when it does not fit the engine's limits.
size_t LevelBytes(int width, int height, int depth, int bpp, int blockBytes)
{
    // Compressed levels are counted in 4 x 4 blocks, rounding up: a 5 x 3 DXT1 level takes 2 x 1
    // blocks of 8 bytes, 16 bytes.
    size_t bytes;
    if (blockBytes)
        bytes = (size_t)((width + 3) / 4) * ((height + 3) / 4) * blockBytes;
    else
        bytes = (size_t)width * height * bpp;
    bytes *= depth;
    // Returning 0 for an oversize level lets the caller reject it with one test.
    return bytes <= NQ_IMAGE_MAX_BYTES ? bytes : 0;
}

int Half(int v)
{
    // Each mip side halves with floor and stops at 1: 5 gives 2, then 1, then 1.
    return v > 1 ? v / 2 : 1;
}

void SwapBytes(unsigned char* a, unsigned char* b, size_t n)
{
    for (size_t i = 0; i < n; i++)
    {
        unsigned char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

// Reverses the first `rows` of the four 12-bit rows of DXT5 alpha indices.
void FlipAlphaRows(unsigned char* block, int rows)
{
    // After the two alpha endpoint bytes come 48 bits of 3-bit indices, four per pixel row, 12
    // bits per row, packed little-endian.
    uint64_t bits = 0;
    for (int i = 0; i < 6; i++)
        bits |= (uint64_t)block[2 + i] << (8 * i);
    uint64_t row[4];
    for (int r = 0; r < 4; r++)
        row[r] = (bits >> (12 * r)) & 0xFFF;
    // Only rows 0 to rows - 1 are exchanged; the remaining rows keep their place.
    for (int l = 0, h = rows - 1; l < h; l++, h--)
    {
        uint64_t t = row[l];
        row[l] = row[h];
        row[h] = t;
    }
    bits = 0;
    for (int r = 0; r < 4; r++)
        bits |= row[r] << (12 * r);
    for (int i = 0; i < 6; i++)
        block[2 + i] = (unsigned char)(bits >> (8 * i));
}

// Reverses the first `rows` pixel rows inside one block.
void FlipBlockRows(uint32_t fourCC, unsigned char* block, int rows)
{
    // DXT1 blocks are colour only; DXT3 and DXT5 put 8 alpha bytes first. In the colour half,
    // bytes 4 to 7 hold one byte of indices per pixel row.
    unsigned char* colour = fourCC == NQ_FOURCC_DXT1 ? block : block + 8;
    for (int l = 0, h = rows - 1; l < h; l++, h--)
        SwapBytes(colour + 4 + l, colour + 4 + h, 1);
    // DXT3 alpha is stored as 2 bytes (four 4-bit values) per pixel row.
    if (fourCC == NQ_FOURCC_DXT3)
        for (int l = 0, h = rows - 1; l < h; l++, h--)
            SwapBytes(block + 2 * l, block + 2 * h, 2);
    else if (fourCC == NQ_FOURCC_DXT5)
        FlipAlphaRows(block, rows);
}

} // namespace

NQDDS::~NQDDS()
{
    Free();
}

void NQDDS::Free()
{
    m_surfaces.DeleteAll();
    m_type = 0;
    m_pixelFormat = 0;
    m_format = NQ_FMT_NONE;
    m_bpp = 0;
}

bool NQDDS::Load(const unsigned char* data, const char* name, size_t size)
{
    Free();
    if (!name) name = "";
    // Files under 128 bytes fail here, so every header read below stays inside data.
    if (!data || size < 4 || memcmp(data, "DDS ", 4) != 0 || size < DDS_HEADER_END)
    {
        nqLog(NQ_LOG_ERROR, "LoadDDS(%s) Wrong File Format!", name);
        return false;
    }
    uint32_t height = U32(data + 12);
    uint32_t width = U32(data + 16);
    uint32_t depth = U32(data + 24);
    uint32_t mipCount = U32(data + 28);
    uint32_t pfFlags = U32(data + 80);
    uint32_t fourCC = U32(data + 84);
    uint32_t bitCount = U32(data + 88);
    uint32_t redMask = U32(data + 92), greenMask = U32(data + 96), blueMask = U32(data + 100);
    uint32_t alphaMask = U32(data + 104);
    uint32_t caps2 = U32(data + 112);

    int surfaces = 1;
    int type;
    // A cube map holds six surfaces, each with its own mip chain, stored one after another.
    if (caps2 & DDSCAPS2_CUBEMAP)
    {
        type = NQ_DDS_CUBE;
        surfaces = 6;
    }
    else
        type = (caps2 & DDSCAPS2_VOLUME) && depth ? NQ_DDS_VOLUME : NQ_DDS_2D;

    int bpp = 0, format = NQ_FMT_NONE, blockBytes = 0;
    uint32_t word = 0;
    // A FourCC other than DXT1, DXT3 or DXT5 leaves bpp at 0 and is refused below with the
    // unknown-format message.
    if (pfFlags & DDPF_FOURCC)
    {
        type |= NQ_DDS_COMPRESSED;
        word = fourCC;
        if (fourCC == NQ_FOURCC_DXT1)
        {
            bpp = 3;
            blockBytes = 8;
        }
        else if (fourCC == NQ_FOURCC_DXT3 || fourCC == NQ_FOURCC_DXT5)
        {
            bpp = 4;
            blockBytes = 16;
        }
    }
    else if ((pfFlags & (DDPF_RGB | DDPF_ALPHAPIXELS)) == (DDPF_RGB | DDPF_ALPHAPIXELS) && bitCount == 32)
    {
        word = 65;
        bpp = 4;
        format = NQ_FMT_A8R8G8B8;
    }
    else if ((pfFlags & DDPF_RGB) && bitCount == 32)
    {
        word = 64;
        bpp = 4;
        format = NQ_FMT_X8R8G8B8;
    }
    else if ((pfFlags & DDPF_RGB) && bitCount == 24)
    {
        word = 64;
        bpp = 3;
        format = NQ_FMT_R8G8B8;
    }
    else if (bitCount == 8)
    {
        word = 1;
        bpp = 1;
    }
    else if (bitCount == 16)
    {
        // 16-bit data is accepted only for the three mask layouts below; any other layout clears
        // bpp and is refused.
        word = pfFlags & DDPF_ALPHAPIXELS ? 65 : 64;
        bpp = 2;
        if (redMask == 0xF800 && greenMask == 0x07E0 && blueMask == 0x001F)
            format = NQ_FMT_R5G6B5;
        else if (redMask == 0x7C00 && greenMask == 0x03E0 && blueMask == 0x001F)
            format = NQ_FMT_A1R5G5B5;
        else if (redMask == 0x0F00 && greenMask == 0x00F0 && blueMask == 0x000F && alphaMask == 0xF000)
            format = NQ_FMT_A4R4G4B4;
        else
            bpp = 0;
    }
    if (!bpp)
    {
        nqLog(NQ_LOG_ERROR, "DDS:%s Unknow format!", name);
        return false;
    }
    // Depth 0 in a 2D or cube header means one slice.
    if (depth == 0) depth = 1;
    // Sides are checked as a 2D picture and depth separately, and the full top level must also fit
    // NQ_IMAGE_MAX_BYTES.
    if (width == 0 || height == 0 || !nqImageSizeOk(width, height, bpp) || depth > NQ_IMAGE_MAX_SIDE ||
        !LevelBytes((int)width, (int)height, (int)depth, bpp, blockBytes))
    {
        nqLog(NQ_LOG_ERROR, "%s:can't read image!", name);
        return false;
    }

    // A chain ends at 1 x 1 x 1; a larger count in the header is damage.
    uint32_t fullChain = 1;
    // Counts levels down to 1 by the largest side: 256 x 64 ORs to 320, which halves 8 times,
    // giving 9 levels (256 down to 1).
    for (uint32_t side = width | height | depth; side > 1; side >>= 1)
        fullChain++;
    // A header count of 0 means one level; a count above the full chain is cut to it.
    int levels = mipCount > fullChain ? (int)fullChain : mipCount > 0 ? (int)mipCount : 1;

    m_type = type;
    m_pixelFormat = word;
    m_format = format;
    m_bpp = bpp;
    size_t pos = DDS_HEADER_END;
    for (int s = 0; s < surfaces; s++)
    {
        nqDDSImage* surface = new (std::nothrow) nqDDSImage;
        if (!surface)
        {
            Free();
            return false;
        }
        // Added before its levels are read, so Free on a later failure also releases this surface
        // and what it already holds.
        m_surfaces.Add(surface);
        surface->m_mips.Reserve(levels - 1);  // exact: no copies of pixel blocks while growing
        // Each surface restarts at the full size, since cube faces are stored each with a complete
        // chain.
        int w = (int)width, h = (int)height, d = (int)depth;
        for (int level = 0; level < levels; level++)
        {
            size_t bytes = LevelBytes(w, h, d, bpp, blockBytes);
            // pos never passes size, so size - pos cannot wrap; a level extending past the file
            // fails the whole load.
            if (bytes > size - pos)
            {
                Free();
                nqLog(NQ_LOG_ERROR, "LoadDDS(%s) Wrong File Format!", name);
                return false;
            }
            nqDDSImage* target = surface;
            if (level > 0)
            {
                // The surface object itself holds level 0; mip i is kept at m_mips[i - 1], and the
                // list grows one entry per level.
                surface->m_mips.Resize(level);
                target = &surface->m_mips[level - 1];
            }
            target->m_pixels = new (std::nothrow) unsigned char[bytes];
            if (!target->m_pixels)
            {
                Free();
                return false;
            }
            memcpy(target->m_pixels, data + pos, bytes);
            target->m_width = w;
            target->m_height = h;
            target->m_depth = d;
            target->m_bpp = bpp;
            target->m_size = (int)bytes;
            pos += bytes;
            w = Half(w);
            h = Half(h);
            d = Half(d);
        }
    }
    return true;
}

bool NQDDS::LoadFile(const char* name)
{
    Free();
    nqFile* file = nqOpenFile(name, "rb");
    if (!file) return false;  // the hook logged "File not Found:%s"
    bool ok = Load(file->m_data, name, file->m_size > 0 ? (size_t)file->m_size : 0);
    delete file;
    return ok;
}

void NQDDS::FlipDXT1(unsigned char* blocks, int count)
{
    for (int i = 0; i < count; i++)
        FlipBlockRows(NQ_FOURCC_DXT1, blocks + i * 8, 4);
}

void NQDDS::FlipDXT3(unsigned char* blocks, int count)
{
    for (int i = 0; i < count; i++)
        FlipBlockRows(NQ_FOURCC_DXT3, blocks + i * 16, 4);
}

void NQDDS::FlipDXT5Alpha(unsigned char* block)
{
    FlipAlphaRows(block, 4);
}

void NQDDS::FlipDXT5(unsigned char* blocks, int count)
{
    for (int i = 0; i < count; i++)
        FlipBlockRows(NQ_FOURCC_DXT5, blocks + i * 16, 4);
}

void NQDDS::FlipLevel(nqDDSImage& level)
{
    if (!level.m_pixels) return;
    int depth = level.m_depth > 0 ? level.m_depth : 1;
    bool compressed = (m_type & NQ_DDS_COMPRESSED) != 0;
    // Compressed rows are rows of blocks, so a 10 x 6 DXT5 level has 2 block rows of 3 x 16 bytes;
    // uncompressed levels do not use blockBytes.
    int blockBytes = m_pixelFormat == NQ_FOURCC_DXT1 ? 8 : 16;
    int rows = compressed ? (level.m_height + 3) / 4 : level.m_height;
    size_t rowBytes = compressed ? (size_t)((level.m_width + 3) / 4) * blockBytes
                                 : (size_t)level.m_width * level.m_bpp;
    size_t sliceBytes = rowBytes * rows;
    // A level whose buffer is smaller than its computed slices is left unflipped.
    if (sliceBytes * depth > (size_t)level.m_size) return;
    for (int z = 0; z < depth; z++)
    {
        unsigned char* slice = level.m_pixels + sliceBytes * z;
        // Reversing whole rows (of pixels or of blocks) flips a compressed level only at block
        // granularity; the code below then reverses the rows inside each block.
        for (int top = 0, bottom = rows - 1; top < bottom; top++, bottom--)
            SwapBytes(slice + rowBytes * top, slice + rowBytes * bottom, rowBytes);
        if (!compressed) continue;
        int blocks = (int)(sliceBytes / blockBytes);
        // Example: an 8 x 2 DXT1 level has one block row, so the swap above does nothing and each
        // block swaps its first two index bytes.
        if (level.m_height >= 4)
        {
            if (m_pixelFormat == NQ_FOURCC_DXT1)
                FlipDXT1(slice, blocks);
            else if (m_pixelFormat == NQ_FOURCC_DXT3)
                FlipDXT3(slice, blocks);
            else
                FlipDXT5(slice, blocks);
        }
        else
        {
            // A level 1 or 2 pixels high uses only the top rows of its
            // blocks; reversing all four would move them into the padding.
            for (int b = 0; b < blocks; b++)
                FlipBlockRows(m_pixelFormat, slice + (size_t)b * blockBytes, level.m_height);
        }
    }
}

void NQDDS::FlipSurface(nqDDSImage* surface)
{
    if (!surface) return;
    FlipLevel(*surface);
    // Level 0 lives in the surface itself, then every mip in m_mips.
    for (int i = 0; i < surface->m_mips.Num(); i++)
        FlipLevel(surface->m_mips[i]);
}

void NQDDS::FlipAll()
{
    for (int i = 0; i < m_surfaces.Num(); i++)
        FlipSurface(m_surfaces[i]);
}
