// Fuzz target: meshes from arbitrary bytes (indices out of range or
// repeated, lone vertices, coincident, huge and non-finite positions, both
// index sizes) welded and turned into levels of detail. Every level must
// index only its own vertices; bad faces are logged and skipped.
//   byte 0: bit 0 32-bit indices, bits 1-3 levels - 2
//   byte 1: vertex count (up to 255)
//   then 12 bytes a position, then the indices (2 or 4 bytes each)
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/mesh/Mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    bool wide = data[0] & 1;
    int levels = 2 + ((data[0] >> 1) & 7);
    int vertices = data[1];
    size_t at = 2;
    if (size < at + (size_t)vertices * 12) return 0;
    int indexSize = wide ? 4 : 2;
    int indexCount = (int)((size - at - (size_t)vertices * 12) / indexSize);
    if (indexCount > 3000) indexCount = 3000;

    nqMesh mesh;
    nqMeshBase* mb = new nqMeshBase;
    uint32_t format = VF_POSITION | VF_NORMAL | VF_DIFFUSE | (wide ? VF_INDEX32 : 0);
    mb->Create(format, vertices, indexCount);
    uint8_t* v = nullptr;
    void* idx = nullptr;
    mb->Lock((void**)&v, &idx);
    for (int i = 0; i < vertices; i++)
    {
        memset(v + (size_t)i * 28, 0, 28);
        memcpy(v + (size_t)i * 28, data + at + (size_t)i * 12, 12);
    }
    at += (size_t)vertices * 12;
    if (idx) memcpy(idx, data + at, (size_t)indexCount * indexSize);
    mb->Unlock();
    mesh.AddLevel(mb);

    mesh.Optimize(nullptr);
    nqMeshBase* full = mesh.m_current;
    if (!full || full->m_vertexCount > vertices) abort();
    for (int i = 0; i < full->m_indexCount; i++)
        if ((unsigned)full->GetIndex(i) >= (unsigned)full->m_vertexCount) abort();
    mesh.ComputeLOD(levels, nullptr);
    if (mesh.m_current != mesh.m_levels[0] || mesh.m_levelCount != mesh.LevelCount()) abort();
    for (int l = 1; l < mesh.LevelCount(); l++)
    {
        nqMeshBase* level = mesh.m_levels[l];
        if (level->m_vertexCount > full->m_vertexCount || level->m_indexCount % 3) abort();
        for (int i = 0; i < level->m_indexCount; i++)
            if ((unsigned)level->GetIndex(i) >= (unsigned)level->m_vertexCount) abort();
    }
    return 0;
}
