// Software pipeline, CPU stage. Each corner is tested against the eye plane
// and projected once per triangle (not once per edge: the edge tests then
// read the corner results, which are the same numbers). The batch grows by
// the list's own rule and is written in place, six vertices at most per
// triangle.
#include "app/pipeline/Pipeline.h"

#include "app/pipeline/PipelineWalk.h"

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
