// Text costs under the current DISPLAY, each beside its baseline:
//   making one glyph (rasterise, convert, upload) vs FreeType rasterising
//   the same character alone;
//   laying out and drawing a 10,000-character wrapped text every frame vs
//   drawing the same characters with the font's plain DrawText.
// The "allocs" counter is heap allocations per iteration: laying out again
// and drawing must not allocate once the text has been set.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/app/IFace.h"
#include "engine/platform/Platform.h"
#include "engine/render/GLRDev.h"
#include "engine/text/GLFont.h"
#include "engine/text/Text.h"

#include "bench/AllocCounter.h"

namespace
{
const int kW = 800, kH = 600;

// One window, device and font for every benchmark.
struct defScene
{
    HWINDOW window = nullptr;
    GLRDev* dev = nullptr;
    GLFont* font = nullptr;
    int fontIndex = 0;
    bool ok = false;

    defScene()
    {
        if (!getenv("DISPLAY") || !plat::Init()) return;
        plat::WindowDesc desc;
        desc.title = "nq text bench";
        desc.width = kW;
        desc.height = kH;
        window = plat::CreateWindow(desc);
        if (!window) return;
        dev = new GLRDev();
        if (!dev->Init(window)) return;
        font = new GLFont;
        if (!font->Create("DejaVu Sans", 16, 0)) return;
        fontIndex = dev->AddFont(font);
        g_device = dev;
        dev->SetViewport(0, 0, kW, kH);
        dev->SetOrtho2D((float)kW, (float)kH, -1, 1);
        dev->EnableDepthTest(false);
        dev->SetBlendFunc(NQ_BLEND_SRCALPHA, NQ_BLEND_INVSRCALPHA);
        ok = true;
    }
};

defScene& Scene()
{
    static defScene s_scene;
    return s_scene;
}

std::string LongText()
{
    std::string s;
    const char* words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur ", "\xA4\xA4\xA4\xE5 ",
                           "adipiscing ", "elit\r\n", "sed\t", "do "};
    for (int i = 0; s.size() < 10000; i++) s += words[i % 11];
    s.resize(10000);
    if ((unsigned char)s.back() >= 0x80) s.back() = 'x'; // no lone lead byte at the end
    return s;
}

void BM_FreeTypeRasterOnly(benchmark::State& state)
{
    defScene& sc = Scene();
    if (!sc.ok) return state.SkipWithError("no display");
    plat::FontInfo info;
    plat::GetFontInfo(sc.font->m_font, &info);
    FT_Library lib;
    FT_Face face;
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, info.file, info.faceIndex, &face);
    FT_Set_Char_Size(face, 0, info.charSize, 72, 72);
    long sum = 0;
    for (auto _ : state)
    {
        FT_Load_Char(face, 'g', FT_LOAD_RENDER | FT_LOAD_NO_BITMAP);
        sum += face->glyph->bitmap.rows;
    }
    benchmark::DoNotOptimize(sum);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeRasterOnly);

void BM_GLFontMakeGlyph(benchmark::State& state)
{
    defScene& sc = Scene();
    if (!sc.ok) return state.SkipWithError("no display");
    long sum = 0;
    for (auto _ : state)
    {
        int id = sc.font->MakeGlyph('g');
        sum += id;
        // Keep the texture table from growing: give the id straight back.
        sc.dev->ReleaseTexture(id);
        sc.font->m_textures.m_count = 0;
    }
    glFinish();
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GLFontMakeGlyph);

void BM_FontDrawText10k(benchmark::State& state)
{
    defScene& sc = Scene();
    if (!sc.ok) return state.SkipWithError("no display");
    std::string text = LongText();
    sc.dev->DrawText(sc.fontIndex, 0, 0, text.c_str()); // glyphs made once, outside the timing
    glFinish();
    long before = g_allocs;
    for (auto _ : state)
    {
        sc.dev->DrawText(sc.fontIndex, 0, 0, text.c_str());
        glFinish();
    }
    state.counters["allocs"] = (double)(g_allocs - before) / (double)state.iterations();
}
BENCHMARK(BM_FontDrawText10k)->Unit(benchmark::kMillisecond);

void BM_TextLayoutAndDraw10k(benchmark::State& state)
{
    defScene& sc = Scene();
    if (!sc.ok) return state.SkipWithError("no display");
    std::string text = LongText();
    nqText t;
    NQRECTF box{0, 0, (float)kW, 100000};
    t.SetText(text.c_str(), sc.fontIndex, &box, true);
    t.Draw();
    glFinish();
    long before = g_allocs;
    for (auto _ : state)
    {
        t.Layout(t.m_width, t.m_height, true);
        t.Draw();
        glFinish();
    }
    state.counters["allocs"] = (double)(g_allocs - before) / (double)state.iterations();
    state.counters["lines"] = t.GetLineCount();
}
BENCHMARK(BM_TextLayoutAndDraw10k)->Unit(benchmark::kMillisecond);

} // namespace
