// Image readers against ImageMagick as the reference decoder (fixtures made
// with `convert` at test time), truncated files, and the damaged or unusual
// headers the readers must refuse or read correctly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/image/Image.h"
#include "engine/image/ImageCodecs.h"
#include "engine/image/ImageDDS.h"
#include "tests/image/ImageTestUtil.h"

namespace
{

// A pattern with at most 256 colours (so palette formats keep it exactly)
// and four alpha levels.
Bytes Pattern(int w, int h)
{
    Bytes b;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            b.push_back((unsigned char)((x % 8) * 32));
            b.push_back((unsigned char)((y % 8) * 32));
            b.push_back((unsigned char)(((x + y) % 4) * 64));
            b.push_back((unsigned char)(((x * y) % 4) * 85));
        }
    return b;
}

// A smooth picture for JPEG, where hard edges only measure ringing.
Bytes Smooth(int w, int h)
{
    Bytes b;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            b.push_back((unsigned char)(x * 255 / (w - 1)));
            b.push_back((unsigned char)(y * 255 / (h - 1)));
            b.push_back((unsigned char)((x + y) * 255 / (w + h - 2)));
            b.push_back(255);
        }
    return b;
}

struct defDecodeCase
{
    const char* file;   // written by convert, the prefix picks its writer
    const char* args;   // convert options between source and output
    int bpp;            // bytes per pixel our reader must give
    int tolerance;      // largest channel difference allowed
    bool smooth;
};

// Decoding cases: every reader and the layouts it meets in practice.
const defDecodeCase s_decodeCases[] = {
    // BMP: palette, 24 bits (rows padded), 32 bits with an alpha mask
    {"BMP3:b8.bmp", "-alpha off -type Palette -compress None", 3, 0, false},
    {"BMP3:b24.bmp", "-alpha off -type TrueColor", 3, 0, false},
    {"BMP:b32.bmp", "-type TrueColorAlpha", 4, 0, false},
    // TGA: bottom-up, top-down, run-length, colour-mapped, grey
    {"t32.tga", "", 4, 0, false},
    {"t32top.tga", "-orient TopLeft", 4, 0, false},
    {"t24rle.tga", "-alpha off -compress RLE", 3, 0, false},
    {"tpal.tga", "-alpha off -type Palette", 3, 0, false},
    {"tgrey.tga", "-alpha off -type Grayscale", 1, 0, false},
    // PNG: every colour type the reader expands, and 16-bit channels
    {"PNG24:p24.png", "-alpha off", 3, 0, false},
    {"PNG32:p32.png", "", 4, 0, false},
    {"pgrey.png", "-alpha off -colorspace Gray -define png:color-type=0", 3, 0, false},
    {"pgreya.png", "-colorspace Gray -define png:color-type=4", 4, 0, false},
    {"PNG8:ppal.png", "-alpha off", 3, 0, false},
    {"PNG8:ppaltrns.png", "", 4, 0, false},
    {"PNG48:p48.png", "-alpha off -depth 16", 3, 1, false},
    {"PNG64:p64.png", "-depth 16", 4, 1, false},
    // DDS, uncompressed
    {"d32.dds", "-define dds:compression=none -define dds:mipmaps=0", 4, 0, false},
    {"d24.dds", "-alpha off -define dds:compression=none -define dds:mipmaps=0", 3, 0, false},
    // JPEG: colour conversion rounding may differ by one step
    {"j444.jpg", "-alpha off -quality 95 -sampling-factor 1x1", 3, 1, true},
    {"j420.jpg", "-alpha off -quality 95 -sampling-factor 2x2", 3, 1, true},
    {"jgrey.jpg", "-alpha off -colorspace Gray -quality 95", 1, 1, true},
};

// convert's output name without its format prefix.
std::string FileOf(const char* target)
{
    const char* colon = strchr(target, ':');
    return colon ? colon + 1 : target;
}

class ImageDecodeTest : public TempDirTest
{
  protected:
    // Writes the source picture and converts it; returns the output path.
    std::string Make(const defDecodeCase& c, int w, int h)
    {
        std::string src = Path("src.rgba");
        if (!WriteBytes(src, c.smooth ? Smooth(w, h) : Pattern(w, h))) return "";
        std::string out = Path(FileOf(c.file));
        std::string prefix = strchr(c.file, ':') ? std::string(c.file, strchr(c.file, ':') + 1) : "";
        std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 rgba:'" +
                          src + "' " + c.args + " -define png:exclude-chunks=bKGD '" + prefix + out + "'";
        return Shell(cmd) ? out : "";
    }

    // Decodes through the engine: nqImage for pictures, NQDDS for DDS.
    static bool Decode(const std::string& path, nqImage& out)
    {
        Bytes file = ReadBytes(path);
        if (path.size() > 4 && path.substr(path.size() - 4) == ".dds")
        {
            NQDDS dds;
            if (!dds.Load(file.data(), path.c_str(), file.size()) || dds.m_surfaces.Num() != 1) return false;
            out = *dds.m_surfaces[0];
            return true;
        }
        return out.Load(file.data(), path.c_str(), file.size());
    }
};

TEST_F(ImageDecodeTest, MatchesReferenceDecoder)
{
    if (!HaveConvert()) GTEST_SKIP() << "convert not installed";
    const int w = 13, h = 7;
    for (const defDecodeCase& c : s_decodeCases)
    {
        SCOPED_TRACE(c.file);
        std::string path = Make(c, w, h);
        ASSERT_FALSE(path.empty());
        // The reference decodes JPEG the way the engine does (fast integer
        // DCT, plain upsampling) and puts TGA rows by the origin the file
        // declares, which convert's reader leaves to -auto-orient.
        std::string readOptions = "-define jpeg:dct-method=ifast -define jpeg:fancy-upsampling=off ";
        ASSERT_TRUE(Shell("convert " + readOptions + "'" + path + "' -auto-orient -depth 8 rgba:'" +
                          Path("ref.rgba") + "'"));
        Bytes ref = ReadBytes(Path("ref.rgba"));
        ASSERT_EQ(ref.size(), (size_t)w * h * 4);

        nqImage image;
        ASSERT_TRUE(Decode(path, image));
        ASSERT_EQ(image.m_width, w);
        ASSERT_EQ(image.m_height, h);
        ASSERT_EQ(image.m_bpp, c.bpp);
        ASSERT_EQ(image.m_size, w * h * c.bpp);
        int worst = 0, wx = 0, wy = 0;
        for (int i = 0; i < w * h; i++)
        {
            const unsigned char* ours = image.m_pixels + i * c.bpp;
            const unsigned char* theirs = &ref[i * 4];
            // ours: B G R A (or grey); reference: R G B A
            int expect[4] = {theirs[2], theirs[1], theirs[0], theirs[3]};
            if (c.bpp == 1) expect[0] = theirs[0];
            for (int ch = 0; ch < c.bpp; ch++)
            {
                int d = abs(ours[ch] - expect[ch]);
                if (d > worst)
                {
                    worst = d;
                    wx = i % w;
                    wy = i / w;
                }
            }
        }
        EXPECT_LE(worst, c.tolerance) << "worst pixel at " << wx << "," << wy;
    }
}

// Every prefix of a valid file is refused without reading past it (ASan
// builds catch an overread) and leaves no pixels behind.
TEST_F(ImageDecodeTest, EveryTruncatedPrefixFails)
{
    if (!HaveConvert()) GTEST_SKIP() << "convert not installed";
    // Widths that need no row padding, so the last byte of the file is pixel data.
    const defDecodeCase cases[] = {
        {"BMP3:b8.bmp", "-alpha off -type Palette -compress None", 3, 0, false},
        {"BMP3:b24.bmp", "-alpha off -type TrueColor", 3, 0, false},
        {"BMP:b32.bmp", "-type TrueColorAlpha", 4, 0, false},
        {"t32.tga", "", 4, 0, false},
        {"t24rle.tga", "-alpha off -compress RLE", 3, 0, false},
        {"tpal.tga", "-alpha off -type Palette", 3, 0, false},
        {"PNG32:p32.png", "", 4, 0, false},
        {"PNG8:ppal.png", "", 4, 0, false},
        {"j.jpg", "-alpha off -quality 90", 3, 0, true},
        {"d.dds", "-define dds:compression=none", 4, 0, false},
        {"dxt5.dds", "-define dds:compression=dxt5", 4, 0, false},
    };
    LogRecorder quiet;
    for (const defDecodeCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::string path = Make(c, 12, 8);
        ASSERT_FALSE(path.empty());
        Bytes file = ReadBytes(path);
        nqImage whole;
        ASSERT_TRUE(Decode(path, whole));
        bool dds = path.substr(path.size() - 4) == ".dds";
        for (size_t n = 0; n < file.size(); n++)
        {
            // A copy of exactly n bytes, so any overread leaves the block.
            Bytes prefix(file.begin(), file.begin() + n);
            bool ok;
            if (dds)
            {
                NQDDS d;
                ok = d.Load(prefix.data(), "t.dds", n);
                EXPECT_EQ(d.m_surfaces.Num(), 0);
            }
            else
            {
                nqImage image;
                ok = image.Load(prefix.data(), path.c_str(), n);
                EXPECT_EQ(image.m_pixels, nullptr);
            }
            ASSERT_FALSE(ok) << "prefix of " << n << " of " << file.size() << " bytes decoded";
        }
    }
}

// ---- BMP layouts made by hand --------------------------------------------

// A 24-bit BMP, bottom-up or (negative height) top-down, of a w x h picture
// whose pixel (x, y) is (x, y, x + y) in B-G-R.
Bytes MakeBMP24(int w, int h, bool topDown, unsigned compression = 0)
{
    int stride = (w * 3 + 3) & ~3;
    Bytes b(54 + stride * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b, 2, (unsigned)b.size());
    PutU32(b, 10, 54);
    PutU32(b, 14, 40);
    PutU32(b, 18, w);
    PutU32(b, 22, topDown ? (unsigned)-h : (unsigned)h);
    PutU16(b, 26, 1);
    PutU16(b, 28, 24);
    PutU32(b, 30, compression);
    for (int y = 0; y < h; y++)
    {
        int fileRow = topDown ? y : h - 1 - y;
        for (int x = 0; x < w; x++)
        {
            unsigned char* p = &b[54 + fileRow * stride + x * 3];
            p[0] = (unsigned char)x;
            p[1] = (unsigned char)y;
            p[2] = (unsigned char)(x + y);
        }
    }
    return b;
}

void ExpectXYPattern(const nqImage& image, int w, int h)
{
    ASSERT_EQ(image.m_width, w);
    ASSERT_EQ(image.m_height, h);
    ASSERT_EQ(image.m_bpp, 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            const unsigned char* p = image.m_pixels + (y * w + x) * 3;
            ASSERT_EQ(p[0], x);
            ASSERT_EQ(p[1], y);
            ASSERT_EQ(p[2], x + y);
        }
}

TEST(ImageBMP, NegativeHeightIsReadTopDown)
{
    for (bool topDown : {false, true})
    {
        Bytes file = MakeBMP24(5, 3, topDown);
        nqImage image;
        ASSERT_TRUE(image.Load(file.data(), "x.bmp", file.size()));
        ExpectXYPattern(image, 5, 3);
    }
}

TEST(ImageBMP, CompressedIsRefusedWithOneLine)
{
    for (unsigned compression : {1u, 2u, 4u, 5u})
    {
        Bytes file = MakeBMP24(4, 2, false, compression);
        LogRecorder log;
        nqImage image;
        EXPECT_FALSE(image.Load(file.data(), "rle.bmp", file.size()));
        EXPECT_EQ(image.m_pixels, nullptr);
        ASSERT_EQ(LogRecorder::Lines().size(), 1u);
        EXPECT_EQ(LogRecorder::Lines()[0], "rle.bmp:can't read image!");
    }
}

// An 8-bit BMP of width 5 reads five indices a row and skips three bytes of
// padding; an index past a short palette reads black instead of past it.
TEST(ImageBMP, PaletteRowsAndShortPalette)
{
    const int w = 5, h = 2, colours = 3;
    Bytes b(54 + colours * 4 + 8 * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b, 10, 54 + colours * 4);
    PutU32(b, 14, 40);
    PutU32(b, 18, w);
    PutU32(b, 22, h);
    PutU16(b, 28, 8);
    PutU32(b, 46, colours);
    for (int i = 0; i < colours; i++)
    {
        b[54 + i * 4] = (unsigned char)(10 + i);
        b[54 + i * 4 + 1] = (unsigned char)(20 + i);
        b[54 + i * 4 + 2] = (unsigned char)(30 + i);
    }
    const unsigned char rows[2][8] = {{0, 1, 2, 0, 200, 9, 9, 9}, {2, 2, 1, 1, 0, 9, 9, 9}};  // bottom row first
    memcpy(&b[54 + colours * 4], rows, sizeof(rows));
    nqImage image;
    ASSERT_TRUE(image.Load(b.data(), "p.bmp", b.size()));
    ASSERT_EQ(image.m_bpp, 3);
    const unsigned char top[5] = {2, 2, 1, 1, 0}, bottom[5] = {0, 1, 2, 0, 200};
    for (int x = 0; x < w; x++)
    {
        int t = top[x], u = bottom[x];
        EXPECT_EQ(image.m_pixels[x * 3 + 2], 30 + t);
        if (u < colours)
            EXPECT_EQ(image.m_pixels[(w + x) * 3 + 2], 30 + u);
        else
            EXPECT_EQ(image.m_pixels[(w + x) * 3 + 2], 0);
    }
}

// ---- TGA layouts made by hand --------------------------------------------

// A true-colour TGA with an identification field and a colour map that a
// reader must skip; the two pixels are (1,2,3) and (4,5,6).
TEST(ImageTGA, IdentificationFieldAndColourMapAreSkipped)
{
    Bytes b(18, 0);
    const char id[] = "hello";
    b[0] = 5;       // id length
    b[1] = 1;       // a colour map is present
    b[2] = 2;       // true colour
    PutU16(b, 5, 3);  // three map entries
    b[7] = 24;
    PutU16(b, 12, 2);
    PutU16(b, 14, 1);
    b[16] = 24;
    b[17] = 0x20;   // top-down
    b.insert(b.end(), id, id + 5);
    for (int i = 0; i < 9; i++)
        b.push_back(0xEE);  // map entries
    for (int i = 1; i <= 6; i++)
        b.push_back((unsigned char)i);
    nqImage image;
    ASSERT_TRUE(image.Load(b.data(), "id.tga", b.size()));
    ASSERT_EQ(image.m_width, 2);
    ASSERT_EQ(image.m_bpp, 3);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(image.m_pixels[i], i + 1);
}

// Descriptor bit 5 clear: the first file row becomes the last image row;
// bit 4 set mirrors each row.
TEST(ImageTGA, DescriptorOrientation)
{
    struct
    {
        int descriptor;
        unsigned char expect[4];  // image pixels, grey, top-left first
    } cases[] = {
        {0x20, {1, 2, 3, 4}},
        {0x00, {3, 4, 1, 2}},
        {0x30, {2, 1, 4, 3}},
        {0x10, {4, 3, 2, 1}},
    };
    for (auto& c : cases)
    {
        Bytes b(18, 0);
        b[2] = 3;  // grey
        PutU16(b, 12, 2);
        PutU16(b, 14, 2);
        b[16] = 8;
        b[17] = (unsigned char)c.descriptor;
        for (int i = 1; i <= 4; i++)
            b.push_back((unsigned char)i);
        nqImage image;
        ASSERT_TRUE(image.Load(b.data(), "o.tga", b.size()));
        ASSERT_EQ(image.m_bpp, 1);
        EXPECT_EQ(0, memcmp(image.m_pixels, c.expect, 4)) << "descriptor " << c.descriptor;
    }
}

// ---- Sizes, names and messages --------------------------------------------

// Headers whose sizes overflow or exceed what the engine holds are refused
// with the image message, before anything is allocated.
TEST(ImageLimits, OversizedHeadersAreRefused)
{
    Bytes bmp = MakeBMP24(4, 4, false);
    PutU32(bmp, 18, 20000);
    Bytes bmpHuge = MakeBMP24(4, 4, false);
    PutU32(bmpHuge, 18, 0x7FFFFFFF);
    PutU32(bmpHuge, 22, 0x80000000u);  // the most negative height
    Bytes tga(18 + 64, 0);
    tga[2] = 2;
    PutU16(tga, 12, 65535);
    PutU16(tga, 14, 65535);
    tga[16] = 32;
    Bytes tgaRle = tga;
    tgaRle[2] = 10;
    struct
    {
        const char* name;
        Bytes* file;
    } cases[] = {{"wide.bmp", &bmp}, {"huge.bmp", &bmpHuge}, {"big.tga", &tga}, {"bigrle.tga", &tgaRle}};
    for (auto& c : cases)
    {
        LogRecorder log;
        nqImage image;
        EXPECT_FALSE(image.Load(c.file->data(), c.name, c.file->size())) << c.name;
        ASSERT_EQ(LogRecorder::Lines().size(), 1u);
        EXPECT_EQ(LogRecorder::Lines()[0], std::string(c.name) + ":can't read image!");
    }
}

// A PNG cut short (a button image half copied) says why, with its name,
// before the usual line.
TEST(ImagePNG, CutFileIsReportedWithTheReason)
{
    Bytes file = ReadBytes(NQ_SOURCE_DIR "/data/ui/buttons.png");
    ASSERT_GT(file.size(), 100u);
    for (size_t cut : {file.size() / 2, file.size() - 20})
    {
        LogRecorder log;
        nqImage image;
        EXPECT_FALSE(image.Load(file.data(), "ui/buttons.png", cut));
        std::vector<std::string> expect = {"ui/buttons.png:PNG: the file ends before the image does",
                                           "ui/buttons.png:can't read image!"};
        EXPECT_EQ(LogRecorder::Lines(), expect) << cut;
    }
}

TEST(ImageLoad, ReaderIsChosenByExtension)
{
    Bytes bmp = MakeBMP24(2, 2, false);
    {
        nqImage image;
        EXPECT_TRUE(image.Load(bmp.data(), "dir.png/picture.Bmp", bmp.size()));
    }
    LogRecorder log;
    nqImage image;
    EXPECT_FALSE(image.Load(bmp.data(), "a.jpeg", bmp.size()));
    std::vector<std::string> expect = {"a.jpeg:Image Format not support", "a.jpeg:can't read image!"};
    EXPECT_EQ(LogRecorder::Lines(), expect);
}

TEST_F(ImageDecodeTest, PngTransparencyChunkGivesAlpha)
{
    if (!HaveConvert()) GTEST_SKIP() << "convert not installed";
    // A grey image whose black is transparent through a tRNS chunk.
    std::string path = Path("g.png");
    ASSERT_TRUE(Shell("convert -size 4x2 xc:black -fill white -draw 'point 1,0' -transparent black "
                    "-define png:color-type=0 -define png:bit-depth=8 -define png:exclude-chunks=bKGD '" +
                    path + "'"));
    Bytes file = ReadBytes(path);
    nqImage image;
    ASSERT_TRUE(image.Load(file.data(), "g.PNG", file.size()));
    ASSERT_EQ(image.m_bpp, 4);
    EXPECT_EQ(image.m_pixels[3], 0);
    EXPECT_EQ(image.m_pixels[4 + 3], 255);
    EXPECT_EQ(image.m_pixels[4 + 0], 255);
}

TEST(ImageJPG, DamagedStreamFailsWithoutEndingTheProcess)
{
    const unsigned char junk[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x10, 0x00, 0x10,
                                  0x00, 0x05, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11};
    LogRecorder log;
    nqImage image;
    EXPECT_FALSE(image.Load(junk, "bad.jpg", sizeof(junk)));
    EXPECT_EQ(image.m_pixels, nullptr);
    ASSERT_FALSE(LogRecorder::Lines().empty());
    EXPECT_EQ(LogRecorder::Lines().back(), "bad.jpg:can't read image!");
}

// ---- Writing ----------------------------------------------------------------

TEST_F(ImageDecodeTest, SavePNGRoundTrip)
{
    struct
    {
        int bpp;
        int loadedBpp;
    } cases[] = {{1, 3}, {2, 4}, {3, 3}, {4, 4}};
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.bpp);
        nqImage image;
        ASSERT_TRUE(image.Create(7, 3, c.bpp));
        for (int i = 0; i < image.m_size; i++)
            image.m_pixels[i] = (unsigned char)(i * 37 + 11);
        std::string path = Path("out.png");
        ASSERT_TRUE(image.SavePNG(path.c_str()));
        Bytes file = ReadBytes(path);
        nqImage back;
        ASSERT_TRUE(back.Load(file.data(), path.c_str(), file.size()));
        ASSERT_EQ(back.m_width, 7);
        ASSERT_EQ(back.m_height, 3);
        ASSERT_EQ(back.m_bpp, c.loadedBpp);
        for (int p = 0; p < 21; p++)
        {
            const unsigned char* a = image.m_pixels + p * c.bpp;
            const unsigned char* b = back.m_pixels + p * c.loadedBpp;
            if (c.bpp >= 3)
            {
                ASSERT_EQ(0, memcmp(a, b, c.bpp)) << "pixel " << p;
            }
            else
            {
                // Grey comes back as three equal channels (and alpha).
                ASSERT_EQ(b[0], a[0]);
                ASSERT_EQ(b[1], a[0]);
                ASSERT_EQ(b[2], a[0]);
                if (c.bpp == 2)
                {
                    ASSERT_EQ(b[3], a[1]);
                }
            }
        }
    }
    nqImage empty;
    EXPECT_FALSE(empty.SavePNG(Path("empty.png").c_str()));
    nqImage one;
    ASSERT_TRUE(one.Create(1, 1, 3));
    EXPECT_FALSE(one.SavePNG(Path("no/such/dir.png").c_str()));
}

} // namespace
