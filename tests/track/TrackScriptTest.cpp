// Track scripts: reading tracks, groups and files; stepping, loops, the
// manager, and applying changes to a target window.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "engine/core/Parse.h"
#include "engine/track/TrackScriptMgr.h"
#include "engine/track/TrackTarget.h"
#include "tests/track/TrackTestUtil.h"

namespace
{

// Script times are counted in frames and scaled by F; Move 0 30 stepped by 0.25 reaches its target
// when m_time is 1, so 30 frames make one unit of the time Run advances.
const float F = NQ_TRACK_FRAME;

// A track read from the body of one track block.
struct Track
{
    nqTrackScript track;
    // The body is only the inside of a track block, so the closing brace is appended for Read to
    // finish on; Restart(0) then leaves the track at m_time 0 with its commands active, ready for
    // Run.
    explicit Track(const std::string& body)
    {
        ScriptText text(body + "\n}\n");
        track.Read(text.Reader());
        track.Restart(0);
    }
};

} // namespace

// ---- reading ------------------------------------------------------------

TEST(TrackRead, EveryCommandWordTypeAndTimes)
{
    // One command line with its expected type number and its start and end in frames; SetWidth and
    // SetHeight expect an end of 0.
    struct Case
    {
        const char* line;
        uint32_t type;
        float start, end; // frames
    } cases[] = {
        {"SetPos 3 1 2 3", 1, 3, 3},          {"SetRect 4 1 2 3 4", 2, 4, 4},
        {"SetWidth 5 7", 3, 5, 0},            {"SetHeight 6 7", 4, 6, 0},
        {"Move 1 30 1 2 3", 5, 1, 30},        {"MoveLerp 2 40 1 2 0.5", 6, 2, 40},
        {"SetScale 7 1 1 1", 8, 7, 7},        {"Scale 1 9 2 2 2", 9, 1, 9},
        {"ScaleLerp 3 12 2 2 1", 10, 3, 12},  {"Image 8 pic.tga", 11, 8, 8},
        {"SetAlpha 15 0.5", 12, 15, 15},      {"Alpha 0 60 1", 13, 0, 60},
        {"AlphaLerp 5 10 1 2", 14, 5, 10},    {"Hide 9", 15, 9, 9},
        {"Show 10", 16, 10, 10},              {"FlipW 11", 17, 11, 11},
        {"FlipH 12", 18, 12, 12},             {"SetRotate 13 1 2 3", 19, 13, 13},
        {"Rotate 0 90 1 0 0", 20, 0, 90},     {"RotateLerp 1 2 3 4", 21, 1, 2},
        {"SetColor 14 RGB(1,2,3)", 22, 14, 14}, {"Color 0 30 RGBA(0,0,0,0)", 23, 0, 30},
        {"ColorLerp 2 4 255 3", 24, 2, 4},
        // command words are compared without regard to case
        {"setpos 1 0 0 0", 1, 1, 1},          {"MOVELERP 0 1 0 0 0", 6, 0, 1},
    };
    for (const Case& c : cases)
    {
        // TrackLog collects what the parser logs while it is in scope, so the last check can
        // demand that a well-formed line logs nothing.
        TrackLog log;
        Track t(c.line);
        ASSERT_EQ(t.track.m_commands.Num(), 1) << c.line;
        const nqTrackScript::defCommand& cmd = t.track.m_commands[0];
        EXPECT_EQ(cmd.type, c.type) << c.line;
        EXPECT_FLOAT_EQ(cmd.start, c.start * F) << c.line;
        EXPECT_FLOAT_EQ(cmd.end, c.end * F) << c.line;
        // Duration is end minus start even when the end stays 0: SetWidth 5 7 gives 0 - 5 frames,
        // a negative duration.
        EXPECT_FLOAT_EQ(cmd.duration, (c.end - c.start) * F) << c.line;
        EXPECT_TRUE(TrackLog::Lines().empty()) << c.line;
    }
}

TEST(TrackRead, ArgumentsLandInTheirFields)
{
    // Each line tests one argument layout: a rectangle, smoothing targets with a rate, an image
    // path kept with its backslash, RGBA and integer colours, and alpha with a rate.
    Track t("SetRect 0 10 20 30 40\n"
            "MoveLerp 0 30 5 6 2\n"
            "RotateLerp 0 30 45 3\n"
            "Image 0 Data\\Pic.tga\n"
            "SetColor 0 RGBA(255,0,51,128)\n"
            "ColorLerp 0 30 65280 0.5\n"
            "AlphaLerp 0 30 0.25 4\n");
    ASSERT_EQ(t.track.m_commands.Num(), 7);
    const auto* c = t.track.m_commands.Data();
    EXPECT_EQ(c[0].position.x, 10);
    EXPECT_EQ(c[0].position.y, 20);
    EXPECT_EQ(c[0].width, 30);
    EXPECT_EQ(c[0].height, 40);
    // smoothing targets: z (and for rotation y, z) are zero
    EXPECT_EQ(c[1].position.x, 5);
    EXPECT_EQ(c[1].position.y, 6);
    EXPECT_EQ(c[1].position.z, 0);
    EXPECT_EQ(c[1].rate, 2);
    EXPECT_EQ(c[2].rotation.x, 45);
    EXPECT_EQ(c[2].rotation.y, 0);
    EXPECT_EQ(c[2].rate, 3);
    EXPECT_STREQ(c[3].image, "Data\\Pic.tga");
    EXPECT_FLOAT_EQ(c[4].colour.r, 1.0f);
    EXPECT_FLOAT_EQ(c[4].colour.g, 0.0f);
    // RGBA channels are divided by 255, so 51 becomes 0.2 and 128 about 0.502.
    EXPECT_FLOAT_EQ(c[4].colour.b, 0.2f);
    EXPECT_FLOAT_EQ(c[4].colour.a, 128 / 255.0f);
    // 65280 is 0xFF00: with red in the lowest byte, the second byte (green) is 255 and red is 0.
    EXPECT_FLOAT_EQ(c[5].colour.g, 1.0f); // an integer colour: lowest byte red
    EXPECT_EQ(c[5].colour.r, 0.0f);
    EXPECT_EQ(c[5].rate, 0.5f);
    EXPECT_EQ(c[6].value, 0.25f);
    EXPECT_EQ(c[6].rate, 4);
}

TEST(TrackRead, FinishSetsEndTimeAndSkipsUnknownWords)
{
    TrackLog log;
    // The block may start with its own opening brace; Name and Object fill m_name and m_target,
    // while the unknown Wobble and the comment line are skipped without a log line, leaving Move,
    // SetAlpha, SetWidth and Show.
    Track t("{\n"
            "Name Intro\n"
            "Object Panel1\n"
            "Wobble 1 2 3\n"
            "// SetPos 1 2 3 4\n"
            "Move 10 45 0 0 0\n"
            "SetAlpha 90 1\n"
            "SetWidth 120 5\n" // ends at 0: does not count for the end time
            "Show 20\n");
    EXPECT_STREQ(t.track.m_name.m_text, "Intro");
    EXPECT_STREQ(t.track.m_target.m_text, "Panel1");
    EXPECT_EQ(t.track.m_commands.Num(), 4);
    // The end time is the largest end among the commands: SetAlpha at 90 beats Move's 45 and
    // Show's 20.
    EXPECT_FLOAT_EQ(t.track.m_endTime, 90 * F);
    EXPECT_EQ(t.track.m_time, 0);
    EXPECT_TRUE(TrackLog::Lines().empty());
    // the active list holds the first command last
    ASSERT_EQ(t.track.m_active.Num(), 4);
    EXPECT_EQ(t.track.m_active[3], &t.track.m_commands[0]);
    EXPECT_EQ(t.track.m_active[0], &t.track.m_commands[3]);
}

TEST(TrackRead, MissingNumberLogsOneErrorLineAndKeepsTheCommand)
{
    TrackLog log;
    ScriptText text("TrackGroup\n{\nName G\nTrack Win\n{\nSetPos 0 1 2 3\nSetAlpha 15\nMove 0 30 1\n}\n}\n",
                    "ui\\fade.trk");
    nqTrackScriptMgr mgr;
    LoadTracks(text.Reader(), &mgr);
    // SetAlpha with no value and Move missing two coordinates each log exactly one error naming
    // the file and the script line, however many numbers are missing; nqParseError stays clear and
    // both commands are kept.
    ASSERT_EQ(TrackLog::Lines().size(), 2u);
    EXPECT_EQ(TrackLog::Lines()[0].text, "ui\\fade.trk Line 7 Error!");
    EXPECT_EQ(TrackLog::Lines()[1].text, "ui\\fade.trk Line 8 Error!");
    EXPECT_EQ(TrackLog::Lines()[0].colour, 255);
    EXPECT_FALSE(nqParseError);
    nqTrackScript* track = mgr.m_groups[0]->m_tracks[0];
    ASSERT_EQ(track->m_commands.Num(), 3);
    EXPECT_EQ(track->m_commands[1].value, 0); // missing numbers read as 0
    EXPECT_EQ(track->m_commands[2].position.x, 1);
    EXPECT_EQ(track->m_commands[2].position.y, 0);
}

TEST(TrackRead, FileOfGroups)
{
    const std::string dir = ::testing::TempDir();
    const std::string path = dir + "groups.trk";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    // The file opens with a comment and an unknown top-level word, which are passed over; Right's
    // Object line sets its target, while Left has none and takes its own name.
    fputs("// two groups and some noise\n"
          "Noise 1 2\n"
          "TrackGroup\n{\n  Name Open\n  Track Left\n  {\n    Move 0 30 100 0 0\n  }\n"
          "  Track Right\n  {\n    Object RightPanel\n    SetAlpha 0 1\n  }\n}\n"
          "TrackGroup\n{\nName Close\nTrack Left\n{\nHide 5\n}\n}\n",
          f);
    fclose(f);

    nqTrackScriptMgr mgr;
    TrackLog log;
    EXPECT_TRUE(LoadTracks(path.c_str(), &mgr));
    ASSERT_EQ(mgr.m_groups.Num(), 2);
    // FindGroup matches names regardless of case, as "OPEN" and "close" show.
    nqTrackScriptGroup* open = mgr.FindGroup("OPEN");
    ASSERT_TRUE(open);
    ASSERT_EQ(open->m_tracks.Num(), 2);
    EXPECT_STREQ(open->m_tracks[0]->m_name.m_text, "Left");
    EXPECT_STREQ(open->m_tracks[0]->m_target.m_text, "Left");
    EXPECT_STREQ(open->m_tracks[1]->m_target.m_text, "RightPanel");
    EXPECT_EQ(mgr.FindGroup("close"), mgr.m_groups[1]);
    EXPECT_TRUE(TrackLog::Lines().empty());

    // A failed lookup returns null and logs one line in colour 255.
    EXPECT_EQ(mgr.FindGroup("Missing"), nullptr);
    ASSERT_EQ(TrackLog::Lines().size(), 1u);
    EXPECT_EQ(TrackLog::Lines()[0].text, "TrackScriptGroup:Missing not found!");
    EXPECT_EQ(TrackLog::Lines()[0].colour, 255);

    // A missing file returns false and leaves the groups already loaded in place.
    EXPECT_FALSE(LoadTracks((dir + "no-such.trk").c_str(), &mgr));
    EXPECT_EQ(mgr.m_groups.Num(), 2);
    unlink(path.c_str());
}

TEST(TrackRead, BlocksCutOffByTheEndOfInput)
{
    // No closing braces at all: the track is still finished.
    ScriptText text("TrackGroup\n{\nName G\nTrack T\n{\nMove 0 30 100 0 0");
    nqTrackScriptMgr mgr;
    // The end of input closes every open block, so the Move keeps its 30-frame duration and the
    // track its end time.
    LoadTracks(text.Reader(), &mgr);
    ASSERT_EQ(mgr.m_groups.Num(), 1);
    nqTrackScript* t = mgr.m_groups[0]->m_tracks[0];
    ASSERT_EQ(t->m_commands.Num(), 1);
    EXPECT_FLOAT_EQ(t->m_commands[0].duration, 30 * F);
    EXPECT_FLOAT_EQ(t->m_endTime, 30 * F);
}

// ---- stepping -------------------------------------------------------------

TEST(TrackRun, MoveInterpolatesFromTheStartValueAndEndsOnTarget)
{
    Track t("Move 0 30 100 0 0");
    // The position set after Restart is the start value: the first Run, evaluated at m_time 0,
    // leaves x at 10, and later steps follow 10 + 90 * m_time, so 0.25 gives 32.5.
    t.track.m_position = NQVEC3(10, 5, 0);
    const float expectX[] = {10, 32.5f, 55, 77.5f, 100, 100};
    for (int step = 0; step < 6; step++)
    {
        EXPECT_TRUE(t.track.Run(0.25f));
        EXPECT_FLOAT_EQ(t.track.m_position.x, expectX[step]) << "step " << step;
        // Every step, including the one past the end, reports only the position bit, so changes
        // are cleared each time to see the next step on its own.
        EXPECT_EQ(t.track.m_changes, NQ_TRACK_CH_POS);
        t.track.ClearChanges();
    }
    // The step at exactly one second reached the target; the next one removed it.
    EXPECT_EQ(t.track.m_position.y, 0);
    EXPECT_EQ(t.track.m_active.Num(), 0);
    EXPECT_FALSE(t.track.Run(0.25f)); // no loops left, nothing changed
}

TEST(TrackRun, InstantCommandRunsOnceAtItsTime)
{
    Track t("SetAlpha 15 0.5");
    t.track.m_alpha = 1;
    // Run evaluates commands at the current m_time before adding the step; SetAlpha 15 starts at
    // 0.5, so the steps at 0, 0.2 and 0.4 leave alpha and the changes untouched.
    EXPECT_TRUE(t.track.Run(0.2f)); // t = 0
    EXPECT_TRUE(t.track.Run(0.2f)); // t = 0.2
    EXPECT_TRUE(t.track.Run(0.2f)); // t = 0.4
    EXPECT_EQ(t.track.m_alpha, 1);
    EXPECT_TRUE(t.track.HasNoChanges());
    EXPECT_EQ(t.track.m_active.Num(), 1);
    EXPECT_TRUE(t.track.Run(0.2f)); // t = 0.6: runs and is done in the same step
    EXPECT_EQ(t.track.m_alpha, 0.5f);
    EXPECT_EQ(t.track.m_changes, NQ_TRACK_CH_ALPHA);
    EXPECT_EQ(t.track.m_active.Num(), 0);
}

TEST(TrackRun, SmoothingClosesRateTimesStepOfTheDistance)
{
    Track t("MoveLerp 0 300 100 50 2\nAlphaLerp 0 300 1 2\nColorLerp 0 300 RGBA(255,255,255,0) 2\n"
            "RotateLerp 0 300 90 2\nScaleLerp 0 300 2 2 2");
    t.track.m_position = NQVEC3(0, 0, 10);
    t.track.m_rotation = NQVEC3(0, 7, 7);
    t.track.m_colour = NQCOLOR(0, 0, 0, 1);
    // Rate 2 with steps of 0.1 closes 0.2 of what is left, so after three steps 0.8^3 = 0.512
    // remains and x is 100 * 0.488 = 48.8; z heads from 10 to the target's 0, and m_scale starts
    // at 0 here.
    float remaining = 1;
    for (int step = 0; step < 3; step++)
    {
        t.track.Run(0.1f);
        remaining *= 0.8f; // 20 % of what was left, every step
        EXPECT_NEAR(t.track.m_position.x, 100 * (1 - remaining), 1e-3);
        EXPECT_NEAR(t.track.m_position.y, 50 * (1 - remaining), 1e-3);
        EXPECT_NEAR(t.track.m_position.z, 10 * remaining, 1e-4);
        EXPECT_NEAR(t.track.m_alpha, 1 - remaining, 1e-5);
        EXPECT_NEAR(t.track.m_colour.r, 1 - remaining, 1e-5);
        EXPECT_EQ(t.track.m_colour.a, 1); // alpha is not smoothed by ColorLerp
        EXPECT_NEAR(t.track.m_rotation.x, 90 * (1 - remaining), 1e-3);
        EXPECT_EQ(t.track.m_rotation.y, 7); // RotateLerp moves x only
        EXPECT_NEAR(t.track.m_scale.x, 2 * (1 - remaining), 1e-4);
    }
}

TEST(TrackRun, ColorKeepsAlphaUntilTheEnd)
{
    Track t("Color 0 30 RGBA(0,0,0,0)");
    t.track.m_colour = NQCOLOR(1, 1, 1, 1);
    // Color moves r, g and b linearly over its one unit, so at 0.5 white is halfway to black,
    // while alpha holds its start value and jumps to the target only on the step at the end.
    t.track.Run(0.5f); // t = 0
    t.track.Run(0.5f); // t = 0.5
    EXPECT_FLOAT_EQ(t.track.m_colour.r, 0.5f);
    EXPECT_FLOAT_EQ(t.track.m_colour.b, 0.5f);
    EXPECT_EQ(t.track.m_colour.a, 1);
    EXPECT_EQ(t.track.m_changes2, NQ_TRACK_CH2_COLOR);
    t.track.Run(0.5f); // t = 1: the end
    EXPECT_EQ(t.track.m_colour.r, 0);
    EXPECT_EQ(t.track.m_colour.a, 0);
}

TEST(TrackRun, FlagCommandsSetTheirBits)
{
    struct Case
    {
        const char* line;
        uint8_t changes, changes2;
    } cases[] = {
        {"Hide 0", NQ_TRACK_CH_HIDE, 0},     {"Show 0", NQ_TRACK_CH_SHOW, 0},
        {"FlipW 0", 0, NQ_TRACK_CH2_FLIPW},  {"FlipH 0", 0, NQ_TRACK_CH2_FLIPH},
        {"Image 0 a.tga", NQ_TRACK_CH_IMAGE, 0},
        {"SetRect 0 1 2 3 4", NQ_TRACK_CH_POS | NQ_TRACK_CH_SIZE, 0},
        {"SetWidth 0 3", NQ_TRACK_CH_SIZE, 0}, {"SetScale 0 1 1 1", NQ_TRACK_CH_SCALE, 0},
        {"SetRotate 0 1 1 1", NQ_TRACK_CH_ROTATE, 0},
    };
    // Each case is a fresh track; one Run evaluates time 0, where every command here starts, and
    // the bits show which parts Apply would touch, SetRect setting both position and size.
    for (const Case& c : cases)
    {
        Track t(c.line);
        t.track.Run(0.1f);
        EXPECT_EQ(t.track.m_changes, c.changes) << c.line;
        EXPECT_EQ(t.track.m_changes2, c.changes2) << c.line;
    }
}

// Steps a group as the UI manager would (changes cleared after each step)
// and counts how often its first track started over.
static int PlayToEnd(nqTrackScriptMgr& mgr, nqTrackScriptGroup* group, int maxSteps, int* steps)
{
    int passes = 1;
    float last = 0;
    // The loop stops when Run reports nothing left or at maxSteps; a drop in the first track's
    // m_time means it started over, counted as one more pass.
    for (*steps = 0; *steps < maxSteps && mgr.Run(0.5f); (*steps)++)
    {
        nqTrackScript* t = group->m_tracks[0];
        if (t->m_time < last) passes++;
        last = t->m_time;
        // Without clearing, pending changes keep Run returning true, as the last-changes test
        // shows, and the loop would only end at maxSteps.
        t->ClearChanges();
    }
    return passes;
}

TEST(TrackRun, GroupLoopsThenStopsAndIsReported)
{
    ScriptText text("TrackGroup\n{\nName Blink\nTrack A\n{\nShow 0\nHide 60\n}\n}\n");
    nqTrackScriptMgr mgr;
    LoadTracks(text.Reader(), &mgr);
    nqTrackScriptGroup* group = mgr.FindGroup("Blink");
    ASSERT_TRUE(group);
    // The callback lambda captures nothing, so what it records goes through these statics, reset
    // before use.
    static int s_finished;
    static nqTrackScriptGroup* s_which;
    s_finished = 0;
    mgr.m_finished.m_proc = [](void*, nqTrackScriptGroup* g) {
        s_finished++;
        s_which = g;
    };

    // Loops 2 plays the group twice: the track holds one repeat still to go, and the finished
    // callback fires once, with this group, after the second pass.
    mgr.PlayGroup(group, 2);
    EXPECT_TRUE(group->IsRunning());
    EXPECT_EQ(group->m_tracks[0]->m_loops, 1);
    int steps;
    EXPECT_EQ(PlayToEnd(mgr, group, 1000, &steps), 2);
    EXPECT_LT(steps, 1000);
    EXPECT_FALSE(group->IsRunning());
    EXPECT_EQ(mgr.m_active.Num(), 0);
    EXPECT_EQ(s_finished, 1);
    EXPECT_EQ(s_which, group);

    // Loops 0 and 1 both play once.
    for (int loops : {0, 1})
    {
        mgr.PlayGroup(group, loops);
        EXPECT_EQ(PlayToEnd(mgr, group, 1000, &steps), 1) << loops;
    }
    // Endless.
    mgr.PlayGroup(group, -1);
    // Show at 0 and Hide at 60 frames make a two-unit pass of a few half-unit steps, so 500 steps
    // start over far more than 50 times and the group is still running at the cap.
    EXPECT_GT(PlayToEnd(mgr, group, 500, &steps), 50);
    EXPECT_EQ(steps, 500);
    EXPECT_TRUE(group->IsRunning());
}

TEST(TrackRun, LastChangesAreReportedOnceBeforeTheTrackStops)
{
    // A zero-length command at time 0 is applied and dropped on the first step, but Run keeps
    // returning true until ClearChanges is called.
    Track t("SetPos 0 1 2 3");
    EXPECT_TRUE(t.track.Run(0.1f)); // runs, removed, time past the end: changes pending
    EXPECT_FALSE(t.track.HasNoChanges());
    EXPECT_TRUE(t.track.Run(0.1f));  // changes still not applied
    t.track.ClearChanges();
    EXPECT_FALSE(t.track.Run(0.1f));
}

TEST(TrackMgr, PlayStopDeleteForget)
{
    ScriptText text("TrackGroup\n{\nName A\nTrack X\n{\nMove 0 30 10 0 0\n}\n}\n"
                    "TrackGroup\n{\nName B\nTrack Y\n{\nMove 0 30 10 0 0\n}\n}\n");
    nqTrackScriptMgr mgr;
    LoadTracks(text.Reader(), &mgr);
    nqTrackScriptGroup* a = mgr.FindGroup("A");
    nqTrackScriptGroup* b = mgr.FindGroup("B");

    // Playing a playing group again starts it over at the same speed.
    mgr.PlayGroup(a, 1);
    mgr.Run(0.25f);
    // Playing again resets the time without adding the group or its track a second time: after one
    // more 0.25 step m_time is 0.25, not 0.5.
    mgr.PlayGroup(a, 1);
    EXPECT_EQ(mgr.m_active.Num(), 1);
    EXPECT_EQ(a->m_active.Num(), 1);
    mgr.Run(0.25f);
    EXPECT_EQ(a->m_tracks[0]->m_time, 0.25f);

    mgr.PlayGroup(b, 1);
    // Stopping by name ignores case and leaves only B active.
    mgr.StopGroupByName("a");
    EXPECT_FALSE(a->IsRunning());
    ASSERT_EQ(mgr.m_active.Num(), 1);
    EXPECT_EQ(mgr.m_active[0], b);

    TrackLog log;
    mgr.StopGroupByName("C"); // logged, nothing else
    mgr.DeleteGroup("C");
    // A stop and a delete of a missing group both log the same not-found line.
    EXPECT_EQ(log.Count("TrackScriptGroup:C not found!"), 2);
    EXPECT_EQ(mgr.m_groups.Num(), 2);

    // Deleting a group also removes it from the active list.
    mgr.DeleteGroup("B");
    EXPECT_EQ(mgr.m_groups.Num(), 1);
    EXPECT_EQ(mgr.m_active.Num(), 0);

    // Forget takes the group out of the manager without destroying it, so the test now owns it and
    // must delete it.
    mgr.Forget("A");
    EXPECT_EQ(mgr.m_groups.Num(), 0);
    EXPECT_EQ(a->m_tracks.Num(), 1); // still alive: now ours
    delete a;
}

// ---- applying to a window ------------------------------------------------

namespace
{
// A window that records what the track did to it.
class RecordingTarget : public nqTrackTarget
{
  public:
    std::string calls;
    defTrackState state;
    uint32_t colour = 0;
    // GetTrackState hands Bind the preset state; each setter appends its name and arguments to
    // calls, so a test compares the whole sequence as one string.
    void GetTrackState(defTrackState* s) const override { *s = state; }
    void SetRectWH(float l, float t, float w, float h) override { Add("Rect", l, t, w, h); }
    void SetPos(float l, float t) override { Add("Pos", l, t); }
    void SetWidth(float w) override { Add("W", w); }
    void SetHeight(float h) override { Add("H", h); }
    void SetVisible(bool v) override { Add(v ? "Show" : "Hide"); }
    void SetImage(const char* name) override { calls += std::string("Image:") + name + " "; }
    void SetAlpha(float a) override { Add("Alpha", a); }
    void FlipW() override { Add("FlipW"); }
    void FlipH() override { Add("FlipH"); }
    void SetRotation(const NQVEC3& r) override { Add("Rot", r.x, r.y, r.z); }
    void SetScale(float x, float y) override { Add("Scale", x, y); }
    void SetColor(uint32_t c) override
    {
        colour = c;
        Add("Color");
    }

  private:
    // An argument equal to -1 counts as absent and is left out, so a real -1 would not show; %g
    // prints 0.75 and 60 without trailing zeros.
    void Add(const char* what, float a = -1, float b = -1, float c = -1, float d = -1)
    {
        char buf[128];
        snprintf(buf, sizeof(buf), "%s", what);
        calls += buf;
        for (float v : {a, b, c, d})
            if (v != -1)
            {
                snprintf(buf, sizeof(buf), ",%g", v);
                calls += buf;
            }
        calls += " ";
    }
};
} // namespace

TEST(TrackApply, BindTakesTheWindowStateAndApplySetsOnlyChangedParts)
{
    RecordingTarget w;
    w.state.left = 10;
    w.state.top = 20;
    w.state.width = 30;
    w.state.height = 40;
    w.state.alpha = 0.5f;
    w.state.colour = nqPackColor(255, 0, 0, 255);
    Track t("Move 0 30 110 20 0\nAlpha 0 30 1");
    // Bind reads the window state into the track: position from left and top, the width, and the
    // packed colour unpacked so red 255 becomes r 1.
    t.track.Bind(&w);
    EXPECT_EQ(t.track.m_position.x, 10);
    EXPECT_EQ(t.track.m_width, 30);
    EXPECT_EQ(t.track.m_colour.r, 1);
    EXPECT_EQ(t.track.m_colour.g, 0);
    t.track.Run(0.5f);
    t.track.Run(0.5f); // halfway
    // At the halfway step x is 10 + (110 - 10) / 2 = 60 and alpha 0.5 + 0.5 / 2 = 0.75; Apply
    // calls only SetPos and SetAlpha, then clears the changes.
    t.track.Apply();
    EXPECT_EQ(w.calls, "Pos,60,20 Alpha,0.75 ");
    EXPECT_TRUE(t.track.HasNoChanges());

    w.calls.clear();
    Track all("SetRect 0 1 2 3 4\nShow 0\nHide 0\nImage 0 b.tga\nFlipW 0\nFlipH 0\n"
              "SetRotate 0 1 2 3\nSetScale 0 2 3 4\nSetColor 0 RGBA(255,128,0,64)");
    all.track.Bind(&w);
    all.track.Run(0.1f);
    // Apply calls the setters in a fixed order; SetScale passes only x and y, and SetColor gets
    // the colour packed again.
    all.track.Apply();
    // hide wins over show; colour channels truncated, red lowest
    EXPECT_EQ(w.calls, "Rect,1,2,3,4 Hide Image:b.tga FlipW FlipH Rot,1,2,3 Scale,2,3 Color ");
    EXPECT_EQ(w.colour, nqPackColor(255, 128, 0, 64));

    w.calls.clear();
    Track size("SetHeight 0 9");
    size.track.Bind(&w);
    // Width and height share one change bit, so a lone SetHeight also resends the width taken from
    // the bound state, 30.
    size.track.Run(0.1f);
    size.track.Apply();
    EXPECT_EQ(w.calls, "W,30 H,9 ");
}
