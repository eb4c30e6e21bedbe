// .TRI loading: the axis convention, colours, face normals, bounds and
// centring, malformed triangles, and a drop that cannot open its file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "app/Model.h"
#include "engine/core/Reader.h"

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
