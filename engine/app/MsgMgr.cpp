// Message dispatch: message-specific callbacks, input state, then the
// all-messages list.
#include "engine/app/MsgMgr.h"

#include "engine/app/Input.h"

nqMsgMgr g_msgMgr;

// Calls every entry in list order with the same arguments. Num() is read again on each pass, so a
// callback appended during the walk is called in this same dispatch.
template <typename F, typename... A> static void CallAll(nq::List<F>& list, A... args)
{
    // Index walk: a callback may register or remove others while we run.
    for (int i = 0; i < list.Num(); i++)
        list[i](args...);
}

// Button index of a mouse message: 1 for right, 2 for middle, and 0 for every other message, which
// covers the left-button ones. WM_MBUTTONUP gives 2.
static int ButtonOf(uint32_t message)
{
    switch (message)
    {
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: return 1;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: return 2;
    default: return 0;
    }
}

int nqMsgMgr::Dispatch(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    nqInputState& in = g_inputState;
    int x = PointerX(lParam), y = PointerY(lParam); // mouse messages only
    switch (message)
    {
    case WM_SIZE:
        // Width is in the low word and height in the high word: lParam 0x02580320 gives 800 by
        // 600.
        CallAll(m_size, (int)LOWORD(lParam), (int)HIWORD(lParam));
        break;
    case WM_WINDOWPOSCHANGED:
        CallAll(m_windowPos, (void*)lParam);
        break;
    case WM_COPYDATA:
        CallAll(m_copyData, (void*)lParam, wParam);
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Callbacks run before the key array changes, so they still see the key's previous held
        // state. Masking to the low byte keeps the index inside the 256 entries.
        CallAll(m_keyDown, (uint32_t)wParam, lParam);
        in.key[wParam & 0xFF] = 1;
        in.keyDownEvent = 1;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        CallAll(m_keyUp, (uint32_t)wParam, lParam);
        in.key[wParam & 0xFF] = 0;
        in.keyUpEvent = 1;
        break;
    case WM_TIMER:
        CallAll(m_timer, (uintptr_t)wParam, lParam);
        break;
    case WM_MOUSEMOVE:
        CallAll(m_mouseMove, x, y);
        in.mouseX = x;
        in.mouseY = y;
        in.mouseMoved = 1;
        // The press and release flags last only until the next mouse move.
        in.buttonDown = 0;
        in.buttonUp = 0;
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        CallAll(m_buttonDown, ButtonOf(message), x, y);
        in.button[ButtonOf(message)] = 1;
        in.buttonDown = 1;
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        CallAll(m_buttonUp, ButtonOf(message), x, y);
        in.button[ButtonOf(message)] = 0;
        in.buttonUp = 1;
        break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        CallAll(m_dblClick, ButtonOf(message), wParam, x, y);
        // A double click marks the button held but does not set buttonDown.
        in.button[ButtonOf(message)] = 1;
        break;
    case WM_MOUSEWHEEL:
        CallAll(m_wheel, wParam);
        // The high word is read as signed: wParam 0xFF880000 stores -120.
        in.wheelDelta = (int16_t)HIWORD(wParam);
        break;
    default:
        break;
    }
    CallAll(m_all, hwnd, message, wParam, lParam);
    return 0;
}

// Shutdown calls this, so every callback must be registered again before a later dispatch can
// reach it.
void nqMsgMgr::ClearAll()
{
    m_all.Free();
    m_dblClick.Free();
    m_buttonDown.Free();
    m_buttonUp.Free();
    m_keyDown.Free();
    m_keyUp.Free();
    m_mouseMove.Free();
    m_wheel.Free();
    m_windowPos.Free();
    m_size.Free();
    m_copyData.Free();
    m_timer.Free();
    m_frame.Free();
}
