// Arbitrary bytes through the mesh import, in two targets built from this
// file. fuzz_import takes the bytes after the first as the stream a child
// hands back, checked and read here, in this process, thousands of inputs
// a second. fuzz_importlib (NQ_FUZZ_LIBRARY) hands them to the library as
// the format the first byte picks (OBJ, PLY, glTF, OFF, STL, GLB), read in
// its child process as the viewer reads it, a few inputs a second.
// Whatever the library does with the bytes (hang, crash, run out of memory)
// is a failed import, reported and survived: the child's limit (2 s,
// 512 MB) stays far inside libFuzzer's -timeout. In both the first byte
// also picks the up axis.
// Every record handed out must have finite corners, and the counts must
// agree with what the stream announced. What was read then becomes a model
// as the viewer makes one: the images the stream holds decoded by the
// engine's readers (image files named by path are refused here, so that
// no input reads the machine's files), the corners coloured by their
// texels.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "app/model/ModelImport.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"

namespace
{
bool FiniteVertex(const defVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}


nqFile* NoFiles(const char* name, const char*)
{
    nqLog(NQ_LOG_ERROR, "File not Found:%s", name ? name : "");
    return nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    g_openFileHook = NoFiles;
    static const char* const kHints[] = {"obj", "ply", "gltf", "off", "stl", "glb"};
    g_importLimits.seconds = 2;
    g_importLimits.memoryBytes = (size_t)512 << 20;
    gMeshImport in;
    in.m_up = (gUpAxis)((data[0] >> 3) % 6);
#ifdef NQ_FUZZ_LIBRARY
    bool read = in.ReadMemory(data + 1, size - 1, kHints[(data[0] & 7) % 6]);
#else
    (void)kHints;
    bool read = in.ReadStream(data + 1, size - 1);
#endif
    if (!read)
    {
        if (in.m_error.empty()) __builtin_trap(); // a failure always says why
        return 0;
    }
    size_t seen = 0;
    size_t given = in.ForEach(
        [](const defTriangle& t, const gTriangleTexture* tex, void* user) {
            for (const defVertex& v : t.v)
                if (!FiniteVertex(v)) __builtin_trap();
            if (tex)
                for (const auto& uv : tex->uv)
                    if (!std::isfinite(uv[0]) || !std::isfinite(uv[1])) __builtin_trap();
            (*(size_t*)user)++;
        },
        &seen);
    if (given != seen || given + in.m_skipped != in.Triangles()) __builtin_trap();
    seen = 0;
    given = in.ForEachPointAndLine(
        [](const defVertex* v, int count, void* user) {
            for (int i = 0; i < count; i++)
                if (!FiniteVertex(v[i])) __builtin_trap();
            (*(size_t*)user)++;
        },
        &seen);
    if (given != seen || given + in.m_skipped != in.Points() + in.Lines()) __builtin_trap();
    const std::vector<char>& stream = in.Stream();
    for (const gImportImage& image : in.Images())
        if (image.bytes && ((const char*)image.bytes < stream.data() ||
                            (const char*)image.bytes + image.size > stream.data() + stream.size()))
            __builtin_trap();
    gMesh mesh;
    if (!mesh.TakeImport(in, "fuzz")) return 0;
    int triangles = 0;
    for (const defTriangle* t = mesh.m_first; t; t = t->next, triangles++)
        for (const defVertex& v : t->v)
            if (!FiniteVertex(v)) __builtin_trap();
    if (triangles != mesh.m_triangles || mesh.m_texCorners.size() % 3) __builtin_trap();
    for (const gTexCorner& c : mesh.m_texCorners)
        if (!std::isfinite(c.u) || !std::isfinite(c.v)) __builtin_trap();
    return 0;
}
