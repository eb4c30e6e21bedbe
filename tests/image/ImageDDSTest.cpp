// DDS reader: surfaces, mip chains and formats from hand-made headers, the
// refusals with their messages, and the vertical flips.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/image/ImageDDS.h"
#include "tests/image/ImageTestUtil.h"

namespace
{

// A DDS header; the payload is `payload` bytes counting up from 0.
Bytes MakeDDS(int w, int h, int depth, int mips, unsigned pfFlags, unsigned fourCC, int bits, unsigned caps2,
              size_t payload, const unsigned masks[4] = nullptr)
{
    // 128 bytes: the "DDS " magic plus the 124-byte header, zeroed so fields left unset, such as
    // the header flags and caps, read as 0.
    Bytes b(128, 0);
    memcpy(b.data(), "DDS ", 4);
    PutU32(b, 4, 124);
    PutU32(b, 12, h);
    PutU32(b, 16, w);
    // A zero length still allocates one byte so bytes points at a real block.
    PutU32(b, 24, depth);
    PutU32(b, 28, mips);
    // The pixel-format block starts at 76 with its own size 32, then flags, FourCC, bit count and
    // the four channel masks at 92-104.
    PutU32(b, 76, 32);
    PutU32(b, 80, pfFlags);
    PutU32(b, 84, fourCC);
    PutU32(b, 88, bits);
    if (masks)
        for (int i = 0; i < 4; i++)
            PutU32(b, 92 + 4 * i, masks[i]);
    PutU32(b, 112, caps2);
    // Payload byte i holds i modulo 256, so its content shows which file offset a surface or level
    // came from.
    for (size_t i = 0; i < payload; i++)
        b.push_back((unsigned char)i);
    return b;
}

TEST(ImageDDS, SurfacesLevelsAndFormats)
{
    const unsigned m565[4] = {0xF800, 0x07E0, 0x001F, 0}, m1555[4] = {0x7C00, 0x03E0, 0x001F, 0x8000},
                   m4444[4] = {0x0F00, 0x00F0, 0x000F, 0xF000};
    // Levels exclude the top, so a header mip count of 3 gives 2 and a count of 0 or 1 gives none.
    // Worked sizes: dxt5 5x5 is 2x2 blocks of 16 = 64; each cube face is 12 + 3 bytes; the volume
    // is 2x2x4x3 = 48, then 1x1x2x3 = 6, then 3.
    struct
    {
        const char* what;
        Bytes file;
        int type, format, bpp, surfaces, mips;
        unsigned word;
        int topBytes;
    } cases[] = {
        // DXT1 8x4 with three levels: 2x1 blocks, then 1 block, then 1 block
        {"dxt1 mips", MakeDDS(8, 4, 0, 3, 0x4, NQ_FOURCC_DXT1, 0, 0, 16 + 8 + 8), 0x12, 0, 3, 1, 2, NQ_FOURCC_DXT1,
         16},
        {"dxt5", MakeDDS(5, 5, 0, 0, 0x4, NQ_FOURCC_DXT5, 0, 0, 64), 0x12, 0, 4, 1, 0, NQ_FOURCC_DXT5, 64},
        {"mip count 1", MakeDDS(4, 4, 0, 1, 0x41, 0, 32, 0, 64), 0x2, NQ_FMT_A8R8G8B8, 4, 1, 0, 65, 64},
        {"x8r8g8b8", MakeDDS(2, 2, 0, 0, 0x40, 0, 32, 0, 16), 0x2, NQ_FMT_X8R8G8B8, 4, 1, 0, 64, 16},
        {"r8g8b8", MakeDDS(2, 2, 0, 0, 0x40, 0, 24, 0, 12), 0x2, NQ_FMT_R8G8B8, 3, 1, 0, 64, 12},
        {"8 bit", MakeDDS(3, 2, 0, 0, 0x20000, 0, 8, 0, 6), 0x2, NQ_FMT_NONE, 1, 1, 0, 1, 6},
        {"r5g6b5", MakeDDS(2, 2, 0, 0, 0x40, 0, 16, 0, 8, m565), 0x2, NQ_FMT_R5G6B5, 2, 1, 0, 64, 8},
        {"a1r5g5b5", MakeDDS(2, 2, 0, 0, 0x41, 0, 16, 0, 8, m1555), 0x2, NQ_FMT_A1R5G5B5, 2, 1, 0, 65, 8},
        {"a4r4g4b4", MakeDDS(2, 2, 0, 0, 0x41, 0, 16, 0, 8, m4444), 0x2, NQ_FMT_A4R4G4B4, 2, 1, 0, 65, 8},
        {"cube", MakeDDS(2, 2, 0, 2, 0x40, 0, 24, 0x200 | 0xFC00, 6 * (12 + 3)), 0x4, NQ_FMT_R8G8B8, 3, 6, 1, 64,
         12},
        {"volume", MakeDDS(2, 2, 4, 3, 0x40, 0, 24, 0x200000, 48 + 6 + 3), 0x8, NQ_FMT_R8G8B8, 3, 1, 2, 64, 48},
        // A mip count past the full chain stops at 1 x 1.
        {"long chain", MakeDDS(2, 1, 0, 200, 0x40, 0, 24, 0, 6 + 3), 0x2, NQ_FMT_R8G8B8, 3, 1, 1, 64, 6},
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        NQDDS dds;
        ASSERT_TRUE(dds.Load(c.file.data(), "t.dds", c.file.size()));
        EXPECT_EQ(dds.m_type, c.type);
        EXPECT_EQ(dds.m_format, c.format);
        EXPECT_EQ(dds.m_bpp, c.bpp);
        EXPECT_EQ(dds.m_pixelFormat, c.word);
        ASSERT_EQ(dds.m_surfaces.Num(), c.surfaces);
        nqDDSImage* top = dds.m_surfaces[0];
        EXPECT_EQ(top->m_size, c.topBytes);
        EXPECT_EQ(top->m_mips.Num(), c.mips);
        // The surfaces and levels take consecutive bytes of the file.
        size_t pos = 0;
        for (int s = 0; s < c.surfaces; s++)
        {
            nqDDSImage* surface = dds.m_surfaces[s];
            for (int level = 0; level <= surface->m_mips.Num(); level++)
            {
                const nqDDSImage& l = level ? surface->m_mips[level - 1] : *surface;
                ASSERT_EQ(0, memcmp(l.m_pixels, c.file.data() + 128 + pos, l.m_size));
                pos += l.m_size;
            }
        }
        EXPECT_EQ(128 + pos, c.file.size());
    }
}

TEST(ImageDDS, VolumeLevelsHalveDepth)
{
    // Payload 4x2x8x3 = 192, then 2x1x4, 1x1x2 and 1x1x1 at 3 bytes each; width and height stop at
    // 1 while depth keeps halving.
    Bytes file = MakeDDS(4, 2, 8, 4, 0x40, 0, 24, 0x200000, 4 * 2 * 8 * 3 + 2 * 1 * 4 * 3 + 1 * 1 * 2 * 3 + 3);
    NQDDS dds;
    ASSERT_TRUE(dds.Load(file.data(), "v.dds", file.size()));
    const nqDDSImage& top = *dds.m_surfaces[0];
    ASSERT_EQ(top.m_mips.Num(), 3);
    int expect[3][3] = {{2, 1, 4}, {1, 1, 2}, {1, 1, 1}};
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(top.m_mips[i].m_width, expect[i][0]);
        EXPECT_EQ(top.m_mips[i].m_height, expect[i][1]);
        EXPECT_EQ(top.m_mips[i].m_depth, expect[i][2]);
    }
}

TEST(ImageDDS, RefusalsLogOneLine)
{
    // Each file breaks one rule: a wrong magic byte, a FourCC the reader does not know, 16 bits
    // with no channel masks, sizes too large to hold in two ways, and mip levels longer than the
    // payload.
    Bytes wrong = MakeDDS(2, 2, 0, 0, 0x40, 0, 24, 0, 12);
    wrong[3] = 'X';
    Bytes dx10 = MakeDDS(4, 4, 0, 0, 0x4, 0x30315844, 0, 0, 64);
    Bytes odd16 = MakeDDS(2, 2, 0, 0, 0x40, 0, 16, 0, 8);
    Bytes huge = MakeDDS(1 << 20, 1 << 20, 0, 0, 0x41, 0, 32, 0, 16);
    Bytes deep = MakeDDS(16384, 16384, 16384, 0, 0x41, 0, 32, 0x200000, 16);
    // Levels 4x4, 2x2 and 1x1 at 4 bytes per pixel need 64 + 16 + 4 bytes, but only 80 follow the
    // header.
    Bytes shortMip = MakeDDS(4, 4, 0, 3, 0x41, 0, 32, 0, 64 + 16);
    struct
    {
        Bytes* file;
        const char* line;
    } cases[] = {
        {&wrong, "LoadDDS(t.dds) Wrong File Format!"}, {&dx10, "DDS:t.dds Unknow format!"},
        {&odd16, "DDS:t.dds Unknow format!"},          {&huge, "t.dds:can't read image!"},
        {&deep, "t.dds:can't read image!"},            {&shortMip, "LoadDDS(t.dds) Wrong File Format!"},
    };
    for (auto& c : cases)
    {
        LogRecorder log;
        NQDDS dds;
        EXPECT_FALSE(dds.Load(c.file->data(), "t.dds", c.file->size()));
        EXPECT_EQ(dds.m_surfaces.Num(), 0);
        ASSERT_EQ(LogRecorder::Lines().size(), 1u) << c.line;
        EXPECT_EQ(LogRecorder::Lines()[0], c.line);
    }
}

TEST(ImageDDS, FlipsUncompressedRows)
{
    // 2x3 at 3 bytes: 18 bytes of top level in rows of 6, then a 1x1 level of 3 bytes.
    Bytes file = MakeDDS(2, 3, 0, 2, 0x40, 0, 24, 0, 18 + 3);
    NQDDS dds;
    ASSERT_TRUE(dds.Load(file.data(), "f.dds", file.size()));
    dds.FlipAll();
    const unsigned char* p = dds.m_surfaces[0]->m_pixels;
    for (int row = 0; row < 3; row++)
        for (int i = 0; i < 6; i++)
            ASSERT_EQ(p[row * 6 + i], (2 - row) * 6 + i);
    EXPECT_EQ(dds.m_surfaces[0]->m_mips[0].m_pixels[0], 18);  // 1 x 1 level unchanged
}

TEST(ImageDDS, FlipsBlockRows)
{
    // DXT1: colours stay, index bytes 4-7 reverse.
    unsigned char dxt1[8] = {1, 2, 3, 4, 0x10, 0x20, 0x30, 0x40};
    // Bytes 0-3 are the two colour endpoints; each of bytes 4-7 is one row of 2-bit indices, so
    // flipping reverses those four bytes.
    const unsigned char dxt1Flipped[8] = {1, 2, 3, 4, 0x40, 0x30, 0x20, 0x10};
    NQDDS dds;
    dds.FlipDXT1(dxt1, 1);
    EXPECT_EQ(0, memcmp(dxt1, dxt1Flipped, 8));

    // DXT3: the four 16-bit alpha rows and the colour index bytes reverse.
    unsigned char dxt3[16] = {0xA0, 0xA1, 0xB0, 0xB1, 0xC0, 0xC1, 0xD0, 0xD1, 1, 2, 3, 4, 5, 6, 7, 8};
    // Alpha rows at bytes 0-7 swap as 16-bit pairs, bytes 8-11 stay and the colour index bytes
    // 12-15 reverse.
    const unsigned char dxt3Flipped[16] = {0xD0, 0xD1, 0xC0, 0xC1, 0xB0, 0xB1, 0xA0, 0xA1, 1, 2, 3, 4, 8, 7, 6, 5};
    dds.FlipDXT3(dxt3, 1);
    EXPECT_EQ(0, memcmp(dxt3, dxt3Flipped, 16));

    // DXT5: alpha rows are 12-bit fields: rows 0x123, 0x456, 0x789, 0xABC.
    unsigned char dxt5[16] = {7, 9, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Bytes 2-7 hold 48 bits, four rows of four 3-bit alpha indices. Each row is 12 bits, so rows
    // cross byte boundaries and cannot be swapped bytewise.
    uint64_t bits = 0x123 | (0x456ull << 12) | (0x789ull << 24) | (0xABCull << 36);
    for (int i = 0; i < 6; i++)
        dxt5[2 + i] = (unsigned char)(bits >> (8 * i));
    dds.FlipDXT5(dxt5, 1);
    uint64_t back = 0;
    for (int i = 0; i < 6; i++)
        back |= (uint64_t)dxt5[2 + i] << (8 * i);
    EXPECT_EQ(back, 0xABC | (0x789ull << 12) | (0x456ull << 24) | (0x123ull << 36));
    // The alpha endpoints stay, and the colour half flips like DXT1, so byte 12 now holds the
    // former byte 15.
    EXPECT_EQ(dxt5[0], 7);
    EXPECT_EQ(dxt5[12], 8);
}

// A DXT1 image 8 x 8 flips its two block rows and the rows inside each
// block; a 2-pixel-high level swaps only the two rows it uses.
TEST(ImageDDS, FlipsCompressedLevels)
{
    // 4 wide by 8 high: 1x2 blocks (16 bytes), then a 2x4 level and a 1x2 level of one block each,
    // payload bytes 0-31.
    Bytes file = MakeDDS(4, 8, 0, 3, 0x4, NQ_FOURCC_DXT1, 0, 0, 16 + 8 + 8);
    NQDDS dds;
    ASSERT_TRUE(dds.Load(file.data(), "c.dds", file.size()));
    dds.FlipAll();
    const unsigned char* top = dds.m_surfaces[0]->m_pixels;
    // The two blocks trade places and each reverses its index bytes.
    const unsigned char expectTop[16] = {8, 9, 10, 11, 15, 14, 13, 12, 0, 1, 2, 3, 7, 6, 5, 4};
    EXPECT_EQ(0, memcmp(top, expectTop, 16));
    const unsigned char* twoHigh = dds.m_surfaces[0]->m_mips[0].m_pixels;  // 2 x 4
    const unsigned char expectMip1[8] = {16, 17, 18, 19, 23, 22, 21, 20};
    EXPECT_EQ(0, memcmp(twoHigh, expectMip1, 8));
    const unsigned char* oneByTwo = dds.m_surfaces[0]->m_mips[1].m_pixels;  // 1 x 2
    // Only the first two rows are pixels, so index bytes 28 and 29 swap while 30 and 31 stay.
    const unsigned char expectMip2[8] = {24, 25, 26, 27, 29, 28, 30, 31};
    EXPECT_EQ(0, memcmp(oneByTwo, expectMip2, 8));
}

} // namespace
