// Texture sampling for the software path. See RasterTexture.h.
#include "app/pipeline/RasterTexture.h"

#include <cmath>

namespace
{
// Texel index i of a level `size` texels wide, after the wrap mode.
inline int WrapIndex(int i, int size, gRasterTexture::Wrap wrap)
{
    // The default case handles REPEAT. C++ % truncates toward zero, so a negative i leaves a
    // negative remainder, which the MIRROR and REPEAT cases shift back into range.
    switch (wrap)
    {
    case gRasterTexture::CLAMP:
        return i < 0 ? 0 : i >= size ? size - 1 : i;
    case gRasterTexture::MIRROR:
    {
        // Mirrored repeat over a period of two sizes. With size 4, i = 5 gives k = 5 and index 8 -
        // 1 - 5 = 2, while i = -1 gives k = 7 and index 0.
        int period = 2 * size, k = i % period;
        if (k < 0) k += period;
        return k < size ? k : period - 1 - k;
    }
    default:
    {
        // With size 4, i = -1 gives k = -1 and index 3.
        int k = i % size;
        return k < 0 ? k + size : k;
    }
    }
}

// A coordinate kept within what an int index holds (not a number: 0).
inline float Tame(float t)
{
    // Only NaN compares unequal to itself.
    if (!(t == t)) return 0.0f;
    return t > 1e6f ? 1e6f : t < -1e6f ? -1e6f : t;
}

inline void Unpack(uint32_t p, float rgb[3])
{
    rgb[0] = (float)((p >> 16) & 255);
    rgb[1] = (float)((p >> 8) & 255);
    rgb[2] = (float)(p & 255);
}
} // namespace

void gRasterTexture::SampleLevel(int level, Filter filter, float u, float v, float rgb[3]) const
{
    const Level& l = levels[(size_t)level];
    const float x = Tame(u) * (float)l.width, y = Tame(v) * (float)l.height;
    if (filter == NEAREST)
    {
        int i = WrapIndex((int)std::floor(x), l.width, wrapU),
            j = WrapIndex((int)std::floor(y), l.height, wrapV);
        Unpack(l.texels[(size_t)j * l.width + i], rgb);
        for (int k = 0; k < 3; k++)
            rgb[k] *= 1.0f / 255.0f;
        return;
    }
    // Texel centres lie at half-integers. With x = 2.75, fx = 2 and a = 0.25, so the result is 75%
    // texel 2 and 25% texel 3.
    const float fx = std::floor(x - 0.5f), fy = std::floor(y - 0.5f);
    const float a = x - 0.5f - fx, b = y - 0.5f - fy;
    const int i0 = WrapIndex((int)fx, l.width, wrapU), i1 = WrapIndex((int)fx + 1, l.width, wrapU);
    const int j0 = WrapIndex((int)fy, l.height, wrapV),
              j1 = WrapIndex((int)fy + 1, l.height, wrapV);
    float t00[3], t10[3], t01[3], t11[3];
    Unpack(l.texels[(size_t)j0 * l.width + i0], t00);
    Unpack(l.texels[(size_t)j0 * l.width + i1], t10);
    Unpack(l.texels[(size_t)j1 * l.width + i0], t01);
    Unpack(l.texels[(size_t)j1 * l.width + i1], t11);
    for (int k = 0; k < 3; k++)
    {
        float top = t00[k] + a * (t10[k] - t00[k]), bottom = t01[k] + a * (t11[k] - t01[k]);
        rgb[k] = (top + b * (bottom - top)) * (1.0f / 255.0f);
    }
}

void gRasterTexture::Sample(float u, float v, float rho, float rgb[3]) const
{
    // A footprint that is zero, negative or NaN gives lambda = -1, so the pixel is magnified from
    // level 0. A footprint of rho = 4 gives lambda = 2.
    const float lambda = rho > 0 ? std::log2(rho) : -1.0f;
    if (!(lambda > 0.0f)) // enlarged (or no footprint to speak of)
    {
        SampleLevel(0, magnify, u, v, rgb);
        return;
    }
    const int last = (int)levels.size() - 1;
    if (!mipmapped || last == 0)
    {
        SampleLevel(0, minify, u, v, rgb);
        return;
    }
    const float d = lambda < (float)last ? lambda : (float)last;
    if (between == NEAREST)
    {
        // Rounds d to the nearest level, with halves going down: d = 1.3 picks level 1 and d = 1.7
        // picks level 2.
        int level = d <= 0.5f ? 0 : (int)std::ceil(d + 0.5f) - 1;
        SampleLevel(level > last ? last : level, minify, u, v, rgb);
        return;
    }
    // With d = 2.25, levels 2 and 3 are blended with f = 0.25. At the last level, d2 equals d1.
    const int d1 = (int)std::floor(d), d2 = d1 < last ? d1 + 1 : last;
    const float f = d - (float)d1;
    float a[3], b[3];
    SampleLevel(d1, minify, u, v, a);
    SampleLevel(d2, minify, u, v, b);
    for (int k = 0; k < 3; k++)
        rgb[k] = a[k] + f * (b[k] - a[k]);
}

void gRasterTexture::Tint(float u, float v, uint8_t rgb[3]) const
{
    float c[3];
    SampleLevel(0, NEAREST, u, v, c);
    for (int k = 0; k < 3; k++)
        rgb[k] = (uint8_t)(((int)(c[k] * 255.0f + 0.5f) * rgb[k] + 127) / 255);
}
