// The overlay pipeline corner by corner, one lane of the vector pipeline at
// a time: each formula is the same arithmetic in the same order, so the
// picture's own batch comes out identical and only the removed parts are
// added.
#include "app/Overlay.h"

#include <cstring>

const uint8_t gOverlay::kClipColor[4] = {255, 40, 255, 255}; // magenta
const uint8_t gOverlay::kEyeColor[4] = {60, 255, 60, 255};   // green

namespace
{

struct Corner
{
    float side, w;   // in front of the eye plane; clip-space w
    float x, y;      // pixel position (meaningful when ok)
    bool ok;         // in front of the eye plane with a pixel position
};

struct Projector
{
    const float* m;
    NQVEC3 d;
    float D, width, height;

    Corner Project(float X, float Y, float Z) const
    {
        Corner c;
        c.side = ((d.x * X + d.y * Y) + d.z * Z) + D;
        float cx = ((X * m[0] + Y * m[4]) + Z * m[8]) + m[12];
        float cy = ((X * m[1] + Y * m[5]) + Z * m[9]) + m[13];
        c.w = ((X * m[3] + Y * m[7]) + Z * m[11]) + m[15];
        c.ok = c.side >= 0 && c.w > 0;
        c.x = ((cx / c.w) * 0.5f + 0.5f) * width;
        c.y = (1.0f - ((cy / c.w) * 0.5f + 0.5f)) * height;
        return c;
    }
};

inline bool Rejected(float ax, float ay, float bx, float by, const gClipRect& r)
{
    return (ax < r.left && bx < r.left) || (ax > r.right && bx > r.right) || (ay < r.top && by < r.top) ||
           (ay > r.bottom && by > r.bottom);
}

inline void Put(nq::List<defVertex>& list, float x, float y, const uint8_t* color)
{
    defVertex v;
    memset(&v, 0, sizeof(v));
    v.x = x;
    v.y = y;
    memcpy(v.color, color, 4);
    list.Add(v);
}

inline void Segment(nq::List<defVertex>& list, float ax, float ay, float bx, float by, const uint8_t* ca,
                    const uint8_t* cb)
{
    Put(list, ax, ay, ca);
    Put(list, bx, by, cb);
}

// One edge with both ends in front of the eye: rejected, clipped or whole.
// Whatever clipping removes goes to `removed`; the rest to `kept` with the
// corner colours. Returns 0 rejected, 1 drawn whole, 2 drawn clipped.
int Edge(const Corner& A, const Corner& B, const uint8_t* ca, const uint8_t* cb, const gPipelineInput& in,
         nq::List<defVertex>& kept, nq::List<defVertex>& removed)
{
    const gClipRect& r = in.clip;
    const uint8_t* clip = gOverlay::kClipColor;
    if (Rejected(A.x, A.y, B.x, B.y, r))
    {
        Segment(removed, A.x, A.y, B.x, B.y, clip, clip);
        return 0;
    }
    float ax = A.x, ay = A.y, bx = B.x, by = B.y;
    if (in.clipLines)
    {
        ClipEndpoint(ax, ay, bx, by, r);
        ClipEndpoint(bx, by, ax, ay, r);
        if (Rejected(ax, ay, bx, by, r))
        {
            Segment(removed, A.x, A.y, B.x, B.y, clip, clip);
            return 0;
        }
    }
    Segment(kept, ax, ay, bx, by, ca, cb);
    bool cutA = ax != A.x || ay != A.y, cutB = bx != B.x || by != B.y;
    if (cutA) Segment(removed, A.x, A.y, ax, ay, clip, clip);
    if (cutB) Segment(removed, bx, by, B.x, B.y, clip, clip);
    return cutA || cutB ? 2 : 1;
}

// An edge that reaches behind the eye: the part still in front of it, from
// the good end to just short of where the projection breaks down.
void EyeEdge(const Projector& p, const defVertex& a, const defVertex& b, const Corner& A, const Corner& B,
             gOverlay& o)
{
    if (A.ok == B.ok) return; // both behind: nothing of it can be shown
    const defVertex& g = A.ok ? a : b;
    const defVertex& h = A.ok ? b : a;
    const Corner& G = A.ok ? A : B;
    const Corner& H = A.ok ? B : A;
    // Stop where w has fallen to a twentieth of the good end's, and not
    // past the eye plane.
    float t = 1;
    float wStop = G.w * 0.05f;
    if (H.w < wStop) t = (G.w - wStop) / (G.w - H.w);
    if (H.side < 0 && G.side / (G.side - H.side) < t) t = G.side / (G.side - H.side);
    Corner C = p.Project(g.x + (h.x - g.x) * t, g.y + (h.y - g.y) * t, g.z + (h.z - g.z) * t);
    if (!(C.w > 0)) return;
    Segment(o.eye, G.x, G.y, C.x, C.y, gOverlay::kEyeColor, gOverlay::kEyeColor);
}

} // namespace

int TransformLinesOverlay(const defTriangle* first, const gPipelineInput& in, nq::List<defVertex>& batch,
                          gOverlay& o)
{
    Projector p;
    p.m = in.wvp.m;
    p.d = Normalize(in.target - in.eye);
    p.D = -Dot(p.d, in.eye);
    p.width = in.width;
    p.height = in.height;
    const float* w = in.world.m;
    const NQVEC3 d = p.d;

    batch.m_count = 0;
    o.culled.m_count = o.clipped.m_count = o.eye.m_count = 0;
    o.culledEdges = o.rejected = o.clippedEdges = o.eyeEdges = 0;
    nq::List<defVertex> scratch; // culled triangles' clipped-off parts are not shown
    int drawn = 0;

    for (const defTriangle* t = first; t; t = t->next)
    {
        bool culled = false;
        if (in.cull)
        {
            const float* n = t->normal;
            float nx = n[0] * w[0] + n[1] * w[4] + n[2] * w[8];
            float ny = n[0] * w[1] + n[1] * w[5] + n[2] * w[9];
            float nz = n[0] * w[2] + n[1] * w[6] + n[2] * w[10];
            culled = nx * d.x + ny * d.y + nz * d.z > 0;
        }
        Corner c[3];
        for (int i = 0; i < 3; i++)
            c[i] = p.Project(t->v[i].x, t->v[i].y, t->v[i].z);

        if (culled)
        {
            o.culledEdges += 3;
            uint8_t dim[3][4];
            for (int i = 0; i < 3; i++)
            {
                for (int k = 0; k < 3; k++)
                    dim[i][k] = (uint8_t)(t->v[i].color[k] * 2 / 5);
                dim[i][3] = 255;
            }
            for (int e = 0; e < 3; e++)
            {
                int a = e, b = e == 2 ? 0 : e + 1;
                if (c[a].ok && c[b].ok)
                {
                    scratch.m_count = 0;
                    Edge(c[a], c[b], dim[a], dim[b], in, o.culled, scratch);
                }
            }
            continue;
        }

        int edges = 0;
        for (int e = 0; e < 3; e++)
        {
            int a = e, b = e == 2 ? 0 : e + 1;
            if (!c[a].ok || !c[b].ok)
            {
                o.eyeEdges++;
                EyeEdge(p, t->v[a], t->v[b], c[a], c[b], o);
                continue;
            }
            int kept = Edge(c[a], c[b], t->v[a].color, t->v[b].color, in, batch, o.clipped);
            if (kept == 0)
            {
                o.rejected++;
                continue;
            }
            if (kept == 2) o.clippedEdges++;
            edges++;
        }
        if (edges == 3) drawn++;
    }
    o.drawn = batch.Num() / 2;
    return drawn;
}
