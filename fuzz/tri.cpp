// Arbitrary bytes as a .TRI model: the loader must read them as the format
// says (missing values are 0) without reading outside them or hanging, and
// a load split into parts read side by side must give the same records in
// the same order as a load in one piece. Read from a file, the text is
// refused when (and only when) it ends inside its last triangle. The parts
// are read one after another: starting threads for each input took most
// of the time, and the split and join are the same either way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/model/Model.h"
#include "app/model/TriParse.h"
#include "fuzz/SmallQuarantine.h"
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
    split.m_partsOnThreads = false;
    split.LoadText(bytes.data(), bytes.size(), true);
    if (split.m_triangles != mesh.m_triangles) __builtin_trap();
    for (const defTriangle *a = mesh.m_first, *b = split.m_first; a; a = a->next, b = b->next)
        if (!b || memcmp(a, b, offsetof(defTriangle, next)) != 0) __builtin_trap();

    // The file is made once and rewritten for each input.
    static std::string s_path;
    static int s_fd = -1;
    if (s_fd < 0)
    {
        char name[] = "/tmp/fuzz_tri_XXXXXX.tri";
        s_fd = mkstemps(name, 4);
        if (s_fd < 0) return 0;
        s_path = name;
        atexit([] { unlink(s_path.c_str()); });
    }
    // Written over, then cut to its length: a cut to nothing first made the
    // file system write the file back at each close, most of the run's time.
    if ((size && pwrite(s_fd, data, size, 0) != (ssize_t)size) || ftruncate(s_fd, (off_t)size) != 0) return 0;
    gMesh file;
    file.m_loadThreads = 3;
    file.m_partsOnThreads = false;
    file.m_readSlice = 7;
    // A file that ends inside its last triangle is refused whole, and only such a file.
    if (!file.Reload(s_path.c_str()))
    {
        if (gTriLastTriangleComplete((const char*)data, size, true)) __builtin_trap();
        return 0;
    }
    if (file.m_triangles != mesh.m_triangles) __builtin_trap();
    for (const defTriangle *a = mesh.m_first, *b = file.m_first; a; a = a->next, b = b->next)
        if (!b || memcmp(a, b, offsetof(defTriangle, next)) != 0) __builtin_trap();
    return 0;
}
