// nqUIPanel: panel properties, text and image placement, fill, image and
// bevel drawing through g_device, and saving. Text goes through nqText
// with the device font of the panel (16 pixels high when the device has
// no such font); images come from the manager's LoadImage.
#include "engine/ui/UIPanel.h"

#include <cstring>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/render/RDevBase.h"
#include "engine/text/FontBase.h"
#include "engine/ui/UIMgr.h"

using namespace nqUIScript;

namespace
{
// Maps each property word a panel script may use to the code that ParseProperty switches on; the
// search is case-insensitive and stops at the first match, so two words may share a code, as
// "ImageAlign" and "ImageAlignWH" share 12.
struct defWord
{
    const char* word;
    int code;
};
// "}" maps to -1, which ParseProperty returns unchanged to mark the end of the block; any word not
// listed gets code 0 and is passed to nqUIWin::ParseProperty.
const defWord k_panelWords[] = {
    {"Color", 1},        {"Color[4]", 2},      {"BorderColor", 3}, {"Bevel", 4},      {"Text", 5},
    {"TextAlignW", 6},   {"TextAlignH", 7},    {"TextColor", 8},   {"TextColor[4]", 9}, {"Image", 10},
    {"ImageWH", 11},     {"ImageAlign", 12},   {"ImageAlignWH", 12}, {"DrawImage", 13}, {"DrawClient", 14},
    {"DrawBorder", 15},  {"Font", 16},         {"FontSpace", 17},  {"MultiLine", 18}, {"ReplaceIcon", 19},
    {"TabWidth", 20},    {"}", -1},
};
// Indexed by the bevel value: reading turns a word into its index, and SaveProperties turns the
// index (masked to 0..3) back into the word.
const char* const k_bevelWords[] = {"None", "Line", "Lower", "Raise"};

// Case-insensitive lookup of a bevel word; a null or unknown word gives 0, the first entry, so a
// bad "Bevel" line leaves no border style.
int BevelFromWord(const char* word)
{
    if (!word) return 0;
    for (int i = 0; i < 4; i++)
        if (strcasecmp(word, k_bevelWords[i]) == 0) return i;
    return 0;
}

// Adds delta to each of the three low colour bytes separately, each kept to one byte, and keeps
// the top (alpha) byte as it is.
uint32_t ShiftRGB(uint32_t c, int delta)
{
    uint32_t r = (uint32_t)((int)(c & 0xFF) + delta) & 0xFF;
    uint32_t g = (uint32_t)((int)((c >> 8) & 0xFF) + delta) & 0xFF;
    uint32_t b = (uint32_t)((int)((c >> 16) & 0xFF) + delta) & 0xFF;
    return (c & 0xFF000000u) | r | (g << 8) | (b << 16);
}

// Draws one open three-point line at depth 0; the bevel borders use it for two edges at a time,
// meeting at a corner.
void Strip(float x0, float y0, float x1, float y1, float x2, float y2)
{
    const float points[9] = {x0, y0, 0, x1, y1, 0, x2, y2, 0};
    // Each point takes three floats (x, y, z), hence the stride of 3 floats.
    g_device->DrawLineStrip(points, 3, 3 * sizeof(float));
}
} // namespace

uint32_t nqUIPanel::Lighter(uint32_t colour)
{
    return ShiftRGB(colour, 50);
}

uint32_t nqUIPanel::Darker(uint32_t colour)
{
    return ShiftRGB(colour, -50);
}

// Every corner starts with the default grey fill and opaque black text; text spacing starts from
// the manager's defaults, and with no manager it keeps nqText's own.
nqUIPanel::nqUIPanel(nqUIMgr* mgr) : nqUIWin(mgr)
{
    for (int i = 0; i < 4; i++)
    {
        m_colors[i] = DEFAULT_GREY;
        m_textColors[i] = 0xFF000000u;
    }
    if (mgr) m_text.SetSpacing(mgr->m_defaultTextSpace[0], mgr->m_defaultTextSpace[1]);
    m_text.SetColors(m_textColors);
}

// ---- properties ------------------------------------------------------------

int nqUIPanel::ParseProperty(const char* word, nqReader& reader)
{
    // The code is found first, so the switch below reads only the arguments that property needs
    // from the current line.
    int code = 0;
    for (const defWord& w : k_panelWords)
        if (strcasecmp(word, w.word) == 0)
        {
            code = w.code;
            break;
        }
    switch (code)
    {
    case 0:
        // Unknown here: the base class gets the word, and its code is what the caller sees.
        return nqUIWin::ParseProperty(word, reader);
    case 1: // Color <colour>
        SetColor(ParseColor(reader.NextWord()));
        break;
    case 2: // Color[4] <c0> <c1> <c2> <c3>
        for (int i = 0; i < 4; i++)
            m_colors[i] = ParseColor(reader.NextWord());
        break;
    case 3: // BorderColor <colour>
        m_borderColor = ParseColor(reader.NextWord());
        break;
    case 4: // Bevel None|Line|Lower|Raise
    {
        const char* b = reader.NextWord();
        if (!b) nqParseError = true;
        m_bevel = (uint8_t)BevelFromWord(b);
        break;
    }
    case 5: // Text <rest of the line, optionally in double quotes>
    {
        // A leading run of double quotes is skipped and the text ends at the next quote or the end
        // of the line, so `Text "OK"` and `Text OK` both give OK; longer text is cut to 4095
        // characters.
        const char* rest = RestOfLine(reader);
        char buffer[4096];
        buffer[0] = 0;
        if (rest)
        {
            while (*rest == '"') rest++;
            size_t n = strcspn(rest, "\"");
            if (n >= sizeof(buffer)) n = sizeof(buffer) - 1;
            memcpy(buffer, rest, n);
            buffer[n] = 0;
        }
        SetText(buffer);
        break;
    }
    case 6: // TextAlignW <align word>
    case 7: // TextAlignH <align word>
    {
        const char* a = reader.NextWord();
        if (!a) nqParseError = true;
        if (code == 6) SetTextAlignW(AlignFromWord(a));
        else SetTextAlignH(AlignFromWord(a));
        break;
    }
    case 8: // TextColor <colour>
        SetTextColor(ParseColor(reader.NextWord()));
        break;
    // Unlike TextColor, nothing is applied to the text here; the colours take effect at the next
    // SetText or ApplyTextColors.
    case 9: // TextColor[4] <c0> <c1> <c2> <c3>: stored for the next SetText
        for (int i = 0; i < 4; i++)
            m_textColors[i] = ParseColor(reader.NextWord());
        break;
    case 10: // Image <image name>
    {
        const char* name = reader.NextWord();
        if (!name) nqParseError = true;
        SetImage(name);
        break;
    }
    case 11: // ImageWH <w> <h>
    {
        int w = ParseInt(reader.NextWord());
        int h = ParseInt(reader.NextWord());
        SetImageWH(w, h);
        break;
    }
    case 12: // ImageAlign <horizontal> <vertical> / ImageAlignWH
    {
        const char* a = reader.NextWord();
        const char* b = reader.NextWord();
        if (!a || !b) nqParseError = true;
        SetImageAlign(AlignFromWord(a), AlignFromWord(b));
        break;
    }
    case 13: // DrawImage <bool>
        // SetImage has already switched PF_DRAWIMAGE on, so a later "DrawImage false" line can
        // still hide the image while keeping its name and texture.
        SetFlag(m_panelFlags, PF_DRAWIMAGE, ReadBool(reader));
        break;
    case 14: // DrawClient <bool>
        SetFlag(m_panelFlags, PF_DRAWCLIENT, ReadBool(reader));
        break;
    case 15: // DrawBorder <bool>
        SetFlag(m_panelFlags, PF_DRAWBORDER, ReadBool(reader));
        break;
    case 16: // Font <device font index>
        m_font = ParseInt(reader.NextWord());
        break;
    case 17: // FontSpace <x> <y>: no re-layout
    {
        float x = ParseFloat(reader.NextWord());
        float y = ParseFloat(reader.NextWord());
        m_text.SetSpacing(x, y);
        break;
    }
    case 18: // MultiLine <bool>
        SetMultiLine(ReadBool(reader));
        break;
    case 19: // ReplaceIcon <key text> <image name> <w> <h>
    {
        const char* key = reader.NextWord();
        const char* image = reader.NextWord();
        int w = ParseInt(reader.NextWord());
        int h = ParseInt(reader.NextWord());
        if (key && image) ReplaceIcon(key, image, w, h);
        else nqParseError = true;
        break;
    }
    case 20: // TabWidth <pixels>
        m_text.m_tabWidth = ParseFloat(reader.NextWord());
        break;
    default:
        break;
    }
    return code;
}

// Writes the short "Color" form when all four corners match and the "Color[4]" form otherwise, the
// two forms that codes 1 and 2 read back.
void nqUIPanel::SaveColors(FILE* file, const char* word, const uint32_t* c)
{
    // ColorText shares one buffer: one colour per call.
    if (c[0] == c[1] && c[0] == c[2] && c[0] == c[3])
    {
        fprintf(file, "\t%s %s\r\n", word, ColorText(c[0]));
        return;
    }
    fprintf(file, "\t%s[4] %s ", word, ColorText(c[0]));
    fprintf(file, "%s ", ColorText(c[1]));
    fprintf(file, "%s ", ColorText(c[2]));
    fprintf(file, "%s\r\n", ColorText(c[3]));
}

void nqUIPanel::SaveProperties(FILE* file)
{
    nqUIWin::SaveProperties(file);
    // Fill colours, text colours and the three draw flags are always written; the other properties
    // only when they differ from the constructor's values.
    SaveColors(file, "Color", m_colors);
    if (m_borderColor != DEFAULT_GREY) fprintf(file, "\tBorderColor %s\r\n", ColorText(m_borderColor));
    if (m_bevel != BEVEL_NONE) fprintf(file, "\tBevel %s\r\n", k_bevelWords[m_bevel & 3]);
    if (GetText()) fprintf(file, "\tText %s\r\n", GetText());
    if (m_textAlignW) fprintf(file, "\tTextAlignW %s\r\n", AlignWord(m_textAlignW));
    if (m_textAlignH) fprintf(file, "\tTextAlignH %s\r\n", AlignWord(m_textAlignH));
    SaveColors(file, "TextColor", m_textColors);
    if (m_imageName.m_text) fprintf(file, "\tImage %s\r\n", m_imageName.m_text);
    if (m_imageWidth || m_imageHeight) fprintf(file, "\tImageWH %d %d\r\n", m_imageWidth, m_imageHeight);
    if (m_imageAlignW || m_imageAlignH)
        fprintf(file, "\tImageAlignWH %s %s\r\n", AlignWord(m_imageAlignW), AlignWord(m_imageAlignH));
    fprintf(file, "\tDrawImage %s\r\n", (m_panelFlags & PF_DRAWIMAGE) ? "true" : "false");
    fprintf(file, "\tDrawClient %s\r\n", (m_panelFlags & PF_DRAWCLIENT) ? "true" : "false");
    fprintf(file, "\tDrawBorder %s\r\n", (m_panelFlags & PF_DRAWBORDER) ? "true" : "false");
    if (m_font) fprintf(file, "\tFont %d\r\n", m_font);
}

// ---- cloning -------------------------------------------------------------------

nqUIObject* nqUIPanel::Clone()
{
    // The copy is made with the same manager, gets this panel's state, then clones of all
    // children, so the whole subtree is duplicated and owned by the caller.
    nqUIPanel* copy = new nqUIPanel(m_mgr);
    copy->CopyPanelFrom(this);
    copy->CopyChildren(this);
    return copy;
}

void nqUIPanel::CopyPanelFrom(nqUIPanel* source)
{
    // A null source or copying onto itself changes nothing.
    if (!source || source == this) return;
    CopyFrom(source);
    memcpy(m_colors, source->m_colors, sizeof(m_colors));
    m_borderColor = source->m_borderColor;
    m_bevel = source->m_bevel;
    m_text.m_tabWidth = source->m_text.m_tabWidth;
    // The text is laid out with the font it will be drawn with.
    m_font = source->m_font;
    // Rich text is rebuilt from its marked-up source so the colour runs are kept; plain text takes
    // the colours first so SetText lays it out with them.
    if (source->m_richSource.m_text)
        SetRichText(source->m_richSource.m_text);
    else
    {
        memcpy(m_textColors, source->m_textColors, sizeof(m_textColors));
        SetText(source->GetText());
        SetTextColors(source->m_textColors);
    }
    SetTextAlignW(source->m_textAlignW);
    SetTextAlignH(source->m_textAlignH);
    SetImage(source->m_imageName.m_text);
    SetImageWH(source->m_imageWidth, source->m_imageHeight);
    SetImageAlign(source->m_imageAlignW, source->m_imageAlignH);
    m_bevel = source->m_bevel;
    m_textAlignW = source->m_textAlignW;
    m_textAlignH = source->m_textAlignH;
    m_panelFlags = source->m_panelFlags;
    m_font = source->m_font;
}

// ---- text ----------------------------------------------------------------------

NQRECTF nqUIPanel::ClientBox() const
{
    // The client rectangle in the float rectangle type that nqText takes for its box and clip.
    NQRECTF r;
    r.left = m_client.left;
    r.top = m_client.top;
    r.right = m_client.right;
    r.bottom = m_client.bottom;
    return r;
}

void nqUIPanel::ApplyTextColors()
{
    m_text.SetColors(m_textColors);
}

void nqUIPanel::SetText(const char* text)
{
    // Clearing the rich source marks this as plain text, which CopyPanelFrom then copies through
    // SetText.
    m_richSource.Set(nullptr);
    NQRECTF box = ClientBox();
    m_text.SetText(text, m_font, &box, (m_panelFlags & PF_MULTILINE) != 0);
    // Text set while the manager holds layout was laid out in a box the window has not got yet;
    // Refresh lays it out again once the hold ends.
    m_textBoxLate = m_mgr && m_mgr->LayoutHeld();
    ApplyTextColors();
    // Autosize only for non-empty text: the window takes the text's size plus the border, then
    // refreshes its own layout before the text is placed.
    if (IsAutosize() && text && *text)
    {
        FitToText();
        nqUIWin::Refresh();
    }
    LayoutText();
}

void nqUIPanel::SetRichText(const char* text)
{
    // Copied first because text may point into m_richSource, which is assigned below.
    NQSTR source(text); // text may be our own m_richSource
    // The plain characters first, then each run coloured in place.
    char plain[4096];
    int n = 0;
    const char* p = source.m_text;
    if (p)
        while (*p && n < (int)sizeof(plain) - 1)
        {
            if (*p == 0x03)
            {
                int k = 1;
                while (k < 5 && p[k]) k++;
                p += k; // a cut-off colour ends the text below
                continue;
            }
            plain[n++] = *p++;
        }
    plain[n] = 0;
    NQRECTF box = ClientBox();
    m_text.SetText(plain, m_font, &box, (m_panelFlags & PF_MULTILINE) != 0);
    m_textBoxLate = m_mgr && m_mgr->LayoutHeld();
    m_richSource = source;
    // Second pass: walks the source again, counting plain characters; each full marker closes the
    // run before it in the current colour and starts a new run in its own colour, the four bytes
    // read low byte first. For "ab" + marker + "cd": range (first text colour, 0, 2), then (marker
    // colour, 2, 2).
    uint32_t colour = m_textColors[0];
    int position = 0, runStart = 0;
    p = source.m_text;
    if (p)
        while (*p && position < n)
        {
            if (*p == 0x03 && p[1] && p[2] && p[3] && p[4])
            {
                if (position > runStart) m_text.SetColorRange(colour, runStart, position - runStart);
                colour = (uint32_t)(uint8_t)p[1] | ((uint32_t)(uint8_t)p[2] << 8) | ((uint32_t)(uint8_t)p[3] << 16) |
                         ((uint32_t)(uint8_t)p[4] << 24);
                p += 5;
                runStart = position;
                continue;
            }
            // A marker too short for its four bytes stops the colouring where the first pass
            // stopped the text.
            if (*p == 0x03) break;
            p++;
            position++;
        }
    if (position > runStart) m_text.SetColorRange(colour, runStart, position - runStart);
    if (IsAutosize() && n > 0)
    {
        FitToText();
        nqUIWin::Refresh();
    }
    LayoutText();
}

// Example: text 40 x 16 with a border width of 1 gives a window of 42 x 18.
void nqUIPanel::FitToText()
{
    float w = 0, h = 0;
    m_text.GetTextSize(&w, &h);
    m_width = w + 2.0f * m_borderWidth;
    m_height = h + 2.0f * m_borderWidth;
}

void nqUIPanel::LayoutText()
{
    float w = 0, h = 0;
    m_text.GetTextSize(&w, &h);
    // Empty text measures 0 high: the font's line height, or 16 pixels with no device font, is
    // used so vertical alignment still gives a place one line high.
    if (h == 0)
    {
        nqFontBase* font = g_device ? g_device->GetFont(m_font) : nullptr;
        h = font ? font->m_lineHeight : 16.0f;
    }
    const NQUIRECT& c = m_client;
    float& x = m_textOrigin[0];
    float& y = m_textOrigin[1];
    // Example with a client from 0 to 100 and text 40 wide: Left gives x = 0, Right 60, Center and
    // Client 30.
    switch (m_textAlignW)
    {
    case ALIGN_NONE:
    case ALIGN_LEFT: x = c.left; break;
    case ALIGN_RIGHT: x = c.right - w; break;
    case ALIGN_CLIENT:
    case ALIGN_CENTER: x = (c.left + c.right - w) / 2; break;
    // Alignments not listed leave the previous origin coordinate as it is.
    default: break; // Top and Bottom say nothing about x
    }
    switch (m_textAlignH)
    {
    case ALIGN_NONE:
    case ALIGN_TOP: y = c.top; break;
    case ALIGN_BOTTOM: y = c.bottom - h; break;
    case ALIGN_CLIENT:
    case ALIGN_CENTER: y = (c.top + c.bottom - h) / 2; break;
    default: break;
    }
    m_text.SetPosition(x, y);
    NQRECTF clip = ClientBox();
    m_text.SetClip(&clip);
}

void nqUIPanel::SetTextAlignW(int align)
{
    m_textAlignW = (uint8_t)align;
    LayoutText();
}

void nqUIPanel::SetTextAlignH(int align)
{
    m_textAlignH = (uint8_t)align;
    LayoutText();
}

void nqUIPanel::SetTextAlign(int horizontal, int vertical)
{
    m_textAlignW = (uint8_t)horizontal;
    m_textAlignH = (uint8_t)vertical;
    LayoutText();
}

void nqUIPanel::SetFontSpace(float x, float y)
{
    m_text.SetSpacing(x, y);
    // Unlike the script's "FontSpace", this refreshes, so the text is laid out and placed again.
    Refresh();
}

void nqUIPanel::SetColors(const uint32_t* colours)
{
    memcpy(m_colors, colours, sizeof(m_colors));
}

void nqUIPanel::SetColors4(uint32_t colour)
{
    const uint32_t four[4] = {colour, colour, colour, colour};
    SetColors(four);
}

void nqUIPanel::SetTextColors(const uint32_t* colours)
{
    memcpy(m_textColors, colours, sizeof(m_textColors));
    ApplyTextColors();
}

void nqUIPanel::SetTextColor(uint32_t colour)
{
    for (int i = 0; i < 4; i++)
        m_textColors[i] = colour;
    ApplyTextColors();
}

void nqUIPanel::SetMultiLine(bool on)
{
    SetFlag(m_panelFlags, PF_MULTILINE, on);
    // The flag is kept for saving and copying; the wrap setting is what changes how nqText breaks
    // lines.
    m_text.SetWrap(on);
    LayoutText();
}

// Registers the key text with nqText to be drawn as the image at w x h pixels, with the image's
// atlas rectangle as its texture coordinates; nothing happens without a key, an image or a
// manager.
void nqUIPanel::ReplaceIcon(const char* key, const char* image, int w, int h)
{
    if (!key || !image || !m_mgr) return;
    float rect[4];
    int texture = m_mgr->LoadImage(image, rect, nullptr);
    NQRECTF uv;
    uv.left = rect[0];
    uv.top = rect[1];
    uv.right = rect[2];
    uv.bottom = rect[3];
    m_text.AddIconRect(key, texture, (float)w, (float)h, uv);
    Refresh();
}

// ---- image ---------------------------------------------------------------------

int nqUIPanel::SetImage(const char* name)
{
    // Copied first because name may point into m_imageName, which is assigned next.
    NQSTR copy(name); // name may be our own m_imageName
    m_imageName = copy;
    // A name turns image drawing on with whatever LoadImage returns; a null name turns it off and
    // clears the texture.
    if (copy.m_text && m_mgr)
    {
        m_texture = m_mgr->LoadImage(copy.m_text, m_uv, &m_shader);
        m_panelFlags |= PF_DRAWIMAGE;
    }
    else
    {
        m_panelFlags &= (uint8_t)~PF_DRAWIMAGE;
        m_texture = 0;
    }
    return m_texture;
}

void nqUIPanel::SetTexture(int texture)
{
    // A raw texture turns image drawing on but leaves m_uv and m_shader as they were.
    m_panelFlags |= PF_DRAWIMAGE;
    m_texture = texture;
}

void nqUIPanel::SetImageWH(int w, int h)
{
    m_imageWidth = w;
    m_imageHeight = h;
    LayoutImage();
}

void nqUIPanel::SetImageAlign(int horizontal, int vertical)
{
    m_imageAlignW = (uint8_t)horizontal;
    m_imageAlignH = (uint8_t)vertical;
    LayoutImage();
}

// Only the image's half-size is used, so an odd width or height loses a pixel: 33 wide gives a
// rectangle 32 wide.
void nqUIPanel::LayoutImage()
{
    const int iw = m_imageWidth >> 1, ih = m_imageHeight >> 1;
    const NQUIRECT& c = m_client;
    const float cx = (c.left + c.right) / 2, cy = (c.top + c.bottom) / 2;
    NQUIRECT& r = m_imageRect;
    switch (m_imageAlignW)
    {
    case ALIGN_LEFT:
    case ALIGN_RIGHT:
    {
        // Left and right centre the image on the quarter lines.
        float centre = (m_imageAlignW == ALIGN_LEFT) ? (cx + c.left) / 2 : (cx + c.right) / 2;
        r.left = centre - iw;
        r.right = centre + iw;
        break;
    }
    case ALIGN_CLIENT: r.left = c.left; r.right = c.right; break;
    case ALIGN_CENTER: r.left = cx - iw; r.right = cx + iw; break;
    // Any other alignment leaves that side of the image rectangle as it was.
    default: break;
    }
    switch (m_imageAlignH)
    {
    case ALIGN_TOP:
    case ALIGN_BOTTOM:
    {
        float centre = (m_imageAlignH == ALIGN_TOP) ? (cy + c.top) / 2 : (cy + c.bottom) / 2;
        r.top = centre - ih;
        r.bottom = centre + ih;
        break;
    }
    case ALIGN_CLIENT: r.top = c.top; r.bottom = c.bottom; break;
    case ALIGN_CENTER: r.top = cy - ih; r.bottom = cy + ih; break;
    default: break;
    }
}

// Swapping u0 and u1 mirrors the image left to right; a second call restores it.
void nqUIPanel::FlipW()
{
    float t = m_uv[0];
    m_uv[0] = m_uv[2];
    m_uv[2] = t;
}

// Swapping v0 and v1 mirrors the image top to bottom.
void nqUIPanel::FlipH()
{
    float t = m_uv[1];
    m_uv[1] = m_uv[3];
    m_uv[3] = t;
}

// The alpha byte is replaced, not scaled: alpha 0.5 gives 127 on every fill and text colour
// whatever it was before.
void nqUIPanel::SetAlpha(float alpha)
{
    for (int i = 0; i < 4; i++)
    {
        m_colors[i] = nqUIWithAlpha(m_colors[i], alpha);
        m_textColors[i] = nqUIWithAlpha(m_textColors[i], alpha);
    }
    ApplyTextColors();
    nqUIWin::SetAlpha(alpha);
}

void nqUIPanel::Refresh()
{
    nqUIWin::Refresh();
    // Runs only once the read that set the text is over, so the text is laid out in the client box
    // the window has now.
    if (m_textBoxLate && !(m_mgr && m_mgr->LayoutHeld()))
    {
        // The text was given while the script was read, before this window
        // had its place: lay it out again in the box it has now.
        m_textBoxLate = false;
        NQRECTF box = ClientBox();
        m_text.Layout(box.right - box.left, box.bottom - box.top, true);
    }
    // Text and image positions are worked out from the client rectangle, so both follow every
    // refresh of the window.
    LayoutText();
    LayoutImage();
}

// ---- drawing -------------------------------------------------------------------

void nqUIPanel::Draw()
{
    if (g_device)
    {
        // Background before text, then the children through nqUIWin::Draw, so text lies on the
        // panel and children lie on both.
        DrawBackground();
        DrawText();
    }
    nqUIWin::Draw();
}

void nqUIPanel::DrawBackground()
{
    // Fill, image, border in that order, each drawn over the last; the texture is unbound so the
    // fill is plain colour.
    if (m_panelFlags & PF_DRAWCLIENT)
    {
        g_device->SetTexture(0, 0);
        g_device->SetQuadColors(m_colors);
        g_device->DrawRect(m_window.left, m_window.top, m_window.right, m_window.bottom);
    }
    if (m_panelFlags & PF_DRAWIMAGE)
    {
        g_device->SetQuadColors(m_colors);
        DrawImage();
    }
    // PF_DRAWBORDER alone draws nothing while the bevel is None.
    if (m_panelFlags & PF_DRAWBORDER)
    {
        g_device->SetTexture(0, 0);
        switch (m_bevel)
        {
        case BEVEL_LINE: DrawBorderLine(); break;
        case BEVEL_LOWER: DrawBorderLower(); break;
        case BEVEL_RAISE: DrawBorderRaise(); break;
        default: break;
        }
    }
}

void nqUIPanel::DrawImage()
{
    const NQUIRECT& r = m_imageRect;
    // A shader image is drawn by the shader; afterwards alpha blending is set and texture unit 0
    // made active for the drawing that follows.
    if (m_shader)
    {
        g_device->DrawRectShader(r.left, r.top, r.right, r.bottom, m_shader);
        g_device->SetBlendFunc(NQ_BLEND_SRCALPHA, NQ_BLEND_INVSRCALPHA);
        g_device->SetActiveTexture(0);
        return;
    }
    // The atlas rectangle is set for this one quad and reset afterwards so later quads use the
    // full texture.
    g_device->SetQuadUVRect(m_uv[0], m_uv[1], m_uv[2], m_uv[3], 0);
    g_device->SetTexture(m_texture, 0);
    g_device->DrawRect(r.left, r.top, r.right, r.bottom);
    g_device->ResetQuadUV(0);
}

void nqUIPanel::DrawBorderLine()
{
    const NQUIRECT& w = m_window;
    // Five points, the first repeated at the end, close the rectangle.
    const float points[15] = {w.left, w.top, 0, w.right, w.top, 0, w.right, w.bottom, 0,
                              w.left, w.bottom, 0, w.left, w.top, 0};
    g_device->SetColor(m_borderColor);
    g_device->DrawLineStrip(points, 5, 3 * sizeof(float));
}

void nqUIPanel::DrawBorderLower()
{
    const NQUIRECT& w = m_window;
    // Lowered: the darker colour on the left and top edges, the lighter on the bottom and right;
    // DrawBorderRaise swaps the two.
    g_device->SetColor(Darker(m_borderColor));
    Strip(w.left, w.bottom, w.left, w.top, w.right, w.top);
    g_device->SetColor(Lighter(m_borderColor));
    Strip(w.left, w.bottom, w.right, w.bottom, w.right, w.top);
}

void nqUIPanel::DrawBorderRaise()
{
    const NQUIRECT& w = m_window;
    g_device->SetColor(Lighter(m_borderColor));
    Strip(w.left, w.bottom, w.left, w.top, w.right, w.top);
    g_device->SetColor(Darker(m_borderColor));
    Strip(w.left, w.bottom, w.right, w.bottom, w.right, w.top);
}

void nqUIPanel::DrawText()
{
    // Skips the draw call when the text is empty.
    if (m_text.GetLength() > 0) m_text.Draw();
}
