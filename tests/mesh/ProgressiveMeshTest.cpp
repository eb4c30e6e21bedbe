// Progressive mesh: the collapse order against the plain build beside it,
// the rules that decide the order (lone vertices first, chains, ties), the
// levels ComputeLOD makes and what they index.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/mesh/ProgressiveMesh.h"
#include "tests/mesh/MeshTestUtil.h"
#include "tests/mesh/ProgressiveReference.h"

using meshtest::LogRecorder;

namespace
{
struct Fixture
{
    std::string name;
    std::vector<float> positions; // 3 floats a vertex
    std::vector<int> indices;
};

// p_i = ((1 + 0.3i) cos 0.5i, (1 + 0.3i) sin 0.5i, (0.2i)²), faces (i, i+1, i+2).
Fixture Ribbon()
{
    Fixture f{"ribbon", {}, {}};
    for (int i = 0; i < 14; i++)
    {
        float r = 1 + 0.3f * i;
        f.positions.insert(f.positions.end(), {r * std::cos(0.5f * i), r * std::sin(0.5f * i), (0.2f * i) * (0.2f * i)});
    }
    for (int i = 0; i < 12; i++)
        f.indices.insert(f.indices.end(), {i, i + 1, i + 2});
    return f;
}

Fixture Tetrahedron()
{
    return {"tetrahedron", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}};
}

// n x n vertices on a plane (flat: many equal costs) or with seeded heights.
Fixture Grid(int n, unsigned seed)
{
    Fixture f{"grid" + std::to_string(n) + "_" + std::to_string(seed), {}, {}};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> h(-0.4f, 0.4f);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
            f.positions.insert(f.positions.end(), {(float)x, (float)y, seed ? h(rng) : 0.0f});
    for (int y = 0; y + 1 < n; y++)
        for (int x = 0; x + 1 < n; x++)
        {
            int a = y * n + x;
            f.indices.insert(f.indices.end(), {a, a + 1, a + n + 1, a, a + n + 1, a + n});
        }
    return f;
}

// A closed box of 8 corners.
Fixture Cube()
{
    Fixture f{"cube", {}, {}};
    for (int i = 0; i < 8; i++)
        f.positions.insert(f.positions.end(), {(float)(i & 1), (float)((i >> 1) & 1), (float)((i >> 2) & 1) * 2.0f});
    f.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return f;
}

// A non-convex fan: moving the centre onto the reflex corners flips faces.
Fixture Star()
{
    Fixture f{"star", {0, 0, 0.1f}, {}};
    for (int i = 0; i < 8; i++)
    {
        float r = (i & 1) ? 0.35f : 2.0f;
        f.positions.insert(f.positions.end(), {r * std::cos(0.785398f * i), r * std::sin(0.785398f * i), 0});
    }
    for (int i = 0; i < 8; i++)
        f.indices.insert(f.indices.end(), {0, 1 + i, 1 + (i + 1) % 8});
    return f;
}

void ExpectSameAsReference(const Fixture& f)
{
    SCOPED_TRACE(f.name);
    int n = (int)f.positions.size() / 3;
    nqProgressiveMesh pm;
    pm.AddVertices(f.positions.data(), n, 12);
    std::vector<uint32_t> idx(f.indices.begin(), f.indices.end());
    pm.AddFaces(idx.data(), (int)idx.size(), 4);
    pm.Build();
    pmref::Reference ref;
    ref.Run(f.positions, f.indices);

    ASSERT_EQ(pm.m_collapseMap.Num(), n);
    std::vector<int> map(pm.m_collapseMap.begin(), pm.m_collapseMap.end());
    std::vector<int> order(pm.m_collapseOrder.begin(), pm.m_collapseOrder.end());
    std::vector<int> inverse(pm.m_orderToVertex.begin(), pm.m_orderToVertex.end());
    EXPECT_EQ(map, ref.collapseMap);
    EXPECT_EQ(order, ref.collapseOrder);
    EXPECT_EQ(inverse, ref.orderToVertex);
    std::vector<int> out(f.indices.size() + 3);
    for (int keep = -1; keep <= n + 1; keep++)
    {
        int m = pm.GetLOD(out.data(), keep);
        EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + m), ref.GetLOD(keep)) << "n = " << keep;
    }
}

nqProgressiveMesh* BuildFrom(const Fixture& f)
{
    auto* pm = new nqProgressiveMesh;
    pm->AddVertices(f.positions.data(), (int)f.positions.size() / 3, 12);
    std::vector<uint16_t> idx(f.indices.begin(), f.indices.end());
    pm->AddFaces(idx.data(), (int)idx.size(), 2);
    pm->Build();
    return pm;
}

// A viewer-format mesh (stride 28, 16-bit indices) holding the fixture.
nqMesh* MeshFrom(const Fixture& f, uint32_t format = 0x52)
{
    std::vector<NQVEC3> p;
    for (size_t i = 0; i < f.positions.size(); i += 3)
        p.push_back(NQVEC3(f.positions[i], f.positions[i + 1], f.positions[i + 2]));
    nqMesh* mesh = new nqMesh;
    mesh->AddLevel(meshtest::MakeBuffer(format, p, f.indices));
    mesh->m_levelCount = 1;
    return mesh;
}
} // namespace

TEST(ProgressiveMesh, AgreesWithPlainBuild)
{
    Fixture lone{"lone vertex", {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5}, {0, 1, 2}};
    Fixture faulty{"bad and repeated faces", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.5f, 0, 0, 0},
                   {0, 1, 2, 0, 1, 2, 1, 3, 2, 2, 2, 3, 0, 9, 1, 4, 1, 2}};
    std::vector<Fixture> fixtures = {Ribbon(),   Tetrahedron(), {"triangle", {0, 0, 0, 2, 0, 0, 0, 1, 0}, {0, 1, 2}},
                                     lone,       Grid(3, 0),    Grid(5, 0), Grid(6, 7), Grid(7, 11), Cube(), Star(),
                                     faulty};
    for (const Fixture& f : fixtures)
        ExpectSameAsReference(f);
}

TEST(ProgressiveMesh, FaceTestSeesMovesAcrossTheFixedEdge)
{
    // Face (A, B, u) with normal +z; the fixed edge is A-B on the x axis.
    float a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, u[3] = {1, 1, 0};
    float n[3];
    nqPM::FaceNormal(a, b, u, n);
    const float* c[3] = {a, b, u};
    float across[3] = {1, -1, 0}, along[3] = {1, 3, 0};
    EXPECT_TRUE(nqPM::FoldsOver(c, n, u, across));
    EXPECT_FALSE(nqPM::FoldsOver(c, n, u, along));
    // Weight: half the squared edge times the height, not the area.
    float tall[3] = {1, 3, 0};
    EXPECT_FLOAT_EQ(nqPM::FaceWeight(a, b, tall, n), 0.5f * 2 * 2 * 3);
}

TEST(ProgressiveMesh, OrderRules)
{
    LogRecorder log;
    // A lone vertex costs -0.01 and goes first; its map entry is the last
    // vertex collapsed.
    Fixture lone{"lone", {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5}, {0, 1, 2}};
    std::unique_ptr<nqProgressiveMesh> pm(BuildFrom(lone));
    EXPECT_EQ(pm->m_collapseOrder[3], 3);
    EXPECT_EQ(pm->m_collapseMap[3], pm->m_orderToVertex[0]);
    EXPECT_EQ(pm->m_collapseMap[pm->m_orderToVertex[0]], pm->m_orderToVertex[0]);
    for (const char* line : {"nqProgressMesh.CheckWeldVertex()", "nqProgressMesh.PrepareDiscontinuities()",
                             "nqProgressMesh.ComputeAllEdgeCollapseCosts()", "nqProgressMesh.minList.AddGreat()",
                             "nqProgressMesh.Collapse()"})
        EXPECT_TRUE(log.Has(NQ_LOG_PROGRESS, line)) << line;

    // The ribbon collapses in a chain 0 -> 1 -> ... -> 11.
    pm.reset(BuildFrom(Ribbon()));
    for (int i = 0; i <= 10; i++)
        EXPECT_EQ(pm->m_collapseMap[i], i + 1) << i;
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(pm->m_orderToVertex[13 - i], i);

    // Keeping every vertex returns every valid face unchanged.
    Fixture g = Grid(4, 3);
    pm.reset(BuildFrom(g));
    std::vector<int> out(g.indices.size());
    ASSERT_EQ(pm->GetLOD(out.data(), 16), (int)g.indices.size());
    EXPECT_EQ(out, g.indices);
}

TEST(ProgressiveMesh, OpenEdgesWeighTheCost)
{
    // A single open triangle: every vertex touches two open edges, so its
    // cost carries the factor 2 x 10000 + 1.
    Fixture tri{"triangle", {0, 0, 0, 2, 0, 0, 0, 1, 0}, {0, 1, 2}};
    std::unique_ptr<nqProgressiveMesh> pm(BuildFrom(tri));
    for (const nqMRMVertex& v : pm->m_vertices)
    {
        EXPECT_EQ(v.openEdges, 2);
        EXPECT_EQ(nqPM::WeightCost(0.5f, 3.0f, v.openEdges), 1.5f * 20001);
    }
    // Inside a grid no edge is open; its corners have two open edges.
    pm.reset(BuildFrom(Grid(3, 5)));
    EXPECT_EQ(pm->m_vertices[4].openEdges, 0);
    EXPECT_EQ(pm->m_vertices[0].openEdges, 2);
    EXPECT_EQ(nqPM::WeightCost(0.5f, 3.0f, 0), 1.5f);
    // A vertex shared by a huge fan of separate faces: the factor keeps
    // growing rather than wrapping negative.
    EXPECT_EQ(nqPM::WeightCost(1.0f, 1.0f, 300000), 3000000001.0f);
    EXPECT_GT(nqPM::WeightCost(1.0f, 1.0f, 300000), nqPM::WeightCost(1.0f, 1.0f, 200000));
}

TEST(ProgressiveMesh, RemovalWithoutTargetRequeuesItsNeighbours)
{
    // A position that is not a number makes every distance term, so every
    // cost of a vertex with neighbours, unusable: nobody gets a target and
    // all tie, taken in queue order. Vertex 6 (alone) goes first; each
    // vertex removed without a target then prices its neighbours again,
    // queueing them behind the rest: 0 sends 1 and 2 behind 3, 4, 5; 3
    // sends 4 and 5 behind 1 and 2; 1 leaves 2 alone, which then costs
    // least, as 4 does for 5.
    float nan = std::nanf("");
    Fixture f{"two triangles and a lost vertex",
              {0, 0, 0, 1, 0, 0, 0, 1, 0, 3, 0, 0, 4, 0, 0, 3, 1, 0, nan, nan, nan},
              {0, 1, 2, 3, 4, 5}};
    std::unique_ptr<nqProgressiveMesh> pm(BuildFrom(f));
    std::vector<int> order(pm->m_orderToVertex.begin(), pm->m_orderToVertex.end());
    EXPECT_EQ(order, std::vector<int>({5, 4, 2, 1, 3, 0, 6}));
    ExpectSameAsReference(f);
}

TEST(ProgressiveMesh, BadFacesAreSkipped)
{
    LogRecorder log;
    Fixture f{"bad", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 7, 1, 3, 2, 0, 0, 2}};
    std::unique_ptr<nqProgressiveMesh> pm(BuildFrom(f));
    EXPECT_EQ(log.Count(NQ_LOG_PROGRESS) - 5, 1); // one "AddFace Error!" beside the build steps
    EXPECT_TRUE(log.Has(NQ_LOG_PROGRESS, "AddFace Error!"));
    std::vector<int> out(f.indices.size());
    ASSERT_EQ(pm->GetLOD(out.data(), 4), 3);
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 3), std::vector<int>({1, 3, 2}));
}

// A build told to stop stops between steps, not at its end: once the flag
// turns true at 20% of the collapses, at most one more percent is reported,
// and the mesh keeps its one level. Counted in steps, not timed.
TEST(ProgressiveMesh, CancelledBuildStopsBetweenSteps)
{
    static std::atomic<bool> s_cancel{false};
    static int s_last = -1, s_after = 0;
    s_cancel = false, s_last = -1, s_after = 0;
    std::unique_ptr<nqMesh> mesh(MeshFrom(Grid(400, 1)));
    nqPM::SetCancelFlag(&s_cancel);
    bool built = mesh->ComputeLOD(3, [](const char*, int percent) {
        if (s_cancel) s_after++;
        s_last = percent;
        if (percent >= 20) s_cancel = true;
    });
    nqPM::SetCancelFlag(nullptr);
    EXPECT_FALSE(built);
    EXPECT_EQ(mesh->LevelCount(), 1);
    EXPECT_LE(s_after, 1) << "stopped at " << s_last << "%";
    EXPECT_LT(s_last, 25);
}

TEST(ProgressiveMesh, ComputeLODLevels)
{
    struct Case
    {
        Fixture f;
        int levels;
        std::vector<int> vertices;  // per level, level 0 first
        std::vector<int> triangles;
    };
    // Tetrahedron: step 0, so both requests keep all 4 vertices. Ribbon,
    // 3 levels: step 5, n = 9 and 4; the ribbon's chain leaves one face.
    std::vector<Case> cases = {
        {Tetrahedron(), 2, {4, 4, 4}, {4, 4, 4}},
        {Ribbon(), 3, {14, 9, 4}, {12, 7, 2}},
        {Ribbon(), 2, {14, 4}, {12, 2}},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.f.name + " " + std::to_string(c.levels));
        LogRecorder log;
        std::unique_ptr<nqMesh> mesh(MeshFrom(c.f));
        nqMeshBase* full = mesh->m_levels[0];
        ASSERT_TRUE(mesh->ComputeLOD(c.levels, nullptr));
        EXPECT_EQ(mesh->m_current, full);
        EXPECT_EQ(mesh->m_levelCount, mesh->LevelCount());
        EXPECT_TRUE(mesh->m_state & NQ_MESH_LEVELS);
        ASSERT_EQ(mesh->LevelCount(), (int)c.vertices.size());
        for (int l = 0; l < mesh->LevelCount(); l++)
        {
            nqMeshBase* level = mesh->m_levels[l];
            EXPECT_EQ(level->m_vertexCount, c.vertices[l]) << l;
            EXPECT_EQ(level->m_triangleCount, c.triangles[l]) << l;
            EXPECT_EQ(level->m_format, full->m_format);
            for (int j = 0; j < level->m_indexCount; j++)
                EXPECT_LT(level->GetIndex(j), level->m_vertexCount) << l;
        }
        EXPECT_TRUE(log.Has(NQ_LOG_PROGRESS, "ComputeLOD.ComputeProgress()"));
        EXPECT_TRUE(log.Has(NQ_LOG_PROGRESS, "nqProgressMesh.GetLOD(" + std::to_string(c.vertices.back()) + ")"));
        EXPECT_TRUE(log.Has(NQ_LOG_PROGRESS, "nqProgressMesh.RemapIndex()"));
    }

    // The ribbon's coarsest level (n = 4): its faces, traced back to the
    // source vertices by their bytes, are the plain build's level; the
    // chain is longer than a bounded walk would follow.
    Fixture ribbon = Ribbon();
    std::unique_ptr<nqMesh> mesh(MeshFrom(ribbon));
    mesh->ComputeLOD(2, nullptr);
    nqMeshBase* full = mesh->m_levels[0];
    nqMeshBase* coarse = mesh->m_levels[1];
    std::vector<int> traced;
    for (int j = 0; j < coarse->m_indexCount; j++)
    {
        const uint8_t* v = meshtest::VertexAt(coarse, coarse->GetIndex(j));
        for (int i = 0; i < 14; i++)
            if (!memcmp(v, meshtest::VertexAt(full, i), 28)) traced.push_back(i);
    }
    pmref::Reference ref;
    ref.Run(ribbon.positions, ribbon.indices);
    EXPECT_EQ(traced, ref.GetLOD(4));

    // Too few vertices or levels: nothing changes.
    std::unique_ptr<nqMesh> small(MeshFrom({"triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}}));
    EXPECT_FALSE(small->ComputeLOD(4, nullptr));
    EXPECT_FALSE(mesh->ComputeLOD(1, nullptr));
    EXPECT_EQ(small->LevelCount(), 1);
    EXPECT_EQ(mesh->LevelCount(), 2);
}
