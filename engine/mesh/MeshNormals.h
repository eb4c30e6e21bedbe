// Vertex normals and tangent space over raw interleaved vertex bytes. These
// kernels work on flat arrays so that nqMesh::ComputeNormal and
// ComputeTangent (MeshNormals.cpp) and the benchmarks share one loop.
// Positions are the first 3 floats of a vertex. Index widths are 2 or 4.
#pragma once

#include <cstdint>

#include "engine/core/Math.h"
#include "engine/mesh/Mesh.h"

// Reports a percentage to `progress` (may be null) under `label`, only when
// it changed since the last report.
struct defProgress
{
    ProgressCallback callback = nullptr;
    const char* label = "";
    int last = -1;
    void Report(int64_t done, int64_t total);
};

// group[i] = the smallest index of the vertices whose position equals that
// of vertex i in x, y and z (float comparison; a position holding NaN
// matches nothing). O(n log n).
void FindRepeatedPositions(const uint8_t* vertices, int stride, int vertexCount, int* group,
                           defProgress* progress);

// Adds the unit face normal (p1 - p0) x (p2 - p1) of every triangle
// (k - 2, k - 1, k) to acc[] of its three corners; no area or angle
// weighting, degenerate triangles add zero. Triangles with an index at or
// past vertexCount are skipped. acc holds vertexCount vectors.
void AccumulateFaceNormals(const uint8_t* vertices, int stride, int vertexCount, const uint8_t* indices,
                           int indexSize, int indexCount, NQVEC3* acc, defProgress* progress);

// Adds each triangle's tangent and binormal (texture coordinates: 2 floats
// at texOffset) to tangent[] and binormal[] of its corners; triangles whose
// coordinates are collinear add nothing. Bad indices are skipped.
void AccumulateTangents(const uint8_t* vertices, int stride, int vertexCount, int texOffset,
                        const uint8_t* indices, int indexSize, int indexCount, NQVEC3* tangent,
                        NQVEC3* binormal);
