// GLFont: system fonts through the platform font service. Creating a font
// opens the face and reads the 256 single-byte advances; glyphs are drawn
// and uploaded one character at a time as the text asks for them.
#include "engine/text/GLFont.h"

#include <cstring>

#include "engine/core/Log.h"
#include "engine/render/RDevBase.h"

int nqGlyphTextureSize(int height)
{
    int t = 2;
    while (t < height && t < (1 << 14))
        t <<= 1;
    return t;
}

GLFont::~GLFont()
{
    Release();
}

void GLFont::Release()
{
    ClearGlyphs();
    for (int i = 0; i < m_textures.Num(); i++)
        if (m_device && m_textures[i] > 0) m_device->ReleaseTexture(m_textures[i]);
    m_textures.Free();
    m_glyphCount = 0;
    plat::DestroyFont(m_font);
    m_font = nullptr;
}

bool GLFont::Load(const void* source, int size)
{
    return Create((const char*)source, 12, 1);
}

bool GLFont::Create(const char* face, int height, int weight)
{
    Release();
    m_cellWidth = m_lineHeight = (float)height;
    m_height = height;
    m_font = plat::CreateFont(face, height, weight);
    if (!m_font)
    {
        nqLog(NQ_LOG_ERROR, "Font %s: no face can be opened", face ? face : "(default)");
        return false;
    }
    plat::FontInfo info;
    plat::GetFontInfo(m_font, &info);
    // Which face stands in matters when the asked one is missing; once per
    // font is enough, characters taken from other faces are not logged.
    nqLog(NQ_LOG_PROGRESS, "Font %s %d: %s", face ? face : "(default)", height, info.family);
    int widths[256];
    plat::GetCharWidths(m_font, 0, 255, widths);
    for (int c = 0; c < 256; c++)
        m_advance[c] = (float)widths[c];
    m_glyphCount = NQ_GLYPH_KEYS;
    m_textureSize = nqGlyphTextureSize(height);
    m_glyphWidth = m_glyphHeight = (float)m_textureSize;
    return true;
}

void GLFont::SetFontHandle(plat::HFONTP font)
{
    if (font == m_font) return;
    plat::DestroyFont(m_font);
    m_font = font;
}

void GLFont::ConvertDIB(uint16_t* texels, const uint32_t* pixels, int width, int height)
{
    int stride = (int)m_glyphWidth;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
        {
            uint32_t p = pixels[(size_t)y * width + x];
            // The first byte of a white-on-black pixel is its blue coverage.
            texels[(size_t)y * stride + x] = p ? (uint16_t)(0xFFF0 | ((p & 0xFF) >> 4)) : 0;
        }
}

int GLFont::MakeGlyph(uint16_t unit)
{
    SetRequested(unit);
    if (!m_font || !m_device) return 0;
    int t = m_textureSize;
    m_pixels.Resize(t * t);
    m_texels.Resize(t * t);
    unsigned char bytes[3] = {(unsigned char)(unit & 0xFF), (unsigned char)(unit >> 8), 0};
    memset(m_texels.Data(), 0, (size_t)t * t * 2);
    // A control character (a tab's node) draws nothing, as the window
    // system's text output shows none; the font's missing-glyph box would
    // stand where a tab stop leaves room.
    if (unit >= 32)
    {
        plat::DrawChar(m_font, bytes, m_pixels.Data(), t);
        ConvertDIB(m_texels.Data(), m_pixels.Data(), t, t);
    }

    defTextureDesc desc;
    desc.width = t;
    desc.height = t;
    desc.bytesPerPixel = 2;
    desc.pixels = m_texels.Data();
    desc.flags = NQ_TEX_2D;
    desc.format = NQ_GLYPH_FORMAT;
    desc.filter = NQ_TEXF_NONE;
    int id = m_device->CreateTexture(&desc);
    if (id > 0)
    {
        m_textures.Add(id);
        m_glyphs[nqGlyphKey(unit)] = id;
    }
    return id;
}

nqFontBase* nqCreateSystemFont(int height, const char* face, int weight)
{
    GLFont* font = new GLFont;
    if (font->Create(face, height, weight)) return font;
    delete font;
    return nullptr;
}
