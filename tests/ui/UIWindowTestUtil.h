// A real engine window with an OpenGL device and one UI manager, driven by
// real input (xdotool) through the platform layer and the message loop, as
// the program runs. Tests that type or click hold the display's input lock
// so that two test programs never share the pointer and the keyboard.
#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "engine/app/IFace.h"
#include "engine/app/MsgMgr.h"
#include "engine/render/GLRDev.h"
#include "tests/ui/UITestUtil.h"

namespace uitest
{
inline std::string Output(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buffer[256];
    size_t n;
    while (p && (n = fread(buffer, 1, sizeof(buffer), p)) > 0)
        out.append(buffer, n);
    if (p) pclose(p);
    return out;
}

// The X window id (for xdotool) of this program's window titled `title`,
// straight from SDL: a search of the screen by name may come too early
// under load or find another program's window.
inline std::string XWindowOf(const std::string& title)
{
    for (uint32_t id = 1; id < 1000; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id))
        {
            const char* name = SDL_GetWindowTitle(w);
            if (!name || title != name) continue;
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11)
                return std::to_string((unsigned long)info.info.x11.window);
        }
    return "";
}

// True when the pointer rests at (x, y) of the program's window.
inline bool PointerRestsAt(int x, int y)
{
    int cx = -1, cy = -1;
    plat::GetCursorPos(g_iface.m_app.m_hwnd, &cx, &cy);
    return cx == x && cy == y;
}

// How long a test waits for what it expects before it gives up: long enough
// for a machine at a load of 10 or more, never a limit on speed.
constexpr std::chrono::seconds kPatience{60};

// Waits for what real input causes, however busy the machine: xdotool
// returns once the display server has the events, and the window gets them
// some time later. A test arms the watch with the message it expects (and
// how many of them, or for a move where it lands), sends the input, then
// runs its loop until they came.
struct InputWatch
{
    uint32_t awaited = 0;
    int needed = 0, seen = 0;
    int awaitX = 0, awaitY = 0;
    int pointerX = -1, pointerY = -1; // where the last move landed

    void Arm(uint32_t message, int count = 1, int x = 0, int y = 0)
    {
        awaited = message, needed = count, seen = 0, awaitX = x, awaitY = y;
    }
    void Saw(const nqMessage& msg)
    {
        bool move = msg.message == WM_MOUSEMOVE;
        if (move) pointerX = PointerX(msg.lParam), pointerY = PointerY(msg.lParam);
        // A press soon after another near it comes as a double click.
        uint32_t message = msg.message;
        if (awaited == WM_LBUTTONDOWN && message == WM_LBUTTONDBLCLK) message = WM_LBUTTONDOWN;
        if (awaited == WM_RBUTTONDOWN && message == WM_RBUTTONDBLCLK) message = WM_RBUTTONDOWN;
        if (message == awaited && (!move || (pointerX == awaitX && pointerY == awaitY))) seen++;
    }
    bool Arrived() const { return awaited == 0 || seen >= needed; }
    // Runs `frame` (one loop step) until the messages came or the patience ran out.
    template <typename F> bool Wait(F frame)
    {
        auto start = std::chrono::steady_clock::now();
        while (!Arrived() && std::chrono::steady_clock::now() - start < kPatience)
            frame();
        bool arrived = Arrived();
        awaited = 0;
        return arrived;
    }
    // Words of an xdotool key list ("ctrl+a End"): each ends in a key release.
    static int Keys(const std::string& keys)
    {
        int n = 0;
        for (size_t i = 0; i < keys.size(); i++)
            n += keys[i] != ' ' && (i == 0 || keys[i - 1] == ' ');
        return n;
    }
};

class UIWindowTest : public ::testing::Test
{
  protected:
    nqUIMgr* m_ui = nullptr;
    std::string m_xid;
    int m_lock = -1;
    InputWatch m_watch;

    void SetUp() override
    {
        const char* display = getenv("DISPLAY");
        if (!display) GTEST_SKIP() << "no display";
        setenv("NQ_NO_MSGBOX", "1", 1);
        std::string lockName = std::string("/tmp/nq-input-") + display + ".lock";
        m_lock = open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lock >= 0) flock(m_lock, LOCK_EX);
        static std::string s_title;
        s_title = "nq widgets " + std::to_string(getpid());
        ASSERT_TRUE(g_iface.Init(s_title.c_str(), 800, 600, 32, false, 24, 8));
        ASSERT_TRUE(g_iface.SetDevice(new GLRDev()));
        m_ui = new nqUIMgr();
        m_ui->Init();
        m_xid = XWindowOf(s_title);
        ASSERT_FALSE(m_xid.empty()) << "no X window behind " << s_title;
        Xdo("windowfocus --sync " + m_xid);
        Pump(3);
    }

    void TearDown() override
    {
        delete m_ui;
        m_ui = nullptr;
        g_iface.Shutdown();
        if (m_lock >= 0) close(m_lock);
    }

    void Frame()
    {
        m_ui->Update(0.016f);
        g_device->Clear(3);
        g_device->BeginScene();
        g_iface.Set2D();
        m_ui->Draw();
        g_device->EndScene();
        g_device->Present();
    }

    // Handles every pending message, then draws; `frames` times.
    void Pump(int frames)
    {
        for (int i = 0; i < frames;)
        {
            nqMessage msg;
            if (plat::PeekMessage(&msg))
            {
                m_watch.Saw(msg);
                g_iface.m_app.HandleMessage(msg);
            }
            else
            {
                Frame();
                i++;
            }
        }
    }

    void Xdo(const std::string& args) { ASSERT_EQ(0, system(("xdotool " + args).c_str())) << args; }
    // Real input, then the loop runs until the armed messages came, and a
    // few frames after them.
    void Send(const std::string& args, uint32_t message, int count = 1, int x = 0, int y = 0)
    {
        m_watch.Arm(message, count, x, y);
        Xdo(args);
        EXPECT_TRUE(m_watch.Wait([&] { Pump(1); })) << "xdotool " << args << ": " << m_watch.seen << " of "
                                                    << count << " messages " << message << " came";
        Pump(3);
    }
    void Key(const std::string& keys) { Send("key --delay 30 " + keys, WM_KEYUP, InputWatch::Keys(keys)); }
    // ASCII text: one character message a character.
    void Type(const std::string& text) { Send("type --delay 30 '" + text + "'", WM_CHAR, (int)text.size()); }
    void MoveTo(float x, float y)
    {
        int ix = (int)x, iy = (int)y;
        if (ix == m_watch.pointerX && iy == m_watch.pointerY) return Pump(2); // already there: no motion comes
        // Left there by an earlier test, unseen by this window: a step
        // aside first, so that the move there comes as a message.
        if (PointerRestsAt(ix, iy))
            Send("mousemove --window " + m_xid + " " + std::to_string(ix + 1) + " " + std::to_string(iy), WM_MOUSEMOVE,
                 1, ix + 1, iy);
        Send("mousemove --window " + m_xid + " " + std::to_string(ix) + " " + std::to_string(iy), WM_MOUSEMOVE, 1,
             ix, iy);
    }
    void ClickAt(float x, float y)
    {
        MoveTo(x, y);
        Send("click 1", WM_LBUTTONUP);
    }
    void ClickWindow(const char* name)
    {
        nqUIWin* w = Get<nqUIWin>(*m_ui, name);
        ASSERT_NE(w, nullptr) << name;
        NQUIRECT r = w->GetWindowRect();
        ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    // The clipboard as another program reads it: the loop keeps running
    // meanwhile, since this program serves the selection it owns.
    std::string ReadClipboard()
    {
        std::string out;
        std::atomic<bool> done{false};
        std::thread reader([&] {
            out = Output("timeout 60 xclip -o -selection clipboard 2>/dev/null");
            done = true;
        });
        while (!done)
            Pump(1);
        reader.join();
        return out;
    }
    void WriteClipboard(const std::string& utf8)
    {
        ASSERT_EQ(0, system(("printf '%s' '" + utf8 + "' | xclip -selection clipboard -i >/dev/null 2>&1").c_str()));
    }
};
} // namespace uitest
