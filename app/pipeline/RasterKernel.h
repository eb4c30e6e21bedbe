// The software rasteriser's pixel work, written once for any lane width:
// per-pixel lighting of the viewer's shaded effect and the fill of one set-up
// triangle inside one tile. Included by the rasteriser's SSE2 and AVX2
// sources and by the test reference; everything here has internal linkage,
// so no copy compiled for one instruction set is ever linked into another.
//
// Lighting is per pixel, as in the hardware effect (data/shaders/shaded.glsl):
// the world-space normal and the vertex colour are interpolated with
// perspective correction, the normal is normalised at the pixel and lit as
//   lit = colour * (ambient + max(dot(normal, light), 0) * (1 - ambient)).
// Lane by lane the vector code does the scalar arithmetic in the same order,
// so one pixel comes out the same whatever the lane width.
#pragma once

#include <cstdint>
#include <immintrin.h>

#include "app/pipeline/RasterTriangle.h"

namespace
{
namespace rk
{
// ---- lane operations: float (one pixel) and __m128 (four) ----------------------
// Max and Min keep the second operand when the first is not a number, as
// the SSE instructions do, so no lane ever turns a NaN into an integer.
inline float Splat(float, float v) { return v; }
inline float Add(float a, float b) { return a + b; }
inline float Sub(float a, float b) { return a - b; }
inline float Mul(float a, float b) { return a * b; }
inline float Div(float a, float b) { return a / b; }
inline float Sqrt(float a) { return __builtin_sqrtf(a); }
inline float Max(float a, float b) { return a > b ? a : b; }
inline float Min(float a, float b) { return a < b ? a : b; }

inline __m128 Splat(__m128, float v) { return _mm_set1_ps(v); }
inline __m128 Add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m128 Sub(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
inline __m128 Mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
inline __m128 Div(__m128 a, __m128 b) { return _mm_div_ps(a, b); }
inline __m128 Sqrt(__m128 a) { return _mm_sqrt_ps(a); }
inline __m128 Max(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
inline __m128 Min(__m128 a, __m128 b) { return _mm_min_ps(a, b); }

#ifdef __AVX2__
// ---- AVX2: eight pixels a step (only in the source built for it) -----------------
inline __m256 Splat(__m256, float v) { return _mm256_set1_ps(v); }
inline __m256 Add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
inline __m256 Sub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
inline __m256 Mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
inline __m256 Div(__m256 a, __m256 b) { return _mm256_div_ps(a, b); }
inline __m256 Sqrt(__m256 a) { return _mm256_sqrt_ps(a); }
inline __m256 Max(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
inline __m256 Min(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
#endif

// Colour channels 0..255 (clamped, never NaN) of the pixels whose
// interpolated planes are given: q = 1/w, n = normal / w, c = colour / w.
template <class V>
inline void Shade(V q, const V n[3], const V c[3], const gRasterLight& light, V rgb[3])
{
    V w = Div(Splat(q, 1.0f), q);
    V nx = Mul(n[0], w), ny = Mul(n[1], w), nz = Mul(n[2], w);
    V len = Sqrt(Add(Add(Mul(nx, nx), Mul(ny, ny)), Mul(nz, nz)));
    V d = Add(Add(Mul(nx, Splat(q, light.dir[0])), Mul(ny, Splat(q, light.dir[1]))), Mul(nz, Splat(q, light.dir[2])));
    V diffuse = Min(Max(Div(d, len), Splat(q, 0.0f)), Splat(q, 1.0f));
    for (int k = 0; k < 3; k++)
    {
        V a = Splat(q, light.ambient[k]);
        V lit = Mul(Mul(c[k], w), Add(a, Mul(diffuse, Sub(Splat(q, 1.0f), a))));
        V byte = Add(Mul(lit, Splat(q, 255.0f)), Splat(q, 0.5f));
        rgb[k] = Min(Max(byte, Splat(q, 0.0f)), Splat(q, 255.0f));
    }
}

// Attribute p of triangle t along row j: the value at the row's first
// candidate pixel x0; pixel i adds plane[p][1] * (i - x0).
inline float Row(const gRasterTri& t, int p, int j)
{
    return t.plane[p][0] + t.plane[p][2] * (float)(j - t.y0);
}

// The texture's colour at pixel offset fi of a row whose values are `row`
// (q = 1/w there): coordinates u / w and v / w divided by 1/w, and the
// footprint from their exact change along x and along y, as the device
// picks the level of detail.
inline void TexelAt(const gRasterTri& t, const float* row, float fi, float q, float rgb[3])
{
    const float U = row[8] + t.plane[8][1] * fi, V = row[9] + t.plane[9][1] * fi;
    const float w = 1.0f / q, u = U * w, v = V * w;
    const gRasterTexture::Level& top = t.texture->levels[0];
    float d[2][2];
    for (int a = 0; a < 2; a++)
    {
        const float dq = t.plane[1][1 + a];
        d[a][0] = (t.plane[8][1 + a] - u * dq) * w * (float)top.width;
        d[a][1] = (t.plane[9][1 + a] - v * dq) * w * (float)top.height;
    }
    const float rx = d[0][0] * d[0][0] + d[0][1] * d[0][1],
                ry = d[1][0] * d[1][0] + d[1][1] * d[1][1];
    t.texture->Sample(u, v, __builtin_sqrtf(rx > ry ? rx : ry), rgb);
}

// One pixel, scalar: the colour buffer's pixel (bytes blue, green, red,
// alpha) of pixel i of a row whose values are `row`.
inline uint32_t ShadePixel(const gRasterTri& t, const float* row, int i, const gRasterLight& light)
{
    float fi = (float)(i - t.x0);
    float q = row[1] + t.plane[1][1] * fi;
    float n[3], c[3], rgb[3];
    for (int k = 0; k < 3; k++)
    {
        n[k] = row[2 + k] + t.plane[2 + k][1] * fi;
        c[k] = row[5 + k] + t.plane[5 + k][1] * fi;
    }
    if (t.texture)
    {
        float texel[3];
        TexelAt(t, row, fi, q, texel);
        for (int k = 0; k < 3; k++)
            c[k] *= texel[k];
    }
    Shade(q, n, c, light, rgb);
    return 0xFF000000u | ((uint32_t)(int)rgb[0] << 16) | ((uint32_t)(int)rgb[1] << 8) | (uint32_t)(int)rgb[2];
}

// ---- SSE2: four pixels a step -----------------------------------------------------
struct LanesSSE2
{
    static constexpr int N = 4;
    typedef __m128 F;
    typedef __m128i I;
    static I Int(int v) { return _mm_set1_epi32(v); }
    static I Ramp(int step) { return _mm_setr_epi32(0, step, 2 * step, 3 * step); }
    static I AddI(I a, I b) { return _mm_add_epi32(a, b); }
    static I OrI(I a, I b) { return _mm_or_si128(a, b); }
    static I Greater(I a, I b) { return _mm_cmpgt_epi32(a, b); }
    static I Negative(I a) { return _mm_srai_epi32(a, 31); }
    static bool All(I mask) { return _mm_movemask_epi8(mask) == 0xFFFF; }
    static F Float(I a) { return _mm_cvtepi32_ps(a); }
    static F Set(float v) { return _mm_set1_ps(v); }
    static I NotLessEqual(F a, F b) { return _mm_castps_si128(_mm_cmpnle_ps(a, b)); }
    static F Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, F v) { _mm_storeu_ps(p, v); }
    static I Load(const uint32_t* p) { return _mm_loadu_si128((const __m128i*)p); }
    static void Store(uint32_t* p, I v) { _mm_storeu_si128((__m128i*)p, v); }
    static I Select(I keep, I old, I fresh) { return _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, fresh)); }
    static F Select(I keep, F old, F fresh)
    {
        return _mm_castsi128_ps(Select(keep, _mm_castps_si128(old), _mm_castps_si128(fresh)));
    }
    static I Pack(const F rgb[3])
    {
        I r = _mm_cvttps_epi32(rgb[0]), g = _mm_cvttps_epi32(rgb[1]), b = _mm_cvttps_epi32(rgb[2]);
        return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(g, 8)),
                            _mm_or_si128(b, _mm_set1_epi32((int)0xFF000000u)));
    }
};

#ifdef __AVX2__
struct LanesAVX2
{
    static constexpr int N = 8;
    typedef __m256 F;
    typedef __m256i I;
    static I Int(int v) { return _mm256_set1_epi32(v); }
    static I Ramp(int s) { return _mm256_setr_epi32(0, s, 2 * s, 3 * s, 4 * s, 5 * s, 6 * s, 7 * s); }
    static I AddI(I a, I b) { return _mm256_add_epi32(a, b); }
    static I OrI(I a, I b) { return _mm256_or_si256(a, b); }
    static I Greater(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
    static I Negative(I a) { return _mm256_srai_epi32(a, 31); }
    static bool All(I mask) { return _mm256_movemask_epi8(mask) == -1; }
    static F Float(I a) { return _mm256_cvtepi32_ps(a); }
    static F Set(float v) { return _mm256_set1_ps(v); }
    static I NotLessEqual(F a, F b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_NLE_UQ)); }
    static F Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, F v) { _mm256_storeu_ps(p, v); }
    static I Load(const uint32_t* p) { return _mm256_loadu_si256((const __m256i*)p); }
    static void Store(uint32_t* p, I v) { _mm256_storeu_si256((__m256i*)p, v); }
    static I Select(I keep, I old, I fresh) { return _mm256_blendv_epi8(fresh, old, keep); }
    static F Select(I keep, F old, F fresh) { return _mm256_blendv_ps(fresh, old, _mm256_castsi256_ps(keep)); }
    static I Pack(const F rgb[3])
    {
        I r = _mm256_cvttps_epi32(rgb[0]), g = _mm256_cvttps_epi32(rgb[1]), b = _mm256_cvttps_epi32(rgb[2]);
        return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(g, 8)),
                               _mm256_or_si256(b, _mm256_set1_epi32((int)0xFF000000u)));
    }
};
#endif

// The texture's colour times c, lane by lane, where `skip` is clear.
template <class L>
inline void TextureLanes(const gRasterTri& t, const float* row, typename L::F fi, typename L::F q,
                         typename L::I skip, typename L::F c[3])
{
    float fa[L::N], qa[L::N], ca[3][L::N];
    uint32_t sa[L::N];
    L::Store(fa, fi);
    L::Store(qa, q);
    L::Store(sa, skip);
    for (int k = 0; k < 3; k++)
        L::Store(ca[k], c[k]);
    for (int lane = 0; lane < L::N; lane++)
    {
        if (sa[lane]) continue;
        float texel[3];
        TexelAt(t, row, fa[lane], qa[lane], texel);
        for (int k = 0; k < 3; k++)
            ca[k][lane] *= texel[k];
    }
    for (int k = 0; k < 3; k++)
        c[k] = L::Load(ca[k]);
}

// Fills triangle t inside the tile [tx0, tx1) x [ty0, ty1) of buffers with
// `stride` pixels a row. tx0 is a multiple of L::N and the rows are padded
// to one, so every step stays inside the tile's own pixels: a lane that is
// not covered writes back what it read, and no other thread's tile is
// touched. Depth test: less or equal, as the hardware effect's.
template <class L>
inline void FillTriangle(const gRasterTri& t, int tx0, int ty0, int tx1, int ty1, uint32_t* colour, float* depth,
                         int stride, const gRasterLight& light)
{
    typedef typename L::F F;
    typedef typename L::I I;
    const int xs = t.x0 > tx0 ? t.x0 : tx0, xe = t.x1 < tx1 - 1 ? t.x1 : tx1 - 1;
    const int ys = t.y0 > ty0 ? t.y0 : ty0, ye = t.y1 < ty1 - 1 ? t.y1 : ty1 - 1;
    if (xs > xe || ys > ye) return;
    const int xa = xs & ~(L::N - 1);

    // Edge k at pixel (i, j) as K = floor((E - strict) / 256), E the edge
    // function at the pixel centre in sub-pixels squared: E steps by
    // multiples of 256 between pixel centres, so K >= 0 exactly when the
    // pixel is covered, and K fits 32 bits where E does not.
    int32_t K[3], stepX[3], stepY[3];
    for (int k = 0; k < 3; k++)
    {
        int a = k == 2 ? 0 : k + 1, b = a == 2 ? 0 : a + 1;
        int64_t dx = (int64_t)t.X[b] - t.X[a], dy = (int64_t)t.Y[b] - t.Y[a];
        int64_t px = (int64_t)xa * kRasterSub + kRasterSub / 2, py = (int64_t)ys * kRasterSub + kRasterSub / 2;
        int64_t e = dx * (py - t.Y[a]) - dy * (px - t.X[a]) - ((t.strict >> k) & 1);
        K[k] = (int32_t)(e >> kRasterSubBits);
        stepX[k] = (int32_t)-dy;
        stepY[k] = (int32_t)dx;
    }
    const I ramp[3] = {L::Ramp(stepX[0]), L::Ramp(stepX[1]), L::Ramp(stepX[2])};
    const I step[3] = {L::Int(stepX[0] * L::N), L::Int(stepX[1] * L::N), L::Int(stepX[2] * L::N)};
    const I lane = L::Ramp(1), first = L::Int(xs), last = L::Int(xe);
    F dp[kRasterPlanes];
    for (int p = 0; p < kRasterPlanes; p++)
        dp[p] = L::Set(t.plane[p][1]);

    for (int j = ys; j <= ye; j++)
    {
        float row[kRasterPlanes];
        for (int p = 0; p < kRasterPlanes; p++)
            row[p] = Row(t, p, j);
        I e0 = L::AddI(L::Int(K[0]), ramp[0]), e1 = L::AddI(L::Int(K[1]), ramp[1]), e2 = L::AddI(L::Int(K[2]), ramp[2]);
        uint32_t* crow = colour + (size_t)j * stride;
        float* zrow = depth + (size_t)j * stride;
        for (int i = xa; i <= xe; i += L::N, e0 = L::AddI(e0, step[0]), e1 = L::AddI(e1, step[1]), e2 = L::AddI(e2, step[2]))
        {
            const I x = L::AddI(L::Int(i), lane);
            I skip = L::OrI(L::Negative(L::OrI(L::OrI(e0, e1), e2)), L::OrI(L::Greater(first, x), L::Greater(x, last)));
            if (L::All(skip)) continue;
            const F fi = L::Float(L::AddI(x, L::Int(-t.x0)));
            const F z = Add(L::Set(row[0]), Mul(dp[0], fi));
            const F zOld = L::Load(zrow + i);
            skip = L::OrI(skip, L::NotLessEqual(z, zOld));
            if (L::All(skip)) continue;
            F n[3], c[3], rgb[3];
            const F q = Add(L::Set(row[1]), Mul(dp[1], fi));
            for (int k = 0; k < 3; k++)
            {
                n[k] = Add(L::Set(row[2 + k]), Mul(dp[2 + k], fi));
                c[k] = Add(L::Set(row[5 + k]), Mul(dp[5 + k], fi));
            }
            if (t.texture) TextureLanes<L>(t, row, fi, q, skip, c);
            Shade(q, n, c, light, rgb);
            L::Store(zrow + i, L::Select(skip, zOld, z));
            L::Store(crow + i, L::Select(skip, L::Load(crow + i), L::Pack(rgb)));
        }
        for (int k = 0; k < 3; k++)
            K[k] += stepY[k];
    }
}
} // namespace rk
} // namespace
