// Curved PN-triangle tessellation: counts, grid order and stepping, flat
// and curved patches, blended attributes.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/mesh/MeshTestUtil.h"

using namespace meshtest;

namespace
{
// Triangles in `format` (must hold position and normal); every corner gets
// the given normal unless `normals` lists one per vertex.
nqMesh* MakeSource(uint32_t format, const std::vector<NQVEC3>& positions, const std::vector<NQVEC3>& normals,
                   const std::vector<int>& indices)
{
    nqMesh* mesh = new nqMesh;
    nqMeshBase* mb = MakeBuffer(format, positions, indices);
    for (size_t i = 0; i < positions.size(); i++)
        memcpy(VertexAt(mb, (int)i) + mb->m_normalOffset, &normals[i < normals.size() ? i : 0].x, 12);
    mesh->AddLevel(mb);
    return mesh;
}

NQVEC3 Cross3(const NQVEC3& a, const NQVEC3& b)
{
    return NQVEC3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
} // namespace

TEST(PNTriangles, CountsAndFlatTiling)
{
    // Two flat triangles in z = 0 with normals +z: the patch is the plane,
    // so vertices sit at their barycentric positions and the small triangles
    // tile each source triangle with the same winding.
    const std::vector<NQVEC3> pos = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}};
    const std::vector<int> idx = {0, 1, 2, 2, 1, 3};
    for (int n : {0, 1, 3})
    {
        SCOPED_TRACE(n);
        nqMesh* src = MakeSource(0x52, pos, {{0, 0, 1}}, idx);
        nqMesh* pn = src->CreatePNTriangles(n, false);
        ASSERT_NE(pn, nullptr);
        ASSERT_EQ(pn->LevelCount(), 1);
        nqMeshBase* out = pn->m_current;
        const int perVertices = (n + 2) * (n + 3) / 2;
        ASSERT_EQ(out->m_vertexCount, 2 * perVertices);
        ASSERT_EQ(out->m_indexCount, 2 * 3 * (n + 1) * (n + 1));
        EXPECT_EQ(out->m_format, 0x52u);

        const float s = 1.0f / (float)(n + 1);
        for (int t = 0; t < 2; t++)
        {
            NQVEC3 p1 = pos[idx[3 * t]], p2 = pos[idx[3 * t + 1]], p3 = pos[idx[3 * t + 2]];
            int v = t * perVertices;
            for (int j = 0; j <= n + 1; j++)
                for (int m = 0; m <= j; m++, v++)
                {
                    float w1 = (float)(j - m) * s, w2 = 1 - (float)j * s, w3 = (float)m * s;
                    NQVEC3 expect = p1 * w1 + p2 * w2 + p3 * w3;
                    EXPECT_VEC3_NEAR(ReadVec3(VertexAt(out, v)), expect, 1e-3f) << "row " << j << " m " << m;
                    EXPECT_VEC3_NEAR(NormalOf(out, v), NQVEC3(0, 0, 1), 1e-6f);
                }
        }
        float area = 0;
        for (int k = 0; k < out->m_indexCount; k += 3)
        {
            int a = out->GetIndex(k), b = out->GetIndex(k + 1), c = out->GetIndex(k + 2);
            ASSERT_LT(std::max(a, std::max(b, c)), out->m_vertexCount);
            NQVEC3 pa = ReadVec3(VertexAt(out, a)), pb = ReadVec3(VertexAt(out, b)), pc = ReadVec3(VertexAt(out, c));
            float z = Cross3(pb - pa, pc - pb).z;
            EXPECT_GT(z, 0) << "triangle " << k / 3;
            area += z / 2;
        }
        EXPECT_NEAR(area, 4.0f, 1e-2f);
        delete pn;
        delete src;
    }
}

TEST(PNTriangles, StepsBetweenRows)
{
    nqMesh* src = MakeSource(0x12, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}}, {0, 1, 2});
    nqMesh* pn = src->CreatePNTriangles(1, false);
    const int expected[] = {1, 0, 2, 3, 1, 4, 4, 1, 2, 4, 2, 5};
    ASSERT_EQ(pn->m_current->m_indexCount, 12);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(pn->m_current->GetIndex(i), expected[i]) << i;
    delete pn;
    delete src;
}

TEST(PNTriangles, CurvedPatchBulgesTowardsNormals)
{
    // An octant of the unit sphere with normals pointing outwards. The
    // middle of edge P1-P3 (row 2, m = 1 for n = 1) moves out from the
    // chord midpoint (0.5, 0, 0.5) to 1/8 (P1 + P3) + 3/8 (b13 + b31), with
    // b13 = (1, 0, 0.3333) and b31 = (0.3333, 0, 1).
    const std::vector<NQVEC3> pos = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float h = std::sqrt(0.5f);
    const struct
    {
        bool linear;
        NQVEC3 normal; // at the middle of edge P1-P3
    } cases[] = {{false, {h, 0, h}}, {true, {h, 0, h}}};
    for (auto& c : cases)
    {
        nqMesh* src = MakeSource(0x12, pos, pos, {0, 1, 2});
        nqMesh* pn = src->CreatePNTriangles(1, c.linear);
        nqMeshBase* out = pn->m_current;
        float mid = 0.125f + 0.375f * 1.3333f;
        EXPECT_VEC3_NEAR(ReadVec3(VertexAt(out, 4)), NQVEC3(mid, 0, mid), 1e-5f);
        EXPECT_VEC3_NEAR(NormalOf(out, 4), c.normal, 1e-5f);
        EXPECT_VEC3_NEAR(ReadVec3(VertexAt(out, 0)), pos[1], 1e-6f); // row 0 is P2
        EXPECT_VEC3_NEAR(ReadVec3(VertexAt(out, 3)), pos[0], 1e-6f);
        EXPECT_VEC3_NEAR(ReadVec3(VertexAt(out, 5)), pos[2], 1e-6f);
        delete pn;
        delete src;
    }
}

TEST(PNTriangles, QuadraticAndLinearNormalsDiffer)
{
    // Normals tilted along the edge P1-P2 (an S-shaped edge): the quadratic
    // mid-edge normal is the sum reflected across the edge, the linear one
    // is the plain average.
    const std::vector<NQVEC3> pos = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const float h = std::sqrt(0.5f);
    const std::vector<NQVEC3> nrm = {{h, 0, h}, {h, 0, h}, {0, 0, 1}};
    nqMesh* src = MakeSource(0x12, pos, nrm, {0, 1, 2});
    nqMesh* quad = src->CreatePNTriangles(1, false);
    nqMesh* lin = src->CreatePNTriangles(1, true);
    // Vertex 1 is row 1, m = 0: the middle of edge P1-P2 (w1 = w2 = 1/2).
    // Sum (2h, 0, 2h); its component along the edge (+x) is reflected.
    EXPECT_VEC3_NEAR(NormalOf(lin->m_current, 1), NQVEC3(h, 0, h), 1e-5f);
    NQVEC3 edgeN(-h, 0, h);
    NQVEC3 q = NQVEC3(h, 0, h) * 0.25f + NQVEC3(h, 0, h) * 0.25f + edgeN * 0.5f;
    EXPECT_VEC3_NEAR(NormalOf(quad->m_current, 1), Normalize(q), 1e-5f);
    delete quad;
    delete lin;
    delete src;
}

TEST(PNTriangles, BlendsColourAndTextureSets)
{
    nqMesh* src = MakeSource(0x0152, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}}, {0, 1, 2});
    nqMeshBase* mb = src->m_current;
    const uint8_t colours[3][4] = {{255, 0, 0, 10}, {0, 255, 0, 20}, {0, 0, 255, 30}};
    const float uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; i++)
    {
        memcpy(VertexAt(mb, i) + 24, colours[i], 4);
        memcpy(VertexAt(mb, i) + 28, uv[i], 8);
    }
    nqMesh* pn = src->CreatePNTriangles(1, false);
    nqMeshBase* out = pn->m_current;
    const struct
    {
        int vertex;
        uint8_t rgba[4];
        float uv[2];
    } cases[] = {
        {0, {0, 255, 0, 10}, {1, 0}},      // P2; alpha always from P1
        {4, {127, 0, 127, 10}, {0, 0.5f}}, // middle of P1-P3, truncated halves
        {3, {255, 0, 0, 10}, {0, 0}},      // P1
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.vertex);
        const uint8_t* v = VertexAt(out, c.vertex);
        for (int ch = 0; ch < 4; ch++)
            EXPECT_EQ(v[24 + ch], c.rgba[ch]) << ch;
        float got[2];
        memcpy(got, v + 28, 8);
        EXPECT_NEAR(got[0], c.uv[0], 1e-6f);
        EXPECT_NEAR(got[1], c.uv[1], 1e-6f);
    }
    delete pn;
    delete src;
}

TEST(PNTriangles, WidensIndicesPastSixteenBits)
{
    // 125 triangles x 528 vertices (n = 30) = 66000 vertices.
    std::vector<NQVEC3> pos;
    std::vector<int> idx;
    for (int t = 0; t < 125; t++)
    {
        float x = (float)t;
        pos.insert(pos.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
        idx.insert(idx.end(), {3 * t, 3 * t + 1, 3 * t + 2});
    }
    nqMesh* src = MakeSource(0x12, pos, {{0, 0, 1}}, idx);
    nqMesh* pn = src->CreatePNTriangles(30, false);
    nqMeshBase* out = pn->m_current;
    ASSERT_EQ(out->m_vertexCount, 66000);
    EXPECT_TRUE(out->m_format & VF_INDEX32);
    EXPECT_EQ(out->GetIndex(out->m_indexCount - 1), 65999);
    delete pn;
    delete src;
}

TEST(PNTriangles, RefusedInputs)
{
    LogRecorder log;
    nqMesh* noNormals = new nqMesh;
    noNormals->AddLevel(MakeBuffer(0x02, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
    nqMesh* pn = noNormals->CreatePNTriangles(2, false);
    ASSERT_NE(pn, nullptr);
    ASSERT_EQ(pn->LevelCount(), 1);
    EXPECT_EQ(pn->m_current->m_vertexCount, 0);
    delete pn;

    EXPECT_EQ(noNormals->CreatePNTriangles(-1, false), nullptr);
    EXPECT_EQ(log.Count(NQ_LOG_ERROR), 1);
    delete noNormals;

    // A triangle naming a missing vertex yields a degenerate patch.
    nqMesh* bad = MakeSource(0x12, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}}, {0, 1, 7});
    pn = bad->CreatePNTriangles(1, false);
    EXPECT_VEC3_NEAR(ReadVec3(VertexAt(pn->m_current, 2)), NQVEC3(0, 0, 0), 0);
    delete pn;
    delete bad;
}
