// The software pipeline's walk over the triangles, shared by the plain
// pipeline and the overlay. A keeper type says what becomes of the parts
// the pipeline removes: the plain pipeline's keeper drops them (and its
// calls compile away), the overlay's keeps them in batches of their own.
// A keeper provides
//   static constexpr bool kKeeps;   false: the calls below are never made
//   void Culled(t, px, py, pairs, rejected, outside)
//                                   a back-facing triangle, projected
//   void Eye(t, edges, side, w, px, py, ok)
//                                   edges (bit e: edge e) with an end that
//                                   has no pixel position
//   void Rejected(ax, ay, bx, by)   an edge rejected whole, before or after
//                                   clipping
//   void Cut(ax, ay, cax, cay, cbx, cby, bx, by)
//                                   an edge A-B drawn clipped to CA-CB
// Corner arrays hold corners 0, 1, 2; edge e runs from corner e to corner
// e + 1 (mod 3). Internal to the pipeline and the overlay.
#pragma once

#include <cstring>
#include <immintrin.h>

#include "app/pipeline/Pipeline.h"

namespace pipeline
{

inline bool Rejected(float ax, float ay, float bx, float by, const gClipRect& r)
{
    return (ax < r.left && bx < r.left) || (ax > r.right && bx > r.right) || (ay < r.top && by < r.top) ||
           (ay > r.bottom && by > r.bottom);
}

// One 32-byte batch vertex as two 16-byte stores. (Streaming stores were
// measured slower here: the array stays in use from frame to frame.)
inline void PutVertex(defVertex* out, float x, float y, const uint8_t* color)
{
    uint32_t c;
    memcpy(&c, color, 4);
    float* f = &out->x;
    _mm_storeu_ps(f, _mm_setr_ps(x, y, 0.0f, 0.0f));
    _mm_storeu_si128((__m128i*)(f + 4), _mm_setr_epi32(0, 0, (int)c, 0));
}

// Room for n more vertices after the first `count`, grown by the list's
// rule (16 first, then doubling); returns where the next vertex goes.
inline defVertex* Room(nq::List<defVertex>& list, int count, int n)
{
    if (count + n > list.m_capacity)
    {
        int cap = list.m_capacity ? list.m_capacity : 16;
        while (cap < count + n)
            cap *= 2;
        list.m_count = count;
        list.Reserve(cap);
    }
    return list.m_data + count;
}

struct KeepNothing
{
    static constexpr bool kKeeps = false;
    void Culled(const defTriangle*, const float*, const float*, int, int, int) {}
    void Eye(const defTriangle*, int, const float*, const float*, const float*, const float*, int) {}
    void Rejected(float, float, float, float) {}
    void Cut(float, float, float, float, float, float, float, float) {}
};

// The edges of one projected triangle: `pairs` (bit e) has both ends with
// pixel positions, `rejected` both ends beyond one side, `outside` an end
// beyond a side. An edge with both ends inside needs no clipping (every
// clip step wants an end outside); the rest is clipped and tested again.
// Writes two vertices a drawn edge at `out`, with colour[corner]; returns
// the number of edges drawn. (Always inlined: as a call per triangle it
// made the plain pipeline a tenth slower.)
template <class K>
__attribute__((always_inline)) inline int Edges(const float* px, const float* py, int pairs, int rejected,
                                                int outside, const uint8_t* const* colour, const gClipRect& r,
                                                bool clipLines, defVertex*& out, K& keep)
{
    const int live = pairs & ~rejected;
    int edges = 0;
    for (int e = 0; e < 3; e++)
    {
        int a = e, b = e == 2 ? 0 : e + 1;
        if (!((live >> e) & 1))
        {
            if (K::kKeeps && ((pairs >> e) & 1)) keep.Rejected(px[a], py[a], px[b], py[b]);
            continue;
        }
        float ax = px[a], ay = py[a], bx = px[b], by = py[b];
        if (clipLines && ((outside >> e) & 1))
        {
            ClipEndpoint(ax, ay, bx, by, r);
            ClipEndpoint(bx, by, ax, ay, r);
            if (Rejected(ax, ay, bx, by, r))
            {
                if (K::kKeeps) keep.Rejected(px[a], py[a], px[b], py[b]);
                continue;
            }
            if (K::kKeeps) keep.Cut(px[a], py[a], ax, ay, bx, by, px[b], py[b]);
        }
        PutVertex(out++, ax, ay, colour[a]);
        PutVertex(out++, bx, by, colour[b]);
        edges++;
    }
    return edges;
}

// Grow: the batch grows as needed; otherwise the walk stops where the next
// triangle would not fit. Returns the number of triangles drawn with all
// three edges; the cursor moves on to the first triangle not walked.
template <bool Grow, class K>
int Walk(const defTriangle*& cursor, const gPipelineInput& in, nq::List<defVertex>& batch, K& keep)
{
    NQVEC3 d = Normalize(in.target - in.eye);
    float D = -Dot(d, in.eye);
    const float* m = in.wvp.m;
    const float* w = in.world.m;
    const gClipRect r = in.clip;
    const bool clipLines = in.clipLines;
    const __m128 m0 = _mm_set1_ps(m[0]), m4 = _mm_set1_ps(m[4]), m8 = _mm_set1_ps(m[8]), m12 = _mm_set1_ps(m[12]);
    const __m128 m1 = _mm_set1_ps(m[1]), m5 = _mm_set1_ps(m[5]), m9 = _mm_set1_ps(m[9]), m13 = _mm_set1_ps(m[13]);
    const __m128 m3 = _mm_set1_ps(m[3]), m7 = _mm_set1_ps(m[7]), m11 = _mm_set1_ps(m[11]), m15 = _mm_set1_ps(m[15]);
    const __m128 dX = _mm_set1_ps(d.x), dY = _mm_set1_ps(d.y), dZ = _mm_set1_ps(d.z), dD = _mm_set1_ps(D);
    const __m128 zero = _mm_setzero_ps(), half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    const __m128 W = _mm_set1_ps(in.width), H = _mm_set1_ps(in.height);
    const __m128 rL = _mm_set1_ps(r.left), rR = _mm_set1_ps(r.right), rT = _mm_set1_ps(r.top),
                 rB = _mm_set1_ps(r.bottom);

    batch.m_count = 0;
    int count = 0;
    int drawn = 0;

    const defTriangle* t = cursor;
    for (; t; t = t->next)
    {
        bool culled = false;
        if (in.cull)
        {
            const float* n = t->normal;
            float nx = n[0] * w[0] + n[1] * w[4] + n[2] * w[8];
            float ny = n[0] * w[1] + n[1] * w[5] + n[2] * w[9];
            float nz = n[0] * w[2] + n[1] * w[6] + n[2] * w[10];
            if (nx * d.x + ny * d.y + nz * d.z > 0)
            {
                if (!K::kKeeps) continue;
                culled = true;
            }
        }

        // Per corner, the three corners side by side in one vector each: in
        // front of the eye plane, and the pixel position. Lane by lane this
        // is the same arithmetic in the same order as the scalar formulas,
        // so the pixels are identical; the divisions run four at a time.
        const defVertex* v = t->v;
        __m128 X = _mm_setr_ps(v[0].x, v[1].x, v[2].x, 0.0f);
        __m128 Y = _mm_setr_ps(v[0].y, v[1].y, v[2].y, 0.0f);
        __m128 Z = _mm_setr_ps(v[0].z, v[1].z, v[2].z, 0.0f);
        __m128 side = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(dX, X), _mm_mul_ps(dY, Y)), _mm_mul_ps(dZ, Z)), dD);
        __m128 cx = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(X, m0), _mm_mul_ps(Y, m4)), _mm_mul_ps(Z, m8)), m12);
        __m128 cy = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(X, m1), _mm_mul_ps(Y, m5)), _mm_mul_ps(Z, m9)), m13);
        __m128 cw = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(X, m3), _mm_mul_ps(Y, m7)), _mm_mul_ps(Z, m11)), m15);
        // A corner on or behind the eye (w <= 0) has no pixel position: its
        // edges are dropped rather than given non-finite coordinates.
        int ok = _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(side, zero), _mm_cmpgt_ps(cw, zero))) & 7; // lane 3 is padding
        __m128 sx = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_div_ps(cx, cw), half), half), W);
        __m128 sy = _mm_mul_ps(_mm_sub_ps(one, _mm_add_ps(_mm_mul_ps(_mm_div_ps(cy, cw), half), half)), H);
        alignas(16) float px[4], py[4];
        _mm_store_ps(px, sx);
        _mm_store_ps(py, sy);

        // Lane e of the corner vectors against lane e of the same vectors
        // turned by one is edge e.
        const __m128 nx = _mm_shuffle_ps(sx, sx, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 ny = _mm_shuffle_ps(sy, sy, _MM_SHUFFLE(3, 0, 2, 1));
        const __m128 aL = _mm_cmplt_ps(sx, rL), bL = _mm_cmplt_ps(nx, rL);
        const __m128 aR = _mm_cmpgt_ps(sx, rR), bR = _mm_cmpgt_ps(nx, rR);
        const __m128 aT = _mm_cmplt_ps(sy, rT), bT = _mm_cmplt_ps(ny, rT);
        const __m128 aB = _mm_cmpgt_ps(sy, rB), bB = _mm_cmpgt_ps(ny, rB);
        const int rejected = _mm_movemask_ps(_mm_or_ps(_mm_or_ps(_mm_and_ps(aL, bL), _mm_and_ps(aR, bR)),
                                                       _mm_or_ps(_mm_and_ps(aT, bT), _mm_and_ps(aB, bB))));
        const int outside = _mm_movemask_ps(_mm_or_ps(_mm_or_ps(_mm_or_ps(aL, bL), _mm_or_ps(aR, bR)),
                                                      _mm_or_ps(_mm_or_ps(aT, bT), _mm_or_ps(aB, bB))));
        const int pairs = ok & ((ok >> 1) | (ok << 2)) & 7; // both ends have pixels

        if (K::kKeeps && culled)
        {
            keep.Culled(t, px, py, pairs, rejected, outside);
            continue;
        }

        // Room for this triangle's six vertices, grown by the list's rule.
        if (!Grow && count + 6 > batch.m_capacity) break;
        defVertex* out = Room(batch, count, 6);
        if (K::kKeeps && pairs != 7)
        {
            alignas(16) float sides[4], ws[4];
            _mm_store_ps(sides, side);
            _mm_store_ps(ws, cw);
            keep.Eye(t, ~pairs & 7, sides, ws, px, py, ok);
        }
        const uint8_t* const colour[3] = {v[0].color, v[1].color, v[2].color};
        int edges = Edges(px, py, pairs, rejected, outside, colour, r, clipLines, out, keep);
        count += 2 * edges;
        if (edges == 3) drawn++;
    }
    batch.m_count = count;
    cursor = t;
    return drawn;
}

} // namespace pipeline
