// nqFontBase: a font as the render device holds it. One texture per
// character, made the first time the character is drawn or measured, and
// strings drawn as one textured rectangle per character. Text is code page
// 950: a byte with its high bit set leads a two-byte character. The concrete
// fonts fill the glyphs: GLFont from a system face (GLFont.h), nqFontFile
// from pre-rasterised bitmaps (FontFile.h). The device owns its fonts from
// AddFont on and deletes them through this base. Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/List.h"

class nqRDevBase;

// Glyph textures: 16-bit texels in the packed 4-4-4-4 layout (red in the top
// four bits, alpha in the lowest), white with alpha from the coverage.
enum
{
    NQ_GLYPH_FORMAT = 26,
    NQ_GLYPH_KEYS = 65536,
};

// Code unit: one character as 16 bits. A single-byte character is its byte
// (high half 0); a two-byte character holds its lead byte in the low half and
// its second byte in the high half, i.e. the bytes as they lie in memory.
// Its glyph key is the two halves exchanged.
inline int nqGlyphKey(uint16_t unit)
{
    return ((unit & 0xFF) << 8) | (unit >> 8);
}
// Characters of a code-page-950 text of `length` bytes (-1: up to the zero):
// a lead byte takes the next byte with it unless that ends the text.
int nqCountChars(const char* text, int length);
// Converts the text into code units in `buffer` (sized 2 x count + 2 bytes,
// zeroed, so the units end with a 0 unit). Returns the units; count gets
// their number.
const uint16_t* nqToCodeUnits(nq::List<uint8_t>& buffer, const char* text, int length, int* count);

class nqFontBase
{
  public:
    nq::List<uint8_t> m_units;          // scratch: code units of the text being drawn
    nqRDevBase* m_device = nullptr;     // set by nqRDevBase::AddFont
    int32_t m_glyphs[NQ_GLYPH_KEYS];    // by glyph key: texture id, 0 none
    int32_t m_glyphCount = 0;           // 65536 for a system font, glyphs of a file; 0 empty
    float m_advance[256];               // advances of the single-byte codes
    uint32_t m_requested[NQ_GLYPH_KEYS / 32]; // by code unit: glyph made (or tried)
    uint8_t m_style = 0;
    float m_cellWidth = 12.0f;          // advance of every two-byte character
    float m_lineHeight = 12.0f;
    float m_glyphWidth = 0.0f;          // size of every glyph texture and of
    float m_glyphHeight = 0.0f;         // the rectangle a character is drawn in

    nqFontBase();
    nqFontBase(const nqFontBase&) = delete;
    nqFontBase& operator=(const nqFontBase&) = delete;
    // Concrete fonts run their Release in their own destructor.
    virtual ~nqFontBase();

    // Frees every glyph texture; the font is empty afterwards.
    virtual void Release() = 0;
    // GLFont: Create(source as a face name, 12, 1). nqFontFile: parses
    // `size` bytes of a font file. False (font empty) when that fails.
    virtual bool Load(const void* source, int size) = 0;
    // GLFont: sets up a system face of `height` pixels. nqFontFile: nothing.
    virtual bool Create(const char* face, int height, int weight) = 0;
    // Draws one character with its top-left at (x, y), making its glyph first.
    virtual void DrawChar(float x, float y, uint16_t unit);
    // Makes the glyph texture of one character; its id, 0 when none.
    virtual int MakeGlyph(uint16_t unit) = 0;
    // Draws `length` bytes of text with the pen starting at (x, y): pixels,
    // top-left origin, in the device's current 2D mode. Line feed moves one
    // line down keeping x; carriage return goes back to the starting x.
    virtual void DrawText(float x, float y, const char* text, int length);
    // Advance and line height as whole pixels, and the glyph texture
    // (made first when the character was never asked for).
    virtual int GetCharInfo(uint16_t unit, int* width, int* height);
    // Turns width x height bytes of 8-bit coverage into glyph texels; each
    // source row starts a texture row (the texture is m_glyphWidth wide).
    virtual void ConvertGlyph(uint16_t* texels, const uint8_t* coverage, int width, int height);
    // One coverage value as a glyph texel.
    virtual uint16_t ConvertTexel(uint8_t coverage);
    // Makes the glyphs of every character of a text file ahead of drawing.
    // False when the file cannot be opened.
    virtual bool Preload(const char* fileName);

    bool IsRequested(uint16_t unit) const { return (m_requested[unit >> 5] >> (unit & 31)) & 1; }
    void SetRequested(uint16_t unit) { m_requested[unit >> 5] |= 1u << (unit & 31); }
    int GlyphOf(uint16_t unit) const { return m_glyphs[nqGlyphKey(unit)]; }
    float AdvanceOf(uint16_t unit) const { return (unit >> 8) ? m_cellWidth : m_advance[unit & 0xFF]; }

  protected:
    // Glyph table and requested bits back to 0.
    void ClearGlyphs();
};
