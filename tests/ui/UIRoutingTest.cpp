// Mouse routing with real window messages through the message manager:
// hover, focus, clicks, popups and hints, and windows deleted while a
// message is being routed (closed from their own click, or deleted with a
// parent) never being reached again.
#include "tests/ui/UITestUtil.h"

#include "engine/app/IFace.h"
#include "tests/render/GLTestUtil.h"

using namespace uitest;

namespace
{
// Records every notification of the manager as "<kind>:<name>".
struct Recorder
{
    std::vector<std::string> calls;
    nqUIMgr* mgr = nullptr;
    void Hover(nqUIWin* w) { calls.push_back(std::string("hover:") + Name(w)); }
    void Click(nqUIWin* w) { calls.push_back(std::string("click:") + Name(w)); }
    void DBClick(nqUIWin* w) { calls.push_back(std::string("dbclick:") + Name(w)); }
    void Enter(nqUIWin* w) { calls.push_back(std::string("enter:") + Name(w)); }
    void Leave(nqUIWin* w) { calls.push_back(std::string("leave:") + Name(w)); }
    static const char* Name(nqUIWin* w) { return w && w->GetName() ? w->GetName() : "-"; }
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call;
        return n;
    }
};

// Two buttons side by side in a panel, a focusable draggable window, and a
// popup menu opened from the panel.
const char* k_script = "Object Panel\n{\n\tName Menu\n\tRectWH 0 0 60 40\n}\n"
                       "Object Panel\n{\n\tName Pad\n\tRectWH 100 100 300 200\n\tHint The pad\n\tPopup Menu\n"
                       "\tObject Button\n\t{\n\t\tName Left\n\t\tRectWH 10 10 50 30\n\t}\n"
                       "\tObject Button\n\t{\n\t\tName Right\n\t\tRectWH 100 10 50 30\n\t}\n}\n";

class UIRouting : public ::testing::Test
{
  protected:
    nqUIMgr* m_mgr = nullptr;
    Recorder m_rec;

    void SetUp() override
    {
        m_mgr = new nqUIMgr();
        m_mgr->Init();
        LoadText(*m_mgr, k_script);
        m_rec.mgr = m_mgr;
        m_mgr->m_onHover.Bind<Recorder, &Recorder::Hover>(&m_rec);
        m_mgr->m_onClick.Bind<Recorder, &Recorder::Click>(&m_rec);
        m_mgr->m_onDBClick.Bind<Recorder, &Recorder::DBClick>(&m_rec);
        m_mgr->m_onMouseEnter.Bind<Recorder, &Recorder::Enter>(&m_rec);
        m_mgr->m_onMouseLeave.Bind<Recorder, &Recorder::Leave>(&m_rec);
    }
    void TearDown() override { delete m_mgr; }
    nqUIButton* Button(const char* name) { return Get<nqUIButton>(*m_mgr, name); }
    // Null, or a window still in the tree.
    bool InTree(nqUIObject* w) { return !w || (m_mgr->m_root && Contains(m_mgr->m_root, w)); }
    static bool Contains(nqUIObject* from, nqUIObject* w)
    {
        if (from == w) return true;
        for (int i = 0; i < from->ChildCount(); i++)
            if (Contains(from->GetChild(i), w)) return true;
        return false;
    }
};

// The manager registers one handler on the all-messages list while any
// manager lives.
TEST_F(UIRouting, ManagerListHandler)
{
    EXPECT_EQ(nqUIMgr::ManagerCount(), 1);
    EXPECT_GE(g_msgMgr.m_all.Find(&nqUIMgr::ManagerListProc), 0);
    delete m_mgr;
    m_mgr = nullptr;
    EXPECT_EQ(g_msgMgr.m_all.Find(&nqUIMgr::ManagerListProc), -1);
}

// Hover moves window to window with leave / enter / hover in that order;
// the hint follows windows that have one.
TEST_F(UIRouting, HoverNotificationsAndHint)
{
    Move(120, 120); // on Left (110..160, 110..140)
    Move(125, 125);
    Move(210, 120); // on Right
    Move(250, 250); // on the pad itself
    EXPECT_EQ(m_rec.calls, (std::vector<std::string>{"enter:Left", "hover:Left", "leave:Left", "enter:Right",
                                                     "hover:Right", "leave:Right", "enter:Pad", "hover:Pad"}));
    ASSERT_NE(m_mgr->m_hint, nullptr);
    EXPECT_TRUE(m_mgr->m_hint->IsVisible());
    EXPECT_STREQ(m_mgr->m_hint->GetText(), "The pad");
    EXPECT_FLOAT_EQ(m_mgr->m_hint->GetWindowRect().left, 260);
    Move(210, 120);
    EXPECT_FALSE(m_mgr->m_hint->IsVisible()) << "a window without hint hides it";
    Move(700, 500);
    EXPECT_EQ(m_mgr->m_hover, m_mgr->m_root) << "the root notifies like any window";
}

// A hint shown near the right or bottom edge of the window stays inside
// it, however long its text.
// A device with font 0, as the shell makes it: the hint's size is its text's.
class UIHint : public gltest::DeviceTest
{
  protected:
    void SetUp() override
    {
        gltest::DeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        nqFontBase* font = m_dev->CreateFont(12, "\xB7\x73\xB2\xD3\xA9\xFA\xC5\xE9", 0); // the shell's face
        ASSERT_NE(font, nullptr);
        m_dev->AddFont(font);
    }
    // main.ui with its bar slid in.
    void LoadMainUI(nqUIMgr& mgr)
    {
        mgr.Init();
        ASSERT_TRUE(mgr.LoadUI(NQ_SOURCE_DIR "/data/main.ui"));
        for (int step = 0; step < 30 * 10 && mgr.m_tracks.m_active.Num() > 0; step++)
            mgr.RunTracks(1.0f / 30.0f);
    }
};

TEST_F(UIHint, StaysInsideTheWindow)
{
    nqUIMgr mgr;
    ASSERT_NO_FATAL_FAILURE(LoadMainUI(mgr));
    LoadText(mgr, "Object Panel\n{\n\tName Edge\n\tRectWH 700 350 100 100\n"
                  "\tHint L: step to the next coarser level of detail\n}\n");
    // A hint wider than the window, at the left and at the bottom right.
    std::string wide = "Object Panel\n{\n\tName Wide\n\tRectWH 0 100 800 100\n\tHint";
    for (int i = 0; i < 24; i++)
        wide += " a long hint text";
    LoadText(mgr, wide + "\n}\n");
    const float w = (float)g_iface.m_app.m_width, h = (float)g_iface.m_app.m_height;
    // The panel at the right edge, the bar's Detail button at the bottom
    // right, and the wide hint's panel.
    const int points[][2] = {{705, 355}, {795, 445}, {700, 530}, {788, 540}, {788, 556}, {5, 105}, {795, 195}};
    float oneLine = 0;
    for (const auto& p : points)
    {
        Move(p[0], p[1]);
        ASSERT_TRUE(mgr.m_hint && mgr.m_hint->IsVisible()) << p[0] << "," << p[1];
        NQUIRECT r = mgr.m_hint->GetWindowRect();
        EXPECT_GT(r.right - r.left, 100) << "the whole text";
        if (oneLine == 0) oneLine = r.bottom - r.top;
        if (p[1] == 105 || p[1] == 195)
        {
            EXPECT_GT(r.bottom - r.top, 2 * oneLine) << "the wide text wraps";
        }
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h)
            << p[0] << "," << p[1] << ": " << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    }
}

// The hint of a bar button covers no button of the bar, the hovered one
// included: it goes above the bar, near the pointer's x.
TEST_F(UIHint, CoversNoControl)
{
    nqUIMgr mgr;
    ASSERT_NO_FATAL_FAILURE(LoadMainUI(mgr));
    nqUIWin* bar = dynamic_cast<nqUIWin*>(mgr.FindObject("Bar"));
    ASSERT_NE(bar, nullptr);
    const NQUIRECT b = bar->GetWindowRect();
    auto overlap = [](const NQUIRECT& a, const NQUIRECT& c) {
        return a.left < c.right && c.left < a.right && a.top < c.bottom && c.top < a.bottom;
    };
    int hinted = 0;
    for (int i = 0; i < bar->ChildCount(); i++)
    {
        nqUIWin* button = dynamic_cast<nqUIWin*>(bar->GetChild(i));
        if (!button || !button->GetHint()) continue;
        SCOPED_TRACE(button->GetName());
        NQUIRECT r = button->GetWindowRect();
        int x = (int)((r.left + r.right) / 2), y = (int)((r.top + r.bottom) / 2);
        Move(x, y);
        ASSERT_TRUE(mgr.m_hint && mgr.m_hint->IsVisible());
        hinted++;
        NQUIRECT h = mgr.m_hint->GetWindowRect();
        EXPECT_FALSE(overlap(h, b)) << h.left << " " << h.top << " " << h.right << " " << h.bottom;
        EXPECT_LE(h.bottom, (float)y) << "above the pointer";
        EXPECT_GE(h.top, 0);
    }
    EXPECT_EQ(hinted, 14);
}

// Press and release over a button: one click with that button; a press
// that leaves the button before the release clicks nothing.
TEST_F(UIRouting, ButtonClicks)
{
    Click(120, 120);
    EXPECT_EQ(m_rec.Count("click:Left"), 1);
    EXPECT_FALSE(Button("Left")->IsPressed());

    m_rec.calls.clear();
    Move(120, 120);
    Send(WM_LBUTTONDOWN, 120, 120, MK_LBUTTON);
    EXPECT_TRUE(Button("Left")->IsPressed());
    // The move off is routed before the hover search unmarks the button:
    // the next message releases it, without a click.
    Move(400, 400);
    Send(WM_LBUTTONUP, 400, 400);
    EXPECT_FALSE(Button("Left")->IsPressed());
    EXPECT_EQ(m_rec.Count("click:Left"), 0);

    // A double click on a button without its own handler: a click, then a
    // double click and a click.
    m_rec.calls.clear();
    Move(210, 120);
    Send(WM_LBUTTONDOWN, 210, 120, MK_LBUTTON);
    Send(WM_LBUTTONUP, 210, 120);
    Send(WM_LBUTTONDBLCLK, 210, 120, MK_LBUTTON);
    Send(WM_LBUTTONUP, 210, 120);
    EXPECT_EQ(m_rec.Count("click:Right"), 2);
    EXPECT_EQ(m_rec.Count("dbclick:Right"), 1);
}

// A check box clicks on the press and flips each time.
TEST_F(UIRouting, CheckFlipsOnPress)
{
    LoadText(*m_mgr, "Object Check\n{\n\tName Tick\n\tRectWH 500 10 20 20\n}\n");
    nqUICheck* tick = Get<nqUICheck>(*m_mgr, "Tick");
    ASSERT_NE(tick, nullptr);
    Move(505, 15);
    Send(WM_LBUTTONDOWN, 505, 15, MK_LBUTTON);
    EXPECT_TRUE(tick->IsPressed());
    EXPECT_EQ(m_rec.Count("click:Tick"), 1);
    Send(WM_LBUTTONUP, 505, 15);
    EXPECT_TRUE(tick->IsPressed());
    EXPECT_EQ(m_rec.Count("click:Tick"), 1);
    Click(505, 15);
    EXPECT_FALSE(tick->IsPressed());
    EXPECT_EQ(m_rec.Count("click:Tick"), 2);
}

// Focus goes to the focusable window under a press; a draggable one comes
// to the front of its siblings and follows the mouse inside its parent.
TEST_F(UIRouting, FocusAndDrag)
{
    LoadText(*m_mgr, "Object Panel\n{\n\tName Win\n\tRectWH 400 300 100 50\n\tFocus true\n\tDrag true\n}\n");
    nqUIPanel* win = Get<nqUIPanel>(*m_mgr, "Win");
    Click(120, 120);
    EXPECT_EQ(m_mgr->m_focus, Button("Left"));
    Move(410, 310);
    Send(WM_LBUTTONDOWN, 410, 310, MK_LBUTTON);
    EXPECT_EQ(m_mgr->m_focus, win);
    EXPECT_TRUE(win->IsFocused());
    EXPECT_FALSE(Button("Left")->IsFocused());
    EXPECT_EQ(m_mgr->m_root->GetChild(m_mgr->m_root->ChildCount() - 1), win);
    Move(760, 320); // 350 to the right: stops at 800 - 100
    EXPECT_FLOAT_EQ(win->GetWindowRect().left, 700);
    EXPECT_FLOAT_EQ(win->GetWindowRect().top, 310);
    Send(WM_LBUTTONUP, 760, 320);
    Move(100, 500);
    EXPECT_FLOAT_EQ(win->GetWindowRect().left, 700) << "dragging ends with the release";
}

// A right click on a window with a popup opens it at (x + 10, y - 10);
// the release of that click leaves it open, the next release closes it.
TEST_F(UIRouting, PopupOpensAndCloses)
{
    nqUIPanel* menu = Get<nqUIPanel>(*m_mgr, "Menu");
    EXPECT_FALSE(menu->IsVisible()) << "Popup hides its window";
    Move(250, 250);
    Send(WM_RBUTTONDOWN, 250, 250, MK_RBUTTON);
    Send(WM_RBUTTONUP, 250, 250);
    EXPECT_EQ(m_mgr->m_popup, menu);
    EXPECT_TRUE(menu->IsVisible());
    EXPECT_EQ(menu->m_popupOwner, Get<nqUIWin>(*m_mgr, "Pad"));
    EXPECT_FLOAT_EQ(menu->GetWindowRect().left, 260);
    EXPECT_FLOAT_EQ(menu->GetWindowRect().top, 240);
    Click(700, 500);
    EXPECT_EQ(m_mgr->m_popup, nullptr);
    EXPECT_FALSE(menu->IsVisible());
}

// A window hidden hides its subtree from messages.
TEST_F(UIRouting, HiddenWindowsTakeNothing)
{
    Get<nqUIWin>(*m_mgr, "Pad")->SetVisible(false);
    Click(120, 120);
    EXPECT_EQ(m_rec.calls, (std::vector<std::string>{"enter:Root", "hover:Root"}));
    EXPECT_EQ(m_mgr->m_hover, m_mgr->m_root);
}

// ---- windows deleted during a message ---------------------------------------

struct Closer
{
    nqUIMgr* mgr = nullptr;
    const char* target = nullptr; // what the click callback removes
    bool direct = false;          // delete at once instead of CloseWindow
    int closes = 0;
    void OnClick(nqUIWin* clicked)
    {
        nqUIObject* w = target ? mgr->FindObject(target) : clicked;
        if (!w) return;
        if (direct) delete w;
        else mgr->CloseWindow(w);
    }
    void OnClose(nqUIWin*) { closes++; }
};

struct defDeleteCase
{
    const char* what;
    const char* target; // null: the clicked button itself
    bool direct;
    int gone;           // objects deleted
};

// Closing (deferred) or deleting (at once) the clicked button or its
// parent from the click callback: the message finishes safely, the manager
// forgets hover and focus at once, and later messages never reach them.
TEST_F(UIRouting, WindowsDeletedFromTheirOwnClick)
{
    const defDeleteCase cases[] = {
        {"button closes itself", nullptr, false, 1},
        {"button deletes itself", nullptr, true, 1},
        {"button closes its parent", "Pad", false, 3},
        {"button deletes its parent", "Pad", true, 3},
    };
    for (const defDeleteCase& c : cases)
    {
        delete m_mgr;
        m_mgr = new nqUIMgr();
        LoadText(*m_mgr, k_script);
        Closer closer{m_mgr, c.target, c.direct};
        m_mgr->m_onClick.Bind<Closer, &Closer::OnClick>(&closer);
        nqUIButton* left = Button("Left");
        left->m_onClose.Bind<Closer, &Closer::OnClose>(&closer);
        left->SetFocusable(true);
        const int before = m_mgr->m_objectCount;
        Click(120, 120);
        EXPECT_EQ(m_mgr->m_objectCount, before - c.gone) << c.what;
        EXPECT_EQ(m_mgr->FindObject("Left"), nullptr) << c.what;
        // Hover and focus hold only windows of the tree (the next one under
        // the pointer when the button died at once).
        EXPECT_TRUE(InTree(m_mgr->m_hover)) << c.what;
        EXPECT_TRUE(InTree(m_mgr->m_focus)) << c.what;
        EXPECT_EQ(m_mgr->m_focus, nullptr) << c.what << ": the focused button is gone";
        EXPECT_TRUE(m_mgr->m_pendingClose.Num() == 0) << c.what;
        EXPECT_EQ(closer.closes, c.direct ? 0 : 1) << c.what << ": close notification once";
        // Later messages run over the changed tree.
        Click(120, 120);
        Click(210, 120);
        Move(1, 1);
    }
}

// A parent and its child both closed in one message are deleted once each.
TEST_F(UIRouting, ParentAndChildClosedTogether)
{
    struct Both
    {
        nqUIMgr* mgr;
        void OnClick(nqUIWin* w)
        {
            mgr->CloseWindow(w);
            mgr->CloseWindow(mgr->FindObject("Pad"));
            mgr->CloseWindow(w); // twice: still one entry
        }
    } both{m_mgr};
    m_mgr->m_onClick.Bind<Both, &Both::OnClick>(&both);
    const int before = m_mgr->m_objectCount;
    Click(120, 120);
    EXPECT_EQ(m_mgr->m_objectCount, before - 3);
}

// The popup, its owner's reference to it, a pending focus and the hover
// window all let go of a deleted window.
TEST_F(UIRouting, DeletedWindowsLeaveNoReferences)
{
    nqUIWin* pad = Get<nqUIWin>(*m_mgr, "Pad");
    Move(250, 250);
    Send(WM_RBUTTONUP, 250, 250);
    ASSERT_NE(m_mgr->m_popup, nullptr);
    delete m_mgr->FindObject("Menu");
    EXPECT_EQ(m_mgr->m_popup, nullptr);
    EXPECT_EQ(pad->m_popup, nullptr);
    Send(WM_RBUTTONUP, 250, 250); // would show the deleted popup
    Click(700, 500);              // would hide it

    m_mgr->m_pendingFocus = Button("Right");
    delete Button("Right");
    EXPECT_EQ(m_mgr->m_pendingFocus, nullptr);
    Move(120, 120);
    EXPECT_EQ(m_mgr->m_hover, Button("Left"));
    delete pad; // the hover window goes with its parent
    EXPECT_EQ(m_mgr->m_hover, nullptr);
    Move(130, 130);
    Click(120, 120);
}

// A window deleted by the mouse-leave notification of another is not
// entered afterwards.
TEST_F(UIRouting, HoverTargetDeletedByLeave)
{
    struct Killer
    {
        nqUIMgr* mgr;
        void Leave(nqUIWin*) { delete mgr->FindObject("Right"); }
    } killer{m_mgr};
    Move(120, 120);
    m_mgr->m_onMouseLeave.Bind<Killer, &Killer::Leave>(&killer);
    m_mgr->m_onMouseEnter.Clear();
    Move(210, 120);
    EXPECT_EQ(m_mgr->FindObject("Right"), nullptr);
    EXPECT_EQ(m_mgr->m_hover, nullptr);
}
} // namespace
