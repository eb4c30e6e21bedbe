// .TRI loading: the axis convention, colours, face normals, bounds and
// centring, malformed triangles, and a drop that cannot open its file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "app/model/Model.h"
#include "engine/core/Reader.h"
#include "tests/image/ImageTestUtil.h"
#include "tests/viewer/FileTestUtil.h"

namespace
{

bool Load(gMesh& mesh, std::string text)
{
    nqReader reader(&text[0], (int)text.size(), "test.tri");
    return mesh.LoadFrom(reader);
}

TEST(Model, AxesColoursAndCentring)
{
    gMesh mesh;
    ASSERT_TRUE(Load(mesh, "// a remark\n"
                           "Triangle ignored words 1 2 3\n"
                           "300 20 30 40 50 60\n"
                           "1 2 3 0 0 1\n"
                           "0 0 5 0 0 1\r\n"
                           "4 0 10 0 0 1\n"
                           "this line is ignored\n"));
    ASSERT_EQ(mesh.m_triangles, 1);
    const defTriangle* t = mesh.m_first;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->next, nullptr);
    // Heights 3, 5, 10 before centring: the lowest lands on y = 0.
    EXPECT_FLOAT_EQ(mesh.m_min.y, 0);
    EXPECT_FLOAT_EQ(mesh.m_max.y, 7);
    EXPECT_FLOAT_EQ(mesh.m_min.x + mesh.m_max.x, 0);
    EXPECT_FLOAT_EQ(mesh.m_min.z + mesh.m_max.z, 0);
    // Corner 0: position (-1, 3, 2) before centring by (2, -3, -1).
    EXPECT_FLOAT_EQ(t->v[0].x, -1 + 2.0f);
    EXPECT_FLOAT_EQ(t->v[0].y, 0);
    EXPECT_FLOAT_EQ(t->v[0].z, 2 - 1);
    EXPECT_FLOAT_EQ(t->v[0].ny, 1);
    EXPECT_FLOAT_EQ(t->normal[1], 1);
    EXPECT_EQ(t->v[2].color[0], 300 & 0xFF);
    EXPECT_EQ(t->v[2].color[3], 255);
    EXPECT_EQ(t->v[1].color2[2], 60);
}

TEST(Model, ShortTrianglesAndCancellingNormals)
{
    gMesh mesh;
    ASSERT_TRUE(Load(mesh, "Triangle\n1 1 1 1 1 1\n"
                           "0 -1 0 1 0 0\n"
                           "0 -1 0 -1 0 0\n"
                           "Triangle\n2 2 2 2 2 2\n"
                           "0 1 0 0 0 1\n0 1 0 0 0 1\n0 1 0 0 0 1\n"));
    ASSERT_EQ(mesh.m_triangles, 2);
    const defTriangle* a = mesh.m_first;
    // Corner 2 of the first triangle never got a line: it sits at the origin
    // before centring, like the others here; the normals cancel to zero.
    EXPECT_FLOAT_EQ(a->normal[0] * a->normal[0] + a->normal[1] * a->normal[1] + a->normal[2] * a->normal[2], 0);
    // The last triangle gets its face normal too.
    EXPECT_FLOAT_EQ(a->next->normal[1], 1);
}

TEST(Model, MissingValuesReadAsZero)
{
    gMesh mesh;
    ASSERT_TRUE(Load(mesh, "Triangle\n9\n1\n2 3\n4 5 6 7\n"));
    ASSERT_EQ(mesh.m_triangles, 1);
    EXPECT_EQ(mesh.m_first->v[0].color[0], 9);
    EXPECT_EQ(mesh.m_first->v[0].color[1], 0);
}

TEST(Model, NoTrianglesLeavesEmptyModel)
{
    gMesh mesh;
    ASSERT_TRUE(Load(mesh, "nothing here\n1 2 3\n"));
    EXPECT_EQ(mesh.m_triangles, 0);
    EXPECT_EQ(mesh.m_first, nullptr);
}

TEST(Model, DropOfMissingFileKeepsTheModel)
{
    gMesh mesh;
    ASSERT_TRUE(Load(mesh, "Triangle\n1 2 3 4 5 6\n0 0 0 0 1 0\n1 0 0 0 1 0\n0 0 1 0 1 0\n"));
    const defTriangle* before = mesh.m_first;
    EXPECT_FALSE(mesh.Reload("no/such/model.tri"));
    EXPECT_EQ(mesh.m_first, before);
    EXPECT_EQ(mesh.m_triangles, 1);
}

// A second load replaces the first: the chain and the buffer hold the new
// file's triangles only (the buffer is sized by what it copies).
TEST(Model, LoadingReplacesWhatWasThere)
{
    const char* one = "Triangle\n1 2 3 4 5 6\n0 0 0 0 1 0\n1 0 0 0 1 0\n0 0 1 0 1 0\n";
    gMesh mesh;
    ASSERT_TRUE(Load(mesh, std::string(one) + one));
    ASSERT_TRUE(Load(mesh, one));
    EXPECT_EQ(mesh.m_triangles, 1);
    ASSERT_NE(mesh.m_first, nullptr);
    EXPECT_EQ(mesh.m_first->next, nullptr);
    ASSERT_NE(mesh.m_current, nullptr);
    EXPECT_EQ(mesh.m_current->m_vertexCount, 3);
}

// A number in exponent form is one number: a model written with %g loads
// the same records as one written in plain decimals.
TEST(Model, ExponentFormReadsAsPlainDecimals)
{
    gMesh plain, exponent;
    ASSERT_TRUE(Load(plain, "Triangle\n1 2 3 4 5 6\n0 0 0 0 0 0.5\n1000 0 0 0 0 0.5\n0 0.025 1 0 0 0.5\n"));
    ASSERT_TRUE(Load(exponent, "Triangle\n1 2 3 4 5 6\n0 0 0 0 0 5e-1\n1e+03 0 0 0 0 5E-1\n0 2.5e-2 1 0 0 .5e0\n"));
    ASSERT_EQ(exponent.m_triangles, 1);
    EXPECT_EQ(memcmp(plain.m_first, exponent.m_first, offsetof(defTriangle, next)), 0);
}

// Corners that are not finite numbers leave their triangle out (one log
// line); the rest loads as if they were not there.
TEST(Model, NonFiniteCornersAreLeftOut)
{
    const std::string good = "Triangle\n1 2 3 4 5 6\n0 0 0 0 1 0\n10 0 0 0 1 0\n0 0 10 0 1 0\n";
    gMesh plain;
    ASSERT_TRUE(Load(plain, good + good));
    for (const char* bad : {"1e39 0 0", "0 -1e39 0", "0 0 nan", "inf 0 0"})
    {
        LogRecorder log;
        gMesh mesh;
        std::string text = good + "Triangle\n9 9 9 9 9 9\n0 0 0 0 1 0\n" + bad + " 0 1 0\n1 1 1 0 1 0\n" + good;
        ASSERT_TRUE(Load(mesh, text));
        EXPECT_EQ(mesh.m_triangles, 2) << bad;
        EXPECT_EQ(memcmp(&mesh.m_min, &plain.m_min, sizeof(NQVEC3)), 0) << bad;
        EXPECT_EQ(memcmp(&mesh.m_max, &plain.m_max, sizeof(NQVEC3)), 0) << bad;
        ASSERT_NE(mesh.m_first->next, nullptr);
        EXPECT_EQ(mesh.m_first->next->next, nullptr);
        EXPECT_EQ(mesh.m_first->next->v[0].color[0], 1) << bad;
        EXPECT_EQ(LogRecorder::Lines().size(), 1u) << bad;
        // A file of nothing else says so too.
        LogRecorder alone;
        ASSERT_TRUE(Load(mesh, "Triangle\n9 9 9 9 9 9\n0 0 0 0 1 0\n" + std::string(bad) +
                                   " 0 1 0\n1 1 1 0 1 0\n"));
        EXPECT_EQ(mesh.m_triangles, 0) << bad;
        EXPECT_EQ(LogRecorder::Lines(),
                  std::vector<std::string>{
                      "1 triangles with a corner that is not a finite number left out"})
            << bad;
    }
}

// A file that ends inside its last triangle (cut, or still being written)
// is refused whole, with a line naming it, at start-up as under --watch;
// one that ends exactly at a triangle's end loads.
TEST(Model, FilesEndingInsideATriangleAreRefused)
{
    const std::string one = "Triangle\n1 2 3 4 5 6\n0 0 0 0 1 0\n1 0 0 0 1 0\n0 0 1 0 1 0\n";
    const std::string whole = one + one;
    const std::string path =
        std::string(NQ_BINARY_DIR) + "/cut_" + std::to_string(getpid()) + ".tri";
    for (size_t cut : {whole.size() - 3, whole.size() - 12, whole.size(), whole.size() - 1})
    {
        SCOPED_TRACE(cut);
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(whole.data(), 1, cut, f);
        fclose(f);
        LogRecorder log;
        gMesh mesh;
        bool complete = cut >= whole.size() - 1; // the last line feed may be missing
        EXPECT_EQ(mesh.Load(path.c_str()), complete);
        EXPECT_EQ(mesh.m_triangles, complete ? 2 : 0);
        if (!complete)
            EXPECT_EQ(
                LogRecorder::Lines(),
                std::vector<std::string>{
                    path +
                    " ends inside its last triangle (cut, or still being written): not read"});
    }
    unlink(path.c_str());
}

// A model past what one buffer takes goes into several, in chain order, and
// the hardware count is all of it.
TEST(Model, LargeModelsSplitOverBuffers)
{
    std::string text;
    for (int i = 0; i < 2500; i++)
        text += "Triangle\n1 1 1 1 1 1\n" + std::to_string(i) + " 0 0 0 1 0\n1 0 0 0 1 0\n0 0 1 0 1 0\n";
    gMesh mesh;
    mesh.m_partTriangles = 1000;
    ASSERT_TRUE(Load(mesh, text));
    EXPECT_EQ(mesh.m_held, 2500);
    ASSERT_EQ(mesh.m_parts.Num(), 2);
    ASSERT_NE(mesh.m_current, nullptr);
    const nqMeshBase* buffers[3] = {mesh.m_current, mesh.m_parts[0], mesh.m_parts[1]};
    const int counts[3] = {1000, 1000, 500};
    const defTriangle* t = mesh.m_first;
    for (int b = 0; b < 3; b++)
    {
        ASSERT_EQ(buffers[b]->m_vertexCount, 3 * counts[b]);
        for (int i = 0; i < counts[b]; i++, t = t->next)
            ASSERT_EQ(memcmp(buffers[b]->m_vertices.Data() + (size_t)i * 3 * 28, &t->v[0], 28), 0) << b << " " << i;
    }
    EXPECT_EQ(t, nullptr);
}

// Split into parts read side by side, every model file the tests use gives
// the same records in the same order as one read in one piece, and the
// file read by name gives them too. A comment block across a split point
// is read again by the part before it.
TEST(Model, PartsReadSideBySideJoinInFileOrder)
{
    std::string comment = "Triangle\n1 2 3 4 5 6\n0 0 0 0 1 0\n/* a block\n";
    for (int i = 0; i < 50; i++)
        comment += "Triangle\n9 9 9 9 9 9\n5 5 5 0 1 0\n";
    comment += "*/\n1 0 0 0 1 0\n0 0 1 0 1 0\nTriangle\n7 7 7 7 7 7\n1 1 1 0 1 0\n";
    std::vector<std::pair<std::string, std::string>> files = {
        {"TEAPOT.TRI", ReadFile(std::string(NQ_SOURCE_DIR) + "/data/TEAPOT.TRI")}, {"comment", comment}};
    for (const char* seed : {"short.tri", "teapot_head.tri", "exponents_long.tri"})
        files.push_back({seed, ReadFile(std::string(NQ_SOURCE_DIR) + "/fuzz/corpus/tri/" + seed)});
    for (const auto& file : files)
    {
        const std::string& text = file.second;
        ASSERT_FALSE(text.empty()) << file.first;
        gMesh one;
        one.m_loadThreads = 1;
        ASSERT_TRUE(one.LoadText(text.data(), text.size(), true));
        for (int parts : {2, 3, 7})
        {
            gMesh split;
            split.m_loadThreads = parts;
            ASSERT_TRUE(split.LoadText(text.data(), text.size(), true));
            ASSERT_EQ(split.m_triangles, one.m_triangles) << file.first << " " << parts;
            const defTriangle* b = split.m_first;
            for (const defTriangle* a = one.m_first; a; a = a->next, b = b->next)
            {
                ASSERT_NE(b, nullptr);
                ASSERT_EQ(memcmp(a, b, offsetof(defTriangle, next)), 0) << file.first << " " << parts;
            }
            EXPECT_EQ(b, nullptr);
        }
    }
    gMesh byName;
    ASSERT_TRUE(byName.Load((std::string(NQ_SOURCE_DIR) + "/data/TEAPOT.TRI").c_str()));
    gMesh read;
    ASSERT_TRUE(read.LoadText(files[0].second.data(), files[0].second.size(), true));
    ASSERT_EQ(byName.m_triangles, read.m_triangles);
    EXPECT_EQ(memcmp(byName.m_first, read.m_first, offsetof(defTriangle, next)), 0);
    gMesh comments;
    ASSERT_TRUE(comments.LoadText(comment.data(), comment.size(), true));
    EXPECT_EQ(comments.m_triangles, 2);
}

// A model file read a small slice at a time, side by side or not, gives
// the records of the same bytes read in place. One that changes between
// the split into parts and their reading (shortened, emptied, grown, or
// rewritten at the same size) fails the load with one log line, and the
// model stays as it was; a mapping of the file would have faulted instead.
class ModelFile : public TempDirTest
{
};

TEST_F(ModelFile, ChangedWhileReadFailsAndTheModelStays)
{
    std::string text;
    for (int i = 0; i < 3000; i++)
        text += "Triangle\n1 2 3 4 5 6\n" + std::to_string(i) + " 0 0 0 1 0\n1 0 0 0 1 0\n0 0 1 0 1 0\n";
    const std::string path = Path("model.tri");
    const std::string one = "Triangle\n1 2 3 4 5 6\n0 0 0 0 1 0\n1 0 0 0 1 0\n0 0 1 0 1 0\n";
    gMesh inMemory;
    ASSERT_TRUE(inMemory.LoadText(text.data(), text.size(), true));
    for (int threads : {1, 2})
    {
        ASSERT_TRUE(WriteBytes(path, Bytes(text.begin(), text.end())));
        gMesh mesh;
        mesh.m_readSlice = 1000; // many slices, lines cut at their ends
        mesh.m_loadThreads = threads;
        ASSERT_TRUE(mesh.Reload(path.c_str()));
        ASSERT_EQ(mesh.m_triangles, inMemory.m_triangles);
        const defTriangle* b = mesh.m_first;
        for (const defTriangle* a = inMemory.m_first; a; a = a->next, b = b->next)
            ASSERT_EQ(memcmp(a, b, offsetof(defTriangle, next)), 0) << threads;
    }
    const off_t size = (off_t)text.size();
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"shortened", [&] { ASSERT_EQ(truncate(path.c_str(), size / 2), 0); }},
        {"emptied", [&] { ASSERT_EQ(truncate(path.c_str(), 0), 0); }},
        {"grown", [&] { ASSERT_EQ(truncate(path.c_str(), size + 100), 0); }},
        {"rewritten", [&] {
             int fd = open(path.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(pwrite(fd, "9", 1, size / 2), 1);
             const timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}}; // a clock tick may not have passed
             ASSERT_EQ(futimens(fd, later), 0);
             close(fd);
         }}};
    for (const auto& change : changes)
        for (int threads : {1, 2})
        {
            ASSERT_TRUE(WriteBytes(path, Bytes(text.begin(), text.end())));
            gMesh mesh;
            ASSERT_TRUE(Load(mesh, one));
            const defTriangle* before = mesh.m_first;
            const NQVEC3 max = mesh.m_max;
            mesh.m_readSlice = 1000;
            mesh.m_loadThreads = threads;
            mesh.m_onSplit = change.second;
            LogRecorder log;
            EXPECT_FALSE(mesh.Reload(path.c_str())) << change.first << " " << threads;
            EXPECT_EQ(mesh.m_first, before);
            EXPECT_EQ(mesh.m_triangles, 1);
            EXPECT_EQ(memcmp(&mesh.m_max, &max, sizeof(max)), 0);
            EXPECT_STREQ(mesh.m_error, "the file changed while it was read");
            ASSERT_EQ(LogRecorder::Lines().size(), 1u) << change.first;
            EXPECT_NE(LogRecorder::Lines()[0].find("the model stays"), std::string::npos);
        }
}

TEST(Model, LargeModelsGet32BitIndices)
{
    std::string text;
    for (int i = 0; i < 21846; i++)
        text += "Triangle\n1 1 1 1 1 1\n0 0 0 0 1 0\n1 0 0 0 1 0\n0 0 1 0 1 0\n";
    gMesh mesh;
    ASSERT_TRUE(Load(mesh, text));
    EXPECT_EQ(mesh.m_triangles, 21846);
    ASSERT_NE(mesh.m_levels.Num(), 0);
    EXPECT_TRUE(mesh.m_levels[0]->m_format & VF_INDEX32);
    EXPECT_EQ(mesh.GetIndex(3 * 21846 - 1), 3 * 21846 - 1);
}

} // namespace
