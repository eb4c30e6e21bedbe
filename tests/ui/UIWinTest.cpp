// Window geometry: docking strips, alignment, borders and client
// rectangles, clipping, keep-inside, dragging and resizing limits, hit
// order, and the panel, image and animation widgets' own layout rules.
#include "tests/ui/UITestUtil.h"

using namespace uitest;

namespace
{
struct defRect
{
    float l, t, r, b;
};

void ExpectRect(const NQUIRECT& got, const defRect& want, const std::string& what)
{
    EXPECT_FLOAT_EQ(got.left, want.l) << what;
    EXPECT_FLOAT_EQ(got.top, want.t) << what;
    EXPECT_FLOAT_EQ(got.right, want.r) << what;
    EXPECT_FLOAT_EQ(got.bottom, want.b) << what;
}

struct defDockCase
{
    const char* what;
    const char* children;                 // blocks inside a 200 x 100 client area at (0, 0)
    std::vector<std::pair<const char*, defRect>> windows; // absolute window rectangles
};

// The container is a borderless panel of 200 x 100 at the origin.
const defDockCase k_dockCases[] = {
    {"top, left, client in that order",
     "Object Panel\n{\nName T\nAlign Top\nHeight 20\n}\nObject Panel\n{\nName L\nAlign Left\nWidth 30\n}\n"
     "Object Panel\n{\nName C\nAlign Client\n}\n",
     {{"T", {0, 0, 200, 20}}, {"L", {0, 21, 30, 100}}, {"C", {31, 21, 200, 100}}}},
    {"right and bottom strips",
     "Object Panel\n{\nName R\nAlign Right\nWidth 40\n}\nObject Panel\n{\nName B\nAlign Bottom\nHeight 10\n}\n",
     {{"R", {160, 0, 200, 100}}, {"B", {0, 90, 159, 100}}}},
    {"a child after the client one docks on the full rest",
     "Object Panel\n{\nName C\nAlign Client\n}\nObject Panel\n{\nName T\nAlign Down\nHeight 10\n}\n",
     {{"C", {0, 0, 200, 100}}, {"T", {0, 90, 200, 100}}}},
    {"centre", "Object Panel\n{\nName M\nAlign Center\nRectWH 0 0 50 50\n}\n", {{"M", {75, 25, 125, 75}}}},
    {"no align: relative to the client area",
     "Object Panel\n{\nName N\nRectWH 10 10 100 50\nObject Panel\n{\nName K\nRectWH 5 6 7 8\n}\n}\n",
     {{"N", {10, 10, 110, 60}}, {"K", {15, 16, 22, 24}}}},
    {"keep inside moves back without resizing",
     "Object Panel\n{\nName K\nRectWH 180 -5 50 30\n}\n", {{"K", {150, 0, 200, 30}}}},
};

TEST(UIWinLayout, DockingCases)
{
    for (const defDockCase& c : k_dockCases)
    {
        nqUIMgr mgr;
        std::string script = "DefaultBorderWidth 0\nObject Panel\n{\nName Box\nRectWH 0 0 200 100\n";
        script += c.children;
        script += "}\n";
        LoadText(mgr, script);
        if (nqUIWin* k = Get<nqUIWin>(mgr, "K"); k && std::string(c.what).find("keep") == 0)
        {
            k->SetKeepInside(true);
            k->Refresh();
        }
        for (const auto& w : c.windows)
        {
            nqUIWin* win = Get<nqUIWin>(mgr, w.first);
            ASSERT_NE(win, nullptr) << c.what << " " << w.first;
            ExpectRect(win->GetWindowRect(), w.second, std::string(c.what) + " " + w.first);
        }
    }
}

// Border width 2: the client rectangle is inset, its edges are inside.
TEST(UIWinLayout, BorderAndClient)
{
    nqUIMgr mgr;
    LoadText(mgr, "Object Panel\n{\nName W\nRectWH 10 10 100 50\nBorderWidth 2\n}\n");
    nqUIWin* w = Get<nqUIWin>(mgr, "W");
    ExpectRect(w->GetWindowRect(), {10, 10, 110, 60}, "window");
    ExpectRect(w->GetClientRect(), {12, 12, 108, 58}, "client");
    EXPECT_TRUE(w->ContainsPoint(12, 30));
    EXPECT_FALSE(w->ContainsPoint(11, 30));
    // The clip rectangle lies one pixel outside the client rectangle.
    ExpectRect(w->GetClipRect(), {11, 11, 109, 59}, "clip");
    // A child sticking out is clipped by the parent's edge, which stays.
    LoadText(mgr, "Param W\n{\nObject Panel\n{\nName In\nRectWH 50 0 200 20\n}\n}\n");
    ExpectRect(Get<nqUIWin>(mgr, "In")->GetClipRect(), {62, 12, 109, 32}, "child clip");
}

// Overlapping children: the later one wins hover and focus; a press on a
// draggable focusable child brings it to the end of the list.
TEST(UIWinLayout, HitOrder)
{
    nqUIMgr mgr;
    LoadText(mgr, "Object Panel\n{\nName A\nRectWH 0 0 100 100\nFocus true\nDrag true\n}\n"
                  "Object Panel\n{\nName B\nRectWH 50 50 100 100\nFocus true\n}\n");
    nqUIWin* a = Get<nqUIWin>(mgr, "A");
    nqUIWin* b = Get<nqUIWin>(mgr, "B");
    EXPECT_EQ(mgr.m_root->FindHoverTarget(60, 60), b);
    EXPECT_EQ(mgr.m_root->FindFocusTarget(20, 20), a);
    EXPECT_EQ(mgr.m_root->GetChild(mgr.m_root->ChildCount() - 1), a);
    EXPECT_EQ(mgr.m_root->FindHoverTarget(60, 60), a);
}

// Dragging stops at the parent's edges; aligned windows do not drag;
// resizing keeps at least twice the border width.
TEST(UIWinLayout, DragAndResizeLimits)
{
    nqUIMgr mgr;
    LoadText(mgr, "Object Panel\n{\nName W\nRectWH 100 100 50 40\nBorderWidth 3\n}\n"
                  "Object Panel\n{\nName T\nAlign Top\nHeight 10\n}\n");
    nqUIWin* w = Get<nqUIWin>(mgr, "W");
    w->BeginDrag(110, 110);
    w->DragTo(2000, -50);
    ExpectRect(w->GetWindowRect(), {750, 0, 800, 40}, "drag limits");
    w->EndDrag();
    nqUIWin* t = Get<nqUIWin>(mgr, "T");
    t->BeginDrag(5, 5);
    EXPECT_FALSE(t->IsDragging());

    w->BeginResize(799, 20); // right edge: x >= client right (797)
    EXPECT_EQ(w->m_resizeEdges, (uint32_t)nqUIWin::EDGE_RIGHT);
    w->ResizeTo(600, 20);
    EXPECT_FLOAT_EQ(w->GetWidth(), 6);
    w->ResizeTo(780, 20);
    EXPECT_FLOAT_EQ(w->GetWidth(), 31);
    w->EndResize();
}

// Find: case-insensitive, first match depth-first.
TEST(UIWinLayout, FindDepthFirst)
{
    nqUIMgr mgr;
    LoadText(mgr, "Object Panel\n{\nName X\nObject Panel\n{\nName Dup\nHint first\n}\n}\n"
                  "Object Panel\n{\nName Dup\nHint second\n}\n");
    EXPECT_STREQ(Get<nqUIWin>(mgr, "dUP")->GetHint(), "first");
    EXPECT_EQ(mgr.FindObject(nullptr), nullptr);
}

// ---- widgets ----------------------------------------------------------------

TEST(UIWidgets, BevelColours)
{
    const struct
    {
        uint32_t colour, light, dark;
    } cases[] = {
        {nqPackColor(200, 200, 200, 255), nqPackColor(250, 250, 250, 255), nqPackColor(150, 150, 150, 255)},
        {nqPackColor(230, 10, 50, 7), nqPackColor(24, 60, 100, 7), nqPackColor(180, 216, 0, 7)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(nqUIPanel::Lighter(c.colour), c.light);
        EXPECT_EQ(nqUIPanel::Darker(c.colour), c.dark);
    }
}

TEST(UIWidgets, ImagePlacement)
{
    nqUIMgr mgr;
    LoadText(mgr, "DefaultBorderWidth 0\nObject Panel\n{\nName P\nRectWH 0 0 200 100\nImageWH 32 32\n"
                  "ImageAlign Left Center\n}\n");
    nqUIPanel* p = Get<nqUIPanel>(mgr, "P");
    ExpectRect(p->m_imageRect, {34, 34, 66, 66}, "left / center");
    p->SetImageAlign(nqUIWin::ALIGN_RIGHT, nqUIWin::ALIGN_BOTTOM);
    ExpectRect(p->m_imageRect, {134, 59, 166, 91}, "right / bottom");
    p->SetImageAlign(nqUIWin::ALIGN_CLIENT, nqUIWin::ALIGN_CLIENT);
    ExpectRect(p->m_imageRect, {0, 0, 200, 100}, "client");
    float uv[4] = {0.25f, 0.5f, 0.75f, 1};
    memcpy(p->m_uv, uv, sizeof(uv));
    p->FlipW();
    EXPECT_FLOAT_EQ(p->m_uv[0], 0.75f);
    p->FlipW();
    EXPECT_FLOAT_EQ(p->m_uv[0], 0.25f);
}

// Text placement without a font: the text has no size, the line is 16
// pixels high; Right ends the text at the client edge.
TEST(UIWidgets, TextAlignment)
{
    nqUIMgr mgr;
    LoadText(mgr, "DefaultBorderWidth 0\nObject Panel\n{\nName P\nRectWH 10 20 200 100\nText \"hi\"\n}\n");
    nqUIPanel* p = Get<nqUIPanel>(mgr, "P");
    EXPECT_STREQ(p->GetText(), "hi");
    EXPECT_FLOAT_EQ(p->m_textOrigin[0], 110);
    EXPECT_FLOAT_EQ(p->m_textOrigin[1], 62);
    p->SetTextAlign(nqUIWin::ALIGN_RIGHT, nqUIWin::ALIGN_BOTTOM);
    EXPECT_FLOAT_EQ(p->m_textOrigin[0], 210);
    EXPECT_FLOAT_EQ(p->m_textOrigin[1], 104);
    p->SetTextAlign(nqUIWin::ALIGN_TOP, nqUIWin::ALIGN_LEFT); // leave both where they were
    EXPECT_FLOAT_EQ(p->m_textOrigin[0], 210);
    EXPECT_FLOAT_EQ(p->m_textOrigin[1], 104);
}

// "Image" switches a button to image drawing with style None; all looks
// share the image until ImageDown gives the pressed look its own.
TEST(UIWidgets, ButtonImages)
{
    nqUIMgr mgr;
    LoadText(mgr, "Object Button\n{\nName B\nStyle Border\nImage none.png\n}\n");
    nqUIButton* b = Get<nqUIButton>(mgr, "B");
    EXPECT_EQ(b->m_style, nqUIButton::STYLE_NONE);
    EXPECT_TRUE(b->m_panelFlags & nqUIPanel::PF_DRAWIMAGE);
    EXPECT_FALSE(b->m_panelFlags & nqUIPanel::PF_DRAWCLIENT);
    EXPECT_EQ(b->m_colors[0], 0xFFFFFFFFu);
    EXPECT_EQ(b->m_pressedColors[2], 0xFFFFFFFFu);
    EXPECT_STREQ(b->m_imageName.m_text, "none.png");
    b->SetPressed(true);
    b->ComputeRects();
    EXPECT_FLOAT_EQ(b->GetClientRect().left, b->GetWindowRect().left + 2) << "pressed text sinks a pixel";
}

// An animation of four frames at 10 per second shows each for 0.1 s and
// starts again; each frame puts its anchor on the reference point.
TEST(UIWidgets, AniTiming)
{
    nqUIMgr mgr;
    LogRecorder quiet;
    LoadText(mgr, "Object Ani\n{\nName A\nSpeed 10\nPos 100 100\nImageList f0.png 10 10 0.5 0.5\n"
                  "ImageList f1.png 20 40 0.5 0.5\nImageList f2.png 4 4 0 0\nImageList f3.png 8 8 1 1\n}\n");
    nqUIAni* a = Get<nqUIAni>(mgr, "A");
    ASSERT_EQ(a->m_frames.Num(), 4);
    const int expect[] = {0, 1, 2, 3, 0, 1};
    a->ShowFrame(0);
    for (int step = 0; step < 6; step++)
    {
        EXPECT_EQ(a->m_frame, expect[step]) << "step " << step;
        a->Update(0.1f + 1e-4f);
    }
    a->ShowFrame(1);
    ExpectRect(a->GetWindowRect(), {90, 80, 110, 120}, "frame 1 centred");
    a->ShowFrame(7); // 7 mod 4
    EXPECT_EQ(a->m_frame, 3);
    ExpectRect(a->GetWindowRect(), {92, 92, 100, 100}, "frame 3 anchored bottom-right");
}

// Scripted events: every block for a name runs; rectangles fire enter
// and leave once each, edges inside, and only named ones fire.
TEST(UIWidgets, EventRectangles)
{
    nqUIMgr mgr;
    LoadText(mgr, "EventRect Spot\n{\nRectWH 10 10 20 20\n}\nEventRect\n{\nRectWH 0 0 100 100\n}\n"
                  "OnMouseEnter Spot\n{\nPlaySound a.wav\n}\nOnMouseEnter SPOT\n{\nPlayTrack G 2\nStopMusic x\n}\n");
    ASSERT_EQ(mgr.m_events.m_rects.Num(), 2);
    ASSERT_EQ(mgr.m_events.m_events.Num(), 2);
    EXPECT_EQ(mgr.m_events.m_events[1]->m_actions.Num(), 2);
    EXPECT_EQ(mgr.m_events.m_events[1]->m_actions[0].argument, 2);
    nqUIEventRect* spot = mgr.m_events.m_rects[0];
    nqUIEventRect* unnamed = mgr.m_events.m_rects[1];
    Move(30, 30);
    EXPECT_TRUE(spot->m_state & nqUIEventRect::RECT_INSIDE);
    EXPECT_FALSE(unnamed->m_state & nqUIEventRect::RECT_INSIDE);
    Move(31, 30);
    EXPECT_FALSE(spot->m_state & nqUIEventRect::RECT_INSIDE);
}
} // namespace
