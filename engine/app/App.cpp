// Application window: creation with the OpenGL pixel-format request, the
// message loop that runs frames whenever the queue is empty, and the
// window procedure. Window-system failures are shown in message boxes
// with fixed texts.
#include "engine/app/App.h"

#include "engine/app/MsgMgr.h"

// ---- [SECTION] nqCursor ---------------------------------------------------

nqCursor::~nqCursor()
{
    // Releases whatever cursor the object still holds, so a cursor loaded from a file is destroyed
    // with it while a shared system cursor is left alone.
    ReleaseCursor();
}

void nqCursor::ReleaseCursor()
{
    m_prevCursor = nullptr;
    // Only a cursor this object loaded from a file is destroyed; a system cursor carries
    // CURSOR_SHARED and is merely dropped. The flag is then cleared so the next load starts out
    // unshared.
    if (m_cursor && !(m_cursorState & CURSOR_SHARED)) plat::DestroyCursor(m_cursor);
    m_cursorState &= ~CURSOR_SHARED;
    m_cursor = nullptr;
}

void nqCursor::ApplyCursor()
{
    plat::SetCursor(m_cursor);
}

int nqCursor::ShowCursor(bool show)
{
    return plat::ShowCursor(show);
}

void nqCursor::ClipCursor(const nqRect* rect)
{
    plat::ClipCursor(nullptr, rect);
}

bool nqCursor::LoadSystemCursor(int id)
{
    ReleaseCursor();
    m_cursor = plat::LoadSystemCursor(id);
    // The previous cursor is already released, so on failure the object is left holding no cursor
    // at all.
    if (!m_cursor) return false;
    ApplyCursor();
    // The shared mark is set only once loading succeeded, which keeps ReleaseCursor from ever
    // destroying a system cursor.
    m_cursorState |= CURSOR_SHARED;
    return true;
}

bool nqCursor::LoadCursorFile(const char* file)
{
    ReleaseCursor();
    m_cursor = plat::LoadCursorFile(file);
    if (!m_cursor) return false;
    ApplyCursor();
    return true;
}

// The program carries no resource section; a resource name is looked up as
// a cursor file of that name.
bool nqCursor::LoadCursorResource(const char* name)
{
    return LoadCursorFile(name);
}

// ---- [SECTION] nqApp ------------------------------------------------------

nqApp::~nqApp()
{
    Close();
}

bool nqApp::Create(const char* title, int width, int height, int colorBits, bool fullScreen,
                   int depthBits, int stencilBits)
{
    SetParams(title, width, height, colorBits, fullScreen);
    m_depthBits = depthBits;
    m_stencilBits = stencilBits;
    // The window class is named after the title; a null title falls back to the fixed name.
    m_className = title ? title : "NQ_2";
    return OpenWindow();
}

void nqApp::SetParams(const char* title, int width, int height, int colorBits, bool fullScreen)
{
    m_title = title;
    m_width = width;
    m_height = height;
    m_colorBits = (uint8_t)colorBits;
    if (fullScreen)
        m_flags |= APP_FULLSCREEN;
    else
        m_flags &= ~APP_FULLSCREEN;
}

bool nqApp::OpenWindow()
{
    // On failure m_hwnd is still null, so Close only resets the registration state before the
    // message box.
    if (!plat::Init())
    {
        Close();
        plat::MessageBox(nullptr, "Failed To Register The Window Class.", "ERROR", MB_OK | MB_ICONERROR);
        return false;
    }
    m_registered = 1;

    plat::WindowDesc desc;
    desc.title = m_title;
    desc.width = m_width;
    desc.height = m_height;
    desc.colorBits = m_colorBits;
    desc.depthBits = m_depthBits;
    desc.stencilBits = m_stencilBits;
    desc.fullScreen = (m_flags & APP_FULLSCREEN) != 0;
    desc.topmost = (m_flags & APP_TOPMOST) != 0;
    // A custom style turns resizing off whatever APP_RESIZABLE says.
    desc.resizable = !(m_flags & APP_CUSTOMSTYLE) && (m_flags & APP_RESIZABLE);
    desc.popup = desc.fullScreen;
    m_hwnd = plat::CreateWindow(desc);
    if (!m_hwnd)
    {
        Close();
        plat::MessageBox(nullptr, "Window Creation Error.", "ERROR", MB_OK | MB_ICONERROR);
        return false;
    }
    // The display mode can only change once the window exists. If it fails, a box is shown but the
    // window is still kept and true returned.
    if (desc.fullScreen) ChangeDisplayMode();
    plat::SetTopmost(m_hwnd, desc.topmost);
    plat::ShowWindow(m_hwnd, true);
    plat::RaiseWindow(m_hwnd);
    return true;
}

void nqApp::Close()
{
    // A full-screen window is put back to windowed before it is destroyed.
    if ((m_flags & APP_FULLSCREEN) && m_hwnd) plat::SetWindowed(m_hwnd);
    if (m_hwnd && !plat::DestroyWindow(m_hwnd))
        plat::MessageBox(nullptr, "Could Not Release hWnd.", "SHUTDOWN ERROR", MB_OK | MB_ICONINFORMATION);
    // The handle is cleared even when destruction failed, so a second Close does nothing.
    m_hwnd = nullptr;
    m_registered = 0;
}

int nqApp::GetDesktopBits()
{
    return plat::GetDesktopBits();
}

void nqApp::SetFullScreen()
{
    if (!m_hwnd) return;
    // Border off, origin, client size, then the mode change: the window covers the new screen
    // before the display switches. The flag is set afterwards without checking the mode change.
    plat::SetBordered(m_hwnd, false);
    plat::SetWindowPos(m_hwnd, 0, 0);
    plat::SetClientSize(m_hwnd, m_width, m_height);
    ChangeDisplayMode();
    m_flags |= APP_FULLSCREEN;
}

void nqApp::SetWindowed()
{
    if (!m_hwnd) return;
    plat::SetWindowed(m_hwnd);
    plat::SetBordered(m_hwnd, true);
    plat::SetResizable(m_hwnd, (m_flags & APP_RESIZABLE) != 0);
    plat::SetClientSize(m_hwnd, m_width, m_height);
    plat::CentreWindow(m_hwnd);
    m_flags &= ~APP_FULLSCREEN;
}

void nqApp::SetDesktopWindow()
{
    // The stored size follows the desktop even when there is no window yet, so a later OpenWindow
    // uses it.
    UseDesktopSize();
    if (!m_hwnd) return;
    plat::SetBordered(m_hwnd, false);
    plat::SetWindowPos(m_hwnd, 0, 0);
    plat::SetClientSize(m_hwnd, m_width, m_height);
}

bool nqApp::ChangeDisplayMode()
{
    if (!m_hwnd || !plat::SetFullScreen(m_hwnd, m_width, m_height, m_colorBits))
    {
        plat::MessageBox(nullptr, "Fullscreen Mode Failed!", "Error", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void nqApp::UseDesktopSize()
{
    plat::GetDesktopSize(&m_width, &m_height);
}

void nqApp::SetWindowStyle(uint32_t style)
{
    // A zero style drops back to the standard style. Either way, SetWindowed reapplies the border
    // and size at once.
    if (style)
    {
        m_style = style;
        m_flags |= APP_CUSTOMSTYLE;
    }
    else
        m_flags &= ~APP_CUSTOMSTYLE;
    SetWindowed();
}

void nqApp::AcceptFiles(bool on)
{
    if (m_hwnd) plat::AcceptFiles(m_hwnd, on);
}

void nqApp::Hide()
{
    if (m_hwnd) plat::ShowWindow(m_hwnd, false);
}

void nqApp::Show()
{
    if (m_hwnd) plat::ShowWindow(m_hwnd, true);
}

void nqApp::HideCursor()
{
    // With APP_OWNCURSOR set, every WM_MOUSEMOVE re-applies m_cursor in WindowProc.
    m_flags |= APP_OWNCURSOR;
    m_classCursor = 0;
}

void nqApp::SetTimer(uintptr_t id, uint32_t ms, nqTimerProc proc)
{
    plat::SetTimer(m_hwnd, id, ms, proc);
}

void nqApp::KillTimer(uintptr_t id)
{
    plat::KillTimer(m_hwnd, id);
}

intptr_t nqApp::WindowProc(const nqMessage& msg)
{
    // Every message reaches g_msgMgr first, so its handlers also see the messages the switch below
    // swallows.
    g_msgMgr.Dispatch(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    switch (msg.message)
    {
    case WM_ACTIVATE:
        // The viewer keeps itself in front: losing activation takes it back.
        if (LOWORD(msg.wParam) == WA_INACTIVE && m_hwnd) plat::RaiseWindow(m_hwnd);
        return 0;
    case WM_CREATE:
    case WM_MOVE:
        return 0;
    case WM_CLOSE:
        // The window stays; Run's Close destroys it once the loop ends.
        m_flags |= APP_QUIT;
        return 0;
    case WM_SYSCOMMAND:
        if ((msg.wParam & 0xFFF0) == SC_SCREENSAVE || (msg.wParam & 0xFFF0) == SC_MONITORPOWER) return 0;
        return 0;
    case WM_MOUSEMOVE:
        if (m_flags & APP_OWNCURSOR) ApplyCursor();
        return 0;
    case WM_ENTERSIZEMOVE:
        m_flags |= APP_SIZEMOVE;
        return 0;
    case WM_EXITSIZEMOVE:
        m_flags &= ~APP_SIZEMOVE;
        return 0;
    default:
        return 0;
    }
}

void nqApp::HandleMessage(const nqMessage& msg)
{
    // The quit message never reaches WindowProc. A timer's procedure gets the current tick count
    // as its last argument in place of the message's own lParam.
    if (msg.message == WM_QUIT)
        m_flags |= APP_QUIT;
    else if (msg.message == WM_TIMER && msg.lParam)
        // A timer with a procedure goes to the procedure, not the window.
        ((nqTimerProc)msg.lParam)(msg.hwnd, WM_TIMER, msg.wParam, plat::TickCount());
    else
        WindowProc(msg);
}

bool nqApp::Step()
{
    nqMessage msg;
    // Handles one message per call. Frame procedures run only when the queue is empty and the
    // window is neither quitting nor being sized or moved, so dragging the window pauses drawing.
    if (plat::PeekMessage(&msg))
        HandleMessage(msg);
    else if (!(m_flags & (APP_QUIT | APP_SIZEMOVE)))
    {
        nq::List<nqFrameProc>& frames = g_msgMgr.m_frame;
        for (int i = 0; i < frames.Num(); i++)
            frames[i]();
    }
    return !(m_flags & APP_QUIT);
}

void nqApp::Run()
{
    // The quit flag is cleared first, so Run can be started again after an earlier loop ended.
    m_flags &= ~APP_QUIT;
    while (Step())
    {
    }
    Close();
}
