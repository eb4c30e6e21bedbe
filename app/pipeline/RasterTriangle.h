// One triangle of the software rasteriser: corners in clip space, clipping
// against the view volume and set-up (corners snapped to 1/256 pixel, edge
// functions with the top-left rule, attribute planes). Every rasteriser
// starts from these integers and planes; RasterKernel.h lights the pixels.
#pragma once

#include <cstdint>

#include "app/model/Model.h"
#include "app/pipeline/Pipeline.h"
#include "app/pipeline/RasterTexture.h"

// A corner after the world-view-projection transform: clip-space position,
// world-space normal (not normalised: the pixel does it), colour 0..1 and
// texture coordinates (0 without a texture).
struct gRasterVertex
{
    float x, y, z, w;
    float nx, ny, nz;
    float r, g, b;
    float u, v;
};

// The texture of a model triangle: the image and its three corners (where
// they sample and the colour the texture is multiplied by).
struct gRasterTriTexture
{
    const gRasterTexture* texture;
    const gTexCorner* corners;
};

// The light of a frame: the normalised direction towards it and the
// ambient colour, as the effect computes them.
struct gRasterLight
{
    float dir[3] = {0.0f, 1.0f, 0.0f};
    float ambient[3] = {0.22f, 0.22f, 0.26f};
    // The effect's light at `time` with its turn rate: direction
    // normalize(cos(time * turn), 0.8, sin(time * turn)).
    static gRasterLight Turning(float time, float turn, const float* ambient);
};

// The pixels a frame may write: [x0, x1) x [y0, y1).
struct gRasterRect
{
    int x0, y0, x1, y1;
};

enum
{
    kRasterSubBits = 8, // sub-pixel precision of the snapped corners
    kRasterSub = 1 << kRasterSubBits,
    kRasterMaxSide = 1280, // edge values stay in 32 bits up to this size
    kRasterMaxPolygon = 9, // a triangle clipped by six planes
    kRasterPlanes = 10,    // depth, 1/w, normal / w (3), colour / w (3), u / w, v / w
};

// A triangle ready to rasterise: snapped corners (sub-pixels, counter-
// clockwise on the screen with y down, i.e. positive area), the pixel box
// it may cover (inclusive, inside the frame's rectangle) and one plane per
// attribute. Attribute a at pixel (i, j) is
//   row = plane[a][0] + plane[a][2] * (float)(j - y0);
//   value = row + plane[a][1] * (float)(i - x0);
// exactly in this order in every rasteriser.
struct gRasterTri
{
    int32_t X[3], Y[3];
    int32_t x0, y0, x1, y1;
    uint32_t strict; // bit k: edge k is not top-left (a pixel centre on it is not covered)
    const gRasterTexture* texture; // null: the colour alone
    float plane[kRasterPlanes][3];
};

// Edge k runs from corner k + 1 to corner k + 2 (the edge opposite corner k).
inline void gRasterEdge(const gRasterTri& t, int k, int32_t& ax, int32_t& ay, int32_t& dx,
                        int32_t& dy)
{
    int a = k == 2 ? 0 : k + 1, b = a == 2 ? 0 : a + 1;
    ax = t.X[a];
    ay = t.Y[a];
    dx = t.X[b] - t.X[a];
    dy = t.Y[b] - t.Y[a];
}

// The corner of a model vertex through the frame's matrices; with a
// texture corner, its coordinates and its tint as the colour.
void gRasterCorner(const defVertex& v, const NQMATRIX& wvp, const NQMATRIX& world,
                   gRasterVertex& out, const gTexCorner* tex = nullptr);

// Clips a triangle against the view volume (-w <= x, y, z <= w); returns
// the corners of the convex polygon left (0 when none; fewer than three
// never). Non-finite corners give 0. A point made on an edge is computed
// from the edge's inside end, so the two triangles that share an edge get
// the same point.
int gClipTriangle(const gRasterVertex in[3], gRasterVertex out[kRasterMaxPolygon]);

// Sets up the triangle a, b, c of a clipped polygon for a width x height
// frame limited to `rect`. False when it covers no pixel centre there
// (zero area, outside the rectangle, or between pixel centres).
bool gSetupTriangle(const gRasterVertex& a, const gRasterVertex& b, const gRasterVertex& c,
                    int width, int height, const gRasterRect& rect, gRasterTri& out,
                    const gRasterTexture* texture = nullptr);

// A model triangle through the frame: culled as the line path culls (when
// in.cull; `view` is its normalised view direction), its corners
// transformed, clipped and set up. Returns the pieces written to `out`
// (0 when culled or when nothing is left to draw).
int gSetupModelTriangle(const defTriangle& t, const gPipelineInput& in, const NQVEC3& view,
                        int width, int height, const gRasterRect& rect,
                        gRasterTri out[kRasterMaxPolygon - 2],
                        const gRasterTriTexture* texture = nullptr);
