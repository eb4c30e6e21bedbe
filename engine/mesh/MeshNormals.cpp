// Vertex normals (optionally shared across vertices at one position) and
// tangent/binormal sets. Each triangle adds its unit face normal to its
// corners; with checkRepeat the sums of all vertices at one position are
// pooled, which equals adding every face to every vertex at a shared
// position, found here by sorting instead of comparing all pairs.
#include "engine/mesh/MeshNormals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/Log.h"

// ---- [SECTION] kernels -----------------------------------------------------
namespace
{
// Reads three floats with memcpy, so a vertex may start at any byte offset whatever the stride.
inline NQVEC3 LoadVec3(const uint8_t* p)
{
    NQVEC3 v;
    memcpy(&v.x, p, 4);
    memcpy(&v.y, p + 4, 4);
    memcpy(&v.z, p + 8, 4);
    return v;
}

inline void StoreVec3(uint8_t* p, const NQVEC3& v)
{
    memcpy(p, &v.x, 4);
    memcpy(p + 4, &v.y, 4);
    memcpy(p + 8, &v.z, 4);
}

// Any index size other than 4 is read as 16 bits: with size 2, k = 5 reads bytes 10 and 11.
inline uint32_t LoadIndex(const uint8_t* indices, int indexSize, int k)
{
    if (indexSize == 4)
    {
        uint32_t v;
        memcpy(&v, indices + 4 * (size_t)k, 4);
        return v;
    }
    uint16_t v;
    memcpy(&v, indices + 2 * (size_t)k, 2);
    return v;
}
} // namespace

// The percentage uses integer division, e.g. done 37 of total 400 gives 9, and a second 9 is not
// passed on; a total of zero or less returns before dividing.
void defProgress::Report(int64_t done, int64_t total)
{
    if (!callback || total <= 0) return;
    int percent = (int)(100 * done / total);
    if (percent == last) return;
    last = percent;
    callback(label, percent);
}

// Every vertex starts as its own group, so a vertex left out of the sort keeps group[i] == i.
void FindRepeatedPositions(const uint8_t* vertices, int stride, int vertexCount, int* group,
                           defProgress* progress)
{
    std::vector<int> order;
    order.reserve((size_t)vertexCount);
    for (int i = 0; i < vertexCount; i++)
    {
        group[i] = i;
        NQVEC3 p = LoadVec3(vertices + (size_t)i * stride);
        // NaN is unequal to everything, itself included, and would break the
        // ordering the sort needs.
        if (!std::isnan(p.x) && !std::isnan(p.y) && !std::isnan(p.z)) order.push_back(i);
    }
    auto position = [&](int i) { return LoadVec3(vertices + (size_t)i * stride); };
    // Ties keep index order, so the first of each run is its smallest index.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        NQVEC3 p = position(a), q = position(b);
        if (p.x != q.x) return p.x < q.x;
        if (p.y != q.y) return p.y < q.y;
        return p.z < q.z;
    });
    size_t n = order.size();
    // Walks runs of equal positions in sorted order and points every later member at the run's
    // first. For example, vertices 7, 2 and 9 at one point sort as 2, 7, 9, giving group[7] =
    // group[9] = 2. Progress is reported once per run, as vertices passed out of n.
    for (size_t i = 0; i < n;)
    {
        size_t j = i + 1;
        NQVEC3 p = position(order[i]);
        while (j < n && position(order[j]) == p)
            group[order[j++]] = order[i];
        i = j;
        if (progress) progress->Report((int64_t)i, (int64_t)n);
    }
}

// k starts at 2 and steps by 3, so leftover indices that cannot form a triangle are ignored: with
// indexCount 7, faces 0-2 and 3-5 are read and index 6 is not.
void AccumulateFaceNormals(const uint8_t* vertices, int stride, int vertexCount, const uint8_t* indices,
                           int indexSize, int indexCount, NQVEC3* acc, defProgress* progress)
{
    for (int k = 2; k < indexCount; k += 3)
    {
        if (progress) progress->Report(k, indexCount);
        uint32_t i0 = LoadIndex(indices, indexSize, k - 2);
        uint32_t i1 = LoadIndex(indices, indexSize, k - 1);
        uint32_t i2 = LoadIndex(indices, indexSize, k);
        // The unsigned compare against vertexCount drops the whole face when any corner is out of
        // range.
        if (i0 >= (uint32_t)vertexCount || i1 >= (uint32_t)vertexCount || i2 >= (uint32_t)vertexCount)
            continue;
        NQVEC3 n = TriangleNormal(LoadVec3(vertices + (size_t)i0 * stride), LoadVec3(vertices + (size_t)i1 * stride),
                                  LoadVec3(vertices + (size_t)i2 * stride));
        acc[i0] += n;
        acc[i1] += n;
        acc[i2] += n;
    }
}

// Same face walk as AccumulateFaceNormals, without progress. The two texture floats are read from
// each corner's bytes at texOffset.
void AccumulateTangents(const uint8_t* vertices, int stride, int vertexCount, int texOffset,
                        const uint8_t* indices, int indexSize, int indexCount, NQVEC3* tangent,
                        NQVEC3* binormal)
{
    for (int k = 2; k < indexCount; k += 3)
    {
        uint32_t c[3] = {LoadIndex(indices, indexSize, k - 2), LoadIndex(indices, indexSize, k - 1),
                         LoadIndex(indices, indexSize, k)};
        if (c[0] >= (uint32_t)vertexCount || c[1] >= (uint32_t)vertexCount || c[2] >= (uint32_t)vertexCount)
            continue;
        NQVEC3 p[3];
        float uv[3][2];
        for (int i = 0; i < 3; i++)
        {
            const uint8_t* v = vertices + (size_t)c[i] * stride;
            p[i] = LoadVec3(v);
            memcpy(uv[i], v + texOffset, sizeof(uv[i]));
        }
        NQVEC3 t, b;
        // The face's tangent and binormal go unweighted to all three of its corners.
        AddTangentSpace(p[0], p[1], p[2], uv[0], uv[1], uv[2], t, b);
        for (int i = 0; i < 3; i++)
        {
            tangent[c[i]] += t;
            binormal[c[i]] += b;
        }
    }
}

// ---- [SECTION] nqMesh::ComputeNormal ---------------------------------------
void nqMesh::ComputeNormal(bool checkRepeat, ProgressCallback progress)
{
    nqLog(NQ_LOG_MESH, "nqMesh[%s].ComputeNormal()", Name());
    if (!m_current) return;
    // A mesh without normals gets them through ConvertFormat first. Each level is still checked
    // below, in case its conversion left it without them.
    if (!(m_current->m_format & VF_NORMAL)) ConvertFormat(m_current->m_format | VF_NORMAL);

    char repeatLabel[300], normalLabel[300];
    snprintf(repeatLabel, sizeof(repeatLabel), "%s.CheckRepeat", Name());
    snprintf(normalLabel, sizeof(normalLabel), "%s.ComputeNormal", Name());

    // Each level is processed on its own; the "Mesh List..." percentage is the share of levels
    // started, e.g. level 1 of 4 reports 25.
    int levelCount = m_levels.Num();
    for (int l = 0; l < levelCount; l++)
    {
        nqMeshBase* level = m_levels[l];
        if (progress) progress("Mesh List...", 100 * l / levelCount);
        // A level with no vertices is skipped before it is locked, so it needs no Unlock.
        if (level->m_vertexCount < 1) continue;
        uint8_t *vertices = nullptr, *indices = nullptr;
        level->Lock((void**)&vertices, (void**)&indices);
        // Normals are computed from positions: a level lacking either (a
        // conversion that failed) is left as it is.
        const uint32_t needed = VF_POSITION | VF_NORMAL;
        // Every path out of this loop body after Lock calls Unlock.
        if (!vertices || !indices || (level->m_format & needed) != needed)
        {
            level->Unlock();
            continue;
        }

        int n = level->m_vertexCount;
        std::vector<NQVEC3> acc((size_t)n);
        std::vector<int> group;
        if (checkRepeat)
        {
            group.resize((size_t)n);
            defProgress repeatProgress{progress, repeatLabel};
            FindRepeatedPositions(vertices, level->m_stride, n, group.data(), &repeatProgress);
        }
        defProgress normalProgress{progress, normalLabel};
        AccumulateFaceNormals(vertices, level->m_stride, n, indices, level->m_indexSize, level->m_indexCount,
                              acc.data(), &normalProgress);
        // Two passes are needed: the first sums every member into the group's first vertex, and
        // the second copies the finished sum out. Done in one pass, some members would copy a
        // partial sum. With groups {0, 0, 2}, acc[0] gains acc[1] and then acc[1] takes acc[0];
        // vertex 2 is untouched.
        if (checkRepeat)
        {
            // Pool each group's sums in its first vertex, then hand them out.
            for (int i = 0; i < n; i++)
                if (group[i] != i) acc[group[i]] += acc[i];
            for (int i = 0; i < n; i++)
                if (group[i] != i) acc[i] = acc[group[i]];
        }
        for (int i = 0; i < n; i++)
            StoreVec3(vertices + (size_t)i * level->m_stride + level->m_normalOffset, Normalize(acc[i]));
        level->Unlock();
    }
}

// ---- [SECTION] nqMesh::ComputeTangent --------------------------------------
void nqMesh::ComputeTangent()
{
    nqLog(NQ_LOG_MESH, "nqMesh[%s].ComputeTangent()", Name());
    // Tangents are computed only when the current level has a UV set.
    if (!m_current || !(m_current->m_attribs & NQ_ATTR_UV)) return;

    // Tangent and binormal follow the UV sets as two 3-float sets.
    uint32_t attribs = m_current->m_attribs;
    // The layout grows only when neither tangent nor binormal is flagged. With UV2 and two sets,
    // it becomes four sets whose sets 2 and 3 hold 3 floats. With one set, it becomes three sets
    // whose sets 1 and 2 hold 3 floats. Any other set count is left unchanged.
    if (!(attribs & (NQ_ATTR_TANGENT | NQ_ATTR_BINORMAL)))
    {
        uint32_t format = m_current->m_format;
        uint32_t keep = format & ~VF_TEXCOUNT;
        if ((attribs & NQ_ATTR_UV2) && m_current->m_texCount == 2)
            ConvertFormat(keep | VFTexCount(4) | VFTexSize(2, VF_TEXSIZE3) | VFTexSize(3, VF_TEXSIZE3));
        else if (m_current->m_texCount == 1)
            ConvertFormat(keep | VFTexCount(3) | VFTexSize(1, VF_TEXSIZE3) | VFTexSize(2, VF_TEXSIZE3));
    }

    // The flags are set on the mesh and on every level, including levels skipped below as
    // unusable.
    m_state |= NQ_MESH_TANGENTS;
    for (nqMeshBase* level : m_levels)
    {
        level->m_state |= NQ_MB_TANGENTS;
        uint8_t *vertices = nullptr, *indices = nullptr;
        level->Lock((void**)&vertices, (void**)&indices);
        // Where T and B go: after the light-map set when there is one.
        int tSet = -1;
        if ((level->m_attribs & NQ_ATTR_UV2) && level->m_texCount > 2 && level->m_texSize[1] == 12)
            tSet = 1;
        else if ((level->m_attribs & NQ_ATTR_UV2) && level->m_texCount > 3 && level->m_texSize[2] == 12)
            tSet = 2;
        else if (!(level->m_attribs & NQ_ATTR_UV2) && level->m_texCount > 2 && level->m_texSize[1] == 12)
            tSet = 1;
        // The level also needs positions, a first set of at least two floats (read as UVs), and a
        // 3-float set after tSet for the binormal.
        bool usable = tSet >= 0 && vertices && indices && (level->m_format & VF_POSITION) && level->m_texCount > 0 &&
                      level->m_texSize[0] >= 8 && level->m_texSize[tSet + 1] == 12;
        if (!usable)
        {
            level->Unlock();
            continue;
        }

        int n = level->m_vertexCount;
        std::vector<NQVEC3> tangent((size_t)n), binormal((size_t)n);
        AccumulateTangents(vertices, level->m_stride, n, level->m_texOffset[0], indices, level->m_indexSize,
                           level->m_indexCount, tangent.data(), binormal.data());
        for (int i = 0; i < n; i++)
        {
            uint8_t* v = vertices + (size_t)i * level->m_stride;
            // T and B are normalised per vertex only after every face has added to them, so shared
            // corners average all their faces.
            StoreVec3(v + level->m_texOffset[tSet], Normalize(tangent[i]));
            StoreVec3(v + level->m_texOffset[tSet + 1], Normalize(binormal[i]));
        }
        level->Unlock();
    }
}
