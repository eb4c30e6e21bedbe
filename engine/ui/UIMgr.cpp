// nqUIMgr: the UI script reader, message routing with deferred closing,
// the manager list and its shared timer, the UI camera, image loading and
// the track services. Track scripts, the sound list, shader scripts and
// the texture manager are separate subsystems: the calls into them are
// gathered in the marked sections below.
//
// [SECTION] manager list and lifecycle
// [SECTION] script reading
// [SECTION] message routing
// [SECTION] windows, focus, popups
// [SECTION] images (texture manager)
// [SECTION] track services (track scripts)
// [SECTION] sounds and music (media)
// [SECTION] crop tool
// [SECTION] dump
#include "engine/ui/UIMgr.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/app/MsgMgr.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/image/Image.h"
#include "engine/platform/Platform.h"
#include "engine/render/RDevBase.h"
#include "engine/text/FontFile.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIRegister.h"

using namespace nqUIScript;

// ---- [SECTION] manager list and lifecycle ----------------------------------------

namespace
{
// Recursive: a handler may create or destroy a manager while the list is
// being walked under the lock.
std::recursive_mutex s_managerLock;
nq::List<nqUIMgr*> s_managers;

int CountTree(nqUIObject* object)
{
    int n = 1;
    for (int i = 0; i < object->ChildCount(); i++)
        n += CountTree(object->GetChild(i));
    return n;
}
} // namespace

nqUIMgr::nqUIMgr()
{
    m_events.m_mgr = this;
    BuildCamera();
    std::lock_guard<std::recursive_mutex> lock(s_managerLock);
    g_msgMgr.m_all.AddUnique(&nqUIMgr::ManagerListProc);
    if (s_managers.Num() == 0 && g_iface.m_app.m_hwnd) g_iface.m_app.SetTimer(NQ_UI_TIMER_ID, 100, nullptr);
    s_managers.Add(this);
}

nqUIMgr::~nqUIMgr()
{
    Clear();
    if (m_textInput) plat::StopTextInput();
    std::lock_guard<std::recursive_mutex> lock(s_managerLock);
    s_managers.Remove(this);
    if (s_managers.Num() == 0)
    {
        g_msgMgr.m_all.Remove(&nqUIMgr::ManagerListProc);
        if (g_iface.m_app.m_hwnd) g_iface.m_app.KillTimer(NQ_UI_TIMER_ID);
        s_managers.Free();
    }
}

void nqUIMgr::ManagerListProc(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::recursive_mutex> lock(s_managerLock);
    for (int i = 0; i < s_managers.Num(); i++)
    {
        nqUIMgr* mgr = s_managers[i];
        mgr->OnMessage(hwnd, message, wParam, lParam);
        // A handler that destroyed its manager shifted the list.
        if (i < s_managers.Num() && s_managers[i] != mgr) i--;
    }
}

int nqUIMgr::ManagerCount()
{
    std::lock_guard<std::recursive_mutex> lock(s_managerLock);
    return s_managers.Num();
}

void nqUIMgr::BuildCamera()
{
    m_camFov = 3.14159265f / 4.0f;
    m_camTanHalfFov = tanf(m_camFov * 0.5f);
    int w = g_iface.m_app.m_width, h = g_iface.m_app.m_height;
    m_camAspect = (w > 0 && h > 0) ? (float)w / (float)h : 4.0f / 3.0f;
    m_camProjection = Perspective(m_camFov, m_camAspect, 1.0f, 1000.0f);
    // Looking down -z from the origin: screen x right, y up.
    m_camView = LookAt(NQVEC3(0, 0, 0), NQVEC3(0, 0, -1), NQVEC3(0, 1, 0));
    m_camInvView = Inverse(m_camView);
}

void nqUIMgr::Init()
{
    if (!m_root)
    {
        nqUIWin* root = new nqUIWin(this);
        root->m_align = nqUIWin::ALIGN_CLIENT;
        root->SetName("Root");
        root->m_borderWidth = 0;
        m_root = root;
        root->Refresh();
    }
    if (!m_hint)
    {
        nqUIPanel* hint = dynamic_cast<nqUIPanel*>(Create("Panel"));
        if (!hint) return;
        m_root->AddChild(hint);
        hint->SetName("<HINT>");
        hint->SetKeepInside(true);
        hint->SetVisible(false);
        hint->SetAutosize(true);
        hint->SetNotify(false);
        hint->m_bevel = nqUIPanel::BEVEL_RAISE;
        hint->m_borderWidth = 4;
        m_hint = hint;
    }
}

void nqUIMgr::Update(float seconds)
{
    NQMATRIX saved;
    if (g_device)
    {
        saved = g_device->GetView();
        g_device->SetView(m_camView);
    }
    if (m_root) m_root->Update(seconds);
    if (g_device) g_device->SetView(saved);
    m_shaders.UpdateShaders(seconds);
    RunTracks(seconds);
    UpdateTextInput();
}

void nqUIMgr::Draw()
{
    m_deviceClipSet = false;
    if (m_root) m_root->Draw();
    if (g_device) g_device->EnableClipPlanes(false);
}

void nqUIMgr::SetClip(const NQUIRECT& clip)
{
    if (!g_device) return;
    const NQUIRECT& c = m_deviceClip;
    if (m_deviceClipSet && c.left == clip.left && c.top == clip.top && c.right == clip.right && c.bottom == clip.bottom)
        return;
    m_deviceClip = clip;
    m_deviceClipSet = true;
    g_device->SetClipRect(clip.left, clip.top, clip.right, clip.bottom);
}

void nqUIMgr::Clear()
{
    if (m_root)
    {
        m_root->OnClose();
        delete m_root; // the destructor's ForgetWindow clears m_root
    }
    m_root = nullptr;
    m_hint = nullptr;
    m_focus = m_hover = m_modal = m_popup = m_pendingFocus = nullptr;
    // Windows closed while detached from the tree are still ours.
    while (m_pendingClose.Num() > 0)
    {
        nqUIObject* w = m_pendingClose[m_pendingClose.Num() - 1];
        m_pendingClose.RemoveAt(m_pendingClose.Num() - 1);
        delete w;
    }
    m_shaderFiles.Free();
    m_shaders.ClearShaders();
    ClearTracks();
}

nqUIObject* nqUIMgr::Create(const char* type)
{
    if (m_objectCount >= m_maxObjects)
    {
        char why[160];
        snprintf(why, sizeof(why), "%.64s would pass %d objects", type ? type : "", m_maxObjects);
        LimitRefused(why);
        return nullptr;
    }
    nqUIFactory factory = g_uiRegister.Get(type);
    nqUIObject* object = factory ? factory(this) : nullptr;
    if (!object) nqLog(NQ_LOG_ERROR, "UI.Create(%s) failed!", type ? type : "");
    return object;
}

bool nqUIMgr::LoadUI(const char* file)
{
    return ::LoadUI(file, this);
}

bool LoadUI(const char* file, nqUIMgr* mgr)
{
    nqLog(NQ_LOG_SCRIPT, "LoadUI(%s)", file ? file : "");
    nqFile* f = (file && mgr) ? nqOpenFile(file, "rb") : nullptr;
    if (!f)
    {
        nqLog(NQ_LOG_ERROR, "LoadUI(%s) file not found!", file ? file : "");
        return false;
    }
    nqReader reader(f);
    mgr->BeginImageBatch();
    mgr->Load(reader);
    mgr->EndImageBatch();
    delete f;
    return true;
}

// ---- [SECTION] script reading ---------------------------------------------------

namespace
{
// Reads past one block: up to the "}" that closes it, nested blocks
// included. Like a block reader, it takes a missing "{" as already read.
void SkipBlock(nqReader& reader)
{
    int depth = 0;
    while (const char* word = reader.NextCommand())
    {
        if (word[0] == '{') depth++;
        else if (word[0] == '}' && --depth <= 0) return;
    }
}
} // namespace

bool nqUIMgr::WithinLimits(long long objects, const char* command, nqReader& reader)
{
    char why[160];
    if (m_readDepth >= MAX_DEPTH)
        snprintf(why, sizeof(why), "%.64s nested deeper than %d blocks", command, MAX_DEPTH);
    else if (objects > (long long)m_maxObjects - m_objectCount)
        snprintf(why, sizeof(why), "%.64s would pass %d objects", command, m_maxObjects);
    else
        return true;
    LimitRefused(why);
    SkipBlock(reader);
    return false;
}

void nqUIMgr::LimitRefused(const char* why)
{
    if (m_limitRefusals++ == 0 || m_layoutHold == 0) nqLog(NQ_LOG_ERROR, "UI limit: %s", why);
}

bool nqUIMgr::ReadObjectCommand(const char* word, nqReader& reader, nqUIObject* parent, bool topLevel)
{
    if (!parent) return false;
    const int line = reader.Line() - 1;
    // Inside blocks only a bound record is called (a half-set record is
    // how an editor switches the notification off while loading).
    const bool notify = topLevel ? !m_onCreate.IsEmpty() : m_onCreate.IsBound();

    // Object <type> { block }
    if (strcasecmp(word, "Object") == 0)
    {
        const char* type = reader.NextWord();
        if (!type) nqParseError = true;
        if (!WithinLimits(1, word, reader)) return true;
        nqUIObject* object = Create(type);
        if (!object)
        {
            // Its block is then read as commands of this level.
            nqLog(NQ_LOG_ERROR, "UI Create Object:%s Failed", topLevel ? (type ? type : "") : word);
            return true;
        }
        if (notify) m_onCreate.Invoke(object, line);
        parent->AddChild(object);
        m_readDepth++;
        object->ReadBlock(reader);
        m_readDepth--;
        return true;
    }

    // Object[N] <type> { block }: a row of N objects stepped by +X / +Y
    if (strncasecmp(word, "Object[", 7) == 0)
    {
        char count[32];
        snprintf(count, sizeof(count), "%s", word + 7);
        if (char* close = strchr(count, ']')) *close = 0;
        int n = ParseInt(count);
        const char* type = reader.NextWord();
        if (!type) nqParseError = true;
        if (n >= 1 && !WithinLimits(n, word, reader)) return true;
        nqUIObject* object = n >= 1 ? Create(type) : nullptr;
        nqUIWin* first = dynamic_cast<nqUIWin*>(object);
        if (!first)
        {
            delete object;
            nqLog(NQ_LOG_ERROR, "UI Create Object[%d]:%s Failed", n, word);
            return true;
        }
        if (notify) m_onCreate.Invoke(first, line);
        parent->AddChild(first);
        m_readDepth++;
        first->ReadBlock(reader);
        m_readDepth--;
        // The clones copy everything the block set; a row whose objects
        // with their children would pass the total is refused whole.
        const int size = CountTree(first);
        if ((long long)(n - 1) * size > (long long)m_maxObjects - m_objectCount)
        {
            delete first;
            char why[160];
            snprintf(why, sizeof(why), "%.64s of %d objects each would pass %d objects", word, size, m_maxObjects);
            LimitRefused(why);
            return true;
        }
        const char* base = first->GetName() ? first->GetName() : "";
        char name[260];
        float x = first->m_rect.left, y = first->m_rect.top;
        for (int i = 1; i < n; i++)
        {
            nqUIWin* clone = dynamic_cast<nqUIWin*>(first->Clone());
            if (!clone) break;
            if (notify) m_onCreate.Invoke(clone, line);
            parent->AddChild(clone);
            x += first->m_step[0];
            y += first->m_step[1];
            clone->SetPos(x, y);
            snprintf(name, sizeof(name), "%s[%d]", base, i);
            clone->SetName(name);
        }
        snprintf(name, sizeof(name), "%s[0]", base);
        first->SetName(name);
        return true;
    }

    // Clone <object name> { block }
    if (strcasecmp(word, "Clone") == 0)
    {
        const char* name = reader.NextWord();
        if (!name) nqParseError = true;
        nqUIObject* source = topLevel ? FindObject(name) : parent->Find(name);
        if (!source)
        {
            nqLog(NQ_LOG_ERROR, "UI Clone Object:%s not found", name ? name : "");
            return true;
        }
        if (!WithinLimits(CountTree(source), word, reader)) return true;
        nqUIObject* clone = source->Clone();
        parent->AddChild(clone);
        m_readDepth++;
        clone->ReadBlock(reader);
        m_readDepth--;
        return true;
    }

    // Shader <file>
    if (strcasecmp(word, "Shader") == 0)
    {
        const char* file = reader.NextWord();
        if (!file)
        {
            nqParseError = true;
            return true;
        }
        if (topLevel) m_shaderFiles.Add(NQSTR(file));
        LoadShaderFile(file);
        return true;
    }
    return false;
}

void nqUIMgr::Load(nqReader& reader)
{
    Init();
    if (!m_root) return;
    // Windows lay themselves out once, when the whole script is read: a
    // layout per property would cost the whole row of siblings each time.
    if (m_layoutHold++ == 0) m_limitRefusals = 0;
    while (char* word = reader.NextCommand())
    {
        if (ReadObjectCommand(word, reader, m_root, true))
        {
        }
        // Param <object name> { more properties }
        else if (strcasecmp(word, "Param") == 0)
        {
            const char* name = reader.NextWord();
            if (!name) nqParseError = true;
            // Not found: the block's lines are read as commands of this level.
            if (nqUIObject* object = FindObject(name)) object->ReadBlock(reader);
        }
        // LoadImage <image name>
        else if (strcasecmp(word, "LoadImage") == 0)
        {
            const char* name = reader.NextWord();
            float rect[4];
            if (!name) nqParseError = true;
            else LoadImage(name, rect, nullptr);
        }
        // PackImageSize <pixels>
        else if (strcasecmp(word, "PackImageSize") == 0)
            SetPackImageSize(ParseInt(reader.NextWord()));
        // LoadPackImage <pack script>
        else if (strcasecmp(word, "LoadPackImage") == 0)
        {
            const char* file = reader.NextWord();
            if (!file) nqParseError = true;
            else LoadPackScript(file);
        }
        // DefaultBorderWidth <pixels>
        else if (strcasecmp(word, "DefaultBorderWidth") == 0)
            m_defaultBorderWidth = (uint16_t)ParseInt(reader.NextWord());
        // DefaultTextSpace <x> <y>
        else if (strcasecmp(word, "DefaultTextSpace") == 0)
        {
            m_defaultTextSpace[0] = ParseFloat(reader.NextWord());
            m_defaultTextSpace[1] = ParseFloat(reader.NextWord());
        }
        // LoadTrack <file>
        else if (strcasecmp(word, "LoadTrack") == 0)
        {
            const char* file = reader.NextWord();
            if (!file) nqParseError = true;
            else if (!(m_options & OPT_NO_TRACKS)) LoadTrack(file);
        }
        // PlayTrack <group name> <argument>
        else if (strcasecmp(word, "PlayTrack") == 0)
        {
            const char* name = reader.NextWord();
            int argument = ParseInt(reader.NextWord());
            if (name && !(m_options & OPT_NO_TRACKS)) PlayTrack(name, argument);
        }
        // PlayMusic <file> <loop>
        else if (strcasecmp(word, "PlayMusic") == 0)
        {
            const char* file = reader.NextWord();
            int loop = ParseInt(reader.NextWord());
            if (file && !(m_options & OPT_NO_MUSIC)) PlayMusic(file, loop != 0);
        }
        // TrackGroup { track block }; with tracks switched off the block's
        // lines are read as commands of this level.
        else if (strcasecmp(word, "TrackGroup") == 0)
        {
            if (!(m_options & OPT_NO_TRACKS)) ReadTrackGroup(reader);
        }
        // LoadFont <font file>
        else if (strcasecmp(word, "LoadFont") == 0)
        {
            const char* file = reader.NextWord();
            if (!file) nqParseError = true;
            else if (m_options & OPT_FONTS) LoadFontFile(file);
        }
        // CreateFont <face> <height> <weight>
        else if (strcasecmp(word, "CreateFont") == 0)
        {
            const char* face = reader.NextWord();
            int height = ParseInt(reader.NextWord());
            int weight = ParseInt(reader.NextWord());
            if (!face) nqParseError = true;
            else if ((m_options & OPT_FONTS) && g_device)
            {
                if (nqFontBase* font = g_device->CreateFont(height, face, weight)) g_device->AddFont(font);
            }
        }
        // CropImage { Output / Anchor / Speed / Name / Image lines }
        else if (strcasecmp(word, "CropImage") == 0)
            CropImage(reader);
        // OnClick / OnDBClick / OnMouseEnter / OnMouseLeave / EventRect blocks
        else if (!m_events.ParseCommand(word, reader))
            nqLog(NQ_LOG_ERROR, "UI Command unknown:%s", word);
        CheckError(reader);
    }
    if (m_layoutHold == 1 && m_limitRefusals > 1)
        nqLog(NQ_LOG_ERROR, "UI limit: %s: %d objects refused in all",
              reader.Name() ? reader.Name() : "UI script", m_limitRefusals);
    if (--m_layoutHold == 0 && m_root) m_root->Refresh();
}

void nqUIMgr::Save(FILE* file)
{
    if (!file) return;
    for (int i = 0; i < m_shaderFiles.Num(); i++)
        fprintf(file, "Shader %s\r\n", m_shaderFiles[i].m_text ? m_shaderFiles[i].m_text : "");
    if (!m_root) return;
    for (int i = 0; i < m_root->ChildCount(); i++)
    {
        nqUIObject* child = m_root->GetChild(i);
        const char* name = child->GetName();
        if (name && strcmp(name, "<HINT>") == 0) continue;
        child->Save(file);
    }
}

// ---- [SECTION] message routing --------------------------------------------------

void nqUIMgr::OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (!m_root || (m_options & OPT_IN_MESSAGE)) return;
    m_options |= OPT_IN_MESSAGE;
    nqUIWin* target = m_modal ? m_modal : m_root;
    target->OnMessage(hwnd, message, wParam, lParam);
    const float x = PointerX(lParam), y = PointerY(lParam);
    switch (message)
    {
    case WM_LBUTTONDOWN:
    {
        // The routing above may have deleted the old target.
        target = m_modal ? m_modal : m_root;
        if (m_root) m_root->ClearFocusFlags();
        nqUIWin* w = target ? target->FindFocusTarget(x, y) : nullptr;
        if (w)
        {
            if (m_focus && m_focus != w)
            {
                nqUIWatch watch(w);
                nqUIWin* old = m_focus;
                old->m_onFocusLost.Invoke(old);
                if (!watch.Alive()) w = nullptr;
            }
            if (w) m_focus = w;
        }
        else if (m_focus)
            m_focus->SetFocused(true);
        if (m_hint && m_hint->IsVisible()) m_hint->BringToFront();
        break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        // The release of the press that opened a popup leaves it open.
        if (m_options & OPT_POPUP_PRESS) m_options &= (uint8_t)~OPT_POPUP_PRESS;
        else ShowPopup(nullptr, 0, 0);
        RouteHover(x, y);
        break;
    case WM_MOUSEMOVE:
        RouteHover(x, y);
        break;
    case WM_MOUSEWHEEL:
        HoverAtWheel(lParam);
        break;
    case WM_SIZING:
        if (m_root) m_root->Refresh();
        break;
    default:
        break;
    }
    if (m_pendingFocus)
    {
        nqUIWin* w = m_pendingFocus;
        m_pendingFocus = nullptr;
        SetFocus(w);
    }
    m_events.OnMessage(hwnd, message, wParam, lParam);
    // Deferred closing: notify, then delete the last first. A window that
    // dies on the way (with a listed parent, or from a close callback)
    // leaves the list by itself.
    for (int i = 0; i < m_pendingClose.Num();)
    {
        nqUIObject* w = m_pendingClose[i];
        w->OnClose();
        if (i < m_pendingClose.Num() && m_pendingClose[i] == w) i++;
    }
    while (m_pendingClose.Num() > 0)
    {
        nqUIObject* w = m_pendingClose[m_pendingClose.Num() - 1];
        m_pendingClose.RemoveAt(m_pendingClose.Num() - 1);
        delete w;
    }
    m_options &= (uint8_t)~OPT_IN_MESSAGE;
    UpdateTextInput();
}

namespace
{
bool DragIn(const nqUIObject* o)
{
    const nqUIWin* w = dynamic_cast<const nqUIWin*>(o);
    if (w && (w->IsDragging() || w->IsResizing())) return true;
    for (int i = 0; i < o->ChildCount(); i++)
        if (DragIn(o->GetChild(i))) return true;
    return false;
}
} // namespace

bool nqUIMgr::DragUnderWay() const
{
    return m_root && DragIn(m_root);
}

bool nqUIMgr::TextFocused()
{
    if (!m_focus || !m_focus->IsFocused() || !m_focus->TakesText()) return false;
    for (nqUIObject* o = m_focus; o; o = o->m_parent)
        if (!o->IsVisible()) return false;
    return true;
}

void nqUIMgr::UpdateTextInput()
{
    bool want = TextFocused();
    if (want == m_textInput) return;
    m_textInput = want;
    if (!want)
    {
        plat::StopTextInput();
        return;
    }
    plat::StartTextInput(g_iface.m_app.m_hwnd, nullptr);
    m_focus->SetFocused(true); // places the composition window
}

void nqUIMgr::HoverAtWheel(LPARAM lParam)
{
    int wx = 0, wy = 0;
    plat::GetWindowPos(g_iface.m_app.m_hwnd, &wx, &wy);
    RouteHover(PointerX(lParam) - (float)wx, PointerY(lParam) - (float)wy);
}

// The hint goes below the group of controls the hovered one belongs to
// (the window holding it right under the root: the button bar, a form),
// else above it, so that it covers neither the control's label nor its
// neighbours; a group as tall as the window leaves only below or above
// the pointer.
void nqUIMgr::PlaceHint(float x, float y)
{
    nqUIObject* top = m_hover;
    while (top->m_parent && top->m_parent != m_root)
        top = top->m_parent;
    nqUIWin* group = dynamic_cast<nqUIWin*>(top);
    const NQUIRECT g = group ? group->GetWindowRect() : m_hover->GetWindowRect();
    const NQUIRECT area = m_root->GetClientRect();
    const float height = m_hint->GetHeight(), gap = 2, cursor = 20;
    float at;
    if (g.bottom + gap + height <= area.bottom) at = g.bottom + gap;
    else if (g.top - gap - height >= area.top) at = g.top - gap - height;
    else if (y + cursor + height <= area.bottom) at = y + cursor;
    else at = y - gap - height;
    m_hint->SetPos(m_hint->GetWindowRect().left - area.left, at - area.top);
}

void nqUIMgr::RouteHover(float x, float y)
{
    if (m_root) m_root->ClearHitFlags();
    nqUIWin* target = m_modal ? m_modal : m_root;
    nqUIWin* w = target ? target->FindHoverTarget(x, y) : nullptr;
    if (w != m_hover)
    {
        // Every notification may delete windows: the watch tells whether
        // the new hover window survived the ones before it.
        nqUIWatch watch(w);
        if (m_hover) m_hover->OnMouseLeave();
        if (w && !watch.Alive()) w = nullptr;
        if (w) w->OnMouseEnter();
        if (w && !watch.Alive()) w = nullptr;
        m_hover = w;
        if (w) w->OnHover(); // a deleted hover window clears m_hover itself
    }
    if (m_hint && m_hover && m_hover->GetHint() && !(m_options & OPT_NO_HINT))
    {
        NQUIRECT r;
        r.left = x + 10;
        r.top = y - 10;
        r.right = r.left + 10;
        r.bottom = r.top + 10;
        m_hint->SetRect(r);
        // Autosize fits the panel to the text, and the panel stays inside
        // the root; a text wider than the root wraps to its width.
        m_hint->SetMultiLine(false);
        m_hint->SetText(m_hover->GetHint());
        const NQUIRECT area = m_root->GetClientRect();
        if (m_hint->GetWidth() > area.right - area.left)
        {
            m_hint->SetWidth(area.right - area.left);
            m_hint->SetMultiLine(true);
            m_hint->SetText(m_hover->GetHint());
        }
        PlaceHint(x, y);
        m_hint->SetVisible(true);
        m_hint->BringToFront();
    }
    else if (m_hint && m_hint->IsVisible())
        m_hint->SetVisible(false);
}

// ---- [SECTION] windows, focus, popups -------------------------------------------

void nqUIMgr::ForgetWindow(nqUIObject* window)
{
    if (!window) return;
    if (m_modal == window) m_modal = nullptr;
    if (m_root == window) m_root = nullptr;
    if (m_focus == window) m_focus = nullptr;
    if (m_pendingFocus == window) m_pendingFocus = nullptr;
    if (m_hover == window) m_hover = nullptr;
    if (m_hint == window) m_hint = nullptr;
    if (m_popup == window) m_popup = nullptr;
    m_pendingClose.Remove(window);
    for (nqUIWatch* w = m_watches; w; w = w->m_next)
        if (w->m_object == window) w->m_object = nullptr;
    if (m_root) m_root->ForgetReferences(window);
    ForgetTrackTarget(window);
}

void nqUIMgr::CloseWindow(nqUIObject* window)
{
    if (!window) return;
    ForgetWindow(window);
    m_pendingClose.Add(window);
}

void nqUIMgr::SetFocus(nqUIWin* window)
{
    if (m_focus && m_focus != window)
    {
        nqUIWatch watch(window);
        nqUIWin* old = m_focus;
        old->m_onFocusLost.Invoke(old);
        if (window && !watch.Alive()) return;
    }
    m_focus = window;
    if (window) window->SetFocused(true);
}

nqUIObject* nqUIMgr::FindObject(const char* name)
{
    return m_root ? m_root->Find(name) : nullptr;
}

void nqUIMgr::ShowPopup(nqUIWin* window, float x, float y)
{
    m_options &= (uint8_t)~OPT_POPUP_PRESS;
    if (m_popup) m_popup->SetVisible(false);
    m_popup = window;
    if (!window) return;
    window->SetPos(x, y);
    window->SetVisible(true);
    window->BringToFront();
    m_options |= OPT_POPUP_PRESS;
    window->m_onPopup.Invoke(window->m_popupOwner);
}

NQVEC3 nqUIMgr::ScreenToWorld(float x, float y)
{
    float w = (float)g_iface.m_app.m_width, h = (float)g_iface.m_app.m_height;
    if (w <= 0) w = 1;
    if (h <= 0) h = 1;
    NQVEC3 view((2 * x / w - 1) * 20 * m_camAspect * m_camTanHalfFov, (1 - 2 * y / h) * 20 * m_camTanHalfFov, -20);
    return TransformCoord(view, m_camInvView);
}

void nqUIMgr::AddObject(nqUIObject* object)
{
    if (m_root) m_root->AddChild(object);
}

void nqUIMgr::ScalePos(float sx, float sy)
{
    if (m_root) m_root->ScalePos(sx, sy);
}

void nqUIMgr::ScaleSize(float sx, float sy)
{
    if (m_root) m_root->ScaleSize(sx, sy);
}

void nqUIMgr::ScaleRect(float sx, float sy)
{
    if (m_root) m_root->ScaleRect(sx, sy);
}

// ---- [SECTION] images (shaders and texture manager) -------------------------------
// A name is first looked up among the loaded shaders, then as an image.

int nqUIMgr::LoadImage(const char* name, float* rect, nqShader** shader)
{
    if (rect)
    {
        rect[0] = rect[1] = 0;
        rect[2] = rect[3] = 1;
    }
    if (shader) *shader = nullptr;
    if (!name || !*name) return 0;
    nqShader* found = (shader && !(m_options & OPT_RAW_IMAGES)) ? m_shaders.FindShader(name) : nullptr;
    if (found)
    {
        // Widgets draw flat quads: no culling, no matrices of their own.
        found->m_flags |= NQ_SHADER_NOCULL;
        found->m_matrixRequest = 0;
        m_shaders.ResolveShader(found);
        // A widget's shader draws its images: a pass whose image is missing
        // or does not read (and that has no program of its own) would cover
        // the widget in a plain block. The shader is left out instead.
        for (int i = 0; i < found->m_passes.Num() && !(found->m_flags & NQ_SHADER_NODRAW); i++)
        {
            const nqShaderPass* pass = found->m_passes[i];
            if (pass->m_program > 0 || pass->m_effect || (pass->m_mainMap && pass->m_mainMap->m_handle > 0)) continue;
            found->m_flags |= NQ_SHADER_NODRAW;
            nqLog(NQ_LOG_ERROR, "Shader %s: pass %d has no image that reads (%s): left out", name, i + 1,
                  pass->m_mainMap && pass->m_mainMap->m_name.m_text ? pass->m_mainMap->m_name.m_text : "no Map");
        }
        *shader = found;
        // A shader is not an image file: asking for one would only log a failure.
        return 0;
    }
    if (m_imageHook) m_imageHook(name, 0);
    int texture = m_textures.GetPackImage(name, rect, NQ_TEX_2D);
    return texture > 0 ? texture : 0;
}

int nqUIMgr::LoadImage(const char* name, nqShader** shader)
{
    float rect[4];
    return LoadImage(name, rect, shader);
}

void nqUIMgr::RegisterImageSource(const char* name, nqImageSource source)
{
    m_textures.RegisterImageSource(name, source);
}

int nqUIMgr::CreateMaskImage(const char* name, float* rect, const uint8_t* bytes, int width, int height)
{
    if (!name || !bytes || width <= 0 || height <= 0) return 0;
    nqImage image;
    if (!image.Create(width, height, 4)) return 0;
    uint32_t* pixels = (uint32_t*)image.m_pixels;
    for (int i = 0; i < width * height; i++)
        pixels[i] = bytes[i] ? 0xFFFFFFFFu : 0u;
    if (m_imageHook) m_imageHook(name, 0);
    int texture = m_textures.PackImage(name, image, rect, NQ_TEX_2D);
    return texture > 0 ? texture : 0;
}

void nqUIMgr::BeginImageBatch()
{
    // Images met while a script is read are packed first, uploaded once.
    m_textures.m_flags |= NQ_TEXMGR_DEFER_UPLOAD;
}

void nqUIMgr::EndImageBatch()
{
    m_textures.m_flags &= ~NQ_TEXMGR_DEFER_UPLOAD;
    m_textures.UploadPacks();
}

void nqUIMgr::SetPackImageSize(int size)
{
    if (size > 0) m_textures.m_maxPackSize = size;
}

void nqUIMgr::LoadPackScript(const char* file)
{
    m_textures.LoadPackScript(file);
}

void nqUIMgr::LoadShaderFile(const char* file)
{
    // A missing file is logged once, by the lookup.
    if (!file || !*file) nqLog(NQ_LOG_ERROR, "File not Found:");
    else LoadScript(file, &m_shaders);
}

void nqUIMgr::LoadFontFile(const char* file)
{
    nqFile* f = g_device ? nqOpenFile(file, "rb") : nullptr;
    nqFontFile* font = f ? new nqFontFile() : nullptr;
    if (!font || !font->Load(f->m_data, f->m_size))
    {
        nqLog(NQ_LOG_ERROR, "Init Font %s failed!", file);
        delete font;
    }
    else
        g_device->AddFont(font);
    delete f;
}

// ---- [SECTION] track services (track scripts) -----------------------------------
// Tracks point at the window's embedded track target; ForgetTrackTarget
// unbinds them when a window dies.

namespace
{
nqUIWin* TrackWindow(nqUIMgr* mgr, const nqTrackScript* track)
{
    if (!track->m_target.m_text) return nullptr;
    return dynamic_cast<nqUIWin*>(mgr->FindObject(track->m_target.m_text));
}
} // namespace

void nqUIMgr::AddTrackGroup(nqTrackScriptGroup* group)
{
    if (!group) return;
    for (int i = 0; i < group->m_tracks.Num(); i++)
        if (nqUIWin* w = TrackWindow(this, group->m_tracks[i])) group->m_tracks[i]->m_window = &w->m_track;
    // The track manager owns every group it knows.
    m_tracks.m_groups.AddUnique(group);
    m_tracks.m_active.AddUnique(group);
}

bool nqUIMgr::LoadTrack(const char* file)
{
    return LoadTracks(file, &m_tracks);
}

void nqUIMgr::BindTrackGroup(nqTrackScriptGroup* group)
{
    if (!group) return;
    for (int i = 0; i < group->m_tracks.Num(); i++)
        if (nqUIWin* w = TrackWindow(this, group->m_tracks[i])) group->m_tracks[i]->Bind(&w->m_track);
}

void nqUIMgr::BindAllTrackGroups()
{
    for (int i = 0; i < m_tracks.m_active.Num(); i++)
        BindTrackGroup(m_tracks.m_active[i]);
}

void nqUIMgr::RunTracks(float seconds)
{
    if (m_tracks.m_active.Num() == 0) return;
    m_tracks.Run(seconds);
    for (int g = 0; g < m_tracks.m_active.Num(); g++)
    {
        nqTrackScriptGroup* group = m_tracks.m_active[g];
        for (int t = 0; t < group->m_active.Num(); t++)
            if (group->m_active[t]->m_window) group->m_active[t]->Apply();
    }
}

void nqUIMgr::PlayTrack(nqTrackScriptGroup* group, int argument)
{
    if (!group) return;
    if (group->IsRunning())
    {
        group->Restart(argument);
        return;
    }
    BindTrackGroup(group);
    m_tracks.PlayGroup(group, argument);
}

void nqUIMgr::PlayTrack(const char* name, int argument)
{
    if (nqTrackScriptGroup* group = FindGroup(name)) PlayTrack(group, argument);
}

void nqUIMgr::StopGroup(nqTrackScriptGroup* group)
{
    m_tracks.StopGroup(group);
}

void nqUIMgr::StopTrack(const char* name)
{
    if (!name) return;
    nq::List<nqTrackScriptGroup*>& active = m_tracks.m_active;
    for (int i = active.Num() - 1; i >= 0; i--)
    {
        nqTrackScriptGroup* group = active[i];
        if (!group->m_name.m_text || strcasecmp(group->m_name.m_text, name) != 0) continue;
        group->m_flags &= (uint8_t)~1;
        // The last active group takes its place.
        active[i] = active[active.Num() - 1];
        active.RemoveAt(active.Num() - 1);
        return;
    }
}

nqTrackScriptGroup* nqUIMgr::FindGroup(const char* name)
{
    return name ? m_tracks.FindGroup(name) : nullptr;
}

void nqUIMgr::DeleteGroup(const char* name)
{
    if (name) m_tracks.DeleteGroup(name);
}

void nqUIMgr::ReadTrackGroup(nqReader& reader)
{
    nqTrackScriptGroup* group = new nqTrackScriptGroup();
    group->Read(reader);
    AddTrackGroup(group);
}

void nqUIMgr::ForgetTrackTarget(nqUIObject* window)
{
    // Windows forget their tracks in their own destructor, before the
    // object part (where this cast fails) runs.
    nqUIWin* w = dynamic_cast<nqUIWin*>(window);
    if (!w) return;
    nqTrackTarget* target = &w->m_track;
    nq::List<nqTrackScriptGroup*>* lists[2] = {&m_tracks.m_groups, &m_tracks.m_active};
    for (auto* list : lists)
        for (int g = 0; g < list->Num(); g++)
        {
            nqTrackScriptGroup* group = (*list)[g];
            for (int t = 0; t < group->m_tracks.Num(); t++)
                if (group->m_tracks[t]->m_window == target) group->m_tracks[t]->m_window = nullptr;
        }
}

void nqUIMgr::ClearTracks()
{
    m_tracks.Clear();
}

// ---- [SECTION] sounds and music (media) -----------------------------------------

void nqUIPlaySound(const char* file)
{
    if (file && *file) g_iface.m_sound.PlayOnce(file, 100, 0);
}

void nqUIMgr::PlayMusic(const char* file, bool loop)
{
    if (file && *file) g_iface.PlayVideo(file, loop ? 1 : 0, 0);
}

// ---- [SECTION] crop tool ----------------------------------------------------------

namespace
{
// The crop tool writes only below the folder of the script that asks: a
// name that is absolute or climbs with "..", a link, or a path whose
// folder resolves outside (a linked folder) is refused with a log line, so
// that a script cannot overwrite files elsewhere. The script's folder is
// where it was found (the working directory for a script not read from a
// file). Null when refused or not writable, each with its log line.
FILE* CropTarget(const nqReader& reader, const char* name)
{
    bool safe = *name && *name != '/' && *name != '\\';
    for (const char* p = name; safe && *p;)
    {
        size_t n = strcspn(p, "/\\");
        if (n == 2 && p[0] == '.' && p[1] == '.') safe = false;
        p += n;
        if (*p) p++;
    }
    if (!safe)
    {
        nqLog(NQ_LOG_ERROR, "CropImage:%s refused: writes only below the script's folder", name);
        return nullptr;
    }
    const char* script = reader.m_path && *reader.m_path ? reader.m_path : reader.Name();
    const char* slash = script ? strrchr(script, '/') : nullptr;
    std::string folder(script ? script : "", slash ? (size_t)(slash - script) : 0);
    if (slash == script) folder = "/";
    FILE* f = plat::CreateFileBelow(folder.c_str(), name);
    if (f) return f;
    if (errno == EXDEV || errno == ELOOP || errno == EMLINK || errno == EINVAL)
        nqLog(NQ_LOG_ERROR, "CropImage:%s refused: %s", name,
              errno == EXDEV    ? "writes only below the script's folder"
              : errno == ELOOP  ? "is a link"
              : errno == EMLINK ? "has another hard link"
                                : "not a regular file");
    else
        nqLog(NQ_LOG_ERROR, "CropImage:%s cannot be written: %s", name, strerror(errno));
    return nullptr;
}
} // namespace

void nqUIMgr::CropImage(nqReader& reader)
{
    FILE* out = nullptr;
    int anchor[2] = {0, 0};
    float speed = 30;
    NQSTR name;
    while (char* word = reader.NextCommand())
    {
        if (strcmp(word, "}") == 0) break;
        if (strcmp(word, "{") == 0) continue;
        // Output <file>
        if (strcasecmp(word, "Output") == 0)
        {
            const char* file = reader.NextWord();
            if (!file) nqParseError = true;
            else if (FILE* f = CropTarget(reader, file))
            {
                if (out) fclose(out);
                out = f;
            }
        }
        // Anchor <x> <y>
        else if (strcasecmp(word, "Anchor") == 0)
        {
            anchor[0] = ParseInt(reader.NextWord());
            anchor[1] = ParseInt(reader.NextWord());
        }
        // Speed <frames per second>
        else if (strcasecmp(word, "Speed") == 0)
            speed = ParseFloat(reader.NextWord());
        // Name <object name>: starts the next "Object Ani" block
        else if (strcasecmp(word, "Name") == 0)
        {
            const char* n = reader.NextWord();
            if (!n) nqParseError = true;
            if (name.m_text && out) fprintf(out, "}\r\n");
            name.Set(n);
            if (out)
            {
                fprintf(out, "Object Ani\r\n{\r\n");
                fprintf(out, "\tName %s\r\n", name.m_text ? name.m_text : "");
                fprintf(out, "\tSpeed %3.6f\r\n", speed);
            }
        }
        // Image <file>: cropped to its opaque pixels, written as <name>.<file>
        else if (strcasecmp(word, "Image") == 0)
        {
            const char* file = reader.NextWord();
            if (!file) nqParseError = true;
            else
            {
                nqImage image;
                if (image.LoadFile(file))
                {
                    nqLog(NQ_LOG_PROGRESS, "CropImage:%s", file);
                    nqImage cropped;
                    int rect[4];
                    if (cropped.CropToAlpha(image, rect))
                    {
                        const char* base = file;
                        for (const char* p = file; *p; p++)
                            if (*p == '\\' || *p == '/') base = p + 1;
                        char outName[520];
                        snprintf(outName, sizeof(outName), "%s.%s", name.m_text ? name.m_text : "", base);
                        FILE* f = CropTarget(reader, outName);
                        bool saved = f && cropped.SavePNG(f);
                        if (f && fclose(f) != 0) saved = false;
                        if (saved && out)
                            fprintf(out, "\tImageList %s %d %d %3.6f %3.6f\r\n", outName, cropped.m_width,
                                    cropped.m_height, (float)(anchor[0] - rect[0]) / cropped.m_width,
                                    (float)(anchor[1] - rect[1]) / cropped.m_height);
                    }
                }
            }
        }
        else
            nqLog(NQ_LOG_ERROR, "UICrop Command unknown:%s", word);
        CheckError(reader);
    }
    if (out)
    {
        if (name.m_text) fprintf(out, "}\r\n");
        fclose(out);
    }
}

// ---- [SECTION] dump -------------------------------------------------------------

namespace
{
void DumpObject(nqUIObject* object, FILE* out)
{
    if (nqUIWin* w = dynamic_cast<nqUIWin*>(object))
    {
        NQUIRECT r = w->GetWindowRect();
        fprintf(out, "%s %s %d %d %d %d %d\n", w->GetName() ? w->GetName() : "-", w->GetTypeName(),
                nqUIToInt(r.left), nqUIToInt(r.top), nqUIToInt(r.right), nqUIToInt(r.bottom), w->IsVisible() ? 1 : 0);
    }
    for (int i = 0; i < object->ChildCount(); i++)
        DumpObject(object->GetChild(i), out);
}
} // namespace

void nqUIMgr::DumpTree(FILE* out)
{
    if (out && m_root) DumpObject(m_root, out);
}
