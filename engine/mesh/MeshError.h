// Distance between two triangle surfaces, for judging simplified levels:
// the symmetric Hausdorff distance and the mean distance, both sampled
// (every vertex used by a face, plus area-weighted points from a fixed
// seed) with exact point-to-triangle distances found through a uniform
// grid. Both are relative to the bounding-box diagonal of the first mesh.
// Positions are the first 3 floats of each `stride`-spaced vertex;
// indices are 3 a face and must lie below the vertex count.
#pragma once

#include <cstdint>

struct defMeshError
{
    double hausdorff = 0; // largest sampled distance, either way
    double mean = 0;      // mean over every sample of both ways
};

defMeshError MeshError(const uint8_t* aVertices, int aStride, int aCount, const int* aIndices, int aIndexCount,
                       const uint8_t* bVertices, int bStride, int bCount, const int* bIndices, int bIndexCount,
                       int areaSamples = 100000);
