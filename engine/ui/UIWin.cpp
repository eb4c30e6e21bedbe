// nqUIWin: docking layout, clipping, hit testing, routing of mouse input
// (drag, resize, popup), notifications, cloning and the window property
// table of UI scripts. Screen size comes from the application window;
// drawing goes through g_device. Attached effects (particle systems) are
// advanced with the window and drawn with the manager's UI camera.
//
// [SECTION] script helpers
// [SECTION] construction and properties
// [SECTION] geometry and docking
// [SECTION] hit testing and input
// [SECTION] notifications
// [SECTION] cloning, transforms, scaling
#include "engine/ui/UIWin.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/particle/Particle.h"
#include "engine/render/RDevBase.h"
#include "engine/ui/UIMgr.h"

// ---- [SECTION] script helpers ---------------------------------------------------

namespace nqUIScript
{
// Reads the next word as a boolean. A missing word raises the shared parse error, which CheckError
// reports at the end of the line.
bool ReadBool(nqReader& reader)
{
    const char* word = reader.NextWord();
    if (!word) nqParseError = true;
    return ParseBool(word);
}

// Takes whatever is left of the current line in m_word as a whole value, so Name and Hint keep
// their spaces. It then clears m_word. A null or empty remainder raises the parse error and yields
// null.
const char* RestOfLine(nqReader& reader)
{
    const char* rest = reader.m_word;
    reader.m_word = nullptr;
    if (!rest || !*rest)
    {
        nqParseError = true;
        return nullptr;
    }
    return rest;
}

// Reports the line once and lowers the flag. A bad property therefore does not mark the lines read
// after it.
void CheckError(nqReader& reader)
{
    if (!nqParseError) return;
    nqLog(NQ_LOG_ERROR, "%s Line %d Error!", reader.Name() ? reader.Name() : "", reader.Line());
    nqParseError = false;
}
// Looks a word up case-insensitively; the first match wins. A null word or no match gives 0, the
// same code ParseProperty uses for an unknown command.
int WordCode(const defWordCode* words, int count, const char* word)
{
    for (int i = 0; word && i < count; i++)
        if (strcasecmp(word, words[i].word) == 0) return words[i].code;
    return 0;
}

// Copies the rest of the line without its leading quotes, stopping at the next quote or at size -
// 1 characters. For example, `"Hello" x` with size 4 gives "Hel". A missing remainder leaves an
// empty string; size must be at least 1.
void ReadQuoted(nqReader& reader, char* buffer, int size)
{
    const char* rest = RestOfLine(reader);
    buffer[0] = 0;
    if (!rest) return;
    while (*rest == '"') rest++;
    size_t n = strcspn(rest, "\"");
    if (n >= (size_t)size) n = (size_t)size - 1;
    memcpy(buffer, rest, n);
    buffer[n] = 0;
}
} // namespace nqUIScript

using namespace nqUIScript;

namespace
{
// Positions, sizes, steps and scales farther than this from zero (or not
// numbers at all) are damage, not layout: such a value would put the window
// and everything docked to it out of sight without a word. The line is
// reported and its property left as it was.
const float kFarthest = 100000.0f;

// Rejects anything that is not finite or lies beyond kFarthest. For example, "1e9" raises the
// parse error and returns 0, so the Rect cases skip SetRect.
float ReadFloat(nqReader& reader)
{
    float v = ParseFloat(reader.NextWord());
    if (std::isfinite(v) && std::fabs(v) <= kFarthest) return v;
    nqParseError = true;
    return 0;
}

// Moves both edges of one axis by d, which keeps the extent unchanged.
void Shift(float& a, float& b, float d)
{
    a += d;
    b += d;
}

// Edges are inclusive: a point exactly on right or bottom counts as inside.
bool Inside(const NQUIRECT& r, float x, float y)
{
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

struct defWord
{
    const char* word;
    int code;
};

// Window properties; the codes are fixed (subclass tables reuse numbers).
const defWord k_winWords[] = {
    {"Rect", 1},       {"RectWH", 2},     {"BorderWidth", 3}, {"Top", 4},         {"Left", 5},
    {"Width", 6},      {"Height", 7},     {"Align", 8},       {"Name", 9},        {"Notify", 10},
    {"Focus", 11},     {"Drag", 12},      {"Autosize", 14},   {"Resize", 15},     {"Hint", 16},
    {"Visible", 17},   {"Popup", 18},     {"+Left", 19},      {"+X", 19},         {"+Top", 20},
    {"+Y", 20},        {"FlipW", 21},     {"FlipH", 22},      {"Alpha", 23},      {"Rotate", 24},
    {"Anchor", 25},    {"Scale", 26},     {"Particle", 27},   {"SoundEnter", 28}, {"SoundLeave", 29},
    {"Param", -2},     {"{", -3},         {"}", -1},
};

// The index of each word is the align value stored in m_align and written back by AlignWord, so
// the order must not change.
const char* const k_alignWords[] = {"None", "Top", "Left", "Right", "Bottom", "Client", "Center"};
} // namespace

// Returns 0 (None) for a null or unknown word; "Down" is accepted as another spelling of Bottom.
int nqUIWin::AlignFromWord(const char* word)
{
    if (!word) return 0;
    for (int i = 0; i < 7; i++)
        if (strcasecmp(word, k_alignWords[i]) == 0) return i;
    if (strcasecmp(word, "Down") == 0) return ALIGN_BOTTOM;
    return 0;
}

const char* nqUIWin::AlignWord(int align)
{
    return (align >= 0 && align < 7) ? k_alignWords[align] : "None";
}

// ---- [SECTION] construction and properties --------------------------------------

nqUIWin::nqUIWin(nqUIMgr* mgr) : nqUIObject(mgr), m_hitTest(DefaultHitTest), m_track(this)
{
    // The border width comes from the manager's default, or 1 without a manager. SaveProperties
    // writes BorderWidth only when it differs from 1.
    m_borderWidth = mgr ? mgr->m_defaultBorderWidth : 1;
}

nqUIWin::~nqUIWin()
{
    // While this is still a window: track bindings point at m_track.
    if (m_mgr) m_mgr->ForgetWindow(this);
    // Runs after the manager has forgotten this window, so no binding reaches a window whose
    // effects are already gone.
    m_particles.DeleteAll();
}

int nqUIWin::ParseProperty(const char* word, nqReader& reader)
{
    // Code 0 means unknown. The code is returned so that ReadBlock can act on -1, -2 and -3.
    int code = 0;
    for (const defWord& w : k_winWords)
        if (strcasecmp(word, w.word) == 0)
        {
            code = w.code;
            break;
        }
    switch (code)
    {
    case 1: // Rect <left> <top> <right> <bottom>
    {
        NQUIRECT r;
        r.left = ReadFloat(reader);
        r.top = ReadFloat(reader);
        r.right = ReadFloat(reader);
        r.bottom = ReadFloat(reader);
        if (!nqParseError) SetRect(r);
        break;
    }
    case 2: // RectWH <left> <top> <width> <height>
    {
        NQUIRECT r;
        r.left = ReadFloat(reader);
        r.top = ReadFloat(reader);
        r.right = r.left + ReadFloat(reader);
        r.bottom = r.top + ReadFloat(reader);
        if (!nqParseError) SetRect(r);
        break;
    }
    case 3: // BorderWidth <pixels>
    {
        int width = ParseInt(reader.NextWord());
        // The range 0..65535 is what fits the 16-bit field. SetRect(m_rect) then recomputes the
        // client rectangle with the new inset.
        if (width < 0 || width > 0xFFFF) nqParseError = true;
        if (nqParseError) break;
        m_borderWidth = (uint16_t)width;
        SetRect(m_rect);
        break;
    }
    case 4: // Top <y>
    {
        float v = ReadFloat(reader);
        if (!nqParseError) SetTop(v);
        break;
    }
    case 5: // Left <x>
    {
        float v = ReadFloat(reader);
        if (!nqParseError) SetLeft(v);
        break;
    }
    case 6: // Width <w>
    {
        float v = ReadFloat(reader);
        if (!nqParseError) SetWidth(v);
        break;
    }
    case 7: // Height <h>
    {
        float v = ReadFloat(reader);
        if (!nqParseError) SetHeight(v);
        break;
    }
    case 8: // Align None|Top|Left|Right|Bottom|Down|Client|Center
    {
        // A missing word still reaches SetAlign, as 0 (None), after raising the error.
        const char* a = reader.NextWord();
        if (!a) nqParseError = true;
        SetAlign(AlignFromWord(a));
        break;
    }
    case 9: // Name <rest of the line>
        m_name.Set(RestOfLine(reader));
        break;
    case 10: // Notify <bool>
        SetNotify(ReadBool(reader));
        break;
    case 11: // Focus <bool>
        SetFocusable(ReadBool(reader));
        break;
    case 12: // Drag <bool>
        SetDrag(ReadBool(reader));
        break;
    case 14: // Autosize <bool>
        SetAutosize(ReadBool(reader));
        break;
    case 15: // Resize <bool>
        SetResize(ReadBool(reader));
        break;
    case 16: // Hint <rest of the line>
        m_hint.Set(RestOfLine(reader));
        break;
    case 17: // Visible <bool>
        SetVisible(ReadBool(reader));
        break;
    case 18: // Popup <object name>: only objects created above this line
    {
        const char* name = reader.NextWord();
        if (!name) nqParseError = true;
        // m_popup is replaced even when no window of that name exists, which clears any earlier
        // popup. A popup that is found is hidden at once, until a right click shows it.
        nqUIWin* popup = m_mgr ? dynamic_cast<nqUIWin*>(m_mgr->FindObject(name)) : nullptr;
        m_popup = popup;
        if (popup) popup->SetVisible(false);
        break;
    }
    case 19: // +Left <dx> / +X <dx>
        m_step[0] = ReadFloat(reader);
        break;
    case 20: // +Top <dy> / +Y <dy>
        m_step[1] = ReadFloat(reader);
        break;
    case 21: // FlipW
        // FlipW and FlipH take no argument; the word alone applies the flip.
        FlipW();
        break;
    case 22: // FlipH
        FlipH();
        break;
    case 23: // Alpha <0..1>
        SetAlpha(ReadFloat(reader));
        break;
    case 24: // Rotate <degrees>
        m_rotation = ReadFloat(reader);
        break;
    case 25: // Anchor <fx> <fy>
        m_anchor[0] = ReadFloat(reader);
        m_anchor[1] = ReadFloat(reader);
        break;
    case 26: // Scale <sx> <sy>
        m_scale[0] = ReadFloat(reader);
        m_scale[1] = ReadFloat(reader);
        break;
    case 27: // Particle <x> <y> <file>
    {
        // The effect is loaded only when a file name follows the two offsets.
        float x = ReadFloat(reader);
        float y = ReadFloat(reader);
        const char* file = reader.NextWord();
        if (!file) nqParseError = true;
        else AddParticle(x, y, file);
        break;
    }
    case 28: // SoundEnter <file>
    {
        const char* file = reader.NextWord();
        if (!file) nqParseError = true;
        m_soundEnter.Set(file);
        break;
    }
    case 29: // SoundLeave <file>
    {
        const char* file = reader.NextWord();
        if (!file) nqParseError = true;
        m_soundLeave.Set(file);
        break;
    }
    default: // Param (-2), "{" (-3), "}" (-1) and unknown words (0): the block reader's
        break;
    }
    // Unknown words return 0. ReadBlock logs them and carries on with the next line.
    return code;
}

void nqUIWin::ParamBlock(const char* name, nqReader& reader)
{
    // A Param with no name raises the error. A name that Find does not know is skipped without
    // reading a block.
    if (!name)
    {
        nqParseError = true;
        return;
    }
    if (nqUIObject* found = Find(name)) found->ReadBlock(reader);
}

void nqUIWin::ReadBlock(nqReader& reader)
{
    // Reads commands until the reader runs dry. The closing brace (-1) is the only normal way out,
    // and it checks the line before returning.
    char* word = NextCommand(reader);
    bool opened = false;
    while (word && *word)
    {
        int code = ParseProperty(word, reader);
        // Remembers that an opening brace was seen. Only then does running out of words mean the
        // file is cut.
        opened |= code == -3;
        if (code == 0)
            nqLog(NQ_LOG_ERROR, "UIWin Command Unknown:%s", word);
        else if (code == -1)
        {
            CheckError(reader);
            return;
        }
        else if (code == -2)
            ParamBlock(reader.NextWord(), reader);
        CheckError(reader);
        word = NextCommand(reader);
    }
    // A cut file: what was read stays, but the window may lack its children
    // and looks; say so rather than show a bare one in silence.
    if (opened)
        nqLog(NQ_LOG_ERROR, "%s: ends inside the block of %s (line %d): the file is cut", reader.Name() ? reader.Name() : "",
              GetName() ? GetName() : "an object", reader.Line());
}

void nqUIWin::SaveProperties(FILE* file)
{
    // Written with CRLF line ends. BorderWidth is omitted at 1, and RectWH is written with its
    // values converted to int by nqUIToInt, so fractional positions are not kept in the file.
    if (m_borderWidth != 1) fprintf(file, "\tBorderWidth %d\r\n", (int)m_borderWidth);
    fprintf(file, "\tRectWH %d %d %d %d\r\n", nqUIToInt(m_rect.left), nqUIToInt(m_rect.top), nqUIToInt(m_width),
            nqUIToInt(m_height));
    if (m_align != 0) fprintf(file, "\tAlign %s\r\n", AlignWord(m_align));
    if (m_name.m_text) fprintf(file, "\tName %s\r\n", m_name.m_text);
    if (m_hint.m_text) fprintf(file, "\tHint %s\r\n", m_hint.m_text);
    // The popup is saved by name. When the file is read back, the Popup line finds only windows
    // created above it, so the popup must be saved earlier in the file.
    if (m_popup && m_popup->m_name.m_text) fprintf(file, "\tPopup %s\r\n", m_popup->m_name.m_text);
}

// ---- [SECTION] geometry and docking ---------------------------------------------

NQUIRECT nqUIWin::GetParentArea()
{
    // For a top-level window the area runs from the manager's root origin to the application
    // window's width and height.
    NQUIRECT area;
    if (!m_parent)
    {
        area.left = m_mgr ? m_mgr->m_rootOrigin[0] : 0;
        area.top = m_mgr ? m_mgr->m_rootOrigin[1] : 0;
        area.right = (float)g_iface.m_app.m_width;
        area.bottom = (float)g_iface.m_app.m_height;
        return area;
    }
    // The parent stored the allotted strip in our window rectangle.
    if (m_align != ALIGN_NONE) return m_window;
    return m_parent->GetClientRect();
}

NQUIRECT nqUIWin::GetParentClip()
{
    // A child is clipped inside its parent's clip. A top-level window uses the screen size for
    // right and bottom.
    if (m_parent) return m_parent->GetClipRect();
    NQUIRECT screen;
    screen.right = (float)g_iface.m_app.m_width;
    screen.bottom = (float)g_iface.m_app.m_height;
    return screen;
}

void nqUIWin::ComputeRects()
{
    // m_rect is kept relative to the parent area, and m_window and m_client are absolute.
    // Alignment decides which of width and height are stretched.
    NQUIRECT area = GetParentArea();
    float aw = area.right - area.left, ah = area.bottom - area.top;
    float w = m_width, h = m_height;
    NQUIRECT& r = m_rect;
    switch (m_align)
    {
    case ALIGN_TOP:
        m_width = aw;
        r.left = r.top = 0;
        r.right = aw;
        r.bottom = h;
        break;
    case ALIGN_LEFT:
        m_height = ah;
        r.left = r.top = 0;
        r.right = w;
        r.bottom = ah;
        break;
    // Keeps the stored width and puts the window against the right edge. With an area 800 wide and
    // a width of 100, left becomes 700 and right 800.
    case ALIGN_RIGHT:
        m_height = ah;
        r.left = aw - w;
        r.top = 0;
        r.right = aw;
        r.bottom = ah;
        break;
    case ALIGN_BOTTOM:
        m_width = aw;
        r.left = 0;
        r.top = ah - h;
        r.right = aw;
        r.bottom = ah;
        break;
    case ALIGN_CLIENT:
        m_width = aw;
        m_height = ah;
        r.left = r.top = 0;
        r.right = aw;
        r.bottom = ah;
        break;
    // Centres with the stored size. An area 800 wide and a width of 200 give a left of 300.
    case ALIGN_CENTER:
        r.left = (aw - w) / 2;
        r.top = (ah - h) / 2;
        r.right = r.left + w;
        r.bottom = r.top + h;
        break;
    // Unaligned windows keep their left and top and take right and bottom from the stored size.
    default:
        r.right = r.left + w;
        r.bottom = r.top + h;
        break;
    }
    if (m_flagsB & WF_KEEPINSIDE)
    {
        // Left and top first; a window larger than the area ends up
        // flush with the right and bottom edges.
        if (r.left < 0) Shift(r.left, r.right, -r.left);
        // Example: in an area 100 wide, a window 150 wide at left -10 first moves to 0, then
        // shifts by -50, so it ends at left -50 and right 100.
        if (r.right > aw) Shift(r.left, r.right, aw - r.right);
        if (r.top < 0) Shift(r.top, r.bottom, -r.top);
        if (r.bottom > ah) Shift(r.top, r.bottom, ah - r.bottom);
    }
    // The area origin turns the relative rectangle into screen coordinates, and the border width
    // then insets the client rectangle.
    m_window.left = area.left + r.left;
    m_window.top = area.top + r.top;
    m_window.right = area.left + r.right;
    m_window.bottom = area.top + r.bottom;
    float b = m_borderWidth;
    m_client.left = m_window.left + b;
    m_client.top = m_window.top + b;
    m_client.right = m_window.right - b;
    m_client.bottom = m_window.bottom - b;
    // A parent clip edge outside our client rectangle moves to one pixel
    // outside it; an edge that cuts into it stays.
    m_clip = GetParentClip();
    // Example: a parent clip left of 0 against a client left of 10 becomes 9, so the clip is the
    // client rectangle widened by one pixel.
    if (m_clip.left <= m_client.left) m_clip.left = m_client.left - 1;
    if (m_clip.top <= m_client.top) m_clip.top = m_client.top - 1;
    if (m_clip.right >= m_client.right) m_clip.right = m_client.right + 1;
    if (m_clip.bottom >= m_client.bottom) m_clip.bottom = m_client.bottom + 1;
}

void nqUIWin::Dock(float width, float height, int align)
{
    // Takes the docked child's strip, plus a one-pixel gap, off the free layout area. Example: a
    // top child 20 high moves m_layout.top from 0 to 21. Client, Center and None leave the area
    // unchanged.
    switch (align)
    {
    case ALIGN_TOP: m_layout.top += height + 1; break;
    case ALIGN_LEFT: m_layout.left += width + 1; break;
    case ALIGN_RIGHT: m_layout.right -= width + 1; break;
    case ALIGN_BOTTOM: m_layout.bottom -= height + 1; break;
    default: break;
    }
}

void nqUIWin::LayoutChildren()
{
    if (m_mgr && m_mgr->LayoutHeld()) return; // the reading ends with one layout
    // Children are docked in list order, so earlier children take the outer strips.
    m_layout = m_client;
    for (int i = 0; i < m_children.Num(); i++)
    {
        nqUIObject* child = m_children[i];
        // Width and height are read before SetArea and Refresh, because Refresh can stretch them
        // to the strip.
        float w = child->GetWidth(), h = child->GetHeight();
        child->SetArea(m_layout);
        Dock(w, h, child->GetAlign());
        child->Refresh();
    }
}

void nqUIWin::Refresh()
{
    if (m_mgr && m_mgr->LayoutHeld()) return;
    // The order matters. The window's own rectangles come first because LayoutChildren starts from
    // m_client, and the effects are then placed from m_layout, which is the area left after
    // docking.
    ComputeRects();
    LayoutChildren();
    PlaceParticles();
    // With the repaint option set, every layout change asks the application window for a fresh
    // paint.
    if (m_mgr && (m_mgr->m_options & nqUIMgr::OPT_REPAINT) && g_iface.m_app.m_hwnd)
        plat::PostMessage(g_iface.m_app.m_hwnd, WM_PAINT, 0, 0);
}

void nqUIWin::RelayoutWithParent()
{
    // A change in size moves every docked sibling that follows, so the parent lays all its
    // children out again before this window refreshes itself.
    if (m_parent) m_parent->LayoutChildren();
    Refresh();
}

void nqUIWin::SetPos(float x, float y)
{
    // Moves the window and keeps its stored size.
    m_rect.left = x;
    m_rect.top = y;
    m_rect.right = x + m_width;
    m_rect.bottom = y + m_height;
    RelayoutWithParent();
}

void nqUIWin::SetAlign(int align)
{
    m_align = (uint8_t)align;
    RelayoutWithParent();
}

void nqUIWin::SetRectWH(float x, float y, float w, float h)
{
    m_rect.left = x;
    m_rect.top = y;
    m_width = w;
    m_height = h;
    m_rect.right = x + w;
    m_rect.bottom = y + h;
    RelayoutWithParent();
}

void nqUIWin::SetRect(const NQUIRECT& rect)
{
    m_rect = rect;
    m_width = rect.right - rect.left;
    m_height = rect.bottom - rect.top;
    RelayoutWithParent();
}

void nqUIWin::SetWidth(float w)
{
    m_width = w;
    RelayoutWithParent();
}

void nqUIWin::SetHeight(float h)
{
    m_height = h;
    RelayoutWithParent();
}

void nqUIWin::SetTop(float y)
{
    // Only this window is refreshed; siblings are not laid out again. ComputeRects rebuilds right
    // and bottom from the stored size.
    m_rect.top = y;
    Refresh();
}

void nqUIWin::SetLeft(float x)
{
    m_rect.left = x;
    Refresh();
}

bool nqUIWin::ContainsPoint(float x, float y)
{
    // Tests the client rectangle only, so the border does not count.
    return IsVisible() && Inside(m_client, x, y);
}

// ---- [SECTION] hit testing and input --------------------------------------------

nqUIWin* nqUIWin::FindHoverTarget(float x, float y)
{
    // Children are tried from last to first and the first hit wins. A window without Notify, or
    // disabled, or hidden, returns null even when hit. The parent then tries the remaining
    // children and finally itself.
    if (!HitTest(x, y)) return nullptr;
    for (int i = m_children.Num() - 1; i >= 0; i--)
        if (nqUIWin* w = m_children[i]->FindHoverTarget(x, y)) return w;
    const uint8_t need = WF_ENABLED | WF_VISIBLE | WF_NOTIFY;
    if ((m_flags & need) != need) return nullptr;
    // WF_HIT marks the target for OnMessage, which acts only on windows carrying it. ClearHitFlags
    // removes it from the whole tree.
    m_flags |= WF_HIT;
    return this;
}

nqUIWin* nqUIWin::FindFocusTarget(float x, float y)
{
    if (!HitTest(x, y)) return nullptr;
    for (int i = m_children.Num() - 1; i >= 0; i--)
        if (nqUIWin* w = m_children[i]->FindFocusTarget(x, y)) return w;
    const uint8_t need = WF_ENABLED | WF_VISIBLE | WF_FOCUS;
    if ((m_flags & need) != need) return nullptr;
    m_flags |= WF_FOCUSED;
    // A draggable window is brought to the front of its siblings when it takes the focus. A
    // top-level window has no siblings to reorder.
    if ((m_flags & WF_DRAG) && m_parent) BringToFront();
    return this;
}

void nqUIWin::ClearHitFlags()
{
    m_flags &= (uint8_t)~WF_HIT;
    for (int i = 0; i < m_children.Num(); i++)
        m_children[i]->ClearHitFlags();
}

void nqUIWin::ClearFocusFlags()
{
    m_flags &= (uint8_t)~WF_FOCUSED;
    for (int i = 0; i < m_children.Num(); i++)
        m_children[i]->ClearFocusFlags();
}

void nqUIWin::OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // A hidden window hides the message from its whole subtree.
    if (!IsVisible()) return;
    // Children see the message first. A false return stops it here, and this window does not act
    // on it.
    if (!RouteToChildren(hwnd, message, wParam, lParam)) return;
    float x = PointerX(lParam), y = PointerY(lParam);
    switch (message)
    {
    case WM_MOUSEMOVE:
        if ((m_flags & WF_DRAG) && (m_flags & WF_DRAGGING)) DragTo(x, y);
        else if ((m_flagsB & WF_RESIZE) && (m_flagsB & WF_RESIZING)) ResizeTo(x, y);
        break;
    case WM_LBUTTONDOWN:
        if ((m_flags & WF_HIT) && IsVisible() && Inside(m_window, x, y))
        {
            // A press inside the window but outside its hit area is taken as a press on the
            // border, so resizing wins over dragging there. m_onMouseDown fires in either case.
            if ((m_flagsB & WF_RESIZE) && !HitTest(x, y)) BeginResize(x, y);
            else if (m_flags & WF_DRAG) BeginDrag(x, y);
            m_onMouseDown.Invoke(this);
        }
        break;
    case WM_LBUTTONUP:
        if ((m_flags & WF_DRAG) && (m_flags & WF_DRAGGING)) EndDrag();
        else if ((m_flagsB & WF_RESIZE) && (m_flagsB & WF_RESIZING)) EndResize();
        break;
    case WM_RBUTTONUP:
        if ((m_flags & WF_HIT) && IsVisible() && Inside(m_window, x, y) && HitTest(x, y) && m_popup && m_mgr)
        {
            m_popup->m_popupOwner = this;
            // The popup opens 10 pixels right of and 10 above the pointer: a release at (200, 300)
            // shows it at (210, 290).
            m_mgr->ShowPopup(m_popup, x + 10, y - 10);
        }
        break;
    default:
        break;
    }
}

void nqUIWin::BeginDrag(float x, float y)
{
    // A docked window never starts dragging, so DragTo never moves it.
    if (m_align != ALIGN_NONE) return;
    // Keeps the pointer's offset from the top-left corner, so the window does not jump to the
    // pointer.
    m_dragOffset[0] = m_window.left - x;
    m_dragOffset[1] = m_window.top - y;
    m_flags |= WF_DRAGGING;
}

void nqUIWin::DragTo(float x, float y)
{
    NQUIRECT area = GetParentArea();
    float aw = area.right - area.left, ah = area.bottom - area.top;
    // The offset is kept relative to the area and then clamped into it. In an area 800 wide, a
    // window 200 wide pushed to left 700 stops at 600. A window wider than the area ends with a
    // negative left, flush with the right edge.
    float left = m_dragOffset[0] + x - area.left;
    float top = m_dragOffset[1] + y - area.top;
    if (left < 0) left = 0;
    if (left > aw - m_width) left = aw - m_width;
    if (top < 0) top = 0;
    if (top > ah - m_height) top = ah - m_height;
    m_rect.left = left;
    m_rect.top = top;
    Refresh();
}

void nqUIWin::BeginResize(float x, float y)
{
    // The edges are chosen by which side of the client rectangle the press fell on. A press in a
    // corner takes two edges.
    m_resizeEdges = 0;
    if (x <= m_client.left)
    {
        m_resizeEdges |= EDGE_LEFT;
        m_dragOffset[0] = m_window.left - x;
    }
    if (y <= m_client.top)
    {
        m_resizeEdges |= EDGE_TOP;
        m_dragOffset[1] = m_window.top - y;
    }
    if (x >= m_client.right)
    {
        m_resizeEdges |= EDGE_RIGHT;
        m_dragOffset[0] = m_window.right - x;
    }
    if (y >= m_client.bottom)
    {
        m_resizeEdges |= EDGE_BOTTOM;
        m_dragOffset[1] = m_window.bottom - y;
    }
    m_flagsB |= WF_RESIZING;
}

void nqUIWin::ResizeTo(float x, float y)
{
    NQUIRECT area = GetParentArea();
    // Left and top move while right and bottom stay; the opposite edges move their own side. Width
    // and height are derived from the result.
    if (m_resizeEdges & EDGE_LEFT)
    {
        m_rect.left = x + m_dragOffset[0] - area.left;
        m_width = m_rect.right - m_rect.left;
    }
    else if (m_resizeEdges & EDGE_RIGHT)
    {
        m_rect.right = x + m_dragOffset[0] - area.left;
        m_width = m_rect.right - m_rect.left;
    }
    if (m_resizeEdges & EDGE_TOP)
    {
        m_rect.top = y + m_dragOffset[1] - area.top;
        m_height = m_rect.bottom - m_rect.top;
    }
    else if (m_resizeEdges & EDGE_BOTTOM)
    {
        m_rect.bottom = y + m_dragOffset[1] - area.top;
        m_height = m_rect.bottom - m_rect.top;
    }
    // Width and height are held at twice the border or more, so the client rectangle never turns
    // inside out: a border of 3 keeps both at least 6.
    float least = 2.0f * m_borderWidth;
    if (m_width < least) m_width = least;
    if (m_height < least) m_height = least;
    Refresh();
}

void nqUIWin::EndResize()
{
    m_flagsB &= (uint8_t)~WF_RESIZING;
    m_resizeEdges = 0;
}

// ---- [SECTION] notifications ----------------------------------------------------
// Each callback may delete this window (directly or by deleting an
// ancestor); the watch stops the chain before we touch freed memory.

void nqUIWin::OnClose()
{
    // Children close before this window. If one of them deletes this window, the loop stops
    // without invoking this window's callback.
    nqUIWatch self(this);
    for (int i = 0; i < m_children.Num(); i++)
    {
        m_children[i]->OnClose();
        if (!self.Alive()) return;
    }
    m_onClose.Invoke(this);
}

void nqUIWin::OnHover()
{
    nqUIWatch self(this);
    // The manager's handler runs first; the window's own handler runs only if the window survived
    // it.
    if (m_mgr) m_mgr->m_onHover.Invoke(this);
    if (self.Alive()) m_onHover.Invoke(this);
}

void nqUIWin::OnClick()
{
    nqUIWatch self(this);
    if (m_mgr)
    {
        // The order is fixed: the manager's handler, then the event table, then the window's own
        // callback. Each step is checked, because any of them may delete the window.
        m_mgr->m_onClick.Invoke(this);
        if (!self.Alive()) return;
        m_mgr->m_events.FireForWindow(this, NQ_UIEVENT_CLICK);
        if (!self.Alive()) return;
    }
    m_onClick.Invoke(this);
}

void nqUIWin::OnDBClick()
{
    nqUIWatch self(this);
    if (m_mgr)
    {
        m_mgr->m_onDBClick.Invoke(this);
        if (!self.Alive()) return;
        m_mgr->m_events.FireForWindow(this, NQ_UIEVENT_DBCLICK);
        if (!self.Alive()) return;
    }
    m_onDBClick.Invoke(this);
}

void nqUIWin::OnMouseEnter()
{
    nqUIWatch self(this);
    if (m_mgr)
    {
        m_mgr->m_onMouseEnter.Invoke(this);
        if (!self.Alive()) return;
        m_mgr->m_events.FireForWindow(this, NQ_UIEVENT_MOUSEENTER);
        if (!self.Alive()) return;
    }
    // The enter sound plays after the manager-wide handlers and before the window's own callback.
    if (m_soundEnter.m_text) nqUIPlaySound(m_soundEnter.m_text);
    m_onMouseEnter.Invoke(this);
}

void nqUIWin::OnMouseLeave()
{
    nqUIWatch self(this);
    if (m_mgr)
    {
        m_mgr->m_onMouseLeave.Invoke(this);
        if (!self.Alive()) return;
        m_mgr->m_events.FireForWindow(this, NQ_UIEVENT_MOUSELEAVE);
        if (!self.Alive()) return;
    }
    if (m_soundLeave.m_text) nqUIPlaySound(m_soundLeave.m_text);
    m_onMouseLeave.Invoke(this);
}

void nqUIWin::ForgetReferences(nqUIObject* gone)
{
    // Drops the popup links to an object that is going away, then lets the base class clear its
    // own.
    if (m_popup == gone) m_popup = nullptr;
    if (m_popupOwner == gone) m_popupOwner = nullptr;
    nqUIObject::ForgetReferences(gone);
}

// ---- [SECTION] cloning, transforms, scaling -------------------------------------

nqUIObject* nqUIWin::Clone()
{
    // Always makes a plain nqUIWin. Properties are copied first, then the children.
    nqUIWin* copy = new nqUIWin(m_mgr);
    copy->CopyFrom(this);
    copy->CopyChildren(this);
    return copy;
}

void nqUIWin::CopyFrom(nqUIWin* source)
{
    if (!source || source == this) return;
    // The border width is copied before SetRect so the client rectangle is computed with it. The
    // alignment is applied after the rectangle.
    m_borderWidth = source->m_borderWidth;
    SetRect(source->m_rect);
    SetAlign(source->m_align);
    SetAlpha(source->m_alpha);
    m_name = source->m_name;
    // Both flag bytes are copied whole. m_popup, m_rotation, m_anchor and m_scale are not copied
    // here.
    m_flags = source->m_flags;
    m_flagsB = source->m_flagsB;
    m_hint = source->m_hint;
    m_step[0] = source->m_step[0];
    m_step[1] = source->m_step[1];
    m_soundEnter = source->m_soundEnter;
    m_soundLeave = source->m_soundLeave;
    // Effects are loaded again from their file names. Particle and connect arrays are paired by
    // index, so only pairs present in both are copied.
    for (int i = 0; i < source->m_particles.Num() && i < source->m_connects.Num(); i++)
        AddParticle(source->m_connects[i].x, source->m_connects[i].y, source->m_particles[i]->m_name.Text());
}

void nqUIWin::SetAlpha(float alpha)
{
    m_alpha = alpha;
    // Sets the same alpha on every child, all the way down the tree, replacing the children's own
    // values.
    for (int i = 0; i < m_children.Num(); i++)
        m_children[i]->SetAlpha(alpha);
}

void nqUIWin::ScalePos(float sx, float sy)
{
    // Scales only the position. Each child scales its own rectangle relative to its parent: sx 2
    // moves left 10 to 20.
    SetPos(m_rect.left * sx, m_rect.top * sy);
    for (int i = 0; i < m_children.Num(); i++)
        m_children[i]->ScalePos(sx, sy);
}

void nqUIWin::ScaleSize(float sx, float sy)
{
    // Keeps the position and scales only the size, at every level of the tree.
    SetRectWH(m_rect.left, m_rect.top, m_width * sx, m_height * sy);
    for (int i = 0; i < m_children.Num(); i++)
        m_children[i]->ScaleSize(sx, sy);
}

void nqUIWin::ScaleRect(float sx, float sy)
{
    SetRectWH(m_rect.left * sx, m_rect.top * sy, m_width * sx, m_height * sy);
    for (int i = 0; i < m_children.Num(); i++)
        m_children[i]->ScaleRect(sx, sy);
}

nqParticle* nqUIWin::AddParticle(float x, float y, const char* file)
{
    // The UI's texture manager stands in for the shader manager's.
    nqParticle* system = LoadParticleFile(file, m_mgr ? &m_mgr->m_textures : nullptr);
    // A failed load adds nothing, which keeps m_particles and m_connects paired by index.
    if (!system) return nullptr;
    system->SetLoop(true);
    m_particles.Add(system);
    defPrtConnect c;
    c.x = x;
    c.y = y;
    m_connects.Add(c);
    // Places every connect and gives each system the address of its connect's position, so later
    // placements reach the systems.
    RefreshParticles();
    // Started once attached: the first generation is born at the window,
    // not at the origin.
    system->Start();
    system->Reset();
    return system;
}

void nqUIWin::RefreshParticles()
{
    PlaceParticles();
    for (int i = 0; i < m_particles.Num() && i < m_connects.Num(); i++)
        m_particles[i]->AttachPosition(&m_connects[i].position, nullptr);
}

void nqUIWin::ComputeQuad(NQVEC3 corners[4])
{
    // The pivot lies at the anchor fraction of the window. Example: window at (0,0) of 100x50,
    // anchor (0.5,0.5), scale 2 gives pivot (50,25), W 200, H 100, and corners from (-50,-25) to
    // (150,75).
    float px = m_window.left + m_width * m_anchor[0];
    float py = m_window.top + m_height * m_anchor[1];
    float W = m_scale[0] * m_width, H = m_scale[1] * m_height;
    if (m_rotation == 0)
    {
        float x0 = px - W * m_anchor[0], y0 = py - H * m_anchor[1];
        corners[0] = NQVEC3(x0, y0, 0);
        corners[1] = NQVEC3(x0 + W, y0, 0);
        corners[2] = NQVEC3(x0 + W, y0 + H, 0);
        corners[3] = NQVEC3(x0, y0 + H, 0);
        return;
    }
    // Converts degrees to radians.
    float r = m_rotation * 0.017453292f;
    float cs = cosf(r), sn = sinf(r);
    // Screen y points down: this turns the quad counter-clockwise on screen.
    const float xAxis[2] = {cs, -sn};
    const float yAxis[2] = {sn, cs};
    float ax = W * m_anchor[0], ay = H * m_anchor[1];
    NQVEC3 tl(px - ax * xAxis[0] - ay * yAxis[0], py - ax * xAxis[1] - ay * yAxis[1], 0);
    NQVEC3 tr(tl.x + W * xAxis[0], tl.y + W * xAxis[1], 0);
    NQVEC3 br(tr.x + H * yAxis[0], tr.y + H * yAxis[1], 0);
    NQVEC3 bl(tl.x + H * yAxis[0], tl.y + H * yAxis[1], 0);
    corners[0] = tl;
    corners[1] = tr;
    corners[2] = br;
    corners[3] = bl;
    // Effects follow the rotated quad only here; the unrotated case returns before this call.
    PlaceParticlesOnQuad(corners, xAxis, yAxis);
}

void nqUIWin::PlaceParticlesOnQuad(const NQVEC3 corners[4], const float xAxis[2], const float yAxis[2])
{
    if (!m_mgr) return;
    for (int i = 0; i < m_connects.Num(); i++)
    {
        defPrtConnect& c = m_connects[i];
        // A connect's offset is scaled and laid along the rotated axes from the top-left corner,
        // then turned into the UI camera's world.
        float u = m_scale[0] * c.x, v = m_scale[1] * c.y;
        c.position = m_mgr->ScreenToWorld(corners[0].x + u * xAxis[0] + v * yAxis[0],
                                          corners[0].y + u * xAxis[1] + v * yAxis[1]);
    }
}

void nqUIWin::PlaceParticles()
{
    if (!m_mgr) return;
    for (int i = 0; i < m_connects.Num(); i++)
    {
        defPrtConnect& c = m_connects[i];
        // Offsets are measured from m_layout's corner, scaled by m_scale, and turned into the UI
        // camera's world.
        c.position = m_mgr->ScreenToWorld(m_layout.left + m_scale[0] * c.x, m_layout.top + m_scale[1] * c.y);
    }
}

void nqUIWin::Update(float seconds)
{
    for (int i = 0; i < m_particles.Num(); i++)
    {
        // Not run yet: born again where the window now lies (a script's
        // layout settles after its effects were attached).
        if (m_particles[i]->m_time == 0) m_particles[i]->Reset();
        m_particles[i]->Update(seconds, nullptr);
    }
    // Hidden children are not advanced, so a hidden subtree's effects stand still.
    for (int i = 0; i < m_children.Num(); i++)
        if (m_children[i]->IsVisible()) m_children[i]->Update(seconds);
}

void nqUIWin::Draw()
{
    // Effects are drawn before nqUIObject::Draw.
    if (m_particles.Num() > 0 && g_device)
    {
        // Effects live in the UI camera's world, unclipped.
        g_device->SetProjection(m_mgr ? m_mgr->m_camProjection : NQMATRIX());
        g_device->ResetWorld();
        g_device->SetView(m_mgr ? m_mgr->m_camView : NQMATRIX());
        g_device->EnableClipPlanes(false);
        for (int i = 0; i < m_particles.Num(); i++)
            m_particles[i]->Draw();
        g_device->SetTexture(0, 0);
        // Returns the device to 2D drawing for the UI that follows.
        g_iface.Set2D();
        // The clip planes are off now: the next SetClip must set them.
        if (m_mgr) m_mgr->InvalidateClip();
    }
    nqUIObject::Draw();
}

// ---- [SECTION] track target ------------------------------------------------------

void nqUIWinTrack::GetTrackState(defTrackState* state) const
{
    // Copies the window's current layout and look for a track. Only the x component of rotation is
    // used.
    state->left = m_win->m_rect.left;
    state->top = m_win->m_rect.top;
    state->width = m_win->m_width;
    state->height = m_win->m_height;
    state->alpha = m_win->m_alpha;
    state->rotation = NQVEC3(m_win->m_rotation, 0, 0);
    state->scaleX = m_win->m_scale[0];
    state->scaleY = m_win->m_scale[1];
    state->colour = m_win->GetColor();
}

void nqUIWinTrack::SetRectWH(float left, float top, float width, float height)
{
    // Goes through the window's setter, so the window and its parent are laid out again.
    m_win->SetRectWH(left, top, width, height);
}

void nqUIWinTrack::SetPos(float left, float top)
{
    m_win->SetPos(left, top);
}

void nqUIWinTrack::SetWidth(float width)
{
    m_win->SetWidth(width);
}

void nqUIWinTrack::SetHeight(float height)
{
    m_win->SetHeight(height);
}

void nqUIWinTrack::SetVisible(bool visible)
{
    m_win->SetVisible(visible);
}

void nqUIWinTrack::SetImage(const char* name)
{
    m_win->SetImage(name);
}

void nqUIWinTrack::SetAlpha(float alpha)
{
    m_win->SetAlpha(alpha);
}

void nqUIWinTrack::FlipW()
{
    m_win->FlipW();
}

void nqUIWinTrack::FlipH()
{
    m_win->FlipH();
}

void nqUIWinTrack::SetRotation(const NQVEC3& rotation)
{
    // Only the x component is stored. No layout runs; the angle is used at the next ComputeQuad.
    m_win->m_rotation = rotation.x;
}

void nqUIWinTrack::SetScale(float x, float y)
{
    // Stored directly without a layout. The scale takes effect at the next ComputeQuad and
    // particle placement.
    m_win->m_scale[0] = x;
    m_win->m_scale[1] = y;
}

void nqUIWinTrack::SetColor(uint32_t colour)
{
    m_win->SetColor(colour);
}
