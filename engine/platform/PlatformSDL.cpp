// Windows, the message queue, timers, message boxes, cursors, clipboard,
// text input and OpenGL contexts on SDL2. SDL events are turned into the
// numbered window messages the engine dispatches on, one at a time and
// without waiting; due timers come out as WM_TIMER when nothing else is
// pending. X11 reports no start or end of a title-bar drag, so
// WM_ENTERSIZEMOVE / WM_EXITSIZEMOVE are never generated and frames keep
// running while the window is moved. A size change is reported once it has
// happened, not while the frame is dragged: it comes as WM_SIZING (wParam
// WMSZ_BOTTOMRIGHT, lParam 0 as no proposed rectangle exists) followed by
// WM_SIZE, so that UI managers lay their trees out again. Single-threaded,
// like the engine.
//
// Index of this file:
// [SECTION] state and helpers
// [SECTION] start-up
// [SECTION] windows
// [SECTION] keys
// [SECTION] events -> messages
// [SECTION] dropped files
// [SECTION] timers
// [SECTION] message boxes
// [SECTION] cursors
// [SECTION] clipboard and text input
// [SECTION] OpenGL
#include "engine/platform/Platform.h"

#include <SDL2/SDL.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

struct nqPlatWindow
{
    SDL_Window* sdl = nullptr;
    uint32_t id = 0;
    int colorBits = 32;
    int depthBits = 24;
    int stencilBits = 8;
    bool acceptFiles = false;
};

struct nqPlatCursor
{
    SDL_Cursor* cursor = nullptr;
    bool shared = false; // a system cursor: never freed by DestroyCursor
};

namespace
{

// ---- [SECTION] state and helpers ------------------------------------------

struct Timer
{
    HWINDOW window;
    uintptr_t id;
    uint32_t ms;
    nqTimerProc proc;
    uint64_t due; // QueryCounter value
};

struct Drop
{
    HWINDOW window = nullptr;
    std::vector<std::string> paths; // code page 950
    std::vector<std::string> names; // as the file system names them, to open
};

bool g_inited = false;
bool g_textInput = false;  // between StartTextInput and StopTextInput
bool g_hasTextRect = false;
nqRect g_textRect = {0, 0, 0, 0}; // last composition rectangle
bool g_headless = false; // offscreen video driver (no display server)
std::vector<HWINDOW> g_windows;
std::deque<nqMessage> g_queue; // posted messages and the tail of multi-message events
bool g_quitPosted = false;
int g_quitCode = 0;
std::vector<Timer> g_timers;
Drop* g_pendingDrop = nullptr; // files collected until the drop completes
Drop* g_currentDrop = nullptr; // the one handed out in the last WM_DROPFILES
uint32_t g_mouseButtons = 0;   // MK_LBUTTON | MK_RBUTTON | MK_MBUTTON
uint16_t g_lastKeyMod = 0;     // modifiers of the last key event, for the text after it
int g_cursorCount = 0;         // ShowCursor display counter
bool g_cursorHiddenBySet = false;
nqPlatCursor* g_systemCursors[SDL_NUM_SYSTEM_CURSORS] = {};

std::string ToUTF8(const char* text)
{
    if (!text) return std::string();
    std::string out(strlen(text) * 2 + 1, '\0');
    out.resize(plat::CP950ToUTF8(text, &out[0], out.size()));
    return out;
}

std::string ToCP950(const char* text)
{
    if (!text) return std::string();
    std::string out(strlen(text) + 1, '\0');
    out.resize(plat::UTF8ToCP950(text, &out[0], out.size()));
    return out;
}

HWINDOW FindWindow(uint32_t sdlId)
{
    for (HWINDOW w : g_windows)
        if (w->id == sdlId) return w;
    return nullptr;
}

bool Live(HWINDOW w)
{
    return w && std::find(g_windows.begin(), g_windows.end(), w) != g_windows.end();
}

void Push(HWINDOW w, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    g_queue.push_back(nqMessage{w, message, wParam, lParam});
}

void SetGLAttributes(int colorBits, int depthBits, int stencilBits)
{
    int channel = colorBits >= 24 ? 8 : colorBits >= 15 ? 5 : 4;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, colorBits == 16 ? 6 : channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, colorBits >= 32 ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

uint32_t KeyState()
{
    SDL_Keymod mod = SDL_GetModState();
    uint32_t state = g_mouseButtons;
    if (mod & KMOD_SHIFT) state |= MK_SHIFT;
    if (mod & KMOD_CTRL) state |= MK_CONTROL;
    return state;
}

} // namespace

namespace plat
{

// ---- [SECTION] start-up -----------------------------------------------------

bool Init()
{
    if (g_inited) return true;
    // A window-manager close must reach the program as WM_CLOSE only; SDL's
    // own "last window closed" quit event would make it arrive twice.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The first click on an inactive window is a click, as the engine expects.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (g_headless) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        fprintf(stderr, "Platform: video start failed: %s\n", SDL_GetError());
        return false;
    }
    // When the display cannot be opened SDL falls back to drawing offscreen
    // or nowhere: a window nobody sees. Only a headless start (or a driver
    // the user chose) may draw so.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* chosen = getenv("SDL_VIDEODRIVER");
    if (!g_headless && !(chosen && *chosen) && driver &&
        (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0))
    {
        fprintf(stderr, "Platform: no display server could be opened (SDL fell back to '%s')\n", driver);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    g_inited = true;
    // Typed text only where an edit box asks for it: an input method would
    // otherwise take the program's letter keys.
    SDL_StopTextInput();
    g_textInput = false;
    g_hasTextRect = false;
    return true;
}

void SetHeadless(bool headless)
{
    g_headless = headless;
}

bool IsHeadless()
{
    return g_headless;
}

void Quit()
{
    if (!g_inited) return;
    while (!g_windows.empty()) DestroyWindow(g_windows.back());
    for (nqPlatCursor*& c : g_systemCursors)
    {
        if (c) SDL_FreeCursor(c->cursor);
        delete c;
        c = nullptr;
    }
    delete g_pendingDrop;
    delete g_currentDrop;
    g_pendingDrop = g_currentDrop = nullptr;
    g_queue.clear();
    g_timers.clear();
    g_quitPosted = false;
    g_mouseButtons = 0;
    g_cursorCount = 0;
    g_cursorHiddenBySet = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    g_inited = false;
}

// ---- [SECTION] windows ------------------------------------------------------

HWINDOW CreateWindow(const WindowDesc& desc)
{
    if (!Init()) return nullptr;
    // The pixel format is chosen when the X window is made, so the GL
    // attributes must be set before it.
    SetGLAttributes(desc.colorBits, desc.depthBits, desc.stencilBits);
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (desc.popup) flags |= SDL_WINDOW_BORDERLESS;
    if (desc.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    std::string title = ToUTF8(desc.title);
    SDL_Window* sdl = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       desc.width, desc.height, flags);
    if (!sdl)
    {
        fprintf(stderr, "Platform: window creation failed: %s\n", SDL_GetError());
        return nullptr;
    }
    HWINDOW w = new nqPlatWindow;
    w->sdl = sdl;
    w->id = SDL_GetWindowID(sdl);
    w->colorBits = desc.colorBits;
    w->depthBits = desc.depthBits;
    w->stencilBits = desc.stencilBits;
    g_windows.push_back(w);
    if (desc.fullScreen && !SetFullScreen(w, desc.width, desc.height, desc.colorBits))
        fprintf(stderr, "Platform: full screen %dx%d failed: %s\n", desc.width, desc.height, SDL_GetError());
    if (!desc.hidden)
    {
        SDL_ShowWindow(sdl);
        SDL_RaiseWindow(sdl);
    }
    return w;
}

bool DestroyWindow(HWINDOW w)
{
    if (!Live(w)) return false;
    g_windows.erase(std::find(g_windows.begin(), g_windows.end(), w));
    // Nothing addressed to the window may come out after it is gone.
    g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(),
                                 [w](const nqMessage& m) { return m.hwnd == w; }),
                  g_queue.end());
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(),
                                  [w](const Timer& t) { return t.window == w; }),
                   g_timers.end());
    SDL_DestroyWindow(w->sdl);
    delete w;
    return true;
}

bool IsWindow(HWINDOW w)
{
    return Live(w);
}

void SetTitle(HWINDOW w, const char* title)
{
    if (!Live(w)) return;
    SDL_SetWindowTitle(w->sdl, ToUTF8(title).c_str());
}

void GetClientSize(HWINDOW w, int* width, int* height)
{
    int cx = 0, cy = 0;
    if (Live(w)) SDL_GetWindowSize(w->sdl, &cx, &cy);
    if (width) *width = cx;
    if (height) *height = cy;
}

void SetClientSize(HWINDOW w, int width, int height)
{
    if (Live(w)) SDL_SetWindowSize(w->sdl, width, height);
}

// Positions are those of the client area's top-left corner on the screen.
void GetWindowPos(HWINDOW w, int* x, int* y)
{
    int px = 0, py = 0;
    if (Live(w)) SDL_GetWindowPosition(w->sdl, &px, &py);
    if (x) *x = px;
    if (y) *y = py;
}

void SetWindowPos(HWINDOW w, int x, int y)
{
    if (Live(w)) SDL_SetWindowPosition(w->sdl, x, y);
}

void CentreWindow(HWINDOW w)
{
    if (Live(w)) SDL_SetWindowPosition(w->sdl, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void ShowWindow(HWINDOW w, bool show)
{
    if (!Live(w)) return;
    if (show)
        SDL_ShowWindow(w->sdl);
    else
        SDL_HideWindow(w->sdl);
}

void SetTopmost(HWINDOW w, bool topmost)
{
    if (Live(w)) SDL_SetWindowAlwaysOnTop(w->sdl, topmost ? SDL_TRUE : SDL_FALSE);
}

void SetResizable(HWINDOW w, bool resizable)
{
    if (Live(w)) SDL_SetWindowResizable(w->sdl, resizable ? SDL_TRUE : SDL_FALSE);
}

void SetBordered(HWINDOW w, bool bordered)
{
    if (Live(w)) SDL_SetWindowBordered(w->sdl, bordered ? SDL_TRUE : SDL_FALSE);
}

void RaiseWindow(HWINDOW w)
{
    if (Live(w)) SDL_RaiseWindow(w->sdl);
}

bool SetFullScreen(HWINDOW w, int width, int height, int bits)
{
    if (!Live(w)) return false;
    int display = SDL_GetWindowDisplayIndex(w->sdl);
    if (display < 0) display = 0;
    // Only an exact size is accepted, as a display-mode change would be;
    // SDL's closest mode could otherwise be a different resolution.
    SDL_DisplayMode wanted = {0, width, height, 0, nullptr};
    SDL_DisplayMode mode;
    if (!SDL_GetClosestDisplayMode(display, &wanted, &mode) || mode.w != width || mode.h != height)
    {
        SDL_SetError("no display mode %dx%d", width, height);
        return false;
    }
    int modeBits = SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : (int)SDL_BITSPERPIXEL(mode.format);
    if (bits > 0 && modeBits != bits)
    {
        SDL_SetError("no display mode %dx%dx%d", width, height, bits);
        return false;
    }
    if (SDL_SetWindowDisplayMode(w->sdl, &mode) != 0) return false;
    return SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN) == 0;
}

void SetWindowed(HWINDOW w)
{
    if (Live(w)) SDL_SetWindowFullscreen(w->sdl, 0);
}

void GetDesktopSize(int* width, int* height)
{
    SDL_DisplayMode mode = {0, 0, 0, 0, nullptr};
    if (Init()) SDL_GetDesktopDisplayMode(0, &mode);
    if (width) *width = mode.w;
    if (height) *height = mode.h;
}

int GetDesktopBits()
{
    SDL_DisplayMode mode;
    if (!Init() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    // SDL counts the padding byte of 32-bit pixels out; the engine does not.
    return SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : (int)SDL_BITSPERPIXEL(mode.format);
}

void AcceptFiles(HWINDOW w, bool accept)
{
    if (!Live(w)) return;
    w->acceptFiles = accept;
    bool any = false;
    for (HWINDOW other : g_windows) any |= other->acceptFiles;
    SDL_EventState(SDL_DROPFILE, any ? SDL_ENABLE : SDL_DISABLE);
}

} // namespace plat

namespace
{

// ---- [SECTION] keys ---------------------------------------------------------

// Virtual key, PC scan code (set 1) and the extended-key flag by SDL
// scan code, for the US layout; letters and digits are taken from the key
// symbol instead so other layouts give the letter printed on the key.
struct KeyInfo
{
    SDL_Scancode scancode;
    uint8_t vk;
    uint8_t scan;
    bool extended;
};

const KeyInfo s_keys[] = {
    {SDL_SCANCODE_A, 'A', 0x1E, false}, {SDL_SCANCODE_B, 'B', 0x30, false},
    {SDL_SCANCODE_C, 'C', 0x2E, false}, {SDL_SCANCODE_D, 'D', 0x20, false},
    {SDL_SCANCODE_E, 'E', 0x12, false}, {SDL_SCANCODE_F, 'F', 0x21, false},
    {SDL_SCANCODE_G, 'G', 0x22, false}, {SDL_SCANCODE_H, 'H', 0x23, false},
    {SDL_SCANCODE_I, 'I', 0x17, false}, {SDL_SCANCODE_J, 'J', 0x24, false},
    {SDL_SCANCODE_K, 'K', 0x25, false}, {SDL_SCANCODE_L, 'L', 0x26, false},
    {SDL_SCANCODE_M, 'M', 0x32, false}, {SDL_SCANCODE_N, 'N', 0x31, false},
    {SDL_SCANCODE_O, 'O', 0x18, false}, {SDL_SCANCODE_P, 'P', 0x19, false},
    {SDL_SCANCODE_Q, 'Q', 0x10, false}, {SDL_SCANCODE_R, 'R', 0x13, false},
    {SDL_SCANCODE_S, 'S', 0x1F, false}, {SDL_SCANCODE_T, 'T', 0x14, false},
    {SDL_SCANCODE_U, 'U', 0x16, false}, {SDL_SCANCODE_V, 'V', 0x2F, false},
    {SDL_SCANCODE_W, 'W', 0x11, false}, {SDL_SCANCODE_X, 'X', 0x2D, false},
    {SDL_SCANCODE_Y, 'Y', 0x15, false}, {SDL_SCANCODE_Z, 'Z', 0x2C, false},
    {SDL_SCANCODE_1, '1', 0x02, false}, {SDL_SCANCODE_2, '2', 0x03, false},
    {SDL_SCANCODE_3, '3', 0x04, false}, {SDL_SCANCODE_4, '4', 0x05, false},
    {SDL_SCANCODE_5, '5', 0x06, false}, {SDL_SCANCODE_6, '6', 0x07, false},
    {SDL_SCANCODE_7, '7', 0x08, false}, {SDL_SCANCODE_8, '8', 0x09, false},
    {SDL_SCANCODE_9, '9', 0x0A, false}, {SDL_SCANCODE_0, '0', 0x0B, false},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false}, {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false}, {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false}, {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false}, {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false}, {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false}, {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false}, {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false}, {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false},
    {SDL_SCANCODE_F1, VK_F1 + 0, 0x3B, false}, {SDL_SCANCODE_F2, VK_F1 + 1, 0x3C, false},
    {SDL_SCANCODE_F3, VK_F1 + 2, 0x3D, false}, {SDL_SCANCODE_F4, VK_F1 + 3, 0x3E, false},
    {SDL_SCANCODE_F5, VK_F1 + 4, 0x3F, false}, {SDL_SCANCODE_F6, VK_F1 + 5, 0x40, false},
    {SDL_SCANCODE_F7, VK_F1 + 6, 0x41, false}, {SDL_SCANCODE_F8, VK_F1 + 7, 0x42, false},
    {SDL_SCANCODE_F9, VK_F1 + 8, 0x43, false}, {SDL_SCANCODE_F10, VK_F1 + 9, 0x44, false},
    {SDL_SCANCODE_F11, VK_F1 + 10, 0x57, false}, {SDL_SCANCODE_F12, VK_F1 + 11, 0x58, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false}, {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true},
    {SDL_SCANCODE_HOME, VK_HOME, 0x47, true}, {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true}, {SDL_SCANCODE_END, VK_END, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true}, {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true}, {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true},
    {SDL_SCANCODE_UP, VK_UP, 0x48, true}, {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true}, {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false}, {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true}, {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, 0x4F, false},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, 0x50, false}, {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, 0x51, false},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, 0x4B, false}, {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, 0x4C, false},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, 0x4D, false}, {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, 0x47, false},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, 0x48, false}, {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, 0x49, false},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0x52, false}, {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0x53, false},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D, false}, {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A, false},
    {SDL_SCANCODE_LALT, VK_MENU, 0x38, false}, {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36, false}, {SDL_SCANCODE_RALT, VK_MENU, 0x38, true},
    {SDL_SCANCODE_LGUI, 0x5B, 0x5B, true}, {SDL_SCANCODE_RGUI, 0x5C, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, 0x5D, 0x5D, true},
};

const KeyInfo* FindKey(SDL_Scancode sc)
{
    for (const KeyInfo& k : s_keys)
        if (k.scancode == sc) return &k;
    return nullptr;
}

// The virtual key of a key event: the symbol decides letters and digits
// (layout dependent, as virtual keys are), the key position the rest.
uint32_t VirtualKey(const SDL_Keysym& sym, const KeyInfo* info)
{
    SDL_Keycode k = sym.sym;
    if (k >= 'a' && k <= 'z') return (uint32_t)(k - 'a' + 'A');
    if (k >= '0' && k <= '9' && !(sym.scancode >= SDL_SCANCODE_KP_1 && sym.scancode <= SDL_SCANCODE_KP_0))
        return (uint32_t)k;
    return info ? info->vk : 0;
}

// Characters a key produces by itself: SDL's text events carry printable
// text only, but the engine's edit box expects Backspace, Tab, Enter, Esc
// and Ctrl+letter as characters.
uint32_t ControlChar(uint32_t vk, SDL_Keymod mod)
{
    switch (vk)
    {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    }
    if ((mod & KMOD_CTRL) && !(mod & KMOD_ALT) && vk >= 'A' && vk <= 'Z') return vk - 'A' + 1;
    return 0;
}

void TranslateKey(HWINDOW w, const SDL_KeyboardEvent& e)
{
    const KeyInfo* info = FindKey(e.keysym.scancode);
    uint32_t vk = VirtualKey(e.keysym, info);
    if (vk == 0) return;
    SDL_Keymod mod = (SDL_Keymod)e.keysym.mod;
    g_lastKeyMod = e.keysym.mod;
    bool down = e.type == SDL_KEYDOWN;
    // Alt (without Ctrl, which would be AltGr) makes system keys, and Alt
    // itself is always one.
    bool alt = (mod & KMOD_ALT) != 0;
    bool sys = vk == VK_MENU || (alt && !(mod & KMOD_CTRL));
    uint32_t lParam = 1;
    if (info) lParam |= (uint32_t)info->scan << 16 | (info->extended ? 1u << 24 : 0);
    if (alt) lParam |= 1u << 29;
    if (down && e.repeat) lParam |= 1u << 30;
    if (!down) lParam |= 3u << 30;
    uint32_t message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    Push(w, message, vk, (LPARAM)(int32_t)lParam);
    if (down && !alt)
    {
        if (uint32_t ch = ControlChar(vk, mod)) Push(w, WM_CHAR, ch, (LPARAM)(int32_t)lParam);
    }
}

// ---- [SECTION] events -> messages -------------------------------------------

HWINDOW FocusWindow(uint32_t sdlId)
{
    if (HWINDOW w = FindWindow(sdlId)) return w;
    // Keys pressed before the window manager gave us focus carry no window.
    return g_windows.empty() ? nullptr : g_windows.front();
}

void TranslateWindowEvent(const SDL_WindowEvent& e)
{
    HWINDOW w = FindWindow(e.windowID);
    if (!w) return;
    switch (e.event)
    {
    case SDL_WINDOWEVENT_CLOSE: Push(w, WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    {
        uint32_t flags = SDL_GetWindowFlags(w->sdl);
        WPARAM kind = (flags & SDL_WINDOW_MAXIMIZED) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        Push(w, WM_SIZING, WMSZ_BOTTOMRIGHT, 0);
        Push(w, WM_SIZE, kind, MAKELPARAM(e.data1, e.data2));
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED: Push(w, WM_SIZE, SIZE_MINIMIZED, 0); break;
    case SDL_WINDOWEVENT_MOVED: Push(w, WM_MOVE, 0, MAKELPARAM(e.data1, e.data2)); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: Push(w, WM_ACTIVATE, WA_ACTIVE, 0); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: Push(w, WM_ACTIVATE, WA_INACTIVE, 0); break;
    case SDL_WINDOWEVENT_EXPOSED: Push(w, WM_PAINT, 0, 0); break;
    case SDL_WINDOWEVENT_LEAVE: Push(w, WM_MOUSELEAVE, 0, 0); break;
    }
}

uint32_t ButtonBit(uint8_t button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT: return MK_LBUTTON;
    case SDL_BUTTON_RIGHT: return MK_RBUTTON;
    case SDL_BUTTON_MIDDLE: return MK_MBUTTON;
    }
    return 0;
}

void TranslateButton(const SDL_MouseButtonEvent& e)
{
    HWINDOW w = FindWindow(e.windowID);
    uint32_t bit = ButtonBit(e.button);
    if (!w || !bit) return;
    uint32_t base = bit == MK_LBUTTON ? WM_LBUTTONDOWN : bit == MK_RBUTTON ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    uint32_t message;
    if (e.type == SDL_MOUSEBUTTONDOWN)
    {
        g_mouseButtons |= bit;
        // Every second click of a series is a double click, as on the
        // desktop the engine was written for (down, dblclk, down, dblclk...).
        message = (e.clicks >= 2 && e.clicks % 2 == 0) ? base + 2 : base;
    }
    else
    {
        g_mouseButtons &= ~bit;
        message = base + 1;
    }
    Push(w, message, KeyState(), MAKELPARAM(e.x, e.y));
}

void TranslateWheel(const SDL_MouseWheelEvent& e)
{
    HWINDOW w = FindWindow(e.windowID);
    if (!w || e.y == 0) return;
    int delta = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
    // Wheel messages carry the pointer in screen coordinates.
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w->sdl, &wx, &wy);
    WPARAM wParam = (WPARAM)(KeyState() & 0xFFFF) | ((WPARAM)(uint16_t)(int16_t)(delta * WHEEL_DELTA) << 16);
    Push(w, WM_MOUSEWHEEL, wParam, MAKELPARAM(wx + e.mouseX, wy + e.mouseY));
}

void TranslateText(const SDL_TextInputEvent& e)
{
    HWINDOW w = FocusWindow(e.windowID);
    if (!w) return;
    // Alt+key is a menu accelerator on the desktop, not typed text.
    if ((g_lastKeyMod & KMOD_ALT) && !(g_lastKeyMod & KMOD_CTRL)) return;
    // A two-byte character arrives as two WM_CHAR, lead byte first.
    std::string text = ToCP950(e.text);
    for (unsigned char c : text) Push(w, WM_CHAR, c, 1);
}

void TranslateDrop(const SDL_DropEvent& e)
{
    switch (e.type)
    {
    case SDL_DROPBEGIN:
        delete g_pendingDrop;
        g_pendingDrop = new Drop;
        g_pendingDrop->window = FindWindow(e.windowID);
        break;
    case SDL_DROPFILE:
        if (!g_pendingDrop)
        {
            g_pendingDrop = new Drop;
            g_pendingDrop->window = FindWindow(e.windowID);
        }
        if (e.file)
        {
            g_pendingDrop->paths.push_back(ToCP950(e.file));
            g_pendingDrop->names.push_back(e.file);
        }
        break;
    case SDL_DROPCOMPLETE:
    {
        Drop* drop = g_pendingDrop;
        g_pendingDrop = nullptr;
        if (!drop) break;
        HWINDOW w = drop->window ? drop->window : FindWindow(e.windowID);
        if (!w || !w->acceptFiles || drop->paths.empty())
        {
            delete drop;
            break;
        }
        // The handle of the previous drop dies with the next one.
        delete g_currentDrop;
        g_currentDrop = drop;
        Push(w, WM_DROPFILES, (WPARAM)drop, 0);
        break;
    }
    }
}

void Translate(const SDL_Event& e)
{
    switch (e.type)
    {
    case SDL_QUIT:
        // Only a signal (Ctrl+C, kill) gets here: closing a window comes as
        // its window event. Ask the program to close as if by the user.
        if (!g_windows.empty())
            Push(g_windows.front(), WM_CLOSE, 0, 0);
        else
            plat::PostQuit(0);
        break;
    case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (HWINDOW w = FocusWindow(e.key.windowID)) TranslateKey(w, e.key);
        break;
    case SDL_TEXTINPUT: TranslateText(e.text); break;
    case SDL_MOUSEMOTION:
        if (HWINDOW w = FindWindow(e.motion.windowID))
            Push(w, WM_MOUSEMOVE, KeyState(), MAKELPARAM(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: TranslateButton(e.button); break;
    case SDL_MOUSEWHEEL: TranslateWheel(e.wheel); break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE:
        TranslateDrop(e.drop);
        if (e.type == SDL_DROPFILE) SDL_free(e.drop.file);
        break;
    case SDL_DROPTEXT: SDL_free(e.drop.file); break;
    }
}

// ---- [SECTION] timers (delivery) --------------------------------------------

bool NextTimer(nqMessage* msg)
{
    if (g_timers.empty()) return false;
    uint64_t now = plat::QueryCounter();
    Timer* due = nullptr;
    for (Timer& t : g_timers)
        if (t.due <= now && (!due || t.due < due->due)) due = &t;
    if (!due) return false;
    // The next one is counted from now: a late timer fires once, not in a
    // burst, so at most one WM_TIMER per timer is ever pending.
    due->due = now + (uint64_t)due->ms * 1000000ull;
    *msg = nqMessage{due->window, WM_TIMER, due->id, (LPARAM)(uintptr_t)due->proc};
    return true;
}

} // namespace

namespace plat
{

bool PeekMessage(nqMessage* msg)
{
    if (!msg) return false;
    if (g_queue.empty() && g_quitPosted)
    {
        g_quitPosted = false;
        *msg = nqMessage{nullptr, WM_QUIT, (WPARAM)g_quitCode, 0};
        return true;
    }
    if (g_queue.empty() && g_inited)
    {
        SDL_Event e;
        while (g_queue.empty() && SDL_PollEvent(&e)) Translate(e);
    }
    if (!g_queue.empty())
    {
        *msg = g_queue.front();
        g_queue.pop_front();
        return true;
    }
    return NextTimer(msg);
}

void PostMessage(HWINDOW w, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    Push(w, message, wParam, lParam);
}

void PostQuit(int code)
{
    g_quitPosted = true;
    g_quitCode = code;
}

// ---- [SECTION] dropped files ------------------------------------------------

uint32_t DragQueryFile(WPARAM drop, uint32_t index, char* buf, uint32_t size)
{
    Drop* d = (Drop*)drop;
    if (!d || d != g_currentDrop) return 0;
    if (index == 0xFFFFFFFFu) return (uint32_t)d->paths.size();
    if (index >= d->paths.size()) return 0;
    const std::string& path = d->paths[index];
    if (!buf) return (uint32_t)path.size();
    if (size == 0) return 0;
    // Cut to fit, but never between the two bytes of a character.
    size_t len = 0;
    while (len < path.size())
    {
        size_t step = ((unsigned char)path[len] >= 0x80 && len + 1 < path.size()) ? 2 : 1;
        if (len + step > size - 1) break;
        len += step;
    }
    memcpy(buf, path.data(), len);
    buf[len] = 0;
    return (uint32_t)len;
}

const char* DragPath(WPARAM drop, uint32_t index)
{
    Drop* d = (Drop*)drop;
    if (!d || d != g_currentDrop || index >= d->paths.size()) return nullptr;
    return d->paths[index].c_str();
}

const char* DragFileName(WPARAM drop, uint32_t index)
{
    Drop* d = (Drop*)drop;
    if (!d || d != g_currentDrop || index >= d->names.size()) return nullptr;
    return d->names[index].c_str();
}

void DragFinish(WPARAM drop)
{
    Drop* d = (Drop*)drop;
    if (!d || d != g_currentDrop) return;
    delete g_currentDrop;
    g_currentDrop = nullptr;
}

// ---- [SECTION] timers -------------------------------------------------------

void SetTimer(HWINDOW w, uintptr_t id, uint32_t ms, nqTimerProc proc)
{
    // Like the desktop's timers, nothing fires faster than every 10 ms; a
    // 0 ms timer would otherwise starve the frames, which run only when no
    // message is pending.
    if (ms < 10) ms = 10;
    uint64_t due = QueryCounter() + (uint64_t)ms * 1000000ull;
    for (Timer& t : g_timers)
    {
        if (t.window == w && t.id == id)
        {
            t.ms = ms;
            t.proc = proc;
            t.due = due;
            return;
        }
    }
    g_timers.push_back(Timer{w, id, ms, proc, due});
}

void KillTimer(HWINDOW w, uintptr_t id)
{
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(),
                                  [w, id](const Timer& t) { return t.window == w && t.id == id; }),
                   g_timers.end());
}

// ---- [SECTION] message boxes ------------------------------------------------

int MessageBox(HWINDOW owner, const char* text, const char* title, uint32_t flags)
{
    std::string utf8Text = ToUTF8(text ? text : "");
    std::string utf8Title = ToUTF8(title ? title : "");
    uint32_t buttons = flags & 0x0F;
    // Without a box the answer is the first button, as pressing Enter on
    // the box would give.
    int fallback = buttons == MB_YESNO ? IDYES : IDOK;
    const char* quiet = getenv("NQ_NO_MSGBOX");
    if (!(quiet && *quiet) && !g_headless && Init())
    {
        uint32_t icon = flags & 0xF0;
        SDL_MessageBoxData data;
        memset(&data, 0, sizeof(data));
        data.flags = icon == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
                   : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                            : SDL_MESSAGEBOX_INFORMATION;
        data.window = Live(owner) ? owner->sdl : nullptr;
        data.title = utf8Title.c_str();
        data.message = utf8Text.c_str();
        SDL_MessageBoxButtonData choice[2];
        memset(choice, 0, sizeof(choice));
        if (buttons == MB_YESNO)
        {
            choice[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"};
            choice[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"};
            data.numbuttons = 2;
        }
        else if (buttons == MB_OKCANCEL)
        {
            choice[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
            choice[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"};
            data.numbuttons = 2;
        }
        else
        {
            choice[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                         IDOK, "OK"};
            data.numbuttons = 1;
        }
        data.buttons = choice;
        int pressed = 0;
        if (SDL_ShowMessageBox(&data, &pressed) == 0)
            return pressed > 0 ? pressed : (buttons == MB_YESNO ? IDNO : buttons == MB_OKCANCEL ? IDCANCEL : IDOK);
    }
    fprintf(stderr, "%s: %s\n", utf8Title.c_str(), utf8Text.c_str());
    return fallback;
}

// ---- [SECTION] cursors ------------------------------------------------------

namespace
{

void ApplyCursorVisibility()
{
    if (g_inited) SDL_ShowCursor(g_cursorCount >= 0 && !g_cursorHiddenBySet ? SDL_ENABLE : SDL_DISABLE);
}

// RGBA pixels of a PNG file through libpng's simplified reader.
SDL_Surface* LoadPNG(FILE* f)
{
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, f)) return nullptr;
    image.format = PNG_FORMAT_RGBA;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s)
    {
        png_image_free(&image);
        return nullptr;
    }
    if (!png_image_finish_read(&image, nullptr, s->pixels, s->pitch, nullptr))
    {
        SDL_FreeSurface(s);
        return nullptr;
    }
    return s;
}

} // namespace

HCURSORP LoadSystemCursor(int id)
{
    if (!Init()) return nullptr;
    SDL_SystemCursor sc;
    switch (id)
    {
    case IDC_IBEAM: sc = SDL_SYSTEM_CURSOR_IBEAM; break;
    case IDC_WAIT: sc = SDL_SYSTEM_CURSOR_WAIT; break;
    case IDC_CROSS: sc = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
    case IDC_SIZENWSE: sc = SDL_SYSTEM_CURSOR_SIZENWSE; break;
    case IDC_SIZENESW: sc = SDL_SYSTEM_CURSOR_SIZENESW; break;
    case IDC_SIZEWE: sc = SDL_SYSTEM_CURSOR_SIZEWE; break;
    case IDC_SIZENS: sc = SDL_SYSTEM_CURSOR_SIZENS; break;
    case IDC_SIZEALL: sc = SDL_SYSTEM_CURSOR_SIZEALL; break;
    case IDC_NO: sc = SDL_SYSTEM_CURSOR_NO; break;
    case IDC_HAND: sc = SDL_SYSTEM_CURSOR_HAND; break;
    default: sc = SDL_SYSTEM_CURSOR_ARROW; break;
    }
    if (!g_systemCursors[sc])
    {
        SDL_Cursor* c = SDL_CreateSystemCursor(sc);
        if (!c) return nullptr;
        g_systemCursors[sc] = new nqPlatCursor;
        g_systemCursors[sc]->cursor = c;
        g_systemCursors[sc]->shared = true;
    }
    return g_systemCursors[sc];
}

HCURSORP LoadCursorFile(const char* path)
{
    if (!path || !Init()) return nullptr;
    const char* dot = strrchr(path, '.');
    std::string ext = dot ? dot + 1 : "";
    for (char& c : ext) c = (char)tolower((unsigned char)c);
    // Opened through OpenFile so the name resolves as every data file does.
    FILE* f = OpenFile(path, "rb");
    if (!f)
    {
        fprintf(stderr, "LoadCursorFile: cannot open %s\n", path);
        return nullptr;
    }
    SDL_Surface* s = nullptr;
    if (ext == "bmp")
        s = SDL_LoadBMP_RW(SDL_RWFromFP(f, SDL_TRUE), 1); // closes f
    else
    {
        if (ext == "png") s = LoadPNG(f);
        fclose(f);
    }
    if (!s)
    {
        fprintf(stderr, "LoadCursorFile: %s is not a BMP or PNG cursor image\n", path);
        return nullptr;
    }
    SDL_Cursor* c = SDL_CreateColorCursor(s, 0, 0);
    SDL_FreeSurface(s);
    if (!c) return nullptr;
    nqPlatCursor* cursor = new nqPlatCursor;
    cursor->cursor = c;
    return cursor;
}

void DestroyCursor(HCURSORP c)
{
    if (!c || c->shared) return;
    if (SDL_GetCursor() == c->cursor) SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_FreeCursor(c->cursor);
    delete c;
}

void SetCursor(HCURSORP c)
{
    g_cursorHiddenBySet = c == nullptr;
    if (c && g_inited) SDL_SetCursor(c->cursor);
    ApplyCursorVisibility();
}

int ShowCursor(bool show)
{
    g_cursorCount += show ? 1 : -1;
    ApplyCursorVisibility();
    return g_cursorCount;
}

void ClipCursor(HWINDOW w, const nqRect* r)
{
    if (!Live(w)) return;
    if (!r)
    {
        SDL_SetWindowMouseRect(w->sdl, nullptr);
        SDL_SetWindowGrab(w->sdl, SDL_FALSE);
        return;
    }
    SDL_Rect rect = {r->left, r->top, r->right - r->left, r->bottom - r->top};
    // Without pointer barriers (XFixes) the best we can do is the window.
    if (SDL_SetWindowMouseRect(w->sdl, &rect) != 0) SDL_SetWindowGrab(w->sdl, SDL_TRUE);
}

void GetCursorPos(HWINDOW w, int* x, int* y)
{
    int gx = 0, gy = 0, wx = 0, wy = 0;
    if (g_inited) SDL_GetGlobalMouseState(&gx, &gy);
    if (Live(w)) SDL_GetWindowPosition(w->sdl, &wx, &wy);
    if (x) *x = gx - wx;
    if (y) *y = gy - wy;
}

// ---- [SECTION] clipboard and text input -------------------------------------

char* GetClipboardText()
{
    if (!Init() || !SDL_HasClipboardText()) return nullptr;
    char* utf8 = SDL_GetClipboardText();
    if (!utf8) return nullptr;
    std::string text = ToCP950(utf8);
    SDL_free(utf8);
    if (text.empty()) return nullptr;
    char* out = new char[text.size() + 1];
    memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

bool SetClipboardText(const char* text)
{
    if (!text || !Init()) return false;
    return SDL_SetClipboardText(ToUTF8(text).c_str()) == 0;
}

void SetTextInputRect(const nqRect* composition)
{
    if (!composition) return;
    g_textRect = *composition;
    g_hasTextRect = true;
    if (!g_inited) return;
    SDL_Rect rect = {composition->left, composition->top, composition->right - composition->left,
                     composition->bottom - composition->top};
    SDL_SetTextInputRect(&rect);
}

bool GetTextInputRect(nqRect* composition)
{
    if (!g_hasTextRect) return false;
    if (composition) *composition = g_textRect;
    return true;
}

void StartTextInput(HWINDOW w, const nqRect* composition)
{
    if (!g_inited) return;
    SetTextInputRect(composition);
    if (!g_textInput) SDL_StartTextInput();
    g_textInput = true;
}

void StopTextInput()
{
    if (g_inited && g_textInput) SDL_StopTextInput();
    g_textInput = false;
}

bool IsTextInputActive()
{
    return g_textInput;
}

// ---- [SECTION] OpenGL -------------------------------------------------------

HGLCONTEXT CreateGLContext(HWINDOW w)
{
    if (!Live(w)) return nullptr;
    SetGLAttributes(w->colorBits, w->depthBits, w->stencilBits);
    SDL_GLContext ctx = SDL_GL_CreateContext(w->sdl);
    if (!ctx)
    {
        fprintf(stderr, "Platform: OpenGL context creation failed: %s\n", SDL_GetError());
        return nullptr;
    }
    if (SDL_GL_MakeCurrent(w->sdl, ctx) != 0)
    {
        SDL_GL_DeleteContext(ctx);
        return nullptr;
    }
    return ctx;
}

bool MakeCurrent(HWINDOW w, HGLCONTEXT ctx)
{
    if (!g_inited) return false;
    if (w && !Live(w)) return false;
    return SDL_GL_MakeCurrent(w ? w->sdl : nullptr, ctx) == 0;
}

HGLCONTEXT GetCurrentContext()
{
    return g_inited ? SDL_GL_GetCurrentContext() : nullptr;
}

void DeleteGLContext(HGLCONTEXT ctx)
{
    if (ctx) SDL_GL_DeleteContext(ctx);
}

void SwapBuffers(HWINDOW w)
{
    if (Live(w)) SDL_GL_SwapWindow(w->sdl);
}

void* GetProcAddress(const char* name)
{
    return name && g_inited ? SDL_GL_GetProcAddress(name) : nullptr;
}

bool SetSwapInterval(int interval)
{
    return g_inited && SDL_GL_SetSwapInterval(interval) == 0;
}

const char* LastError()
{
    return SDL_GetError();
}

} // namespace plat
