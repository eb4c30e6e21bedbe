// Scripted UI events: the action and rectangle block readers, firing by
// name and code, and the mouse tracking of event rectangles. Actions call
// the manager's track services and the media hooks; a group or file that
// does not exist does nothing here.
#include "engine/ui/UIEvent.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/ui/UIMgr.h"

namespace
{
struct defEventWord
{
    const char* word;
    int code;
};
const defEventWord k_eventWords[] = {
    {"OnClick", NQ_UIEVENT_CLICK},
    {"OnDBClick", NQ_UIEVENT_DBCLICK},
    {"OnMouseEnter", NQ_UIEVENT_MOUSEENTER},
    {"OnMouseLeave", NQ_UIEVENT_MOUSELEAVE},
};
// The index of a word here is stored as the action's type and compared with the ACT_ values in
// Run, so this order has to match them.
const char* const k_actionWords[] = {"PlayTrack", "StopTrack", "PlaySound", "PlayMusic", "StopMusic"};
} // namespace

// ---- nqUIEvent ---------------------------------------------------------------

void nqUIEvent::ReadActions(nqReader& reader)
{
    while (const char* word = reader.NextCommand())
    {
        if (strcmp(word, "}") == 0) return;
        int type = -1;
        // The comparison ignores case. Since the loop does not stop at a match, the last matching
        // word decides the type.
        for (int i = 0; i < 5; i++)
            if (strcasecmp(word, k_actionWords[i]) == 0) type = i;
        // "{" and unknown words are skipped without a message.
        if (type < 0) continue;
        // PlayTrack <group> <integer> / StopTrack <group> / PlaySound <file>
        // PlayMusic <file> / StopMusic <name>
        defAction action;
        action.type = type;
        const char* name = reader.NextWord();
        // The name is cut to fit the buffer, and a missing word stores an empty name.
        snprintf(action.name, sizeof(action.name), "%s", name ? name : "");
        // Only PlayTrack reads a second word, as an integer.
        if (type == ACT_PLAYTRACK) action.argument = ParseInt(reader.NextWord());
        m_actions.Add(action);
    }
}

void nqUIEvent::Run(nqUIMgr* mgr)
{
    // Without a manager, none of the actions run.
    if (!mgr) return;
    for (int i = 0; i < m_actions.Num(); i++)
    {
        const defAction& a = m_actions[i];
        switch (a.type)
        {
        case ACT_PLAYTRACK: mgr->PlayTrack(a.name, a.argument); break;
        case ACT_STOPTRACK: mgr->StopTrack(a.name); break;
        case ACT_PLAYSOUND: g_iface.m_sound.Play(a.name, 0, 0); break;
        case ACT_PLAYMUSIC: mgr->PlayMusic(a.name, true); break;
        default: break; // StopMusic is kept but does nothing
        }
    }
}

void nqUIEvent::RunForWindow(nqUIWin* window)
{
    // A null window does nothing. Otherwise the window's own manager runs the actions.
    if (window) Run(window->m_mgr);
}

// ---- nqUIEventRect -----------------------------------------------------------

void nqUIEventRect::ReadBlock(nqReader& reader)
{
    while (const char* word = reader.NextCommand())
    {
        if (strcmp(word, "}") == 0) return;
        // Name <name>
        if (strcasecmp(word, "Name") == 0)
            m_name.Set(reader.NextWord());
        // RectWH <x> <y> <width> <height>
        else if (strcasecmp(word, "RectWH") == 0)
        {
            m_x = ParseFloat(reader.NextWord());
            m_y = ParseFloat(reader.NextWord());
            m_width = ParseFloat(reader.NextWord());
            m_height = ParseFloat(reader.NextWord());
            // The edges are derived from the position and size: x 10, width 30 gives left 10 and
            // right 40.
            m_left = m_x;
            m_top = m_y;
            m_right = m_x + m_width;
            m_bottom = m_y + m_height;
        }
    }
}

// ---- nqUIEventMgr ------------------------------------------------------------

void nqUIEventMgr::Clear()
{
    // Both lists are emptied through DeleteAll.
    m_events.DeleteAll();
    m_rects.DeleteAll();
}

bool nqUIEventMgr::ParseCommand(const char* word, nqReader& reader)
{
    if (!word) return false;
    // The event word, its name and its action block follow one another. Returning false leaves any
    // other word to the caller.
    for (const defEventWord& e : k_eventWords)
        if (strcasecmp(word, e.word) == 0)
        {
            // On<Event> <name> { actions }
            nqUIEvent* event = new nqUIEvent;
            event->m_code = e.code;
            event->m_name.Set(reader.NextWord());
            event->ReadActions(reader);
            m_events.Add(event);
            return true;
        }
    if (strcasecmp(word, "EventRect") == 0)
    {
        // EventRect <name> { Name / RectWH }
        nqUIEventRect* rect = new nqUIEventRect;
        rect->m_name.Set(reader.NextWord());
        // The rectangle is listed before its block is read. A Name inside the block replaces the
        // name given after EventRect.
        m_rects.Add(rect);
        rect->ReadBlock(reader);
        return true;
    }
    return false;
}

void nqUIEventMgr::Fire(const char* name, int code)
{
    if (!name) return;
    // Index loop: an action may not add events, but stay safe if one does.
    for (int i = 0; i < m_events.Num(); i++)
    {
        nqUIEvent* e = m_events[i];
        // Every event that matches runs, in the order it was defined. The name is compared without
        // case, and an event without a name never fires.
        if (e->m_code == code && e->m_name.m_text && strcasecmp(e->m_name.m_text, name) == 0) e->Run(m_mgr);
    }
}

void nqUIEventMgr::FireForWindow(nqUIWin* window, int code)
{
    if (window && window->GetName()) Fire(window->GetName(), code);
}

void nqUIEventMgr::OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    const float x = PointerX(lParam), y = PointerY(lParam);
    for (int i = 0; i < m_rects.Num(); i++)
    {
        nqUIEventRect* r = m_rects[i];
        // A rectangle with no name can never fire, so it is skipped.
        if (!r->m_name.m_text) continue;
        const bool inside = r->Contains(x, y);
        switch (message)
        {
        case WM_MOUSEMOVE:
            // RECT_INSIDE makes enter and leave fire once per crossing rather than on every move
            // inside.
            if (inside && !(r->m_state & nqUIEventRect::RECT_INSIDE))
            {
                r->m_state |= nqUIEventRect::RECT_INSIDE;
                Fire(r->m_name.m_text, NQ_UIEVENT_MOUSEENTER);
            }
            else if (!inside && (r->m_state & nqUIEventRect::RECT_INSIDE))
            {
                r->m_state &= (uint8_t)~nqUIEventRect::RECT_INSIDE;
                Fire(r->m_name.m_text, NQ_UIEVENT_MOUSELEAVE);
            }
            break;
        case WM_LBUTTONDOWN:
            // A click fires when the button goes down, not when it is released.
            if (inside) Fire(r->m_name.m_text, NQ_UIEVENT_CLICK);
            break;
        case WM_LBUTTONDBLCLK:
            if (inside) Fire(r->m_name.m_text, NQ_UIEVENT_DBCLICK);
            break;
        default:
            break;
        }
    }
}
