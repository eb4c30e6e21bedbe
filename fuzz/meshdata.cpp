// Fuzz target: the mesh data chunk reader over arbitrary bytes (the part of
// a chunk after its id and size). A chunk that reads back must write out to
// exactly the bytes it consumed, apart from format bits the layout drops.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/mesh/MeshBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    nqMeshBase buffer;
    const uint8_t* cursor = data;
    if (!ReadMeshData(&buffer, cursor, data + size)) return 0;
    if (cursor < data || cursor > data + size) abort();

    size_t consumed = (size_t)(cursor - data);
    if ((size_t)MeshDataSize(&buffer) != consumed + 8) abort();
    if (buffer.m_vertexBytes == 0 || buffer.m_indexBytes == 0) return 0; // the writer refuses these
    std::vector<uint8_t> out((size_t)MeshDataSize(&buffer));
    uint8_t* w = out.data();
    if (!WriteMeshData(&buffer, w) || w != out.data() + out.size()) abort();
    // Counts and bytes after the format word must match the input.
    if (memcmp(out.data() + 12, data + 4, consumed - 4) != 0) abort();
    return 0;
}
