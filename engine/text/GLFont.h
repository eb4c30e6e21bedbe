// GLFont: a font rasterised from a system face through the platform font
// service (FreeType with fontconfig). Each character is drawn white on black
// into a T x T bitmap, T the smallest power of two not below the height,
// and uploaded as one glyph texture the first time it is used.
#pragma once

#include "engine/platform/Platform.h"
#include "engine/text/FontBase.h"

class GLFont : public nqFontBase
{
  public:
    plat::HFONTP m_font = nullptr;  // owned
    int m_textureSize = 2;          // T
    int m_height = 0;               // requested cell height
    nq::List<int> m_textures;       // glyph textures made by this font
    nq::List<uint32_t> m_pixels;    // scratch: one T x T bitmap
    nq::List<uint16_t> m_texels;    // scratch: one T x T glyph texture

    GLFont() = default;
    ~GLFont() override;

    void Release() override;
    // Create(source as face name, 12, 1).
    bool Load(const void* source, int size) override;
    // Face in code page 950 (null: the system's default face); weight 0-1000.
    // False (font empty) when no face can be opened.
    bool Create(const char* face, int height, int weight) override;
    int MakeGlyph(uint16_t unit) override;

    // Takes over a font of the platform layer (owned from here on); the old
    // one is destroyed. Glyphs made so far stay as they are.
    virtual void SetFontHandle(plat::HFONTP font);
    // The bitmap variant of ConvertGlyph: every pixel that is not 0 becomes
    // a white texel with alpha from its first byte.
    virtual void ConvertDIB(uint16_t* texels, const uint32_t* pixels, int width, int height);
};

// Smallest power of two not below height, at least 2.
int nqGlyphTextureSize(int height);
// What the device's CreateFont makes: a GLFont set up with Create(face,
// height, weight), not registered yet; null (after the font's log line)
// when no face can be opened.
nqFontBase* nqCreateSystemFont(int height, const char* face, int weight);
