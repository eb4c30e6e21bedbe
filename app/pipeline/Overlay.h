// The pipeline overlay: the software pipeline run so that it also keeps
// what it removed, for drawing beside the picture. Back-facing triangles'
// edges (dimmed), the parts of edges that clipping cut off or rejected
// whole (outside the rectangle, in the clip colour) and edges dropped at
// the eye plane (the part in front of it, in the eye colour), one batch per
// category, plus the edge counts for the status line.
#pragma once

#include "app/pipeline/Pipeline.h"

struct gOverlay
{
    nq::List<defVertex> culled, clipped, eye;
    // Edges: drawn (in the batch), of culled triangles, rejected whole,
    // drawn shortened by clipping, dropped at the eye plane.
    int drawn = 0, culledEdges = 0, rejected = 0, clippedEdges = 0, eyeEdges = 0;

    static const uint8_t kClipColor[4];
    static const uint8_t kEyeColor[4];
};

// As TransformLines (the same batch, vertex for vertex, and the same
// count), and fills the overlay's batches (emptied first) and counts.
int TransformLinesOverlay(const defTriangle* first, const gPipelineInput& in, nq::List<defVertex>& batch,
                          gOverlay& overlay);
