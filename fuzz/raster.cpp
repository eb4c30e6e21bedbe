// Fuzz target: arbitrary triangles (huge, tiny, degenerate, crossing the
// eye plane, over the whole frame, values near the float limits, not
// numbers) through clipping, set-up and both rasterisers. The fast one on
// one and two threads, with four and eight lanes, must agree with the
// reference pixel for pixel and write nothing outside its buffers (the
// sanitizers watch) nor, with the clip rectangle on, outside it.
//   byte 0: bit 0 clip rectangle, bit 1 culling, bit 2 raw matrix
//   bytes 1, 2: frame width 8 + b1 % 200, height 8 + b2 % 150
//   raw matrix: 64 bytes (16 floats); otherwise a 45-degree camera
//   then per triangle 36 bytes (three corners of three floats), at most 48
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/pipeline/Raster.h"
#include "fuzz/SmallQuarantine.h"
#include "tests/viewer/RasterReference.h"

namespace
{
// Pixel for pixel the same colour and depth bits, and with a clip
// rectangle nothing outside it. Left out of the coverage feedback: every
// comparison of every pixel was reported to the fuzzer, a third of its
// time, and says nothing about the code under test.
__attribute__((no_sanitize("coverage"))) bool SamePixels(const gRaster& fast, const gReferenceRaster& ref,
                                                          int width, int height, const gClipRect* clip)
{
    int left = 0, right = width, top = 0, bottom = height;
    if (clip)
    {
        left = (int)ceilf(clip->left - 0.5f);
        right = (int)ceilf(clip->right - 0.5f);
        top = (int)ceilf(clip->top - 0.5f);
        bottom = (int)ceilf(clip->bottom - 0.5f);
    }
    for (int y = 0; y < height; y++)
    {
        const size_t f = (size_t)y * fast.Stride(), r = (size_t)y * width;
        if (memcmp(&fast.Colour()[f], &ref.colour[r], (size_t)width * 4) != 0 ||
            memcmp(&fast.Depth()[f], &ref.depth[r], (size_t)width * 4) != 0)
            return false;
        if (clip)
            for (int x = 0; x < width; x++)
                if ((x < left || x >= right || y < top || y >= bottom) && ref.colour[r + x] != 0) return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const bool clip = data[0] & 1, cull = data[0] & 2, raw = data[0] & 4;
    const int width = 8 + data[1] % 200, height = 8 + data[2] % 150;
    size_t at = 3;
    gPipelineInput in;
    in.eye = {30, 40, -120};
    in.target = {0, 0, 0};
    if (raw)
    {
        if (size < at + 64) return 0;
        memcpy(in.wvp.m, data + at, 64);
        at += 64;
    }
    else
        in.wvp = LookAt(in.eye, in.target, {0, 1, 0}) *
                 Perspective(0.785f, (float)width / height, 1.0f, 5000.0f);
    in.world.SetIdentity();
    in.width = (float)width;
    in.height = (float)height;
    in.clip = {width * 0.125f, height * 0.125f, width * 0.875f, height * 0.875f};
    in.cull = cull;
    in.clipLines = clip;

    std::vector<defTriangle> tris;
    for (; at + 36 <= size && tris.size() < 48; at += 36)
    {
        defTriangle t = {};
        for (int k = 0; k < 3; k++)
        {
            defVertex& v = t.v[k];
            memcpy(&v.x, data + at + 12 * k, 12);
            v.nx = 0.3f * k;
            v.ny = 1.0f;
            v.nz = -0.5f;
            memcpy(v.color, data + at + 12 * k, 4); // whatever the bytes say
        }
        t.normal[0] = data[at] / 128.0f - 1.0f;
        t.normal[2] = -1.0f;
        tris.push_back(t);
    }
    for (size_t i = 0; i + 1 < tris.size(); i++)
        tris[i].next = &tris[i + 1];
    const defTriangle* first = tris.empty() ? nullptr : tris.data();

    const gRasterLight light = gRasterLight::Turning(data[0] * 0.1f, 0.5f, nullptr);
    gReferenceRaster ref;
    const int refDrawn = ref.Draw(first, in, light);
    // One rasteriser for each thread count, so that its threads outlive
    // the input: switching one between 1 and 2 threads started and ended a
    // thread twice an input.
    static gRaster fasts[2];
    for (int threads = 1; threads <= 2; threads++)
        for (int lanes = 4; lanes <= 8; lanes += 4)
        {
            gRaster& fast = fasts[threads - 1];
            fast.SetThreads(threads);
            fast.SetLanes(lanes);
            if (fast.Draw(first, in, light) != refDrawn) abort();
            if (fast.Width() != width || fast.Height() != height) abort();
            if (!SamePixels(fast, ref, width, height, clip ? &in.clip : nullptr)) abort();
        }
    return 0;
}
