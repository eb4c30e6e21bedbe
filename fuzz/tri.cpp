// Arbitrary bytes as a .TRI model: the loader must read them as the format
// says (missing values are 0) without reading outside them or hanging, and
// a load split into parts read side by side must give the same records in
// the same order as a load in one piece.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/Model.h"
#include "engine/core/Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> bytes(data, data + size);
    nqReader reader(bytes.empty() ? nullptr : bytes.data(), (int)bytes.size(), "fuzz.tri");
    gMesh mesh;
    mesh.LoadFrom(reader);
    // Walk what was built, as the pipeline would.
    int n = 0;
    for (const defTriangle* t = mesh.m_first; t; t = t->next)
        n++;
    if (n != mesh.m_triangles) __builtin_trap();

    gMesh split;
    split.m_loadThreads = 3;
    split.LoadText(bytes.data(), bytes.size(), true, nullptr);
    if (split.m_triangles != mesh.m_triangles) __builtin_trap();
    for (const defTriangle *a = mesh.m_first, *b = split.m_first; a; a = a->next, b = b->next)
        if (!b || memcmp(a, b, offsetof(defTriangle, next)) != 0) __builtin_trap();
    return 0;
}
