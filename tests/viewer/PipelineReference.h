// The software pipeline written the plain way, edge by edge: each edge
// tests and projects both of its corners itself. The tests compare the
// real pipeline with it bit for bit; the benchmarks use it as the baseline.
#pragma once

#include <cstring>
#include <vector>

#include "app/pipeline/Pipeline.h"

// wvp with pixel x = model x and pixel y = model y for an 800 x 600 window.
inline gPipelineInput PixelInput(bool cull, bool clip)
{
    gPipelineInput in;
    in.wvp.SetZero();
    in.wvp.m[0] = 1.0f / 400.0f;
    in.wvp.m[12] = -1.0f;
    in.wvp.m[5] = -1.0f / 300.0f;
    in.wvp.m[13] = 1.0f;
    in.wvp.m[15] = 1.0f;
    in.world.SetIdentity();
    in.eye = {0, 0, -10};
    in.target = {0, 0, 0};
    in.width = 800;
    in.height = 600;
    in.clip = {100, 100, 700, 500};
    in.cull = cull;
    in.clipLines = clip;
    return in;
}

// The pipeline written the plain way, edge by edge, as the reference.
inline int ReferenceLines(const defTriangle* first, const gPipelineInput& in, std::vector<defVertex>& out)
{
    out.clear();
    NQVEC3 d = Normalize(in.target - in.eye);
    float D = -Dot(d, in.eye);
    int drawn = 0;
    for (const defTriangle* t = first; t; t = t->next)
    {
        if (in.cull && Dot(TransformNormal(NQVEC3{t->normal[0], t->normal[1], t->normal[2]}, in.world), d) > 0)
            continue;
        int edges = 0;
        for (int e = 0; e < 3; e++)
        {
            const defVertex& a = t->v[e];
            const defVertex& b = t->v[(e + 1) % 3];
            if (d.x * a.x + d.y * a.y + d.z * a.z + D < 0 || d.x * b.x + d.y * b.y + d.z * b.z + D < 0) continue;
            float ca[4], cb[4];
            Transform4(in.wvp, a.x, a.y, a.z, 1, ca);
            Transform4(in.wvp, b.x, b.y, b.z, 1, cb);
            if (ca[3] <= 0 || cb[3] <= 0) continue;
            float ax = (ca[0] / ca[3] * 0.5f + 0.5f) * in.width, ay = (1.0f - (ca[1] / ca[3] * 0.5f + 0.5f)) * in.height;
            float bx = (cb[0] / cb[3] * 0.5f + 0.5f) * in.width, by = (1.0f - (cb[1] / cb[3] * 0.5f + 0.5f)) * in.height;
            const gClipRect& r = in.clip;
            auto rejected = [&] {
                return (ax < r.left && bx < r.left) || (ax > r.right && bx > r.right) ||
                       (ay < r.top && by < r.top) || (ay > r.bottom && by > r.bottom);
            };
            if (rejected()) continue;
            if (in.clipLines)
            {
                ClipEndpoint(ax, ay, bx, by, r);
                ClipEndpoint(bx, by, ax, ay, r);
                if (rejected()) continue;
            }
            defVertex va = {}, vb = {};
            va.x = ax, va.y = ay, vb.x = bx, vb.y = by;
            memcpy(va.color, a.color, 4);
            memcpy(vb.color, b.color, 4);
            out.push_back(va);
            out.push_back(vb);
            edges++;
        }
        drawn += edges == 3;
    }
    return drawn;
}
