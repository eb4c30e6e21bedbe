// System fonts for the engine's glyph textures: fontconfig finds a face by
// family name (the closest installed face stands in for a missing one) and
// FreeType rasterises characters into the 32-bit white-on-black bitmaps the
// engine converts to glyph textures. Heights are character-cell heights
// (ascent + descent), sized from the face's Windows metrics when it has them.
// Characters the chosen face lacks come from the other faces fontconfig
// sorts after it, opened on first need. Main thread only.
#include "engine/platform/Platform.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

namespace
{

FT_Library g_ftLibrary = nullptr;
bool g_fontInitTried = false;

bool InitFontLibraries()
{
    if (g_ftLibrary) return true;
    if (g_fontInitTried) return false;
    g_fontInitTried = true;
    if (!FcInit())
    {
        fprintf(stderr, "Platform: fontconfig failed to start\n");
        return false;
    }
    if (FT_Init_FreeType(&g_ftLibrary) != 0)
    {
        fprintf(stderr, "Platform: FreeType failed to start\n");
        g_ftLibrary = nullptr;
        return false;
    }
    return true;
}

// Names under which Windows programs ask for the Ming-style Chinese faces;
// on this system AR PL UMing is their nearest relative.
const char* const s_mingNames[] = {"\xe6\x96\xb0\xe7\xb4\xb0\xe6\x98\x8e\xe9\xab\x94", // 新細明體
                                   "\xe7\xb4\xb0\xe6\x98\x8e\xe9\xab\x94",             // 細明體
                                   "PMingLiU", "MingLiU"};

// One opened face sized to the font's cell height.
struct defFace
{
    FT_Face face = nullptr;
    std::string file;
    int index = 0;
    int ascent = 0;       // pixels from the cell top to the baseline
    long charSize = 0;    // 26.6
    bool embolden = false;
    bool tried = false;   // fallback slot: opening was attempted
};

// Sizes a face so that its ascent + descent spans `height` pixels. The
// Windows metrics (usWinAscent/usWinDescent) are what the Windows font
// mapper measures the cell with; faces without them use the hhea values.
bool SizeFace(defFace* f, int height)
{
    FT_Face face = f->face;
    if (!FT_IS_SCALABLE(face))
    {
        // Bitmap-only face: the strike whose height is closest.
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; i++)
            if (std::abs(face->available_sizes[i].height - height) <
                std::abs(face->available_sizes[best].height - height))
                best = i;
        if (face->num_fixed_sizes < 1 || FT_Select_Size(face, best) != 0) return false;
        f->ascent = (int)(face->size->metrics.ascender >> 6);
        f->charSize = face->size->metrics.y_ppem * 64;
        return true;
    }
    long ascent = face->ascender;
    long descent = -face->descender;
    TT_OS2* os2 = (TT_OS2*)FT_Get_Sfnt_Table(face, FT_SFNT_OS2);
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0)
    {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    if (ascent + descent <= 0)
    {
        ascent = face->units_per_EM * 4 / 5;
        descent = face->units_per_EM - ascent;
    }
    long units = ascent + descent;
    f->charSize = (long)((double)height * 64.0 * face->units_per_EM / units + 0.5);
    if (f->charSize < 1) f->charSize = 1;
    if (FT_Set_Char_Size(face, 0, f->charSize, 72, 72) != 0) return false;
    f->ascent = (int)std::lround((double)height * ascent / units);
    return true;
}

bool OpenFace(defFace* f, const char* file, int index, int height, bool bold)
{
    f->tried = true;
    if (FT_New_Face(g_ftLibrary, file, index, &f->face) != 0)
    {
        f->face = nullptr;
        return false;
    }
    f->file = file;
    f->index = index;
    f->embolden = bold && !(f->face->style_flags & FT_STYLE_FLAG_BOLD);
    if (!SizeFace(f, height))
    {
        FT_Done_Face(f->face);
        f->face = nullptr;
        return false;
    }
    return true;
}

} // namespace

namespace plat
{
struct nqPlatFont
{
    defFace primary;
    std::string family;
    int height = 1;
    bool bold = false;
    FcFontSet* sorted = nullptr;    // faces in fontconfig's order of preference
    std::vector<defFace> fallbacks; // parallel to sorted, opened on first need
};
} // namespace plat

namespace plat
{

HFONTP CreateFont(const char* face, int height, int weight)
{
    if (!InitFontLibraries()) return nullptr;
    if (height < 1) height = 1;
    std::string family;
    if (face && *face)
    {
        char utf8[512];
        CP950ToUTF8(face, utf8, sizeof(utf8));
        family = utf8;
    }
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)family.c_str());
    for (const char* ming : s_mingNames)
        if (strcasecmp(family.c_str(), ming) == 0)
        {
            FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)"AR PL UMing TW");
            FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)"AR PL UMing");
            break;
        }
    if (family.empty()) FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)"sans-serif");
    bool bold = weight >= 600;
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    FcResult result;
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!sorted || sorted->nfont < 1)
    {
        if (sorted) FcFontSetDestroy(sorted);
        fprintf(stderr, "Platform: no installed font for \"%s\"\n", family.c_str());
        return nullptr;
    }

    nqPlatFont* font = new nqPlatFont;
    font->height = height;
    font->bold = bold;
    font->sorted = sorted;
    font->fallbacks.resize(sorted->nfont);
    // The first face that opens is the font's own face.
    for (int i = 0; i < sorted->nfont && !font->primary.face; i++)
    {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index);
        if (!OpenFace(&font->primary, (const char*)file, index, height, bold)) continue;
        FcChar8* name = nullptr;
        if (FcPatternGetString(sorted->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
            font->family = (const char*)name;
        font->fallbacks[i].tried = true; // the same face: never a fallback
    }
    if (!font->primary.face)
    {
        fprintf(stderr, "Platform: no font file for \"%s\" could be opened\n", family.c_str());
        DestroyFont(font);
        return nullptr;
    }
    return font;
}

void DestroyFont(HFONTP font)
{
    if (!font) return;
    if (font->primary.face) FT_Done_Face(font->primary.face);
    for (defFace& f : font->fallbacks)
        if (f.face) FT_Done_Face(f.face);
    if (font->sorted) FcFontSetDestroy(font->sorted);
    delete font;
}

bool GetFontInfo(HFONTP font, FontInfo* info)
{
    if (!font || !info) return false;
    info->family = font->family.c_str();
    info->file = font->primary.file.c_str();
    info->faceIndex = font->primary.index;
    info->height = font->height;
    info->ascent = font->primary.ascent;
    info->charSize = font->primary.charSize;
    info->embolden = font->primary.embolden;
    return true;
}

bool GetCharWidths(HFONTP font, int first, int last, int* widths)
{
    if (!font || !widths || first < 0 || last > 255 || first > last) return false;
    FT_Face face = font->primary.face;
    int missing = -1;
    for (int c = first; c <= last; c++)
    {
        FT_UInt glyph = c < 0x80 ? FT_Get_Char_Index(face, c) : 0;
        if (glyph == 0 && missing >= 0)
        {
            widths[c - first] = missing;
            continue;
        }
        int advance = 0;
        if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0)
        {
            if (font->primary.embolden) FT_GlyphSlot_Embolden(face->glyph);
            advance = (int)((face->glyph->advance.x + 32) >> 6);
        }
        if (glyph == 0) missing = advance;
        widths[c - first] = advance;
    }
    return true;
}

bool DrawChar(HFONTP font, const unsigned char* ch, uint32_t* pixels, int size)
{
    if (!pixels || size < 1) return false;
    memset(pixels, 0, (size_t)size * size * 4);
    if (!font || !ch) return false;
    // A lone byte is its own character; a lead byte takes the next with it.
    unsigned char one[2] = {ch[0], 0};
    uint32_t code = plat::CP950ToCodepoint(ch[0] < 0x80 ? one : ch);
    if (code == 0 && ch[0] != 0) return false;

    defFace* use = &font->primary;
    if (FT_Get_Char_Index(use->face, code) == 0)
    {
        for (int i = 0; i < font->sorted->nfont; i++)
        {
            defFace& f = font->fallbacks[i];
            if (f.tried && !f.face) continue;
            if (!f.face)
            {
                FcCharSet* set = nullptr;
                if (FcPatternGetCharSet(font->sorted->fonts[i], FC_CHARSET, 0, &set) != FcResultMatch ||
                    !FcCharSetHasChar(set, code))
                    continue;
                FcChar8* file = nullptr;
                int index = 0;
                if (FcPatternGetString(font->sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                {
                    f.tried = true;
                    continue;
                }
                FcPatternGetInteger(font->sorted->fonts[i], FC_INDEX, 0, &index);
                if (!OpenFace(&f, (const char*)file, index, font->height, font->bold)) continue;
            }
            if (FT_Get_Char_Index(f.face, code) != 0)
            {
                use = &f;
                break;
            }
        }
    }

    FT_Face face = use->face;
    if (FT_Load_Char(face, code, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    if (use->embolden) FT_GlyphSlot_Embolden(face->glyph);
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = face->glyph->bitmap;
    // Every face shares the font's baseline, so a fallback character sits
    // on the same line as its neighbours.
    int x0 = face->glyph->bitmap_left;
    int y0 = font->primary.ascent - face->glyph->bitmap_top;
    for (int row = 0; row < (int)bm.rows; row++)
    {
        int y = y0 + row;
        if (y < 0 || y >= size) continue;
        const unsigned char* src = bm.buffer + (ptrdiff_t)row * bm.pitch;
        for (int col = 0; col < (int)bm.width; col++)
        {
            int x = x0 + col;
            if (x < 0 || x >= size) continue;
            uint32_t v;
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                v = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
            else
                v = src[col];
            pixels[(size_t)y * size + x] = v | (v << 8) | (v << 16);
        }
    }
    return true;
}

} // namespace plat
