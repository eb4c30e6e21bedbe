// nqFontFile: a font of pre-rasterised 8-bit glyph bitmaps read from a font
// file; each bitmap becomes a glyph texture when its character is first used
// and is freed then. File layout (32-bit little-endian integers):
//   glyph count N
//   N records: header (bits 0-15 code unit, 16-23 width W, 24-31 height H),
//              then W x H coverage bytes, rows top to bottom
//   glyph texture width, glyph texture height
//   256 advances, codes 0-255
// A file whose counts or sizes run past its bytes, or whose glyphs are larger
// than the glyph texture, is refused whole.
#pragma once

#include "engine/text/FontBase.h"

class nqFontFile : public nqFontBase
{
  public:
    nq::List<int> m_textures;        // glyph textures made by this font
    nq::List<uint8_t*> m_bitmaps;    // owned coverage blocks, null once uploaded
    nq::List<uint16_t> m_bitmapSize; // per bitmap: W | H << 8
    int m_bitmapWidth = 0;           // W and H of the last record
    int m_bitmapHeight = 0;
    nq::List<uint16_t> m_texels;     // scratch: one glyph texture, clear but for
    int m_texelsWidth = 0;           // its width (the row stride)
    int m_dirtyWidth = 0;            // the corner the last glyph wrote
    int m_dirtyHeight = 0;

    nqFontFile() = default;
    ~nqFontFile() override;

    void Release() override;
    // Parses `size` bytes of a font file. False, with the font empty, for a
    // file that is cut short, has a negative count, or glyphs larger than
    // the glyph texture. Logs nothing: the caller names the file.
    bool Load(const void* source, int size) override;
    bool Create(const char* face, int height, int weight) override { return true; }
    int MakeGlyph(uint16_t unit) override;

    // Opens the file through the file-open hook and loads it; false when it
    // cannot be opened or is not a valid font file.
    virtual bool LoadFile(const char* name, const char* mode = "rb");
};
