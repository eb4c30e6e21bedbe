// Software rasteriser, AVX2: the fill of RasterKernel.h eight pixels a
// step. This file alone is built for AVX2; the rasteriser calls it only
// after asking the processor.
#include "app/pipeline/RasterKernel.h"

#ifndef __AVX2__
#error "built for AVX2 (see CMakeLists.txt)"
#endif

void gFillTrianglesAVX2(const gRasterTri* const* tris, int count, int tx0, int ty0, int tx1,
                        int ty1, uint32_t* colour, float* depth, int stride,
                        const gRasterLight& light)
{
    for (int n = 0; n < count; n++)
        rk::FillTriangle<rk::LanesAVX2>(*tris[n], tx0, ty0, tx1, ty1, colour, depth, stride, light);
}
