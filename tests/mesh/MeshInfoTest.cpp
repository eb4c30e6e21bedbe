// Mesh topology view and the weld optimiser: which vertices become one,
// which faces survive and how they are renumbered.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/mesh/MeshInfo.h"
#include "tests/mesh/MeshTestUtil.h"

using meshtest::LogRecorder;

namespace
{
std::vector<int> Indices(nqMeshBase* mb)
{
    std::vector<int> out;
    for (int i = 0; i < mb->m_indexCount; i++)
        out.push_back(mb->GetIndex(i));
    return out;
}

// A cube of 24 vertices, 4 a side, each side with its own normal.
nqMeshBase* Cube24()
{
    std::vector<NQVEC3> p;
    std::vector<int> idx;
    for (int side = 0; side < 6; side++)
    {
        int axis = side / 2;
        float s = (side & 1) ? 1.0f : -1.0f;
        for (int c = 0; c < 4; c++)
        {
            float u = (c & 1) ? 1.0f : -1.0f, v = (c & 2) ? 1.0f : -1.0f;
            float q[3];
            q[axis] = s;
            q[(axis + 1) % 3] = u;
            q[(axis + 2) % 3] = v;
            p.push_back(NQVEC3(q[0], q[1], q[2]));
        }
        int b = side * 4;
        idx.insert(idx.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
    }
    nqMeshBase* mb = meshtest::MakeBuffer(0x52, p, idx);
    for (int i = 0; i < 24; i++)
    {
        float n[3] = {0, 0, 0};
        n[(i / 8)] = (i / 4) & 1 ? 1.0f : -1.0f;
        memcpy(meshtest::VertexAt(mb, i) + 12, n, 12);
    }
    return mb;
}
} // namespace

TEST(MeshInfoOptimize, WeldsIdenticalVerticesAndKeepsValidFaces)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        uint32_t format;
        std::vector<NQVEC3> positions;
        std::vector<int> indices;
        int vertices;             // after
        std::vector<int> after;   // indices after
        int invalidFaces;
    };
    std::vector<Case> cases = {
        // Vertices 1 and 3 are byte-identical: one vertex, both faces use it.
        {"shared corner", 0x52, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 1, 0}}, {0, 1, 2, 3, 4, 2}, 4,
         {0, 1, 2, 1, 3, 2}, 0},
        // 3, 3, 5 is no face; the same face twice stays twice.
        {"bad and repeated faces", 0x52, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {2, 2, 2}},
         {0, 1, 2, 3, 3, 5, 0, 1, 2, 0, 1, 9}, 6, {0, 1, 2, 0, 1, 2}, 2},
        // Positions that are not finite never weld; 32-bit indices stay 32-bit.
        {"not finite", 0x52 | VF_INDEX32, {{nan, 0, 0}, {nan, 0, 0}, {inf, 0, 0}, {inf, 0, 0}, {0, 0, 0}, {0, 0, 0}},
         {0, 2, 4, 1, 3, 5}, 5, {0, 2, 4, 1, 3, 4}, 0},
        // No valid face at all: the bad ones still leave.
        {"only bad faces", 0x52, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1, 0, 1, 7}, 3, {}, 2},
        // Same place, different bytes (zero and negative zero): kept apart.
        {"signed zero", 0x52, {{0, 0, 0}, {-0.0f, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 2, 3, 1, 2, 3}, 4,
         {0, 2, 3, 1, 2, 3}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogRecorder log;
        nqMesh mesh;
        mesh.AddLevel(meshtest::MakeBuffer(c.format, c.positions, c.indices));
        ASSERT_TRUE(mesh.Optimize(nullptr));
        EXPECT_EQ(mesh.m_current->m_vertexCount, c.vertices);
        EXPECT_EQ(Indices(mesh.m_current), c.after);
        EXPECT_EQ(mesh.m_current->m_format, nqMeshBase::FormatWord(c.format));
        EXPECT_EQ(log.Count(NQ_LOG_ERROR), c.invalidFaces);
        EXPECT_TRUE(log.Has(NQ_LOG_PROGRESS, "nqMeshInfo.Optimize()"));
    }
    {
        LogRecorder log;
        nqMesh mesh;
        mesh.AddLevel(meshtest::MakeBuffer(0x52, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {2, 2, 2}},
                                           {0, 1, 2, 3, 3, 5}));
        mesh.Optimize(nullptr);
        EXPECT_TRUE(log.Has(NQ_LOG_ERROR, "nqMeshInfo.AddFace(1) Face not Valid!"));
    }

    // A cube of 24 vertices with a normal per side keeps all 24.
    nqMesh cube;
    cube.AddLevel(Cube24());
    std::vector<int> before = Indices(cube.m_current);
    ASSERT_TRUE(cube.Optimize(nullptr));
    EXPECT_EQ(cube.m_current->m_vertexCount, 24);
    EXPECT_EQ(Indices(cube.m_current), before);
    // The same cube without normals welds to its 8 corners.
    nqMesh bare;
    std::unique_ptr<nqMeshBase> withNormals(Cube24());
    bare.AddLevel(withNormals->CloneFormat(VF_POSITION));
    ASSERT_TRUE(bare.Optimize(nullptr));
    EXPECT_EQ(bare.m_current->m_vertexCount, 8);
    EXPECT_EQ(bare.m_current->m_indexCount, 36);
}

TEST(MeshInfo, AdjacencyNearListsAndMerge)
{
    std::unique_ptr<nqMeshBase> mb(meshtest::MakeBuffer(
        0x52, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1.05f, 1, 0}}, {0, 1, 2, 1, 3, 2, 2, 2, 4}));
    nqMeshInfo info;
    info.m_options = NQ_MI_EDGES | NQ_MI_NEAR;
    ASSERT_TRUE(info.CreateMeshInfo(mb.get(), 0.1f));
    ASSERT_EQ(info.m_vertices.Num(), 5);
    ASSERT_EQ(info.m_triangles.Num(), 2);
    EXPECT_EQ(info.m_edges.Num(), 5);
    int single = 0;
    for (nqMIEdge* e : info.m_edges)
        single += e->m_single;
    EXPECT_EQ(single, 4); // 1-2 is shared
    nqMIVertex* v3 = info.m_vertices[3];
    nqMIVertex* v4 = info.m_vertices[4];
    ASSERT_EQ(v3->m_near.Num(), 1);
    EXPECT_EQ(v3->m_near[0], v4);
    EXPECT_TRUE(info.m_vertices[0]->m_near.Num() == 0);
    EXPECT_FALSE(v3->IsSame(v4));

    // Collapsing 3 onto 1 removes the face holding both; 2 keeps one face.
    info.CollapseVertex(v3, info.m_vertices[1]);
    EXPECT_TRUE(v3->m_merged);
    EXPECT_TRUE(info.m_triangles[1]->m_removed);
    EXPECT_EQ(info.m_vertices[2]->m_triangles.Num(), 1);
    nq::List<nqMITri*> distinct;
    info.DistinctTriangles(distinct);
    EXPECT_EQ(distinct.Num(), 1);
}
