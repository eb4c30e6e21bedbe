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

// The batch goes straight to OpenGL and is not read back here: streaming
// stores write it without first pulling the old lines into the cache.
// Vertices are 32 bytes from a 16-byte aligned array, so both halves align.
inline void PutVertex(defVertex* out, float x, float y, const uint8_t* color)
{
    uint32_t c;
    memcpy(&c, color, 4);
    float* f = &out->x;
    _mm_stream_ps(f, _mm_setr_ps(x, y, 0.0f, 0.0f));
    _mm_stream_si128((__m128i*)(f + 4), _mm_setr_epi32(0, 0, (int)c, 0));
}

} // namespace

int TransformLines(const defTriangle* first, const gPipelineInput& in, nq::List<defVertex>& batch)
{
    NQVEC3 d = Normalize(in.target - in.eye);
    float D = -Dot(d, in.eye);
    const float* m = in.wvp.m;
    const float* w = in.world.m;
    const gClipRect r = in.clip;
    const float hw = in.width, hh = in.height;

    batch.m_count = 0;
    int count = 0;
    int drawn = 0;

    for (const defTriangle* t = first; t; t = t->next)
    {
        if (in.cull)
        {
            const float* n = t->normal;
            float nx = n[0] * w[0] + n[1] * w[4] + n[2] * w[8];
            float ny = n[0] * w[1] + n[1] * w[5] + n[2] * w[9];
            float nz = n[0] * w[2] + n[1] * w[6] + n[2] * w[10];
            if (nx * d.x + ny * d.y + nz * d.z > 0) continue;
        }

        // Per corner: in front of the eye plane, and its pixel position.
        float px[3], py[3];
        bool ok[3];
        for (int c = 0; c < 3; c++)
        {
            const defVertex& v = t->v[c];
            bool front = d.x * v.x + d.y * v.y + d.z * v.z + D >= 0;
            float cx = v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12];
            float cy = v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13];
            float cw = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
            // A corner on or behind the eye (w <= 0) has no pixel position:
            // its edges are dropped rather than given non-finite coordinates.
            ok[c] = front && cw > 0;
            px[c] = (cx / cw * 0.5f + 0.5f) * hw;
            py[c] = (1.0f - (cy / cw * 0.5f + 0.5f)) * hh;
            // (Two divisions, not one reciprocal: the pixel must be exactly
            // what the plain formula gives, clipping compares against it.)
        }

        // Room for this triangle's six vertices, grown by the list's rule.
        if (count + 6 > batch.m_capacity)
        {
            int cap = batch.m_capacity ? batch.m_capacity : 16;
            while (cap < count + 6)
                cap *= 2;
            batch.m_count = count;
            batch.Reserve(cap);
        }
        defVertex* out = batch.m_data + count;

        int edges = 0;
        for (int e = 0; e < 3; e++)
        {
            int a = e, b = e == 2 ? 0 : e + 1;
            if (!ok[a] || !ok[b]) continue;
            float ax = px[a], ay = py[a], bx = px[b], by = py[b];
            if (Rejected(ax, ay, bx, by, r)) continue;
            if (in.clipLines)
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
    _mm_sfence(); // the streamed batch is complete before OpenGL reads it
    return drawn;
}
