// nqMesh without a render device: levels, creation, format conversion,
// forwarding, bounds and flips.
#include <gtest/gtest.h>

#include <cfloat>

#include "engine/app/IFace.h"
#include "tests/mesh/MeshTestUtil.h"

using namespace meshtest;

namespace
{
const std::vector<NQVEC3> s_triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
}

// SetLOD with no levels leaves current null. Otherwise it clamps: negative requests pick level 0
// and requests past the end pick the last level.
TEST(MeshLevels, SetLODClampsToLevels)
{
    nqMesh mesh;
    mesh.SetLOD(0); // no levels: nothing to select
    EXPECT_EQ(mesh.m_current, nullptr);
    nqMeshBase* levels[3];
    for (nqMeshBase*& l : levels)
    {
        l = new nqMeshBase;
        mesh.AddLevel(l);
    }
    // Each AddLevel makes the newest level current, so the last one added is selected.
    EXPECT_EQ(mesh.m_current, levels[2]);
    EXPECT_EQ(mesh.m_levelCount, 3);
    EXPECT_TRUE(mesh.m_state & NQ_MESH_LEVELS);
    const struct
    {
        int asked, selected;
    } cases[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {99, 2}};
    for (auto& c : cases)
    {
        mesh.SetLOD(c.asked);
        EXPECT_EQ(mesh.m_current, levels[c.selected]) << c.asked;
    }
    // ClearLevels empties the list and resets current to null.
    mesh.ClearLevels();
    EXPECT_EQ(mesh.m_current, nullptr);
    EXPECT_EQ(mesh.LevelCount(), 0);
}

// A second level is what sets NQ_MESH_LEVELS, so a lone level clears the bit even when it was set
// in advance.
TEST(MeshLevels, SingleLevelClearsMultiLevelBit)
{
    nqMesh mesh;
    mesh.m_state = NQ_MESH_LEVELS;
    mesh.AddLevel(new nqMeshBase);
    EXPECT_FALSE(mesh.m_state & NQ_MESH_LEVELS);
    EXPECT_EQ(mesh.m_levelCount, 1);
}

TEST(MeshCreate, WithoutDeviceMakesOnePlainLevel)
{
    // Without a device, Create drops the two earlier levels and builds a single plain level with
    // the 28-byte layout.
    ASSERT_EQ(g_device, nullptr);
    nqMesh mesh;
    mesh.AddLevel(new nqMeshBase);
    mesh.AddLevel(new nqMeshBase);
    ASSERT_TRUE(mesh.Create(VF_POSITION | VF_NORMAL | VF_DIFFUSE, 6, 6, 1));
    ASSERT_EQ(mesh.LevelCount(), 1);
    EXPECT_EQ(mesh.m_current, mesh.m_levels[0]);
    // A device value of 0 marks a level that lives only in memory.
    EXPECT_EQ(mesh.m_current->m_device, 0);
    EXPECT_EQ(mesh.m_current->m_vertexBytes, 6 * 28);
    // The count and the multi-level bit belong to AddLevel.
    EXPECT_EQ(mesh.m_levelCount, 2);
    EXPECT_TRUE(mesh.m_state & NQ_MESH_LEVELS);

    // The viewer's fill pattern: vertices through Lock, indices through SetIndex.
    void* v = nullptr;
    // Lock takes a null index pointer, so only the vertex buffer is returned.
    EXPECT_TRUE(mesh.Lock(&v, nullptr));
    EXPECT_EQ(v, mesh.m_current->m_vertices.Data());
    for (int i = 0; i < 6; i++)
        mesh.SetIndex(i, 5 - i);
    mesh.Unlock();
    EXPECT_EQ(mesh.GetIndex(0), 5);
    // GetVertex forwards to the current level: vertex 1 lies one 28-byte stride past the locked
    // base.
    EXPECT_EQ(mesh.GetVertex(1), (uint8_t*)v + 28);
    mesh.Draw(); // no device: nothing
}

// With no levels every forwarding call must be a no-op. Lock fails and nulls its out-pointers, the
// getters give null or 0, and Optimize and ComputeLOD return false.
TEST(MeshCreate, EmptyMeshForwardsSafely)
{
    nqMesh mesh;
    void* v = (void*)1;
    void* i = (void*)1;
    EXPECT_FALSE(mesh.Lock(&v, &i));
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(i, nullptr);
    EXPECT_EQ(mesh.GetVertex(0), nullptr);
    EXPECT_EQ(mesh.GetIndex(0), 0);
    mesh.Unlock();
    mesh.Draw();
    mesh.ComputeNormal(true, nullptr);
    mesh.ComputeTangent();
    mesh.FlipFace();
    EXPECT_FALSE(mesh.Optimize(nullptr));
    EXPECT_FALSE(mesh.ComputeLOD(3, nullptr));
}

// ConvertFormat compares only against the current level's format (level 0 here, 0x52). Because it
// matches, level 1 keeps 0x12 and both level pointers stay the same.
TEST(MeshConvert, SameFormatDoesNothingEvenWhenLevelsDiffer)
{
    nqMesh mesh;
    nqMeshBase* a = MakeBuffer(0x52, s_triangle, {0, 1, 2});
    nqMeshBase* b = MakeBuffer(0x12, s_triangle, {0, 1, 2});
    mesh.AddLevel(a);
    mesh.AddLevel(b);
    mesh.SetLOD(0);
    mesh.ConvertFormat(0x52);
    EXPECT_EQ(mesh.m_levels[0], a);
    EXPECT_EQ(mesh.m_levels[1], b);
    EXPECT_EQ(b->m_format, 0x12u);
}

// Every level is converted, and current still points at the same position in the list. Vertex
// positions and index order carry over.
TEST(MeshConvert, EveryLevelConvertedCurrentKeepsPosition)
{
    nqMesh mesh;
    mesh.AddLevel(MakeBuffer(0x52, s_triangle, {0, 1, 2}));
    mesh.AddLevel(MakeBuffer(0x12, {{5, 6, 7}}, {0, 0, 0}));
    mesh.AddLevel(MakeBuffer(0x02, s_triangle, {2, 1, 0}));
    mesh.SetLOD(1);
    mesh.ConvertFormat(0x0102);
    ASSERT_EQ(mesh.LevelCount(), 3);
    EXPECT_EQ(mesh.m_current, mesh.m_levels[1]);
    for (nqMeshBase* l : mesh.m_levels)
        EXPECT_EQ(l->m_format, 0x0102u);
    EXPECT_VEC3_NEAR(ReadVec3(VertexAt(mesh.m_levels[1], 0)), NQVEC3(5, 6, 7), 0);
    EXPECT_EQ(mesh.m_levels[2]->GetIndex(0), 2);
}

// The bound folds each axis's minimum and maximum over all vertices. With no vertices it stays at
// FLT_MAX and -FLT_MAX.
TEST(MeshBound, FoldsEveryPosition)
{
    nqMesh mesh;
    mesh.AddLevel(MakeBuffer(0x52, {{1, -2, 3}, {-4, 5, 0.5f}, {0, 0, 9}}, {}));
    mesh.ComputeBound();
    EXPECT_VEC3_NEAR(mesh.m_boundMin, NQVEC3(-4, -2, 0.5f), 0);
    EXPECT_VEC3_NEAR(mesh.m_boundMax, NQVEC3(1, 5, 9), 0);

    nqMesh empty;
    empty.AddLevel(MakeBuffer(0x52, {}, {}));
    empty.ComputeBound();
    EXPECT_EQ(empty.m_boundMin.x, FLT_MAX);
    EXPECT_EQ(empty.m_boundMax.z, -FLT_MAX);
}

TEST(MeshFlip, FlipFaceTwiceRestoresIndices)
{
    for (uint32_t format : {0x12u, 0x2012u})
    {
        SCOPED_TRACE(format);
        nqMesh mesh;
        std::vector<int> idx = {0, 1, 2, 3, 4, 5, 6}; // a trailing partial triangle stays
        mesh.AddLevel(MakeBuffer(format, std::vector<NQVEC3>(7), idx));
        mesh.AddLevel(MakeBuffer(format, std::vector<NQVEC3>(3), {0, 1, 2}));
        mesh.FlipFace();
        // Each complete triangle swaps its second and third index; the leftover index 6 is
        // untouched.
        const int once[] = {0, 2, 1, 3, 5, 4, 6};
        for (int i = 0; i < 7; i++)
            EXPECT_EQ(mesh.m_levels[0]->GetIndex(i), once[i]) << i;
        // Every level is flipped, not just the current one: {0, 1, 2} becomes {0, 2, 1}.
        EXPECT_EQ(mesh.m_levels[1]->GetIndex(1), 2);
        mesh.FlipFace();
        for (int i = 0; i < 7; i++)
            EXPECT_EQ(mesh.m_levels[0]->GetIndex(i), idx[i]) << i;
    }
}

// Only the normal floats at offset 12 are negated; position and the diffuse byte at 24 keep their
// values.
TEST(MeshFlip, FlipNormalNegatesOnlyNormals)
{
    nqMesh mesh;
    nqMeshBase* mb = MakeBuffer(0x52, {{1, 2, 3}}, {});
    WriteFloats(VertexAt(mb, 0) + 12, {0.5f, -1, 0});
    VertexAt(mb, 0)[24] = 77;
    mesh.AddLevel(mb);
    nqMeshBase* noNormals = MakeBuffer(0x0102, {{1, 2, 3}}, {});
    WriteFloats(VertexAt(noNormals, 0) + 12, {0.25f, 0.75f});
    mesh.AddLevel(noNormals);
    mesh.FlipNormal();
    EXPECT_VEC3_NEAR(NormalOf(mb, 0), NQVEC3(-0.5f, 1, 0), 0);
    EXPECT_VEC3_NEAR(ReadVec3(VertexAt(mb, 0)), NQVEC3(1, 2, 3), 0);
    EXPECT_EQ(VertexAt(mb, 0)[24], 77);
    float uv[2];
    memcpy(uv, VertexAt(noNormals, 0) + 12, 8);
    EXPECT_EQ(uv[0], 0.25f); // a level without normals is left alone
}

// A new level starts as a triangle list, and SetPrimitive applies to every level.
TEST(MeshPrimitive, SetOnEveryLevel)
{
    nqMesh mesh;
    mesh.AddLevel(new nqMeshBase);
    mesh.AddLevel(new nqMeshBase);
    EXPECT_EQ(mesh.m_levels[0]->m_primitive, PT_TRIANGLELIST);
    mesh.SetPrimitive(PT_LINESTRIP);
    EXPECT_EQ(mesh.m_levels[0]->m_primitive, PT_LINESTRIP);
    EXPECT_EQ(mesh.m_levels[1]->m_primitive, PT_LINESTRIP);
}
