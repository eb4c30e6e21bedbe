// Arbitrary bytes as an STL, PLY or OBJ file (the first byte picks which)
// for the in-process readers: they read them or decline with a reason,
// never outside the bytes, and what they read is a stream the viewer's
// side takes in full, with every corner and point within the file's
// vertices.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/model/MeshRead.h"
#include "app/model/ModelImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const char* const kNames[] = {"fuzz.stl", "fuzz.ply", "fuzz.obj"};
    const char* name = kNames[data[0] % 3];
    // An exact copy, so that a read past the end is caught.
    std::vector<char> bytes(data + 1, data + size);
    std::vector<char> stream;
    std::string why;
    bool read = gReadOwnMesh(name, bytes.data(), bytes.size(), stream, why);
    if (!read && why.empty()) __builtin_trap(); // a decline says why
    if (!read) return 0;
    gMeshImport in;
    if (!in.ReadStream(stream.data(), stream.size())) __builtin_trap();
    size_t n = in.ForEach([](const defTriangle&, const gTriangleTexture*, void*) {}, nullptr) + in.m_skipped;
    if (n != in.Triangles()) __builtin_trap();
    return 0;
}
