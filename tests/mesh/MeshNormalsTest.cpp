// Vertex normals (with and without pooling across shared positions) and
// tangent/binormal sets.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/mesh/MeshTestUtil.h"

using namespace meshtest;

namespace
{
// Two triangles folded along the edge (1,0,0)-(0,1,0). The edge vertices are
// duplicated (as they are when texture seams split them): 1 and 4 sit at
// (1,0,0), 2 and 3 at (0,1,0). Face A is flat in z = 0 with normal +z; face
// B's normal is (-1,-1,1)/sqrt(3). Vertices 6..8 form a degenerate
// (collinear) triangle and are used by nothing else.
nqMesh* MakeFold(uint32_t format)
{
    nqMesh* mesh = new nqMesh;
    mesh->m_name = "fold";
    mesh->AddLevel(MakeBuffer(format,
                              {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}, {2, 2, 2},
                               {3, 3, 3}, {4, 4, 4}},
                              {0, 1, 2, 3, 4, 5, 6, 7, 8}));
    return mesh;
}

const float s_a = 1.0f / std::sqrt(3.0f);
const NQVEC3 s_faceA(0, 0, 1);
const NQVEC3 s_faceB(-s_a, -s_a, s_a);

std::vector<std::pair<std::string, int>> s_progress;
void RecordProgress(const char* text, int percent)
{
    s_progress.push_back({text, percent});
}
} // namespace

TEST(MeshNormals, SharedPositionsPooledOnlyWithCheckRepeat)
{
    // Pooled: normalise(A + B) for every vertex on the fold edge.
    NQVEC3 pooled(-s_a, -s_a, 1 + s_a);
    float len = std::sqrt(pooled.x * pooled.x + pooled.y * pooled.y + pooled.z * pooled.z);
    pooled = pooled / len;
    const struct
    {
        bool checkRepeat;
        NQVEC3 expected[6];
    } cases[] = {
        {false, {s_faceA, s_faceA, s_faceA, s_faceB, s_faceB, s_faceB}},
        {true, {s_faceA, pooled, pooled, pooled, pooled, s_faceB}},
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.checkRepeat);
        nqMesh* mesh = MakeFold(0x52);
        mesh->ComputeNormal(c.checkRepeat, nullptr);
        for (int i = 0; i < 6; i++)
            EXPECT_VEC3_NEAR(NormalOf(mesh->m_current, i), c.expected[i], 1e-6f) << "vertex " << i;
        delete mesh;
    }
}

TEST(MeshNormals, DegenerateTriangleLeavesZeroNormal)
{
    nqMesh* mesh = MakeFold(0x52);
    // Something to overwrite: normals start as garbage in real buffers.
    WriteFloats(VertexAt(mesh->m_current, 7) + 12, {5, 5, 5});
    mesh->ComputeNormal(true, nullptr);
    for (int i = 6; i < 9; i++)
        EXPECT_VEC3_NEAR(NormalOf(mesh->m_current, i), NQVEC3(0, 0, 0), 0) << i;
    delete mesh;
}

TEST(MeshNormals, AddsNormalElementToEveryLevel)
{
    LogRecorder log;
    nqMesh* mesh = MakeFold(0x42); // position and diffuse
    VertexAt(mesh->m_current, 5)[12] = 200;
    mesh->AddLevel(MakeBuffer(0x02, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 1, 2}));
    mesh->SetLOD(0); // the current level's format, plus a normal, for all
    s_progress.clear();
    mesh->ComputeNormal(false, RecordProgress);
    EXPECT_TRUE(log.Has(NQ_LOG_MESH, "nqMesh[fold].ComputeNormal()"));
    for (nqMeshBase* l : mesh->m_levels)
        EXPECT_EQ(l->m_format, 0x52u);
    EXPECT_VEC3_NEAR(NormalOf(mesh->m_levels[0], 5), s_faceB, 1e-6f);
    EXPECT_EQ(VertexAt(mesh->m_levels[0], 5)[24], 200); // diffuse carried over
    EXPECT_VEC3_NEAR(NormalOf(mesh->m_levels[1], 0), NQVEC3(0, 0, -1), 1e-6f);

    bool sawLevels = false, sawNormals = false;
    for (auto& p : s_progress)
    {
        EXPECT_GE(p.second, 0);
        EXPECT_LE(p.second, 100);
        sawLevels |= p.first == "Mesh List...";
        sawNormals |= p.first == "fold.ComputeNormal";
    }
    EXPECT_TRUE(sawLevels);
    EXPECT_TRUE(sawNormals);
    delete mesh;
}

TEST(MeshNormals, OutOfRangeIndicesAreSkipped)
{
    nqMesh mesh;
    mesh.AddLevel(MakeBuffer(0x12, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 3}));
    mesh.ComputeNormal(false, nullptr);
    EXPECT_VEC3_NEAR(NormalOf(mesh.m_current, 0), NQVEC3(0, 0, 1), 1e-6f);
}

TEST(MeshNormals, NaNPositionsMatchNothing)
{
    float nan = std::nanf("");
    nqMesh mesh;
    mesh.AddLevel(MakeBuffer(0x12, {{nan, 0, 0}, {nan, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {2, 3, 4}));
    mesh.ComputeNormal(true, nullptr);
    EXPECT_VEC3_NEAR(NormalOf(mesh.m_current, 2), NQVEC3(0, 0, 1), 1e-6f);
}

TEST(MeshTangents, UVSetGainsTangentAndBinormalSets)
{
    // Texture coordinates scaled by 2 along both axes: T = +x, B = +y once
    // normalised. Vertex 3 belongs to no triangle and keeps zero vectors.
    nqMesh mesh;
    nqMeshBase* mb = MakeBuffer(0x0112, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}}, {0, 1, 2});
    const float uv[4][2] = {{0, 0}, {2, 0}, {0, 2}, {0, 0}};
    for (int i = 0; i < 4; i++)
        memcpy(VertexAt(mb, i) + 24, uv[i], 8);
    mesh.AddLevel(mb);
    mesh.ComputeTangent();

    nqMeshBase* l = mesh.m_current;
    EXPECT_EQ(l->m_format, 0x0312u | (1u << 18) | (1u << 20));
    EXPECT_TRUE(mesh.m_state & NQ_MESH_TANGENTS);
    EXPECT_TRUE(l->m_state & NQ_MB_TANGENTS);
    EXPECT_EQ(l->m_tangentSet, 1);
    for (int i = 0; i < 3; i++)
    {
        EXPECT_VEC3_NEAR(TexSetOf(l, i, 1), NQVEC3(1, 0, 0), 1e-6f) << i;
        EXPECT_VEC3_NEAR(TexSetOf(l, i, 2), NQVEC3(0, 1, 0), 1e-6f) << i;
    }
    EXPECT_VEC3_NEAR(TexSetOf(l, 3, 1), NQVEC3(0, 0, 0), 0);
    float kept[2];
    memcpy(kept, VertexAt(l, 1) + 24, 8);
    EXPECT_EQ(kept[0], 2.0f);
}

TEST(MeshTangents, LightMapSetPutsTangentsAfterIt)
{
    nqMesh mesh;
    nqMeshBase* mb = MakeBuffer(0x0202, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2});
    const float uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; i++)
        memcpy(VertexAt(mb, i) + 12, uv[i], 8);
    mesh.AddLevel(mb);
    mesh.ComputeTangent();
    nqMeshBase* l = mesh.m_current;
    ASSERT_EQ(l->m_texCount, 4);
    EXPECT_EQ(l->m_texSize[2], 12);
    EXPECT_EQ(l->m_texSize[3], 12);
    EXPECT_VEC3_NEAR(TexSetOf(l, 0, 2), NQVEC3(0, 0, 1), 1e-6f);
    EXPECT_VEC3_NEAR(TexSetOf(l, 0, 3), NQVEC3(1, 0, 0), 1e-6f);
}

TEST(MeshTangents, CollinearUVsAddNoTangent)
{
    nqMesh mesh;
    nqMeshBase* mb = MakeBuffer(0x0102 | (1 << 18) | (1 << 20) | 0x200, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    const float uv[3][2] = {{0, 0}, {1, 1}, {2, 2}};
    for (int i = 0; i < 3; i++)
    {
        memcpy(VertexAt(mb, i) + 12, uv[i], 8);
        WriteFloats(VertexAt(mb, i) + 20, {7, 7, 7, 7, 7, 7});
    }
    mesh.AddLevel(mb);
    mesh.ComputeTangent();
    for (int i = 0; i < 3; i++)
    {
        EXPECT_VEC3_NEAR(TexSetOf(mb, i, 1), NQVEC3(0, 0, 0), 0) << i;
        EXPECT_VEC3_NEAR(TexSetOf(mb, i, 2), NQVEC3(0, 0, 0), 0) << i;
    }
}

TEST(MeshTangents, NoUVSetDoesNothing)
{
    nqMesh mesh;
    mesh.AddLevel(MakeBuffer(0x52, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
    mesh.ComputeTangent();
    EXPECT_EQ(mesh.m_current->m_format, 0x52u);
    EXPECT_FALSE(mesh.m_state & NQ_MESH_TANGENTS);
}
