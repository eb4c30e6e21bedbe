// nqUIForm: the caption, icon and close button, the "Icon" and "Caption"
// properties and "Param Icon/Caption/Close" blocks, saving and cloning.
// Moving and resizing are the window's own: the caption and the icon take
// no hover, so a press on them drags the form, and a press on its border
// resizes it.
#include "engine/ui/UIForm.h"

#include <cstring>
#include <strings.h>

#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/ui/UIMgr.h"
#include "engine/ui/UIScroll.h"

using namespace nqUIScript;

namespace
{
const nqUIScript::defWordCode k_formWords[] = {{"Icon", 1}, {"Caption", 2}, {"}", -1}};

// IMG_CLOSE: a cross of two diagonals in an 8 x 8 cell, rows 1 to 6.
struct defCloseMask
{
    uint8_t bytes[64];
    defCloseMask()
    {
        memset(bytes, 0, sizeof(bytes));
        for (int row = 1; row <= 6; row++)
        {
            int k = row <= 3 ? row : 7 - row; // 1, 2, 3, 3, 2, 1
            bytes[row * 8 + k] = 1;
            bytes[row * 8 + 7 - k] = 1;
        }
    }
};

void CloseThunk(void* form, nqUIWin*)
{
    static_cast<nqUIForm*>(form)->Close();
}
} // namespace

nqUIForm::nqUIForm(nqUIMgr* mgr) : nqUIPanel(mgr)
{
    static const defCloseMask k_close;
    nqUIEnsureMaskImage(mgr, "IMG_CLOSE", k_close.bytes, 8, 8);
    SetResize(true);
    SetNotify(true);
    SetFocusable(true);
    SetDrag(true);
    m_bevel = BEVEL_RAISE;

    m_caption = new nqUIPanel(mgr);
    const uint32_t top = 0xFF960000u, bottom = 0xFFFA6400u; // 0, 0, 150 and 0, 100, 250
    const uint32_t gradient[4] = {top, top, bottom, bottom};
    m_caption->SetColors(gradient);
    m_caption->m_align = ALIGN_TOP;
    m_caption->m_height = 16;
    m_caption->SetNotify(false);
    m_caption->SetBorderWidth(2);
    m_caption->SetTextColor(0xFFFFFFFFu);
    AddChild(m_caption);

    m_close = new nqUIButton(mgr);
    m_close->SetImage("IMG_CLOSE");
    m_close->SetRectWH(0, 0, 12, 14);
    m_close->m_panelFlags |= PF_DRAWBORDER;
    m_close->SetColor(0xFF000000u);
    m_close->SetImageWH(8, 8);
    m_close->SetImageAlign(ALIGN_CENTER, ALIGN_CENTER);
    m_close->m_style = nqUIButton::STYLE_FLAT;
    m_close->m_align = ALIGN_RIGHT;
    m_close->m_onClick.Set(this, &CloseThunk);
    m_caption->AddChild(m_close);
}

int nqUIForm::ParseProperty(const char* word, nqReader& reader)
{
    int code = nqUIScript::WordCode(k_formWords, word);
    switch (code)
    {
    case 0:
        return nqUIPanel::ParseProperty(word, reader);
    case 1: // Icon <image name>
    {
        const char* name = reader.NextWord();
        if (!name) nqParseError = true;
        else SetIcon(name);
        break;
    }
    case 2: // Caption <rest of the line, optionally in double quotes>
    {
        char buffer[1024];
        ReadQuoted(reader, buffer, sizeof(buffer));
        SetCaption(buffer);
        break;
    }
    default:
        break;
    }
    return code;
}

void nqUIForm::ParamBlock(const char* name, nqReader& reader)
{
    // Param Icon | Caption | Close { properties of that part }; a form
    // without an icon skips the icon's block.
    nqUIWin* part = nullptr;
    bool named = true;
    if (name && strcasecmp(name, "Icon") == 0) part = m_icon;
    else if (name && strcasecmp(name, "Caption") == 0) part = m_caption;
    else if (name && strcasecmp(name, "Close") == 0) part = m_close;
    else named = false;
    if (!named) nqUIPanel::ParamBlock(name, reader);
    else if (part) part->ReadBlock(reader);
    else
    {
        // Read into a detached image so that the block is consumed.
        nqUIImage scratch(nullptr);
        scratch.ReadBlock(reader);
    }
}

void nqUIForm::Save(FILE* file)
{
    // The icon and the close button live in the caption and are not written.
    nqUIObject* parts[1] = {m_caption};
    static const char* const k_names[1] = {"Caption"};
    nqUISaveWithParts(this, file, parts, k_names, 1);
}

nqUIObject* nqUIForm::Clone()
{
    nqUIForm* copy = new nqUIForm(m_mgr);
    copy->CopyFormFrom(this);
    copy->CopyFormChildren(this);
    return copy;
}

void nqUIForm::CopyFormFrom(nqUIForm* source)
{
    if (!source || source == this) return;
    CopyPanelFrom(source);
    if (m_caption && source->m_caption) m_caption->CopyPanelFrom(source->m_caption);
    // A source without an icon has none to copy.
    if (source->m_icon)
    {
        SetIcon(source->m_icon->m_imageName.m_text);
        if (m_icon) m_icon->CopyImageFrom(source->m_icon);
    }
    if (m_close && source->m_close) m_close->CopyButtonFrom(source->m_close);
}

void nqUIForm::CopyFormChildren(nqUIForm* source)
{
    nqUIObject* own[1] = {m_caption};
    nqUIObject* theirs[1] = {source ? source->m_caption : nullptr};
    CopyChildrenKeeping(source, own, theirs, 1);
}

void nqUIForm::ForgetReferences(nqUIObject* gone)
{
    if (gone == m_caption) m_caption = nullptr;
    if (gone == m_icon) m_icon = nullptr;
    if (gone == m_close) m_close = nullptr;
    nqUIPanel::ForgetReferences(gone);
}

void nqUIForm::OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (!IsVisible()) return;
    nqUIWatch self(this);
    nqUIPanel::OnMessage(hwnd, message, wParam, lParam);
    if (!self.Alive() || message != WM_LBUTTONDOWN || !IsResize() || (m_flagsB & WF_RESIZING) || !m_mgr) return;
    // The border is outside the hit test, so the pointer there never makes
    // the form the target: a press on it resizes when nothing but the
    // form's ancestors lies under the pointer.
    const float x = PointerX(lParam), y = PointerY(lParam);
    const NQUIRECT& w = m_window;
    if (x < w.left || x > w.right || y < w.top || y > w.bottom || HitTest(x, y)) return;
    for (nqUIObject* o = m_parent; o != m_mgr->m_hover; o = o->m_parent)
        if (!o) return;
    BeginResize(x, y);
    BringToFront();
}

void nqUIForm::SetIcon(const char* image)
{
    if (m_icon || !m_caption) return;
    m_icon = new nqUIImage(m_mgr);
    m_icon->m_width = m_caption->GetHeight() - m_caption->GetBorderWidth();
    m_icon->m_align = ALIGN_LEFT;
    m_icon->SetImage(image);
    m_icon->SetNotify(false);
    m_caption->AddChild(m_icon);
}

void nqUIForm::SetCaption(const char* text)
{
    if (m_caption) m_caption->SetText(text);
}

void nqUIForm::Close()
{
    if (m_mgr) m_mgr->CloseWindow(this);
}
