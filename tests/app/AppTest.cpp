// The application window and its message loop, on a real display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/app/App.h"
#include "engine/app/IFace.h"
#include "engine/app/MsgMgr.h"
#include "engine/core/File.h"
#include "engine/ui/UIRegister.h"

namespace
{

// True only when DISPLAY is set and plat::Init succeeds; because of the short-circuit, plat::Init
// is never called without DISPLAY. Every window test skips when this is false.
bool HaveDisplay()
{
    return getenv("DISPLAY") && plat::Init();
}

int g_frames = 0;
// CountFrame dereferences this, so each test must set it before frames can run.
nqApp* g_runningApp = nullptr;
// Posts WM_CLOSE exactly once, on the third frame, because the test is == 3 and not >= 3. Later
// frames only count.
void CountFrame()
{
    // Ask to close after a few frames, as the window manager would.
    if (++g_frames == 3) plat::PostMessage(g_runningApp->m_hwnd, WM_CLOSE, 0, 0);
}

TEST(App, WindowHasTitleAndClientSize)
{
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    nqApp app;
    ASSERT_TRUE(app.Create("Vantor HW1", 800, 600, 32, false, 24, 8));
    ASSERT_NE(app.m_hwnd, nullptr);
    int w = 0, h = 0;
    plat::GetClientSize(app.m_hwnd, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_STREQ(app.m_className, "Vantor HW1");
    app.Close();
    EXPECT_EQ(app.m_hwnd, nullptr);
}

TEST(App, NullTitleUsesDefaultClassName)
{
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    nqApp app;
    ASSERT_TRUE(app.Create(nullptr, 64, 48, 32, false, 24, 8));
    // With a null title, m_title stays null and the class name falls back to "NQ_2".
    EXPECT_STREQ(app.m_className, "NQ_2");
    EXPECT_EQ(app.m_title, nullptr);
}

TEST(App, CloseMessageEndsLoopAndClosesWindow)
{
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    nqApp app;
    ASSERT_TRUE(app.Create("loop", 64, 48, 32, false, 24, 8));
    g_runningApp = &app;
    g_frames = 0;
    // g_msgMgr is global and g_runningApp points at a stack object. CountFrame must be removed
    // after Run, or a later frame would post to an app that no longer exists.
    g_msgMgr.m_frame.AddUnique(CountFrame);
    app.Run();
    g_msgMgr.m_frame.Remove(CountFrame);
    EXPECT_GE(g_frames, 3);
    EXPECT_TRUE(app.m_flags & nqApp::APP_QUIT);
    EXPECT_EQ(app.m_hwnd, nullptr); // destroyed by Close after the loop, not by the message
}

TEST(App, NoFramesWhileMovingOrSizing)
{
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    nqApp app;
    ASSERT_TRUE(app.Create("sizemove", 64, 48, 32, false, 24, 8));
    g_frames = 0;
    g_runningApp = &app;
    g_msgMgr.m_frame.AddUnique(CountFrame);
    // WindowProc is called directly to enter the move/size state. The 50 Steps that follow must
    // then run no frame callbacks.
    app.WindowProc({app.m_hwnd, WM_ENTERSIZEMOVE, 0, 0});
    for (int i = 0; i < 50; i++)
        app.Step();
    EXPECT_EQ(g_frames, 0);
    app.WindowProc({app.m_hwnd, WM_EXITSIZEMOVE, 0, 0});
    // Stops at the first frame after leaving the move/size state, or as soon as Step returns
    // false.
    while (app.Step() && g_frames < 1)
    {
    }
    g_msgMgr.m_frame.Remove(CountFrame);
    EXPECT_GE(g_frames, 1);
}

TEST(IFace, DepthRequestOnlyHonoursSixteen)
{
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    struct Case
    {
        int asked, depth;
    } cases[] = {{32, 24}, {16, 16}, {24, 16}}; // 16 sticks once asked for
    for (const Case& c : cases)
    {
        nqIFace iface;
        ASSERT_TRUE(iface.Init("depth", 32, 32, 32, false, c.asked, 0));
        // g_depthBits is global, so the cases run in order. The third case, asking 24 and getting
        // 16, depends on the second having asked for 16.
        EXPECT_EQ(g_depthBits, c.depth) << c.asked;
        EXPECT_EQ(g_stencilBits, 0);
        iface.m_app.Close();
    }
    // Puts the globals back to 24 and 8 so later tests in the process start from these values.
    g_depthBits = 24;
    g_stencilBits = 8;
    nqSetSearchPaths(&g_iface.m_paths, &g_iface.m_pathLock); // the temporaries unhooked theirs
}

// Shut-down ends with empty registers; the next start-up fills them again.
TEST(IFace, ShutdownEmptiesTheRegistersAndStartUpRefillsThem)
{
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    const int widgets = g_uiRegister.Num();
    // The register must already be filled when the test starts; otherwise the test stops here.
    ASSERT_GT(widgets, 0);
    {
        nqIFace iface;
        ASSERT_TRUE(iface.Init("registers", 32, 32, 32, false, 24, 8));
        iface.Shutdown();
        EXPECT_EQ(iface.m_app.m_hwnd, nullptr);
        EXPECT_EQ(g_uiRegister.Num(), 0);
        EXPECT_EQ(g_uiRegister.Get("Panel"), nullptr);
        ASSERT_TRUE(iface.Init("registers", 32, 32, 32, false, 24, 8));
        EXPECT_EQ(g_uiRegister.Num(), widgets);
        EXPECT_STREQ(g_uiRegister.GetName(0), "Panel");
        EXPECT_NE(g_uiRegister.Get("Panel"), nullptr);
        iface.m_app.Close();
    }
    nqSetSearchPaths(&g_iface.m_paths, &g_iface.m_pathLock); // the temporary unhooked its own
}

TEST(IFace, SineTablesWrapAt359)
{
    // Runs without a display and reads the global g_iface. Entry 359 is expected to equal entry 0
    // and cos to be 1, so the last entry closes the turn.
    EXPECT_FLOAT_EQ(g_iface.m_sin[0], 0.0f);
    EXPECT_NEAR(g_iface.m_sin[359], g_iface.m_sin[0], 1e-6);
    EXPECT_NEAR(g_iface.m_cos[359], 1.0f, 1e-6);
}

} // namespace
