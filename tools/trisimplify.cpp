// trisimplify: writes a coarser copy of a .TRI model.
//   trisimplify IN.TRI OUT.TRI (--triangles N | --level K --levels L) [--error]
// The model is loaded as the viewer loads it (re-centred on the ground),
// welded (a .TRI model has three unshared corners per triangle, and an
// unwelded model can only lose whole triangles), then either level K of
// the L levels the viewer builds, or the most vertices of the collapse
// order that leave at most N triangles. The output uses the file's axes,
// reals that read back as the same floats, and each corner-0 colour.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/model/Model.h"
#include "engine/mesh/MeshError.h"
#include "engine/mesh/ProgressiveMesh.h"

namespace
{
int Usage(int code)
{
    printf("usage: vantor-hw1-trisimplify IN.TRI OUT.TRI (--triangles N | --level K --levels L) [--error]\n"
           "Writes a simplified copy of a .TRI model: at most N triangles, or level K (0 = full)\n"
           "of L levels of detail. --error adds the distance to the original, relative to the\n"
           "bounding-box diagonal (sampled Hausdorff and mean).\n");
    return code;
}

bool Number(const char* text, long& out)
{
    char* end = nullptr;
    out = strtol(text, &end, 10);
    return end && end != text && *end == 0;
}

struct Corner
{
    float p[3], n[3];
    uint8_t rgba[4];
};

Corner ReadCorner(const uint8_t* vertex)
{
    Corner c;
    memcpy(c.p, vertex, 12);
    memcpy(c.n, vertex + 12, 12);
    memcpy(c.rgba, vertex + 24, 4);
    return c;
}

// Model axes back to the file's: model (x, y, z) came from (-f1, f3, f2).
void WriteVec(FILE* f, const float* v)
{
    float file[3] = {-v[0], v[2], v[1]};
    for (int a = 0; a < 3; a++)
        fprintf(f, a ? " %.9g" : "%.9g", (double)(file[a] == 0 ? 0.0f : file[a]));
}

bool WriteTri(const char* path, const uint8_t* vertices, int stride, const std::vector<int>& indices)
{
    FILE* f = fopen(path, "w");
    if (!f) return false;
    for (size_t k = 0; k + 2 < indices.size(); k += 3)
    {
        Corner c[3];
        for (int j = 0; j < 3; j++)
            c[j] = ReadCorner(vertices + (size_t)indices[k + j] * stride);
        fprintf(f, "Triangle\n%d %d %d %d %d %d\n", c[0].rgba[0], c[0].rgba[1], c[0].rgba[2], c[0].rgba[0],
                c[0].rgba[1], c[0].rgba[2]);
        for (int j = 0; j < 3; j++)
        {
            WriteVec(f, c[j].p);
            fputc(' ', f);
            WriteVec(f, c[j].n);
            fputc('\n', f);
        }
    }
    bool ok = !ferror(f);
    return fclose(f) == 0 && ok;
}

std::vector<int> ReadIndices(nqMeshBase* mb)
{
    std::vector<int> out((size_t)mb->m_indexCount);
    for (int i = 0; i < mb->m_indexCount; i++)
        out[(size_t)i] = mb->GetIndex(i);
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    const char* in = nullptr;
    const char* out = nullptr;
    long triangles = -1, level = -1, levels = -1;
    bool error = false;
    for (int i = 1; i < argc; i++)
    {
        const char* a = argv[i];
        long* target = !strcmp(a, "--triangles") ? &triangles
                       : !strcmp(a, "--level")   ? &level
                       : !strcmp(a, "--levels")  ? &levels
                                                 : nullptr;
        if (target)
        {
            if (i + 1 >= argc || !Number(argv[++i], *target))
            {
                fprintf(stderr, "vantor-hw1-trisimplify: %s needs a whole number\n", a);
                return 2;
            }
        }
        else if (!strcmp(a, "--error"))
            error = true;
        else if (!strcmp(a, "--help"))
            return Usage(0);
        else if (a[0] == '-')
            return Usage(2);
        else if (!in)
            in = a;
        else if (!out)
            out = a;
        else
            return Usage(2);
    }
    bool byCount = triangles >= 0, byLevel = level >= 0 || levels >= 0;
    if (!in || !out || byCount == byLevel) return Usage(2);
    if (byCount && triangles < 1)
    {
        fprintf(stderr, "vantor-hw1-trisimplify: --triangles must be at least 1: a model needs a triangle\n");
        return 2;
    }
    if (byLevel && (levels < 2 || level < 0 || level >= levels))
    {
        fprintf(stderr, "vantor-hw1-trisimplify: give --levels L >= 2 and --level K with 0 <= K < L\n");
        return 2;
    }

    gMesh model;
    if (!model.Load(in) || model.m_triangles == 0 || !model.m_current)
    {
        fprintf(stderr, "vantor-hw1-trisimplify: %s: no triangles read\n", in);
        return 1;
    }
    int inTriangles = model.m_triangles;
    auto t0 = std::chrono::steady_clock::now();
    model.Optimize(nullptr);
    nqMeshBase* full = model.m_current;
    std::vector<int> fullIndices = ReadIndices(full);

    nqMeshBase* source = full; // the buffer `result` indexes
    std::vector<int> result;
    int vertices = 0;
    if (byLevel)
    {
        if (level > 0)
        {
            model.ComputeLOD((int)levels, nullptr);
            if (level >= model.LevelCount())
            {
                fprintf(stderr,
                        "vantor-hw1-trisimplify: level %ld does not exist: %d vertices after welding give %d levels\n",
                        level, full->m_vertexCount, model.LevelCount());
                return 1;
            }
            source = model.m_levels[(int)level];
        }
        result = ReadIndices(source);
        vertices = source->m_vertexCount;
    }
    else
    {
        nqProgressiveMesh pm;
        uint8_t* v = nullptr;
        void* idx = nullptr;
        full->Lock((void**)&v, &idx);
        pm.AddVertices(v, full->m_vertexCount, full->m_stride);
        pm.AddFaces(idx, full->m_indexCount, full->m_indexSize);
        full->Unlock();
        pm.Build();
        // Faces only vanish as vertices go (corners that met stay met), so
        // the count grows with n: search for the largest n within budget.
        std::vector<int> lod((size_t)pm.m_sourceIndices.Num());
        int lo = 0, hi = full->m_vertexCount;
        while (lo < hi)
        {
            int mid = lo + (hi - lo + 1) / 2;
            if (pm.GetLOD(lod.data(), mid) / 3 <= triangles)
                lo = mid;
            else
                hi = mid - 1;
        }
        int m = pm.GetLOD(lod.data(), lo);
        result.assign(lod.begin(), lod.begin() + m);
        vertices = lo;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (result.empty())
    {
        fprintf(stderr, "vantor-hw1-trisimplify: no triangle is left at that detail\n");
        return 1;
    }

    uint8_t* sv = nullptr;
    source->Lock((void**)&sv, nullptr);
    bool written = sv && WriteTri(out, sv, source->m_stride, result);
    if (written && error)
    {
        uint8_t* fv = nullptr;
        full->Lock((void**)&fv, nullptr);
        defMeshError e = MeshError(fv, full->m_stride, full->m_vertexCount, fullIndices.data(), (int)fullIndices.size(),
                                   sv, source->m_stride, source->m_vertexCount, result.data(), (int)result.size());
        full->Unlock();
        printf("in=%d out=%d vertices=%d ms=%.1f error=%.6g mean=%.6g\n", inTriangles, (int)result.size() / 3,
               vertices, ms, e.hausdorff, e.mean);
    }
    else if (written)
        printf("in=%d out=%d vertices=%d ms=%.1f\n", inTriangles, (int)result.size() / 3, vertices, ms);
    source->Unlock();
    if (!written)
    {
        fprintf(stderr, "vantor-hw1-trisimplify: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
