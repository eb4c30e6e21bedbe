// Image packing and the texture manager: where images land in an atlas, that
// packed images never overlap, the size refusal, the name cache of loaded
// textures and pack scripts, on a real device where textures are made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/image/ImgPack.h"
#include "engine/image/Texture.h"
#include "tests/image/ImageTestUtil.h"
#include "tests/text/TextTestUtil.h"

namespace
{

std::vector<std::string> g_logged;
void RecordLog(const nqLogRecord& r)
{
    g_logged.push_back(r.text);
}

nqImage Solid(int w, int h, int bpp, unsigned char value)
{
    nqImage img;
    img.Create(w, h, bpp);
    if (img.m_pixels) memset(img.m_pixels, value, (size_t)img.m_size);
    return img;
}

} // namespace

TEST(ImgPack, PlacementAndSplits)
{
    ImgPack pack;
    ASSERT_TRUE(pack.Reset(1024, 1024, 4));
    nqImage a = Solid(10, 10, 4, 0x11), b = Solid(10, 10, 4, 0x22);
    int r[4];
    ASSERT_TRUE(pack.Insert(a, r));
    EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int>{0, 0, 10, 10}));
    // The first image leaves 11 x 1013 under it and 1013 x 1024 beside it.
    ASSERT_EQ(pack.m_nodes.Num(), 3);
    const defPackNode& under = pack.m_nodes[pack.m_nodes[0].child[0]];
    const defPackNode& beside = pack.m_nodes[pack.m_nodes[0].child[1]];
    EXPECT_EQ(under.freeWidth, 11);
    EXPECT_EQ(under.freeHeight, 1013);
    EXPECT_EQ(under.top, 11);
    EXPECT_EQ(beside.freeWidth, 1013);
    EXPECT_EQ(beside.freeHeight, 1024);
    EXPECT_EQ(beside.left, 11);
    // The part under it scores 0 for the second image.
    ASSERT_TRUE(pack.Insert(b, r));
    EXPECT_EQ(std::vector<int>(r, r + 4), (std::vector<int>{0, 11, 10, 21}));
    // Pixels are where the rectangles say, the spacing stays empty.
    auto px = [&](int x, int y) { return pack.m_pixels[((size_t)y * 1024 + x) * 4]; };
    EXPECT_EQ(px(9, 9), 0x11);
    EXPECT_EQ(px(10, 10), 0);
    EXPECT_EQ(px(0, 11), 0x22);
    EXPECT_EQ(px(9, 20), 0x22);
    EXPECT_EQ(px(0, 21), 0);
    EXPECT_TRUE(pack.m_packFlags & NQ_PACK_CHANGED);
}

TEST(ImgPack, FullSizeImageUsesTheWholeAtlas)
{
    ImgPack pack;
    ASSERT_TRUE(pack.Reset(1024, 1024, 3));
    nqImage big = Solid(1024, 1024, 3, 7);
    int r[4];
    ASSERT_TRUE(pack.Insert(big, r));
    EXPECT_EQ(r[2], 1024);
    EXPECT_EQ(r[3], 1024);
    EXPECT_EQ(pack.m_nodes[0].child[0], -1);
    EXPECT_EQ(pack.m_nodes[0].child[1], -1);
    EXPECT_EQ(pack.m_pixels[pack.m_size - 1], 7);
    // Full: nothing more goes in.
    nqImage one = Solid(1, 1, 3, 1);
    EXPECT_FALSE(pack.Insert(one, r));
}

TEST(ImgPack, Refusals)
{
    ImgPack pack;
    ASSERT_TRUE(pack.Reset(64, 64, 4));
    int r[4];
    nqImage wide = Solid(65, 1, 4, 1), other = Solid(4, 4, 3, 1), empty;
    EXPECT_FALSE(pack.Insert(wide, r));
    EXPECT_FALSE(pack.Insert(other, r));
    EXPECT_FALSE(pack.Insert(empty, r));
    EXPECT_EQ(pack.m_nodes.Num(), 1);
}

// Many images of mixed sizes: every one inside the atlas, none overlapping
// another (nor its spacing), each holding its own pixels.
TEST(ImgPack, PackedImagesNeverOverlap)
{
    ImgPack pack;
    ASSERT_TRUE(pack.Reset(256, 256, 1));
    srand(12345);
    std::vector<std::vector<int>> rects;
    for (int n = 0; n < 400; n++)
    {
        int w = 1 + rand() % 40, h = 1 + rand() % 40;
        nqImage img = Solid(w, h, 1, (unsigned char)(1 + rects.size() % 250));
        int r[4];
        if (!pack.Insert(img, r)) continue;
        ASSERT_GE(r[0], 0);
        ASSERT_GE(r[1], 0);
        ASSERT_LE(r[2], 256);
        ASSERT_LE(r[3], 256);
        for (auto& o : rects)
        {
            bool apart = r[2] + 1 <= o[0] || o[2] + 1 <= r[0] || r[3] + 1 <= o[1] || o[3] + 1 <= r[1];
            ASSERT_TRUE(apart) << "image " << rects.size() << " overlaps";
        }
        rects.push_back({r[0], r[1], r[2], r[3]});
    }
    EXPECT_GT(rects.size(), 40u);
    // The atlas holds the last value written to each image's area.
    for (size_t i = 0; i < rects.size(); i++)
    {
        auto& r = rects[i];
        EXPECT_EQ(pack.m_pixels[(size_t)r[1] * 256 + r[0]], (unsigned char)(1 + i % 250));
        EXPECT_EQ(pack.m_pixels[(size_t)(r[3] - 1) * 256 + r[2] - 1], (unsigned char)(1 + i % 250));
    }
}

// ---- the texture manager -----------------------------------------------------------

class TextureMgr : public GLTextTest
{
  protected:
    nqRDevBase* m_saved = nullptr;
    std::string m_dir;
    void SetUp() override
    {
        g_logged.clear();
        GLTextTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_saved = g_device;
        g_device = m_dev;
        g_logHook = RecordLog;
        m_dir = std::string(NQ_BINARY_DIR) + "/texmgr_" + std::to_string(getpid());
        mkdir(m_dir.c_str(), 0700);
    }
    void TearDown() override
    {
        g_logHook = nullptr;
        if (m_dev) g_device = m_saved;
        if (!m_dir.empty()) system(("rm -rf '" + m_dir + "'").c_str());
        GLTextTest::TearDown();
    }
    std::string WritePNG(const char* name, int w, int h)
    {
        nqImage img = Solid(w, h, 4, 0x80);
        std::string path = m_dir + "/" + name;
        EXPECT_TRUE(img.SavePNG(path.c_str()));
        return path;
    }
    std::string WriteText(const char* name, const std::string& text)
    {
        std::string path = m_dir + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        fputs(text.c_str(), f);
        fclose(f);
        return path;
    }
};

TEST_F(TextureMgr, PacksIntoSharedAtlasesAndRefusesOversizedImages)
{
    nqTexture mgr;
    float r[4];
    nqImage a = Solid(10, 10, 4, 1), b = Solid(10, 10, 4, 2), rgb = Solid(10, 10, 3, 3);
    int ta = mgr.PackImage("a", a, r, NQ_TEX_2D);
    ASSERT_GT(ta, 0);
    EXPECT_FLOAT_EQ(r[2], 10.0f / 1024);
    int tb = mgr.PackImage("b", b, r, NQ_TEX_2D);
    EXPECT_EQ(tb, ta);
    EXPECT_FLOAT_EQ(r[1], 11.0f / 1024);
    // Another pixel size starts another atlas.
    int tc = mgr.PackImage("c", rgb, r, NQ_TEX_2D);
    EXPECT_GT(tc, 0);
    EXPECT_NE(tc, ta);
    EXPECT_EQ(mgr.m_packs.Num(), 2);
    // Packed images are found again by name, in any case.
    float again[4];
    EXPECT_EQ(mgr.GetPackImage("B", again, 0), ta);
    EXPECT_FLOAT_EQ(again[1], 11.0f / 1024);

    g_logged.clear();
    nqImage huge = Solid(1100, 10, 4, 0);
    EXPECT_EQ(mgr.PackImage("huge", huge, r, NQ_TEX_2D), 0);
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(g_logged[0], "Image Size 1100x10 exceed 1024!");
    EXPECT_EQ(mgr.m_packs.Num(), 2);

    // Deferred uploads wait for UploadPacks.
    mgr.m_flags |= NQ_TEXMGR_DEFER_UPLOAD;
    mgr.PackImage("d", a, r, NQ_TEX_2D);
    EXPECT_TRUE(mgr.m_packs[0]->m_packFlags & NQ_PACK_CHANGED);
    mgr.UploadPacks();
    EXPECT_FALSE(mgr.m_packs[0]->m_packFlags & NQ_PACK_CHANGED);
}

TEST_F(TextureMgr, LoadsEachImageOnceAndReportsFailures)
{
    std::string png = WritePNG("Button.png", 8, 8);
    nqTexture mgr;
    int id = mgr.LoadImage(png.c_str(), NQ_TEX_2D);
    ASSERT_GT(id, 0);
    std::string upper = m_dir + "/BUTTON.PNG";
    EXPECT_EQ(mgr.LoadImage(upper.c_str(), NQ_TEX_2D), id);
    EXPECT_EQ(mgr.m_loaded.Num(), 1);
    EXPECT_EQ(mgr.LoadImage(nullptr, 0), 0);
    EXPECT_EQ(mgr.LoadImage("", 0), 0);

    g_logged.clear();
    EXPECT_LE(mgr.LoadImage("no_such_image.png", NQ_TEX_2D), 0);
    ASSERT_FALSE(g_logged.empty());
    EXPECT_EQ(g_logged.back(), "no_such_image.png \xB9\xCF\xA4\xF9\xC0\xC9\xB8\xFC\xA4\x4A\xA5\xA2\xB1\xD1");
    EXPECT_EQ(mgr.m_loaded.Num(), 1);
}

// Decoded pixels and file bytes become textures kept by name; what the
// readers refuse makes none, and sides beyond the device's limit are
// refused with the packer's words.
TEST_F(TextureMgr, AddsDecodedImagesWithinTheDeviceLimit)
{
    nqTexture mgr;
    nqImage img = Solid(8, 4, 4, 0x40);
    int id = mgr.AddImage("model[0]", img, NQ_TEX_2D);
    ASSERT_GT(id, 0);
    EXPECT_EQ(mgr.AddImage("MODEL[0]", img, NQ_TEX_2D), id);
    std::string png = WritePNG("side.png", 8, 8);
    FILE* f = fopen(png.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char bytes[4096];
    size_t n = fread(bytes, 1, sizeof(bytes), f);
    fclose(f);
    EXPECT_GT(mgr.AddImageFile("side.png", bytes, n, NQ_TEX_2D), 0);
    EXPECT_EQ(mgr.m_loaded.Num(), 2);

    g_logged.clear();
    EXPECT_EQ(mgr.AddImageFile("cut.png", bytes, n / 2, NQ_TEX_2D), 0);
    ASSERT_FALSE(g_logged.empty());
    EXPECT_EQ(g_logged.back(), "cut.png:can't read image!");
    ASSERT_GT(m_dev->m_maxTextureSide, 0);
    int saved = m_dev->m_maxTextureSide;
    m_dev->m_maxTextureSide = 4;
    g_logged.clear();
    EXPECT_EQ(mgr.AddImage("wide", img, NQ_TEX_2D), 0);
    EXPECT_EQ(mgr.AddImageFile("side8.png", bytes, n, NQ_TEX_2D), 0);
    m_dev->m_maxTextureSide = saved;
    ASSERT_EQ(g_logged.size(), 2u);
    EXPECT_EQ(g_logged[0], "Image Size 8x4 exceed 4!");
    EXPECT_EQ(g_logged[1], "Image Size 8x8 exceed 4!");
    EXPECT_EQ(mgr.m_loaded.Num(), 2);
}

// A name bound to a source takes its texture from it, whole, in any case
// and before any file; unbinding sends the name back to the files.
TEST_F(TextureMgr, ImageSourcesStandInForFiles)
{
    std::string png = WritePNG("Gauge.png", 8, 8);
    nqTexture mgr;
    mgr.RegisterImageSource(png.c_str(), [](const char* name, uint32_t flags) { return flags == NQ_TEX_2D ? 77 : 78; });
    EXPECT_STREQ(mgr.m_currentName.Text(), png.c_str());
    std::string upper = m_dir + "/GAUGE.PNG";
    EXPECT_EQ(mgr.LoadImage(upper.c_str(), NQ_TEX_2D), 77);
    float r[4] = {};
    EXPECT_EQ(mgr.GetPackImage(png.c_str(), r, NQ_TEX_MIPMAP), 78);
    EXPECT_FLOAT_EQ(r[0], 0.0f);
    EXPECT_FLOAT_EQ(r[3], 1.0f);
    EXPECT_EQ(mgr.m_loaded.Num(), 0); // the source's textures stay the source's
    EXPECT_EQ(mgr.m_packs.Num(), 0);

    mgr.RegisterImageSource(png.c_str(), nullptr);
    int id = mgr.LoadImage(png.c_str(), NQ_TEX_2D);
    EXPECT_GT(id, 0);
    EXPECT_NE(id, 77);
    EXPECT_EQ(mgr.m_loaded.Num(), 1);
}

TEST_F(TextureMgr, PackScriptNamesSubImages)
{
    std::string png = WritePNG("atlas.png", 16, 16);
    std::string script = WriteText("ui.pack", "// buttons\n"
                                              "Image " + png + "\n"
                                              "SubImage btn 0 0 0.5 0.25\n"
                                              "subimage short 0 0\n"
                                              "Unknown line here\n"
                                              "SUBIMAGE half 0.5 0.5 1 1\n");
    nqTexture mgr;
    g_logged.clear();
    ASSERT_TRUE(mgr.LoadPackScript(script.c_str()));
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(g_logged[0], script + " Line 4 Error!");
    int image = mgr.LoadImage(png.c_str(), 0);
    float r[4] = {};
    EXPECT_EQ(mgr.GetPackImage("btn", r, 0), image);
    EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{0, 0, 0.5f, 0.25f}));
    EXPECT_EQ(mgr.GetPackImage("HALF", nullptr, 0), image);
    EXPECT_EQ(mgr.GetPackImage("short", nullptr, 0), 0); // its line was refused
    EXPECT_FALSE(mgr.LoadPackScript("no_such_script.pack"));
    // An image file not in the script is packed on first request.
    std::string icon = WritePNG("icon.png", 12, 12);
    int packed = mgr.GetPackImage(icon.c_str(), r, NQ_TEX_2D);
    EXPECT_GT(packed, 0);
    EXPECT_NE(packed, image);
    EXPECT_FLOAT_EQ(r[2], 12.0f / 1024);
}

// An image larger than its use takes is refused from its header, with one
// line, before a byte of it is decoded: each kind of file, by each way the
// manager takes images (made by the device, packed, from bytes). A model's
// textures take larger sides than UI and effect images. The header sizes
// are read from real files too.
TEST_F(TextureMgr, HugeImagesAreRefusedFromTheirHeader)
{
    auto le = [](Bytes& b, size_t at, uint32_t v, int n)
    {
        for (int i = 0; i < n; i++)
            b[at + i] = (unsigned char)(v >> (8 * i));
    };
    const uint32_t w = 5000, h = 6000;
    Bytes png = ReadBytes(WritePNG("small.png", 8, 8));
    ASSERT_GT(png.size(), 24u);
    int sw = 0, sh = 0;
    EXPECT_TRUE(nqImageHeaderSize(png.data(), png.size(), "small.png", &sw, &sh));
    EXPECT_EQ(sw * 100 + sh, 808);
    for (int i = 0; i < 4; i++)
        png[16 + i] = (unsigned char)(w >> (24 - 8 * i)),
                 png[20 + i] = (unsigned char)(h >> (24 - 8 * i));
    // JPEG: start, an APP0 segment, then the frame header (height, width).
    Bytes jpg = {0xFF,
                 0xD8,
                 0xFF,
                 0xE0,
                 0,
                 4,
                 0,
                 0,
                 0xFF,
                 0xC2,
                 0,
                 11,
                 8,
                 (unsigned char)(h >> 8),
                 (unsigned char)h,
                 (unsigned char)(w >> 8),
                 (unsigned char)w,
                 1,
                 1,
                 0x11,
                 0};
    Bytes tga(18 + 16, 0);
    tga[2] = 2, tga[16] = 32;
    le(tga, 12, w, 2), le(tga, 14, h, 2);
    Bytes bmp(54 + 16, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    le(bmp, 14, 40, 4), le(bmp, 18, w, 4), le(bmp, 22, (uint32_t) - (int32_t)h, 4),
        le(bmp, 28, 24, 2);
    Bytes dds(128, 0);
    memcpy(dds.data(), "DDS ", 4);
    le(dds, 4, 124, 4), le(dds, 12, h, 4), le(dds, 16, w, 4);
    const struct
    {
        const char* name;
        const Bytes* bytes;
    } cases[] = {{"huge.png", &png},
                 {"huge.jpg", &jpg},
                 {"huge.tga", &tga},
                 {"huge.bmp", &bmp},
                 {"huge.dds", &dds}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(nqImageHeaderSize(c.bytes->data(), c.bytes->size(), c.name, &sw, &sh));
        EXPECT_EQ(sw, (int)w);
        EXPECT_EQ(sh, (int)h);
        std::string path = m_dir + "/" + c.name;
        ASSERT_TRUE(WriteBytes(path, *c.bytes));
        const std::string refused = ":Image Size 5000x6000 exceed 4096 for UI and effect images!";
        nqTexture mgr;
        float r[4];
        g_logged.clear();
        EXPECT_LE(mgr.LoadImage(path.c_str(), NQ_TEX_2D), 0);
        ASSERT_FALSE(g_logged.empty());
        EXPECT_EQ(g_logged[0], path + refused);
        g_logged.clear();
        if (strcmp(c.name, "huge.dds") != 0) // packs take decoded pictures only
        {
            EXPECT_EQ(mgr.GetPackImage(path.c_str(), r, NQ_TEX_2D), 0);
            EXPECT_EQ(g_logged, std::vector<std::string>{path + refused});
        }
        g_logged.clear();
        EXPECT_EQ(mgr.AddImageFile(c.name, c.bytes->data(), c.bytes->size(), NQ_TEX_2D), 0);
        EXPECT_EQ(g_logged, std::vector<std::string>{c.name + refused});
        // A model's texture of that size gets to its reader (which finds
        // these files cut short).
        nqTexture model;
        model.m_maxSide = nqTexture::kModelImageMaxSide;
        model.m_use = "model textures";
        g_logged.clear();
        EXPECT_EQ(model.AddImageFile(c.name, c.bytes->data(), c.bytes->size(), NQ_TEX_2D), 0);
        ASSERT_FALSE(g_logged.empty());
        EXPECT_EQ(g_logged[0].find("exceed"), std::string::npos) << g_logged[0];
    }
}
