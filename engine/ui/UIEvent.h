// Scripted reactions of a UI: "OnClick", "OnDBClick", "OnMouseEnter" and
// "OnMouseLeave" blocks naming a window or event rectangle and listing
// actions (play or stop a track group, play a sound, play music), and
// "EventRect" blocks declaring named screen rectangles that raise the same
// events for themselves. nqUIEventMgr lives inside every nqUIMgr; events
// and rectangles stay until the manager is destroyed.
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/core/Str.h"
#include "engine/platform/Platform.h"

class nqReader;
class nqUIMgr;
class nqUIWin;

enum : int
{
    NQ_UIEVENT_CLICK = 1,
    NQ_UIEVENT_DBCLICK = 2,
    NQ_UIEVENT_MOUSEENTER = 3,
    NQ_UIEVENT_MOUSELEAVE = 4,
};

class nqUIEvent
{
  public:
    enum : int { ACT_PLAYTRACK = 0, ACT_STOPTRACK, ACT_PLAYSOUND, ACT_PLAYMUSIC, ACT_STOPMUSIC };
    struct defAction
    {
        int type = 0;
        char name[260] = {}; // longer names are cut to 259 characters
        int argument = 0;
    };

    int m_code = 0;
    NQSTR m_name;
    nq::List<defAction> m_actions;

    virtual ~nqUIEvent() = default;
    // Action lines until "}" or the end; unknown words (and "{") are skipped.
    virtual void ReadActions(nqReader& reader);
    virtual void Run(nqUIMgr* mgr);
    virtual void RunForWindow(nqUIWin* window);
};

class nqUIEventRect
{
  public:
    enum : uint8_t { RECT_INSIDE = 0x01 };

    NQSTR m_name;
    float m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    float m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    uint8_t m_state = 0;

    virtual ~nqUIEventRect() = default;
    // "Name" and "RectWH" lines until "}" or the end; other words skipped.
    virtual void ReadBlock(nqReader& reader);
    bool Contains(float x, float y) const { return m_left <= x && x <= m_right && m_top <= y && y <= m_bottom; }
};

class nqUIEventMgr
{
  public:
    nqUIMgr* m_mgr = nullptr;
    nq::List<nqUIEvent*> m_events;    // owned
    nq::List<nqUIEventRect*> m_rects; // owned

    nqUIEventMgr() = default;
    nqUIEventMgr(const nqUIEventMgr&) = delete;
    nqUIEventMgr& operator=(const nqUIEventMgr&) = delete;
    virtual ~nqUIEventMgr() { Clear(); }

    virtual void Clear();
    // Takes "OnClick", "OnDBClick", "OnMouseEnter", "OnMouseLeave" and
    // "EventRect" blocks; false for any other word.
    virtual bool ParseCommand(const char* word, nqReader& reader);
    // Runs every event of that code and name (case-insensitive), in order.
    virtual void Fire(const char* name, int code);
    // Windows without a name raise nothing.
    virtual void FireForWindow(nqUIWin* window, int code);
    // Mouse moves and presses against the event rectangles.
    virtual void OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
};
