// Vertex normals on a large grid: nqMesh::ComputeNormal (without pooling of
// shared positions) against a plain loop over separate position, index and
// normal arrays. Both do the same work: one unit face normal per triangle
// added to its corners, then one normalisation per vertex.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/mesh/Mesh.h"

namespace
{
// Normals are added into g_result after each pass, so the compiler cannot drop the work.
float g_result = 0; // keeps the work observable

struct Grid
{
    std::vector<float> positions; // 3 floats per vertex
    std::vector<uint32_t> indices;
};

// side x side vertices on a gently curved sheet, two triangles per cell.
Grid MakeGrid(int side)
{
    Grid g;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
        {
            float fx = (float)x, fy = (float)y;
            // Height is z = sin(0.1x)·cos(0.1y), so most face normals differ and the per-vertex
            // sums are not trivial.
            g.positions.insert(g.positions.end(), {fx, fy, std::sin(fx * 0.1f) * std::cos(fy * 0.1f)});
        }
    for (int y = 0; y + 1 < side; y++)
        for (int x = 0; x + 1 < side; x++)
        {
            // For side = 128 this gives 16 384 vertices and 127 × 127 × 2 = 32 258 triangles.
            uint32_t a = (uint32_t)(y * side + x), b = a + 1, c = a + (uint32_t)side, d = c + 1;
            g.indices.insert(g.indices.end(), {a, b, c, b, d, c});
        }
    return g;
}

void FillMesh(nqMesh& mesh, const Grid& g)
{
    int vertices = (int)(g.positions.size() / 3);
    mesh.Create(VF_POSITION | VF_NORMAL | VF_INDEX32, vertices, (int)g.indices.size(), 0);
    uint8_t* v = nullptr;
    void* i = nullptr;
    // The vertex stride is 24 bytes: three position floats at offset 0, then three normal floats.
    // Only the 12 position bytes are copied; the normals are left for ComputeNormal.
    mesh.Lock((void**)&v, &i);
    for (int k = 0; k < vertices; k++)
        memcpy(v + (size_t)k * 24, &g.positions[3 * (size_t)k], 12);
    // Each index is 4 bytes because the mesh was created with VF_INDEX32.
    memcpy(i, g.indices.data(), g.indices.size() * 4);
    mesh.Unlock();
}

void BM_ComputeNormal(benchmark::State& state)
{
    Grid g = MakeGrid((int)state.range(0));
    nqMesh mesh;
    FillMesh(mesh, g);
    for (auto _ : state)
    {
        mesh.ComputeNormal(false, nullptr);
        float* n = nullptr;
        // Reading vertex 0's normal z after each pass feeds g_result.
        mesh.GetVertex(0, nullptr, &n);
        g_result += n[2];
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)(g.indices.size() / 3));
}

void BM_ReferenceLoop(benchmark::State& state)
{
    Grid g = MakeGrid((int)state.range(0));
    size_t vertices = g.positions.size() / 3;
    std::vector<float> normals(vertices * 3);
    for (auto _ : state)
    {
        // acc is zeroed on every iteration, so sums never carry over from the previous pass.
        std::vector<float> acc(vertices * 3, 0.0f);
        const float* p = g.positions.data();
        for (size_t k = 0; k + 2 < g.indices.size(); k += 3)
        {
            uint32_t i0 = g.indices[k], i1 = g.indices[k + 1], i2 = g.indices[k + 2];
            // a = v1 − v0 and b = v2 − v1. Their cross product, below, is the face normal.
            float ax = p[3 * i1] - p[3 * i0], ay = p[3 * i1 + 1] - p[3 * i0 + 1], az = p[3 * i1 + 2] - p[3 * i0 + 2];
            float bx = p[3 * i2] - p[3 * i1], by = p[3 * i2 + 1] - p[3 * i1 + 1], bz = p[3 * i2 + 2] - p[3 * i1 + 2];
            float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
            float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            // A degenerate triangle has len 0 and contributes a zero vector instead of dividing by
            // zero.
            if (len > 0)
            {
                nx /= len;
                ny /= len;
                nz /= len;
            }
            for (uint32_t i : {i0, i1, i2})
            {
                acc[3 * i] += nx;
                acc[3 * i + 1] += ny;
                acc[3 * i + 2] += nz;
            }
        }
        for (size_t i = 0; i < vertices; i++)
        {
            float x = acc[3 * i], y = acc[3 * i + 1], z = acc[3 * i + 2];
            float len = std::sqrt(x * x + y * y + z * z);
            // A vertex whose sums cancel keeps the zero vector (s = 1).
            float s = len > 0 ? 1.0f / len : 1.0f;
            normals[3 * i] = x * s;
            normals[3 * i + 1] = y * s;
            normals[3 * i + 2] = z * s;
        }
        g_result += normals[2];
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)(g.indices.size() / 3));
}
} // namespace

// 128 gives 32 258 triangles per pass and 512 gives 511 × 511 × 2 = 522 242.
BENCHMARK(BM_ComputeNormal)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceLoop)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);
