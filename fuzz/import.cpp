// Arbitrary bytes through the mesh import as OBJ or PLY (the first byte
// picks the format): the conversion into triangle records must stay within
// the library's arrays whatever the scene holds, and every record it hands
// out must have finite corners.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/ModelImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const char* const kHints[] = {"obj", "ply"};
    gMeshImport in; // a fresh importer each run: the library keeps state between reads
    if (!in.ReadMemory(data + 1, size - 1, kHints[data[0] & 1])) return 0;
    size_t seen = 0;
    size_t given = in.ForEach(
        [](const defTriangle& t, void* user) {
            for (const defVertex& v : t.v)
                if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) __builtin_trap();
            (*(size_t*)user)++;
        },
        &seen);
    if (given != seen || given + in.m_skipped > in.Triangles()) __builtin_trap();
    return 0;
}
