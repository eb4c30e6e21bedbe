// Fonts as the user sees them: system faces found and sized by cell height,
// glyph bitmaps, advance widths, fallback for Chinese characters, and text
// drawn through a real OpenGL device and read back, compared with the same
// text rasterised by FreeType alone. Also the font-file reader's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "engine/text/FontFile.h"
#include "engine/text/GLFont.h"
#include "tests/text/TextTestUtil.h"

namespace
{

const char* const kDefaultFace = "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9"; // 新細明體
const char* const kChineseZhong = "\xA4\xA4";                        // 中

struct defRaster
{
    std::vector<uint32_t> px;
    int size;
    int top = -1, bottom = -1, left = -1, right = -1; // lit box, inclusive
    int lit = 0;
};

defRaster RasterChar(plat::HFONTP font, const char* ch, int size)
{
    defRaster r;
    r.size = size;
    r.px.assign((size_t)size * size, 0xDEADBEEF);
    plat::DrawChar(font, (const unsigned char*)ch, r.px.data(), size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            if (r.px[(size_t)y * size + x] & 0xFF)
            {
                if (r.top < 0) r.top = y;
                r.bottom = y;
                if (r.left < 0 || x < r.left) r.left = x;
                if (x > r.right) r.right = x;
                r.lit++;
            }
    return r;
}

} // namespace

// ---- platform font service ----------------------------------------------------

// The cell (ascent + descent) spans the requested height: checked against
// the face's own metrics at the size chosen, and by where letters land.
TEST(PlatformFont, CellHeightMatchesRequest)
{
    struct
    {
        const char* face;
        int height;
    } cases[] = {{kDefaultFace, 12}, {kDefaultFace, 24}, {"DejaVu Sans", 12}, {"DejaVu Sans", 24}};
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    for (auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.face == kDefaultFace ? "default" : c.face) + " " +
                     std::to_string(c.height));
        plat::HFONTP font = plat::CreateFont(c.face, c.height, 0);
        ASSERT_NE(font, nullptr);
        plat::FontInfo info;
        ASSERT_TRUE(plat::GetFontInfo(font, &info));
        EXPECT_EQ(info.height, c.height);

        FT_Face face;
        ASSERT_EQ(FT_New_Face(lib, info.file, info.faceIndex, &face), 0);
        TT_OS2* os2 = (TT_OS2*)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
        double units = os2 ? os2->usWinAscent + os2->usWinDescent : face->ascender - face->descender;
        double cell = units * (info.charSize / 64.0) / face->units_per_EM;
        EXPECT_NEAR(cell, c.height, 0.5);
        FT_Done_Face(face);

        // 'A' stands on the baseline with a cap height of most of the cell;
        // 'g' hangs below the baseline but stays inside the cell.
        defRaster a = RasterChar(font, "A", 32);
        ASSERT_GT(a.lit, 0);
        EXPECT_GE(a.top, 0);
        // (Ming faces set their Latin letters a little above the baseline.)
        EXPECT_LE(a.bottom, info.ascent);
        EXPECT_GE(a.bottom, info.ascent - 1 - c.height / 8);
        EXPECT_GE(a.bottom - a.top + 1, c.height / 2);
        EXPECT_LE(a.bottom - a.top + 1, c.height);
        defRaster g = RasterChar(font, "g", 32);
        EXPECT_GT(g.bottom, info.ascent - 1);
        EXPECT_LT(g.bottom, c.height);
        plat::DestroyFont(font);
    }
    FT_Done_FreeType(lib);
}

// Pixels are white-on-black grey (all three channels equal, top byte 0) and
// anti-aliased (some partial coverage); the bitmap is cleared first.
TEST(PlatformFont, DrawCharIsGreyAntiAliasedAndClears)
{
    plat::HFONTP font = plat::CreateFont("DejaVu Sans", 24, 0);
    ASSERT_NE(font, nullptr);
    defRaster r = RasterChar(font, "O", 32);
    int partial = 0;
    for (uint32_t p : r.px)
    {
        ASSERT_EQ(p >> 24, 0u);
        ASSERT_EQ(p & 0xFF, (p >> 8) & 0xFF);
        ASSERT_EQ(p & 0xFF, (p >> 16) & 0xFF);
        if ((p & 0xFF) > 0 && (p & 0xFF) < 255) partial++;
    }
    EXPECT_GT(partial, 4);
    // A space leaves the whole bitmap black; so does a lone lead byte.
    defRaster space = RasterChar(font, " ", 32);
    EXPECT_EQ(space.lit, 0);
    unsigned char lone[2] = {0xA4, 0};
    std::vector<uint32_t> px(16 * 16, 7);
    EXPECT_FALSE(plat::DrawChar(font, lone, px.data(), 16));
    for (uint32_t p : px) ASSERT_EQ(p, 0u);
    // A glyph larger than the bitmap is cut, not written past it.
    std::vector<uint32_t> small(4 * 4 + 4, 0x12345678);
    plat::DrawChar(font, (const unsigned char*)"W", small.data(), 4);
    for (int i = 16; i < 20; i++) EXPECT_EQ(small[i], 0x12345678u);
    plat::DestroyFont(font);
}

TEST(PlatformFont, AdvanceWidths)
{
    int mono[256], sans[256];
    plat::HFONTP m = plat::CreateFont("DejaVu Sans Mono", 20, 0);
    plat::HFONTP s = plat::CreateFont("DejaVu Sans", 20, 0);
    ASSERT_TRUE(m && s);
    ASSERT_TRUE(plat::GetCharWidths(m, 0, 255, mono));
    ASSERT_TRUE(plat::GetCharWidths(s, 0, 255, sans));
    // A monospaced face: every printable ASCII code has the same advance.
    for (int c = 33; c < 127; c++) EXPECT_EQ(mono[c], mono['M']) << c;
    EXPECT_GT(mono['M'], 5);
    EXPECT_LT(mono['M'], 20);
    // A proportional one: narrow and wide letters differ; a space has width.
    EXPECT_LT(sans['i'], sans['m']);
    EXPECT_LT(sans['l'], sans['W']);
    EXPECT_GT(sans[' '], 0);
    // Lead bytes of two-byte characters all get the missing-glyph width.
    for (int c = 0x81; c < 256; c++) EXPECT_EQ(sans[c], sans[0x80]) << c;
    // A sub-range gives the same values; bad ranges are refused.
    int part[3];
    ASSERT_TRUE(plat::GetCharWidths(s, 'a', 'c', part));
    EXPECT_EQ(part[0], sans['a']);
    EXPECT_EQ(part[2], sans['c']);
    EXPECT_FALSE(plat::GetCharWidths(s, 250, 256, part));
    EXPECT_FALSE(plat::GetCharWidths(nullptr, 0, 1, part));
    plat::DestroyFont(m);
    plat::DestroyFont(s);
}

// A face without Chinese characters still draws 中 from another face.
TEST(PlatformFont, TwoByteCharacterFallsBackToAnotherFace)
{
    for (const char* face : {"DejaVu Sans", kDefaultFace, "No Such Face Anywhere"})
    {
        SCOPED_TRACE(face);
        plat::HFONTP font = plat::CreateFont(face, 16, 0);
        ASSERT_NE(font, nullptr);
        defRaster r = RasterChar(font, kChineseZhong, 16);
        EXPECT_GT(r.lit, 10);
        // 中 is a centred vertical stroke through a box: wide and tall.
        EXPECT_GE(r.right - r.left + 1, 8);
        EXPECT_GE(r.bottom - r.top + 1, 8);
        plat::DestroyFont(font);
    }
}

// ---- GLFont without a device ------------------------------------------------------

TEST(GLFont, CreateSetsMetricsAndTextureSize)
{
    struct
    {
        int height, texture;
    } cases[] = {{12, 16}, {17, 32}, {1, 2}, {16, 16}, {24, 32}};
    for (auto& c : cases)
    {
        GLFont font;
        ASSERT_TRUE(font.Create("DejaVu Sans", c.height, 0));
        EXPECT_EQ(font.m_glyphWidth, c.texture) << c.height;
        EXPECT_EQ(font.m_glyphHeight, c.texture) << c.height;
        EXPECT_EQ(font.m_cellWidth, c.height);
        EXPECT_EQ(font.m_lineHeight, c.height);
        EXPECT_EQ(font.m_glyphCount, 65536);
    }
    // The default face of the shell: a Ming face when one is installed.
    nqFontBase* shell = nqCreateSystemFont(12, kDefaultFace, 0);
    ASSERT_NE(shell, nullptr);
    plat::FontInfo info;
    plat::GetFontInfo(((GLFont*)shell)->m_font, &info);
    EXPECT_NE(strstr(info.family, "Ming"), nullptr) << info.family;
    EXPECT_EQ(shell->m_glyphWidth, 16);
    delete shell;

    GLFont font;
    ASSERT_TRUE(font.Create("DejaVu Sans", 20, 0));
    int w = 0, h = 0;
    // Measuring without a device: advances are there, no texture.
    EXPECT_EQ(font.GetCharInfo('i', &w, &h), 0);
    EXPECT_EQ(w, (int)font.m_advance['i']);
    EXPECT_EQ(h, 20);
    font.GetCharInfo(0xA4A4, &w, &h);
    EXPECT_EQ(w, 20); // two-byte characters advance by the cell width
    font.Release();
    EXPECT_EQ(font.m_glyphCount, 0);
}

// ---- fonts drawn through the device ---------------------------------------------

class FontDraw : public GLTextTest
{
  protected:
    GLFont* m_font = nullptr;
    void SetUp() override
    {
        GLTextTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_font = new GLFont;
        ASSERT_TRUE(m_font->Create("DejaVu Sans", 24, 0));
        m_dev->AddFont(m_font); // the device owns it from here
    }
    // Draws the text alone on a cleared screen and reads the region back.
    Shot Draw(const char* text, float x, float y)
    {
        Begin2D();
        m_dev->DrawText(0, x, y, text);
        return Read(0, 0, kWidth, kHeight);
    }
    // Draws several (text, x, y) pieces, then reads back.
    Shot DrawPieces(const std::vector<std::pair<std::string, std::pair<float, float>>>& pieces)
    {
        Begin2D();
        for (auto& p : pieces) m_dev->DrawText(0, p.second.first, p.second.second, p.first.c_str());
        return Read(0, 0, kWidth, kHeight);
    }
};

// Line feed goes one line down keeping x; only carriage return goes back;
// a space is transparent but advances; a two-byte character advances by the
// cell width whatever its real width.
TEST_F(FontDraw, LineFeedCarriageReturnSpaceAndCellWidth)
{
    float a = m_font->m_advance['A'], sp = m_font->m_advance[' '];
    float lh = m_font->m_lineHeight, cell = m_font->m_cellWidth;
    struct
    {
        const char* text;
        std::vector<std::pair<std::string, std::pair<float, float>>> same;
    } cases[] = {
        {"A\nB", {{"A", {10, 10}}, {"B", {10 + a, 10 + lh}}}},
        {"A\r\nB", {{"A", {10, 10}}, {"B", {10, 10 + lh}}}},
        {"A\rB", {{"A", {10, 10}}, {"B", {10, 10}}}},
        {"A B", {{"A", {10, 10}}, {"B", {10 + a + sp, 10}}}},
        {"\xA4\xA4" "A", {{"\xA4\xA4", {10, 10}}, {"A", {10 + cell, 10}}}},
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        Shot whole = Draw(c.text, 10, 10);
        Shot pieces = DrawPieces(c.same);
        EXPECT_GT(whole.Lit(), 20);
        EXPECT_EQ(MaxDiff(whole, pieces), 0);
    }
    // B drawn after a line feed alone really is lower and to the right.
    Shot lf = Draw("A\nB", 10, 10);
    Shot b = DrawPieces({{"B", {10 + a, 10 + lh}}});
    EXPECT_GT(b.Lit(), 10);
    EXPECT_EQ(MaxDiff(lf, DrawPieces({{"A", {10, 10}}, {"B", {10, 10 + lh}}})) > 0, true);
}

// Glyph quads reach OpenGL in batches with exactly the pixels of one draw
// per glyph, whatever happens between the texts: a clip change, a
// rectangle over a text, other corner colours, spaces with the alpha test
// and blending off.
TEST_F(FontDraw, BatchedTextDrawsTheSamePixelsAsOneDrawPerGlyph)
{
    auto scene = [&]() {
        Begin2D();
        m_dev->DrawText(0, 10.5f, 10, "Batched text 123");
        m_dev->SetClipRect(0, 0, 150, (float)kHeight);
        m_dev->DrawText(0, 10, 50.5f, "clipped half way through");
        for (int i = 0; i < 4; i++)
            m_dev->SetClipPlane(i, nullptr);
        m_dev->SetTexture(0, 0);
        m_dev->SetColor(m_dev->MakeColor(0, 128, 0, 255));
        m_dev->DrawRect(40, 5, 60, 30);
        const uint32_t corners[4] = {m_dev->MakeColor(0, 255, 0, 255), m_dev->MakeColor(0, 60, 0, 255),
                                     m_dev->MakeColor(0, 200, 0, 128), m_dev->MakeColor(0, 90, 0, 255)};
        m_dev->SetQuadColors(corners);
        m_dev->DrawText(0, 5, 100, "\xA4\xA4 corner colours");
        // Spaces (glyphs of zeros) paint their cells where neither the
        // alpha test nor blending keeps what is under them.
        m_dev->SetTexture(0, 0);
        m_dev->SetColor(m_dev->MakeColor(0, 128, 0, 255));
        m_dev->DrawRect(0, 140, 200, 190);
        m_dev->SetColor(0xFFFFFFFF);
        m_dev->DrawText(0, 10, 145, "a        b"); // here they leave the rectangle alone
        m_dev->EnableAlphaTest(false);
        m_dev->EnableBlend(false);
        m_dev->DrawText(0, 10, 165, "a        b");
        m_dev->EnableAlphaTest(true);
        m_dev->EnableBlend(true);
        return Read(0, 0, kWidth, kHeight);
    };
    Shot batched = scene();
    EXPECT_GT(batched.Lit(), 200);
    m_dev->m_textBatching = false;
    Shot single = scene();
    m_dev->m_textBatching = true;
    EXPECT_EQ(MaxDiff(batched, single), 0);
}

// Text drawn by the device matches the same string rasterised by FreeType
// directly with the same face and size, up to the 4-bit alpha of the glyph
// textures.
TEST_F(FontDraw, MatchesFreeTypeRendering)
{
    const char* text = "Hello, Wy!";
    Shot shot = Draw(text, 0, 0);
    plat::FontInfo info;
    plat::GetFontInfo(m_font->m_font, &info);

    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, info.file, info.faceIndex, &face), 0);
    ASSERT_EQ(FT_Set_Char_Size(face, 0, info.charSize, 72, 72), 0);
    std::vector<int> ref((size_t)kWidth * kHeight, 0);
    int pen = 0;
    for (const char* p = text; *p; p++)
    {
        ASSERT_EQ(FT_Load_Char(face, (unsigned char)*p, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP), 0);
        FT_GlyphSlot g = face->glyph;
        int t = m_font->m_textureSize;
        for (int r = 0; r < (int)g->bitmap.rows; r++)
            for (int c = 0; c < (int)g->bitmap.width; c++)
            {
                int gx = g->bitmap_left + c, gy = info.ascent - g->bitmap_top + r;
                if (gx < 0 || gy < 0 || gx >= t || gy >= t) continue; // outside the glyph cell
                int v = g->bitmap.buffer[r * g->bitmap.pitch + c];
                int& dst = ref[(size_t)gy * kWidth + pen + gx];
                dst = std::min(255, dst + v); // neighbours may overlap a little
            }
        pen += (int)((g->advance.x + 32) >> 6);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    int worst = 0, lit = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
        {
            worst = std::max(worst, std::abs(shot.At(x, y) - ref[(size_t)y * kWidth + x]));
            lit += ref[(size_t)y * kWidth + x] > 128;
        }
    EXPECT_GT(lit, 100);
    EXPECT_LE(worst, 24); // 4 bits of alpha lose at most 15 levels, blending a few more
}

// Glyphs are made once, on first use, and released with the font.
TEST_F(FontDraw, GlyphsAreMadeOnceOnFirstUse)
{
    EXPECT_EQ(m_font->m_textures.Num(), 0);
    Draw("AAB", 0, 0);
    EXPECT_EQ(m_font->m_textures.Num(), 2);
    EXPECT_GT(m_font->GlyphOf('A'), 0);
    EXPECT_TRUE(m_font->IsRequested('B'));
    EXPECT_FALSE(m_font->IsRequested('C'));
    Draw("BA", 0, 0);
    EXPECT_EQ(m_font->m_textures.Num(), 2);

    // Preload makes every character of a file, each once.
    std::string path = std::string(NQ_BINARY_DIR) + "/preload_" + std::to_string(getpid()) + ".txt";
    FILE* f = fopen(path.c_str(), "wb");
    fputs("CC\xA4\xA4" "A", f);
    fclose(f);
    EXPECT_TRUE(m_font->Preload(path.c_str()));
    remove(path.c_str());
    EXPECT_EQ(m_font->m_textures.Num(), 4);
    EXPECT_GT(m_font->GlyphOf(0xA4A4), 0);
    EXPECT_FALSE(m_font->Preload("no_such_preload_file.txt"));
}

// ---- font files ------------------------------------------------------------------

namespace
{
void PutInt(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}
// Two 3 x 2 glyphs ('A' fully covered, 中 half covered) in 4 x 4 textures.
std::vector<uint8_t> MakeFontFile(int w = 3, int h = 2, int tw = 4, int th = 4)
{
    std::vector<uint8_t> b;
    PutInt(b, 2);
    PutInt(b, 'A' | (w << 16) | (h << 24));
    b.insert(b.end(), (size_t)w * h, 255);
    PutInt(b, 0xA4A4 | (w << 16) | (h << 24));
    b.insert(b.end(), (size_t)w * h, 128);
    PutInt(b, tw);
    PutInt(b, th);
    for (int c = 0; c < 256; c++) PutInt(b, c == 'A' ? 5 : 1);
    return b;
}
} // namespace

TEST(FontFile, LoadsGlyphsAndMetrics)
{
    std::vector<uint8_t> b = MakeFontFile();
    nqFontFile font;
    ASSERT_TRUE(font.Load(b.data(), (int)b.size()));
    EXPECT_EQ(font.m_glyphCount, 2);
    EXPECT_EQ(font.m_cellWidth, 3);
    EXPECT_EQ(font.m_lineHeight, 2);
    EXPECT_EQ(font.m_glyphWidth, 4);
    EXPECT_EQ(font.m_glyphHeight, 4);
    EXPECT_EQ(font.m_advance['A'], 5);
    EXPECT_EQ(font.m_advance['B'], 1);
    for (int c : {9, 10, 13}) EXPECT_EQ(font.m_advance[c], 3);
    EXPECT_LT(font.GlyphOf('A'), 0); // not a texture yet
    EXPECT_EQ(font.GlyphOf('B'), 0);
}

// Every truncated prefix of a valid file fails and leaves the font empty;
// so do counts and sizes the bytes cannot hold and glyphs larger than the
// glyph texture.
TEST(FontFile, RefusesDamagedFiles)
{
    std::vector<uint8_t> good = MakeFontFile();
    nqFontFile font;
    for (size_t n = 0; n < good.size(); n++)
    {
        ASSERT_FALSE(font.Load(good.data(), (int)n)) << n;
        ASSERT_EQ(font.m_glyphCount, 0);
        ASSERT_EQ(font.GlyphOf('A'), 0);
    }
    struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"huge count", MakeFontFile()},
        {"negative count", MakeFontFile()},
        {"glyph wider than texture", MakeFontFile(5, 2, 4, 4)},
        {"glyph taller than texture", MakeFontFile(3, 6, 4, 4)},
        {"zero texture", MakeFontFile(3, 2, 0, 4)},
        {"glyph size past the end", MakeFontFile()},
    };
    cases[0].bytes[3] = 0x10;           // 0x10000002 glyphs
    cases[1].bytes[3] = 0x80;           // negative
    cases[5].bytes[7] = 200;            // 'A' claims 3 x 200 bytes
    for (auto& c : cases)
    {
        EXPECT_FALSE(font.Load(c.bytes.data(), (int)c.bytes.size())) << c.what;
        EXPECT_EQ(font.m_glyphCount, 0) << c.what;
    }
    EXPECT_FALSE(font.Load(nullptr, 10));
    EXPECT_FALSE(font.LoadFile("no_such_font_file.fnt"));
}

TEST_F(GLTextTest, FontFileGlyphsDrawAtTopLeftOfTheirTexture)
{
    std::vector<uint8_t> b = MakeFontFile();
    nqFontFile* font = new nqFontFile;
    ASSERT_TRUE(font->Load(b.data(), (int)b.size()));
    int index = m_dev->AddFont(font);
    // Glyphs made at 4 x 4, then drawn 8 times larger so that each texel
    // covers 8 x 8 pixels.
    font->GetCharInfo('A', nullptr, nullptr);
    font->GetCharInfo(0xA4A4, nullptr, nullptr);
    font->m_glyphWidth = font->m_glyphHeight = 32; // draw rectangle only
    Begin2D();
    m_dev->DrawText(index, 0, 0, "A" "\xA4\xA4");
    Shot s = Read(0, 0, 64, 32);
    // 'A': texels (0..2, 0..1) opaque white -> 24 x 16 pixels lit, rest black.
    EXPECT_GT(s.At(4, 4), 240);
    EXPECT_GT(s.At(20, 12), 240);
    EXPECT_EQ(s.At(30, 4), 0);
    EXPECT_EQ(s.At(4, 20), 0);
    // 中 follows after the advance of 'A' (5), half covered (alpha 8/15);
    // (26, 4) lies on its texel 2 and on the transparent column of 'A'.
    EXPECT_NEAR(s.At(26, 4), 136, 12);
    EXPECT_EQ(s.At(34, 4), 0);
    EXPECT_EQ(font->m_textures.Num(), 2);
    EXPECT_EQ(font->m_bitmaps[0], nullptr); // freed once uploaded
}

// A glyph made after a larger one shows only its own texels: the scratch
// texture the glyphs are made in is cleared where the last one wrote.
TEST_F(GLTextTest, SmallGlyphAfterALargeOneShowsOnlyItself)
{
    std::vector<uint8_t> b;
    PutInt(b, 2);
    PutInt(b, 'A' | (4 << 16) | (4 << 24)); // 4 x 4, fully covered
    b.insert(b.end(), 16, 255);
    PutInt(b, 'B' | (1 << 16) | (1 << 24)); // 1 x 1, fully covered
    b.push_back(255);
    PutInt(b, 4);
    PutInt(b, 4);
    for (int c = 0; c < 256; c++) PutInt(b, 8);
    nqFontFile* font = new nqFontFile;
    ASSERT_TRUE(font->Load(b.data(), (int)b.size()));
    int index = m_dev->AddFont(font);
    font->GetCharInfo('A', nullptr, nullptr);
    font->GetCharInfo('B', nullptr, nullptr);
    font->m_glyphWidth = font->m_glyphHeight = 32; // each texel 8 x 8 pixels
    Begin2D();
    m_dev->DrawText(index, 0, 0, "B");
    Shot s = Read(0, 0, 32, 32);
    EXPECT_GT(s.At(4, 4), 240);
    for (int xy : {12, 20, 28})
    {
        EXPECT_EQ(s.At(xy, 4), 0) << xy;
        EXPECT_EQ(s.At(4, xy), 0) << xy;
        EXPECT_EQ(s.At(xy, xy), 0) << xy;
    }
}

// A font without glyphs draws nothing.
TEST_F(GLTextTest, EmptyFontDrawsNothing)
{
    int index = m_dev->AddFont(new nqFontFile);
    m_dev->DrawText(index, 0, 0, "ABC");
    EXPECT_EQ(Read(0, 0, kWidth, kHeight).Lit(), 0);
}
