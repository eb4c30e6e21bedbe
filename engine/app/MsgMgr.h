// nqMsgMgr: turns window messages into calls of registered callbacks, one
// list of plain function pointers per kind of event, and keeps g_inputState
// up to date. Register with AddUnique on a list, unregister with Remove.
#pragma once

#include "engine/core/List.h"
#include "engine/platform/Platform.h"

typedef void (*nqMsgProc)(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
typedef void (*nqDblClickProc)(int button, WPARAM wParam, int x, int y);
typedef void (*nqButtonProc)(int button, int x, int y);
typedef void (*nqKeyProc)(uint32_t key, LPARAM lParam);
typedef void (*nqMouseMoveProc)(int x, int y);
typedef void (*nqWheelProc)(WPARAM wParam);
typedef void (*nqWindowPosProc)(void* windowPos);
typedef void (*nqSizeProc)(int width, int height);
typedef void (*nqCopyDataProc)(void* copyData, WPARAM wParam);
typedef void (*nqTimerMsgProc)(uintptr_t id, LPARAM proc);
typedef void (*nqFrameProc)();

class nqMsgMgr
{
  public:
    nq::List<nqMsgProc> m_all;            // every message, after the specific list
    nq::List<nqDblClickProc> m_dblClick;  // button 0 left, 1 right, 2 middle
    nq::List<nqButtonProc> m_buttonDown;
    nq::List<nqButtonProc> m_buttonUp;
    nq::List<nqKeyProc> m_keyDown;        // virtual-key code, lParam
    nq::List<nqKeyProc> m_keyUp;
    nq::List<nqMouseMoveProc> m_mouseMove;
    nq::List<nqWheelProc> m_wheel;
    nq::List<nqWindowPosProc> m_windowPos;
    nq::List<nqSizeProc> m_size;
    nq::List<nqCopyDataProc> m_copyData;
    nq::List<nqTimerMsgProc> m_timer;
    nq::List<nqFrameProc> m_frame;        // called by nqApp::Run, not by Dispatch

    virtual ~nqMsgMgr() = default;

    // Calls the message's own list, updates the input state, then calls the
    // all-messages list (for every message, handled or not). Returns 0.
    int Dispatch(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
    // Frees all thirteen lists without calling anything.
    void ClearAll();
};
extern nqMsgMgr g_msgMgr;
