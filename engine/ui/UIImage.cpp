// nqUIImage and nqUIAni: property tables, saving, drawing (plain, through
// a shader, or as a rotated and scaled quad) and flip-book timing. Frame
// images load through the manager when their "ImageList" line is read.
#include "engine/ui/UIImage.h"

#include <cstring>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/render/RDevBase.h"
#include "engine/ui/UIMgr.h"

using namespace nqUIScript;

namespace
{
// One row of a word table: a script word and the code that ParseProperty or BlendFromWord switches
// on. Code 0 is never used in a table because Lookup returns 0 for "not found".
struct defWord
{
    const char* word;
    int code;
};
// Codes 1 to 3 pick the cases of nqUIImage::ParseProperty. "}" gives -1, which falls to the
// default case and is returned unchanged.
const defWord k_imageWords[] = {{"Image", 1}, {"Color", 2}, {"Blend", 3}, {"}", -1}};
// Words missing here go on to nqUIImage's table, so an "Ani" block still takes "Image", "Color"
// and "Blend".
const defWord k_aniWords[] = {{"ImageList", 1}, {"Speed", 2}, {"Pos", 3}, {"}", -1}};
// Blend factor names of the shader scripts.
const defWord k_blendWords[] = {
    {"Zero", 1},          {"One", 2},          {"SrcColor", 3},         {"InvSrcColor", 4},
    {"OneMinusSrcColor", 4}, {"SrcAlpha", 5},  {"InvSrcAlpha", 6},      {"OneMinusSrcAlpha", 6},
    {"DstAlpha", 7},      {"InvDstAlpha", 8},  {"OneMinusDstAlpha", 8}, {"DstColor", 9},
    {"InvDstColor", 10},  {"OneMinusDstColor", 10}, {"SrcAlphaSaturate", 11}, {"BothSrcAlpha", 12},
    {"BothInvSrcAlpha", 13}, {"BlendFactor", 14}, {"InvBlendFactor", 15},
};

// Linear, case-insensitive search in which the first match wins, so aliases such as "InvSrcColor"
// and "OneMinusSrcColor" share code 4. The word must not be null, which is why BlendFromWord
// checks it first.
template <size_t N> int Lookup(const defWord (&table)[N], const char* word)
{
    for (const defWord& w : table)
        if (strcasecmp(word, w.word) == 0) return w.code;
    return 0;
}
} // namespace

// A missing word flags a parse error and gives 0. A listed name gives its code, and anything else
// is read as a number, so "SrcAlpha" and "5" both give 5.
int nqUIImage::BlendFromWord(const char* word)
{
    if (!word)
    {
        nqParseError = true;
        return 0;
    }
    int code = Lookup(k_blendWords, word);
    return code ? code : ParseInt(word);
}

// ---- nqUIImage -------------------------------------------------------------------

int nqUIImage::ParseProperty(const char* word, nqReader& reader)
{
    // Code 0 means the word is not an image property; the base window parses it and its code is
    // returned instead.
    int code = Lookup(k_imageWords, word);
    switch (code)
    {
    case 0:
        return nqUIWin::ParseProperty(word, reader);
    case 1: // Image <image name>
    {
        // With no name the error is flagged, but SetImage still runs with null, and there the
        // texture becomes 0 because the copied name has no text.
        const char* name = reader.NextWord();
        if (!name) nqParseError = true;
        SetImage(name);
        break;
    }
    case 2: // Color <colour>
        SetColor(ParseColor(reader.NextWord()));
        break;
    // Each word goes through BlendFromWord; "Blend SrcAlpha One" gives {5, 2}.
    case 3: // Blend <source> <destination>
        m_blend[0] = BlendFromWord(reader.NextWord());
        m_blend[1] = BlendFromWord(reader.NextWord());
        break;
    default:
        break;
    }
    return code;
}

nqUIObject* nqUIImage::Clone()
{
    nqUIImage* copy = new nqUIImage(m_mgr);
    copy->CopyImageFrom(this);
    copy->CopyChildren(this);
    return copy;
}

// Null or self sources are ignored. SetImage runs last and hands m_uv and m_shader to the
// manager's LoadImage along with the name, so a reload can replace the uv copied just above.
void nqUIImage::CopyImageFrom(nqUIImage* source)
{
    if (!source || source == this) return;
    CopyFrom(source);
    m_color = source->m_color;
    memcpy(m_uv, source->m_uv, sizeof(m_uv));
    m_blend[0] = source->m_blend[0];
    m_blend[1] = source->m_blend[1];
    SetImage(source->m_imageName.m_text);
}

// Only the image name and a colour other than opaque white are written; blend, uv and flips are
// not saved.
void nqUIImage::SaveProperties(FILE* file)
{
    nqUIWin::SaveProperties(file);
    if (m_imageName.m_text) fprintf(file, "\tImage %s\r\n", m_imageName.m_text);
    if (m_color != 0xFFFFFFFF) fprintf(file, "\tColor %s\r\n", ColorText(m_color));
}

// The name is copied first so that a name pointing into m_imageName's own text still holds while
// it is assigned. The return value is the texture handle, 0 without a name or a manager.
int nqUIImage::SetImage(const char* name)
{
    NQSTR copy(name);
    m_imageName = copy;
    m_texture = (copy.m_text && m_mgr) ? m_mgr->LoadImage(copy.m_text, m_uv, &m_shader) : 0;
    return m_texture;
}

// The alpha is folded into the image colour used for drawing, then the base window stores it too.
void nqUIImage::SetAlpha(float alpha)
{
    m_color = nqUIWithAlpha(m_color, alpha);
    nqUIWin::SetAlpha(alpha);
}

// Swapping u0 and u2 mirrors the texture; a second call restores it. In an nqUIAni, ShowFrame
// overwrites m_uv, so a flip lasts only until the next frame change.
void nqUIImage::FlipW()
{
    float t = m_uv[0];
    m_uv[0] = m_uv[2];
    m_uv[2] = t;
}

void nqUIImage::FlipH()
{
    float t = m_uv[1];
    m_uv[1] = m_uv[3];
    m_uv[3] = t;
}

// Three paths: a scaled or rotated image draws the quad from ComputeQuad; otherwise a plain
// texture fills the window rectangle, or a shader does. Children are drawn afterwards even when
// there is no device.
void nqUIImage::Draw()
{
    if (g_device)
    {
        const NQUIRECT& w = m_window;
        // With scale (1, 1) and rotation 0 the rectangle paths below are used, so the shader is
        // used only by an unscaled, unrotated image.
        if (m_scale[0] != 1 || m_scale[1] != 1 || m_rotation != 0)
        {
            NQVEC3 corners[4];
            ComputeQuad(corners);
            g_device->SetActiveTexture(0);
            g_device->SetQuadUVRect(m_uv[0], m_uv[1], m_uv[2], m_uv[3], 0);
            g_device->SetBlendFunc(m_blend[0], m_blend[1]);
            g_device->SetTexture(m_texture, 0);
            g_device->DrawQuad(corners, m_color);
            // The uv rectangle is reset so that it does not carry over to later draws.
            g_device->ResetQuadUV(0);
        }
        else if (!m_shader)
        {
            g_device->SetBlendFunc(m_blend[0], m_blend[1]);
            g_device->SetColor(m_color);
            g_device->SetQuadUVRect(m_uv[0], m_uv[1], m_uv[2], m_uv[3], 0);
            g_device->SetTexture(m_texture, 0);
            g_device->DrawRect(w.left, w.top, w.right, w.bottom);
            g_device->ResetQuadUV(0);
        }
        else
        {
            g_device->SetColor(m_color);
            g_device->DrawRectShader(w.left, w.top, w.right, w.bottom, m_shader);
            // After the shader draw the blend is set back to source alpha and one minus source
            // alpha.
            g_device->SetBlendFunc(NQ_BLEND_SRCALPHA, NQ_BLEND_INVSRCALPHA);
        }
        g_device->SetActiveTexture(0);
    }
    nqUIWin::Draw();
}

// ---- nqUIAni -----------------------------------------------------------------------

int nqUIAni::ParseProperty(const char* word, nqReader& reader)
{
    int code = Lookup(k_aniWords, word);
    switch (code)
    {
    case 0:
        return nqUIImage::ParseProperty(word, reader);
    // Example: "ImageList walk0 32 48 0.5 1" gives anchor offsets 16 and 48, so the frame's bottom
    // centre sits on Pos. A line without a name still adds a frame, with an empty name and texture
    // 0.
    case 1: // ImageList <image> <w> <h> <anchor fx> <anchor fy>
    {
        defImage frame;
        const char* name = reader.NextWord();
        if (!name) nqParseError = true;
        snprintf(frame.name, sizeof(frame.name), "%s", name ? name : "");
        frame.width = ParseInt(reader.NextWord());
        frame.height = ParseInt(reader.NextWord());
        frame.anchorX = ParseFloat(reader.NextWord());
        frame.anchorY = ParseFloat(reader.NextWord());
        frame.anchorOffsetX = frame.width * frame.anchorX;
        frame.anchorOffsetY = frame.height * frame.anchorY;
        if (name && m_mgr) frame.texture = m_mgr->LoadImage(name, frame.uv, nullptr);
        m_frames.Add(frame);
        break;
    }
    case 2: // Speed <frames per second>
        m_speed = ParseFloat(reader.NextWord());
        break;
    case 3: // Pos <x> <y>
    {
        float x = ParseFloat(reader.NextWord());
        float y = ParseFloat(reader.NextWord());
        SetPos(x, y);
        break;
    }
    default:
        break;
    }
    return code;
}

nqUIObject* nqUIAni::Clone()
{
    nqUIAni* copy = new nqUIAni(m_mgr);
    copy->CopyAniFrom(this);
    copy->CopyChildren(this);
    return copy;
}

// Null or self sources are ignored; the image part is copied first, then the frames and the
// reference point.
void nqUIAni::CopyAniFrom(nqUIAni* source)
{
    if (!source || source == this) return;
    CopyImageFrom(source);
    m_speed = source->m_speed;
    // A by-value copy; the texture handles are shared, not reloaded.
    m_frames = source->m_frames; // frames share their textures
    m_pos[0] = source->m_pos[0];
    m_pos[1] = source->m_pos[1];
    // The copy shows the source's current frame, but m_position is not copied, so its first Update
    // goes back to frame 0.
    ShowFrame(source->m_frame);
}

// Example: speed 10 with 4 frames and 0.25 s steps moves the position 0 → 2.5 (frame 2) → 5.0.
// That is not below 4, so it resets to 0 and the overshoot is lost. A negative speed keeps the
// animation at frame 0.
void nqUIAni::Update(float seconds)
{
    // Neither children nor attached effects: a flip-book only turns pages.
    const int count = m_frames.Num();
    if (count == 0) return;
    m_position += m_speed * seconds;
    if (!(m_position >= 0 && m_position < count)) m_position = 0; // NaN included
    int frame = (int)m_position;
    // Texture 0 forces a redraw of the frame even when the index is unchanged; a fresh nqUIAni
    // starts at frame 0 with no texture.
    if (frame != m_frame || m_texture == 0) ShowFrame(frame);
}

void nqUIAni::ShowFrame(int index)
{
    const int count = m_frames.Num();
    if (count == 0) return;
    if (index < 0) index = 0;
    // Indices too large wrap: 5 with 4 frames shows frame 1.
    if (index >= count) index %= count;
    const defImage& f = m_frames[index];
    m_frame = index;
    m_texture = f.texture;
    memcpy(m_uv, f.uv, sizeof(m_uv));
    Refresh();
}

// An out-of-range m_frame leaves the rectangle alone and only runs the base refresh.
void nqUIAni::Refresh()
{
    if (m_frame >= 0 && m_frame < m_frames.Num())
    {
        // Each frame puts its own anchor on the reference point.
        const defImage& f = m_frames[m_frame];
        m_width = (float)f.width;
        m_height = (float)f.height;
        m_anchor[0] = f.anchorX;
        m_anchor[1] = f.anchorY;
        // Example: Pos (100, 200), a 32 × 48 frame, anchor offsets 16 and 48 give left 84, top
        // 152, right 116, bottom 200.
        m_rect.left = m_pos[0] - f.anchorOffsetX;
        m_rect.top = m_pos[1] - f.anchorOffsetY;
        m_rect.right = m_rect.left + m_width;
        m_rect.bottom = m_rect.top + m_height;
    }
    nqUIWin::Refresh();
}

// SetPos, SetTop and SetLeft move the reference point, not the rectangle, so frames of different
// sizes keep their anchors on it.
void nqUIAni::SetPos(float x, float y)
{
    m_pos[0] = x;
    m_pos[1] = y;
    Refresh();
}

void nqUIAni::SetTop(float y)
{
    m_pos[1] = y;
    Refresh();
}

void nqUIAni::SetLeft(float x)
{
    m_pos[0] = x;
    Refresh();
}
