// --watch: changes to the model's file on disk, seen through the real
// file-system notifications, settle into one reload; a reload keeps the
// model's placement, and a file that goes away keeps the model until it
// comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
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

// Polls as the frame loop does; the number of reloads due within `ms`.
int DueWithin(gWatch& w, int ms)
{
    int due = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
    {
        due += w.Due(plat::TickCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return due;
}

TEST(Watch, BurstsSettleIntoOneReload)
{
    std::string file = Name("model.tri");
    SaveTri(file, 1);
    gWatch w;
    ASSERT_TRUE(w.Start(file.c_str()));
    EXPECT_EQ(DueWithin(w, 200), 0);
    // Replaced by rename: seen well within half a second.
    SaveTri(file, 2);
    EXPECT_EQ(DueWithin(w, 400), 1);
    // A burst of writes in place: one reload.
    for (int i = 0; i < 5; i++)
    {
        FILE* f = fopen(file.c_str(), "a");
        fputs("// more\n", f);
        fclose(f);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(DueWithin(w, 500), 1);
    // Other files in the folder do not count.
    SaveTri(Name("other.tri"), 1);
    EXPECT_EQ(DueWithin(w, 300), 0);
    unlink(Name("other.tri").c_str());
    unlink(file.c_str());
}

TEST(Watch, ReloadKeepsPlacementAndSurvivesDeletion)
{
    std::string file = Name("viewer.tri");
    SaveTri(file, 1);
    gMain viewer;
    viewer.m_model = new gMesh();
    ASSERT_TRUE(viewer.m_model->Load(file.c_str()));
    viewer.m_model->m_world.m[12] = 40; // moved with the gizmo
    ASSERT_TRUE(viewer.m_watch.Start(file.c_str()));

    SaveTri(file, 3);
    ASSERT_EQ(DueWithin(viewer.m_watch, 400), 1);
    viewer.ReloadWatched();
    EXPECT_EQ(viewer.m_model->m_triangles, 3);
    EXPECT_EQ(viewer.m_model->m_world.m[12], 40);

    // Deleted: the reload fails and the model stays; back again: reloaded.
    unlink(file.c_str());
    ASSERT_EQ(DueWithin(viewer.m_watch, 400), 1);
    viewer.ReloadWatched();
    EXPECT_EQ(viewer.m_model->m_triangles, 3);
    EXPECT_NE(viewer.m_model->m_first, nullptr);
    SaveTri(file, 2);
    ASSERT_EQ(DueWithin(viewer.m_watch, 400), 1);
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
    EXPECT_EQ(DueWithin(viewer.m_watch, 500), 0) << "the writer has not finished";
    fwrite(text.data() + part, 1, text.size() - part, f);
    fclose(f);
    ASSERT_EQ(DueWithin(viewer.m_watch, 500), 1);
    viewer.ReloadWatched();
    EXPECT_EQ(viewer.m_model->m_triangles, 50);

    // Cut inside the last triangle, at a line end and inside a line: the
    // reload fails and the 50 stay. A whole file again reloads.
    for (size_t cut : {text.rfind("Triangle") + 30, text.size() - 4})
    {
        f = fopen(file.c_str(), "w");
        fwrite(text.data(), 1, cut, f);
        fclose(f);
        ASSERT_EQ(DueWithin(viewer.m_watch, 500), 1);
        viewer.ReloadWatched();
        EXPECT_EQ(viewer.m_model->m_triangles, 50) << "cut at " << cut;
    }
    SaveTri(file, 2);
    ASSERT_EQ(DueWithin(viewer.m_watch, 500), 1);
    viewer.ReloadWatched();
    EXPECT_EQ(viewer.m_model->m_triangles, 2);
    unlink(file.c_str());
}

} // namespace
