// nqVideo on a real playbin: opening, the "Play" log, completion and
// looping, the volume curve, PlayVideo with its message forwarder.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/app/MsgMgr.h"
#include "engine/media/Video.h"
#include "tests/media/MediaTestUtil.h"

namespace
{

// Feeds the video its notification until `completions` "Play %s Complete"
// lines were logged. The bound only keeps a broken player from hanging the
// suite; nothing is asserted about time.
bool RunUntilComplete(nqVideo& video, int completions)
{
    const std::string done = "Play " + std::string(video.m_file.m_text) + " Complete";
    for (int i = 0; i < 60000; i++)
    {
        video.OnMessage(NQ_WM_GRAPHNOTIFY, 0, 0);
        if (MediaLog::Count(done, 65280) >= completions) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace

TEST(Video, PlayLogsInGreenAndCompletes)
{
    std::string path = WriteFile("tone.wav", MakeWav(150));
    MediaLog log;
    nqVideo video;
    ASSERT_TRUE(video.Open(path.c_str()));
    EXPECT_STREQ(video.m_file.m_text, path.c_str());
    video.SetVolume(50);
    video.Play(0);
    EXPECT_EQ(MediaLog::Count("Play " + path, 65280), 1);
    RecordProperty("silent_sinks", plat::MediaIsSilent(video.m_media) ? "yes" : "no");
    ASSERT_TRUE(RunUntilComplete(video, 1));
    // Not looping: completion leaves the player at the end.
    video.Rewind();
    EXPECT_TRUE(plat::MediaAtEnd(video.m_media));
    video.Release();
    EXPECT_EQ(video.m_media, nullptr);
}

TEST(Video, LoopingMusicRestartsOnCompletion)
{
    std::string path = WriteFile("loop.wav", MakeWav(100));
    MediaLog log;
    nqVideo video;
    ASSERT_TRUE(video.Open(path.c_str()));
    video.Play(1);
    ASSERT_TRUE(RunUntilComplete(video, 1));
    // Rewound: no longer at the end, and it completes again.
    EXPECT_FALSE(plat::MediaAtEnd(video.m_media));
    ASSERT_TRUE(RunUntilComplete(video, 3));
    EXPECT_EQ(MediaLog::Count("Play " + path, 65280), 1); // rewinding is not a new play
}

TEST(Video, FilesThatCannotPlayFailCleanly)
{
    std::string junk = WriteFile("junk.wav", std::vector<uint8_t>(4000, 0x5A));
    std::string longName(300, 'a');
    const char* cases[] = {"/nonexistent/dir/missing.wav", junk.c_str(), longName.c_str(), "", nullptr};
    for (const char* file : cases)
    {
        MediaLog log;
        nqVideo video;
        EXPECT_FALSE(video.Open(file)) << (file ? file : "(null)");
        video.Play(1); // nothing loaded: no run, no log
        EXPECT_TRUE(MediaLog::Lines().empty()) << (file ? file : "(null)");
        EXPECT_EQ(video.CheckEvents(), 0);
        EXPECT_EQ(video.m_file.m_text, nullptr);
    }
}

TEST(Video, VolumeCurveInHundredthsOfDecibel)
{
    struct Case
    {
        int v, expected;
    } cases[] = {
        {100, 0}, {50, -1250}, {0, -10000}, {90, -10}, {10, -7290}, {99, 0},
        // outside 0-100: clamped (no overflow of the cube)
        {150, 0}, {-5, -10000}, {100000, 0}, {-100000, -10000},
    };
    nqVideo video; // volume is kept without a player too
    for (const Case& c : cases)
    {
        video.SetVolume(c.v);
        EXPECT_EQ(video.m_volume, c.expected) << c.v;
    }
}

TEST(Video, PlayVideoRegistersTheForwarderAndReusesSlots)
{
    std::string path = WriteFile("music.wav", MakeWav(100));
    MediaLog log;
    nq::List<nqVideo*> videos;
    g_msgMgr.m_all.Remove(nqVideoMsgProc);

    EXPECT_EQ(nqPlayVideo(videos, nullptr, nullptr, "/nonexistent/music.wav", 1, 0, 100, nullptr), nullptr);
    EXPECT_EQ(videos.Num(), 0);
    EXPECT_EQ(g_msgMgr.m_all.Find(nqVideoMsgProc), -1);

    nqVideo* first = nqPlayVideo(videos, nullptr, nullptr, path.c_str(), 1, 0, 100, nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(videos.Num(), 1);
    EXPECT_NE(g_msgMgr.m_all.Find(nqVideoMsgProc), -1);
    EXPECT_EQ(first->m_volume, 0);
    EXPECT_EQ(first->m_mode, 1);
    EXPECT_EQ(MediaLog::Count("Play " + path, 65280), 1);

    // Index 0 is reused; an index past the end appends.
    EXPECT_EQ(nqPlayVideo(videos, nullptr, nullptr, path.c_str(), 0, 0, 50, nullptr), first);
    EXPECT_EQ(first->m_volume, -1250);
    nqVideo* second = nqPlayVideo(videos, nullptr, nullptr, path.c_str(), 1, 7, 100, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(videos.Num(), 2);

    // The forwarder hands the notification to the looping one, which restarts.
    const std::string done = "Play " + path + " Complete";
    for (int i = 0; i < 60000 && MediaLog::Count(done, 65280) < 3; i++)
    {
        nqVideoMsgProc(nullptr, NQ_WM_GRAPHNOTIFY, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(MediaLog::Count(done, 65280), 3);

    g_msgMgr.m_all.Remove(nqVideoMsgProc);
    nqSetVideoList(nullptr);
    videos.DeleteAll();
}

TEST(Video, WaitForReturnsTheCompletion)
{
    std::string path = WriteFile("wait.wav", MakeWav(100));
    MediaLog log;
    nqVideo video;
    ASSERT_TRUE(video.Open(path.c_str()));
    video.Play(0);
    EXPECT_EQ(video.WaitFor(0xFFFF), NQ_VIDEO_COMPLETE);
    nqVideo none;
    EXPECT_EQ(none.WaitFor(0xFFFF), 0); // no player: nothing to wait for
}
