// Windows and the message queue under a real X server: real key presses and
// clicks injected with xdotool, a window-manager close request sent as the
// window manager would, and SDL events pushed directly for the cases no
// injector can produce (key repeat, wheel, text in Chinese, dropped files).
// Skipped without a display.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

#ifdef NQ_HAVE_X11
#include <X11/Xlib.h>
#endif

#include "engine/platform/Platform.h"

namespace
{

// "中文" in the title; the process id keeps parallel test processes apart.
const std::string kTitleCP950 = "nq \xA4\xA4\xA4\xE5 window " + std::to_string(getpid());
const std::string kTitleUTF8 = "nq \xE4\xB8\xAD\xE6\x96\x87 window " + std::to_string(getpid());

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r"))
    {
        char buf[256];
        while (fgets(buf, sizeof(buf), p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Takes messages until `done` says so or a generous deadline passes (the
// deadline only stops a broken test from hanging; nothing asserts on time).
std::vector<nqMessage> Pump(const std::function<bool(const std::vector<nqMessage>&)>& done,
                            const std::function<bool(const nqMessage&)>& keep)
{
    std::vector<nqMessage> got;
    uint32_t start = plat::TickCount();
    while (!done(got) && plat::TickCount() - start < 60000)
    {
        nqMessage m;
        if (plat::PeekMessage(&m))
        {
            if (keep(m)) got.push_back(m);
        }
        else
            SDL_Delay(2);
    }
    return got;
}

// Everything pending now, without waiting for more.
void Drain()
{
    nqMessage m;
    uint32_t start = plat::TickCount();
    while (plat::TickCount() - start < 300)
        if (!plat::PeekMessage(&m)) SDL_Delay(5);
}

class PlatformWindow : public testing::Test
{
protected:
    HWINDOW m_window = nullptr;
    // Set only when SDL reports an X11 backend; it stays empty otherwise, and Focus and the close
    // test refuse to run without it.
    std::string m_xid; // X window id, for xdotool
    int m_lock = -1;   // keyboard and pointer are shared by every test on the display

    void SetUp() override
    {
        const char* display = getenv("DISPLAY");
        // GTEST_SKIP here still lets TearDown run, which is why TearDown checks m_window and
        // m_lock before using them.
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        setenv("NQ_NO_MSGBOX", "1", 1);
        // The lock is named after the display, so tests on different displays never wait for each
        // other while tests sharing one take turns.
        std::string lockName = std::string("/tmp/nq-input-") + display + ".lock";
        m_lock = open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // The exclusive lock is held until TearDown closes the descriptor; if the file cannot be
        // opened the test goes on unlocked.
        if (m_lock >= 0) flock(m_lock, LOCK_EX);
        if (!plat::Init()) GTEST_SKIP() << "no video: " << plat::LastError();
        plat::WindowDesc desc;
        desc.title = kTitleCP950.c_str();
        m_window = plat::CreateWindow(desc);
        ASSERT_NE(nullptr, m_window) << plat::LastError();
        // Throws away whatever the creation queued (shown, exposed, focus), so the first Pump of a
        // test sees only what that test caused.
        Drain();
        // The X window behind it, straight from SDL: searching the screen by
        // name (a name that is not ASCII) failed now and then.
        SDL_SysWMinfo info;
        // SDL_GetWindowWMInfo fails unless info.version has been filled in first.
        SDL_VERSION(&info.version);
        SDL_Window* sdl = SDL_GetWindowFromID(SdlId());
        if (sdl && SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11)
            m_xid = std::to_string((unsigned long)info.info.x11.window);
    }

    void TearDown() override
    {
        if (m_window) plat::DestroyWindow(m_window);
        plat::Quit();
        if (m_lock >= 0) close(m_lock);
    }

    // Finds the window by its UTF-8 title among ids 1 to 999; 0 means not found, which
    // PushedEventsPackLikeTheDesktop asserts against.
    uint32_t SdlId()
    {
        for (uint32_t id = 1; id < 1000; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id))
                if (kTitleUTF8 == SDL_GetWindowTitle(w)) return id;
        return 0;
    }

    void Focus()
    {
        ASSERT_FALSE(m_xid.empty()) << "xdotool could not find the window";
        // --sync makes xdotool wait until the window really has focus, so keys sent right after
        // cannot land elsewhere.
        ASSERT_EQ(0, system(("xdotool windowfocus --sync " + m_xid).c_str()));
        Drain();
    }
};

bool IsKey(const nqMessage& m)
{
    return m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP;
}

bool IsButton(const nqMessage& m)
{
    // The range takes in WM_MOUSEMOVE too, which is why the click test filters moves out
    // separately.
    return m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONDBLCLK;
}

} // namespace

TEST_F(PlatformWindow, CreatedCentredWithClientSizeAndTitle)
{
    // With an 800x600 client on a 1920x1080 desktop, the expected position is ((1920-800)/2,
    // (1080-600)/2) = (560, 240).
    int w = 0, h = 0, x = 0, y = 0, dw = 0, dh = 0;
    plat::GetClientSize(m_window, &w, &h);
    EXPECT_EQ(800, w);
    EXPECT_EQ(600, h);
    plat::GetDesktopSize(&dw, &dh);
    plat::GetWindowPos(m_window, &x, &y);
    EXPECT_EQ((dw - 800) / 2, x);
    EXPECT_EQ((dh - 600) / 2, y);
    EXPECT_EQ(32, plat::GetDesktopBits());
    // The code page 950 title reached the X server as UTF-8.
    EXPECT_FALSE(m_xid.empty());
    EXPECT_EQ(kTitleUTF8, Output("xdotool getwindowname " + m_xid));

    EXPECT_TRUE(plat::IsWindow(m_window));
    // A second destroy of the same handle must report false; m_window is cleared afterwards so
    // TearDown does not destroy it a third time.
    EXPECT_TRUE(plat::DestroyWindow(m_window));
    EXPECT_FALSE(plat::IsWindow(m_window));
    EXPECT_FALSE(plat::DestroyWindow(m_window));
    m_window = nullptr;
}

TEST_F(PlatformWindow, RealKeysGiveVirtualKeysAndCharacters)
{
    Focus();
    // Each press gives a key-down, possibly a character, then a key-up; the expected lParam of a
    // key-up is its key-down value with 0xC0 in the top byte, and 0x20 in the top byte appears
    // only while alt is held.
    struct Expected
    {
        uint32_t message;
        WPARAM wParam;
        uint32_t lParam;
    };
    struct Case
    {
        const char* keys;
        std::vector<Expected> messages;
    } cases[] = {
        {"a", {{WM_KEYDOWN, 'A', 0x001E0001}, {WM_CHAR, 'a', 0}, {WM_KEYUP, 'A', 0xC01E0001}}},
        {"Left", {{WM_KEYDOWN, VK_LEFT, 0x014B0001}, {WM_KEYUP, VK_LEFT, 0xC14B0001}}},
        {"F5", {{WM_KEYDOWN, VK_F1 + 4, 0x003F0001}, {WM_KEYUP, VK_F1 + 4, 0xC03F0001}}},
        {"7", {{WM_KEYDOWN, '7', 0x00080001}, {WM_CHAR, '7', 0}, {WM_KEYUP, '7', 0xC0080001}}},
        {"Return", {{WM_KEYDOWN, VK_RETURN, 0x001C0001}, {WM_CHAR, 13, 0}, {WM_KEYUP, VK_RETURN, 0xC01C0001}}},
        {"keydown ctrl key c keyup ctrl",
         {{WM_KEYDOWN, VK_CONTROL, 0x001D0001},
          {WM_KEYDOWN, 'C', 0x002E0001},
          {WM_CHAR, 3, 0},
          {WM_KEYUP, 'C', 0xC02E0001},
          {WM_KEYUP, VK_CONTROL, 0xC01D0001}}},
        {"keydown alt key x keyup alt",
         {{WM_SYSKEYDOWN, VK_MENU, 0x20380001},
          {WM_SYSKEYDOWN, 'X', 0x202D0001},
          {WM_SYSKEYUP, 'X', 0xE02D0001},
          {WM_SYSKEYUP, VK_MENU, 0xC0380001}}},
    };
    // Without text input a letter gives its keys and no character.
    ASSERT_FALSE(plat::IsTextInputActive());
    // Text input is still off here, so only the two key messages may arrive; StartTextInput below
    // is what lets letters also produce WM_CHAR.
    ASSERT_EQ(0, system("xdotool key a"));
    std::vector<nqMessage> plain = Pump([](const std::vector<nqMessage>& v) { return v.size() >= 2; },
                                        [](const nqMessage& m) { return IsKey(m) || m.message == WM_CHAR; });
    ASSERT_EQ(2u, plain.size());
    EXPECT_EQ((uint32_t)WM_KEYDOWN, plain[0].message);
    EXPECT_EQ((uint32_t)WM_KEYUP, plain[1].message);
    Drain();
    plat::StartTextInput(m_window, nullptr);
    for (const Case& c : cases)
    {
        // A case with a space is already a full xdotool command sequence (keydown, key, keyup); a
        // single key name gets "key " in front of it.
        ASSERT_EQ(0, system((std::string("xdotool ") + (strchr(c.keys, ' ') ? "" : "key ") + c.keys).c_str()));
        size_t want = c.messages.size();
        std::vector<nqMessage> got = Pump([want](const std::vector<nqMessage>& v) { return v.size() >= want; },
                                          [](const nqMessage& m) { return IsKey(m) || m.message == WM_CHAR; });
        ASSERT_EQ(want, got.size()) << c.keys;
        for (size_t i = 0; i < want; ++i)
        {
            const Expected& e = c.messages[i];
            EXPECT_EQ(m_window, got[i].hwnd);
            EXPECT_EQ(e.message, got[i].message) << c.keys << " #" << i;
            EXPECT_EQ(e.wParam, got[i].wParam) << c.keys << " #" << i;
            // The lParam of WM_CHAR is not compared; every expected entry for it is just 0.
            if (e.message != WM_CHAR)
            {
                EXPECT_EQ(e.lParam, (uint32_t)got[i].lParam) << std::hex << c.keys << " #" << i;
            }
        }
        Drain();
    }
}

TEST_F(PlatformWindow, RealClicksGiveButtonMessages)
{
    Focus();
    // --window makes 100 50 relative to the window, and those are the client coordinates the
    // button messages must carry in lParam.
    ASSERT_EQ(0, system(("xdotool mousemove --sync --window " + m_xid + " 100 50").c_str()));
    ASSERT_EQ(0, system("xdotool click 1"));
    // Two right clicks 60 ms apart: the second press must arrive as WM_RBUTTONDBLCLK instead of
    // another WM_RBUTTONDOWN.
    ASSERT_EQ(0, system("xdotool click --repeat 2 --delay 60 3"));
    struct Expected
    {
        uint32_t message;
        WPARAM wParam;
    } expected[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON}, {WM_LBUTTONUP, 0},
        {WM_RBUTTONDOWN, MK_RBUTTON}, {WM_RBUTTONUP, 0},
        {WM_RBUTTONDBLCLK, MK_RBUTTON}, {WM_RBUTTONUP, 0},
    };
    std::vector<nqMessage> got = Pump([](const std::vector<nqMessage>& v) { return v.size() >= 6; },
                                      [](const nqMessage& m) { return IsButton(m) && m.message != WM_MOUSEMOVE; });
    ASSERT_EQ(6u, got.size());
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(expected[i].message, got[i].message) << i;
        EXPECT_EQ(expected[i].wParam, got[i].wParam) << i;
        EXPECT_EQ(MAKELPARAM(100, 50), got[i].lParam) << i;
        EXPECT_EQ(m_window, got[i].hwnd);
    }
    ASSERT_EQ(0, system(("xdotool mousemove --sync --window " + m_xid + " 300 200").c_str()));
    // The pointer may report several intermediate moves, so the pump waits for the one at the
    // target rather than counting messages.
    got = Pump([](const std::vector<nqMessage>& v) { return !v.empty() && v.back().lParam == MAKELPARAM(300, 200); },
               [](const nqMessage& m) { return m.message == WM_MOUSEMOVE; });
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(MAKELPARAM(300, 200), got.back().lParam);
    EXPECT_EQ(0u, got.back().wParam);
}

#ifdef NQ_HAVE_X11
TEST_F(PlatformWindow, WindowManagerCloseGivesOneCloseThenQuit)
{
    ASSERT_FALSE(m_xid.empty());
    // What a window manager sends when the user clicks the close box.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, d);
    // m_xid was written in decimal by std::to_string, hence base 10 here.
    Window xw = (Window)strtoul(m_xid.c_str(), nullptr, 10);
    XEvent ev;
    memset(&ev, 0, sizeof(ev));
    ev.xclient.type = ClientMessage;
    ev.xclient.window = xw;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    // The event goes straight to the window with no event mask, the same way a window manager
    // delivers WM_DELETE_WINDOW.
    XSendEvent(d, xw, False, NoEventMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);

    auto closes = [](const nqMessage& m) { return m.message == WM_CLOSE || m.message == WM_QUIT; };
    std::vector<nqMessage> got = Pump([](const std::vector<nqMessage>& v) { return !v.empty(); }, closes);
    // Anything more (a second close, a quit) would follow at once.
    uint32_t start = plat::TickCount();
    nqMessage more;
    // After the first close has arrived, this keeps listening for another 300 ms, so that a second
    // close or a quit arriving straight after would be counted too.
    while (plat::TickCount() - start < 300)
    {
        if (!plat::PeekMessage(&more))
            SDL_Delay(5);
        else if (closes(more))
            got.push_back(more);
    }
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ((uint32_t)WM_CLOSE, got[0].message);
    EXPECT_EQ(m_window, got[0].hwnd);
    EXPECT_TRUE(plat::IsWindow(m_window)); // closing is the program's decision

    // PostQuit must queue WM_QUIT at once: the very next PeekMessage, without any waiting, has to
    // return it with the exit code in wParam.
    plat::PostQuit(3);
    nqMessage m;
    ASSERT_TRUE(plat::PeekMessage(&m));
    EXPECT_EQ((uint32_t)WM_QUIT, m.message);
    EXPECT_EQ(3u, m.wParam);
}
#endif

TEST_F(PlatformWindow, PushedEventsPackLikeTheDesktop)
{
    uint32_t id = SdlId();
    ASSERT_NE(0u, id);
    // ASSERT_EQ can be used inside the lambda only because it returns void; a failed push ends the
    // lambda, not the test.
    auto push = [](SDL_Event e) { ASSERT_EQ(1, SDL_PushEvent(&e)); };
    auto next = [](uint32_t message) {
        std::vector<nqMessage> got = Pump([](const std::vector<nqMessage>& v) { return !v.empty(); },
                                          [message](const nqMessage& m) { return m.message == message; });
        // When the deadline passes with nothing matching, a zeroed message is returned, so the
        // checks that follow fail on its fields instead of reading past an empty vector.
        return got.empty() ? nqMessage{nullptr, 0, 0, 0} : got[0];
    };

    // Auto-repeat: another key-down with "previously down" (bit 30).
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.state = SDL_PRESSED;
    e.key.repeat = 1;
    e.key.keysym.scancode = SDL_SCANCODE_DELETE;
    e.key.keysym.sym = SDLK_DELETE;
    push(e);
    nqMessage m = next(WM_KEYDOWN);
    EXPECT_EQ((WPARAM)VK_DELETE, m.wParam);
    EXPECT_EQ(0x41530001u, (uint32_t)m.lParam);

    // Text: a two-byte character comes as lead byte then trail byte.
    memset(&e, 0, sizeof(e));
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id;
    strcpy(e.text.text, "\xE4\xB8\xAD"); // 中
    push(e);
    std::vector<nqMessage> chars = Pump([](const std::vector<nqMessage>& v) { return v.size() >= 2; },
                                        [](const nqMessage& msg) { return msg.message == WM_CHAR; });
    ASSERT_EQ(2u, chars.size());
    EXPECT_EQ(0xA4u, chars[0].wParam);
    EXPECT_EQ(0xA4u, chars[1].wParam);

    // Wheel towards the user: -120 in the high word, position on the screen.
    memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    // One notch towards the user is y = -1, expected as -120 in the high word of wParam.
    e.wheel.y = -1;
    e.wheel.mouseX = 10;
    e.wheel.mouseY = 20;
    push(e);
    m = next(WM_MOUSEWHEEL);
    EXPECT_EQ(-120, (int16_t)HIWORD(m.wParam));
    int wx = 0, wy = 0;
    plat::GetWindowPos(m_window, &wx, &wy);
    // The wheel position in the event is relative to the window, but lParam holds screen
    // coordinates: a window at (560, 240) gives (570, 260).
    EXPECT_EQ(MAKELPARAM(wx + 10, wy + 20), m.lParam);

    // A size change comes as sizing, then size with the new client size.
    memset(&e, 0, sizeof(e));
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 320;
    e.window.data2 = 240;
    push(e);
    std::vector<nqMessage> sizing =
        Pump([](const std::vector<nqMessage>& v) { return v.size() >= 2; },
             [](const nqMessage& msg) { return msg.message == WM_SIZING || msg.message == WM_SIZE; });
    // Exactly two messages are expected, WM_SIZING first and then WM_SIZE, whose lParam carries
    // the 320x240 size from data1 and data2.
    ASSERT_EQ(2u, sizing.size());
    EXPECT_EQ((uint32_t)WM_SIZING, sizing[0].message);
    EXPECT_EQ((uint32_t)WM_SIZE, sizing[1].message);
    EXPECT_EQ(MAKELPARAM(320, 240), sizing[1].lParam);

    // Dropped files keep their full path, converted to code page 950, and
    // also as given, to be opened by (é has no code page 950 form).
    plat::AcceptFiles(m_window, true);
    // The directory name alone is 300 characters long, so the test checks that a long path comes
    // back whole rather than cut off.
    std::string longPath = "/tmp/" + std::string(300, 'd') + "/\xE4\xB8\xAD\xC3\xA9.TRI";
    std::string longCP950 = "/tmp/" + std::string(300, 'd') + "/\xA4\xA4?.TRI";
    const char* files[] = {longPath.c_str(), "/tmp/b.tri"};
    for (const char* f : files)
    {
        memset(&e, 0, sizeof(e));
        e.type = SDL_DROPFILE;
        e.drop.windowID = id;
        // The path is copied with SDL_strdup because the receiver of an SDL_DROPFILE event is the
        // one that frees drop.file with SDL_free.
        e.drop.file = SDL_strdup(f);
        push(e);
    }
    memset(&e, 0, sizeof(e));
    e.type = SDL_DROPCOMPLETE;
    e.drop.windowID = id;
    push(e);
    // Both files and the completion event go into a single WM_DROPFILES whose wParam is the handle
    // the Drag functions query.
    m = next(WM_DROPFILES);
    ASSERT_EQ((uint32_t)WM_DROPFILES, m.message);
    EXPECT_EQ(m_window, m.hwnd);
    // Index 0xFFFFFFFF asks for the number of files, and a null buffer asks for the length of the
    // converted path.
    EXPECT_EQ(2u, plat::DragQueryFile(m.wParam, 0xFFFFFFFF, nullptr, 0));
    EXPECT_EQ(longCP950.size(), plat::DragQueryFile(m.wParam, 0, nullptr, 0));
    EXPECT_STREQ(longCP950.c_str(), plat::DragPath(m.wParam, 0));
    EXPECT_STREQ(longPath.c_str(), plat::DragFileName(m.wParam, 0));
    char small[8];
    // An 8-byte buffer takes 7 characters and the zero, and the return value is the number of
    // characters copied, not the full length.
    EXPECT_EQ(7u, plat::DragQueryFile(m.wParam, 1, small, sizeof(small)));
    EXPECT_STREQ("/tmp/b.", small);
    // An index past the last file gives 0.
    EXPECT_EQ(0u, plat::DragQueryFile(m.wParam, 2, small, sizeof(small)));
    plat::DragFinish(m.wParam);
    // After DragFinish the same handle gives null paths instead of the freed ones.
    EXPECT_EQ(nullptr, plat::DragPath(m.wParam, 0)); // the handle is gone
    EXPECT_EQ(nullptr, plat::DragFileName(m.wParam, 0));
}

// Timers need no window and no display.
TEST(PlatformTimer, DueTimerComesAsOneTimerMessage)
{
    // The counter is static so that a lambda with no captures, one that can convert to
    // nqTimerProc, can still reach it.
    static int s_calls = 0;
    nqTimerProc proc = [](HWINDOW, uint32_t, uintptr_t, uint32_t) { ++s_calls; };
    auto timers = [](const nqMessage& m) { return m.message == WM_TIMER; };
    // A timer with a null window shows that timers need no window; it is due after 20 ms.
    plat::SetTimer(nullptr, 0xFBAB0001, 20, proc);
    std::vector<nqMessage> got = Pump([](const std::vector<nqMessage>& v) { return !v.empty(); }, timers);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0xFBAB0001u, got[0].wParam);
    // lParam carries the procedure pointer so that whoever dispatches the message can call it.
    EXPECT_EQ((LPARAM)(uintptr_t)proc, got[0].lParam);
    EXPECT_EQ(0, s_calls); // the procedure is the dispatcher's to call

    // A timer overdue by several periods is still pending only once.
    plat::SetTimer(nullptr, 0xFBAB0001, 200, proc);
    // 450 ms is more than two 200 ms periods, yet only one WM_TIMER may be pending afterwards.
    SDL_Delay(450);
    int count = 0;
    nqMessage m;
    while (plat::PeekMessage(&m))
        if (m.message == WM_TIMER) ++count;
    EXPECT_EQ(1, count);

    plat::KillTimer(nullptr, 0xFBAB0001);
    // Waiting longer than the 200 ms period shows that a killed timer produces nothing.
    SDL_Delay(250);
    count = 0;
    while (plat::PeekMessage(&m))
        if (m.message == WM_TIMER) ++count;
    EXPECT_EQ(0, count);
}
