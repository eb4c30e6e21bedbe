// A straightforward rasteriser for the tests: one triangle at a time, in
// model order, every pixel of the frame's rectangle tested against the
// three edge functions evaluated in double precision at the pixel centre
// with the top-left rule stated directly. It shares the clipping, the
// set-up (snapped corners, attribute planes) and the scalar lighting with
// the fast rasteriser, so the two must agree bit for bit; what it checks is
// coverage, the fill rule, depth order, binning, tiling, threads and the
// SIMD lanes. Clipping, set-up and interpolation themselves are checked
// against RasterOracle.h, which shares nothing with the fast rasteriser.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/pipeline/Pipeline.h"
#include "app/pipeline/Raster.h"
#include "app/pipeline/RasterKernel.h"
#include "app/pipeline/RasterTriangle.h"

struct gReferenceRaster
{
    int width = 0, height = 0;
    std::vector<uint32_t> colour; // width x height, rows top first
    std::vector<float> depth;
    std::vector<int> covers; // fragments that covered each pixel, before the depth test

    // `texturing` as the fast rasteriser takes it (textured triangles must
    // have their corners there).
    int Draw(const defTriangle* first, const gPipelineInput& in, const gRasterLight& light,
             const gRasterTexturing* texturing = nullptr)
    {
        width = (int)in.width;
        height = (int)in.height;
        colour.assign((size_t)width * height, 0u);
        depth.assign((size_t)width * height, 1.0f);
        covers.assign((size_t)width * height, 0);
        gRasterRect rect = {0, 0, width, height};
        if (in.clipLines)
            rect = {std::max(0, (int)std::ceil(in.clip.left - 0.5f)),
                    std::max(0, (int)std::ceil(in.clip.top - 0.5f)),
                    std::min(width, (int)std::ceil(in.clip.right - 0.5f)),
                    std::min(height, (int)std::ceil(in.clip.bottom - 0.5f))};
        NQVEC3 view = in.target - in.eye;
        if (LengthSq(view) > 0) view = Normalize(view);
        int drawn = 0, index = 0;
        for (const defTriangle* t = first; t; t = t->next, index++)
        {
            gRasterTri pieces[kRasterMaxPolygon - 2];
            // The run of the triangle, counted plainly from the start.
            gRasterTriTexture texture = {nullptr, nullptr};
            if (texturing)
            {
                int start = 0, textured = 0;
                for (const gRasterRun& run : texturing->runs)
                {
                    if (index < start + run.triangles)
                    {
                        if (run.texture)
                            texture = {run.texture, texturing->corners + 3 * (textured + index - start)};
                        break;
                    }
                    start += run.triangles;
                    textured += run.texture ? run.triangles : 0;
                }
            }
            int made = gSetupModelTriangle(*t, in, view, width, height, rect, pieces,
                                           texture.texture ? &texture : nullptr);
            for (int k = 0; k < made; k++)
                Fill(pieces[k], rect, light);
            drawn += made > 0;
        }
        return drawn;
    }

    void Fill(const gRasterTri& t, const gRasterRect& rect, const gRasterLight& light)
    {
        // The pixels near the snapped corners' box (the set-up's own box is
        // not trusted here).
        int minX = std::min({t.X[0], t.X[1], t.X[2]}) / 256 - 1,
            maxX = std::max({t.X[0], t.X[1], t.X[2]}) / 256 + 1;
        int minY = std::min({t.Y[0], t.Y[1], t.Y[2]}) / 256 - 1,
            maxY = std::max({t.Y[0], t.Y[1], t.Y[2]}) / 256 + 1;
        for (int j = std::max(rect.y0, minY); j < std::min(rect.y1, maxY + 1); j++)
            for (int i = std::max(rect.x0, minX); i < std::min(rect.x1, maxX + 1); i++)
            {
                double px = i * 256.0 + 128.0, py = j * 256.0 + 128.0;
                bool inside = true;
                for (int k = 0; k < 3 && inside; k++)
                {
                    int a = (k + 1) % 3, b = (k + 2) % 3;
                    double dx = (double)t.X[b] - t.X[a], dy = (double)t.Y[b] - t.Y[a];
                    double e = dx * (py - t.Y[a]) - dy * (px - t.X[a]);
                    // With y down and the inside on the left of a -> b (positive
                    // area): a top edge is horizontal with the inside below it
                    // (runs right), a left edge has the inside to its right
                    // (runs up). Centres on those edges are covered.
                    bool topLeft = (dy == 0 && dx > 0) || dy < 0;
                    inside = topLeft ? e >= 0 : e > 0;
                }
                if (!inside) continue;
                size_t at = (size_t)j * width + i;
                covers[at]++;
                float row[kRasterPlanes];
                for (int p = 0; p < kRasterPlanes; p++)
                    row[p] = rk::Row(t, p, j);
                float z = row[0] + t.plane[0][1] * (float)(i - t.x0);
                if (!(z <= depth[at])) continue;
                depth[at] = z;
                colour[at] = rk::ShadePixel(t, row, i, light);
            }
    }
};
