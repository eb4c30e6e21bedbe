// nqProgressiveMesh: orders the vertices of a mesh by repeated vertex
// collapses, cheapest first, then answers which triangles remain when only
// the first n vertices of that order survive. nqMesh::ComputeLOD builds its
// coarser levels from it.
// Cost of moving u onto a neighbour v: the summed plane quadrics of both
// evaluated at v (faces weighted by half their squared edge times height,
// open edges adding a perpendicular plane), 1000000 when the move flips a
// face, times (|centroid - u| + 1) and (10000 b + 1) for b open edges at u.
// The cheapest vertex comes from a heap keyed by (cost, insertion number),
// which takes vertices in exactly the order of a list sorted by cost where
// equal costs keep their insertion order.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/List.h"
#include "engine/core/Str.h"
#include "engine/mesh/Mesh.h"

// The quadric of the plane a x + b y + c z + d = 0: a², ab, ac, 2ad, b², bc,
// 2bd, c², 2cd, d² in doubles.
struct nqMxQuadric3
{
    double m[10] = {};

    nqMxQuadric3() = default;
    nqMxQuadric3(float a, float b, float c, float d);
    void Add(const nqMxQuadric3& other);
    void Scale(float s);
    // a²x² + 2ab xy + 2ac xz + 2ad x + b²y² + 2bc yz + 2bd y + c²z² + 2cd z + d².
    float Evaluate(const float p[3]) const;
};

// ---- [SECTION] collapse arithmetic -----------------------------------------
// Shared by the build below and by anything that must agree with it bit for
// bit. Positions and normals are 3 floats.
namespace nqPM
{
// (p1 - p0) x (p2 - p1), normalised unless its length is 0.
void FaceNormal(const float* p0, const float* p1, const float* p2, float* n);
// |0.5 |p1 - p0| (((p1 - p0) x n) . (p2 - p0))|: half the squared edge
// p0-p1 times the height over it.
float FaceWeight(const float* p0, const float* p1, const float* p2, const float* n);
// The plane quadric of a new face, already scaled by its weight.
nqMxQuadric3 FaceQuadric(const float* p0, const float* p1, const float* p2, const float* n, float weight);
// The plane through b holding the open edge a-b, perpendicular to the face
// of normal n, scaled by |b - a|².
nqMxQuadric3 OpenEdgeQuadric(const float* a, const float* b, const float* n);
// The plane through the edge of a face (corners c[0..2], normal n) that
// stays put when u moves, perpendicular to the face: Side() of a point is
// its signed offset from it.
struct FoldPlane
{
    float p[3];
    float g;
    float Side(const float* x) const { return p[0] * x[0] + p[1] * x[1] + p[2] * x[2] + g; }
};
FoldPlane MakeFoldPlane(const float* const c[3], const float* n, const float* u);
// Whether moving u to v turns a face (corners c[0..2], normal n) over.
bool FoldsOver(const float* const c[3], const float* n, const float* u, const float* v);
// Cost of the face test result or quadric cost `edgeCost`, weighted by the
// distance term d and the open-edge count b.
inline float WeightCost(float edgeCost, float d, int b)
{
    float c = edgeCost * d;
    // Exact in double, so the same float as the int sum wherever that fits,
    // and no overflow past 214,748 open edges at one vertex.
    return c * (float)((double)b * 10000 + 1);
}
// |centroid - u| + 1.
float DistanceTerm(const float* centroid, const float* u);
const float kFoldCost = 1000000.0f;
const float kLoneCost = -0.01f;
// Builds made on the calling thread while it is set stop between steps once
// `*flag` turns true (nqProgressiveMesh::Cancelled then says so); null, as
// every thread starts, never stops them. Lets a caller several layers up
// (nqMesh::ComputeLOD on a worker thread) end a build early.
void SetCancelFlag(const std::atomic<bool>* flag);
} // namespace nqPM

// A list of ints in nqProgressiveMesh's shared store: `count` used of the
// 1 << shift slots from `at` (page number above kPageShift bits, place in
// the page below); the shift is kept beside it in the vertex, 0 while the
// list has no slots.
struct nqMRMLinks
{
    uint32_t at = 0;
    uint32_t count = 0;
};

// A vertex's position is in nqProgressiveMesh::m_positions, where the
// pricing loops find neighbouring positions close together; its lists are
// in the shared store, each vertex's two side by side as first laid out.
struct nqMRMVertex
{
    nqMxQuadric3 quadric;
    nqMRMLinks neighbours; // vertex numbers in order of arrival, no repeats
    nqMRMLinks triangles;  // triangle numbers, no repeats (order carries no meaning)
    int openEdges = 0;     // edges used by one face only, as built
    uint8_t neighbourShift = 0, triangleShift = 0;
};

// A face's normal is nqPM::FaceNormal of its corners as they stand, made
// when asked for rather than kept.
struct nqMRMTriangle
{
    int v[3];
};

class nqProgressiveMesh
{
  public:
    nqProgressiveMesh();
    nq::List<int> m_sourceIndices;
    nq::List<int> m_collapseMap;   // vertex -> the vertex it moved onto
    nq::List<int> m_collapseOrder; // vertex -> its place, 0 = most important
    nq::List<int> m_orderToVertex; // place -> vertex
    std::vector<nqMRMVertex> m_vertices;
    std::vector<float> m_positions; // 3 floats a vertex
    std::vector<nqMRMTriangle> m_triangles;
    float m_centroid[3] = {0, 0, 0};
    NQSTR m_progressText;
    ProgressCallback m_progress = nullptr;

    // One vertex per source vertex, its position the first 12 bytes of each
    // `stride`-spaced vertex.
    void AddVertices(const void* positions, int count, int stride);
    // indexSize 4 reads 32-bit indices, anything else 16-bit. A triangle with
    // an index past the vertices logs "AddFace Error!" and is skipped.
    void AddFaces(const void* indices, int indexCount, int indexSize);
    // Nothing when two corners are the same vertex.
    void AddTriangle(int p0, int p1, int p2);
    // Orders every vertex; fills the collapse map, the order and its inverse.
    // Progress goes from 0 to 10% while faces are added and on to 100% as
    // vertices are ordered. A cancelled build stops early with its order
    // unfinished: only Clear is meaningful after it.
    void Build();
    bool Cancelled() const { return m_cancelled; }
    // Writes the source triangles that remain when the first n vertices of
    // the order survive, every corner moved along the collapse map to a
    // survivor; triangles whose corners meet are dropped. `out` holds as
    // many entries as the source index list; returns the count written.
    int GetLOD(int* out, int n) const;
    void Clear();

    const float* Pos(int v) const { return &m_positions[(size_t)v * 3]; }
    // A vertex whose lists were never given slots (a mesh of no usable
    // triangles has no page at all) has no items.
    const int* Items(const nqMRMLinks& l) const
    {
        size_t page = l.at >> kPageShift;
        return page < m_pages.size() ? m_pages[page].get() + (l.at & kPageMask) : nullptr;
    }

  private:
    // Every vertex's lists in one store of pages, filled in order: a list
    // that outgrows its slots moves to twice as many, taken from the spare
    // blocks of that size (the lists of collapsed vertices and those moved
    // before) or from the end of the store. A block larger than a page has
    // a page of its own.
    static const int kPageShift = 18;
    static const uint32_t kPageMask = (1u << kPageShift) - 1;
    std::vector<std::unique_ptr<int[]>> m_pages;
    uint32_t m_pageUsed = 0;  // slots used in the last page
    uint32_t m_pageSlots = 0; // slots the last page has
    static const uint32_t kFirstPage = 4096;
    std::vector<uint32_t> m_spare[32]; // free blocks by size shift
    int* Items(nqMRMLinks& l) { return const_cast<int*>(static_cast<const nqProgressiveMesh*>(this)->Items(l)); }
    void Allot(nqMRMLinks& l, uint8_t& shift, int slots); // empty, at least `slots` slots
    void Release(nqMRMLinks& l, uint8_t& shift);
    void Push(nqMRMLinks& l, uint8_t& shift, int value);
    static bool Has(const int* items, uint32_t count, int value);
    // Scratch of a collapse: u's neighbours and faces as they were.
    std::vector<int> m_around, m_faces;
    const std::atomic<bool>* m_cancel; // the thread's flag at construction
    bool m_cancelled = false;
    bool CheckCancel();
    // The queue: one entry per vertex not yet collapsed, keyed by cost and
    // insertion number, with the neighbour it would move onto; and each
    // vertex's slot.
    struct defHeapEntry
    {
        uint64_t key;
        int vertex;
        int target; // vertex number or -1
    };
    // Four children a node, entry 1 on a cache line, so that the
    // children of a node share one line.
    static const size_t kHeapArity = 4;
    template <class T>
    struct HeapAllocator
    {
        using value_type = T;
        HeapAllocator() = default;
        template <class O>
        HeapAllocator(const HeapAllocator<O>&)
        {
        }
        T* allocate(size_t n)
        {
            char* p = (char*)operator new(n * sizeof(T) + 64, std::align_val_t(64));
            return (T*)(p + 64 - sizeof(T));
        }
        void deallocate(T* p, size_t) { operator delete((char*)p - (64 - sizeof(T)), std::align_val_t(64)); }
        bool operator==(const HeapAllocator&) const { return true; }
        bool operator!=(const HeapAllocator&) const { return false; }
    };
    using HeapVector = std::vector<defHeapEntry, HeapAllocator<defHeapEntry>>;
    HeapVector m_heap;
    std::vector<int> m_heapAt; // vertex -> heap slot, -1 when out
    uint32_t m_seq = 0;
    // Scratch of a pricing: the faces around the vertex, each with the
    // plane it would fold across once a move has asked for it, and the
    // quadric outcome of moving onto each neighbour.
    struct defFoldFace
    {
        nqPM::FoldPlane plane;
        float sideOfU;
        int v[3];
        bool ready;
    };
    struct defMove
    {
        float quadricCost;
        float lower; // the cost if the face test lets the smaller outcome stand
        bool tested;
    };
    struct defPricing
    {
        std::vector<defFoldFace> folds;
        std::vector<defMove> moves;
    };
    defPricing m_pricing;

    // `done` of `total` as the part [from, to] of the whole, in percent.
    void Report(int64_t done, int64_t total, int from, int to, int& last);
    void PrepareDiscontinuities();
    // u's cost and the neighbour it would move onto (-1 for none).
    float ComputeEdgeCostAtVertex(int u, defPricing& s, int& target) const;
    void Normal(const nqMRMTriangle& t, float* n) const;
    // Whether moving u onto v turns one of u's faces in `s` over.
    bool FoldsOverAt(int u, int v, defPricing& s) const;
    void HeapPlace(size_t at, const defHeapEntry& e);
    void HeapUp(size_t at);
    void HeapDown(size_t at);
    void AddGreat(int u, float cost, int target);
    bool PriceAll(); // false when cancelled
    void Price(int u); // prices u and queues it
    int PopCheapest(int& target);
    void PrefetchRepricing(int u) const;
    void Collapse(int u, int v);
    void RemoveFace(int t, int corner);
};
