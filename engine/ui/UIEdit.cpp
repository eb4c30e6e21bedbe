// nqUIEdit: keys and characters, caret and selection by the mouse, the
// clipboard, the password mask, automatic height, drawing of the
// selection and the caret, and the input method's composition rectangle.
// The text lives in the panel's nqText; a masked nqText is laid out beside
// it while a password character is set, one byte per real character.
#include "engine/ui/UIEdit.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/render/RDevBase.h"
#include "engine/text/FontBase.h"
#include "engine/ui/UIMgr.h"

using namespace nqUIScript;

namespace
{
// Codes 1 to 4 are this edit's own properties and "}" gives -1, which ParseProperty hands back to
// its caller; a code of 0 sends the word on to the panel's parser.
const nqUIScript::defWordCode k_editWords[] = {{"MaxLength", 1}, {"PWChar", 2}, {"AutoHeight", 3}, {"IsTab", 4}, {"}", -1}};

// Byte size of the character starting at p of a text of n bytes: a byte
// with its high bit set leads two bytes when a second one follows, as the
// text layout counts them.
int SizeAt(const char* text, int n, int p)
{
    // Only the byte a character starts with decides its size. With a two-byte character followed
    // by 'A' (n = 3), p = 0 gives 2 and p = 2 gives 1. A high byte in the last place (p = n-1)
    // gives 1, and p outside 0..n-1 gives 0.
    if (p < 0 || p >= n) return 0;
    return ((uint8_t)text[p] & 0x80) && p + 1 < n ? 2 : 1;
}

// Cut of a text to at most `limit` bytes that splits no character.
int CutAt(const char* text, int n, int limit)
{
    // With a two-byte character, then 'A', then another two-byte character (n = 5): limit 3 walks
    // 0→2→3 and stops, because 3+2 > 3, so it returns 3. Limit 1 returns 0, not 1. A limit of 0 or
    // less also returns 0.
    if (limit >= n) return n;
    int p = 0;
    while (p < n)
    {
        int s = SizeAt(text, n, p);
        if (p + s > limit) break;
        p += s;
    }
    return p;
}

// The nearest character boundary at or after a position (clamped to 0..n).
int Snap(const char* text, int n, int position)
{
    // The walk starts at 0 because a second byte cannot be recognised on its own. With a two-byte
    // character at 0, position 1 walks to 2 and returns 2, so a position inside a character moves
    // forward and never back.
    if (position <= 0) return 0;
    if (position >= n) return n;
    int p = 0;
    while (p < position)
        p += SizeAt(text, n, p);
    return p;
}

bool Inside(const NQRECTF& r, float x, float y)
{
    // The edges count as inside, so a point on the border shared by two adjacent characters
    // matches the first one walked.
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}
} // namespace

nqUIEdit::nqUIEdit(nqUIMgr* mgr) : nqUIPanel(mgr)
{
    m_flags |= WF_FOCUS;
}

// ---- properties, saving, cloning ---------------------------------------------------

int nqUIEdit::ParseProperty(const char* word, nqReader& reader)
{
    // A code of 0 means the word is not an edit property, and the panel's parser handles it and
    // gives the result.
    int code = nqUIScript::WordCode(k_editWords, word);
    switch (code)
    {
    case 0:
        return nqUIPanel::ParseProperty(word, reader);
    case 1: // MaxLength <n>: 0 or less for no limit
        SetMaxLength(ParseInt(reader.NextWord()));
        break;
    case 2: // PWChar <word>: its first character masks the text
    {
        // Only the first byte of the word is used. A missing word sets nqParseError and leaves the
        // mask as it was.
        const char* w = reader.NextWord();
        if (!w) nqParseError = true;
        else SetPasswordChar((uint8_t)w[0]);
        break;
    }
    case 3: // AutoHeight <bool>
        SetAutoHeight(ReadBool(reader));
        break;
    case 4: // IsTab <bool>
        SetFlag(m_editFlags, EF_ISTAB, ReadBool(reader));
        break;
    default:
        break;
    }
    return code;
}

void nqUIEdit::SaveProperties(FILE* file)
{
    nqUIPanel::SaveProperties(file);
    // Each line starts with a tab and ends in CRLF, the same block format ParseProperty reads
    // back. PWChar is written only while a mask is set.
    fprintf(file, "\tMaxLength %d\r\n", m_maxLength);
    if (m_passwordChar) fprintf(file, "\tPWChar %c\r\n", (char)m_passwordChar);
    fprintf(file, "\tAutoHeight %s\r\n", (m_editFlags & EF_AUTOHEIGHT) ? "true" : "false");
}

nqUIObject* nqUIEdit::Clone()
{
    // The edit's own state is copied before the children, through CopyEditFrom, which does nothing
    // for a null source or for itself.
    nqUIEdit* copy = new nqUIEdit(m_mgr);
    copy->CopyEditFrom(this);
    copy->CopyChildren(this);
    return copy;
}

void nqUIEdit::CopyEditFrom(nqUIEdit* source)
{
    if (!source || source == this) return;
    // The limit first: the text copied below must not be cut by ours.
    SetMaxLength(source->m_maxLength);
    CopyPanelFrom(source);
    // This runs after the panel copy, so the mask is rebuilt from the text that was just copied.
    SetPasswordChar(source->m_passwordChar);
    SetAutoHeight((source->m_editFlags & EF_AUTOHEIGHT) != 0);
    SetFlag(m_editFlags, EF_ISTAB, (source->m_editFlags & EF_ISTAB) != 0);
    // SetCaret snaps the source's caret to this text's boundaries. The selection values are copied
    // as they are.
    SetCaret(source->m_caret);
    m_selStart = source->m_selStart;
    m_selLength = source->m_selLength;
}

// ---- positions -----------------------------------------------------------------------

int nqUIEdit::CharSizeAt(int position)
{
    return SizeAt(GetText(), GetLength(), position);
}

int nqUIEdit::CharSizeBefore(int position)
{
    // The start of the previous character can only be found by walking from 0. With a two-byte
    // character then 'A', position 3 returns 1, position 2 returns 2, and position 0 returns 0.
    const char* t = GetText();
    int n = GetLength(), p = 0, last = 0;
    while (p < position && p < n)
    {
        last = SizeAt(t, n, p);
        p += last;
    }
    return last;
}

int nqUIEdit::CharIndexOf(int position)
{
    const char* t = GetText();
    // Counts the characters that start before the position, which is also the byte position in the
    // one-byte-per-character mask. For a two-byte character then 'A', position 2 gives 1 and
    // position 3 gives 2.
    int n = GetLength(), p = 0, k = 0;
    while (p < position && p < n)
    {
        p += SizeAt(t, n, p);
        k++;
    }
    return k;
}

int nqUIEdit::PositionOfChar(int index)
{
    const char* t = GetText();
    // This is the inverse of CharIndexOf. With a two-byte character then 'A', index 1 gives 2. An
    // index past the last character gives the text length.
    int n = GetLength(), p = 0;
    for (int k = 0; k < index && p < n; k++)
        p += SizeAt(t, n, p);
    return p;
}

void nqUIEdit::SetCaret(int position)
{
    // The caret is always kept on a boundary, and the input method's window follows it whenever it
    // moves.
    m_caret = Snap(GetText(), GetLength(), position);
    PlaceComposition();
}

// ---- text ----------------------------------------------------------------------------

void nqUIEdit::SetText(const char* text)
{
    int n = text ? (int)strlen(text) : 0;
    // With a positive m_maxLength the text is cut at a character boundary. For example, a limit of
    // 3 turns a two-byte character, 'A' and another two-byte character into just the first two.
    std::string cut(text ? text : "", (size_t)(m_maxLength > 0 ? CutAt(text, n, m_maxLength) : n));
    nqUIWatch self(this);
    // An empty string is passed as null.
    nqUIPanel::SetText(cut.empty() ? nullptr : cut.c_str());
    // AutoHeight recomputes the height from the new text before the caret and selection are
    // adjusted.
    if (m_editFlags & EF_AUTOHEIGHT) Refresh();
    const char* t = GetText();
    int length = GetLength();
    // A caret past the new end goes to the end, and the selection collapses there.
    if (m_caret > length)
    {
        m_caret = length;
        m_selStart = m_caret;
        m_selLength = 0;
    }
    else
        m_caret = Snap(t, length, m_caret); // off a second byte: one on
    // The selection stays inside the text, on character boundaries.
    int selEnd = Snap(t, length, m_selStart + (m_selLength > 0 ? m_selLength : 0));
    m_selStart = Snap(t, length, m_selStart);
    m_selLength = selEnd > m_selStart ? selEnd - m_selStart : 0;
    m_anchor = Snap(t, length, m_anchor);
    // Rebuilding the mask keeps it at one byte per character of the new text.
    if (m_passwordChar) SetPasswordChar(m_passwordChar);
    // Every edit path (typing, Backspace, Delete, cut, paste) ends in SetText through Splice, so
    // m_onChange fires for each of them.
    m_onChange.Invoke(this);
}

void nqUIEdit::Splice(int position, int removed, const char* inserted, int added)
{
    std::string t(GetText() ? GetText() : "");
    // The position must not be past the end of the text, or std::string::replace throws
    // std::out_of_range. A removed count that reaches past the end is clipped to it.
    t.replace((size_t)position, (size_t)removed, inserted ? inserted : "", (size_t)added);
    SetText(t.c_str());
}

void nqUIEdit::SetPasswordChar(uint8_t ch)
{
    m_passwordChar = ch;
    if (!ch)
    {
        m_masked.SetText(nullptr, m_font, nullptr, false);
        return;
    }
    // The mask has one byte per character, not per byte. A two-byte character followed by 'A'
    // gives a mask of two bytes.
    std::string mask((size_t)CharIndexOf(GetLength()), (char)ch);
    NQRECTF box = ClientBox();
    // The mask copies the text's tab width, spacing and colours so that it lays out the same way
    // in the same client box.
    m_masked.m_tabWidth = m_text.m_tabWidth;
    m_masked.SetSpacing(m_text.m_charSpacing, m_text.m_lineSpacing);
    m_masked.SetText(mask.empty() ? nullptr : mask.c_str(), m_font, &box, (m_panelFlags & PF_MULTILINE) != 0);
    m_masked.SetColors(m_textColors);
    LayoutText();
}

void nqUIEdit::SetAutoHeight(bool on)
{
    SetFlag(m_editFlags, EF_AUTOHEIGHT, on);
    // The auto height is measured from the text's top-left layout, so the alignment is forced to
    // match it.
    if (on) SetTextAlign(ALIGN_LEFT, ALIGN_TOP);
}

void nqUIEdit::LayoutText()
{
    LayoutTextOf(m_text);
    if (m_passwordChar) LayoutTextOf(m_masked);
}

void nqUIEdit::Refresh()
{
    // This first Refresh lays the text out at the current size so that it can be measured.
    nqUIPanel::Refresh();
    if (!(m_editFlags & EF_AUTOHEIGHT)) return;
    float w = 0, h = 0;
    if (GetLength() > 0) m_text.GetTextSize(&w, &h);
    else
    {
        nqFontBase* font = g_device ? g_device->GetFont(m_font) : nullptr;
        // Empty text is measured as one line of the font, or 20 pixels when no font is found.
        h = font ? font->m_lineHeight : 20.0f;
    }
    // The border is added on both sides. A 16-pixel line with a 2-pixel border gives a height of
    // 20. The second Refresh applies that height.
    m_height = h + 2.0f * m_borderWidth;
    nqUIPanel::Refresh();
}

// ---- editing ---------------------------------------------------------------------------

void nqUIEdit::OnKey(uint32_t key)
{
    switch (key)
    {
    case VK_END: SetCaret(GetLength()); break;
    case VK_HOME: SetCaret(0); break;
    case VK_LEFT:
        // Left and Right move one whole character and drop the selection's length. m_selStart is
        // left where it was.
        if (m_caret > 0) SetCaret(m_caret - CharSizeBefore(m_caret));
        m_selLength = 0;
        break;
    case VK_RIGHT:
        if (m_caret < GetLength()) SetCaret(m_caret + CharSizeAt(m_caret));
        m_selLength = 0;
        break;
    case VK_DELETE:
        // Delete removes the selection if there is one; otherwise it removes the whole character
        // at the caret.
        if (m_selLength > 0) DeleteSelection();
        else if (m_caret < GetLength()) Splice(m_caret, CharSizeAt(m_caret), nullptr, 0);
        break;
    default:
        break;
    }
}

void nqUIEdit::OnChar(uint32_t code)
{
    switch (code)
    {
    case 1: // Ctrl+A
        // Ctrl+A selects everything but leaves the caret where it is.
        m_selStart = 0;
        m_selLength = GetLength();
        return;
    case 3: // Ctrl+C
        if (m_selLength > 0) Copy();
        return;
    case 8: Backspace(); return;
    case 9:
        // Without EF_ISTAB the switch falls through and the Tab byte (9) is typed like any other.
        if (m_editFlags & EF_ISTAB)
        {
            m_onTab.Invoke(this);
            return;
        }
        break;
    case 13: m_onEnter.Invoke(this); return;
    case 22: Paste(); return; // Ctrl+V
    case 24: // Ctrl+X
        if (m_selLength > 0)
        {
            Copy();
            DeleteSelection();
        }
        return;
    case 27: m_onEscape.Invoke(this); return;
    default: break;
    }
    // Bytes only, and never a zero (it would end the text).
    if (code == 0 || code > 0xFF)
    {
        // A code that is not a byte also throws away a half-received two-byte character.
        m_pendingLead = 0;
        return;
    }
    // The selection is deleted even when this byte is only a waiting first byte.
    if (m_selLength > 0) DeleteSelection();
    char bytes[2];
    int size = 1;
    // A first byte with its high bit set waits in m_pendingLead, and the next byte of any value
    // completes the pair. For example, 0xA4 and then 0x40 make one two-byte insertion.
    if (m_pendingLead)
    {
        bytes[0] = (char)m_pendingLead;
        bytes[1] = (char)code;
        size = 2;
        m_pendingLead = 0;
    }
    else if (code & 0x80)
    {
        m_pendingLead = (int)code;
        return;
    }
    else
        bytes[0] = (char)code;
    // A character that does not fit is dropped whole; a pair is never split.
    if (m_maxLength > 0 && GetLength() + size > m_maxLength) return;
    int at = m_caret;
    // The caret moves before Splice so that SetText snaps and keeps it after the insertion.
    m_caret += size;
    nqUIWatch self(this);
    Splice(at, 0, bytes, size);
    // m_onChange, invoked inside Splice, may delete this edit, so m_onChar fires only if it is
    // still alive.
    if (self.Alive()) m_onChar.Invoke(this);
}

void nqUIEdit::Backspace()
{
    if (m_selLength > 0)
    {
        DeleteSelection();
        return;
    }
    if (m_caret <= 0) return;
    int size = CharSizeBefore(m_caret);
    // The caret moves back before the text shrinks, so SetText never has to clip it.
    m_caret -= size;
    Splice(m_caret, size, nullptr, 0);
}

void nqUIEdit::DeleteSelection()
{
    int start = m_selStart, length = m_selLength;
    // The caret goes to the start of the selection before the splice, where it stays valid after
    // the text shrinks.
    SetCaret(start);
    m_selLength = 0;
    Splice(start, length, nullptr, 0);
}

void nqUIEdit::Copy()
{
    // With a password character set, nothing is copied.
    if (m_passwordChar || m_selLength <= 0) return;
    std::string selected(GetText() + m_selStart, (size_t)m_selLength);
    plat::SetClipboardText(selected.c_str());
}

void nqUIEdit::Paste()
{
    // The selection goes first; the text is laid out once, at the end.
    int at = m_caret, removed = 0;
    if (m_selLength > 0)
    {
        at = m_selStart;
        removed = m_selLength;
        m_selLength = 0;
    }
    char* clip = plat::GetClipboardText();
    int n = clip ? (int)strlen(clip) : 0;
    // What does not fit is cut before the first character that would not.
    if (m_maxLength > 0)
    {
        // Example: limit 20, length 18, and a 3-byte selection being replaced gives room for 5
        // bytes. An ASCII clip of 7 bytes is cut to 5, and a pair that straddles the limit is left
        // out.
        int room = m_maxLength - (GetLength() - removed);
        n = CutAt(clip, n, room > 0 ? room : 0);
    }
    m_caret = at + n;
    Splice(at, removed, clip, n);
    // The clipboard buffer belongs to this function once it is returned, and is freed after Splice
    // has copied it.
    delete[] clip;
}

// ---- mouse ---------------------------------------------------------------------------------

int nqUIEdit::CaretAt(float x, float y)
{
    nqText& shown = Displayed();
    int caret = -1;
    float leftmost = 3.0e38f, rightmost = -3.0e38f;
    for (int i = 0; i < shown.m_nodes.Num(); i++)
    {
        const defTextNode& node = shown.m_nodes[i];
        // Masked characters stand for the real ones one by one.
        int position = m_passwordChar ? PositionOfChar(i) : node.position;
        int after = m_passwordChar ? PositionOfChar(i + 1) : node.position + node.bytes;
        const NQRECTF& r = node.rect;
        if (Inside(r, x, y)) return position;
        // Nodes on other lines are ignored. When no node shares the point's line, the result stays
        // -1.
        if (y < r.top || y > r.bottom) continue;
        // A point left of a line snaps before the line's first character, and a point right of a
        // line snaps after its last character.
        if (x < r.left && r.left < leftmost)
        {
            leftmost = r.left;
            caret = position;
        }
        if (x > r.right && r.right > rightmost)
        {
            rightmost = r.right;
            caret = after;
        }
    }
    return caret;
}

void nqUIEdit::MouseDown(float x, float y)
{
    int p = CaretAt(x, y);
    // A press off the text leaves the caret where it is, and the anchor and an empty selection are
    // set at it.
    if (p >= 0) SetCaret(p);
    m_anchor = m_selStart = m_selEnd = m_caret;
    m_selLength = 0;
}

void nqUIEdit::MouseDrag(float x, float y)
{
    int p = CaretAt(x, y);
    if (p >= 0) SetCaret(p);
    m_selEnd = m_caret;
    m_anchor = Snap(GetText(), GetLength(), m_anchor); // the text may have changed since the press
    // The selection runs between the anchor and the caret in either direction. With anchor 5 and
    // caret 2, the start is 2 and the length is 3.
    m_selStart = m_selEnd < m_anchor ? m_selEnd : m_anchor;
    m_selLength = m_selEnd > m_anchor ? m_selEnd - m_anchor : m_anchor - m_selEnd;
}

void nqUIEdit::SelectWord(float x, float y)
{
    int start = 0;
    // In the mask the word comes back as character indexes and is turned into byte positions. The
    // caret ends at the end of the word.
    int length = Displayed().GetWordAt(x, y, &start);
    if (length <= 0) return;
    if (m_passwordChar)
    {
        int end = PositionOfChar(start + length);
        start = PositionOfChar(start);
        length = end - start;
    }
    SetCaret(start + length);
    m_selStart = start;
    m_selLength = length;
}

// ---- messages ------------------------------------------------------------------------------

void nqUIEdit::OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (!IsVisible()) return;
    nqUIWatch self(this);
    // The panel's handling can delete this edit, so nothing below may run once it has.
    nqUIPanel::OnMessage(hwnd, message, wParam, lParam);
    if (!self.Alive()) return;
    const float x = PointerX(lParam), y = PointerY(lParam);
    switch (message)
    {
    case WM_KEYDOWN:
        // Only these five keys are handled here; typed characters and control codes arrive through
        // WM_CHAR.
        if (IsFocused() && (wParam == VK_END || wParam == VK_HOME || wParam == VK_LEFT || wParam == VK_RIGHT ||
                            wParam == VK_DELETE))
            OnKey((uint32_t)wParam);
        break;
    case WM_CHAR:
        if (IsFocused()) OnChar((uint32_t)wParam);
        break;
    case WM_TIMER:
        if (wParam == NQ_UI_TIMER_ID && IsFocused())
        {
            // Each tick of the UI timer flips the caret's blink phase while the edit has focus.
            m_editFlags ^= EF_CARET;
            PlaceComposition();
        }
        break;
    case WM_MOUSEMOVE:
        // A drag counts only while the left button is the only button or key reported.
        if (wParam == MK_LBUTTON && HitTest(x, y)) MouseDrag(x, y);
        break;
    case WM_LBUTTONDOWN:
        if (HitTest(x, y)) MouseDown(x, y);
        break;
    case WM_LBUTTONUP:
        // A click released without a selection places the caret at the release point.
        if (m_selLength == 0 && HitTest(x, y)) MouseDrag(x, y);
        break;
    case WM_LBUTTONDBLCLK:
        if (HitTest(x, y)) SelectWord(x, y);
        break;
    default:
        break;
    }
}

// ---- drawing and the input method ----------------------------------------------------------

void nqUIEdit::GetCaretRect(float* x, float* top, float* height)
{
    nqText& shown = Displayed();
    // In the mask, the caret's character index is used as the position.
    int at = m_passwordChar ? CharIndexOf(m_caret) : m_caret;
    NQRECTF r;
    if (shown.GetCharRect(at, &r))
        *x = r.left;
    else if (shown.GetLength() > 0 && shown.GetCharRect(shown.GetLength() - 1, &r))
        *x = r.right;
    else
    {
        // Empty text puts the caret at the text origin, with the font's line height, or 16 pixels
        // when no font is found.
        nqFontBase* font = g_device ? g_device->GetFont(m_font) : nullptr;
        *x = m_textOrigin[0];
        *top = m_textOrigin[1];
        *height = font ? font->m_lineHeight : 16.0f;
        return;
    }
    *top = r.top;
    *height = r.bottom - r.top;
}

void nqUIEdit::DrawText()
{
    nqText& shown = Displayed();
    if (m_selLength > 0)
    {
        int first = m_passwordChar ? CharIndexOf(m_selStart) : m_selStart;
        int end = m_passwordChar ? CharIndexOf(m_selStart + m_selLength) : m_selStart + m_selLength;
        g_device->SetColor(m_selColor);
        g_device->SetTexture(0, 0);
        NQRECTF r;
        // The step falls back to 1 when a character reports no bytes, so the loop always moves
        // forward.
        for (int p = first; p < end; p += shown.GetCharBytes(p) > 0 ? shown.GetCharBytes(p) : 1)
            if (shown.GetCharRect(p, &r) && r.left >= 0) g_device->DrawRect(r.left, r.top, r.right, r.bottom);
    }
    if (shown.GetLength() > 0) shown.Draw();
    if (IsFocused() && (m_editFlags & EF_CARET))
    {
        float x = 0, top = 0, height = 0;
        GetCaretRect(&x, &top, &height);
        g_device->SetTexture(0, 0);
        g_device->SetQuadColors(m_textColors);
        // The caret is drawn 2 pixels wide, centred on its x, in the text colours.
        g_device->DrawRect(x - 1, top, x + 1, top + height);
    }
}

void nqUIEdit::SetFocused(bool on)
{
    nqUIPanel::SetFocused(on);
    if (on) PlaceComposition();
}

void nqUIEdit::PlaceComposition()
{
    // The input method's rectangle is placed only while the edit has focus, EF_COMPOSITION is set
    // and the platform's text input is active.
    if (!IsFocused() || !(m_editFlags & EF_COMPOSITION) || !plat::IsTextInputActive()) return;
    float x = 0, top = 0, height = 0;
    GetCaretRect(&x, &top, &height);
    nqFontBase* font = g_device ? g_device->GetFont(m_font) : nullptr;
    // The window starts one cell width right of the caret, or 16 pixels when no font is found. It
    // is 1 pixel wide and as tall as the caret.
    float shift = font ? font->m_cellWidth : 16.0f;
    nqRect r;
    r.left = nqUIToInt(x + shift);
    r.top = nqUIToInt(top);
    r.right = r.left + 1;
    r.bottom = r.top + nqUIToInt(height);
    plat::SetTextInputRect(&r);
}
