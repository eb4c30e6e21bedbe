// nqCursor and nqApp: the application window, its cursor and the message
// loop. The window comes from the platform layer; its messages go through
// the message manager first, then through WindowProc below.
#pragma once

#include <cstdint>

#include "engine/platform/Platform.h"

// Cursor state of the application window.
class nqCursor
{
  public:
    enum : uint8_t { CURSOR_SHARED = 0x01 }; // current cursor is a system cursor: never destroyed

    uint8_t m_cursorState = 0;
    HCURSORP m_prevCursor = nullptr;
    HCURSORP m_cursor = nullptr;

    virtual ~nqCursor();
    virtual void ReleaseCursor();
    virtual void ApplyCursor();
    virtual int ShowCursor(bool show);
    virtual void ClipCursor(const nqRect* rect);
    virtual bool LoadSystemCursor(int id);
    virtual bool LoadCursorFile(const char* file);
    virtual bool LoadCursorResource(const char* name);
};

class nqApp : public nqCursor
{
  public:
    enum : uint8_t
    {
        APP_FULLSCREEN = 0x01,
        APP_TOPMOST = 0x02,
        APP_RESIZABLE = 0x04,
        APP_QUIT = 0x08,
        APP_OWNCURSOR = 0x10,
        APP_CUSTOMSTYLE = 0x20,
        APP_SIZEMOVE = 0x40,
    };

    HWINDOW m_hwnd = nullptr;
    int m_classCursor = IDC_ARROW;    // cursor for the next window creation
    int m_width = 800, m_height = 600; // client size
    uint8_t m_colorBits = 32;
    int m_depthBits = 24, m_stencilBits = 8;
    const char* m_title = nullptr;
    const char* m_className = nullptr;
    uint32_t m_style = 0, m_exStyle = 0; // custom style pair (flag 0x20)
    uint8_t m_flags = 0;
    int m_registered = 0;  // window classes registered by OpenWindow (one at most)

    ~nqApp() override;

    virtual bool Create(const char* title, int width, int height, int colorBits, bool fullScreen,
                        int depthBits, int stencilBits);
    virtual bool OpenWindow();
    virtual void Close();
    virtual int GetDesktopBits();
    virtual void SetParams(const char* title, int width, int height, int colorBits, bool fullScreen);
    virtual void SetFullScreen();
    virtual void SetWindowed();
    virtual void SetDesktopWindow();
    virtual bool ChangeDisplayMode();
    virtual void UseDesktopSize();
    virtual void SetWindowStyle(uint32_t style);
    virtual void AcceptFiles(bool on);
    // Runs the message loop until quit; frames run only while the queue is
    // empty and the window is not being moved or sized. Closes the window.
    virtual void Run();
    virtual void Hide();
    virtual void Show();
    virtual void HideCursor();
    virtual void SetTimer(uintptr_t id, uint32_t ms, nqTimerProc proc);
    virtual void KillTimer(uintptr_t id);

    // One step of the loop: handles one pending message, or, with none
    // pending, runs the frame callbacks. Returns false once quit is set.
    bool Step();
    // Translate-and-dispatch of one message: quit, timer procedures, and
    // everything else through WindowProc.
    void HandleMessage(const nqMessage& msg);
    // The window procedure: message manager first, then our own handling.
    intptr_t WindowProc(const nqMessage& msg);
};
