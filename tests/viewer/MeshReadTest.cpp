// The in-process readers of binary STL and PLY: on the files they take they
// give the records the import library gives (same corners, normals, colours,
// points, order), and the files they leave alone go to the library as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/model/MeshRead.h"
#include "app/model/Model.h"
#include "app/model/ModelImport.h"
#include "tests/viewer/FileTestUtil.h"

namespace
{

// Puts each file in NQ_BINARY_DIR with the process id in its name, so two test runs at once never
// write over each other's files.
std::string TempName(const char* tail)
{
    return std::string(NQ_BINARY_DIR) + "/meshread_" + std::to_string(getpid()) + "_" + tail;
}

// Writes the bytes unchanged, in binary mode so no newline is altered, and returns the path; the
// caller unlinks it.
std::string Write(const char* tail, const std::string& bytes)
{
    std::string name = TempName(tail);
    FILE* f = fopen(name.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return name;
}

// Appends v's bytes in the machine's own order; the STL and little-endian PLY files built here
// take that order as theirs.
template <typename T> void Put(std::string& s, T v)
{
    s.append((const char*)&v, sizeof(v));
}

// Binary STL of facets {normal, a, b, c} with attribute words.
std::string Stl(const std::vector<std::vector<float>>& facets, const char* header = "binary", uint16_t attr = 0)
{
    // The 80-byte header starts as spaces; memcpy leaves out the terminator, so everything after
    // the given text stays a space.
    std::string s(80, ' ');
    memcpy(&s[0], header, strlen(header));
    Put(s, (uint32_t)facets.size());
    // Each facet is 12 floats (normal, then three corners) and a 16-bit attribute: 50 bytes, so
    // one facet makes a 134-byte file (80 + 4 + 50), the size the count implies.
    for (const auto& f : facets)
    {
        for (float x : f)
            Put(s, x);
        Put(s, attr);
    }
    return s;
}

// A little-endian PLY of `vertexProps` (each a "property" line) and the
// bytes after the header.
std::string Ply(const std::string& elements, const std::string& data)
{
    // `elements` must end in a newline, because end_header follows it directly and the raw data
    // follows end_header.
    return "ply\nformat binary_little_endian 1.0\ncomment made by a test\n" + elements + "end_header\n" + data;
}

// A pyramid: four vertices with positions (and what else `extra` writes per
// vertex), four triangles sharing them.
std::string PyramidData(bool doubles, bool normals, bool colours, bool faces = true)
{
    // Vertex 1's z is a negative zero, so the readers must keep the sign bit exactly as the
    // library does.
    const float p[4][3] = {{0, 0, 0}, {2, 0, -0.0f}, {0, 3, 0}, {0.5f, 0.5f, 4}};
    std::string d;
    for (int i = 0; i < 4; i++)
    {
        // Positions are written as doubles or floats; a float-only file gives 12 bytes per vertex,
        // 48 for the four.
        for (float x : p[i])
            doubles ? Put(d, (double)x) : Put(d, x);
        // The normal (0, -1, i) is unit length only for vertex 0; the rest show whether a reader
        // normalizes.
        if (normals)
            for (float x : {0.0f, -1.0f, (float)i})
                Put(d, x);
        // RGBA bytes, red 0, 60, 120, 180 across the four vertices, in the order PyramidHeader
        // declares red, green, blue, alpha.
        if (colours)
            for (uint8_t c : {(uint8_t)(60 * i), (uint8_t)7, (uint8_t)255, (uint8_t)128})
                Put(d, c);
    }
    // Each face is a count byte of 3 and three int32 indices, 13 bytes; four faces add 52, so the
    // plain pyramid is 100 bytes.
    if (faces)
    {
        const int t[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
        for (const auto& f : t)
        {
            Put(d, (uint8_t)3);
            for (int i : f)
                Put(d, (int32_t)i);
        }
    }
    return d;
}

// The pyramid as ASCII PLY data, numbers written as files write them.
std::string PyramidText(bool normals, bool colours)
{
    // More digits than a float holds, a negative zero, an exponent, a whole part past 2^24 and
    // points with no digit on one side.
    const char* p[4] = {"0 0 0", "2.0000001 -0 0.1234567890123456789", "0 3e0 16777217.5", ".5 0.5 4."};
    std::string d;
    for (int i = 0; i < 4; i++)
    {
        d += std::string(p[i]);
        if (normals) d += " 0 -1.0 " + std::to_string(i);
        if (colours) d += " " + std::to_string(60 * i) + " 7 255 128";
        // The third vertex ends in a space and CRLF, the others in a bare LF.
        d += i == 2 ? " \r\n" : "\n";
    }
    // The third face separates its count from its indices with a tab.
    return d + "3 0 2 1\n3 0 1 3\n3\t1 2 3\n3 2 0 3\n";
}

// faces of 0 declares no face element at all, which makes the file a point cloud.
std::string PyramidHeader(bool doubles, bool normals, bool colours, int faces = 4)
{
    std::string h = "element vertex 4\n";
    for (const char* a : {"x", "y", "z"})
        h += std::string("property ") + (doubles ? "double " : "float ") + a + "\n";
    if (normals) h += "property float nx\nproperty float ny\nproperty float nz\n";
    if (colours) h += "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n";
    if (faces) h += "element face " + std::to_string(faces) + "\nproperty list uchar int vertex_indices\n";
    return h;
}

struct Records
{
    std::vector<defTriangle> triangles;
    std::vector<defVertex> points;
};

// own picks the in-process readers or only the library; on a failed read the records stay empty
// and the import's message goes to `error` when asked for.
Records Read(const std::string& path, bool own, std::string* error = nullptr)
{
    gMeshImport in;
    in.m_ownReaders = own;
    Records r;
    if (!in.Read(path.c_str()))
    {
        if (error) *error = in.m_error;
        return r;
    }
    // The texture pointer is ignored; the user pointer carries the Records the callback fills, in
    // the order triangles are given.
    in.ForEach([](const defTriangle& t, const gTriangleTexture*, void* u) { ((Records*)u)->triangles.push_back(t); },
               &r);
    // Points come in arrays of n; appending each keeps them in the order the import gives them.
    in.ForEachPointAndLine(
        [](const defVertex* v, int n, void* u) { ((Records*)u)->points.insert(((Records*)u)->points.end(), v, v + n); },
        &r);
    return r;
}

// Equal as numbers (a zero's sign aside) and bytes.
void ExpectSameVertex(const defVertex& a, const defVertex& b, const std::string& where)
{
    // ASSERT_EQ on floats treats 0 and -0 as equal, so only a zero's sign may differ; colours must
    // match byte for byte.
    const float fa[6] = {a.x, a.y, a.z, a.nx, a.ny, a.nz}, fb[6] = {b.x, b.y, b.z, b.nx, b.ny, b.nz};
    for (int k = 0; k < 6; k++)
        ASSERT_EQ(fa[k], fb[k]) << where << " value " << k;
    ASSERT_EQ(0, memcmp(a.color, b.color, 4)) << where;
    ASSERT_EQ(0, memcmp(a.color2, b.color2, 3)) << where;
}

void ExpectSameRecords(const std::string& path)
{
    SCOPED_TRACE(path);
    std::string bytes = ReadFile(path), why;
    std::vector<char> stream;
    // The own reader must accept the file first, else the comparison below would check the library
    // against itself; `why` holds its refusal.
    ASSERT_TRUE(gReadOwnMesh(path.c_str(), bytes.data(), bytes.size(), stream, why)) << why;
    Records own = Read(path, true), lib = Read(path, false);
    ASSERT_EQ(own.triangles.size(), lib.triangles.size());
    ASSERT_EQ(own.points.size(), lib.points.size());
    // At least one record, so two reads that both come back empty do not pass.
    ASSERT_GT(own.triangles.size() + own.points.size(), 0u);
    // Triangles must match in order, not only as a set.
    for (size_t t = 0; t < own.triangles.size(); t++)
    {
        for (int c = 0; c < 3; c++)
            ExpectSameVertex(own.triangles[t].v[c], lib.triangles[t].v[c],
                             "triangle " + std::to_string(t) + " corner " + std::to_string(c));
        for (int a = 0; a < 3; a++)
            ASSERT_EQ(own.triangles[t].normal[a], lib.triangles[t].normal[a]) << "triangle " << t;
    }
    for (size_t p = 0; p < own.points.size(); p++)
        ExpectSameVertex(own.points[p], lib.points[p], "point " + std::to_string(p));
}

TEST(MeshRead, OwnReadersGiveTheLibrarysRecords)
{
    std::vector<std::string> files;
    for (const char* f : {"STL/Spider_binary.stl", "STL/Wuson.stl", "STL/3DSMaxExport.STL", "STL/Spider_ascii.stl",
                          "STL/sphereWithHole.stl", "STL/triangle.stl", "STL/triangle_with_two_solids.stl",
                          "PLY/cube_binary.ply", "PLY/points.ply", "OBJ/WusonOBJ.obj",
                          "OBJ/cube_with_vertexcolors.obj", "OBJ/cube_with_vertexcolors_uni.obj",
                          "OBJ/multiple_spaces.obj"})
        files.push_back(std::string("/usr/share/assimp/models/") + f);
    // Zero and -0 coordinates, a zero normal, a normal not of unit length.
    files.push_back(Write("facets.stl", Stl({{0, 0, 1, 0, 0, 0, 1, -0.0f, 0, 0, 3, 0},
                                             {0, 0, 0, 5, 5, 5, 6, 5, 5, 5, 6, 5},
                                             {0, 3, 4, -1, 2, -3, 1e30f, 2, 1, 0.5f, 0.25f, -7}})));
    // A header that begins as ASCII STL does: the size says binary.
    files.push_back(Write("solid.stl", Stl({{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}}, "solid but binary")));
    // Numbers as the library reads them: more than 15 decimals, exponents,
    // signs, whole parts beyond a float's precision, a bare point; names
    // and words the library passes over; CRLF lines; two solids cut into
    // stretches read side by side.
    std::string text = "  solid facet normal 1 2 3\r\n";
    // Each facet's last vertex ends in k.0625, a fraction a float holds exactly, so every facet
    // differs and a stretch read out of order shows.
    for (int k = 0; k < 40000; k++)
        text += "facet normal 0.1234567890123456789 -2.5e-3 +7.\r\n outer loop\r\n"
                "  vertex 16777217 .5 -0.000001e+2\r\n  vertex 1e30 -1.5E-30 3.4028235e38\r\n"
                "  vertex -0 0.30000001192092896 " +
                std::to_string(k) + ".0625\r\n endloop\r\nendfacet\r\n";
    // The second solid stands on one line with words parted by spaces only, after a blank line.
    text += "endsolid facet\r\n\nsolid second\nfacet normal 0 0 0 outer loop vertex 1 2 3 vertex 4 5 6 vertex 7 8 9"
            " endloop endfacet endsolid\n\n";
    files.push_back(Write("numbers.stl", text));
    // OBJ: shared corners with and without the file's normals, counted back
    // from the end, with texture coordinates, colours, a group and CRLF.
    const std::string v = "# made by a test\r\no pyramid\r\nv 0 0 0\nv 2.0000001 -0 0.1234567890123456789\n"
                          "v 0 3e0 16777217.5\nv 0.5 0.5 4.\n";
    // Six numbers per vertex: position then colour; one channel is 1.5, above 1.
    const std::string coloured = "v 0 0 0 1 0 0\nv 2 0 0 0 0.5 0\nv 0 3 0 0 0 1\nv 0.5 +.5 4 0.25 0.75 1.5\n";
    // Negative indices count back from the end: with four vertices, -3 -2 -1 are vertices 2, 3 and
    // 4.
    const std::string faces = "f 1 3 2\nf 1 2 4\ns 1\nf -3 -2 -1\nf 3 1 4\n";
    files.push_back(Write("plain.obj", v + faces));
    files.push_back(Write("colours.obj", coloured + faces));
    files.push_back(Write("normals.obj", v + "vn 0 -1 0\nvn 0 0 2\nvt 0.5 0.5\n"
                                             "f 1//1 3//2 2//1\nf 1/1/2 2/1/1 4/1/2\nf -3//-1 -2//-2 -1//1\r\n"
                                             "f 3/1/1 1/1/1 4/1/1\n"));
    // Shared corners without normals (made per face, the last face's
    // kept), with normals, colours, double positions; a point cloud.
    for (int k = 0; k < 8; k++)
    {
        // Bit 0 picks double positions, bit 1 normals, bit 2 colours: all eight combinations,
        // pyramid0 to pyramid7.
        bool d = k & 1, n = k & 2, c = k & 4;
        files.push_back(
            Write(("pyramid" + std::to_string(k) + ".ply").c_str(), Ply(PyramidHeader(d, n, c), PyramidData(d, n, c))));
    }
    for (int k = 0; k < 8; k++)
    {
        bool d = k & 1, n = k & 2, c = k & 4;
        std::string h = PyramidHeader(d, n, c);
        // The same eight headers over ASCII data.
        files.push_back(Write(("text" + std::to_string(k) + ".ply").c_str(),
                              "ply\nformat ascii 1.0\n" + h + "end_header\n" + PyramidText(n, c)));
    }
    files.push_back(
        Write("cloud.ply", Ply(PyramidHeader(false, false, true, 0), PyramidData(false, false, true, false))));
    // A face element declared with a count of zero must read as the point cloud that leaving it
    // out gives.
    files.push_back(
        Write("cloud0.ply", Ply(PyramidHeader(false, true, false, 0) + "element face 0\n"
                                                                       "property list uchar int vertex_indices\n",
                                PyramidData(false, true, false, false))));
    for (const std::string& f : files)
    {
        ExpectSameRecords(f);
        // Only files this test wrote are removed; the installed samples under /usr/ are left.
        if (f.compare(0, 5, "/usr/") != 0) unlink(f.c_str());
    }
}

TEST(MeshRead, FilesTheReadersLeaveGoToTheLibrary)
{
    const std::string ascii = "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 3 0\n"
                              "endloop\nendfacet\nendsolid t\n";
    // The vertex data with no faces, then one face of four corners: a count byte of 4 and four
    // indices.
    std::string quad = PyramidData(false, false, false, false);
    Put(quad, (uint8_t)4);
    for (int i : {0, 1, 2, 3})
        Put(quad, (int32_t)i);
    std::string outOfRange = PyramidData(false, false, false);
    // The last int32 is the last face's last index; in little-endian order its first byte is the
    // low one, so 3 becomes 9, past the four vertices.
    outOfRange[outOfRange.size() - 4] = 9;
    const struct
    {
        const char* name;
        std::string bytes;
        size_t triangles; // read by the library; 0: refused by it
    } cases[] = {
        {"four.stl", ascii.substr(0, ascii.find("endloop")) + "vertex 1 1 1\n" + ascii.substr(ascii.find("endloop")), 1},
        {"unnamed.stl", "solid t\nfacet 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 3 0\nendloop\n"
                        "endfacet\nendsolid t\n", 0},
        {"nan.stl", ascii.substr(0, ascii.find("1 0 0")) + "nan" + ascii.substr(ascii.find("1 0 0") + 1), 0},
        {"coloured.stl", Stl({{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}}, "binary", 0x801F), 1},
        {"header.stl", Stl({{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}}, "x COLOR=\x10\x20\x30\xff"), 1},
        {"quad.ply",
         Ply("element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
             "element face 1\nproperty list uchar int vertex_indices\n",
             quad),
         2},
        {"ascii.ply",
         "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
         "0 0 0\n1 0 0\n1 3 0\n0 3 0\n4 0 1 2 3\n",
         2},
        {"quad.obj", "v 0 0 0\nv 1 0 0\nv 1 3 0\nv 0 3 0\nf 1 2 3 4\n", 2},
        // The library takes ".5" for no number and the line for a point with a weight.
        {"point.obj", "v 0 0 0\nv 1 0 0\nv .5 .5 4 0.25 0.75 1.5\nf 1 2 3\n", 1},
        {"range.obj", "v 0 0 0\nv 1 0 0\nv 1 3 0\nf 1 2 4\n", 0},
        {"late group.obj", "v 0 0 0\nv 1 0 0\nv 1 3 0\nf 1 2 3\ng second\nf 3 2 1\n", 2},
        {"uv.ply",
         Ply("element vertex 1\nproperty float x\nproperty float y\nproperty float z\nproperty "
             "float s\n",
             std::string(16, '\0')),
         0},
        {"range.ply", Ply(PyramidHeader(false, false, false), outOfRange), 0},
        {"cut.ply", Ply(PyramidHeader(false, false, false), PyramidData(false, false, false).substr(0, 40)), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The file's name keeps the case name, spaces included, as in "late group.obj".
        std::string path = Write(c.name, c.bytes), why;
        std::vector<char> stream;
        // Every case is refused by the in-process readers, and always with a reason.
        EXPECT_FALSE(gReadOwnMesh(path.c_str(), c.bytes.data(), c.bytes.size(), stream, why));
        EXPECT_FALSE(why.empty());
        std::string error;
        // Read with the own readers switched on still gives the library's result, since the
        // refused file is passed on to it.
        Records lib = Read(path, true, &error);
        // A nonzero count is the library's, after it splits a quad into two triangles; zero means
        // the library refuses the file too.
        if (c.triangles)
            EXPECT_EQ(lib.triangles.size(), c.triangles) << error;
        else
            EXPECT_TRUE(lib.triangles.empty());
        unlink(path.c_str());
    }
}

} // namespace
