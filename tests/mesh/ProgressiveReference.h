// A plain progressive-mesh build kept beside the engine's to check it: a
// cost list sorted by linear insertion, ordered lists searched linearly,
// faces compared pairwise, every step in the written order (faces scanned
// last to first, neighbours in arrival order). It shares only the
// arithmetic (quadrics, face normals, face test, cost weighting) with the
// engine, so the two must agree exactly. Quadratic: small meshes only.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/mesh/ProgressiveMesh.h"

namespace pmref
{
// Declared ahead because the vertex, face, edge and cost-list node types point at one another.
struct Tri;
struct Edge;
struct Node;

// id is the source index until Collapse sets it to -2. Its lists hold no duplicates and keep
// arrival order, which decides the order of neighbour scans and tie-breaks.
struct Vert
{
    float pos[3];
    // Starts as the sum of its face quadrics plus open-edge quadrics, and gains a collapsed
    // vertex's quadric when that vertex is merged into it.
    nqMxQuadric3 quadric;
    int id = 0;
    bool removed = false;
    std::vector<Vert*> neighbours;
    std::vector<Tri*> tris;
    std::vector<Edge*> edges;
    float cost = 0;
    Node* node = nullptr;
    Vert* target = nullptr;
};

struct Tri
{
    Vert* v[3];
    // Recomputed whenever a collapse moves one of its corners.
    float normal[3];
    bool Has(const Vert* x) const { return v[0] == x || v[1] == x || v[2] == x; }
};

// v[0] is always the endpoint with the lower id.
struct Edge
{
    Vert* v[2];
    int triangles = 0;
    // Starts at 1 and drops to 0 once a second face adds this edge; it is never set back. A
    // repeated face therefore closes its edges.
    int boundary = 1;
};

struct Node
{
    Vert* v;
    // Copied at insertion, so the list position does not change if the vertex's cost changes
    // later.
    float cost;
    Node* prev = nullptr;
    Node* next = nullptr;
};

template <typename T> bool Contains(const std::vector<T>& list, const T& x)
{
    for (const T& e : list)
        if (e == x) return true;
    return false;
}
template <typename T> void AddUnique(std::vector<T>& list, const T& x)
{
    if (!Contains(list, x)) list.push_back(x);
}
// Erases only the first match and keeps the rest in order, so later scans still follow arrival
// order.
template <typename T> void RemoveOrdered(std::vector<T>& list, const T& x)
{
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == x)
        {
            list.erase(list.begin() + (long)i);
            return;
        }
}

class Reference
{
  public:
    // collapseMap gives the vertex each one merged into; collapseOrder gives each vertex's rank,
    // where 0 is the last survivor; orderToVertex is its inverse; source keeps the raw indices for
    // GetLOD.
    std::vector<int> collapseMap, collapseOrder, orderToVertex, source;

    // Positions as 3 floats each; indices as read (out-of-range ones skipped).
    void Run(const std::vector<float>& positions, const std::vector<int>& indices)
    {
        // The centroid averages every vertex, lone ones included, summed in double. With no
        // vertices it is the origin.
        int n = (int)positions.size() / 3;
        double sum[3] = {0, 0, 0};
        for (int i = 0; i < n; i++)
        {
            auto v = std::make_unique<Vert>();
            memcpy(v->pos, &positions[(size_t)i * 3], 12);
            v->id = i;
            for (int a = 0; a < 3; a++)
                sum[a] += v->pos[a];
            m_all.push_back(std::move(v));
        }
        for (int a = 0; a < 3; a++)
            m_centroid[a] = n ? (float)(sum[a] / n) : 0.0f;
        source = indices;
        // Reads complete triples only; a trailing partial triple is ignored.
        for (size_t k = 2; k < indices.size(); k += 3)
        {
            int a = indices[k - 2], b = indices[k - 1], c = indices[k];
            if (a >= 0 && b >= 0 && c >= 0 && a < n && b < n && c < n) AddTriangle(a, b, c);
        }
        Build();
    }

    // Each corner climbs collapseMap while its rank is at least n, which means it is not among the
    // n kept. For example, a corner of rank 5 with n = 3 follows its map until it reaches a rank
    // of 0 to 2, or a vertex that maps to itself. The climb stops after at most nS + 1 hops. Faces
    // that end up with a repeated corner are dropped.
    std::vector<int> GetLOD(int n) const
    {
        int nS = (int)collapseOrder.size();
        std::vector<int> out;
        for (size_t k = 2; k < source.size(); k += 3)
        {
            int c[3] = {source[k - 2], source[k - 1], source[k]};
            bool bad = false;
            for (int& i : c)
            {
                if (i < 0 || i >= nS)
                {
                    bad = true;
                    break;
                }
                // Keeping no vertices maps every corner to 0, so every face is dropped.
                if (n <= 0)
                {
                    i = 0;
                    continue;
                }
                for (int hops = 0; collapseOrder[i] >= n && hops <= nS; hops++)
                {
                    if (collapseMap[i] == i) break;
                    i = collapseMap[i];
                }
            }
            if (bad || c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
            out.insert(out.end(), c, c + 3);
        }
        return out;
    }

  private:
    std::vector<std::unique_ptr<Vert>> m_all;
    std::vector<Vert*> m_present;
    std::vector<std::unique_ptr<Tri>> m_tris;
    std::vector<std::unique_ptr<Edge>> m_edges;
    std::vector<std::unique_ptr<Node>> m_nodes;
    Node* m_head = nullptr;
    float m_centroid[3];

    void AddTriangle(int i0, int i1, int i2)
    {
        // A face with a repeated corner adds nothing: no quadric, no neighbours and no edges.
        if (i0 == i1 || i1 == i2 || i0 == i2) return;
        Vert* p[3] = {m_all[i0].get(), m_all[i1].get(), m_all[i2].get()};
        auto t = std::make_unique<Tri>();
        for (int k = 0; k < 3; k++)
            t->v[k] = p[k];
        nqPM::FaceNormal(p[0]->pos, p[1]->pos, p[2]->pos, t->normal);
        float w = nqPM::FaceWeight(p[0]->pos, p[1]->pos, p[2]->pos, t->normal);
        nqMxQuadric3 q = nqPM::FaceQuadric(p[0]->pos, p[1]->pos, p[2]->pos, t->normal, w);
        for (int k = 0; k < 3; k++)
        {
            p[k]->quadric.Add(q);
            AddUnique(p[k]->tris, t.get());
            for (int o = 0; o < 3; o++)
                if (o != k) AddUnique(p[k]->neighbours, p[o]);
        }
        for (int s = 0; s < 3; s++)
        {
            Vert* a = p[s];
            Vert* b = p[(s + 1) % 3];
            Edge* e = nullptr;
            // Finds the edge in either orientation by scanning a's edges.
            for (Edge* x : a->edges)
                if ((x->v[0] == a && x->v[1] == b) || (x->v[0] == b && x->v[1] == a)) e = x;
            if (!e)
            {
                auto made = std::make_unique<Edge>();
                made->v[0] = a->id < b->id ? a : b;
                made->v[1] = a->id < b->id ? b : a;
                e = made.get();
                a->edges.push_back(e);
                b->edges.push_back(e);
                m_edges.push_back(std::move(made));
            }
            if (++e->triangles >= 2) e->boundary = 0;
        }
        m_tris.push_back(std::move(t));
    }

    // A face pair counts as open when fewer than two of a's faces contain b. Each open pair adds
    // an edge quadric, built with this face's normal, to both ends. Pairs are taken (0,1), (1,2),
    // (0,2).
    void PrepareDiscontinuities()
    {
        for (auto& tp : m_tris)
        {
            Tri* t = tp.get();
            Vert* pairs[3][2] = {{t->v[0], t->v[1]}, {t->v[1], t->v[2]}, {t->v[0], t->v[2]}};
            for (auto& pr : pairs)
            {
                Vert* a = pr[0];
                Vert* b = pr[1];
                int holding = 0;
                for (Tri* x : a->tris)
                    if (x->Has(b)) holding++;
                if (holding >= 2) continue;
                nqMxQuadric3 q = nqPM::OpenEdgeQuadric(a->pos, b->pos, t->normal);
                a->quadric.Add(q);
                b->quadric.Add(q);
            }
        }
    }

    // The cost of moving u onto v is the combined quadric evaluated at v. Any surviving face of u,
    // one that does not contain v, that folds over when u moves makes the cost kFoldCost at once.
    float EdgeCollapseCost(Vert* u, Vert* v)
    {
        nqMxQuadric3 q = u->quadric;
        q.Add(v->quadric);
        float cost = q.Evaluate(v->pos);
        for (Tri* t : u->tris)
        {
            if (t->Has(v)) continue;
            const float* c[3] = {t->v[0]->pos, t->v[1]->pos, t->v[2]->pos};
            if (nqPM::FoldsOver(c, t->normal, u->pos, v->pos)) return nqPM::kFoldCost;
        }
        return cost;
    }

    // Strict < keeps the first neighbour on ties. If no weighted cost compares below FLT_MAX, for
    // example when every cost is NaN, the target stays null. The open-edge count b comes from the
    // Edge flags, not from the quadric step.
    void ComputeCost(Vert* u)
    {
        u->target = nullptr;
        if (u->neighbours.empty())
        {
            u->cost = nqPM::kLoneCost;
            return;
        }
        u->cost = FLT_MAX;
        float d = nqPM::DistanceTerm(m_centroid, u->pos);
        int b = 0;
        for (Edge* e : u->edges)
            if (e->boundary == 1) b++;
        for (Vert* v : u->neighbours)
        {
            float c = nqPM::WeightCost(EdgeCollapseCost(u, v), d, b);
            if (c < u->cost)
            {
                u->cost = c;
                u->target = v;
            }
        }
    }

    // The new node goes after every node whose cost is not greater, so equal costs queue behind
    // the entries already there. Nodes stay owned by m_nodes after unlinking.
    void AddGreat(Vert* u)
    {
        auto made = std::make_unique<Node>();
        Node* node = made.get();
        node->v = u;
        node->cost = u->cost;
        m_nodes.push_back(std::move(made));
        u->node = node;
        Node* at = m_head;
        Node* before = nullptr;
        while (at && !(at->cost > node->cost))
        {
            before = at;
            at = at->next;
        }
        node->prev = before;
        node->next = at;
        if (before)
            before->next = node;
        else
            m_head = node;
        if (at) at->prev = node;
    }

    // Clearing u->node makes a second Unlink harmless.
    void Unlink(Vert* u)
    {
        Node* node = u->node;
        if (!node) return;
        if (node->prev)
            node->prev->next = node->next;
        else
            m_head = node->next;
        if (node->next) node->next->prev = node->prev;
        u->node = nullptr;
    }

    void Collapse(Vert* u, Vert* v)
    {
        // Copied first because the neighbour lists change below.
        std::vector<Vert*> around = u->neighbours;
        if (v)
        {
            // Pass one removes every face holding both u and v from all of its corners' lists,
            // scanning last to first. Pass two moves u's remaining faces onto v, adding u's
            // quadric to v once per face moved.
            for (size_t i = u->tris.size(); i-- > 0;)
            {
                Tri* t = u->tris[i];
                if (!t->Has(v)) continue;
                for (Vert* c : t->v)
                    RemoveOrdered(c->tris, t);
            }
            for (size_t i = u->tris.size(); i-- > 0;)
            {
                Tri* t = u->tris[i];
                for (Vert*& c : t->v)
                    if (c == u) c = v;
                v->quadric.Add(u->quadric);
                AddUnique(v->tris, t);
                nqPM::FaceNormal(t->v[0]->pos, t->v[1]->pos, t->v[2]->pos, t->normal);
            }
        }
        for (Vert* q : around)
            RemoveOrdered(q->neighbours, u);
        Unlink(u);
        u->id = -2;
        u->removed = true;
        RemoveOrdered(m_present, u);
        if (v)
            for (Vert* q : around)
                if (q != v)
                {
                    AddUnique(q->neighbours, v);
                    AddUnique(v->neighbours, q);
                }
        // Every neighbour leaves the list before any is repriced. The neighbours are then requeued
        // in arrival order, behind entries of equal cost.
        for (Vert* q : around)
            Unlink(q);
        for (Vert* q : around)
        {
            ComputeCost(q);
            AddGreat(q);
        }
    }

    // All costs are computed before anything is queued, so ties among the starting costs follow
    // vertex id.
    void Build()
    {
        int n = (int)m_all.size();
        PrepareDiscontinuities();
        for (auto& v : m_all)
            ComputeCost(v.get());
        for (auto& v : m_all)
            AddGreat(v.get());
        for (auto& v : m_all)
            m_present.push_back(v.get());
        collapseMap.assign((size_t)n, 0);
        collapseOrder.assign((size_t)n, 0);
        orderToVertex.assign((size_t)n, 0);
        int last = -1;
        while (!m_present.empty() && m_head)
        {
            Vert* u = m_head->v;
            // The rank is the number of vertices still present minus one, so the first vertex
            // collapsed gets rank n - 1 and the last gets 0.
            int r = (int)m_present.size();
            int id = u->id;
            orderToVertex[(size_t)r - 1] = id;
            collapseOrder[(size_t)id] = r - 1;
            last = id;
            collapseMap[(size_t)id] = u->target ? u->target->id : -1;
            Collapse(u, u->target);
        }
        // Vertices removed without a target map to the last vertex collapsed. That vertex has no
        // neighbours left, so it maps to itself.
        for (int& m : collapseMap)
            if (m == -1) m = last;
    }
};
} // namespace pmref
