// Emitters: where each kind places births, parameters, the chunk bytes of
// every kind and the checks on loaded meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/particle/Emitter.h"
#include "tests/mesh/MeshTestUtil.h"

namespace
{
std::unique_ptr<nqEmitter> Make(const char* name)
{
    // The emitter comes from the register by name and is owned by the returned pointer; the tests
    // assert it is non-null before use.
    return std::unique_ptr<nqEmitter>(g_emitterRegister.Create(name));
}

std::vector<uint8_t> Saved(nqEmitter* e)
{
    // The buffer is sized from SaveSize, and the cursor must stop exactly at its end, so SaveSize
    // and Save have to agree for every kind.
    std::vector<uint8_t> bytes((size_t)e->SaveSize());
    uint8_t* cursor = bytes.data();
    EXPECT_TRUE(e->Save(cursor)) << e->GetName();
    EXPECT_EQ(cursor, bytes.data() + bytes.size()) << e->GetName();
    return bytes;
}

// One triangle (0,0,0), (1,0,0), (0,1,0) in format 0x52.
nqMeshBase* Triangle()
{
    // Builds a single triangle from three vertices and the indices 0, 1, 2, for the emitter tests
    // that need mesh data.
    return meshtest::MakeBuffer(0x52, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
}
} // namespace

TEST(Emitter, SampleRegions)
{
    // A fixed seed makes each run draw the same samples, so any failure can be reproduced.
    nqRandSeed(1234);
    const NQVEC3 o(1, 1, 1);
    struct Case
    {
        const char* kind;
        std::function<bool(const NQVEC3& d)> inside; // d = sample - origin
    };
    auto near = [](float a, float b) { return fabsf(a - b) < 1e-5f; };
    const Case cases[] = {
        {"Line", [&](const NQVEC3& d) { return d.x >= 0 && d.x < 2 && d.y == 0 && d.z == 0; }},
        // Only the outline of the 2 x 2 square in x and z.
        {"Rect", [&](const NQVEC3& d) {
             // A point is on the outline when it lies on x = ±1 with |z| ≤ 1, or on z = ±1 with
             // |x| ≤ 1. The tolerance covers float rounding of the unit offsets.
             bool onX = near(fabsf(d.x), 1) && fabsf(d.z) <= 1, onZ = near(fabsf(d.z), 1) && fabsf(d.x) <= 1;
             return (onX || onZ) && d.y == 0;
         }},
        {"Plane", [&](const NQVEC3& d) { return fabsf(d.x) <= 2 && fabsf(d.z) <= 2 && d.y == 0; }},
        // A ring of radii 2..4 in the plane normal to y.
        {"Disk", [&](const NQVEC3& d) {
             float r = sqrtf(d.x * d.x + d.z * d.z);
             return fabsf(d.y) < 1e-6f && r >= 2 - 1e-5f && r < 4 + 1e-5f;
         }},
        {"Sphere", [&](const NQVEC3& d) { return Length(d) >= 2 - 1e-5f && Length(d) < 4 + 1e-5f; }},
        // Empty point lists and meshes give the origin.
        {"Points", [&](const NQVEC3& d) { return d == NQVEC3(); }},
        {"Mesh", [&](const NQVEC3& d) { return d == NQVEC3(); }},
    };
    for (const Case& c : cases)
    {
        auto e = Make(c.kind);
        ASSERT_TRUE(e) << c.kind;
        // Every one of 500 samples per kind must fall inside that kind's region; one outlier fails
        // the test and prints the point.
        for (int i = 0; i < 500; i++)
        {
            NQVEC3 p;
            e->Sample(p, o);
            ASSERT_TRUE(c.inside(p - o)) << c.kind << " sample " << p.x << " " << p.y << " " << p.z;
        }
    }
}

TEST(Emitter, RectChoosesEachEdgeEvenly)
{
    nqRandSeed(99);
    auto e = Make("Rect");
    int edges[4] = {};
    for (int i = 0; i < 8000; i++)
    {
        NQVEC3 p;
        e->Sample(p, NQVEC3());
        // Points are classed in the order x = 1, x = -1, z = 1, then everything else (the z = -1
        // edge). A corner point counts for the first edge that matches.
        if (fabsf(p.x - 1) < 1e-6f) edges[0]++;
        else if (fabsf(p.x + 1) < 1e-6f) edges[1]++;
        else if (fabsf(p.z - 1) < 1e-6f) edges[2]++;
        else edges[3]++;
    }
    // With 8000 samples each edge expects about 2000; the band of 1700 to 2300 allows for random
    // spread but catches a skewed choice.
    for (int k = 0; k < 4; k++)
    {
        EXPECT_GT(edges[k], 1700) << "edge " << k;
        EXPECT_LT(edges[k], 2300) << "edge " << k;
    }
}

TEST(Emitter, ZeroSphereAndMeshTriangle)
{
    auto sphere = Make("Sphere");
    // With parameters 0 and 1 both zero the ring collapses, so every sample must be exactly the
    // origin passed in.
    sphere->SetParamText(0, "0");
    sphere->SetParamText(1, "0");
    NQVEC3 p;
    sphere->Sample(p, NQVEC3(3, 4, 5));
    EXPECT_EQ(p, NQVEC3(3, 4, 5));

    nqEmitterMesh mesh;
    mesh.m_mesh->CopyFrom(std::unique_ptr<nqMeshBase>(Triangle()).get());
    for (int i = 0; i < 300; i++)
    {
        mesh.Sample(p, NQVEC3(10, 0, 0));
        NQVEC3 d = p - NQVEC3(10, 0, 0);
        // The sample must lie in the triangle shifted by the origin: x ≥ 0, y ≥ 0, x + y ≤ 1 and z
        // = 0.
        ASSERT_TRUE(d.x >= 0 && d.y >= 0 && d.x + d.y <= 1 + 1e-6f && d.z == 0) << d.x << " " << d.y;
    }
}

// Past about 65,000 points a 32-bit (random x count) goes negative.
TEST(Emitter, PointsPicksWithinLargeLists)
{
    nqRandSeed(7);
    nqEmitterPoints e;
    // 200000 points is well past the roughly 65,000 at which the 32-bit product overflows.
    const int n = 200000;
    e.m_points.Resize(n);
    for (int i = 0; i < n; i++)
        e.m_points[i] = NQVEC3((float)i, 0, 0);
    float highest = 0;
    for (int i = 0; i < 2000; i++)
    {
        NQVEC3 p;
        e.Sample(p, NQVEC3());
        ASSERT_GE(p.x, 0);
        ASSERT_LT(p.x, n);
        highest = std::max(highest, p.x);
    }
    // The highest pick must exceed 150000, three quarters of the list, which shows picks are not
    // confined to its low part.
    EXPECT_GT(highest, 150000); // the whole list is reachable
}

TEST(Emitter, ParamText)
{
    auto plane = Make("Plane");
    int kind = 0;
    // Parameter 1 of Plane is a vector, reported as kind 34 with three decimals per component;
    // float parameters report kind 10.
    EXPECT_STREQ(plane->GetParamText(1, &kind), "0.000 0.000 1.000");
    EXPECT_EQ(kind, 34);
    EXPECT_STREQ(plane->SetParamText(3, "0.5"), "0.500");
    EXPECT_STREQ(plane->GetParamText(3, &kind), "0.500");
    EXPECT_EQ(kind, 10);
    // Index 4 is past Plane's parameters, so reading it gives null.
    EXPECT_EQ(plane->GetParamText(4, &kind), nullptr);
    EXPECT_STREQ(Make("Disk")->SetParamByName("radius", "3"), "3.000");
    // Points and Mesh have no text parameters, so every index from -1 to 2 is refused, in both
    // reading and writing.
    for (const char* kind : {"Points", "Mesh"})
        for (int i = -1; i < 3; i++)
        {
            EXPECT_EQ(Make(kind)->GetParamText(i, nullptr), nullptr) << kind;
            EXPECT_EQ(Make(kind)->SetParamText(i, "1"), nullptr) << kind;
        }
}

TEST(Emitter, SaveLoadEveryKind)
{
    const char* order[] = {"Line", "Rect", "Plane", "Disk", "Sphere", "Points", "Mesh"};
    // Chunk bytes after the name with its terminator. For example, Line is strlen("Line") + 1 = 5
    // bytes of name plus 12, giving 17. Points is 4 bytes plus 24 bytes for the two points added
    // below. -1 marks Mesh, whose size comes from MeshDataSize.
    const int saved[] = {12, 24, 32, 20, 8, 4 + 24, -1};
    ASSERT_EQ(g_emitterRegister.Num(), 7);
    for (int i = 0; i < 7; i++)
    {
        EXPECT_STREQ(g_emitterRegister.GetName(i), order[i]);
        auto e = Make(order[i]);
        // Points and Mesh get real data and the other kinds get parameter 0 changed, so the saved
        // bytes are not just the defaults.
        if (auto* pts = dynamic_cast<nqEmitterPoints*>(e.get()))
        {
            pts->m_points.Add(NQVEC3(1, 2, 3));
            pts->m_points.Add(NQVEC3(4, 5, 6));
        }
        else if (auto* mesh = dynamic_cast<nqEmitterMesh*>(e.get()))
            mesh->m_mesh->CopyFrom(std::unique_ptr<nqMeshBase>(Triangle()).get());
        else
            e->SetParamText(0, "0.25 -3 7");
        std::vector<uint8_t> bytes = Saved(e.get());
        int name = (int)strlen(order[i]) + 1;
        if (saved[i] >= 0) EXPECT_EQ((int)bytes.size(), name + saved[i]) << order[i];
        else EXPECT_EQ((int)bytes.size(), name + MeshDataSize(dynamic_cast<nqEmitterMesh*>(e.get())->m_mesh));

        auto back = Make(order[i]);
        const uint8_t* in = bytes.data();
        ASSERT_TRUE(back->Load(in, bytes.data() + bytes.size())) << order[i];
        EXPECT_EQ(in, bytes.data() + bytes.size());
        // Reloading and saving again, and cloning and saving, must both give the identical bytes.
        EXPECT_EQ(Saved(back.get()), bytes) << order[i];
        std::unique_ptr<nqEmitter> clone(e->Clone());
        EXPECT_EQ(Saved(clone.get()), bytes) << order[i];

        // Every shorter chunk is refused.
        for (size_t cut = 0; cut < bytes.size(); cut++)
        {
            auto fresh = Make(order[i]);
            in = bytes.data();
            ASSERT_FALSE(fresh->Load(in, bytes.data() + cut)) << order[i] << " cut at " << cut;
        }
    }
}

TEST(Emitter, PointsFromMesh)
{
    std::vector<NQVEC3> positions;
    for (int i = 0; i < 100; i++)
        positions.push_back(NQVEC3((float)i, 1, 2));
    std::unique_ptr<nqMeshBase> mb(meshtest::MakeBuffer(0x52, positions, {}));
    nqEmitterPoints e;
    e.FromMesh(mb.get());
    ASSERT_EQ(e.m_points.Num(), 100);
    EXPECT_EQ(e.m_points[42], NQVEC3(42, 1, 2));
    // 7 bytes for "Points" and its terminator, 4 bytes for the count, and 100 points at 12 bytes
    // each (1200).
    EXPECT_EQ(e.SaveSize(), 7 + 4 + 1200);
}

TEST(Emitter, MeshRefusals)
{
    meshtest::LogRecorder log;
    // Nothing to write: saving refuses rather than write a chunk whose
    // size disagrees with its bytes.
    nqEmitterMesh empty;
    std::vector<uint8_t> bytes(64);
    uint8_t* cursor = bytes.data();
    // Saving an empty mesh must fail without moving the cursor and must log exactly one error.
    EXPECT_FALSE(empty.Save(cursor));
    EXPECT_EQ(cursor, bytes.data());
    EXPECT_EQ(log.Count(NQ_LOG_ERROR), 1);

    // An index past the vertices is refused at load.
    nqEmitterMesh bad;
    bad.m_mesh->CopyFrom(std::unique_ptr<nqMeshBase>(Triangle()).get());
    // Index 3 points past the three vertices 0..2. Load must refuse it and leave the mesh with no
    // triangles.
    bad.m_mesh->SetIndex(2, 3);
    bytes = Saved(&bad);
    nqEmitterMesh back;
    const uint8_t* in = bytes.data();
    EXPECT_FALSE(back.Load(in, bytes.data() + bytes.size()));
    EXPECT_EQ(back.m_mesh->m_triangleCount, 0);
}
