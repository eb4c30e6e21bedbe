// Fuzz target: the progressive mesh against the plain build kept with the
// tests, on small finite meshes with many ties (coordinates on a coarse
// lattice). Collapse map, collapse order and every level must be identical.
//   byte 0: vertex count (up to 40); then 3 bytes a position; then one byte
//   an index (values past the vertices are bad faces)
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/mesh/ProgressiveMesh.h"
#include "tests/mesh/ProgressiveReference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    int n = data[0] % 41;
    if (size < 1 + (size_t)n * 3) return 0;
    std::vector<float> positions;
    for (int i = 0; i < n * 3; i++)
        positions.push_back((float)((int)data[1 + i] - 128) / 16.0f);
    std::vector<int> indices;
    for (size_t k = 1 + (size_t)n * 3; k < size && indices.size() < 300; k++)
        indices.push_back(data[k] % (n + 2));
    indices.resize(indices.size() / 3 * 3);

    nqProgressiveMesh pm;
    pm.AddVertices(positions.data(), n, 12);
    std::vector<uint32_t> wide(indices.begin(), indices.end());
    pm.AddFaces(wide.data(), (int)wide.size(), 4);
    pm.Build();
    pmref::Reference ref;
    ref.Run(positions, indices);
    for (int i = 0; i < n; i++)
        if (pm.m_collapseMap[i] != ref.collapseMap[i] || pm.m_collapseOrder[i] != ref.collapseOrder[i] ||
            pm.m_orderToVertex[i] != ref.orderToVertex[i])
            abort();
    std::vector<int> out(indices.size() + 3);
    for (int keep = 0; keep <= n; keep++)
    {
        int m = pm.GetLOD(out.data(), keep);
        std::vector<int> expect = ref.GetLOD(keep);
        if (m != (int)expect.size()) abort();
        for (int j = 0; j < m; j++)
            if (out[(size_t)j] != expect[(size_t)j]) abort();
    }
    return 0;
}
