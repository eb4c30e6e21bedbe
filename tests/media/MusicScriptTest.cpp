// "PlayMusic" from a UI script: the engine core plays the file through its
// players, logs "Play %s" in green once, and the music starts over each
// time it completes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/app/IFace.h"
#include "engine/media/Video.h"
#include "engine/ui/UIMgr.h"
#include "tests/media/MediaTestUtil.h"
#include "tests/ui/UITestUtil.h"

TEST(MusicScript, PlayMusicLoopsThroughTheEngineCore)
{
    std::string path = WriteFile("music.wav", MakeWav(120));
    MediaLog log;
    {
        nqUIMgr mgr;
        uitest::LoadText(mgr, "PlayMusic " + path + " 1\n");
    }
    ASSERT_EQ(g_iface.m_videos.Num(), 1);
    nqVideo* music = g_iface.m_videos[0];
    EXPECT_EQ(MediaLog::Count("Play " + path, 65280), 1);

    // Feed the player its notifications until it completed twice.
    const std::string done = "Play " + path + " Complete";
    for (int i = 0; i < 60000 && MediaLog::Count(done, 65280) < 2; i++)
    {
        music->OnMessage(NQ_WM_GRAPHNOTIFY, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(MediaLog::Count(done, 65280), 2);
    EXPECT_EQ(MediaLog::Count("Play " + path, 65280), 1); // restarting is not a new play
    g_iface.m_videos.DeleteAll();
}
