// Track scripts driving windows through the manager: groups read from a UI
// script, played by name or by a scripted click, applied every Update,
// and unbound when their window dies.
#include "tests/ui/UITestUtil.h"

using namespace uitest;

namespace
{
const char* k_script = "Object Button\n{\n\tName Go\n\tRectWH 300 300 40 20\n}\n"
                       "Object Panel\n{\n\tName Win\n\tRectWH 0 0 50 50\n}\n"
                       "TrackGroup\n{\n\tName Slide\n\tTrack Win\n\t{\n\t\tMove 0 30 100 0 0\n\t}\n}\n"
                       "TrackGroup\n{\n\tName Fade\n\tTrack Win\n\t{\n\t\tHide 3\n\t}\n}\n";

// PlayTrack runs a group on its bound window; the window follows each
// Update until the track ends.
TEST(UITrack, PlayMovesTheWindow)
{
    nqUIMgr mgr;
    LoadText(mgr, std::string(k_script) + "PlayTrack Slide 0\n");
    nqUIWin* win = Get<nqUIWin>(mgr, "Win");
    ASSERT_NE(mgr.FindGroup("Slide"), nullptr);
    for (int i = 0; i < 40; i++)
        mgr.Update(1.0f / 30);
    EXPECT_NEAR(win->GetWindowRect().left, 100, 0.5f);
    EXPECT_TRUE(win->IsVisible());
}

// Two click blocks for one button both run, in script order, and the
// name matches without regard to case.
TEST(UITrack, ClickEventsPlayGroups)
{
    nqUIMgr mgr;
    LoadText(mgr, std::string(k_script) + "OnClick go\n{\n\tPlayTrack Slide 0\n}\nOnClick GO\n{\n"
                                           "\tPlayTrack Fade 0\n}\n");
    Click(310, 310);
    ASSERT_EQ(mgr.m_tracks.m_active.Num(), 2);
    EXPECT_STREQ(mgr.m_tracks.m_active[0]->m_name.m_text, "Slide");
    EXPECT_STREQ(mgr.m_tracks.m_active[1]->m_name.m_text, "Fade");
    for (int i = 0; i < 10; i++)
        mgr.Update(1.0f / 30);
    EXPECT_FALSE(Get<nqUIWin>(mgr, "Win")->IsVisible());
    ASSERT_EQ(mgr.m_tracks.m_active.Num(), 1) << "the fade has ended by itself";
    mgr.StopTrack("slide");
    EXPECT_EQ(mgr.m_tracks.m_active.Num(), 0);
    EXPECT_FALSE(mgr.FindGroup("Slide")->IsRunning());
}

// A window deleted while its track plays: the binding is dropped and
// later updates touch nothing.
TEST(UITrack, DeletedWindowIsUnbound)
{
    nqUIMgr mgr;
    LoadText(mgr, std::string(k_script) + "PlayTrack Slide 0\n");
    mgr.Update(1.0f / 30);
    nqTrackScript* track = mgr.FindGroup("Slide")->m_tracks[0];
    ASSERT_NE(track->m_window, nullptr);
    delete mgr.FindObject("Win");
    EXPECT_EQ(track->m_window, nullptr);
    for (int i = 0; i < 40; i++)
        mgr.Update(1.0f / 30);
}

// With tracks switched off the group block is read as top-level commands.
TEST(UITrack, TracksSwitchedOff)
{
    nqUIMgr mgr;
    mgr.m_options |= nqUIMgr::OPT_NO_TRACKS;
    LogRecorder log;
    LoadText(mgr, "TrackGroup\n{\n}\nPlayTrack X 1\n");
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"UI Command unknown:{", "UI Command unknown:}"}));
    EXPECT_TRUE(mgr.m_tracks.m_groups.Num() == 0);
}
} // namespace
