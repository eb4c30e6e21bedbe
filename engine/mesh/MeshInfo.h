// nqMeshInfo: an adjacency view of one nqMeshBase (a vertex object per
// vertex with a copy of its bytes, a face per valid triangle, optional
// edges, the vertices near each vertex), and nqMeshInfoOptimize, which
// welds byte-identical vertices at one place and rewrites the buffer with
// the survivors and renumbered indices. nqMesh::Optimize runs the latter on
// its current level at distance 0.
// The optimiser works on flat arrays and finds identical vertices by
// hashing their bytes; the view's own near search uses a grid. Neither
// compares all pairs.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/List.h"
#include "engine/mesh/Mesh.h"

class nqMITri;
class nqMIEdge;

class nqMIVertex
{
  public:
    int m_index = 0;
    float m_pos[3] = {0, 0, 0};
    nq::List<nqMIVertex*> m_neighbours;
    nq::List<nqMITri*> m_triangles;
    nq::List<nqMIEdge*> m_edges;
    nq::List<nqMIVertex*> m_near;
    nq::List<uint8_t> m_bytes; // the whole vertex
    uint8_t m_merged = 0;

    virtual ~nqMIVertex() = default;
    // Takes over other's neighbours, edges and faces (other replaced by this
    // in each); other is flagged merged.
    virtual void Merge(nqMIVertex* other);
    // All bytes equal; without bytes, positions equal.
    virtual bool IsSame(const nqMIVertex* other) const;
    // Positions at most `distance` apart (never for a position that is not
    // finite: its distance is not a number).
    virtual bool IsNear(const nqMIVertex* other, float distance) const;
};

class nqMITri
{
  public:
    int m_index = 0;
    float m_normal[3] = {0, 0, 0};
    nqMIVertex* m_v[3] = {};
    nqMIEdge* m_e[3] = {};
    float m_min[3] = {0, 0, 0}, m_max[3] = {0, 0, 0};
    uint8_t m_removed = 0;

    virtual ~nqMITri() = default;
    virtual void ReplaceVertex(nqMIVertex* from, nqMIVertex* to);
    virtual int IndexOf(const nqMIVertex* v) const; // 0..2 or -1
    // Repeated faces are kept on purpose: reports none.
    virtual bool IsSame(const nqMITri* other) const { return false; }
    // Normal (p1 - p0) x (p2 - p1), normalised, and the bounding box.
    void Update();
};

class nqMIEdge
{
  public:
    float m_length = 0;
    nqMIVertex* m_v[2] = {};
    nqMITri* m_t[2] = {};
    uint8_t m_single = 1;

    virtual ~nqMIEdge() = default;
    virtual bool Joins(const nqMIVertex* a, const nqMIVertex* b) const;
    virtual void AddTriangle(nqMITri* t);
};

// Option bits of nqMeshInfo.
enum : uint32_t
{
    NQ_MI_EDGES = 0x01, // build edges
    NQ_MI_NEAR = 0x02,  // search near vertices when created
};

class nqMeshInfo
{
  public:
    uint32_t m_options = 0;
    uint32_t m_format = 0;
    nq::List<nqMIVertex*> m_vertices; // owned
    nq::List<nqMIEdge*> m_edges;      // owned
    nq::List<nqMITri*> m_triangles;   // owned
    nq::List<int> m_indices;          // as read
    ProgressCallback m_progress = nullptr;

    nqMeshInfo() = default;
    nqMeshInfo(const nqMeshInfo&) = delete;
    nqMeshInfo& operator=(const nqMeshInfo&) = delete;
    virtual ~nqMeshInfo();
    void Clear();

    // Reads `buffer` (locked for the reading): one vertex per vertex, then
    // the faces; with NQ_MI_NEAR, FindNear(distance).
    virtual bool CreateMeshInfo(nqMeshBase* buffer, float distance);
    // size 4: 32-bit, 2: 16-bit indices; anything else reads nothing. A face
    // with two equal indices or one past the vertices logs
    // "nqMeshInfo.AddFace(%d) Face not Valid!" and is skipped.
    void AddIndices(const void* indices, int count, int size);
    // Nothing when two corners are one vertex.
    nqMITri* AddFace(nqMIVertex* a, nqMIVertex* b, nqMIVertex* c);
    // Every vertex's near list becomes the other vertices at most `distance`
    // away, in index order.
    void FindNear(float distance);

    // Operations beyond the optimiser's needs.
    void RemoveTriangle(nqMITri* t);      // from its corners' and edges' lists; flagged removed
    void RemoveEdgeTriangles(nqMIEdge* e); // removes the faces of an edge
    void CollapseVertex(nqMIVertex* from, nqMIVertex* to); // merges; faces that meet are removed
    // The faces not removed, one of each set with the same three corners.
    void DistinctTriangles(nq::List<nqMITri*>& out) const;
    // group[i] = the smallest vertex reachable from i through near lists.
    void GroupNear(std::vector<int>& group) const;

  protected:
    int m_vertexCount = 0;
    int m_progressLast = -1;
    const char* m_progressText = nullptr;
    void Report(const char* text, int64_t done, int64_t total);
    virtual void AddFaceAt(int a, int b, int c);
};

class nqMeshInfoOptimize : public nqMeshInfo
{
  public:
    nqMeshInfoOptimize() { m_options = NQ_MI_NEAR; }

    // Keeps only what welding needs: the vertex bytes, the valid faces and,
    // for each vertex, the first vertex with the same bytes at a finite
    // position (distance >= 0; a negative distance or one that is not a
    // number welds nothing). No vertex or face objects are made.
    bool CreateMeshInfo(nqMeshBase* buffer, float distance) override;
    // Rewrites `buffer`: the vertices not welded away in order, every valid
    // face with renumbered corners. False when nothing was read.
    bool Optimize(nqMeshBase* buffer);

    int KeptVertices() const { return m_keptCount; }

  protected:
    void AddFaceAt(int a, int b, int c) override;

  private:
    int m_stride = 0;
    std::vector<int> m_faces;     // valid faces, 3 corners each
    std::vector<uint8_t> m_bytes; // the kept vertices, in order
    std::vector<int> m_renumber;  // new index by source index
    int m_keptCount = 0;
    bool m_read = false;

    // Keeps each vertex unless one before it has the same bytes.
    void Weld(const uint8_t* vertices, float distance);
    void GrowTable(std::vector<uint64_t>& table) const;
};
