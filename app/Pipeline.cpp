// Software pipeline, CPU stage. Each corner is tested against the eye plane
// and projected once per triangle (not once per edge: the edge tests then
// read the corner results, which are the same numbers). The batch grows by
// the list's own rule and is written in place, six vertices at most per
// triangle.
#include "app/Pipeline.h"

#include <cstring>
#include <immintrin.h>

void ClipEndpoint(float& px, float& py, float qx, float qy, const gClipRect& r)
{
    if (r.left > px && r.left <= qx)
    {
        py += (py - qy) * (px - r.left) / (qx - px);
        px = r.left;
    }
    if (r.top > py && r.top <= qy)
    {
        px += (px - qx) * (py - r.top) / (qy - py);
        py = r.top;
    }
    if (r.right < px && r.right >= qx)
    {
        py += (py - qy) * (px - r.right) / (qx - px);
        px = r.right;
    }
    if (r.bottom < py && r.bottom >= qy)
    {
        px += (px - qx) * (py - r.bottom) / (qy - py);
        py = r.bottom;
    }
}

namespace
{

inline bool Rejected(float ax, float ay, float bx, float by, const gClipRect& r)
{
    return (ax < r.left && bx < r.left) || (ax > r.right && bx > r.right) ||
           (ay < r.top && by < r.top) || (ay > r.bottom && by > r.bottom);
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

} // namespace

namespace
{

// Grow: the batch grows as needed; otherwise the walk stops where the next
// triangle would not fit.
template <bool Grow> int Walk(const defTriangle*& cursor, const gPipelineInput& in, nq::List<defVertex>& batch)
{
    NQVEC3 d = Normalize(in.target - in.eye);
    float D = -Dot(d, in.eye);
    const float* m = in.wvp.m;
    const float* w = in.world.m;
    const gClipRect r = in.clip;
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
        if (in.cull)
        {
            const float* n = t->normal;
            float nx = n[0] * w[0] + n[1] * w[4] + n[2] * w[8];
            float ny = n[0] * w[1] + n[1] * w[5] + n[2] * w[9];
            float nz = n[0] * w[2] + n[1] * w[6] + n[2] * w[10];
            if (nx * d.x + ny * d.y + nz * d.z > 0) continue;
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

        // Room for this triangle's six vertices, grown by the list's rule.
        if (count + 6 > batch.m_capacity)
        {
            if (!Grow) break;
            int cap = batch.m_capacity ? batch.m_capacity : 16;
            while (cap < count + 6)
                cap *= 2;
            batch.m_count = count;
            batch.Reserve(cap);
        }
        defVertex* out = batch.m_data + count;

        // Edge e runs from corner e to corner e + 1 (mod 3): lane e of the
        // corner vectors against lane e of the same vectors turned by one.
        // An edge whose ends are both beyond one side is rejected; an edge
        // with both ends inside needs no clipping (every clip step wants an
        // end outside), and the rest is clipped and tested again.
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
        const int live = ok & ((ok >> 1) | (ok << 2)) & ~rejected & 7; // both ends have pixels

        int edges = 0;
        for (int e = 0; e < 3; e++)
        {
            if (!((live >> e) & 1)) continue;
            int a = e, b = e == 2 ? 0 : e + 1;
            float ax = px[a], ay = py[a], bx = px[b], by = py[b];
            if (in.clipLines && ((outside >> e) & 1))
            {
                ClipEndpoint(ax, ay, bx, by, r);
                ClipEndpoint(bx, by, ax, ay, r);
                if (Rejected(ax, ay, bx, by, r)) continue;
            }
            PutVertex(out++, ax, ay, t->v[a].color);
            PutVertex(out++, bx, by, t->v[b].color);
            edges++;
        }
        count += 2 * edges;
        if (edges == 3) drawn++;
    }
    batch.m_count = count;
    cursor = t;
    return drawn;
}

} // namespace

int TransformLines(const defTriangle* first, const gPipelineInput& in, nq::List<defVertex>& batch)
{
    return Walk<true>(first, in, batch);
}

int TransformLinesChunk(const defTriangle*& cursor, const gPipelineInput& in, nq::List<defVertex>& batch)
{
    if (batch.m_capacity < 6) batch.Reserve(6);
    return Walk<false>(cursor, in, batch);
}
