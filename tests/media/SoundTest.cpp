// The sound list over the platform mixer (SDL's dummy output in the test
// run): loading by name, playing, partners, one-shots, silence fallback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/media/Sound.h"
#include "tests/media/MediaTestUtil.h"

TEST(Sound, WithoutDriverEverythingIsSilent)
{
    std::string path = WriteFile("click.wav", MakeWav(50));
    nqSound sounds;
    // Without SetDriver the list is disabled, and each call below returns -1 or does nothing.
    EXPECT_EQ(sounds.m_enabled, 0);
    EXPECT_EQ(sounds.Load(path.c_str()), -1);
    EXPECT_EQ(sounds.Play(path.c_str(), -1, 0), -1);
    sounds.PlayOnce(path.c_str(), 100, 0);
    EXPECT_EQ(sounds.m_once.Num(), 0);
    sounds.Stop(0);
    sounds.Unload(0);
}

TEST(Sound, LoadOncePerNameAndReuseFreedIndices)
{
    std::string a = WriteFile("a.wav", MakeWav(50));
    std::string b = WriteFile("b.wav", MakeWav(50));
    std::string junk = WriteFile("junk.snd", std::vector<uint8_t>(500, 7));
    nqSound sounds;
    sounds.SetDriver(new nqPlatSoundDriver);
    EXPECT_EQ(sounds.m_enabled, 1);

    int ia = sounds.Load(a.c_str());
    int ib = sounds.Load(b.c_str());
    // Indices are handed out from 0 in load order.
    EXPECT_EQ(ia, 0);
    EXPECT_EQ(ib, 1);
    std::string upper = a;
    for (char& ch : upper) ch = (char)toupper((unsigned char)ch);
    EXPECT_EQ(sounds.Load(a.c_str()), ia);
    EXPECT_EQ(sounds.Load(upper.c_str()), ia); // names are found without regard to case
    // Four loads of two files keep only two names.
    EXPECT_EQ(sounds.m_names.Count(), 2);

    {
        MediaLog log;
        EXPECT_EQ(sounds.Load("/nonexistent/x.wav"), -1);
        // A missing file is logged exactly once with its name.
        EXPECT_EQ(MediaLog::Count("File not Found:/nonexistent/x.wav", 255), 1);
    }
    {
        MediaLog log;
        EXPECT_EQ(sounds.Load(junk.c_str()), -1);
        // A file that cannot be decoded logs exactly one line.
        EXPECT_EQ(MediaLog::Lines().size(), 1u);
    }
    EXPECT_EQ(sounds.m_sounds.Num(), 2);

    sounds.Unload(ia);
    // Unloading frees the slot, so Get returns nullptr for it.
    EXPECT_EQ(sounds.Get(ia), nullptr);
    // A failed load takes no freed index, so the next good load gets index ia back.
    EXPECT_EQ(sounds.Load(junk.c_str()), -1); // a failure takes no index
    int again = sounds.Load(a.c_str());
    EXPECT_EQ(again, ia); // the freed index is handed out again
    EXPECT_EQ(sounds.Load(b.c_str()), ib);
    // Release empties the list and drops the driver, so later loads fail.
    sounds.Release();
    EXPECT_EQ(sounds.m_sounds.Num(), 0);
    EXPECT_EQ(sounds.m_driver, nullptr);
    EXPECT_EQ(sounds.Load(a.c_str()), -1);
}

TEST(Sound, PlayStartsAndKeepsTheLoopPartner)
{
    std::string a = WriteFile("long.wav", MakeWav(2000));
    std::string b = WriteFile("next.wav", MakeWav(2000));
    nqSound sounds;
    sounds.SetDriver(new nqPlatSoundDriver);
    int ia = sounds.Play(a.c_str(), -1, 1);
    ASSERT_GE(ia, 0);
    EXPECT_TRUE(sounds.Get(ia)->IsPlaying());
    // With -1 given, the sound has no partner.
    EXPECT_EQ(sounds.m_partner[ia], -1);
    int ib = sounds.Play(b.c_str(), ia, 0);
    ASSERT_GE(ib, 0);
    EXPECT_EQ(sounds.m_partner[ib], ia);
    EXPECT_TRUE(sounds.Get(ib)->IsPlaying());
    sounds.Stop(ia);
    EXPECT_FALSE(sounds.Get(ia)->IsPlaying());
    // Stopping a sound does not stop the sound that names it as partner.
    EXPECT_TRUE(sounds.Get(ib)->IsPlaying());
    EXPECT_EQ(sounds.Play("/nonexistent/y.wav", -1, 0), -1);
}

TEST(Sound, OneShotsAreKeptWhilePlayingOnly)
{
    std::string click = WriteFile("once.wav", MakeWav(2000));
    nqSound sounds;
    sounds.SetDriver(new nqPlatSoundDriver);
    sounds.PlayOnce(click.c_str(), 100, 0);
    sounds.PlayOnce(click.c_str(), 50, 0);
    // Both one-shots are kept while they play.
    ASSERT_EQ(sounds.m_once.Num(), 2);
    for (int i = 0; i < sounds.m_once.Num(); i++)
        sounds.m_once[i]->Stop();
    // Finished one-shots are dropped when the next one starts.
    sounds.PlayOnce(click.c_str(), 100, 0);
    // The two stopped ones were dropped before the new one was added.
    EXPECT_EQ(sounds.m_once.Num(), 1);
    sounds.PlayOnce("/nonexistent/z.wav", 100, 0);
    // A missing file adds no one-shot.
    EXPECT_EQ(sounds.m_once.Num(), 1);
}

TEST(Sound, NoAudioDeviceFallsBackToSilence)
{
    std::string a = WriteFile("silent.wav", MakeWav(500));
    const char* old = getenv("SDL_AUDIODRIVER");
    // The old value is saved so the variable can be restored after the test.
    std::string saved = old ? old : "";
    // An unknown driver name leaves the platform driver silent instead of failing.
    setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1);
    {
        MediaLog log;
        nqSound sounds;
        nqPlatSoundDriver* driver = new nqPlatSoundDriver;
        sounds.SetDriver(driver);
        EXPECT_TRUE(driver->IsSilent());
        int i = sounds.Play(a.c_str(), -1, 0);
        // A silent driver still loads and hands out indices, and still keeps one-shots.
        EXPECT_GE(i, 0);
        sounds.PlayOnce(a.c_str(), 100, 0);
        EXPECT_EQ(sounds.m_once.Num(), 1);
    }
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}
