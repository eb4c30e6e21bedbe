// The software transform pipeline: back-face culling, the eye-plane test,
// projection to pixels, trivial rejection and clipping against a screen
// rectangle, producing one batch of line vertices for a single draw call.
#pragma once

#include "app/model/Model.h"
#include "engine/core/List.h"
#include "engine/core/Math.h"

struct gClipRect
{
    float left, top, right, bottom;
};

struct gPipelineInput
{
    NQMATRIX wvp;      // world x view x projection
    NQMATRIX world;    // the model's world matrix (for face normals)
    NQVEC3 eye, target;
    float width, height; // window size in pixels
    gClipRect clip;
    bool cull, clipLines;
};

// Clips endpoint P towards Q, one pass over left, top, right, bottom.
inline void ClipEndpoint(float& px, float& py, float qx, float qy, const gClipRect& r)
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

// Walks the model's triangles and appends two vertices per surviving edge
// to `batch` (emptied first; its array is kept between frames and grows by
// the list's rule). Returns the number of triangles whose three edges all
// survived.
int TransformLines(const defTriangle* first, const gPipelineInput& in, nq::List<defVertex>& batch);
// The same for one chunk of the model: from `cursor` on, while the batch's
// array (never grown here; room for six vertices at least) has room for a
// whole triangle's six vertices. The cursor moves on to the first triangle
// not walked yet (null at the end), so that a model of any size draws
// through one batch of bounded size.
int TransformLinesChunk(const defTriangle*& cursor, const gPipelineInput& in, nq::List<defVertex>& batch);
