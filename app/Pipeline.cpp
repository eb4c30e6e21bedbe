// Software pipeline, CPU stage. Each corner is tested against the eye plane
// and projected once per triangle (not once per edge: the edge tests then
// read the corner results, which are the same numbers). The batch grows by
// the list's own rule and is written in place, six vertices at most per
// triangle.
#include "app/Pipeline.h"

#include "app/PipelineWalk.h"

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

int TransformLines(const defTriangle* first, const gPipelineInput& in, nq::List<defVertex>& batch)
{
    pipeline::KeepNothing keep;
    return pipeline::Walk<true>(first, in, batch, keep);
}

int TransformLinesChunk(const defTriangle*& cursor, const gPipelineInput& in, nq::List<defVertex>& batch)
{
    if (batch.m_capacity < 6) batch.Reserve(6);
    pipeline::KeepNothing keep;
    return pipeline::Walk<false>(cursor, in, batch, keep);
}
