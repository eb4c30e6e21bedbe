// nqFontBase: code units, the string drawing loop, character measuring and
// coverage-to-texel conversion shared by the system and file fonts. Drawing
// reuses the font's scratch buffer, so a frame of text allocates nothing
// once the buffer has reached the longest string.
#include "engine/text/FontBase.h"

#include <cstring>

#include "engine/core/File.h"
#include "engine/render/RDevBase.h"

int nqCountChars(const char* text, int length)
{
    if (!text) return 0;
    if (length < 0) length = (int)strlen(text);
    const uint8_t* p = (const uint8_t*)text;
    int count = 0;
    for (int i = 0; i < length; count++)
    {
        // A lead byte at the very end (or before a zero) stands alone.
        if ((p[i] & 0x80) && i + 1 < length && p[i + 1] != 0) i += 2;
        else i++;
    }
    return count;
}

const uint16_t* nqToCodeUnits(nq::List<uint8_t>& buffer, const char* text, int length, int* count)
{
    if (length < 0) length = text ? (int)strlen(text) : 0;
    int n = nqCountChars(text, length);
    buffer.Resize(2 * n + 2);
    memset(buffer.Data(), 0, (size_t)buffer.Num());
    uint16_t* units = (uint16_t*)buffer.Data();
    const uint8_t* p = (const uint8_t*)text;
    int i = 0;
    for (int k = 0; k < n; k++)
    {
        if ((p[i] & 0x80) && i + 1 < length && p[i + 1] != 0)
        {
            units[k] = (uint16_t)(p[i] | (p[i + 1] << 8));
            i += 2;
        }
        else
        {
            units[k] = p[i];
            i++;
        }
    }
    if (count) *count = n;
    return units;
}

nqFontBase::nqFontBase()
{
    memset(m_advance, 0, sizeof(m_advance));
    ClearGlyphs();
}

nqFontBase::~nqFontBase() = default;

void nqFontBase::ClearGlyphs()
{
    memset(m_glyphs, 0, sizeof(m_glyphs));
    memset(m_requested, 0, sizeof(m_requested));
}

void nqFontBase::DrawChar(float x, float y, uint16_t unit)
{
    if (!IsRequested(unit)) MakeGlyph(unit);
    if (!m_device) return;
    // An id of 0 unbinds: the device then draws the bare rectangle.
    m_device->SetTexture(GlyphOf(unit), 0);
    m_device->DrawRect(x, y, x + m_glyphWidth, y + m_glyphHeight);
}

void nqFontBase::DrawText(float x, float y, const char* text, int length)
{
    if (!text || length == 0 || m_glyphCount == 0) return;
    int count = 0;
    const uint16_t* units = nqToCodeUnits(m_units, text, length, &count);
    float startX = x;
    for (int i = 0; i < count; i++)
    {
        uint16_t unit = units[i];
        float advance = AdvanceOf(unit);
        if (unit == 10)
            y += m_lineHeight; // x stays: only a carriage return goes back
        else if (unit == 13)
            x = startX;
        else
        {
            DrawChar(x, y, unit);
            x += advance;
        }
    }
}

int nqFontBase::GetCharInfo(uint16_t unit, int* width, int* height)
{
    if (width) *width = (int)AdvanceOf(unit);
    if (height) *height = (int)m_lineHeight;
    if (!IsRequested(unit)) MakeGlyph(unit);
    return GlyphOf(unit);
}

uint16_t nqFontBase::ConvertTexel(uint8_t coverage)
{
    return coverage ? (uint16_t)(0xFFF0 | (coverage >> 4)) : 0;
}

void nqFontBase::ConvertGlyph(uint16_t* texels, const uint8_t* coverage, int width, int height)
{
    int stride = (int)m_glyphWidth;
    for (int y = 0; y < height; y++)
    {
        uint16_t* row = texels + (size_t)y * stride;
        const uint8_t* src = coverage + (size_t)y * width;
        for (int x = 0; x < width; x++)
            row[x] = ConvertTexel(src[x]);
    }
}

bool nqFontBase::Preload(const char* fileName)
{
    nqFile* file = nqOpenFile(fileName, "rb");
    if (!file) return false;
    int count = 0;
    const uint16_t* units = nqToCodeUnits(m_units, file->Text(), file->GetSize(), &count);
    // A character that repeats is made once: a second MakeGlyph would make
    // a second texture for it.
    for (int i = 0; i < count; i++)
        if (!IsRequested(units[i])) MakeGlyph(units[i]);
    delete file;
    return true;
}
