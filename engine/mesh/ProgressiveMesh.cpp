// Progressive mesh: quadric collapse costs, the collapse loop and the
// level query. Lists keep the order that decides ties (neighbours, the
// cost heap); everything else is found through marks and flat arrays so
// that a build grows like n log n rather than n².
#include "engine/mesh/ProgressiveMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "engine/core/Log.h"

// ---- [SECTION] quadric -----------------------------------------------------
nqMxQuadric3::nqMxQuadric3(float a, float b, float c, float d)
{
    double A = a, B = b, C = c, D = d;
    m[0] = A * A;
    m[1] = A * B;
    m[2] = A * C;
    m[3] = 2 * A * D;
    m[4] = B * B;
    m[5] = B * C;
    m[6] = 2 * B * D;
    m[7] = C * C;
    m[8] = 2 * C * D;
    m[9] = D * D;
}

void nqMxQuadric3::Add(const nqMxQuadric3& other)
{
    for (int i = 0; i < 10; i++)
        m[i] += other.m[i];
}

void nqMxQuadric3::Scale(float s)
{
    for (int i = 0; i < 10; i++)
        m[i] *= s;
}

float nqMxQuadric3::Evaluate(const float p[3]) const
{
    double x = p[0], y = p[1], z = p[2];
    return (float)(m[0] * x * x + 2 * m[1] * x * y + 2 * m[2] * x * z + m[3] * x + m[4] * y * y +
                   2 * m[5] * y * z + m[6] * y + m[7] * z * z + m[8] * z + m[9]);
}

// ---- [SECTION] collapse arithmetic -----------------------------------------
namespace
{
inline void Sub(const float* a, const float* b, float* out)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}
inline void Cross(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void NormaliseNonZero(float* n)
{
    float len = std::sqrt(Dot(n, n));
    if (len != 0)
    {
        n[0] /= len;
        n[1] /= len;
        n[2] /= len;
    }
}
inline bool SamePosition(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
} // namespace

void nqPM::FaceNormal(const float* p0, const float* p1, const float* p2, float* n)
{
    float e1[3], e2[3];
    Sub(p1, p0, e1);
    Sub(p2, p1, e2);
    Cross(e1, e2, n);
    NormaliseNonZero(n);
}

float nqPM::FaceWeight(const float* p0, const float* p1, const float* p2, const float* n)
{
    float e[3], side[3], up[3];
    Sub(p1, p0, e);
    Cross(e, n, side);
    Sub(p2, p0, up);
    return std::fabs(0.5f * std::sqrt(Dot(e, e)) * Dot(side, up));
}

nqMxQuadric3 nqPM::FaceQuadric(const float* p0, const float* p1, const float* p2, const float* n, float weight)
{
    nqMxQuadric3 q(n[0], n[1], n[2], -Dot(n, p1));
    q.Scale(weight);
    return q;
}

nqMxQuadric3 nqPM::OpenEdgeQuadric(const float* a, const float* b, const float* n)
{
    float e[3], p[3];
    Sub(b, a, e);
    Cross(n, e, p);
    NormaliseNonZero(p);
    nqMxQuadric3 q(p[0], p[1], p[2], -Dot(p, b));
    q.Scale(Dot(e, e));
    return q;
}

nqPM::FoldPlane nqPM::MakeFoldPlane(const float* const c[3], const float* n, const float* u)
{
    // The first two corners away from u span the edge that stays put.
    static const float kOrigin[3] = {0, 0, 0};
    const float* ends[2] = {kOrigin, kOrigin};
    int found = 0;
    for (int k = 0; k < 3 && found < 2; k++)
        if (!SamePosition(c[k], u)) ends[found++] = c[k];
    float e[3];
    FoldPlane plane;
    Sub(ends[1], ends[0], e);
    Cross(e, n, plane.p);
    plane.g = -Dot(plane.p, ends[0]);
    return plane;
}

bool nqPM::FoldsOver(const float* const c[3], const float* n, const float* u, const float* v)
{
    FoldPlane plane = MakeFoldPlane(c, n, u);
    return plane.Side(u) * plane.Side(v) < 0;
}

float nqPM::DistanceTerm(const float* centroid, const float* u)
{
    float d[3];
    Sub(centroid, u, d);
    return std::sqrt(Dot(d, d)) + 1.0f;
}

// ---- [SECTION] filling -----------------------------------------------------
namespace
{
thread_local const std::atomic<bool>* t_cancel = nullptr;
} // namespace

void nqPM::SetCancelFlag(const std::atomic<bool>* flag) { t_cancel = flag; }

nqProgressiveMesh::nqProgressiveMesh() : m_cancel(t_cancel) {}

bool nqProgressiveMesh::CheckCancel()
{
    if (m_cancel && m_cancel->load(std::memory_order_relaxed)) m_cancelled = true;
    return m_cancelled;
}

void nqProgressiveMesh::Allot(nqMRMLinks& l, uint8_t& shift, int slots)
{
    shift = 2;
    while (((size_t)1 << shift) < (size_t)slots)
        shift++;
    std::vector<uint32_t>& spare = m_spare[shift];
    if (!spare.empty())
    {
        l.at = spare.back();
        spare.pop_back();
    }
    else
    {
        size_t size = (size_t)1 << shift;
        if (size > kPageMask + 1)
        {
            m_pages.emplace_back(new int[size]);
            m_pageUsed = m_pageSlots; // the next block starts a page
        }
        else if (m_pages.empty() || m_pageUsed + size > m_pageSlots)
        {
            // Pages grow from kFirstPage slots to the largest: a small mesh
            // takes kilobytes, not a megabyte it never touches.
            m_pageSlots = m_pageSlots ? std::min<uint32_t>(m_pageSlots * 2, kPageMask + 1) : kFirstPage;
            while (m_pageSlots < size)
                m_pageSlots *= 2;
            m_pages.emplace_back(new int[m_pageSlots]);
            m_pageUsed = 0;
        }
        l.at = (uint32_t)(m_pages.size() - 1) << kPageShift | (size > kPageMask + 1 ? 0 : m_pageUsed);
        if (size <= kPageMask + 1) m_pageUsed += (uint32_t)size;
    }
    l.count = 0;
}

void nqProgressiveMesh::Release(nqMRMLinks& l, uint8_t& shift)
{
    if (shift) m_spare[shift].push_back(l.at);
    l = nqMRMLinks();
    shift = 0;
}

void nqProgressiveMesh::Push(nqMRMLinks& l, uint8_t& shift, int value)
{
    if (shift == 0 || l.count == (1u << shift))
    {
        nqMRMLinks bigger;
        uint8_t biggerShift;
        Allot(bigger, biggerShift, l.count < 2 ? 4 : (int)l.count * 2);
        if (l.count) memcpy(Items(bigger), Items(l), l.count * sizeof(int));
        bigger.count = l.count;
        Release(l, shift);
        l = bigger;
        shift = biggerShift;
    }
    Items(l)[l.count++] = value;
}

bool nqProgressiveMesh::Has(const int* items, uint32_t count, int value)
{
    for (uint32_t i = 0; i < count; i++)
        if (items[i] == value) return true;
    return false;
}

void nqProgressiveMesh::Report(int64_t done, int64_t total, int from, int to, int& last)
{
    if (!m_progress || total <= 0) return;
    int percent = from + (int)((to - from) * done / total);
    if (percent == last) return;
    last = percent;
    m_progress(m_progressText.Text() ? m_progressText.Text() : "", percent);
}

void nqProgressiveMesh::AddVertices(const void* positions, int count, int stride)
{
    const uint8_t* bytes = (const uint8_t*)positions;
    if (!bytes || count <= 0) return;
    size_t base = m_vertices.size();
    m_vertices.resize(base + (size_t)count);
    m_positions.resize(m_vertices.size() * 3);
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < count; i++)
    {
        float* p = &m_positions[(base + i) * 3];
        memcpy(p, bytes + (size_t)i * stride, 12);
        for (int a = 0; a < 3; a++)
            sum[a] += p[a];
    }
    // The mean over every vertex added so far.
    if (base > 0)
    {
        for (size_t i = 0; i < base; i++)
            for (int a = 0; a < 3; a++)
                sum[a] += m_positions[i * 3 + a];
    }
    for (int a = 0; a < 3; a++)
        m_centroid[a] = (float)(sum[a] / (double)m_vertices.size());
}

void nqProgressiveMesh::AddFaces(const void* indices, int indexCount, int indexSize)
{
    if (!indices || indexCount <= 0) return;
    m_sourceIndices.Resize(indexCount);
    for (int k = 0; k < indexCount; k++)
    {
        if (indexSize == 4)
        {
            uint32_t i;
            memcpy(&i, (const uint8_t*)indices + 4 * (size_t)k, 4);
            m_sourceIndices[k] = (int)(i > 0x7FFFFFFFu ? 0x7FFFFFFFu : i);
        }
        else
        {
            uint16_t i;
            memcpy(&i, (const uint8_t*)indices + 2 * (size_t)k, 2);
            m_sourceIndices[k] = i;
        }
    }
    int last = -1;
    int vertexCount = (int)m_vertices.size();
    // Room for every face a vertex is named in, and as many neighbours (one
    // more at an open edge), so that the lists are not regrown face by face;
    // each vertex's two lists side by side, in vertex order.
    std::vector<int> uses((size_t)vertexCount, 0);
    for (int k = 0; k < indexCount / 3 * 3; k++)
        if ((unsigned)m_sourceIndices[k] < (unsigned)vertexCount) uses[m_sourceIndices[k]]++;
    for (int i = 0; i < vertexCount; i++)
    {
        nqMRMVertex& v = m_vertices[i];
        if (!uses[i] || v.neighbourShift || v.triangleShift) continue;
        Allot(v.neighbours, v.neighbourShift, uses[i] + 1);
        Allot(v.triangles, v.triangleShift, uses[i]);
    }
    std::vector<int>().swap(uses);
    m_triangles.reserve(m_triangles.size() + indexCount / 3);
    for (int k = 2; k < indexCount; k += 3)
    {
        if ((k & 0xFFFF) == 2 && CheckCancel()) return;
        Report(k, indexCount, 0, 10, last);
        int a = m_sourceIndices[k - 2], b = m_sourceIndices[k - 1], c = m_sourceIndices[k];
        if (a < vertexCount && b < vertexCount && c < vertexCount)
            AddTriangle(a, b, c);
        else
            nqLog(NQ_LOG_PROGRESS, "AddFace Error!");
    }
}

void nqProgressiveMesh::AddTriangle(int p0, int p1, int p2)
{
    int n = (int)m_vertices.size();
    if (p0 < 0 || p1 < 0 || p2 < 0 || p0 >= n || p1 >= n || p2 >= n) return;
    if (p0 == p1 || p1 == p2 || p0 == p2) return;
    nqMRMTriangle t;
    t.v[0] = p0;
    t.v[1] = p1;
    t.v[2] = p2;
    int index = (int)m_triangles.size();
    const float* a = Pos(p0);
    const float* b = Pos(p1);
    const float* c = Pos(p2);
    float normal[3];
    nqPM::FaceNormal(a, b, c, normal);
    float weight = nqPM::FaceWeight(a, b, c, normal);
    nqMxQuadric3 q = nqPM::FaceQuadric(a, b, c, normal, weight);
    for (int k = 0; k < 3; k++)
    {
        nqMRMVertex& v = m_vertices[t.v[k]];
        v.quadric.Add(q);
        Push(v.triangles, v.triangleShift, index);
        for (int o = 0; o < 3; o++)
            if (o != k && !Has(Items(v.neighbours), v.neighbours.count, t.v[o])) Push(v.neighbours, v.neighbourShift, t.v[o]);
    }
    m_triangles.push_back(t);
}

// ---- [SECTION] build -------------------------------------------------------
void nqProgressiveMesh::PrepareDiscontinuities()
{
    nqLog(NQ_LOG_PROGRESS, "nqProgressMesh.PrepareDiscontinuities()");
    // For each vertex a, count the faces it shares with each neighbour: a
    // pair on one face only is an open edge. The pair (a, b) of a face is
    // judged at a.
    static const int kPair[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    int n = (int)m_vertices.size();
    std::vector<int> shared((size_t)n, 0);
    std::vector<uint8_t> open(m_triangles.size() * 3, 0);
    for (int a = 0; a < n; a++)
    {
        nqMRMVertex& va = m_vertices[a];
        const int* faces = Items(va.triangles);
        for (uint32_t i = 0; i < va.triangles.count; i++)
            for (int k = 0; k < 3; k++)
                if (m_triangles[faces[i]].v[k] != a) shared[m_triangles[faces[i]].v[k]]++;
        for (uint32_t i = 0; i < va.triangles.count; i++)
        {
            int t = faces[i];
            const nqMRMTriangle& tri = m_triangles[t];
            for (int s = 0; s < 3; s++)
                if (tri.v[kPair[s][0]] == a) open[(size_t)t * 3 + s] = shared[tri.v[kPair[s][1]]] < 2;
        }
        va.openEdges = 0;
        const int* around = Items(va.neighbours);
        for (uint32_t i = 0; i < va.neighbours.count; i++)
        {
            if (shared[around[i]] == 1) va.openEdges++;
            shared[around[i]] = 0;
        }
    }
    // Planes in face order, each pair adding to a, then b.
    for (size_t t = 0; t < m_triangles.size(); t++)
    {
        const nqMRMTriangle& tri = m_triangles[t];
        for (int s = 0; s < 3; s++)
        {
            if (!open[t * 3 + s]) continue;
            int a = tri.v[kPair[s][0]], b = tri.v[kPair[s][1]];
            float normal[3];
            Normal(tri, normal);
            nqMxQuadric3 q = nqPM::OpenEdgeQuadric(Pos(a), Pos(b), normal);
            m_vertices[a].quadric.Add(q);
            m_vertices[b].quadric.Add(q);
        }
    }
}

void nqProgressiveMesh::Normal(const nqMRMTriangle& t, float* n) const
{
    nqPM::FaceNormal(Pos(t.v[0]), Pos(t.v[1]), Pos(t.v[2]), n);
}

bool nqProgressiveMesh::FoldsOverAt(int u, int v, defPricing& s) const
{
    // A face's plane is made the first time a move asks for it: faces that
    // hold v are passed, and the first face that folds ends the test.
    const float* vp = Pos(v);
    for (defFoldFace& f : s.folds)
    {
        if (f.v[0] == v || f.v[1] == v || f.v[2] == v) continue;
        if (!f.ready)
        {
            const float* c[3] = {Pos(f.v[0]), Pos(f.v[1]), Pos(f.v[2])};
            float normal[3];
            nqPM::FaceNormal(c[0], c[1], c[2], normal);
            f.plane = nqPM::MakeFoldPlane(c, normal, Pos(u));
            f.sideOfU = f.plane.Side(Pos(u));
            f.ready = true;
        }
        if (f.sideOfU * f.plane.Side(vp) < 0) return true;
    }
    return false;
}

float nqProgressiveMesh::ComputeEdgeCostAtVertex(int u, defPricing& s, int& target) const
{
    // The cost is the smallest of the neighbours' weighted costs, the first
    // neighbour in list order winning a tie; a cost not below FLT_MAX never
    // wins. A move's cost is its quadric cost, or kFoldCost when the face
    // test fails, and weighting keeps the order, so it is never below the
    // weighted smaller of the two: moves are tested cheapest bound first,
    // and once a bound exceeds the best cost no later move can win.
    const nqMRMVertex& U = m_vertices[u];
    target = -1;
    if (U.neighbours.count == 0) return nqPM::kLoneCost;
    float d = nqPM::DistanceTerm(m_centroid, Pos(u));
    const int* around = Items(U.neighbours);
    uint32_t count = U.neighbours.count;
    s.moves.resize(count);
    bool orderable = true;
    for (uint32_t i = 0; i < count; i++)
    {
        int v = around[i];
        nqMxQuadric3 q = U.quadric;
        q.Add(m_vertices[v].quadric);
        defMove& m = s.moves[i];
        m.quadricCost = q.Evaluate(Pos(v));
        m.lower = nqPM::WeightCost(m.quadricCost < nqPM::kFoldCost ? m.quadricCost : nqPM::kFoldCost, d, U.openEdges);
        m.tested = false;
        if (std::isnan(m.lower)) orderable = false;
    }
    s.folds.clear();
    const int* faces = Items(U.triangles);
    for (uint32_t i = 0; i < U.triangles.count; i++)
    {
        defFoldFace f;
        memcpy(f.v, m_triangles[faces[i]].v, sizeof(f.v));
        f.ready = false;
        s.folds.push_back(f);
    }
    auto costOf = [&](uint32_t i) {
        float edgeCost = FoldsOverAt(u, around[i], s) ? nqPM::kFoldCost : s.moves[i].quadricCost;
        return nqPM::WeightCost(edgeCost, d, U.openEdges);
    };
    float best = FLT_MAX;
    if (!orderable || count > 32)
    {
        // In list order, passing moves whose bound cannot beat the best.
        for (uint32_t i = 0; i < count; i++)
        {
            if (!(s.moves[i].lower < best)) continue;
            float c = costOf(i);
            if (c < best)
            {
                best = c;
                target = around[i];
            }
        }
        return best;
    }
    int bestAt = -1;
    while (true)
    {
        int next = -1;
        for (uint32_t i = 0; i < count; i++)
            if (!s.moves[i].tested && (next < 0 || s.moves[i].lower < s.moves[(size_t)next].lower)) next = (int)i;
        if (next < 0) break;
        defMove& m = s.moves[(size_t)next];
        if (!(m.lower < FLT_MAX) || (bestAt >= 0 && m.lower > best)) break;
        m.tested = true;
        float c = costOf((uint32_t)next);
        if (c < FLT_MAX && (bestAt < 0 || c < best || (c == best && next < bestAt)))
        {
            best = c;
            bestAt = next;
        }
    }
    if (bestAt >= 0) target = around[bestAt];
    return best;
}

namespace
{
// Heap order as one integer: the cost's bits made to sort as the numbers
// do (-0 as 0, every NaN after all numbers) above the insertion number,
// which breaks ties.
uint64_t HeapKey(float cost, uint32_t seq)
{
    uint32_t bits = 0xFFFFFFFFu;
    if (!std::isnan(cost))
    {
        if (cost == 0) cost = 0;
        memcpy(&bits, &cost, 4);
        bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    }
    return (uint64_t)bits << 32 | seq;
}
} // namespace

void nqProgressiveMesh::HeapPlace(size_t at, const defHeapEntry& e)
{
    m_heap[at] = e;
    m_heapAt[(size_t)e.vertex] = (int)at;
}

void nqProgressiveMesh::HeapUp(size_t at)
{
    defHeapEntry e = m_heap[at];
    while (at > 0)
    {
        size_t parent = (at - 1) / kHeapArity;
        if (m_heap[parent].key <= e.key) break;
        HeapPlace(at, m_heap[parent]);
        at = parent;
    }
    HeapPlace(at, e);
}

void nqProgressiveMesh::HeapDown(size_t at)
{
    defHeapEntry e = m_heap[at];
    size_t size = m_heap.size();
    while (true)
    {
        size_t first = kHeapArity * at + 1;
        if (first >= size) break;
        size_t end = std::min(size, first + kHeapArity), child = first;
        for (size_t c = first + 1; c < end; c++)
            if (m_heap[c].key < m_heap[child].key) child = c;
        if (e.key <= m_heap[child].key) break;
        HeapPlace(at, m_heap[child]);
        at = child;
    }
    HeapPlace(at, e);
}

void nqProgressiveMesh::AddGreat(int u, float cost, int target)
{
    // A vertex already queued moves to its new place.
    defHeapEntry e{HeapKey(cost, ++m_seq), u, target};
    int at = m_heapAt[(size_t)u];
    if (at < 0)
    {
        m_heap.push_back(e);
        HeapUp(m_heap.size() - 1);
        return;
    }
    uint64_t before = m_heap[(size_t)at].key;
    m_heap[(size_t)at].key = e.key;
    m_heap[(size_t)at].target = target;
    if (e.key < before)
        HeapUp((size_t)at);
    else
        HeapDown((size_t)at);
}

void nqProgressiveMesh::Price(int u)
{
    int target;
    float cost = ComputeEdgeCostAtVertex(u, m_pricing, target);
    AddGreat(u, cost, target);
}

int nqProgressiveMesh::PopCheapest(int& target)
{
    if (m_heap.empty()) return -1;
    int u = m_heap[0].vertex;
    target = m_heap[0].target;
    defHeapEntry last = m_heap.back();
    m_heap.pop_back();
    if (!m_heap.empty())
    {
        HeapPlace(0, last);
        HeapDown(0);
    }
    m_heapAt[(size_t)u] = -1;
    return u;
}

void nqProgressiveMesh::RemoveFace(int t, int corner)
{
    nqMRMLinks& list = m_vertices[corner].triangles;
    int* items = Items(list);
    for (uint32_t i = 0; i < list.count; i++)
        if (items[i] == t)
        {
            items[i] = items[--list.count];
            return;
        }
}

void nqProgressiveMesh::PrefetchRepricing(int u) const
{
    // A collapse prices u's neighbours again, reading their lists, the
    // quadrics of their neighbours and their faces: asking for each layer
    // of that at once lets the cache misses overlap instead of coming one
    // after the other.
    const nqMRMLinks& l = m_vertices[u].neighbours;
    const int* around = Items(l);
    for (uint32_t i = 0; i < l.count; i++)
        __builtin_prefetch(&m_vertices[around[i]]);
    for (uint32_t i = 0; i < l.count; i++)
    {
        const nqMRMVertex& Q = m_vertices[around[i]];
        __builtin_prefetch(Items(Q.neighbours));
        __builtin_prefetch(Items(Q.triangles));
    }
    for (uint32_t i = 0; i < l.count; i++)
    {
        const nqMRMVertex& Q = m_vertices[around[i]];
        const int* next = Items(Q.neighbours);
        for (uint32_t j = 0; j < Q.neighbours.count; j++)
        {
            const char* at = (const char*)&m_vertices[next[j]].quadric;
            __builtin_prefetch(at);
            __builtin_prefetch(at + 64);
        }
        const int* faces = Items(Q.triangles);
        for (uint32_t j = 0; j < Q.triangles.count; j++)
            __builtin_prefetch(&m_triangles[faces[j]]);
    }
}

void nqProgressiveMesh::Collapse(int u, int v)
{
    PrefetchRepricing(u);
    nqMRMVertex& U = m_vertices[u];
    m_around.assign(Items(U.neighbours), Items(U.neighbours) + U.neighbours.count);
    m_faces.assign(Items(U.triangles), Items(U.triangles) + U.triangles.count);
    // Lists still side by side as first laid out, of one size, go back as
    // one block of twice the size: what a list that outgrows its first
    // slots asks for next.
    uint8_t shift = U.neighbourShift;
    if (shift && shift == U.triangleShift && U.triangles.at == U.neighbours.at + (1u << shift) &&
        U.triangles.at >> kPageShift == U.neighbours.at >> kPageShift)
    {
        U.triangleShift = 0;
        U.triangles = nqMRMLinks();
        U.neighbourShift = (uint8_t)(shift + 1);
    }
    Release(U.neighbours, U.neighbourShift);
    Release(U.triangles, U.triangleShift);
    if (v >= 0)
    {
        nqMRMVertex& V = m_vertices[v];
        // Faces holding both ends vanish; the rest move from u to v, and v
        // takes u's quadric once for each face it inherits.
        for (int t : m_faces)
        {
            nqMRMTriangle& tri = m_triangles[t];
            if (tri.v[0] == v || tri.v[1] == v || tri.v[2] == v)
            {
                for (int k = 0; k < 3; k++)
                    if (tri.v[k] != u) RemoveFace(t, tri.v[k]);
                continue;
            }
            for (int k = 0; k < 3; k++)
                if (tri.v[k] == u) tri.v[k] = v;
            V.quadric.Add(U.quadric);
            Push(V.triangles, V.triangleShift, t);
        }
    }
    for (int q : m_around)
    {
        // u leaves q's list, the order of the rest kept.
        nqMRMLinks& list = m_vertices[q].neighbours;
        int* items = Items(list);
        for (uint32_t i = 0; i < list.count; i++)
            if (items[i] == u)
            {
                memmove(items + i, items + i + 1, (list.count - i - 1) * sizeof(int));
                list.count--;
                break;
            }
    }
    if (v >= 0)
    {
        nqMRMVertex& V = m_vertices[v];
        for (int q : m_around)
        {
            if (q == v) continue;
            nqMRMVertex& Q = m_vertices[q];
            if (!Has(Items(Q.neighbours), Q.neighbours.count, v)) Push(Q.neighbours, Q.neighbourShift, v);
            if (!Has(Items(V.neighbours), V.neighbours.count, q)) Push(V.neighbours, V.neighbourShift, q);
        }
    }
    // Every former neighbour is priced again, v included. A vertex removed
    // without a target does the same, so that nobody keeps it as a target.
    for (int q : m_around)
        Price(q);
}

bool nqProgressiveMesh::PriceAll()
{
    // Every vertex priced and queued in vertex order, vertex i as the i-th
    // insertion. A first cost depends on the mesh alone, so the vertices
    // are priced in any order, half of each stretch on a second thread,
    // and the queue is made from the entries at once: its keys are all
    // different, so it gives out the same vertices in the same order as
    // one filled entry by entry.
    int n = (int)m_vertices.size();
    m_heap.assign((size_t)n, defHeapEntry{0, 0, -1});
    m_heapAt.assign((size_t)n, -1);
    auto priceRange = [this](int from, int to, defPricing& s) {
        for (int u = from; u < to; u++)
        {
            int target;
            float cost = ComputeEdgeCostAtVertex(u, s, target);
            m_heap[(size_t)u] = defHeapEntry{HeapKey(cost, (uint32_t)u + 1), u, target};
        }
    };
    bool twoThreads = std::thread::hardware_concurrency() > 1;
    defPricing helperScratch;
    // What the helper throws (running out of memory) is thrown here, once
    // both halves have stopped.
    std::exception_ptr helperFault;
    auto helperRun = [&](int from, int to) {
        try
        {
            priceRange(from, to, helperScratch);
        }
        catch (...)
        {
            helperFault = std::current_exception();
        }
    };
    const int kStretch = 1 << 16;
    for (int from = 0; from < n; from += kStretch)
    {
        if (CheckCancel()) return false;
        int to = std::min(n, from + kStretch);
        int mid = from + (to - from) / 2;
        std::thread helper;
        if (twoThreads && to - from >= 4096)
        {
            try
            {
                helper = std::thread(helperRun, mid, to);
            }
            catch (const std::system_error&) // no thread to be had: all on this one
            {
            }
        }
        try
        {
            priceRange(from, helper.joinable() ? mid : to, m_pricing);
        }
        catch (...)
        {
            if (helper.joinable()) helper.join();
            throw;
        }
        if (helper.joinable()) helper.join();
        if (helperFault) std::rethrow_exception(helperFault);
    }
    m_seq = (uint32_t)n;
    for (int u = 0; u < n; u++)
        m_heapAt[(size_t)u] = u;
    // Down from the last entry's parent; no entry, nothing to order.
    for (size_t at = n > 1 ? ((size_t)n - 2) / kHeapArity + 1 : 0; at-- > 0;)
        HeapDown(at);
    return true;
}

void nqProgressiveMesh::Build()
{
    int n = (int)m_vertices.size();
    if (CheckCancel()) return;
    // The trace names every step of the build; vertices at one position
    // need no step of their own.
    nqLog(NQ_LOG_PROGRESS, "nqProgressMesh.CheckWeldVertex()");
    PrepareDiscontinuities();
    if (CheckCancel()) return;
    nqLog(NQ_LOG_PROGRESS, "nqProgressMesh.ComputeAllEdgeCollapseCosts()");
    if (!PriceAll()) return;
    nqLog(NQ_LOG_PROGRESS, "nqProgressMesh.minList.AddGreat()");
    m_collapseMap.Resize(n);
    m_collapseOrder.Resize(n);
    m_orderToVertex.Resize(n);
    nqLog(NQ_LOG_PROGRESS, "nqProgressMesh.Collapse()");
    int remaining = n, lastCollapsed = -1, last = -1;
    while (remaining > 0)
    {
        if ((remaining & 0x3FF) == 0 && CheckCancel()) return;
        int target;
        int u = PopCheapest(target);
        if (u < 0) break;
        Report(n - remaining, n, 10, 100, last);
        m_orderToVertex[remaining - 1] = u;
        m_collapseOrder[u] = remaining - 1;
        lastCollapsed = u;
        m_collapseMap[u] = target;
        Collapse(u, target);
        remaining--;
    }
    for (int i = 0; i < n; i++)
        if (m_collapseMap[i] == -1) m_collapseMap[i] = lastCollapsed;
    m_heap.clear();
}

int nqProgressiveMesh::GetLOD(int* out, int n) const
{
    int nS = m_collapseOrder.Num();
    int count = m_sourceIndices.Num();
    if (!out) return 0;
    // Where each vertex ends when only the first n survive: a vertex past n
    // follows its collapse map, which always leads to a vertex collapsed
    // later, so one pass in order of importance settles all of them.
    std::vector<int> survivor((size_t)nS, 0);
    if (n > 0)
    {
        for (int place = 0; place < nS; place++)
        {
            int v = m_orderToVertex[place];
            if (place < n)
            {
                survivor[v] = v;
                continue;
            }
            int to = m_collapseMap[v];
            // A map that does not lead to a more important vertex ends at
            // the most important one.
            if (to < 0 || to >= nS || m_collapseOrder[to] >= place) to = m_orderToVertex[0];
            survivor[v] = survivor[to];
        }
    }
    int written = 0;
    for (int k = 2; k < count; k += 3)
    {
        int a = m_sourceIndices[k - 2], b = m_sourceIndices[k - 1], c = m_sourceIndices[k];
        if (a < 0 || b < 0 || c < 0 || a >= nS || b >= nS || c >= nS) continue; // never added
        a = survivor[a];
        b = survivor[b];
        c = survivor[c];
        if (a == b || b == c || a == c) continue;
        out[written++] = a;
        out[written++] = b;
        out[written++] = c;
    }
    return written;
}

void nqProgressiveMesh::Clear()
{
    std::vector<nqMRMVertex>().swap(m_vertices);
    std::vector<float>().swap(m_positions);
    std::vector<nqMRMTriangle>().swap(m_triangles);
    m_pages.clear();
    m_pages.shrink_to_fit();
    m_pageUsed = m_pageSlots = 0;
    for (std::vector<uint32_t>& spare : m_spare)
        std::vector<uint32_t>().swap(spare);
    std::vector<int>().swap(m_around);
    std::vector<int>().swap(m_faces);
    HeapVector().swap(m_heap);
    std::vector<int>().swap(m_heapAt);
    m_pricing = defPricing();
}
