// Arbitrary bytes as a font file: nqFontFile::Load on an exact-size heap
// copy (so AddressSanitizer sees any read past the file), then every glyph
// the file names is converted into a glyph texture's texels (no device: the
// conversion runs, nothing is uploaded) and a string is measured and drawn.
// One font object reads every input, as a font is read again: Load starts
// from nothing whatever the last input left, and a new object an input
// spent most of the time faulting in its 256 KiB glyph table.
#include <cstdint>
#include <cstring>

#include "engine/text/FontFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    uint8_t* copy = new uint8_t[size ? size : 1];
    if (size) memcpy(copy, data, size);
    static nqFontFile* font = new nqFontFile;
    if (font->Load(copy, (int)size))
    {
        volatile int sink = 0;
        for (int i = 0; i < 65536; i++)
            if (font->m_glyphs[i] < 0)
            {
                uint16_t unit = (uint16_t)(((i & 0xFF) << 8) | (i >> 8)); // key back to code unit
                sink += font->MakeGlyph(unit);
            }
        int w = 0, h = 0;
        sink += font->GetCharInfo('A', &w, &h) + w + h;
        font->DrawText(0, 0, "A\r\n\xA4\xA4\x81", 6);
        (void)sink;
    }
    delete[] copy;
    return 0;
}
