// Mesh topology view and the weld optimiser. Faces that repeat another
// face are kept; faces with repeated or out-of-range corners are reported
// and dropped. Welding joins vertices whose bytes are identical, which puts
// them at one place; a position that is not finite has no distance to
// anything and is never welded.
#include "engine/mesh/MeshInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

#include "engine/core/Log.h"

namespace
{
bool Finite3(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Appends x unless already present; the search is linear, so each call costs O(n).
template <typename T> void AddOnce(nq::List<T>& list, T x)
{
    if (list.Find(x) < 0) list.Add(x);
}
} // namespace

// ---- [SECTION] vertices, faces, edges --------------------------------------
void nqMIVertex::Merge(nqMIVertex* other)
{
    // Folds other into this vertex: its neighbours, edges and triangles move over, and edge ends
    // and triangle corners naming other are rewritten. other is only marked merged, neither freed
    // nor taken out of any view.
    if (!other || other == this) return;
    for (nqMIVertex* n : other->m_neighbours)
        if (n != this) AddOnce(m_neighbours, n);
    // other may have been a neighbour of this; that link would point at the merged vertex.
    m_neighbours.Remove(other);
    for (nqMIEdge* e : other->m_edges)
    {
        for (nqMIVertex*& v : e->m_v)
            if (v == other) v = this;
        AddOnce(m_edges, e);
    }
    for (nqMITri* t : other->m_triangles)
    {
        // ReplaceVertex also recomputes the face's box and normal.
        t->ReplaceVertex(other, this);
        AddOnce(m_triangles, t);
    }
    other->m_merged = 1;
}

bool nqMIVertex::IsSame(const nqMIVertex* other) const
{
    // Compares bytes when both vertices keep a copy, so equal positions with other differing
    // attributes are not the same; otherwise only positions are compared, and a NaN coordinate
    // never matches.
    if (m_bytes.Num() && other->m_bytes.Num())
        return m_bytes.Num() == other->m_bytes.Num() && !memcmp(m_bytes.Data(), other->m_bytes.Data(), (size_t)m_bytes.Num());
    return m_pos[0] == other->m_pos[0] && m_pos[1] == other->m_pos[1] && m_pos[2] == other->m_pos[2];
}

bool nqMIVertex::IsNear(const nqMIVertex* other, float distance) const
{
    // A non-finite position is never near anything.
    if (!Finite3(m_pos) || !Finite3(other->m_pos)) return false;
    float dx = m_pos[0] - other->m_pos[0], dy = m_pos[1] - other->m_pos[1], dz = m_pos[2] - other->m_pos[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= distance;
}

void nqMITri::ReplaceVertex(nqMIVertex* from, nqMIVertex* to)
{
    for (nqMIVertex*& v : m_v)
        if (v == from) v = to;
    Update();
}

int nqMITri::IndexOf(const nqMIVertex* v) const
{
    for (int k = 0; k < 3; k++)
        if (m_v[k] == v) return k;
    return -1;
}

// The normal is the cross of (p1-p0) and (p2-p1), so it follows the winding order; a zero-area
// face keeps a zero normal.
void nqMITri::Update()
{
    const float* p[3] = {m_v[0]->m_pos, m_v[1]->m_pos, m_v[2]->m_pos};
    float e1[3], e2[3];
    for (int a = 0; a < 3; a++)
    {
        e1[a] = p[1][a] - p[0][a];
        e2[a] = p[2][a] - p[1][a];
        m_min[a] = std::min(p[0][a], std::min(p[1][a], p[2][a]));
        m_max[a] = std::max(p[0][a], std::max(p[1][a], p[2][a]));
    }
    m_normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
    m_normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
    m_normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
    float len = std::sqrt(m_normal[0] * m_normal[0] + m_normal[1] * m_normal[1] + m_normal[2] * m_normal[2]);
    if (len > 0)
        for (float& c : m_normal)
            c /= len;
}

bool nqMIEdge::Joins(const nqMIVertex* a, const nqMIVertex* b) const
{
    return (m_v[0] == a && m_v[1] == b) || (m_v[0] == b && m_v[1] == a);
}

void nqMIEdge::AddTriangle(nqMITri* t)
{
    // Holds the first two distinct triangles on the edge; later ones are not recorded, and
    // m_single clears when the second arrives.
    if (!m_t[0])
        m_t[0] = t;
    else if (m_t[0] != t && !m_t[1])
    {
        m_t[1] = t;
        m_single = 0;
    }
}

// ---- [SECTION] the view ----------------------------------------------------
nqMeshInfo::~nqMeshInfo()
{
    Clear();
}

void nqMeshInfo::Clear()
{
    m_triangles.DeleteAll();
    m_edges.DeleteAll();
    m_vertices.DeleteAll();
    m_indices.Free();
    m_vertexCount = 0;
}

void nqMeshInfo::Report(const char* text, int64_t done, int64_t total)
{
    // Calls back only when the whole percent changes. Example: done 37 of 200 gives 18.
    if (!m_progress || total <= 0) return;
    int percent = (int)(100 * done / total);
    // Texts are compared by pointer; a new one restarts the throttle so its first percent is
    // shown.
    if (text != m_progressText) m_progressLast = -1;
    m_progressText = text;
    if (percent == m_progressLast) return;
    m_progressLast = percent;
    m_progress(text, percent);
}

bool nqMeshInfo::CreateMeshInfo(nqMeshBase* buffer, float distance)
{
    nqLog(NQ_LOG_PROGRESS, "nqMeshInfo.CreateMeshInfo()");
    Clear();
    if (!buffer) return false;
    m_format = buffer->m_format;
    uint8_t* vertices = nullptr;
    void* indices = nullptr;
    buffer->Lock((void**)&vertices, &indices);
    if (vertices)
    {
        int stride = buffer->m_stride;
        m_vertexCount = buffer->m_vertexCount;
        m_vertices.Reserve(m_vertexCount);
        for (int i = 0; i < m_vertexCount; i++)
        {
            nqMIVertex* v = new nqMIVertex;
            v->m_index = i;
            const uint8_t* at = vertices + (size_t)i * stride;
            // With a stride under 12 bytes no position is copied.
            if (stride >= 12) memcpy(v->m_pos, at, 12);
            v->m_bytes.Resize(stride);
            if (stride > 0) memcpy(v->m_bytes.Data(), at, (size_t)stride);
            m_vertices.Add(v);
        }
    }
    if (indices) AddIndices(indices, buffer->m_indexCount, buffer->m_indexSize);
    buffer->Unlock();
    // Near lists are built only on request, after every position is loaded.
    if (m_options & NQ_MI_NEAR) FindNear(distance);
    // Success means vertex data could be read; missing indices still succeed.
    return vertices != nullptr;
}

void nqMeshInfo::AddIndices(const void* indices, int count, int size)
{
    // Only 2- and 4-byte indices are read; anything else leaves the view without faces.
    if ((size != 2 && size != 4) || !indices || count <= 0) return;
    m_indices.Resize(count);
    for (int k = 0; k < count; k++)
    {
        if (size == 4)
        {
            uint32_t i;
            memcpy(&i, (const uint8_t*)indices + 4 * (size_t)k, 4);
            // Values above the int range become INT_MAX, which can never be below the vertex
            // count, so such a face fails the check below.
            m_indices[k] = i > 0x7FFFFFFFu ? 0x7FFFFFFF : (int)i;
        }
        else
        {
            uint16_t i;
            memcpy(&i, (const uint8_t*)indices + 2 * (size_t)k, 2);
            m_indices[k] = i;
        }
    }
    m_progressLast = -1;
    for (int k = 2; k < count; k += 3)
    {
        Report("nqMeshInfo.AddFace()", k, count);
        int a = m_indices[k - 2], b = m_indices[k - 1], c = m_indices[k];
        // Indices are non-negative here, so only repeats and the upper bound are checked; a
        // trailing group of fewer than three indices is never read.
        if (a == b || b == c || a == c || a >= m_vertexCount || b >= m_vertexCount || c >= m_vertexCount)
        {
            nqLog(NQ_LOG_ERROR, "nqMeshInfo.AddFace(%d) Face not Valid!", k / 3);
            continue;
        }
        AddFaceAt(a, b, c);
    }
}

void nqMeshInfo::AddFaceAt(int a, int b, int c)
{
    AddFace(m_vertices[a], m_vertices[b], m_vertices[c]);
}

nqMITri* nqMeshInfo::AddFace(nqMIVertex* a, nqMIVertex* b, nqMIVertex* c)
{
    if (!a || !b || !c || a == b || b == c || a == c) return nullptr;
    nqMITri* t = new nqMITri;
    // Removed triangles stay in m_triangles, so this position stays valid.
    t->m_index = m_triangles.Num();
    t->m_v[0] = a;
    t->m_v[1] = b;
    t->m_v[2] = c;
    t->Update();
    m_triangles.Add(t);
    for (int k = 0; k < 3; k++)
    {
        nqMIVertex* v = t->m_v[k];
        AddOnce(v->m_triangles, t);
        for (int o = 0; o < 3; o++)
            if (o != k) AddOnce(v->m_neighbours, t->m_v[o]);
    }
    if (m_options & NQ_MI_EDGES)
    {
        // Edge s joins corners kEnds[s]: m_e[0] is v0-v1, m_e[1] is v0-v2, m_e[2] is v1-v2.
        static const int kEnds[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (int s = 0; s < 3; s++)
        {
            nqMIVertex* p = t->m_v[kEnds[s][0]];
            nqMIVertex* q = t->m_v[kEnds[s][1]];
            nqMIEdge* e = nullptr;
            // Lookup through p's edges lets every face over the same two vertices share one edge,
            // whatever their order.
            for (nqMIEdge* x : p->m_edges)
                if (x->Joins(p, q)) e = x;
            if (!e)
            {
                e = new nqMIEdge;
                // Ends are stored lower vertex index first.
                bool pFirst = p->m_index < q->m_index;
                e->m_v[0] = pFirst ? p : q;
                e->m_v[1] = pFirst ? q : p;
                float d[3] = {p->m_pos[0] - q->m_pos[0], p->m_pos[1] - q->m_pos[1], p->m_pos[2] - q->m_pos[2]};
                e->m_length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                m_edges.Add(e);
                p->m_edges.Add(e);
                q->m_edges.Add(e);
            }
            e->AddTriangle(t);
            t->m_e[s] = e;
        }
    }
    return t;
}

void nqMeshInfo::FindNear(float distance)
{
    for (nqMIVertex* v : m_vertices)
        v->m_near.Free();
    // A negative or NaN distance leaves every near list empty.
    if (!(distance >= 0)) return;
    // Sweep along x: only vertices within `distance` in x can be near.
    std::vector<int> byX;
    for (int i = 0; i < m_vertices.Num(); i++)
        if (Finite3(m_vertices[i]->m_pos)) byX.push_back(i);
    std::sort(byX.begin(), byX.end(), [&](int a, int b) {
        float xa = m_vertices[a]->m_pos[0], xb = m_vertices[b]->m_pos[0];
        return xa < xb || (xa == xb && a < b);
    });
    for (size_t s = 0; s < byX.size(); s++)
    {
        nqMIVertex* a = m_vertices[byX[s]];
        for (size_t t = s + 1; t < byX.size(); t++)
        {
            nqMIVertex* b = m_vertices[byX[t]];
            // Sorted by x, so once the x gap alone exceeds distance no later vertex can be near.
            // Example: distance 0.1 and a at x = 1.0 stop at the first b above 1.1.
            if (b->m_pos[0] - a->m_pos[0] > distance) break;
            if (!a->IsNear(b, distance)) continue;
            // Each pair is found once, from its lower-x side, and entered in both lists.
            a->m_near.Add(b);
            b->m_near.Add(a);
        }
    }
    for (nqMIVertex* v : m_vertices)
        std::sort(v->m_near.begin(), v->m_near.end(),
                  [](const nqMIVertex* a, const nqMIVertex* b) { return a->m_index < b->m_index; });
}

void nqMeshInfo::RemoveTriangle(nqMITri* t)
{
    // Removal only sets a flag and unlinks the triangle from its vertices and edges; it stays in
    // m_triangles with its corners, and a second call does nothing.
    if (!t || t->m_removed) return;
    t->m_removed = 1;
    for (nqMIVertex* v : t->m_v)
        if (v) v->m_triangles.Remove(t);
    for (nqMIEdge* e : t->m_e)
    {
        if (!e) continue;
        if (e->m_t[1] == t) e->m_t[1] = nullptr;
        // Moves any remaining triangle into slot 0.
        if (e->m_t[0] == t)
        {
            e->m_t[0] = e->m_t[1];
            e->m_t[1] = nullptr;
        }
        e->m_single = e->m_t[1] ? 0 : 1;
    }
}

void nqMeshInfo::RemoveEdgeTriangles(nqMIEdge* e)
{
    if (!e) return;
    // Both slots are read first because removing t0 moves t1 into slot 0.
    nqMITri* t0 = e->m_t[0];
    nqMITri* t1 = e->m_t[1];
    RemoveTriangle(t0);
    RemoveTriangle(t1);
}

void nqMeshInfo::CollapseVertex(nqMIVertex* from, nqMIVertex* to)
{
    if (!from || !to || from == to) return;
    // Runs backwards because RemoveTriangle deletes from from->m_triangles. Triangles holding both
    // from and to would repeat a corner after the merge, so they go first.
    for (int i = from->m_triangles.Num() - 1; i >= 0; i--)
    {
        nqMITri* t = from->m_triangles[i];
        if (t->IndexOf(to) >= 0) RemoveTriangle(t);
    }
    for (nqMIVertex* n : from->m_neighbours)
        if (n != to) n->m_neighbours.Remove(from), AddOnce(n->m_neighbours, to);
    to->m_neighbours.Remove(from);
    to->Merge(from);
}

void nqMeshInfo::DistinctTriangles(nq::List<nqMITri*>& out) const
{
    out.Free();
    // Key is the sorted corner indices, so faces over the same three vertices match in any order
    // or winding; removed triangles are skipped.
    std::vector<std::pair<std::array<int, 3>, int>> keys;
    for (int i = 0; i < m_triangles.Num(); i++)
    {
        const nqMITri* t = m_triangles[i];
        if (t->m_removed) continue;
        std::array<int, 3> k = {t->m_v[0]->m_index, t->m_v[1]->m_index, t->m_v[2]->m_index};
        std::sort(k.begin(), k.end());
        keys.push_back({k, i});
    }
    // The stable sort keeps the lowest list position first among equal keys, and only that one is
    // output. Example: (0,1,2) at 4 and (2,1,0) at 9 keep only 4.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> first;
    for (size_t i = 0; i < keys.size(); i++)
        if (i == 0 || keys[i].first != keys[i - 1].first) first.push_back(keys[i].second);
    std::sort(first.begin(), first.end());
    for (int i : first)
        out.Add(m_triangles[i]);
}

void nqMeshInfo::GroupNear(std::vector<int>& group) const
{
    int n = m_vertices.Num();
    group.resize((size_t)n);
    std::iota(group.begin(), group.end(), 0);
    auto find = [&](int i) {
        while (group[i] != i)
            i = group[i] = group[group[i]];
        return i;
    };
    for (int i = 0; i < n; i++)
        for (const nqMIVertex* p : m_vertices[i]->m_near)
        {
            int a = find(i), b = find(p->m_index);
            // The larger root points to the smaller, so each group's root is its smallest index.
            // Example: 0 near 3 and 3 near 5 give group 0 for all three.
            if (a != b) group[std::max(a, b)] = std::min(a, b);
        }
    for (int i = 0; i < n; i++)
        group[i] = find(i);
}

// ---- [SECTION] optimiser ---------------------------------------------------
namespace
{
// Mixes n bytes in 8-byte words, zero-padding the last one, with the length folded into the start
// value.
uint64_t HashBytes(const uint8_t* p, int n)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (uint64_t)n;
    for (int i = 0; i < n; i += 8)
    {
        uint64_t w = 0;
        memcpy(&w, p + i, (size_t)std::min(8, n - i));
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}
} // namespace

bool nqMeshInfoOptimize::CreateMeshInfo(nqMeshBase* buffer, float distance)
{
    nqLog(NQ_LOG_PROGRESS, "nqMeshInfo.CreateMeshInfo()");
    Clear();
    m_faces.clear();
    m_bytes.clear();
    m_renumber.clear();
    m_keptCount = 0;
    m_read = false;
    if (!buffer) return false;
    m_format = buffer->m_format;
    m_stride = buffer->m_stride;
    uint8_t* vertices = nullptr;
    void* indices = nullptr;
    buffer->Lock((void**)&vertices, &indices);
    if (vertices)
    {
        m_vertexCount = buffer->m_vertexCount;
        m_read = true;
    }
    else
    {
        // No vertices at all is readable too: every face then goes.
        m_vertexCount = 0;
        // m_read is what Optimize needs: readable vertices, or a buffer that has none.
        m_read = buffer->m_vertexCount == 0;
    }
    if (indices)
    {
        m_faces.reserve((size_t)buffer->m_indexCount);
        AddIndices(indices, buffer->m_indexCount, buffer->m_indexSize);
    }
    // Runs before Unlock because Weld reads the vertex bytes in place.
    if (m_vertexCount > 0) Weld(vertices, distance);
    buffer->Unlock();
    return m_read;
}

void nqMeshInfoOptimize::Weld(const uint8_t* vertices, float distance)
{
    // Identical bytes mean the same position; only finite positions are at
    // any distance from each other. The table holds kept vertices, each
    // slot the upper half of its hash beside its number + 1 (0: empty), and
    // doubles before it is half full.
    int n = m_vertexCount;
    size_t stride = (size_t)m_stride;
    m_renumber.resize((size_t)n);
    m_bytes.reserve(stride * (size_t)n);
    // distance works only as a switch: any value at or above 0 enables byte welding, and a stride
    // under 12 disables it.
    bool weld = distance >= 0 && m_stride >= 12;
    std::vector<uint64_t> table(weld ? 1024 : 0, 0);
    size_t mask = table.size() - 1;
    for (int i = 0; i < n; i++)
    {
        const uint8_t* v = vertices + (size_t)i * stride;
        float p[3];
        if (weld) memcpy(p, v, 12);
        if (!weld || !Finite3(p))
        {
            m_renumber[(size_t)i] = m_keptCount++;
            m_bytes.insert(m_bytes.end(), v, v + stride);
            continue;
        }
        uint64_t h = HashBytes(v, m_stride);
        // The upper 32 bits filter slots before the byte compare; the low bits pick the start
        // slot.
        uint64_t tag = h & 0xFFFFFFFF00000000ull;
        size_t at = (size_t)h & mask;
        int same = -1;
        // Linear probing ends at the first empty slot, which is where a new vertex goes.
        for (; table[at]; at = (at + 1) & mask)
        {
            uint64_t slot = table[at];
            int k = (int)(uint32_t)slot - 1;
            if ((slot & 0xFFFFFFFF00000000ull) == tag && !memcmp(v, m_bytes.data() + (size_t)k * stride, stride))
            {
                same = k;
                break;
            }
        }
        if (same < 0)
        {
            same = m_keptCount++;
            m_bytes.insert(m_bytes.end(), v, v + stride);
            table[at] = tag | (uint32_t)(same + 1);
            // Grows once more than half the slots are used: 1024 slots become 2048 on the 513th
            // kept vertex. The mask must follow the new size.
            if ((size_t)m_keptCount * 2 > table.size()) GrowTable(table);
            mask = table.size() - 1;
        }
        // Kept numbers follow first appearance, so every original index maps to its first
        // identical vertex.
        m_renumber[(size_t)i] = same;
        Report("nqMeshInfo.CheckRepeatVertex()", i, n);
    }
}

void nqMeshInfoOptimize::GrowTable(std::vector<uint64_t>& table) const
{
    // Doubling keeps a power-of-two size, so masking still works; each hash is recomputed from the
    // kept bytes and the slot is copied unchanged.
    std::vector<uint64_t> grown(table.size() * 2, 0);
    size_t mask = grown.size() - 1;
    for (uint64_t slot : table)
    {
        if (!slot) continue;
        int k = (int)(uint32_t)slot - 1;
        size_t at = (size_t)HashBytes(m_bytes.data() + (size_t)k * m_stride, m_stride) & mask;
        while (grown[at])
            at = (at + 1) & mask;
        grown[at] = slot;
    }
    table.swap(grown);
}

void nqMeshInfoOptimize::AddFaceAt(int a, int b, int c)
{
    m_faces.push_back(a);
    m_faces.push_back(b);
    m_faces.push_back(c);
}

bool nqMeshInfoOptimize::Optimize(nqMeshBase* buffer)
{
    nqLog(NQ_LOG_PROGRESS, "nqMeshInfo.Optimize()");
    if (!buffer || !m_read) return false;
    bool merged = m_keptCount < m_vertexCount;
    int faces = (int)(m_faces.size() / 3);
    // Nothing to change without merges and without indices; faces that
    // were dropped as invalid must leave even when none is valid.
    if (!merged && faces == 0 && m_indices.Num() == 0) return true;
    // Rebuilds the buffer with the kept vertices and only the faces that passed the checks.
    buffer->Create(m_format, m_keptCount, 3 * faces);
    uint8_t* vertices = nullptr;
    void* indices = nullptr;
    buffer->Lock((void**)&vertices, &indices);
    if (vertices && !m_bytes.empty()) memcpy(vertices, m_bytes.data(), m_bytes.size());
    if (indices)
    {
        bool wide = buffer->m_indexSize == 4;
        for (size_t j = 0; j < m_faces.size(); j++)
        {
            if (j % 3 == 0) Report("nqMeshInfo.CheckRepeatFace()", (int64_t)(j / 3), faces);
            // Each index is mapped through the weld renumbering; the faces stay in their original
            // order.
            int index = m_renumber[(size_t)m_faces[j]];
            if (index >= m_keptCount) nqLog(NQ_LOG_ERROR, "nqMeshInfo.Optimize Error!");
            if (wide)
            {
                uint32_t v = (uint32_t)index;
                memcpy((uint8_t*)indices + 4 * j, &v, 4);
            }
            else
            {
                uint16_t v = (uint16_t)index;
                memcpy((uint8_t*)indices + 2 * j, &v, 2);
            }
        }
    }
    buffer->Unlock();
    return true;
}
