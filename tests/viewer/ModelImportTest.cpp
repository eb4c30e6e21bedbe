// Import of other mesh formats: what reaches the triangle records from tiny
// files of each kind (counts after triangulation, axes, node transforms,
// colours), files that must leave the model alone, and the .TRI converter
// whose output the plain loader reads back as the same floats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/model/Model.h"
#include "app/model/ModelImport.h"
#include "engine/core/Log.h"
#include "tests/viewer/FileTestUtil.h"

namespace
{

std::string TempName(const char* tail)
{
    return std::string(NQ_BINARY_DIR) + "/import_" + std::to_string(getpid()) + "_" + tail;
}

std::string Write(const char* tail, const std::string& text)
{
    std::string name = TempName(tail);
    FILE* f = fopen(name.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return name;
}

// A standing quad (Y up) 4 wide and 2 high, in two faces' worth of polygon.
const char kQuadObj[] = "v 0 0 0\nv 4 0 0\nv 4 2 0\nv 0 2 0\nf 1 2 3 4\n";

// One triangle in a node moved by (10, 0, 5).
const char kMovedGltf[] =
    R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
"nodes":[{"mesh":0,"translation":[10,0,5]}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,2,0]}],
"bufferViews":[{"buffer":0,"byteLength":36}],
"buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAAEAAAAAA"}]})";

struct Corner
{
    float x, y, z;
};

std::vector<Corner> Corners(const gMeshImport& in)
{
    std::vector<Corner> out;
    in.ForEach(
        [](const defTriangle& t, const gTriangleTexture*, void* user) {
            for (const defVertex& v : t.v)
                ((std::vector<Corner>*)user)->push_back({v.x, v.y, v.z});
        },
        &out);
    return out;
}

TEST(ModelImport, FormatsBecomeTriangleRecords)
{
    const struct
    {
        const char* file;
        std::string text;
        int triangles;
        uint8_t colour[3]; // of the first corner
    } cases[] = {
        {"quad.obj", kQuadObj, 2, {110, 180, 255}},
        {"tri.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 3 0\n3 0 1 2\n", 1, {110, 180, 255}},
        {"tri.stl",
         "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 3 0\nendloop\n"
         "endfacet\nendsolid t\n",
         1, {110, 180, 255}},
        {"tri.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 1\n"
         "property list uchar int vertex_indices\nend_header\n"
         "0 0 0 255 0 0\n1 0 0 0 255 0\n0 3 0 0 0 255\n3 0 1 2\n",
         1, {255, 0, 0}},
        {"moved.gltf", kMovedGltf, 1, {110, 180, 255}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::string name = Write(c.file, c.text);
        gMesh mesh;
        ASSERT_TRUE(mesh.Load(name.c_str()));
        EXPECT_EQ(mesh.m_triangles, c.triangles);
        int n = 0;
        for (const defTriangle* t = mesh.m_first; t; t = t->next)
            n++;
        EXPECT_EQ(n, c.triangles);
        // Standing upright: the file's Y is the height, from the ground up.
        EXPECT_FLOAT_EQ(mesh.m_min.y, 0);
        EXPECT_GE(mesh.m_max.y, 2);
        EXPECT_FLOAT_EQ(mesh.m_min.x + mesh.m_max.x, 0);
        EXPECT_FLOAT_EQ(mesh.m_min.z + mesh.m_max.z, 0);
        const defVertex& v = mesh.m_first->v[0];
        EXPECT_EQ(v.color[0], c.colour[0]);
        EXPECT_EQ(v.color[1], c.colour[1]);
        EXPECT_EQ(v.color[2], c.colour[2]);
        EXPECT_EQ(v.color[3], 255);
        // The face normal is the unit average of the corner normals.
        const float* fn = mesh.m_first->normal;
        EXPECT_NEAR(fn[0] * fn[0] + fn[1] * fn[1] + fn[2] * fn[2], 1.0, 1e-5);
        unlink(name.c_str());
    }
}

TEST(ModelImport, AxesAndNodeTransforms)
{
    // The file's (x, y, z) is the model's (-x, y, -z), after the node's move.
    gMeshImport in;
    ASSERT_TRUE(in.ReadMemory(kMovedGltf, strlen(kMovedGltf), "gltf")) << in.m_error;
    std::vector<Corner> c = Corners(in);
    ASSERT_EQ(c.size(), 3u);
    const Corner want[3] = {{-10, 0, -5}, {-11, 0, -5}, {-10, 2, -5}};
    for (int i = 0; i < 3; i++)
    {
        EXPECT_FLOAT_EQ(c[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(c[i].y, want[i].y) << i;
        EXPECT_FLOAT_EQ(c[i].z, want[i].z) << i;
    }
}

// --up turns the file's axis onto the model's height: a triangle whose
// third corner lies 200 out along that axis has it on top, 200 high.
TEST(ModelImport, UpAxisTurnsTheFileUpright)
{
    const struct
    {
        const char* axis;
        const char* apex;
    } cases[] = {{"+X", "200 0 0"}, {"-X", "-200 0 0"}, {"+Y", "0 200 0"},
                 {"-y", "0 -200 0"}, {"Z", "0 0 200"},  {"-Z", "0 0 -200"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.axis);
        gUpAxis up;
        ASSERT_TRUE(gParseUpAxis(c.axis, &up));
        std::string obj = Write("apex.obj", std::string("v 0 0 0\nv 3 4 5\nv ") + c.apex + "\nf 1 2 3\n");
        gMesh mesh;
        mesh.m_up = up;
        ASSERT_TRUE(mesh.Load(obj.c_str()));
        const defVertex* v = mesh.m_first->v;
        EXPECT_FLOAT_EQ(v[2].y, mesh.m_max.y);
        EXPECT_GE(mesh.m_max.y - v[0].y, 195.0f);
        EXPECT_LE(mesh.m_max.y - v[0].y, 205.0f);
        unlink(obj.c_str());
    }
    gUpAxis up;
    for (const char* bad : {"", "+", "W", "+XY", "--Z"})
        EXPECT_FALSE(gParseUpAxis(bad, &up)) << bad;
}

// Whichever axis is up, the model is turned, never mirrored: the file's
// right-handed corner (x, y, z edges from one point) stays right-handed,
// with its lengths.
TEST(ModelImport, UpAxisKeepsTheModelsHandedness)
{
    // Triangles (o, x, y) and (o, x, z): edges 10, 20 and 30 long.
    std::string obj = Write("corner.obj", "v 1 2 3\nv 11 2 3\nv 1 22 3\nv 1 2 33\nf 1 2 3\nf 1 2 4\n");
    for (const char* axis : {"+X", "-X", "+Y", "-Y", "+Z", "-Z"})
    {
        SCOPED_TRACE(axis);
        gMesh mesh;
        ASSERT_TRUE(gParseUpAxis(axis, &mesh.m_up));
        ASSERT_TRUE(mesh.Load(obj.c_str()));
        const defTriangle* a = mesh.m_first;
        ASSERT_TRUE(a && a->next);
        const defVertex *o = &a->v[0], *x = &a->v[1], *y = &a->v[2], *z = &a->next->v[2];
        float ex[3] = {x->x - o->x, x->y - o->y, x->z - o->z}, ey[3] = {y->x - o->x, y->y - o->y, y->z - o->z},
              ez[3] = {z->x - o->x, z->y - o->y, z->z - o->z};
        float triple = (ex[1] * ey[2] - ex[2] * ey[1]) * ez[0] + (ex[2] * ey[0] - ex[0] * ey[2]) * ez[1] +
                       (ex[0] * ey[1] - ex[1] * ey[0]) * ez[2];
        EXPECT_FLOAT_EQ(triple, 10.0f * 20.0f * 30.0f);
    }
    unlink(obj.c_str());
}

TEST(ModelImport, MaterialColourFromTheFile)
{
    std::string mtl = Write("red.mtl", "newmtl red\nKd 1 0 0\n");
    std::string obj = Write("red.obj", "mtllib " + mtl.substr(mtl.rfind('/') + 1) + "\nusemtl red\n" + kQuadObj);
    gMesh mesh;
    ASSERT_TRUE(mesh.Load(obj.c_str()));
    EXPECT_EQ(mesh.m_first->v[1].color[0], 255);
    EXPECT_EQ(mesh.m_first->v[1].color[1], 0);
    unlink(obj.c_str());
    unlink(mtl.c_str());
}

// A colour the importer reports outside [0, 1] (Blender's "no colour" is
// -1 in every channel), or a corner colour of alpha 0 (AMF's when the file
// has none), is no colour: the corner takes the material's or the plain
// colour, never black; a colour in range beside it is kept.
TEST(ModelImport, ColoursOutsideTheRangeAreNoColour)
{
    const uint8_t* plain = kImportDefaultColor;
    const uint8_t green[3] = {0, 255, 0};
    std::string mtl = Write("none.mtl", "newmtl none\nKd -1 -1 -1\n");
    const struct
    {
        const char* file;
        std::string text;
        const uint8_t* colour[3]; // of the first triangle's corners
    } cases[] = {
        {"none.obj", "mtllib " + mtl.substr(mtl.rfind('/') + 1) + "\nusemtl none\n" + kQuadObj, {plain, plain, plain}},
        {"none.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "property float red\nproperty float green\nproperty float blue\nproperty float alpha\n"
         "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
         "0 0 0 -1 -1 -1 1\n1 0 0 0 1 0 1\n0 3 0 1 0 0 0\n3 0 1 2\n",
         {plain, green, plain}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::string name = Write(c.file, c.text);
        gMesh mesh;
        ASSERT_TRUE(mesh.Load(name.c_str()));
        for (int k = 0; k < 3; k++)
        {
            const uint8_t* v = mesh.m_first->v[k].color;
            EXPECT_TRUE(v[0] == c.colour[k][0] && v[1] == c.colour[k][1] && v[2] == c.colour[k][2])
                << "corner " << k << ": " << (int)v[0] << "," << (int)v[1] << "," << (int)v[2];
        }
        unlink(name.c_str());
    }
    unlink(mtl.c_str());
}

std::vector<std::string> g_logged;
void Keep(const nqLogRecord& r)
{
    g_logged.push_back(r.text);
}

bool Logged(const char* text)
{
    for (const std::string& line : g_logged)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Files that give no triangles keep the model that is on screen, and say
// why. Only regular files are handed to the library: a directory or a named
// pipe by a model's name is not found (and nothing waits for a writer).
TEST(ModelImport, UnreadableFilesKeepTheModel)
{
    const struct
    {
        const char* file;
        const char* text; // null: no such file; "/": a directory; "|": a named pipe
        const char* logged;
    } cases[] = {
        {"missing.obj", nullptr, "File not Found:"},
        {"folder.obj", "/", "File not Found:"},
        {"pipe.obj", "|", "File not Found:"},
        {"garbage.stl", "garbage", "garbage.stl: "},
        {"empty.ply", "ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nend_header\n", "empty.ply"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::string quad = Write("keep.obj", kQuadObj);
        gMesh mesh;
        ASSERT_TRUE(mesh.Load(quad.c_str()));
        const defTriangle* before = mesh.m_first;
        std::string name = TempName(c.file);
        if (c.text && !strcmp(c.text, "/"))
            ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
        else if (c.text && !strcmp(c.text, "|"))
            ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
        else if (c.text)
            Write(c.file, c.text);
        g_logged.clear();
        nqLogHook saved = g_logHook;
        g_logHook = Keep;
        EXPECT_FALSE(mesh.Reload(name.c_str()));
        g_logHook = saved;
        EXPECT_EQ(mesh.m_first, before);
        EXPECT_EQ(mesh.m_triangles, 2);
        EXPECT_TRUE(Logged(c.logged)) << (g_logged.empty() ? "nothing logged" : g_logged[0]);
        remove(name.c_str());
        unlink(quad.c_str());
    }
}

// The library checks a scene before any other step runs on it: faces whose
// indices lie past the vertices are refused with its own reason, not
// handed to triangulation (which crashed the child). Files the model names
// (an MTL, a glTF buffer) that are named pipes are not there for it: the
// import ends at once with the quad in its plain colour, or with the
// library's reason, never at the time limit.
TEST(ModelImport, DamagedScenesAndPipesAreRefusedByTheLibrary)
{
    const std::string ply =
        "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
        "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
        "end_header\n0 0 0\n1 0 0\n0 1 0\n";
    const struct
    {
        const char* file;
        std::string text;
        const char* logged;
    } cases[] = {
        {"far.ply", ply + "3 0 1 99999999\n", "is out of range"},
        {"quad4.ply", ply + "4 0 1 2 3\n", "is out of range"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        gMeshImport in;
        std::string name = Write(c.file, c.text);
        EXPECT_FALSE(in.Read(name.c_str()));
        EXPECT_NE(in.m_error.find(c.logged), std::string::npos) << in.m_error;
        EXPECT_EQ(in.m_error.find("crashed"), std::string::npos) << in.m_error;
        unlink(name.c_str());
    }

    std::string pipe = TempName("pipe.mtl"), bin = TempName("pipe.bin");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(bin.c_str(), 0600), 0);
    const char* base = strrchr(pipe.c_str(), '/') + 1;
    std::string obj = Write("piped.obj", std::string("mtllib ") + base + "\nusemtl m\n" + kQuadObj);
    gMeshImport quad;
    EXPECT_TRUE(quad.Read(obj.c_str())) << quad.m_error;
    EXPECT_EQ(quad.Triangles(), 2u);
    std::string gltf = kMovedGltf;
    gltf.replace(gltf.find("data:"), gltf.find('"', gltf.find("data:")) - gltf.find("data:"),
                 strrchr(bin.c_str(), '/') + 1);
    std::string piped = Write("piped.gltf", gltf);
    gMeshImport buffer;
    EXPECT_FALSE(buffer.Read(piped.c_str()));
    EXPECT_EQ(buffer.m_error.find("did not finish"), std::string::npos) << buffer.m_error;
    for (const std::string& f : {pipe, bin, obj, piped})
        unlink(f.c_str());
}

#if defined(__SANITIZE_ADDRESS__)
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif

// A glTF scene of `levels` nodes, each the only child of the one before,
// the deepest holding the triangle of kMovedGltf.
std::string NestedGltf(int levels)
{
    std::string nodes;
    for (int k = 0; k + 1 < levels; k++)
        nodes += "{\"children\":[" + std::to_string(k + 1) + "]},";
    std::string gltf = kMovedGltf;
    size_t at = gltf.find("[{\"mesh\":0");
    gltf.insert(at + 1, nodes);
    return gltf;
}

// The library walks node trees by recursion: 100,000 nested nodes ran the
// child out of stack ("crashed"). Deep trees that real scenes reach load
// whole (the walk once left out what lay below 256 levels); deeper ones
// are refused with the limit named.
TEST(ModelImport, DeeplyNestedNodesLoadOrAreRefusedByName)
{
    const struct
    {
        int levels;
        const char* error; // null: loads its triangle
    } cases[] = {
        {1000, nullptr},
        {100000, "the scene's nodes are nested more than 10000 levels deep"},
    };
    // Under AddressSanitizer the library's frames are larger: the stack may
    // then run out first, which is refused with its own reason.
    const char* exhausted = "the file nests too deeply for the importer (it ran out of stack)";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.levels);
        std::string name = Write("nested.gltf", NestedGltf(c.levels));
        gMeshImport in;
        EXPECT_EQ(in.Read(name.c_str()), c.error == nullptr) << in.m_error;
        if (c.error)
            EXPECT_TRUE(in.m_error.find(c.error) != std::string::npos ||
                        (kSanitized && in.m_error.find(exhausted) != std::string::npos))
                << in.m_error;
        else
            EXPECT_EQ(in.Triangles(), 1u);
        unlink(name.c_str());
    }
}

// A file on which the library never finishes (it spins inside its own
// reader) fails that import within the time limit; the model stays.
TEST(ModelImport, LibraryHangFailsTheImportOnly)
{
    std::string quad = Write("keep.obj", kQuadObj);
    gMesh mesh;
    ASSERT_TRUE(mesh.Load(quad.c_str()));
    const defTriangle* before = mesh.m_first;
    gImportLimits saved = g_importLimits;
    g_importLimits.seconds = 2;
    g_logged.clear();
    nqLogHook savedHook = g_logHook;
    g_logHook = Keep;
    const std::string hang = NQ_SOURCE_DIR "/tests/viewer/data/import-hang.ply";
    EXPECT_FALSE(mesh.Reload(hang.c_str()));
    g_logHook = savedHook;
    g_importLimits = saved;
    EXPECT_EQ(mesh.m_first, before);
    EXPECT_EQ(mesh.m_triangles, 2);
    // Ended by the wall-clock limit, not by the processor-time backstop
    // behind it (which says so).
    EXPECT_TRUE(Logged(
        ("cannot load " + hang + ": the importer did not finish (stopped after 2 s)").c_str()))
        << (g_logged.empty() ? "nothing logged" : g_logged[0]);
    // The reason the status line and standard error give is the real one.
    EXPECT_STREQ(mesh.m_error, "the importer did not finish (stopped after 2 s)");
    unlink(quad.c_str());
}

// The stream the child hands back is checked whole before it is read: a
// cut or damaged one is refused with a reason, never read past its end.
TEST(ModelImport, DamagedStreamsAreRefused)
{
    gMeshImport good;
    ASSERT_TRUE(good.ReadMemory(kMovedGltf, strlen(kMovedGltf), "gltf")) << good.m_error;
    const std::vector<char> stream = good.Stream();
    ASSERT_GT(stream.size(), 32u);
    gMeshImport in;
    ASSERT_TRUE(in.ReadStream(stream.data(), stream.size()));
    EXPECT_EQ(in.Triangles(), 1u);
    for (size_t cut = 0; cut < stream.size(); cut += 4)
    {
        EXPECT_FALSE(in.ReadStream(stream.data(), cut)) << cut;
        EXPECT_NE(in.m_error.find("damaged"), std::string::npos) << cut << ": " << in.m_error;
    }
    const size_t end = stream.size() - 24; // the END record: 16 bytes of head, 8 of count
    const struct
    {
        const char* name;
        size_t at;
        uint32_t value;
        const char* reason;
    } cases[] = {
        {"magic", 0, 0x21212121, "header"},
        {"tag", 8, 99, "unknown record"},
        {"length", 16, 3, "record"},
        {"index", end - 4, 1000, "index"},
        {"index one past the last vertex", end - 4, 3, "index"}, // the part has 3 vertices
        {"count", stream.size() - 8, 7, "part count"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<char> bad = stream;
        memcpy(&bad[c.at], &c.value, 4);
        EXPECT_FALSE(in.ReadStream(bad.data(), bad.size()));
        EXPECT_NE(in.m_error.find(c.reason), std::string::npos) << in.m_error;
        EXPECT_EQ(in.Triangles(), 0u);
    }
}

TEST(ModelImport, NonFiniteCornersAreLeftOut)
{
    const char ply[] = "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\n"
                       "property float y\nproperty float z\nelement face 2\n"
                       "property list uchar int vertex_indices\nend_header\n";
    std::string bytes(ply);
    const float inf = INFINITY;
    const float v[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, inf, 0, 0};
    bytes.append((const char*)v, sizeof(v));
    const int32_t faces[2][3] = {{0, 1, 2}, {0, 1, 3}};
    for (const auto& f : faces)
    {
        bytes.push_back(3);
        bytes.append((const char*)f, sizeof(f));
    }
    gMeshImport in;
    ASSERT_TRUE(in.ReadMemory(bytes.data(), bytes.size(), "ply")) << in.m_error;
    EXPECT_EQ(in.Triangles(), 2u);
    EXPECT_EQ(Corners(in).size(), 3u);
    EXPECT_EQ(in.m_skipped, 1u);
}

// mesh2tri writes what the import reads, in the .TRI file's axes and with
// numbers that the plain loader turns back into the same floats.
TEST(ModelImport, ConverterRoundTripsExactly)
{
    // The second face fixes the bounds so that centring moves nothing and
    // the numbers are compared as the files hold them.
    std::string obj = Write("awkward.obj", "v 0.1 0.000012345678 123456789\n"
                                           "v 3.4e-30 7 -2.5e10\n"
                                           "v -1.17549435e-38 0.3333333 1e-7\n"
                                           "v -3e10 0 -3e10\nv 3e10 0 3e10\nv 0 0 0\n"
                                           "f 1 2 3\nf 4 5 6\n");
    std::string tri = TempName("awkward.tri");
    std::string cmd = std::string(NQ_BINARY_DIR) + "/tools/vantor-hw1-mesh2tri '" + obj + "' '" + tri + "' >/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    gMesh imported, converted;
    ASSERT_TRUE(imported.Load(obj.c_str()));
    ASSERT_TRUE(converted.Load(tri.c_str()));
    ASSERT_EQ(converted.m_triangles, 2);
    EXPECT_EQ(converted.m_min.x, -3e10f);
    EXPECT_EQ(converted.m_min.y, 0.0f);
    for (int i = 0; i < 3; i++)
    {
        const defVertex &a = imported.m_first->v[i], &b = converted.m_first->v[i];
        EXPECT_EQ(a.x, b.x) << i;
        EXPECT_EQ(a.y, b.y) << i;
        EXPECT_EQ(a.z, b.z) << i;
        EXPECT_EQ(a.nx, b.nx) << i;
        EXPECT_EQ(a.ny, b.ny) << i;
        EXPECT_EQ(a.nz, b.nz) << i;
    }
    unlink(obj.c_str());
    unlink(tri.c_str());
}

// ---- textures --------------------------------------------------------------------

std::string DataFile(const char* name)
{
    return std::string(NQ_SOURCE_DIR "/tests/viewer/data/") + name;
}

std::string Base64(const std::string& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        uint32_t n = (uint8_t)bytes[i] << 16;
        if (i + 1 < bytes.size()) n |= (uint8_t)bytes[i + 1] << 8;
        if (i + 2 < bytes.size()) n |= (uint8_t)bytes[i + 2];
        out += kDigits[n >> 18];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// checker.gltf with its texture coordinates (glTF's: v down the image)
// replaced by `uv` and its image by `image`.
std::string CheckerWith(const float uv[8], const std::string& image)
{
    std::string gltf = ReadFile(DataFile("checker.gltf"));
    const std::string key = "\"uri\": \"data:application/octet-stream;base64,";
    size_t at = gltf.find(key);
    size_t end = gltf.find('"', at + key.size());
    if (at == std::string::npos || end == std::string::npos) return "";
    // The buffer as the fixture lays it out: positions, normals,
    // coordinates, indices (padded to its 142 bytes).
    const float pos[12] = {-1, 0, 0, 1, 0, 0, 1, 2, 0, -1, 2, 0};
    const float normal[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    const uint16_t index[7] = {0, 2, 1, 0, 3, 2, 0};
    std::string bytes;
    bytes.append((const char*)pos, sizeof(pos));
    bytes.append((const char*)normal, sizeof(normal));
    bytes.append((const char*)uv, 8 * sizeof(float));
    bytes.append((const char*)index, sizeof(index));
    gltf.replace(at + key.size(), end - at - key.size(), Base64(bytes));
    const std::string uri = "\"uri\": \"checker.png\"";
    size_t u = gltf.find(uri);
    if (u != std::string::npos) gltf.replace(u, uri.size(), "\"uri\": \"" + image + "\"");
    return gltf;
}

// The texel each corner of checker.gltf maps, by where it lies in the model:
// red top left, green top right, blue bottom left, yellow bottom right.
void ExpectCheckerCorners(const gMesh& mesh)
{
    int corners = 0;
    for (const defTriangle* t = mesh.m_first; t; t = t->next)
        for (const defVertex& v : t->v)
        {
            bool left = v.x < 0, top = v.y > (mesh.m_max.y + mesh.m_min.y) / 2;
            const uint8_t want[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
            const uint8_t* w = want[(top ? 0 : 2) + (left ? 0 : 1)];
            EXPECT_TRUE(v.color[0] == w[0] && v.color[1] == w[1] && v.color[2] == w[2])
                << "corner at " << v.x << "," << v.y << ": " << (int)v.color[0] << "," << (int)v.color[1] << ","
                << (int)v.color[2];
            corners++;
        }
    EXPECT_EQ(corners, 6);
}

// A material's diffuse texture colours the corners with the texels they
// map, wherever the image comes from (a file beside the model, the model
// file's own bytes, an MTL's map_Kd); coordinates outside [0, 1] repeat
// the image. An image that cannot be read leaves the plain colour and says
// why. (The hardware path's texture is checked on screen.)
TEST(ModelImport, TexturesColourTheCorners)
{
    std::string png = ReadFile(DataFile("checker.png"));
    ASSERT_FALSE(png.empty());
    // A PNG whose header claims a picture far beyond any device.
    std::string huge = png.substr(0, 33);
    const uint8_t side[4] = {0x00, 0x01, 0x86, 0xA0}; // 100000
    huge.replace(16, 4, (const char*)side, 4);
    huge.replace(20, 4, (const char*)side, 4);
    huge += png.substr(33);
    Write("damaged.png", png.substr(0, png.size() / 2));
    Write("huge.png", huge);
    const std::string damaged = TempName("damaged.png"), enormous = TempName("huge.png");
    const float plain[8] = {1, 1, 0, 1, 0, 0, 1, 0};
    const float shifted[8] = {4, -2, 3, -2, 3, -3, 4, -3}; // the same texels, three images along
    std::string mtl = Write("checker.mtl", "newmtl checker\nKd 1 1 1\nmap_Kd " + DataFile("checker.png") + "\n");
    std::string obj = "mtllib " + mtl.substr(mtl.rfind('/') + 1) +
                      "\nv -1 0 0\nv 1 0 0\nv 1 2 0\nv -1 2 0\nvt 1 0\nvt 0 0\nvt 0 1\nvt 1 1\n"
                      "usemtl checker\nf 1/1 2/2 3/3 4/4\n";
    const struct
    {
        const char* name;
        std::string file;      // the model
        const char* logged;    // null: the texture shows
        uint8_t colour[3];     // the plain colour when it does not
    } cases[] = {
        {"image beside the model", DataFile("checker.gltf"), nullptr, {}},
        {"image in the file", DataFile("checker-embedded.gltf"), nullptr, {}},
        {"OBJ with map_Kd", Write("checker.obj", obj), nullptr, {}},
        {"repeating coordinates",
         Write("shifted.gltf", CheckerWith(shifted, DataFile("checker.png"))),
         nullptr,
         {}},
        {"missing image", DataFile("checker-missing.gltf"), "File not Found:", {255, 128, 0}},
        {"damaged image",
         Write("damaged.gltf", CheckerWith(plain, damaged)),
         "damaged.png:can't read image!",
         {kImportDefaultColor[0], kImportDefaultColor[1], kImportDefaultColor[2]}},
        {"enormous image",
         Write("huge.gltf", CheckerWith(plain, enormous)),
         "huge.png:Image Size 100000x100000 exceed 8192 for model textures!",
         {kImportDefaultColor[0], kImportDefaultColor[1], kImportDefaultColor[2]}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_logged.clear();
        nqLogHook saved = g_logHook;
        g_logHook = Keep;
        gMesh mesh;
        bool loaded = mesh.Load(c.file.c_str());
        g_logHook = saved;
        ASSERT_TRUE(loaded);
        ASSERT_EQ(mesh.m_triangles, 2);
        if (!c.logged)
        {
            ExpectCheckerCorners(mesh);
            EXPECT_TRUE(g_logged.empty()) << g_logged[0];
            continue;
        }
        EXPECT_TRUE(Logged(c.logged)) << (g_logged.empty() ? "nothing logged" : g_logged[0]);
        for (const defTriangle* t = mesh.m_first; t; t = t->next)
            for (const defVertex& v : t->v)
                EXPECT_TRUE(v.color[0] == c.colour[0] && v.color[1] == c.colour[1] && v.color[2] == c.colour[2]);
        EXPECT_TRUE(mesh.m_runs.empty());
    }
    for (const char* name : {"damaged.png", "huge.png", "checker.mtl", "checker.obj", "shifted.gltf", "damaged.gltf",
                             "huge.gltf"})
        unlink(TempName(name).c_str());
}

// Every triangle's face normal agrees with its winding (the device's
// front, counter-clockwise), and on a closed model faces out: where a file
// gives no normals and shares corners between faces (AMF), and where a
// node's transform mirrors the mesh (a scale of -1 turns the winding).
TEST(ModelImport, NormalsAgreeWithTheWinding)
{
    // A tetrahedron, each face wound counter-clockwise seen from outside.
    std::string amf = "<?xml version=\"1.0\"?><amf><object id=\"1\"><mesh><vertices>";
    auto vertex = [](const char* x, const char* y, const char* z) {
        return std::string("<vertex><coordinates><x>") + x + "</x><y>" + y + "</y><z>" + z + "</z></coordinates></vertex>";
    };
    amf += vertex("0", "0", "0") + vertex("2", "0", "0") + vertex("0", "2", "0") + vertex("0", "0", "2") +
           "</vertices><volume>";
    for (const char* f : {"0 2 1", "0 1 3", "0 3 2", "1 2 3"})
        amf += std::string("<triangle><v1>") + f[0] + "</v1><v2>" + f[2] + "</v2><v3>" + f[4] + "</v3></triangle>";
    amf += "</volume></mesh></object></amf>";
    // One triangle with its normal, in a node mirrored along x.
    const float buffer[18] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    std::string gltf =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
"nodes":[{"mesh":0,"scale":[-1,1,1]}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1}}]}],
"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,2,0]},
{"bufferView":0,"byteOffset":36,"componentType":5126,"count":3,"type":"VEC3"}],
"bufferViews":[{"buffer":0,"byteLength":72}],
"buffers":[{"byteLength":72,"uri":"data:application/octet-stream;base64,)" +
        Base64(std::string((const char*)buffer, sizeof(buffer))) + "\"}]}";
    const struct
    {
        const char* file;
        std::string text;
        int triangles;
        bool closed;
    } cases[] = {{"shared.amf", amf, 4, true}, {"mirrored.gltf", gltf, 1, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::string name = Write(c.file, c.text);
        gMesh mesh;
        ASSERT_TRUE(mesh.Load(name.c_str())) << (mesh.m_error ? mesh.m_error : "");
        EXPECT_EQ(mesh.m_triangles, c.triangles);
        NQVEC3 centre = {0, 0, 0}; // of the corners: inside a closed model
        for (const defTriangle* t = mesh.m_first; t; t = t->next)
            for (const defVertex& v : t->v)
                centre = centre + NQVEC3{v.x, v.y, v.z} * (1.0f / (3 * c.triangles));
        for (const defTriangle* t = mesh.m_first; t; t = t->next)
        {
            NQVEC3 p[3];
            for (int k = 0; k < 3; k++)
                p[k] = {t->v[k].x, t->v[k].y, t->v[k].z};
            NQVEC3 n = {t->normal[0], t->normal[1], t->normal[2]};
            EXPECT_GT(Dot(Cross(p[1] - p[0], p[2] - p[0]), n), 0) << n.x << "," << n.y << "," << n.z;
            if (c.closed) EXPECT_GT(Dot((p[0] + p[1] + p[2]) * (1.0f / 3) - centre, n), 0);
        }
        unlink(name.c_str());
    }
}

// A texture drawn with a thin frame round it (a box whose every face shows
// the whole image): the corners take the colour just inside the frame, not
// the frame's, else the box is all frame.
TEST(ModelImport, FramedTextureColoursTheCornersWithinTheFrame)
{
    // 16 x 16 white, a black frame one texel wide; rows bottom first.
    std::string bmp = "BM";
    auto u32 = [&](uint32_t v) { bmp.append((const char*)&v, 4); };
    auto u16 = [&](uint16_t v) { bmp.append((const char*)&v, 2); };
    const int side = 16;
    u32(54 + side * side * 3), u32(0), u32(54), u32(40), u32(side), u32(side), u16(1), u16(24);
    for (int i = 0; i < 6; i++)
        u32(0);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            bmp.append(3, x == 0 || y == 0 || x == side - 1 || y == side - 1 ? '\0' : '\xff');
    std::string image = Write("framed.bmp", bmp);
    std::string mtl = Write("framed.mtl", "newmtl framed\nKd 1 1 1\nmap_Kd " + image + "\n");
    std::string obj = Write("framed.obj", "mtllib " + mtl.substr(mtl.rfind('/') + 1) +
                                              "\nv -1 0 0\nv 1 0 0\nv 1 2 0\nv -1 2 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                                              "vt 0 1\nusemtl framed\nf 1/1 2/2 3/3 4/4\n");
    gMesh mesh;
    ASSERT_TRUE(mesh.Load(obj.c_str()));
    ASSERT_EQ(mesh.m_triangles, 2);
    for (const defTriangle* t = mesh.m_first; t; t = t->next)
        for (const defVertex& v : t->v)
            EXPECT_TRUE(v.color[0] == 255 && v.color[1] == 255 && v.color[2] == 255)
                << "corner at " << v.x << "," << v.y << ": " << (int)v.color[0];
    for (const std::string& name : {image, mtl, obj})
        unlink(name.c_str());
}

// An image named by a path of another machine ("Q:/...", "C:\\...",
// "HQ:...") is found by its own name beside the model or in a folder below
// it; one found nowhere is counted on the model (its status line says so)
// and the corners keep their plain colour.
TEST(ModelImport, TexturesWrittenElsewhereAreFoundByName)
{
    std::string png = ReadFile(DataFile("checker.png"));
    ASSERT_FALSE(png.empty());
    const struct
    {
        const char* name;
        const char* written; // map_Kd as the file says it
        const char* lies;    // where the image is, below the model's folder; null: nowhere
    } cases[] = {
        {"beside the model", "Q:/ASSIMP/models/beside.png", "beside.png"},
        {"in a folder below", "C:\\art\\deep.png", "maps/earth/deep.png"},
        {"a volume name", "HQ:art/vol.png", "vol.png"},
        {"nowhere", "Q:/ASSIMP/models/gone.png", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string dir = TempName("moved");
        ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/maps/earth' '" + dir + "/other'").c_str()), 0);
        if (c.lies)
        {
            FILE* f = fopen((dir + "/" + c.lies).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            fwrite(png.data(), 1, png.size(), f);
            fclose(f);
        }
        FILE* mtl = fopen((dir + "/m.mtl").c_str(), "wb");
        fprintf(mtl, "newmtl checker\nKd 1 1 1\nmap_Kd %s\n", c.written);
        fclose(mtl);
        std::string obj = dir + "/m.obj";
        FILE* f = fopen(obj.c_str(), "wb");
        fputs("mtllib m.mtl\nv -1 0 0\nv 1 0 0\nv 1 2 0\nv -1 2 0\nvt 1 0\nvt 0 0\nvt 0 1\nvt 1 1\n"
              "usemtl checker\nf 1/1 2/2 3/3 4/4\n",
              f);
        fclose(f);
        gMesh mesh;
        ASSERT_TRUE(mesh.Load(obj.c_str()));
        ASSERT_EQ(mesh.m_triangles, 2);
        if (c.lies)
        {
            ExpectCheckerCorners(mesh);
            EXPECT_EQ(mesh.m_missingImages, 0);
        }
        else
        {
            EXPECT_TRUE(mesh.m_runs.empty());
            EXPECT_EQ(mesh.m_missingImages, 1);
        }
        ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
}

// Coordinates that are not numbers reach the model as 0, never as NaN.
TEST(ModelImport, NonFiniteTextureCoordinatesAreZero)
{
    const float nan = NAN, inf = INFINITY;
    const float uv[8] = {nan, nan, inf, 0.5f, 0.25f, -inf, nan, 1};
    std::string gltf = Write("nanuv.gltf", CheckerWith(uv, DataFile("checker.png")));
    gMeshImport in;
    ASSERT_TRUE(in.Read(gltf.c_str())) << in.m_error;
    std::vector<float> seen;
    size_t given = in.ForEach(
        [](const defTriangle&, const gTriangleTexture* tex, void* user) {
            ASSERT_NE(tex, nullptr);
            for (const auto& c : tex->uv)
                ((std::vector<float>*)user)->insert(((std::vector<float>*)user)->end(), c, c + 2);
        },
        &seen);
    EXPECT_EQ(given, 2u);
    ASSERT_EQ(seen.size(), 12u);
    int zeros = 0;
    for (float f : seen)
    {
        EXPECT_TRUE(std::isfinite(f)) << f;
        zeros += f == 0;
    }
    // Corners 0, 1, 3 lose a coordinate or two each; 0 is used twice.
    EXPECT_GE(zeros, 5);
    gMesh mesh;
    EXPECT_TRUE(mesh.Load(gltf.c_str()));
    unlink(gltf.c_str());

    // Finite coordinates at the float limit: their texels are looked up
    // without any value overflowing on the way (the sanitized build's
    // float-cast check sees a NaN made an int), and the model loads.
    const float big = 3.4e38f;
    const float huge[8] = {big, -big, -big, big, big, big, -big, -big};
    gltf = Write("hugeuv.gltf", CheckerWith(huge, DataFile("checker.png")));
    gMesh far;
    EXPECT_TRUE(far.Load(gltf.c_str()));
    EXPECT_EQ(far.m_triangles, 2);
    unlink(gltf.c_str());
}

} // namespace
