// The overlay pipeline: the software pipeline's own walk, with a keeper that
// takes what the walk removes. The picture's batch is written by the same
// code as without the overlay, so it comes out identical; only the removed
// parts are added, each batch written in place and grown by the list's rule.
#include "app/pipeline/Overlay.h"

#include "app/pipeline/PipelineWalk.h"

const uint8_t gOverlay::kClipColor[4] = {255, 40, 255, 255}; // magenta
const uint8_t gOverlay::kEyeColor[4] = {60, 255, 60, 255};   // green

namespace
{

using pipeline::PutVertex;
using pipeline::Room;

// A point's clip-space w and pixel position (meaningful when w > 0), by
// the pipeline's own formulas.
struct Point
{
    float w, x, y;
};

Point Project(const float* m, float width, float height, float X, float Y, float Z)
{
    Point p;
    float cx = ((X * m[0] + Y * m[4]) + Z * m[8]) + m[12];
    float cy = ((X * m[1] + Y * m[5]) + Z * m[9]) + m[13];
    p.w = ((X * m[3] + Y * m[7]) + Z * m[11]) + m[15];
    p.x = ((cx / p.w) * 0.5f + 0.5f) * width;
    p.y = (1.0f - ((cy / p.w) * 0.5f + 0.5f)) * height;
    return p;
}

// Appends segment A-B to `list` in one colour.
inline void Segment(nq::List<defVertex>& list, float ax, float ay, float bx, float by, const uint8_t* color)
{
    defVertex* out = Room(list, list.m_count, 2);
    PutVertex(out, ax, ay, color);
    PutVertex(out + 1, bx, by, color);
    list.m_count += 2;
}

class Keeper
{
  public:
    static constexpr bool kKeeps = true;

    Keeper(gOverlay& o, const gPipelineInput& in) : m_o(o), m_in(in) {}

    // A back-facing triangle: its edges, dimmed, as they would be drawn;
    // what clipping removes from them is not shown.
    void Culled(const defTriangle* t, const float* px, const float* py, int pairs, int rejected, int outside)
    {
        m_o.culledEdges += 3;
        uint8_t dim[3][4];
        for (int i = 0; i < 3; i++)
        {
            for (int k = 0; k < 3; k++)
                dim[i][k] = (uint8_t)(t->v[i].color[k] * 2 / 5);
            dim[i][3] = 255;
        }
        const uint8_t* const colour[3] = {dim[0], dim[1], dim[2]};
        nq::List<defVertex>& list = m_o.culled;
        defVertex* out = Room(list, list.m_count, 6);
        pipeline::KeepNothing nothing;
        list.m_count +=
            2 * pipeline::Edges(px, py, pairs, rejected, outside, colour, m_in.clip, m_in.clipLines, out, nothing);
    }

    // Edges that reach behind the eye: of each, the part still in front of
    // it, from the good end to just short of where the projection breaks
    // down.
    void Eye(const defTriangle* t, int edges, const float* side, const float* w, const float* px, const float* py,
             int ok)
    {
        m_o.eyeEdges += __builtin_popcount(edges);
        // Those with one good end (both behind: nothing of it can be shown).
        // Written with whole masks: the same test on the two ends' bits as
        // bools is miscompiled by GCC 12 at -O2.
        const int shown = edges & (ok ^ ((ok >> 1) | (ok << 2)));
        for (int e = 0; e < 3; e++)
        {
            if (!((shown >> e) & 1)) continue;
            int b = e == 2 ? 0 : e + 1;
            int g = (ok >> e) & 1 ? e : b, h = e + b - g;
            // Stop where w has fallen to a twentieth of the good end's, and
            // not past the eye plane.
            float s = 1;
            float wStop = w[g] * 0.05f;
            if (w[h] < wStop) s = (w[g] - wStop) / (w[g] - w[h]);
            if (side[h] < 0 && side[g] / (side[g] - side[h]) < s) s = side[g] / (side[g] - side[h]);
            const defVertex &G = t->v[g], &H = t->v[h];
            Point C = Project(m_in.wvp.m, m_in.width, m_in.height, G.x + (H.x - G.x) * s, G.y + (H.y - G.y) * s,
                              G.z + (H.z - G.z) * s);
            if (!(C.w > 0)) continue;
            Segment(m_o.eye, px[g], py[g], C.x, C.y, gOverlay::kEyeColor);
        }
    }

    void Rejected(float ax, float ay, float bx, float by)
    {
        m_o.rejected++;
        Segment(m_o.clipped, ax, ay, bx, by, gOverlay::kClipColor);
    }

    // Edge A-B drawn as CA-CB: the pieces cut off each end.
    void Cut(float ax, float ay, float cax, float cay, float cbx, float cby, float bx, float by)
    {
        bool cutA = cax != ax || cay != ay, cutB = cbx != bx || cby != by;
        if (cutA) Segment(m_o.clipped, ax, ay, cax, cay, gOverlay::kClipColor);
        if (cutB) Segment(m_o.clipped, cbx, cby, bx, by, gOverlay::kClipColor);
        if (cutA || cutB) m_o.clippedEdges++;
    }

  private:
    gOverlay& m_o;
    const gPipelineInput& m_in;
};

} // namespace

int TransformLinesOverlay(const defTriangle* first, const gPipelineInput& in, nq::List<defVertex>& batch,
                          gOverlay& o)
{
    o.culled.m_count = o.clipped.m_count = o.eye.m_count = 0;
    o.culledEdges = o.rejected = o.clippedEdges = o.eyeEdges = 0;
    Keeper keep(o, in);
    int drawn = pipeline::Walk<true>(first, in, batch, keep);
    o.drawn = batch.Num() / 2;
    return drawn;
}
