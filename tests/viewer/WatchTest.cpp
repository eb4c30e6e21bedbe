// --watch: changes to the model's file on disk, seen through the real
// file-system notifications, settle into one reload; a reload keeps the
// model's placement, and a file that goes away keeps the model until it
// comes back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/viewer/Viewer.h"

namespace
{

std::string Name(const char* tail)
{
    return std::string(NQ_BINARY_DIR) + "/watch_" + std::to_string(getpid()) + "_" + tail;
}

// n triangles; written under a temporary name and renamed over the file,
// as editors save.
void SaveTri(const std::string& file, int n)
{
    std::string temp = file + ".part";
    FILE* f = fopen(temp.c_str(), "w");
    for (int i = 0; i < n; i++)
        fprintf(f, "Triangle\n255 0 0 0 0 0\n%d 0 0 0 0 1\n%d 10 0 0 0 1\n%d 0 10 0 0 1\n", i, i, i);
    fclose(f);
    rename(temp.c_str(), file.c_str());
}

// The watch is polled as the frame loop does, on a clock of the test's own
// that moves 10 ms a poll: file events reach the watch as the writing call
// returns, so what it decides depends on the writes and that clock alone,
// however slowly the machine runs.
struct Clock
{
    uint32_t now = 1000;

    // The number of reloads due while `ms` pass.
    int Poll(gWatch& w, uint32_t ms)
    {
        int due = 0;
        for (uint32_t end = now + ms; now < end; now += 10)
            due += w.Due(now);
        return due;
    }
    // The ms until a reload is due; -1 when none is within a generous 60 s.
    int UntilDue(gWatch& w)
    {
        for (uint32_t start = now; now - start < 60000; now += 10)
            if (w.Due(now)) return (int)(now - start);
        return -1;
    }
};

TEST(Watch, BurstsSettleIntoOneReload)
{
    std::string file = Name("model.tri");
    SaveTri(file, 1);
    gWatch w;
    Clock clock;
    ASSERT_TRUE(w.Start(file.c_str()));
    EXPECT_EQ(clock.Poll(w, gWatch::kMaxSettleMs), 0);
    // Replaced by rename: due once the short settle time has passed.
    SaveTri(file, 2);
    EXPECT_GE(clock.UntilDue(w), (int)gWatch::kSettleMs);
    EXPECT_EQ(clock.Poll(w, gWatch::kMaxSettleMs), 0);
    // A burst of writes in place: one reload, a piece's settle time after the last.
    for (int i = 0; i < 5; i++)
    {
        FILE* f = fopen(file.c_str(), "a");
        fputs("// more\n", f);
        fclose(f);
        EXPECT_EQ(clock.Poll(w, 20), 0);
    }
    EXPECT_GE(clock.UntilDue(w), (int)gWatch::kPieceSettleMs - 20);
    EXPECT_EQ(clock.Poll(w, gWatch::kMaxSettleMs), 0);
    // Other files in the folder do not count.
    SaveTri(Name("other.tri"), 1);
    EXPECT_EQ(clock.Poll(w, gWatch::kMaxSettleMs), 0);
    unlink(Name("other.tri").c_str());
    unlink(file.c_str());
}

TEST(Watch, ReloadKeepsPlacementAndSurvivesDeletion)
{
    std::string file = Name("viewer.tri");
    SaveTri(file, 1);
    gMain viewer;
    Clock clock;
    viewer.m_model = new gMesh();
    ASSERT_TRUE(viewer.m_model->Load(file.c_str()));
    viewer.m_model->m_world.m[12] = 40; // moved with the gizmo
    ASSERT_TRUE(viewer.m_watch.Start(file.c_str()));

    SaveTri(file, 3);
    ASSERT_GE(clock.UntilDue(viewer.m_watch), 0);
    viewer.ReloadWatched();
    EXPECT_EQ(viewer.m_model->m_triangles, 3);
    EXPECT_EQ(viewer.m_model->m_world.m[12], 40);

    // Deleted: the reload fails and the model stays; back again: reloaded.
    unlink(file.c_str());
    ASSERT_GE(clock.UntilDue(viewer.m_watch), 0);
    viewer.ReloadWatched();
    EXPECT_EQ(viewer.m_model->m_triangles, 3);
    EXPECT_NE(viewer.m_model->m_first, nullptr);
    SaveTri(file, 2);
    ASSERT_GE(clock.UntilDue(viewer.m_watch), 0);
    viewer.ReloadWatched();
    EXPECT_EQ(viewer.m_model->m_triangles, 2);
    unlink(file.c_str());
}

// A writer that stops with the file 40% written (still open) reloads
// nothing; once it closes the file, one reload shows the whole model. A
// file left ending inside a triangle is a failed reload: the model stays.
TEST(Watch, HalfWrittenFilesNeverReplaceTheModel)
{
    std::string file = Name("half.tri");
    SaveTri(file, 1);
    gMain viewer;
    Clock clock;
    viewer.m_model = new gMesh();
    ASSERT_TRUE(viewer.m_model->Load(file.c_str()));
    ASSERT_TRUE(viewer.m_watch.Start(file.c_str()));

    std::string text;
    for (int i = 0; i < 50; i++)
        text += "Triangle\n255 0 0 0 0 0\n" + std::to_string(i) + " 0 0 0 0 1\n" + std::to_string(i) +
                " 10 0 0 0 1\n" + std::to_string(i) + " 0 10 0 0 1\n";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    size_t part = text.size() * 2 / 5;
    fwrite(text.data(), 1, part, f);
    fflush(f);
    EXPECT_EQ(clock.Poll(viewer.m_watch, 2 * gWatch::kMaxSettleMs), 0)
        << "the writer has not finished";
    fwrite(text.data() + part, 1, text.size() - part, f);
    fclose(f);
    ASSERT_GE(clock.UntilDue(viewer.m_watch), 0);
    viewer.ReloadWatched();
    EXPECT_EQ(viewer.m_model->m_triangles, 50);

    // Cut inside the last triangle: inside a line, at the line end before
    // its last corner, inside that corner's line: the reload fails and the
    // 50 stay. A whole file again reloads.
    for (size_t cut :
         {text.rfind("Triangle") + 30, text.rfind('\n', text.size() - 2) + 1, text.size() - 4})
    {
        f = fopen(file.c_str(), "w");
        fwrite(text.data(), 1, cut, f);
        fclose(f);
        ASSERT_GE(clock.UntilDue(viewer.m_watch), 0);
        const defTriangle* whole = viewer.m_model->m_first;
        viewer.ReloadWatched();
        EXPECT_EQ(viewer.m_model->m_first, whole) << "cut at " << cut; // the same records
        EXPECT_EQ(viewer.m_model->m_triangles, 50) << "cut at " << cut;
    }
    SaveTri(file, 2);
    ASSERT_GE(clock.UntilDue(viewer.m_watch), 0);
    viewer.ReloadWatched();
    EXPECT_EQ(viewer.m_model->m_triangles, 2);
    unlink(file.c_str());
}

// Writers that close the file after each piece and come back with the next
// (a shell writing it step by step, an editor saving in pieces), polled
// while they write: no piece shows, and once the last is written the model
// reloads once, whole. The pauses between pieces stay within the settle
// time of a piece at first and later within twice the writer's longest
// pause so far. A rewrite from the start leaves the file ending at a
// triangle's end after each piece; one in place keeps its size and mixes
// old and new triangles until it is done.
TEST(Watch, SlowWritersNeverShowAPart)
{
    const uint32_t pauses[] = {gWatch::kPieceSettleMs * 3 / 5, gWatch::kPieceSettleMs * 9 / 10,
                               gWatch::kPieceSettleMs * 17 / 10};
    const int kPieces = 4, kPerPiece = 10;
    auto text = [](int from, int count, int x)
    {
        std::string t;
        for (int i = from; i < from + count; i++)
            t += "Triangle\n255 0 0 0 0 0\n" + std::to_string(x) + " " + std::to_string(i) +
                 " 0 0 0 1\n" + std::to_string(x) + " " + std::to_string(i) + " 10 0 0 1\n0 " +
                 std::to_string(i) + " 0 0 0 1\n";
        return t;
    };
    for (bool inPlace : {false, true})
    {
        SCOPED_TRACE(inPlace ? "in place" : "from the start");
        std::string file = Name("slow.tri");
        const std::string old = text(0, kPieces * kPerPiece, 1),
                          now = text(0, kPieces * kPerPiece, 2);
        ASSERT_EQ(old.size(), now.size());
        FILE* f = fopen(file.c_str(), "wb");
        fputs(old.c_str(), f);
        fclose(f);
        gMain viewer;
        Clock clock;
        viewer.m_model = new gMesh();
        ASSERT_TRUE(viewer.m_model->Load(file.c_str()));
        ASSERT_TRUE(viewer.m_watch.Start(file.c_str()));
        for (int k = 0; k < kPieces; k++)
        {
            // Like `head -n N whole > file` with a growing N, or a write of
            // the next piece over the old bytes; pieces end between triangles.
            const size_t from = text(0, k * kPerPiece, 2).size(),
                         to = text(0, (k + 1) * kPerPiece, 2).size();
            f = fopen(file.c_str(), inPlace ? "r+b" : "wb");
            ASSERT_NE(f, nullptr);
            if (inPlace)
            {
                fseek(f, (long)from, SEEK_SET);
                fwrite(now.data() + from, 1, to - from, f);
            }
            else
                fwrite(now.data(), 1, to, f);
            fclose(f);
            if (k + 1 < kPieces)
                EXPECT_EQ(clock.Poll(viewer.m_watch, pauses[k]), 0)
                    << "a part was taken after piece " << k + 1;
        }
        ASSERT_GE(clock.UntilDue(viewer.m_watch), 0);
        viewer.ReloadWatched();
        EXPECT_EQ(viewer.m_model->m_triangles, kPieces * kPerPiece);
        EXPECT_EQ(clock.Poll(viewer.m_watch, 2 * gWatch::kMaxSettleMs), 0);
        // Every triangle is a new one: 2 wide in x where the old were 1.
        int newOnes = 0;
        for (const defTriangle* t = viewer.m_model->m_first; t; t = t->next)
            newOnes += t->v[2].x - t->v[0].x == 2;
        EXPECT_EQ(newOnes, kPieces * kPerPiece);
        unlink(file.c_str());
    }
}

// A change the folder's events do not show (a write through a link in
// another folder) is still seen: the file's size and time are looked at
// again once the settle time has passed, and a change waits a settle time
// more.
TEST(Watch, UnseenChangesWaitAnotherSettleTime)
{
    std::string file = Name("seen.tri"), other = Name("unseen");
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    std::string link = other + "/link.tri";
    SaveTri(file, 2);
    gWatch w;
    Clock clock;
    ASSERT_TRUE(w.Start(file.c_str()));
    SaveTri(file, 3);
    ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
    EXPECT_EQ(clock.Poll(w, gWatch::kSettleMs / 2), 0);
    FILE* f = fopen(link.c_str(), "a");
    ASSERT_NE(f, nullptr);
    fputs("// written through the other name\n", f);
    fclose(f);
    EXPECT_EQ(clock.Poll(w, gWatch::kSettleMs), 0) << "the unseen change was not waited for";
    EXPECT_GE(clock.UntilDue(w), 0);
    unlink(link.c_str());
    rmdir(other.c_str());
    unlink(file.c_str());
}

} // namespace
