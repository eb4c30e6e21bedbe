// nqFontFile: reading font files of pre-rasterised glyphs. Every read is
// checked against the bytes left, so a damaged file fails instead of
// reading past its end. Until a glyph is uploaded its table entry holds
// -(bitmap index + 1), which can never be taken for a texture id.
#include "engine/text/FontFile.h"

#include <cstring>

#include "engine/core/File.h"
#include "engine/render/RDevBase.h"

namespace
{
// Glyph textures past this side are not glyphs but a damaged header.
const int kMaxGlyphTexture = 4096;

struct defByteCursor
{
    const uint8_t* p;
    const uint8_t* end;

    bool ReadInt(int32_t* out)
    {
        if (end - p < 4) return false;
        *out = (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
                         ((uint32_t)p[3] << 24));
        p += 4;
        return true;
    }
};
} // namespace

nqFontFile::~nqFontFile()
{
    Release();
}

void nqFontFile::Release()
{
    ClearGlyphs();
    for (int i = 0; i < m_textures.Num(); i++)
        if (m_device && m_textures[i] > 0) m_device->ReleaseTexture(m_textures[i]);
    m_textures.Free();
    for (int i = 0; i < m_bitmaps.Num(); i++)
        delete[] m_bitmaps[i];
    m_bitmaps.Free();
    m_bitmapSize.Free();
    m_glyphCount = 0;
}

bool nqFontFile::Load(const void* source, int size)
{
    Release();
    if (!source || size < 0) return false;
    defByteCursor in{(const uint8_t*)source, (const uint8_t*)source + size};
    int32_t count = 0;
    // Each record needs at least its 4-byte header: a count the bytes
    // cannot hold is refused before anything is allocated for it.
    if (!in.ReadInt(&count) || count < 0 || count > (in.end - in.p) / 4) return false;
    m_bitmaps.Resize(count);
    m_bitmapSize.Resize(count);
    for (int i = 0; i < count; i++)
        m_bitmaps[i] = nullptr;
    int w = 0, h = 0;
    for (int i = 0; i < count; i++)
    {
        int32_t header;
        if (!in.ReadInt(&header))
        {
            Release();
            return false;
        }
        uint16_t unit = (uint16_t)(header & 0xFFFF);
        w = (header >> 16) & 0xFF;
        h = (header >> 24) & 0xFF;
        if (in.end - in.p < (ptrdiff_t)w * h)
        {
            Release();
            return false;
        }
        m_bitmaps[i] = new uint8_t[(size_t)w * h + 1];
        memcpy(m_bitmaps[i], in.p, (size_t)w * h);
        in.p += (size_t)w * h;
        m_bitmapSize[i] = (uint16_t)(w | (h << 8));
        m_glyphs[nqGlyphKey(unit)] = -(i + 1);
    }
    int32_t tw, th;
    if (!in.ReadInt(&tw) || !in.ReadInt(&th) || in.end - in.p < 256 * 4)
    {
        Release();
        return false;
    }
    if (tw < 1 || th < 1 || tw > kMaxGlyphTexture || th > kMaxGlyphTexture)
    {
        Release();
        return false;
    }
    for (int i = 0; i < count; i++)
        if ((m_bitmapSize[i] & 0xFF) > tw || (m_bitmapSize[i] >> 8) > th)
        {
            Release();
            return false;
        }
    for (int c = 0; c < 256; c++)
    {
        int32_t a = 0;
        in.ReadInt(&a); // the 1024 bytes were checked above
        m_advance[c] = (float)a;
    }
    m_glyphCount = count;
    m_bitmapWidth = w;
    m_bitmapHeight = h;
    if (count > 0)
    {
        m_cellWidth = (float)w;
        m_lineHeight = (float)h;
    }
    m_glyphWidth = (float)tw;
    m_glyphHeight = (float)th;
    m_advance[9] = m_advance[10] = m_advance[13] = m_cellWidth;
    return true;
}

bool nqFontFile::LoadFile(const char* name, const char* mode)
{
    nqFile* file = nqOpenFile(name, mode);
    if (!file) return false;
    bool ok = Load(file->m_data, file->GetSize());
    delete file;
    return ok;
}

int nqFontFile::MakeGlyph(uint16_t unit)
{
    SetRequested(unit);
    int key = nqGlyphKey(unit);
    int ref = m_glyphs[key];
    if (ref >= 0) return 0; // no glyph in the file, or already a texture
    int i = -ref - 1;
    if (i >= m_bitmaps.Num() || !m_bitmaps[i]) return 0;
    int tw = (int)m_glyphWidth, th = (int)m_glyphHeight;
    int bw = m_bitmapSize[i] & 0xFF, bh = m_bitmapSize[i] >> 8;
    // The scratch texture stays clear but for the corner the last glyph
    // wrote: only that is cleared again, not the whole texture (up to
    // 4096 x 4096) for every glyph.
    if (m_texels.Num() != tw * th || m_texelsWidth != tw)
    {
        m_texels.Resize(tw * th);
        memset(m_texels.Data(), 0, (size_t)tw * th * 2);
        m_texelsWidth = tw;
    }
    else
        for (int y = 0; y < m_dirtyHeight; y++)
            memset(m_texels.Data() + (size_t)y * tw, 0, (size_t)m_dirtyWidth * 2);
    ConvertGlyph(m_texels.Data(), m_bitmaps[i], bw, bh);
    m_dirtyWidth = bw;
    m_dirtyHeight = bh;
    int id = 0;
    if (m_device)
    {
        defTextureDesc desc;
        desc.width = tw;
        desc.height = th;
        desc.bytesPerPixel = 2;
        desc.pixels = m_texels.Data();
        desc.flags = NQ_TEX_2D;
        desc.format = NQ_GLYPH_FORMAT;
        desc.filter = NQ_TEXF_POINT;
        id = m_device->CreateTexture(&desc);
    }
    if (id > 0)
    {
        m_textures.Add(id);
        m_glyphs[key] = id;
        delete[] m_bitmaps[i];
        m_bitmaps[i] = nullptr;
    }
    else
        m_glyphs[key] = 0; // a failed upload leaves the character without a glyph
    return id > 0 ? id : 0;
}
