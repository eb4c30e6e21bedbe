// Points and lines of a model (a point cloud, a line drawing) through the
// software pipeline: the same eye-plane test, projection to pixels and
// clipping rectangle as the model's triangle edges. Each call fills one
// batch of bounded size, so that a model of any size draws in chunks.
#pragma once

#include <cstddef>

#include "app/pipeline/Pipeline.h"

class nqMeshBase;

// From line `cursor` on, the lines (ends[2k], ends[2k + 1]) while the
// batch's array (never grown; room for two vertices at least) has room:
// two pixel-space vertices per line that survives. The cursor moves on to
// the first line not walked. Returns the lines drawn.
int TransformSegmentsChunk(const defVertex* ends, size_t lines, size_t& cursor, const gPipelineInput& in,
                           nq::List<defVertex>& batch);
// The same for points: one vertex per point in front of the eye and, with
// clipping on, inside the rectangle. Returns the points drawn.
int TransformPointsChunk(const defVertex* points, size_t count, size_t& cursor, const gPipelineInput& in,
                         nq::List<defVertex>& batch);
// The direct OpenGL draw of a pixel-space batch (the software pipeline's
// one exception to drawing through the device): independent lines, or
// points, straight from the list's array.
void gDrawPixelBatch(const nq::List<defVertex>& batch, bool points);
// How wide a point of a model is drawn, in both modes: a single pixel is
// lost on the screen.
const float kPointPixels = 3.0f;
// The hardware path's point and line buffers drawn with that point size.
void gDrawPointLineBuffers(const nq::List<nqMeshBase*>& buffers);
