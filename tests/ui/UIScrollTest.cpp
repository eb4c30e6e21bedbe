// Scroll bars: value limits and the change record, arrow repetition on the
// UI timer, thumb placement and dragging (empty ranges included), "Param"
// parts, saving and cloning.
#include "tests/ui/UITestUtil.h"

#include "engine/ui/UIScroll.h"

using namespace uitest;

namespace
{
// A borderless vertical bar of 16 x 116 at (0, 0): arrows 16 high, so the
// track runs from y = 16 to y = 100 and the 16-pixel thumb travels 68.
const char* const k_bar = "DefaultBorderWidth 0\nObject ScrollH\n{\nName S\nRectWH 0 0 16 116\n}\n";

struct Changes
{
    int count = 0;
    static void Count(void* self, nqUIWin*) { static_cast<Changes*>(self)->count++; }
};
} // namespace

TEST(UIScroll, LimitsAndChangeRecord)
{
    nqUIMgr mgr;
    LoadText(mgr, k_bar);
    nqUIScrollH* s = Get<nqUIScrollH>(mgr, "S");
    ASSERT_NE(s, nullptr);
    Changes changes;
    s->m_onChange.Set(&changes, &Changes::Count);

    s->SetValue(100);
    changes.count = 0;
    s->StepUp(); // at the maximum: stays, but still reports
    EXPECT_FLOAT_EQ(s->m_value, 100);
    EXPECT_EQ(changes.count, 1);

    s->SetValue(-5);
    EXPECT_FLOAT_EQ(s->m_value, 0);
    s->SetMin(100); // not below the maximum: one step under it
    EXPECT_FLOAT_EQ(s->m_min, 99);
    EXPECT_FLOAT_EQ(s->m_value, 99);
    s->SetMax(50); // not above the minimum: the minimum
    EXPECT_FLOAT_EQ(s->m_max, 99);

    s->SetEnabled(false);
    changes.count = 0;
    s->SetValue(0);
    EXPECT_FLOAT_EQ(s->m_value, 99);
    EXPECT_EQ(changes.count, 0);
}

// Holding arrow 1 for ten ticks: three ticks of delay, then one step per
// tick, and one more step from the click on release.
TEST(UIScroll, HeldArrowRepeatsOnTheTimer)
{
    nqUIMgr mgr;
    LoadText(mgr, k_bar);
    nqUIScrollH* s = Get<nqUIScrollH>(mgr, "S");
    s->SetValue(50);
    Move(8, 8);
    Send(WM_LBUTTONDOWN, 8, 8, MK_LBUTTON);
    ASSERT_TRUE(s->m_arrow1->IsPressed());
    EXPECT_FLOAT_EQ(s->m_value, 50); // a press alone does not step
    for (int i = 0; i < 10; i++)
        Send(WM_TIMER, 0, 0, NQ_UI_TIMER_ID);
    EXPECT_FLOAT_EQ(s->m_value, 43);
    Send(WM_LBUTTONUP, 8, 8);
    EXPECT_FLOAT_EQ(s->m_value, 42);
    Send(WM_TIMER, 0, 0, NQ_UI_TIMER_ID);
    EXPECT_FLOAT_EQ(s->m_repeat, 0);
    // A click on arrow 2 steps up once.
    Click(8, 108);
    EXPECT_FLOAT_EQ(s->m_value, 43);
}

// Range x pointer -> value, and where the thumb then stands. Empty ranges
// and tracks without room keep the thumb at the first arrow.
TEST(UIScroll, ThumbFollowsDragAndPlacesByValue)
{
    struct
    {
        float min, max, height;
        int pointerY;
        float value, thumbTop;
    } cases[] = {
        {0, 100, 116, 58, 50, 50},   // middle of the track
        {0, 100, 116, 5, 0, 16},     // above the track: minimum
        {0, 100, 116, 110, 100, 84}, // below: maximum
        {0, 100, 116, -40, 0, 16},   // above the window (held outside it): minimum, not maximum
        {10, 20, 116, 37, 12.5f, 33},
        {5, 5, 116, 58, 5, 16},      // empty range
        {0, 100, 40, 20, 50, 16},    // no room for the thumb
    };
    for (const auto& c : cases)
    {
        nqUIMgr mgr;
        LoadText(mgr, k_bar);
        nqUIScrollH* s = Get<nqUIScrollH>(mgr, "S");
        s->SetHeight(c.height);
        s->SetRange(c.min, c.max, c.min);
        // Press on the thumb, then drag.
        Move(8, 20);
        Send(WM_LBUTTONDOWN, 8, 20, MK_LBUTTON);
        EXPECT_TRUE(s->IsTracking());
        EXPECT_FLOAT_EQ(s->m_value, c.min);
        Send(WM_MOUSEMOVE, 8, c.pointerY, MK_LBUTTON);
        Send(WM_LBUTTONUP, 8, c.pointerY);
        EXPECT_FALSE(s->IsTracking());
        EXPECT_FLOAT_EQ(s->m_value, c.value) << c.min << ".." << c.max << " h" << c.height << " y" << c.pointerY;
        EXPECT_FLOAT_EQ(s->m_bar->GetWindowRect().top, c.thumbTop) << c.min << ".." << c.max << " h" << c.height;
    }
    // Arrows that overlap leave no track at all.
    nqUIMgr mgr;
    LoadText(mgr, k_bar);
    nqUIScrollH* s = Get<nqUIScrollH>(mgr, "S");
    s->SetHeight(30);
    s->SetValue(60);
    EXPECT_FLOAT_EQ(s->ValueAt(8, 20), 0);
    EXPECT_FLOAT_EQ(s->m_bar->GetWindowRect().top, 16);
}

TEST(UIScroll, ScriptPartsSaveAndClone)
{
    nqUIMgr mgr;
    LoadText(mgr, "DefaultBorderWidth 0\nObject ScrollW\n{\nName S\nRectWH 0 0 200 16\nMin 2\nMax 40\nValue 7\n"
                  "ChangeValue 3\nParam Bar\n{\nColor RGB(255,0,0)\n}\nObject Panel\n{\nName Extra\n}\n}\n");
    nqUIScrollW* s = Get<nqUIScrollW>(mgr, "S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_bar->GetColor(), 0xFF0000FFu);
    EXPECT_NE(s->GetColor(), 0xFF0000FFu);
    EXPECT_NE(s->m_arrow1->GetColor(), 0xFF0000FFu);
    EXPECT_FLOAT_EQ(s->m_step, 3);

    std::string saved = Saved(mgr);
    EXPECT_NE(saved.find("\tMin 2.00\r\n\tMax 40.00\r\n\tValue 7.00\r\n\tChangeValue 3.00\r\n"), std::string::npos);
    EXPECT_NE(saved.find("Param Arrow1\r\n{\r\n"), std::string::npos);
    EXPECT_NE(saved.find("Param Bar\r\n{\r\n"), std::string::npos);
    // What was saved reads back to the same tree.
    nqUIMgr again;
    LoadText(again, saved);
    EXPECT_EQ(Dump(again), Dump(mgr));

    // A clone has the other children first and its own three parts last.
    nqUIScrollW* copy = static_cast<nqUIScrollW*>(s->Clone());
    ASSERT_EQ(copy->ChildCount(), 4);
    EXPECT_STREQ(copy->GetChild(0)->GetName(), "Extra");
    EXPECT_EQ(copy->GetChild(1), copy->m_arrow1);
    EXPECT_EQ(copy->GetChild(2), copy->m_arrow2);
    EXPECT_EQ(copy->GetChild(3), copy->m_bar);
    EXPECT_FLOAT_EQ(copy->m_min, 2);
    EXPECT_FLOAT_EQ(copy->m_max, 40);
    EXPECT_FLOAT_EQ(copy->m_value, 7);
    EXPECT_EQ(copy->m_bar->GetColor(), 0xFF0000FFu);
    delete copy;
}
