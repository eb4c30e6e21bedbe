// nqUIButton and nqUICheck: press tracking, click raising, the three looks
// (idle, hover, pressed) with their images and colour sets, the border
// styles and the button property table. Sounds go to the UI sound hook.
#include "engine/ui/UIButton.h"

#include <cstring>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/render/RDevBase.h"
#include "engine/ui/UIMgr.h"

namespace
{
struct defWord
{
    const char* word;
    int code;
};
// A closing brace maps to -1, so ParseProperty returns -1 for it instead of passing it to the
// panel parser; codes 2 to 5 are handed unchanged to SetButtonImage as the image kind.
const defWord k_buttonWords[] = {
    {"Style", 1}, {"Image", 2}, {"ImageUp", 3}, {"ImageDown", 4}, {"ImageAll", 5},
    {"SoundUp", 6}, {"SoundDown", 7}, {"}", -1},
};
// The index of each word is the style value kept in m_style: parsing stores the matching index and
// SaveProperties looks the name up by m_style & 3.
const char* const k_styleWords[] = {"None", "Normal", "Flat", "Border"};
} // namespace

nqUIButton::nqUIButton(nqUIMgr* mgr) : nqUIPanel(mgr)
{
    m_flags |= WF_FOCUS;
    // No colour of their own until tinted: start from the panel's fill.
    for (int i = 0; i < 4; i++)
        m_pressedColors[i] = m_hoverColors[i] = m_colors[i];
}

// Case-insensitive linear search of k_buttonWords; a word not in the table leaves code 0 and the
// panel's result is returned.
int nqUIButton::ParseProperty(const char* word, nqReader& reader)
{
    int code = 0;
    for (const defWord& w : k_buttonWords)
        if (strcasecmp(word, w.word) == 0)
        {
            code = w.code;
            break;
        }
    switch (code)
    {
    case 0:
        return nqUIPanel::ParseProperty(word, reader);
    case 1: // Style None|Normal|Flat|Border
    {
        // A missing word sets nqParseError, and a missing or unknown word leaves STYLE_NONE; for
        // example "Style flat" matches index 2 regardless of case.
        const char* s = reader.NextWord();
        if (!s) nqParseError = true;
        m_style = STYLE_NONE;
        for (int i = 0; s && i < 4; i++)
            if (strcasecmp(s, k_styleWords[i]) == 0) m_style = (uint8_t)i;
        break;
    }
    case 2: // Image <name>
    case 3: // ImageUp <name>: the hover look
    case 4: // ImageDown <name>: the pressed look
    case 5: // ImageAll <name>: image drawing only, nothing loaded
    {
        // Every image kind goes through SetButtonImage, which resets m_style to STYLE_NONE, so a
        // Style line read before an Image line does not survive.
        const char* name = reader.NextWord();
        if (!name) nqParseError = true;
        SetButtonImage(name, code);
        break;
    }
    case 6: // SoundUp <file>
    case 7: // SoundDown <file>
    {
        const char* file = reader.NextWord();
        if (!file) nqParseError = true;
        (code == 6 ? m_soundUp : m_soundDown).Set(file);
        break;
    }
    default:
        break;
    }
    return code;
}

void nqUIButton::SaveProperties(FILE* file)
{
    nqUIPanel::SaveProperties(file);
    // Sound lines are not written back; the three image names are written only when set.
    fprintf(file, "\tStyle %s\r\n", k_styleWords[m_style & 3]);
    if (m_imageName.m_text) fprintf(file, "\tImage %s\r\n", m_imageName.m_text);
    if (m_hoverImage.m_text) fprintf(file, "\tImageUp %s\r\n", m_hoverImage.m_text);
    if (m_pressedImage.m_text) fprintf(file, "\tImageDown %s\r\n", m_pressedImage.m_text);
}

nqUIObject* nqUIButton::Clone()
{
    // Settings are copied before the children, so the copy is fully set up before CopyChildren
    // runs.
    nqUIButton* copy = new nqUIButton(m_mgr);
    copy->CopyButtonFrom(this);
    copy->CopyChildren(this);
    return copy;
}

void nqUIButton::CopyButtonFrom(nqUIButton* source)
{
    // A null source or a copy onto itself does nothing.
    if (!source || source == this) return;
    CopyPanelFrom(source);
    // Images are reloaded through the manager so the copy gets its own textures and UVs; these
    // calls also whiten the colours and clear the style, which is why colours and style are copied
    // after them.
    if (source->m_imageName.m_text) SetButtonImage(source->m_imageName.m_text, IMAGE_IDLE);
    if (source->m_hoverImage.m_text) SetButtonImage(source->m_hoverImage.m_text, IMAGE_HOVER);
    if (source->m_pressedImage.m_text) SetButtonImage(source->m_pressedImage.m_text, IMAGE_PRESSED);
    memcpy(m_colors, source->m_colors, sizeof(m_colors));
    memcpy(m_pressedColors, source->m_pressedColors, sizeof(m_pressedColors));
    memcpy(m_hoverColors, source->m_hoverColors, sizeof(m_hoverColors));
    m_style = source->m_style;
    // The pressed state is copied too, so a clone taken mid-press starts pressed.
    m_pressed = source->m_pressed;
    m_soundDown = source->m_soundDown;
    m_soundUp = source->m_soundUp;
    // The image calls above switch the panel flags; the source's win.
    m_panelFlags = source->m_panelFlags;
}

// ---- colours and images ----------------------------------------------------------

void nqUIButton::SetPressedColors(const uint32_t* c)
{
    // c must point at four colours, one per quad corner as SetQuadColors uses them.
    memcpy(m_pressedColors, c, sizeof(m_pressedColors));
}

void nqUIButton::SetPressedColor(uint32_t colour)
{
    for (int i = 0; i < 4; i++)
        m_pressedColors[i] = colour;
}

void nqUIButton::SetHoverColors(const uint32_t* c)
{
    memcpy(m_hoverColors, c, sizeof(m_hoverColors));
}

void nqUIButton::SetHoverColor(uint32_t colour)
{
    for (int i = 0; i < 4; i++)
        m_hoverColors[i] = colour;
}

// Tints all three looks at once, overwriting any separate hover or pressed colours.
void nqUIButton::SetColors(const uint32_t* colours)
{
    nqUIPanel::SetColors(colours);
    SetPressedColors(colours);
    SetHoverColors(colours);
}

void nqUIButton::SetColor(uint32_t colour)
{
    const uint32_t four[4] = {colour, colour, colour, colour};
    SetColors(four);
}

// Only the hover and pressed sets are faded here; the panel fades the idle set.
void nqUIButton::SetAlpha(float alpha)
{
    for (int i = 0; i < 4; i++)
    {
        m_pressedColors[i] = nqUIWithAlpha(m_pressedColors[i], alpha);
        m_hoverColors[i] = nqUIWithAlpha(m_hoverColors[i], alpha);
    }
    nqUIPanel::SetAlpha(alpha);
}

int nqUIButton::SetImage(const char* name)
{
    // Copied first, since name may point into one of this button's own strings that the calls
    // below overwrite.
    NQSTR copy(name);
    int texture = nqUIPanel::SetImage(copy.m_text);
    // Loads the image again as the idle look so that hover and pressed fall back to it; the
    // panel's texture id is still what is returned.
    SetButtonImage(copy.m_text, IMAGE_IDLE);
    return texture;
}

void nqUIButton::SetButtonImage(const char* name, int kind)
{
    NQSTR copy(name); // name may be one of our own image names
    // Any image switches the button to image drawing without the client fill and drops the border
    // style.
    m_panelFlags |= PF_DRAWIMAGE;
    m_panelFlags &= (uint8_t)~PF_DRAWCLIENT;
    m_style = STYLE_NONE;
    // Without a manager only the flags and style change; the name is not stored.
    if (!m_mgr) return;
    switch (kind)
    {
    case IMAGE_IDLE:
        // White idle, hover and pressed colours (through SetColors) show the image untinted.
        SetColor(0xFFFFFFFF);
        m_imageName = copy;
        m_texture = m_mgr->LoadImage(copy.m_text, m_uv, &m_shader);
        // Looks without their own image show this one.
        if (!m_hoverImage.m_text)
        {
            m_hoverTexture = m_texture;
            memcpy(m_hoverUV, m_uv, sizeof(m_uv));
        }
        if (!m_pressedImage.m_text)
        {
            m_pressedTexture = m_texture;
            memcpy(m_pressedUV, m_uv, sizeof(m_uv));
        }
        break;
    case IMAGE_HOVER:
        m_hoverImage = copy;
        m_hoverTexture = m_mgr->LoadImage(copy.m_text, m_hoverUV, &m_hoverShader);
        // With no idle texture yet, the hover image stands in, so "ImageUp" read before "Image"
        // still gives a visible idle look.
        if (!m_texture) m_texture = m_hoverTexture;
        break;
    case IMAGE_PRESSED:
        m_pressedImage = copy;
        m_pressedTexture = m_mgr->LoadImage(copy.m_text, m_pressedUV, &m_pressedShader);
        if (!m_texture) m_texture = m_pressedTexture;
        break;
    default:
        break;
    }
}

// ---- pressing and clicking ---------------------------------------------------------

void nqUIButton::OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (!IsVisible()) return;
    // The panel handler can run callbacks that destroy the button, so each step after a call
    // checks the watch before touching members.
    nqUIWatch self(this);
    nqUIPanel::OnMessage(hwnd, message, wParam, lParam);
    if (!self.Alive()) return;
    const float x = PointerX(lParam), y = PointerY(lParam);
    switch (message)
    {
    case WM_LBUTTONDBLCLK:
        m_doubleClick = 1;
        [[fallthrough]]; // a double click presses like a click
    case WM_LBUTTONDOWN:
        // A press off the button clears any double click and releases without clicking, since
        // IsHit is false.
        if (!IsHit())
        {
            m_doubleClick = 0;
            SetPressed(false);
        }
        else if (HitTest(x, y))
            SetPressed(true);
        break;
    case WM_LBUTTONUP:
        SetPressed(false); // raises the click when released over the button
        if (!self.Alive()) return;
        m_doubleClick = 0;
        break;
    default:
        break;
    }
    if (!self.Alive()) return;
    // The pointer left the button: released without a click.
    if (!IsHit())
    {
        m_doubleClick = 0;
        SetPressed(false);
    }
}

void nqUIButton::SetPressed(bool state)
{
    nqUIWatch self(this);
    // A click is raised only on a change from pressed to released while the pointer is still over
    // the button, and before m_pressed is cleared, so handlers still see the pressed state.
    if (m_pressed && !state && IsHit())
    {
        if (!m_doubleClick)
            OnClick();
        else
        {
            OnDBClick();
            // Without a double-click handler of its own the button clicks too.
            if (self.Alive() && (!m_onDBClick.m_target || !m_onDBClick.m_func)) OnClick();
        }
        if (!self.Alive()) return;
    }
    // No change means no refresh and no sound; for example a release when not pressed returns
    // here.
    if ((m_pressed != 0) == state) return;
    m_pressed = state ? 1 : 0;
    Refresh();
    const NQSTR& sound = state ? m_soundDown : m_soundUp;
    if (sound.m_text) nqUIPlaySound(sound.m_text);
}

void nqUIButton::ComputeRects()
{
    nqUIPanel::ComputeRects();
    // The text of a pressed button sinks by one pixel.
    if (m_pressed && m_borderWidth != 0)
    {
        m_client.left += 1;
        m_client.top += 1;
        m_client.right += 1;
        m_client.bottom += 1;
    }
    LayoutText();
}

// ---- drawing -------------------------------------------------------------------------

void nqUIButton::DrawStateImage(const uint32_t* colours, nqShader* shader, const float* uv, int texture)
{
    const NQUIRECT& r = m_imageRect;
    g_device->SetQuadColors(colours);
    // The shader path ignores uv and texture, then restores alpha blending and the texture on slot
    // 0 for later drawing.
    if (shader)
    {
        g_device->DrawRectShader(r.left, r.top, r.right, r.bottom, shader);
        g_device->SetBlendFunc(NQ_BLEND_SRCALPHA, NQ_BLEND_INVSRCALPHA);
        g_device->SetActiveTexture(0);
        return;
    }
    // The UV rect on slot 0 is reset after the draw so later quads use the full texture.
    g_device->SetQuadUVRect(uv[0], uv[1], uv[2], uv[3], 0);
    g_device->SetTexture(texture, 0);
    g_device->DrawRect(r.left, r.top, r.right, r.bottom);
    g_device->ResetQuadUV(0);
}

void nqUIButton::DrawPressedImage()
{
    DrawStateImage(m_pressedColors, m_pressedShader, m_pressedUV, m_pressedTexture);
}

void nqUIButton::DrawHoverImage()
{
    DrawStateImage(m_hoverColors, m_hoverShader, m_hoverUV, m_hoverTexture);
}

void nqUIButton::DrawButtonBorder()
{
    // Normal always shows a bevel; Flat shows one only under the pointer; Border shows a plain
    // line when the pointer is away and a bevel when it is over.
    switch (m_style)
    {
    case STYLE_NORMAL:
        if (m_pressed) DrawBorderLower();
        else DrawBorderRaise();
        break;
    case STYLE_FLAT:
        if (!IsHit()) break;
        if (m_pressed) DrawBorderLower();
        else DrawBorderRaise();
        break;
    case STYLE_BORDER:
        if (!IsHit()) DrawBorderLine();
        else if (m_pressed) DrawBorderLower();
        else DrawBorderRaise();
        break;
    default:
        break;
    }
}

void nqUIButton::Draw()
{
    // Without a device the button draws nothing of its own, but its children are still visited
    // below.
    if (g_device)
    {
        const NQUIRECT& w = m_window;
        if (m_panelFlags & PF_DRAWCLIENT)
        {
            g_device->SetTexture(0, 0);
            g_device->SetQuadColors(m_colors);
            g_device->DrawRect(w.left, w.top, w.right, w.bottom);
        }
        if (m_panelFlags & PF_DRAWIMAGE)
        {
            // Pressed wins over hover; the idle look is the panel's image in m_colors.
            if (m_pressed) DrawPressedImage();
            else if (IsHit()) DrawHoverImage();
            else
            {
                g_device->SetQuadColors(m_colors);
                nqUIPanel::DrawImage();
            }
        }
        // A border needs both the panel flag and a style other than none.
        if ((m_panelFlags & PF_DRAWBORDER) && m_style != STYLE_NONE)
        {
            g_device->SetTexture(0, 0);
            DrawButtonBorder();
        }
        DrawText();
    }
    // Children only: attached effects are not drawn for buttons.
    nqUIObject::Draw();
}

// ---- nqUICheck -----------------------------------------------------------------------

nqUIObject* nqUICheck::Clone()
{
    // Check settings first, then children, as in the button's Clone.
    nqUICheck* copy = new nqUICheck(m_mgr);
    copy->CopyCheckFrom(this);
    copy->CopyChildren(this);
    return copy;
}

void nqUICheck::SetPressed(bool state)
{
    // Every press flips the state and clicks; releases do nothing.
    if (!state) return;
    // Each press toggles the state; releases return above, so the button's click on release and
    // its sounds are not used here.
    m_pressed = m_pressed ? 0 : 1;
    nqUIWatch self(this);
    // Refresh runs before OnClick so handlers see the new state; the watch guards against the
    // refresh removing the check.
    Refresh();
    if (self.Alive()) OnClick();
}
