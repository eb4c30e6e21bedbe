// The viewer's keys and mouse, driven by real input events (xdotool) through
// the window system, the platform layer and the message manager, with the
// viewer's state read back after each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <regex>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>
#include <cstring>
#include <ctime>

#include "app/viewer/Viewer.h"
#include "engine/app/IFace.h"
#include "engine/app/MsgMgr.h"
#include "engine/image/Image.h"
#include "engine/render/GLRDev.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIForm.h"
#include "engine/ui/UIList.h"
#include "engine/ui/UIMemo.h"
#include "engine/ui/UIMgr.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIWin.h"
#include "tests/ui/UITestUtil.h"
#include "tests/ui/UIWindowTestUtil.h"
#include "tests/viewer/FileTestUtil.h"

namespace
{

void FrameAndPresent()
{
    g_main.Frame();
    g_device->Present();
}

class ViewerInput : public ::testing::Test
{
  protected:
    int m_lock = -1;
    std::string m_xid;

    void SetUp() override
    {
        const char* display = getenv("DISPLAY");
        if (!display) GTEST_SKIP() << "no display";
        setenv("NQ_NO_MSGBOX", "1", 1);
        std::string lockName = std::string("/tmp/nq-input-") + display + ".lock";
        m_lock = open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lock >= 0) flock(m_lock, LOCK_EX);
        std::string title = "Vantor HW1 input " + std::to_string(getpid());
        static std::string s_title;
        s_title = title;
        ASSERT_TRUE(g_iface.Init(s_title.c_str(), 800, 600, 32, false, 24, 8));
        ASSERT_TRUE(g_iface.SetDevice(new GLRDev()));
        g_msgMgr.m_frame.AddUnique(FrameAndPresent);
        g_msgMgr.m_all.AddUnique(gOnMessage);
        gOptions options;
        options.model = NQ_SOURCE_DIR "/data/TEAPOT.TRI";
        ASSERT_TRUE(g_main.Init(options));
        m_xid = uitest::XWindowOf(title);
        ASSERT_FALSE(m_xid.empty()) << "no X window behind " << title;
        Xdo("windowfocus --sync " + m_xid);
        Pump(10);
    }

    void TearDown() override
    {
        g_main.Shutdown();
        g_iface.Shutdown();
        if (m_lock >= 0) close(m_lock);
    }

    void Xdo(const std::string& args) { ASSERT_EQ(0, system(("xdotool " + args).c_str())) << args; }

    uitest::InputWatch m_watch;
    // Real input, then the loop runs until the window has the messages it
    // causes, and a few frames after them.
    void Send(const std::string& args, uint32_t message, int count = 1, int x = 0, int y = 0)
    {
        m_watch.Arm(message, count, x, y);
        Xdo(args);
        EXPECT_TRUE(m_watch.Wait([&] { Pump(1); })) << "xdotool " << args << ": no message " << message << " came";
        Pump(3);
    }
    void Press(int button) { Send("mousedown " + std::to_string(button), button == 3 ? WM_RBUTTONDOWN : WM_LBUTTONDOWN); }
    void Release(int button) { Send("mouseup " + std::to_string(button), button == 3 ? WM_RBUTTONUP : WM_LBUTTONUP); }
    // ASCII text into a text field: one character message a character.
    void Type(const std::string& text) { Send("type --delay 30 '" + text + "'", WM_CHAR, (int)text.size()); }

    // Runs the loop for a number of frames, handling every message on the way.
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
                FrameAndPresent();
                i++;
            }
        }
    }
    // main.ui runs from data/, where the viewer starts; here it is loaded by
    // path, and the bar is given the time to slide in.
    void ShowBar()
    {
        ASSERT_NE(g_main.m_ui, nullptr);
        g_main.m_ui->Clear();
        ASSERT_EQ(0, chdir(NQ_SOURCE_DIR "/data"));
        ASSERT_TRUE(g_main.m_ui->LoadUI("main.ui"));
        nqUIWin* render = (nqUIWin*)g_main.m_ui->FindObject("RenderMode");
        ASSERT_NE(render, nullptr);
        for (int i = 0; i < 400 && render->GetWindowRect().top != 524; i++)
            Pump(1);
        ASSERT_EQ(render->GetWindowRect().top, 524);
    }
    // A real click in the middle of the named window.
    void Click(const char* name)
    {
        nqUIWin* w = (nqUIWin*)g_main.m_ui->FindObject(name);
        ASSERT_NE(w, nullptr) << name;
        NQUIRECT r = w->GetWindowRect();
        int x = (int)((r.left + r.right) / 2), y = (int)((r.top + r.bottom) / 2);
        ClickAt((float)x, (float)y);
    }
    void Key(const char* keys)
    {
        Send(std::string("key --window ") + m_xid + " " + keys, WM_KEYUP, uitest::InputWatch::Keys(keys));
    }
    void MoveTo(float x, float y)
    {
        int ix = (int)x, iy = (int)y;
        if (ix == m_watch.pointerX && iy == m_watch.pointerY) return Pump(2); // already there: no motion comes
        // Left there by an earlier test, unseen by this window: a step
        // aside first, so that the move there comes as a message.
        if (uitest::PointerRestsAt(ix, iy))
            Send("mousemove --window " + m_xid + " " + std::to_string(ix + 1) + " " + std::to_string(iy), WM_MOUSEMOVE,
                 1, ix + 1, iy);
        Send("mousemove --window " + m_xid + " " + std::to_string(ix) + " " + std::to_string(iy), WM_MOUSEMOVE, 1,
             ix, iy);
    }
    void DragBy(float x, float y, int dx, int dy, int button = 1)
    {
        MoveTo(x, y);
        Press(button);
        MoveTo(x + dx, y + dy);
        Release(button);
    }
    void ClickAt(float x, float y)
    {
        MoveTo(x, y);
        Send("click 1", WM_LBUTTONUP);
    }
    void ClickWindow(nqUIWin* w)
    {
        ASSERT_NE(w, nullptr);
        NQUIRECT r = w->GetWindowRect();
        ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // main.ui as the viewer starts it in data/, its widgets bound.
    void LoadMainUI()
    {
        g_main.m_ui->Clear();
        ASSERT_EQ(0, chdir(NQ_SOURCE_DIR "/data"));
        ASSERT_TRUE(g_main.m_ui->LoadUI("main.ui"));
        g_main.BindUI();
        Pump(3);
    }
    template <typename T> T* Find(const char* name) { return dynamic_cast<T*>(g_main.m_ui->FindObject(name)); }
    // Frames until levels being built are taken over.
    void WaitForLevels()
    {
        auto start = std::chrono::steady_clock::now();
        while (g_main.m_lodBuild && std::chrono::steady_clock::now() - start < std::chrono::seconds(120))
            Pump(1);
        ASSERT_EQ(g_main.m_lodBuild, nullptr) << "the levels were not built in time";
    }
    // One frame, its pixels (bottom row first, RGBA) read before it is presented.
    std::vector<unsigned char> DrawAndRead()
    {
        g_main.Frame();
        std::vector<unsigned char> p(800 * 600 * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        g_device->Present();
        return p;
    }
    // Runs the loop until `done` holds or the patience ran out.
    template <typename F> bool PumpUntil(F done)
    {
        auto start = std::chrono::steady_clock::now();
        while (!done())
        {
            if (std::chrono::steady_clock::now() - start > uitest::kPatience) return false;
            Pump(1);
        }
        return true;
    }
};

TEST_F(ViewerInput, KeysSwitchModes)
{
    ASSERT_EQ(g_main.m_renderMode, 1);
    EXPECT_STREQ(g_main.m_status[0].m_text, "Software Transform");

    Key("1");
    EXPECT_EQ(g_main.m_renderMode, 0);
    EXPECT_EQ(g_main.m_model->m_drawn, g_main.m_model->m_triangles);
    EXPECT_EQ(strncmp(g_main.m_status[0].m_text, "GL ", 3), 0);
    EXPECT_EQ(g_main.m_status[1].m_text, nullptr);
    // Culling toggled in hardware mode shows only once back in software mode.
    Key("b");
    EXPECT_EQ(g_main.m_cull, 0);
    EXPECT_EQ(g_main.m_status[1].m_text, nullptr);
    Key("1");
    EXPECT_EQ(g_main.m_renderMode, 1);
    EXPECT_EQ(g_main.m_status[1].m_text, nullptr);
    EXPECT_STREQ(g_main.m_status[2].m_text, "Line Clipping");
    Key("c");
    EXPECT_EQ(g_main.m_clip, 0);
    EXPECT_EQ(g_main.m_status[2].m_text, nullptr);
    Key("b");
    EXPECT_STREQ(g_main.m_status[1].m_text, "Back Face Clipping");

    struct
    {
        const char* key;
        int mode;
    } transform[] = {{"w", 1}, {"e", 2}, {"q", 0}};
    for (const auto& t : transform)
    {
        Key(t.key);
        EXPECT_EQ(g_main.m_gizmo.m_mode, t.mode) << t.key;
    }

    float eyeX = g_main.m_camera.m_eye.x, eyeZ = g_main.m_camera.m_eye.z;
    Key("2");
    EXPECT_EQ(g_main.m_cameraMode, 3);
    EXPECT_STREQ(g_main.m_status[3].m_text, "Camera First Person");
    EXPECT_NEAR(g_main.m_camera.m_eye.x, eyeX, 1e-3);
    EXPECT_NEAR(g_main.m_camera.m_eye.z, eyeZ, 1e-3);
    Key("2");
    EXPECT_EQ(g_main.m_cameraMode, 2);

    // The animation runs by frames of a fixed millisecond here, so that a
    // slow machine cannot run it down before it is looked at.
    g_main.m_step = 0.001;
    Key("s");
    g_main.m_step = 0;
    EXPECT_GT(g_main.m_shear, 25.0f);
    EXPECT_NE(g_main.m_model->m_world.m[4], 0.0f);

    // M toggles the shaded model (every other unlisted key does nothing).
    Key("m");
    EXPECT_TRUE(g_main.m_shaded);
    Key("m");
    EXPECT_FALSE(g_main.m_shaded);
    // D: the compare view, with its count in status line [5].
    Key("d");
    EXPECT_TRUE(g_main.m_compare);
    ASSERT_NE(g_main.m_status[5].m_text, nullptr);
    EXPECT_EQ(strncmp(g_main.m_status[5].m_text, "Differ: ", 8), 0) << g_main.m_status[5].m_text;
    Key("d");
    EXPECT_FALSE(g_main.m_compare);
    EXPECT_EQ(g_main.m_status[5].m_text, nullptr);

    // Started again on the same viewer, the new model is not sheared by
    // what was left of the last start's shear.
    ASSERT_GT(g_main.m_shear, 0.0f);
    g_main.Shutdown();
    gOptions options;
    options.model = NQ_SOURCE_DIR "/data/TEAPOT.TRI";
    ASSERT_TRUE(g_main.Init(options));
    Pump(3);
    EXPECT_EQ(g_main.m_shear, 0.0f);
    EXPECT_EQ(g_main.m_model->m_world.m[4], 0.0f);
}

TEST_F(ViewerInput, MouseOrbitsAndZooms)
{
    // Away from the gizmo at the centre.
    MoveTo(600, 150);
    float pitch = g_main.m_camera.m_pitch, yaw = g_main.m_camera.m_yaw, dist = g_main.m_camera.m_distance;
    DragBy(600, 150, 30, 10);
    EXPECT_NEAR(g_main.m_camera.m_yaw, yaw + 30, 1e-3);
    EXPECT_NEAR(g_main.m_camera.m_pitch, pitch + 10, 1e-3);

    DragBy(630, 160, 0, -40, 3);
    EXPECT_NEAR(g_main.m_camera.m_distance, dist - 40, 1e-3);
}

// Entering the first-person camera, the first pointer move only sets
// where the next is measured from: the view does not swing away.
TEST_F(ViewerInput, FirstPersonFirstMoveTurnsNothing)
{
    MoveTo(400, 300);
    Key("2");
    ASSERT_EQ(g_main.m_cameraMode, 3);
    float yaw = g_main.m_camera.m_yaw, pitch = g_main.m_camera.m_pitch;
    MoveTo(500, 350);
    EXPECT_EQ(g_main.m_camera.m_yaw, yaw);
    EXPECT_EQ(g_main.m_camera.m_pitch, pitch);
    MoveTo(520, 360);
    EXPECT_NEAR(g_main.m_camera.m_yaw, yaw + 20, 1e-3);
    EXPECT_NEAR(g_main.m_camera.m_pitch, pitch - 10, 1e-3);
}

TEST_F(ViewerInput, GizmoDragMovesTheModel)
{
    // Grab the x arrow near its tip and drag it sideways.
    Pump(3);
    nqGizmos& g = g_main.m_gizmo;
    ASSERT_GE(g.m_segs.Num(), 3);
    NQVEC3 a = g.m_segs[0].start, b = g.m_segs[0].end;
    NQVEC3 grab = a + (b - a) * 0.8f;
    NQVEC3 p = g_main.m_camera.WorldToScreen(grab);
    int x = (int)lroundf(p.x), y = (int)lroundf(p.y);
    MoveTo((float)x, (float)y);
    Press(1);
    ASSERT_TRUE(g.IsDragging());
    float yaw = g_main.m_camera.m_yaw;
    MoveTo((float)(x + 60), (float)(y + 20));
    Release(1);
    EXPECT_FALSE(g.IsDragging());
    const float* w = g_main.m_model->m_world.m;
    EXPECT_GT(std::fabs(w[12]), 1.0f); // moved along x
    EXPECT_NEAR(w[13], 0.0f, 1e-3);
    EXPECT_NEAR(w[14], 0.0f, 1e-3);
    EXPECT_EQ(g_main.m_camera.m_yaw, yaw); // the drag did not orbit
}

// The gizmo's centre square, axis labels and mode letters belong to the
// scene: a form or the console moved over them hides them. Emptied of
// text, both are dark and nearly opaque, so nothing bright shows where the
// overlay lies under them.
TEST_F(ViewerInput, GizmoOverlayLiesUnderTheUI)
{
    LoadMainUI();
    Key("F1");
    ASSERT_TRUE(PumpUntil([&] { return Find<nqUIWin>("HelpForm") && Find<nqUIWin>("HelpForm")->IsVisible(); }));
    Pump(15); // the fade-in track
    nqUIForm* form = Find<nqUIForm>("HelpForm");
    nqUIConsole* console = Find<nqUIConsole>("Console");
    ASSERT_TRUE(form && console);
    Find<nqUIMemo>("HelpText")->ClearLines();
    console->ClearLines();
    form->SetVisible(false);

    // Boxes (left, top, right, bottom) where the overlay draws: the squares,
    // a glyph cell at each label and the letters' hot spots.
    Pump(2);
    const nqGizmos& g = g_main.m_gizmo;
    ASSERT_TRUE(g.IsVisible());
    ASSERT_GT(g.m_rects.Num(), 0);
    std::vector<std::array<int, 4>> boxes;
    for (const auto& r : g.m_rects)
        boxes.push_back({(int)r.left, (int)r.top, (int)r.right, (int)r.bottom});
    for (const auto& t : g.m_texts)
        boxes.push_back({(int)t.x, (int)t.y, (int)t.x + 8, (int)t.y + 14});
    int lx = (int)lroundf(g.m_screenAnchor[0]), ly = (int)lroundf(g.m_screenAnchor[1]) + 16;
    boxes.push_back({lx, ly, lx + 56, ly + 8});
    int left = 800, top = 600, right = 0, bottom = 0;
    for (const auto& b : boxes)
        left = std::min(left, b[0]), top = std::min(top, b[1]), right = std::max(right, b[2]), bottom = std::max(bottom, b[3]);
    // The brightest channel of any pixel in the boxes.
    auto brightest = [&](const std::vector<unsigned char>& p) {
        int most = 0;
        for (const auto& b : boxes)
            for (int y = std::max(b[1], 0); y <= std::min(b[3], 599); y++)
                for (int x = std::max(b[0], 0); x <= std::min(b[2], 799); x++)
                    for (int k = 0; k < 3; k++)
                        most = std::max(most, (int)p[((size_t)(599 - y) * 800 + x) * 4 + k]);
        return most;
    };
    ASSERT_GE(brightest(DrawAndRead()), 140) << "the overlay is where the boxes say";

    for (nqUIWin* w : {(nqUIWin*)form, (nqUIWin*)console})
    {
        SCOPED_TRACE(w->GetName());
        // Room around the boxes for the caption, the borders, the scroll
        // bar and the console's command line.
        w->SetRectWH((float)left - 40, (float)top - 40, (float)(right - left) + 80, (float)(bottom - top) + 80);
        w->SetVisible(true);
        EXPECT_LT(brightest(DrawAndRead()), 90);
        w->SetVisible(false);
    }
}

TEST_F(ViewerInput, ButtonsDoWhatTheirKeysDo)
{
    ASSERT_NO_FATAL_FAILURE(ShowBar());
    auto click = [&](const char* name) { Click(name); };

    click("RenderMode");
    EXPECT_EQ(g_main.m_renderMode, 0);
    click("RenderMode");
    EXPECT_EQ(g_main.m_renderMode, 1);
    click("BackFaceCull");
    EXPECT_EQ(g_main.m_cull, 0);
    EXPECT_EQ(g_main.m_status[1].m_text, nullptr);
    click("LineClip");
    EXPECT_EQ(g_main.m_clip, 0);
    click("CameraMode");
    EXPECT_EQ(g_main.m_cameraMode, 3);
    click("CameraMode");
    EXPECT_EQ(g_main.m_cameraMode, 2);
    click("Rotate");
    EXPECT_EQ(g_main.m_gizmo.m_mode, 1);
    click("Scale");
    EXPECT_EQ(g_main.m_gizmo.m_mode, 2);
    click("Move");
    EXPECT_EQ(g_main.m_gizmo.m_mode, 0);
    // Through the light band that lies over the buttons.
    click("Shaded");
    EXPECT_TRUE(g_main.m_shaded);
    click("Compare");
    EXPECT_TRUE(g_main.m_compare);
    click("Compare");
    EXPECT_FALSE(g_main.m_compare);
    click("Shear");
    EXPECT_GT(g_main.m_shear, 25.0f);

    // Resting on a button shows its hint.
    Pump(30);
    nqUIPanel* hint = g_main.m_ui->m_hint;
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->IsVisible());
    ASSERT_NE(hint->GetText(), nullptr);
    EXPECT_NE(strstr(hint->GetText(), "shear"), nullptr) << hint->GetText();
}

TEST_F(ViewerInput, HelpFormScrollsMovesResizesAndCloses)
{
    LoadMainUI();
    Key("F1");
    nqUIForm* form = Find<nqUIForm>("HelpForm");
    ASSERT_NE(form, nullptr);
    Pump(15); // the fade-in track
    EXPECT_TRUE(form->IsVisible());
    nqUIMemo* memo = Find<nqUIMemo>("HelpText");
    ASSERT_NE(memo, nullptr);
    nqUIScrollH* bar = memo->m_scroll;
    ASSERT_GT(bar->m_max, 5) << "the help text is longer than the memo";

    // A click on the down arrow scrolls one row; the thumb dragged down
    // scrolls further; holding the up arrow repeats.
    ClickWindow(bar->m_arrow2);
    EXPECT_FLOAT_EQ(bar->m_value, 1);
    EXPECT_EQ(memo->FirstVisibleLine(nullptr), 1);
    NQUIRECT thumb = bar->m_bar->GetWindowRect();
    DragBy((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2, 0, 80);
    float dragged = bar->m_value;
    EXPECT_GT(dragged, 5);
    NQUIRECT a1 = bar->m_arrow1->GetWindowRect();
    MoveTo((a1.left + a1.right) / 2, (a1.top + a1.bottom) / 2);
    Press(1);
    // Held long enough for the arrow to repeat.
    float held = bar->m_value;
    PumpUntil([&] { return bar->m_value <= held - 3; });
    Release(1);
    EXPECT_LE(bar->m_value, dragged - 3);

    // The caption moves the form; its right border widens it.
    NQUIRECT before = form->GetWindowRect();
    NQUIRECT caption = form->m_caption->GetWindowRect();
    DragBy(caption.left + 60, (caption.top + caption.bottom) / 2, -40, 30);
    NQUIRECT moved = form->GetWindowRect();
    EXPECT_FLOAT_EQ(moved.left, before.left - 40);
    EXPECT_FLOAT_EQ(moved.top, before.top + 30);
    // The border press belongs to the form alone: the camera behind it stays.
    float yaw = g_main.m_camera.m_yaw, pitch = g_main.m_camera.m_pitch;
    DragBy(moved.right - 2, (moved.top + moved.bottom) / 2, 50, 0);
    EXPECT_FLOAT_EQ(form->GetWindowRect().right, moved.right + 50);
    EXPECT_FLOAT_EQ(form->GetWindowRect().left, moved.left);
    EXPECT_EQ(g_main.m_camera.m_yaw, yaw);
    EXPECT_EQ(g_main.m_camera.m_pitch, pitch);

    // The close button removes it from the tree; F1 and Help open it again.
    ClickWindow(form->m_close);
    EXPECT_EQ(g_main.m_ui->FindObject("HelpForm"), nullptr);
    Key("F1");
    form = Find<nqUIForm>("HelpForm");
    ASSERT_NE(form, nullptr);
    Pump(15);
    EXPECT_TRUE(form->IsVisible());
    ClickWindow(form->m_close);
    ASSERT_EQ(g_main.m_ui->FindObject("HelpForm"), nullptr);
    // The bar stops sliding where it ends.
    g_main.m_ui->StopTrack("Start");
    Find<nqUIWin>("Bar")->SetPos(0, 520);
    ClickWindow(Find<nqUIWin>("Help"));
    Pump(15);
    form = Find<nqUIForm>("HelpForm");
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->IsVisible());
}

TEST_F(ViewerInput, ModelListAndConsole)
{
    // The list shows the models of the folder the viewer starts in; one of
    // them vanishes after the start.
    std::string dir = "/tmp/nq-models-" + std::to_string(getpid());
    ASSERT_EQ(0, system(("mkdir -p " + dir + " && cp " NQ_SOURCE_DIR "/data/TEAPOT.TRI " + dir + "/A.TRI && cp " +
                         NQ_SOURCE_DIR "/data/ORB.TRI " + dir + "/B.TRI && cp " NQ_SOURCE_DIR "/data/ORB.TRI " + dir +
                         "/GONE.TRI").c_str()));
    g_main.m_ui->Clear();
    ASSERT_EQ(0, chdir(NQ_SOURCE_DIR "/data"));
    ASSERT_TRUE(g_main.m_ui->LoadUI("main.ui"));
    ASSERT_EQ(0, chdir(dir.c_str()));
    g_main.BindUI();
    ASSERT_EQ(0, unlink((dir + "/GONE.TRI").c_str()));
    Pump(3);
    nqUIList* list = Find<nqUIList>("ModelList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_STREQ(static_cast<nqUIPanel*>(list->GetItem(1))->GetText(), "B.TRI");

    int teapot = g_main.m_model->m_triangles;
    ClickWindow(list->GetItem(1));
    Pump(2);
    EXPECT_NE(g_main.m_model->m_triangles, teapot);
    int orb = g_main.m_model->m_triangles;
    EXPECT_EQ(g_main.ModelLine(), "B.TRI: " + std::to_string(orb) + " triangles");
    uitest::LogRecorder log;
    ClickWindow(list->GetItem(2));
    Pump(2);
    EXPECT_EQ(g_main.m_model->m_triangles, orb);
    bool logged = false;
    for (const std::string& line : log.Get())
        logged |= line.find("File not Found:") == 0 && line.find("GONE.TRI") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(list->m_selected, 1); // the model's file, not the one that failed
    // The selected entry stands out: its background against the others'
    // at a contrast of 3 : 1 or more, its text as bright as theirs.
    {
        std::vector<unsigned char> p = DrawAndRead();
        auto luminance = [](const unsigned char* c) {
            auto linear = [](unsigned char v) {
                double s = v / 255.0;
                return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear(c[0]) + 0.7152 * linear(c[1]) + 0.0722 * linear(c[2]);
        };
        auto row = [&](int i, double* back, double* brightest) {
            NQUIRECT e = list->GetItem(i)->GetWindowRect();
            int y = (int)((e.top + e.bottom) / 2);
            *back = luminance(&p[((size_t)(599 - y) * 800 + (size_t)e.right - 3) * 4]);
            *brightest = 0;
            for (int yy = (int)e.top; yy < (int)e.bottom; yy++)
                for (int x = (int)e.left; x < (int)e.right; x++)
                    *brightest = std::max(*brightest, luminance(&p[((size_t)(599 - yy) * 800 + x) * 4]));
        };
        double selected, selectedText, other, otherText;
        row(1, &selected, &selectedText);
        row(0, &other, &otherText);
        EXPECT_GE((std::max(selected, other) + 0.05) / (std::min(selected, other) + 0.05), 3.0);
        EXPECT_GE(selectedText, otherText);
    }
    // A drag that starts on the list leaves the camera alone.
    float yaw = g_main.m_camera.m_yaw;
    NQUIRECT r = list->GetWindowRect();
    DragBy((r.left + r.right) / 2, r.bottom - 5, -200, 0);
    EXPECT_EQ(g_main.m_camera.m_yaw, yaw);

    // The console: the backquote opens it without typing it.
    nqUIConsole* console = Find<nqUIConsole>("Console");
    ASSERT_NE(console, nullptr);
    EXPECT_FALSE(console->IsVisible());
    Key("grave");
    ASSERT_TRUE(console->IsVisible());
    EXPECT_TRUE(plat::IsTextInputActive());
    EXPECT_EQ(console->m_edit->GetText(), nullptr);
    ASSERT_EQ(g_main.m_renderMode, 1);
    int clip = g_main.m_clip, cull = g_main.m_cull;
    Type("MODE hardware");
    Key("Return");
    EXPECT_EQ(g_main.m_renderMode, 0);
    EXPECT_STREQ(console->GetLineText(console->m_lines.Num() - 1), "mode hardware");
    EXPECT_EQ(console->m_lines[console->m_lines.Num() - 1]->text.m_nodes[0].colors[0], 0xFF90F0A0u);
    // The lines keep a few pixels off the frame (a leading ">" was cut by
    // it), and a session's worth of them stays to scroll back through.
    EXPECT_GE(console->m_area.left - console->GetWindowRect().left, 3.0f);
    int before = console->m_lines.Num();
    for (int i = 0; i < 300; i++)
        g_main.Echo(true, "line %d", i);
    EXPECT_EQ(console->m_lines.Num(), before + 300);
    EXPECT_STREQ(console->GetLineText(0), "MODE hardware");
    // Letters typed there are not the viewer's keys.
    Type("clip b");
    EXPECT_EQ(g_main.m_clip, clip);
    EXPECT_EQ(g_main.m_cull, cull);
    Key("Return");
    EXPECT_EQ(g_main.m_clip, clip);
    EXPECT_EQ(console->m_lines[console->m_lines.Num() - 1]->text.m_nodes[0].colors[0], 0xFF5050FFu);
    Type("load " + dir + "/A.TRI");
    Key("Return");
    EXPECT_EQ(g_main.m_model->m_triangles, teapot);
    EXPECT_EQ(list->m_selected, 0);
    EXPECT_EQ(g_main.ModelLine(), "A.TRI: " + std::to_string(teapot) + " triangles");
    // up <axis> reads the model again, turned: a triangle standing along
    // the file's Z lies flat until Z is up.
    FILE* stl = fopen((dir + "/TALL.STL").c_str(), "w");
    ASSERT_NE(stl, nullptr);
    fputs("solid tall\nfacet normal 0 -1 0\nouter loop\nvertex 0 0 0\nvertex 10 0 0\nvertex 0 0 100\n"
          "endloop\nendfacet\nendsolid tall\n",
          stl);
    fclose(stl);
    Type("load " + dir + "/TALL.STL");
    Key("Return");
    Pump(2);
    ASSERT_EQ(g_main.m_model->m_triangles, 1);
    EXPECT_LT(g_main.m_model->m_max.y - g_main.m_model->m_min.y, 1.0f);
    Type("up +Z");
    Key("Return");
    Pump(2);
    EXPECT_EQ(g_main.m_model->m_up, UP_POS_Z);
    EXPECT_EQ(g_main.m_model->m_triangles, 1);
    EXPECT_NEAR(g_main.m_model->m_max.y - g_main.m_model->m_min.y, 100.0f, 0.01f);
    Type("up +Y");
    Key("Return");
    Pump(2);
    // Dropped files and watch reloads are highlighted too; a file the list
    // does not hold leaves none.
    ASSERT_TRUE(g_main.LoadDropped((dir + "/B.TRI").c_str()));
    EXPECT_EQ(list->m_selected, 1);
    // A .TRI model keeps its axes: up says so and reads nothing again (a
    // reload would echo its "load" line last).
    Type("up +Z");
    Key("Return");
    Pump(2);
    EXPECT_NE(std::string(console->GetLineText(console->m_lines.Num() - 1)).find(".TRI files keep their own axes"),
              std::string::npos)
        << console->GetLineText(console->m_lines.Num() - 1);
    EXPECT_FALSE(g_main.m_pendingLoad.m_text);
    Type("up +Y");
    Key("Return");
    g_main.m_watch.Start((dir + "/B.TRI").c_str());
    list->m_selected = 2;
    g_main.ReloadWatched();
    EXPECT_EQ(list->m_selected, 1);
    g_main.m_watch.Stop();
    ASSERT_TRUE(g_main.LoadDropped(NQ_SOURCE_DIR "/data/ORB.TRI"));
    EXPECT_EQ(list->m_selected, -1);
    // Esc hides it, and the keys are the viewer's again.
    Key("Escape");
    EXPECT_FALSE(console->IsVisible());
    EXPECT_FALSE(plat::IsTextInputActive());
    Key("1");
    EXPECT_EQ(g_main.m_renderMode, 1);

    // A start-up model that cannot be read: the line says why, the list
    // highlights nothing.
    g_main.Shutdown();
    gOptions options;
    options.model = "NOPE.TRI";
    EXPECT_FALSE(g_main.Init(options));
    EXPECT_EQ(g_main.ModelLine(), "NOPE.TRI: file not found");
    ASSERT_EQ(0, chdir(NQ_SOURCE_DIR "/data"));
    system(("rm -rf " + dir).c_str());
}

TEST_F(ViewerInput, BarBandMovesInsideTheBarOnly)
{
    MoveTo(400, 300);
    g_main.m_shear = 0; // nothing else may move meanwhile
    ASSERT_NO_FATAL_FAILURE(ShowBar());
    ASSERT_NE(g_main.m_ui->m_shaders.FindShader("BarBand"), nullptr);

    // Two frames a second apart, read before they are presented.
    auto frame = [&] { return DrawAndRead(); };
    std::vector<unsigned char> a = frame();
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
        Pump(1);
    std::vector<unsigned char> b = frame();
    int inBar = 0, elsewhere = 0, minX = 800, maxX = 0, minY = 600, maxY = 0;
    for (int row = 0; row < 600; row++)
        for (int x = 0; x < 800; x++)
        {
            int y = 599 - row;
            size_t at = ((size_t)row * 800 + x) * 4;
            if (memcmp(&a[at], &b[at], 3) == 0) continue;
            if (y >= 520) inBar++;
            else if (y >= 16)
            {
                elsewhere++; // the frame-rate line may change
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    EXPECT_GT(inBar, 100);
    EXPECT_EQ(elsewhere, 0) << minX << "," << minY << " .. " << maxX << "," << maxY;
}

// The band never makes a button look hovered: over its whole sweep no
// button's face moves by half as much as the hover look moves it.
TEST_F(ViewerInput, BarBandMakesNoButtonLookHovered)
{
    MoveTo(400, 300);
    g_main.m_shear = 0;
    ASSERT_NO_FATAL_FAILURE(ShowBar());
    nqUIWin* band = Find<nqUIWin>("Band");
    nqUIWin* bar = Find<nqUIWin>("Bar");
    ASSERT_TRUE(band && bar);
    std::vector<nqUIWin*> buttons;
    for (int i = 0; i < bar->ChildCount(); i++)
        if (nqUIButton* b = dynamic_cast<nqUIButton*>(bar->GetChild(i))) buttons.push_back(b);
    ASSERT_EQ(buttons.size(), 14u);
    // A button's face: the mean of its inner pixels' channels.
    auto face = [](const std::vector<unsigned char>& p, nqUIWin* w) {
        NQUIRECT r = w->GetWindowRect();
        double sum = 0;
        int n = 0;
        for (int y = (int)r.top + 4; y < (int)r.bottom - 4; y++)
            for (int x = (int)r.left + 4; x < (int)r.right - 4; x++, n++)
            {
                const unsigned char* c = &p[((size_t)(599 - y) * 800 + x) * 4];
                sum += c[0] + c[1] + c[2];
            }
        return sum / (3.0 * n);
    };
    band->SetVisible(false);
    std::vector<unsigned char> idle = DrawAndRead();
    band->SetVisible(true);
    std::vector<double> worst(buttons.size(), 0);
    g_main.m_step = 0.1; // 25 frames: the band's whole sweep and pulse
    for (int frame = 0; frame < 25; frame++)
    {
        std::vector<unsigned char> p = DrawAndRead();
        for (size_t i = 0; i < buttons.size(); i++)
            worst[i] = std::max(worst[i], std::fabs(face(p, buttons[i]) - face(idle, buttons[i])));
    }
    g_main.m_step = 0;
    band->SetVisible(false);
    for (size_t i = 0; i < buttons.size(); i++)
    {
        NQUIRECT r = buttons[i]->GetWindowRect();
        MoveTo((r.left + r.right) / 2, r.top + 3);
        double hovered = std::fabs(face(DrawAndRead(), buttons[i]) - face(idle, buttons[i]));
        EXPECT_LT(worst[i], hovered / 2) << buttons[i]->GetName();
    }
}

// The ember flame in the bar's left margin (0 to 9, the first button from
// 10) burns whole: nothing of it reaches the window's left edge, over a
// few seconds of its flicker.
TEST_F(ViewerInput, EmberFlameFitsTheBarMargin)
{
    MoveTo(400, 300);
    ASSERT_NO_FATAL_FAILURE(ShowBar());
    Find<nqUIWin>("Band")->SetVisible(false); // its light is not the flame's
    int edge = 0, margin = 0;
    g_main.m_step = 0.033;
    for (int frame = 0; frame < 90; frame++)
    {
        std::vector<unsigned char> p = DrawAndRead();
        for (int y = 520; y < 600; y++)
            for (int x = 0; x < 10; x++)
            {
                const unsigned char* c = &p[((size_t)(599 - y) * 800 + x) * 4];
                if (c[0] > 60 && c[0] > c[2] + 40) (x == 0 ? edge : margin)++;
            }
    }
    g_main.m_step = 0;
    EXPECT_GT(margin, 90 * 20);
    EXPECT_EQ(edge, 0);
}

TEST_F(ViewerInput, DetailStepsThroughLevels)
{
    auto status = [] { return std::string(g_main.m_status[4].m_text ? g_main.m_status[4].m_text : ""); };
    int full = g_main.m_model->m_triangles;
    Key("l");
    ASSERT_NO_FATAL_FAILURE(WaitForLevels());
    ASSERT_EQ(g_main.m_lod, 1);
    int levels = g_main.m_model->LevelCount();
    EXPECT_GE(levels, 8); // full detail and up to 8 coarser levels
    std::string last = "/" + std::to_string(levels - 1) + ": ";
    int first = g_main.LODTriangles();
    EXPECT_LT(first, full);
    EXPECT_EQ(status(), "LOD 1" + last + std::to_string(first) + " triangles");
    EXPECT_EQ(g_main.m_model->m_current, g_main.m_model->m_levels[1]);

    ASSERT_NO_FATAL_FAILURE(ShowBar());
    Click("Detail");
    EXPECT_EQ(g_main.m_lod, 2);
    EXPECT_LT(g_main.LODTriangles(), first);
    Key("1"); // hardware mode draws the level
    EXPECT_EQ(g_main.m_model->m_drawn, g_main.LODTriangles());
    Key("1");

    // Past the coarsest level back to full detail.
    for (int i = 2; i < levels; i++)
        g_main.StepLOD();
    EXPECT_EQ(g_main.m_lod, 0);
    EXPECT_EQ(g_main.LODTriangles(), full);
    EXPECT_EQ(status(), "LOD 0" + last + std::to_string(full) + " triangles");

    // A dropped model starts at full detail with its levels yet to build.
    Key("l");
    g_main.LoadDropped(NQ_SOURCE_DIR "/data/TEAPOT.TRI");
    EXPECT_EQ(g_main.m_lod, 0);
    EXPECT_EQ(g_main.m_model->LevelCount(), 1);
    EXPECT_EQ(status(), "");
    Key("l");
    ASSERT_NO_FATAL_FAILURE(WaitForLevels());
    EXPECT_EQ(g_main.m_lod, 1);
    EXPECT_EQ(g_main.m_model->LevelCount(), levels);
}

// A bumpy grid of 2 x n x n triangles in .TRI text.
std::string WriteBumpyGrid(int n)
{
    std::string file = std::string(NQ_BINARY_DIR) + "/bumpy_" + std::to_string(getpid()) + ".tri";
    FILE* f = fopen(file.c_str(), "w");
    if (!f) return file;
    auto corner = [&](int i, int k) {
        float x = i * 4.0f, z = k * 4.0f;
        fprintf(f, "%g %g %g 0 1 0\n", x, 20.0f * std::sin(i * 0.05f) * std::cos(k * 0.07f), z);
    };
    for (int i = 0; i < n; i++)
        for (int k = 0; k < n; k++)
        {
            fprintf(f, "Triangle\n200 60 40 0 0 0\n");
            corner(i, k), corner(i + 1, k), corner(i + 1, k + 1);
            fprintf(f, "Triangle\n40 60 200 0 0 0\n");
            corner(i, k), corner(i + 1, k + 1), corner(i, k + 1);
        }
    fclose(f);
    return file;
}

// The software path culls by the face normal, the device by the winding:
// a model whose normals point against its winding is shown from opposite
// sides by the two (an open one blank in one of them), and its line says so.
TEST_F(ViewerInput, ModelLineSaysWhenNormalsFaceAgainstTheWinding)
{
    const std::string file = "/tmp/nq-quad-" + std::to_string(getpid()) + ".obj";
    const std::string base = file.substr(file.rfind('/') + 1);
    const struct
    {
        const char* normal;
        const char* line;
    } cases[] = {{"vn 0 0 1", ": 2 triangles"}, {"vn 0 0 -1", ": 2 triangles, normals against the winding on 2"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.normal);
        FILE* f = fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "v -1 0 0\nv 1 0 0\nv 1 2 0\nv -1 2 0\n%s\nf 1//1 2//1 3//1 4//1\n", c.normal);
        fclose(f);
        ASSERT_TRUE(g_main.LoadDropped(file.c_str()));
        EXPECT_EQ(g_main.ModelLine(), base + c.line);
    }
    unlink(file.c_str());
}

// A file name in UTF-8 shows on the model line as written where the
// engine's text (code page 950) holds it, Chinese characters included, and
// with '?' for a character it has not: the line's pixels are those of the
// expected text drawn alone.
TEST_F(ViewerInput, ModelLineShowsNamesAsWritten)
{
    const std::string dir = "/tmp/nq-names-" + std::to_string(getpid());
    ASSERT_EQ(0, system(("mkdir -p " + dir).c_str()));
    const struct
    {
        const char* name;  // UTF-8
        const char* shown; // code page 950
    } cases[] = {{"\xE4\xB8\xAD\xE6\x96\x87.obj", "\xA4\xA4\xA4\xE5.obj: 1 triangles"},
                 {"caf\xC3\xA9.obj", "caf?.obj: 1 triangles"}};
    auto lit = [](const std::vector<unsigned char>& p, int x, int y) { // white text, y down
        const unsigned char* c = &p[((size_t)(599 - y) * 800 + x) * 4];
        return c[0] > 128 && c[1] > 128 && c[2] > 128;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shown);
        const std::string file = dir + "/" + c.name;
        FILE* f = fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", f);
        fclose(f);
        ASSERT_TRUE(g_main.LoadDropped(file.c_str()));
        std::vector<unsigned char> frame = DrawAndRead();
        g_device->Clear(3);
        g_device->BeginScene();
        g_iface.Set2D();
        g_device->SetFillMode(3);
        g_device->SetColor(0xFFFFFFFF);
        g_device->DrawText(0, 4, 503, c.shown);
        g_device->EndScene();
        std::vector<unsigned char> want(800 * 600 * 4);
        glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, want.data());
        g_device->Present();
        int text = 0, differ = 0;
        for (int y = 502; y < 525; y++) // below the clip rectangle's outline
            for (int x = 0; x < 300; x++)
            {
                text += lit(want, x, y);
                differ += lit(want, x, y) != lit(frame, x, y);
            }
        EXPECT_GT(text, 50);
        EXPECT_EQ(differ, 0);
        unlink(file.c_str());
    }
    rmdir(dir.c_str());
}

TEST_F(ViewerInput, DetailBuildsWhileFramesGoOn)
{
    std::string file = WriteBumpyGrid(400);
    ASSERT_TRUE(g_main.LoadDropped(file.c_str()));
    unlink(file.c_str());
    ASSERT_EQ(g_main.m_model->m_triangles, 320000);
    // Out of sight, so that frames cost little beside the build.
    g_main.m_model->m_world.m[12] = 1e6f;
    g_main.m_gizmo.SetTransform(g_main.m_model->m_world);
    auto building = [] { return g_main.m_lodBuild != nullptr; };
    auto until = [&](auto done) {
        for (auto start = std::chrono::steady_clock::now();
             !done() && std::chrono::steady_clock::now() - start < uitest::kPatience;)
            Pump(1);
        return done();
    };
    // The build waits at 30% until the test has looked: a fast machine
    // cannot finish it before, a slow one only takes longer to get there.
    gMain::s_lodHoldAt = 30;
    struct Release
    {
        ~Release() { gMain::s_lodHoldAt = 101; }
    } release;
    Xdo("key --window " + m_xid + " l");
    ASSERT_TRUE(until(building));
    EXPECT_EQ(g_main.m_lod, 0); // the full model keeps being drawn meanwhile

    // Frames keep coming while it builds, and the bar shows in them: the
    // dark frame around a filled part.
    int frames = 0;
    for (auto start = std::chrono::steady_clock::now();
         g_main.LODBuildPercent() < 30 && std::chrono::steady_clock::now() - start < uitest::kPatience;)
    {
        DrawAndRead();
        frames++;
    }
    ASSERT_TRUE(building());
    ASSERT_GE(g_main.LODBuildPercent(), 30);
    EXPECT_GE(frames, 2);
    std::vector<unsigned char> p = DrawAndRead();
    auto is = [&](int x, int y, uint32_t c) {
        const unsigned char* q = &p[((size_t)(599 - y) * 800 + x) * 4];
        return q[0] == (c & 0xFF) && q[1] == ((c >> 8) & 0xFF) && q[2] == ((c >> 16) & 0xFF);
    };
    EXPECT_TRUE(is(500, 75, gMain::kLODBarFrame) && is(299, 84, gMain::kLODBarFrame));
    int filled = 0;
    for (int x = 300; x < 700; x++)
        filled += is(x, 84, gMain::kLODBarFill);
    EXPECT_GT(filled, 0);

    // Input goes on: L only says how far the build is, the key after it
    // works as ever.
    Xdo("key --window " + m_xid + " l 1");
    ASSERT_TRUE(until([] { return g_main.m_renderMode == 0; }));
    ASSERT_TRUE(building());
    EXPECT_EQ(g_main.m_lod, 0);
    std::string status = g_main.m_status[4].m_text ? g_main.m_status[4].m_text : "";
    EXPECT_EQ(status.rfind("building levels: ", 0), 0u) << status;
    EXPECT_EQ(status.back(), '%');
    EXPECT_EQ(g_main.m_notice.rfind("building levels: ", 0), 0u) << g_main.m_notice;

    // Closing during the build ends it (that it stops between steps rather
    // than at the end is counted in the progressive mesh's own test), and
    // its levels are dropped.
    g_main.CancelLOD();
    EXPECT_EQ(g_main.m_lodBuild, nullptr);
    EXPECT_EQ(g_main.m_model->LevelCount(), 1);
    EXPECT_EQ(g_main.m_lod, 0);
    g_main.Shutdown();
}

// Where the model's pixels lie in a frame: saturated colours (the grid is
// grey, texts white) above the button bar.
struct ModelSpread
{
    int count = 0, outside = 0; // outside the clip rectangle (100, 100)-(700, 500)
    int left = 800, top = 600, right = -1, bottom = -1;
    explicit ModelSpread(const std::vector<unsigned char>& p)
    {
        for (int row = 600 - 515; row < 600; row++)
            for (int x = 0; x < 800; x++)
            {
                const unsigned char* c = &p[((size_t)row * 800 + x) * 4];
                int hi = std::max(c[0], std::max(c[1], c[2])), lo = std::min(c[0], std::min(c[1], c[2]));
                if (hi - lo <= 60) continue;
                int y = 599 - row;
                count++;
                outside += x < 100 || x > 700 || y < 100 || y > 500;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    }
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

TEST_F(ViewerInput, HomeAndFitFrameTheModel)
{
    ASSERT_NO_FATAL_FAILURE(ShowBar());
    Key("1"); // hardware mode: nothing is clipped to the rectangle
    struct
    {
        const char* press;  // a key, or the button's name
        bool firstPerson;
    } cases[] = {{"Home", false}, {"Fit", false}, {"Home", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.press) + (c.firstPerson ? " first person" : " orbit"));
        if (c.firstPerson) Key("2");
        // Orbit (or look round) and come close, so that the model leaves the rectangle.
        DragBy(600, 150, 60, 25);
        NQVEC3 centre;
        float radius;
        g_main.ModelSphere(centre, radius);
        if (c.firstPerson)
        {
            NQVEC3 dir = Normalize(g_main.m_camera.m_target - g_main.m_camera.m_eye);
            g_main.m_camera.m_eye = centre - dir * radius;
        }
        else
        {
            DragBy(600, 590, 0, -580, 3);
            ASSERT_LT(g_main.m_camera.m_distance, radius * 1.5f);
        }
        ModelSpread before(DrawAndRead());
        EXPECT_GT(before.outside, 0);
        float yaw = g_main.m_camera.m_yaw, pitch = g_main.m_camera.m_pitch;
        if (strcmp(c.press, "Fit") == 0) Click("Fit");
        else Key(c.press);
        ModelSpread after(DrawAndRead());
        EXPECT_EQ(after.outside, 0);
        EXPECT_GT(after.count, 1000);
        // The model's larger side about 90% of the rectangle's smaller
        // (400), seen from where the camera looked.
        int side = std::max(after.Width(), after.Height());
        EXPECT_GT(side, 320) << after.Width() << " x " << after.Height();
        EXPECT_LE(side, 364) << after.Width() << " x " << after.Height();
        EXPECT_EQ(g_main.m_camera.m_yaw, yaw);
        EXPECT_EQ(g_main.m_camera.m_pitch, pitch);
        if (c.firstPerson) Key("2");
    }
}

// Keys given while a model loads reach the viewer through the load's
// progress text, which takes window messages: they act once the new model
// is in place and its view set, in order. Home pressed then frames the new
// model from where the camera looks (rather than the old one, the framing
// then undone by the new model's start view), and 1 switches the mode.
TEST_F(ViewerInput, KeysDuringALoadActOnTheNewModel)
{
    ASSERT_NO_FATAL_FAILURE(ShowBar());
    DragBy(600, 150, 60, 25); // a view of its own, which Home keeps the direction of
    float yaw = g_main.m_camera.m_yaw, pitch = g_main.m_camera.m_pitch;
    int mode = g_main.m_renderMode;
    bool sent = false;
    // Pressed once the file is read into memory and before its triangles
    // are: while the load runs.
    g_main.m_model->m_onSplit = [&] {
        Xdo("key --window " + m_xid + " Home 1");
        sent = true;
    };
    ASSERT_TRUE(g_main.LoadDropped(NQ_SOURCE_DIR "/data/GLOBE.TRI"));
    g_main.m_model->m_onSplit = nullptr;
    ASSERT_TRUE(sent);
    EXPECT_TRUE(g_main.m_heldKeys.empty());
    ASSERT_TRUE(PumpUntil([&] { return g_main.m_renderMode != mode; })) << "1 was lost";
    ASSERT_EQ(g_main.m_renderMode, (int)gMain::MODE_HARDWARE); // the whole model drawn, nothing clipped
    ModelSpread after(DrawAndRead());
    EXPECT_EQ(after.outside, 0);
    int side = std::max(after.Width(), after.Height());
    EXPECT_GT(side, 320) << "Home was lost: " << after.Width() << " x " << after.Height();
    EXPECT_LE(side, 364) << after.Width() << " x " << after.Height();
    EXPECT_EQ(g_main.m_camera.m_yaw, yaw);
    EXPECT_EQ(g_main.m_camera.m_pitch, pitch);
}

TEST_F(ViewerInput, WheelMovesTheCameraAndScrollsTheUI)
{
    Key("1");
    NQVEC3 centre;
    float radius;
    g_main.ModelSphere(centre, radius);
    const float step = 0.2f * radius;
    // Every notch is handled before the test looks: a state on the way
    // (one notch of two) must not pass for the end.
    auto wheel = [&](int button, int times) {
        Send("click --repeat " + std::to_string(times) + " --delay 20 " + std::to_string(button), WM_MOUSEWHEEL, times);
    };
    // Over the drawing area: a step in brings the model nearer and larger,
    // two steps out make it smaller than it was.
    MoveTo(600, 150);
    float distance = g_main.m_camera.m_distance;
    int width = ModelSpread(DrawAndRead()).Width();
    wheel(4, 1);
    EXPECT_NEAR(g_main.m_camera.m_distance, distance - step, 1e-3);
    EXPECT_GT(ModelSpread(DrawAndRead()).Width(), width);
    wheel(5, 2);
    EXPECT_NEAR(g_main.m_camera.m_distance, distance + step, 1e-3);
    EXPECT_LT(ModelSpread(DrawAndRead()).Width(), width);
    // However far it goes in, the camera stops short of the model's centre.
    int notches = (int)(distance / step) + 5;
    wheel(4, notches);
    EXPECT_NEAR(g_main.m_camera.m_distance, step, 1e-3);

    // First person: the eye walks along the view and stops short of the
    // centre too, on the side it came from.
    Key("2");
    Key("Home");
    NQVEC3 eye = g_main.m_camera.m_eye;
    NQVEC3 view = Normalize(g_main.m_camera.m_target - eye);
    wheel(4, 1);
    EXPECT_NEAR(Length(g_main.m_camera.m_eye - (eye + view * step)), 0, 1e-2);
    wheel(4, (int)(Length(centre - eye) / step) + 5);
    EXPECT_NEAR(Length(centre - g_main.m_camera.m_eye), step, 1e-2);
    EXPECT_GT(Dot(centre - g_main.m_camera.m_eye, view), 0);
    Key("2");

    // Over the help text, the model list and the console the wheel scrolls
    // them (three rows or items a notch) and leaves the camera alone.
    std::string dir = "/tmp/nq-wheel-" + std::to_string(getpid());
    ASSERT_EQ(0, system(("mkdir -p " + dir + " && cd " + dir + " && for i in $(seq 10 40); do : > M$i.TRI; done").c_str()));
    g_main.m_ui->Clear();
    ASSERT_EQ(0, chdir(NQ_SOURCE_DIR "/data"));
    ASSERT_TRUE(g_main.m_ui->LoadUI("main.ui"));
    ASSERT_EQ(0, chdir(dir.c_str()));
    g_main.BindUI();
    ASSERT_EQ(0, chdir(NQ_SOURCE_DIR "/data"));
    Key("F1");
    nqUIConsole* console = Find<nqUIConsole>("Console");
    ASSERT_NE(console, nullptr);
    for (int i = 0; i < 40; i++)
        g_main.Echo(true, "line %d", i);
    console->SetVisible(true);
    nqUIMemo* memo = Find<nqUIMemo>("HelpText");
    nqUIList* list = Find<nqUIList>("ModelList");
    ASSERT_TRUE(memo && list);
    ASSERT_TRUE(PumpUntil([&] { return Find<nqUIWin>("HelpForm")->IsVisible(); }));
    // The console lies partly under the help form: its lower left corner is its own.
    NQUIRECT m = memo->GetWindowRect(), l = list->GetWindowRect(), c = console->GetWindowRect();
    struct
    {
        const char* name;
        nqUIScroll* bar;
        float x, y;
    } windows[] = {{"memo", memo->m_scroll, (m.left + m.right) / 2, (m.top + m.bottom) / 2},
                   {"list", list->m_vscroll, (l.left + l.right) / 2, (l.top + l.bottom) / 2},
                   {"console", console->m_scroll, c.left + 30, c.bottom - 40}};
    distance = g_main.m_camera.m_distance;
    for (const auto& w : windows)
    {
        SCOPED_TRACE(w.name);
        ASSERT_GT(w.bar->m_max, 6);
        MoveTo(w.x, w.y);
        w.bar->SetValue(3);
        float value = w.bar->m_value;
        wheel(5, 1);
        EXPECT_EQ(w.bar->m_value, value + 3);
        wheel(4, 2);
        EXPECT_EQ(w.bar->m_value, 0);
    }
    EXPECT_EQ(list->m_firstVisible, 0);
    EXPECT_EQ(g_main.m_camera.m_distance, distance);

    // The help form appears under a pointer that has not moved since: the
    // wheel scrolls its text all the same.
    nqUIWin* form = Find<nqUIWin>("HelpForm");
    form->SetVisible(false);
    console->SetVisible(false);
    Pump(2);
    MoveTo(windows[0].x, windows[0].y);
    ASSERT_NE(g_main.m_ui->m_hover, (nqUIWin*)memo);
    Key("F1");
    ASSERT_TRUE(PumpUntil([&] { return form->IsVisible(); }));
    memo->m_scroll->SetValue(0);
    wheel(5, 1);
    EXPECT_EQ(memo->m_scroll->m_value, 3);
    EXPECT_EQ(g_main.m_camera.m_distance, distance);
    system(("rm -rf " + dir).c_str());
}

TEST_F(ViewerInput, F12SavesTheFrameAndSaysWhere)
{
    LoadMainUI();
    std::string root = "/tmp/nq-shots-" + std::to_string(getpid());
    ASSERT_EQ(0, system(("rm -rf " + root + " && mkdir -p " + root + "/pictures " + root + "/home/.config " + root +
                         "/home/Pics " + root + "/work " + root + "/data").c_str()));
    FILE* dirs = fopen((root + "/home/.config/user-dirs.dirs").c_str(), "w");
    ASSERT_NE(dirs, nullptr);
    fputs("# written by a test\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Pics\"\n", dirs);
    fclose(dirs);
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    unsetenv("XDG_CONFIG_HOME");
    // Started in its data folder (as a start script might): never a place
    // for pictures.
    ASSERT_EQ(0, chdir((root + "/data").c_str()));
    g_iface.m_paths.Scan((root + "/data/").c_str(), true);
    // With the console open: the picture leaves it out.
    Key("grave");
    nqUIConsole* console = Find<nqUIConsole>("Console");
    ASSERT_TRUE(console && console->IsVisible());

    struct
    {
        const char* pictures; // $XDG_PICTURES_DIR (below the test's folder unless absolute); null: unset
        const char* home;     // $HOME below the test's folder
        const char* where;    // the folder the shot goes to; null: it fails, saying `fails`
        const char* fails;
    } cases[] = {{"pictures", "/home", "/pictures", nullptr},
                 {nullptr, "/home", "/home/Pics", nullptr},
                 {nullptr, "/work", "/work", nullptr}, // the home folder, not the working directory
                 {"data", "/work", "/work", nullptr},  // the pictures folder is the data folder
                 {"data", "/data", nullptr, "Screenshot not saved: no folder for it"},
                 {"/proc", "/home", nullptr, "Screenshot not saved: /proc/vantor-hw1-"}};
    std::string previous;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where ? c.where : c.fails);
        if (c.pictures) setenv("XDG_PICTURES_DIR", c.pictures[0] == '/' ? c.pictures : (root + "/" + c.pictures).c_str(), 1);
        else unsetenv("XDG_PICTURES_DIR");
        setenv("HOME", (root + c.home).c_str(), 1);
        g_main.m_lastShot.clear();
        g_main.m_notice.clear();
        time_t before = time(nullptr);
        Xdo("key --window " + m_xid + " F12");
        // The frame that saved the shot, saved again as --screenshot saves it.
        std::string reference = root + "/reference.png";
        std::vector<unsigned char> withConsole;
        ASSERT_TRUE(PumpUntil([&] {
            if (g_main.m_notice.empty()) return false;
            if (!g_main.m_lastShot.empty())
            {
                EXPECT_EQ(gSaveScreenshot(reference.c_str()), nullptr);
            }
            return true;
        }));
        time_t after = time(nullptr);
        if (!c.where)
        {
            EXPECT_TRUE(g_main.m_noticeFailed);
            EXPECT_EQ(g_main.m_notice.find(c.fails), 0u) << g_main.m_notice;
            if (c.pictures[0] == '/')
                EXPECT_NE(g_main.m_notice.find("No such file or directory"), std::string::npos) << g_main.m_notice;
            continue;
        }
        const std::string& shot = g_main.m_lastShot;
        EXPECT_FALSE(g_main.m_noticeFailed);
        EXPECT_EQ(g_main.m_notice, "Screenshot saved to " + shot);
        std::string name = shot.substr(shot.find_last_of('/') + 1);
        EXPECT_EQ(shot.substr(0, shot.size() - name.size() - 1), root + c.where);
        // vantor-hw1-YYYYMMDD-HHMMSS.png ("-2", ... after a picture of the
        // same second), and never over the last one.
        ASSERT_TRUE(std::regex_match(name, std::regex("vantor-hw1-[0-9]{8}-[0-9]{6}(-[2-9][0-9]*)?\\.png"))) << name;
        // The stamp is the local time of the key press.
        struct tm stamp = {};
        stamp.tm_isdst = -1;
        ASSERT_NE(strptime(name.substr(11, 15).c_str(), "%Y%m%d-%H%M%S", &stamp), nullptr) << name;
        time_t taken = mktime(&stamp);
        EXPECT_GE(taken, before) << name;
        EXPECT_LE(taken, after) << name;
        EXPECT_NE(shot, previous);
        previous = shot;
        nqImage a, b;
        ASSERT_TRUE(a.LoadFile(shot.c_str()));
        ASSERT_TRUE(b.LoadFile(reference.c_str()));
        ASSERT_EQ(a.m_width, 800);
        ASSERT_EQ(a.m_height, 600);
        ASSERT_EQ(a.m_bpp, b.m_bpp);
        EXPECT_EQ(0, memcmp(a.m_pixels, b.m_pixels, (size_t)800 * 600 * a.m_bpp));
        // The console's command line (opaque, RGB(30,34,46)) is in the
        // next frame but not in the shot.
        auto commandPixels = [](const unsigned char* p, int bpp, bool bgr) {
            int n = 0;
            for (int i = 0; i < 800 * 600; i++, p += bpp)
                n += p[bgr ? 2 : 0] == 30 && p[1] == 34 && p[bgr ? 0 : 2] == 46;
            return n;
        };
        EXPECT_EQ(commandPixels(a.m_pixels, a.m_bpp, true), 0);
        withConsole = DrawAndRead();
        EXPECT_GT(commandPixels(withConsole.data(), 4, false), 1000);
    }
    // A second picture within the same second: every name of the next two
    // minutes is taken already, so the shot gets "-2" and the earlier
    // picture stays as it was.
    std::string pictures = root + "/pictures";
    setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    time_t now = time(nullptr);
    for (int k = 0; k < 120; k++)
    {
        time_t t = now + k;
        struct tm local;
        localtime_r(&t, &local);
        char name[64];
        strftime(name, sizeof(name), "/vantor-hw1-%Y%m%d-%H%M%S.png", &local);
        FILE* taken = fopen((pictures + name).c_str(), "w");
        ASSERT_NE(taken, nullptr);
        fputs("earlier", taken);
        fclose(taken);
    }
    g_main.m_lastShot.clear();
    Xdo("key --window " + m_xid + " F12");
    ASSERT_TRUE(PumpUntil([&] { return !g_main.m_lastShot.empty(); }));
    const std::string& second = g_main.m_lastShot;
    ASSERT_GT(second.size(), 6u);
    EXPECT_EQ(second.substr(second.size() - 6), "-2.png") << second;
    std::string first = second.substr(0, second.size() - 6) + ".png";
    EXPECT_EQ(ReadFile(first), "earlier") << first;
    nqImage image;
    EXPECT_TRUE(image.LoadFile(second.c_str()));

    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_PICTURES_DIR");
    ASSERT_EQ(0, chdir(NQ_SOURCE_DIR "/data"));
    system(("rm -rf " + root).c_str());
}

} // namespace
