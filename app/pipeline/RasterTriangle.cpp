// Software rasteriser, one triangle: clipping in clip space (Sutherland-
// Hodgman over the six planes of the view volume) and set-up in double
// precision from the snapped corners, so that every rasteriser starts from
// the same integers and the same planes.
#include "app/pipeline/RasterTriangle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

gRasterLight gRasterLight::Turning(float time, float turn, const float* ambient)
{
    gRasterLight l;
    float x = cosf(time * turn), y = 0.8f, z = sinf(time * turn);
    float len = sqrtf(x * x + y * y + z * z);
    l.dir[0] = x / len;
    l.dir[1] = y / len;
    l.dir[2] = z / len;
    for (int k = 0; k < 3; k++)
        l.ambient[k] = ambient ? ambient[k] : l.ambient[k];
    return l;
}

namespace
{
// The corner's attributes: normal through the world matrix, colour and
// texture coordinates (the tint as the colour when textured).
void CornerAttributes(const defVertex& v, const NQMATRIX& world, gRasterVertex& out,
                      const gTexCorner* tex)
{
    NQVEC3 n = TransformNormal({v.nx, v.ny, v.nz}, world);
    out.nx = n.x;
    out.ny = n.y;
    out.nz = n.z;
    out.r = v.color[0] * (1.0f / 255.0f);
    out.g = v.color[1] * (1.0f / 255.0f);
    out.b = v.color[2] * (1.0f / 255.0f);
    out.u = out.v = 0.0f;
    if (tex)
    {
        out.r = tex->tint[0] * (1.0f / 255.0f);
        out.g = tex->tint[1] * (1.0f / 255.0f);
        out.b = tex->tint[2] * (1.0f / 255.0f);
        out.u = tex->u;
        out.v = tex->v;
    }
}
} // namespace

void gRasterCorner(const defVertex& v, const NQMATRIX& wvp, const NQMATRIX& world,
                   gRasterVertex& out, const gTexCorner* tex)
{
    Transform4(wvp, v.x, v.y, v.z, 1.0f, &out.x);
    CornerAttributes(v, world, out, tex);
}

namespace
{
// Signed distance of a corner to plane p (inside when >= 0).
inline float Distance(const gRasterVertex& v, int p)
{
    switch (p)
    {
    case 0:
        return v.w + v.x;
    case 1:
        return v.w - v.x;
    case 2:
        return v.w + v.y;
    case 3:
        return v.w - v.y;
    case 4:
        return v.w + v.z;
    default:
        return v.w - v.z;
    }
}

// The point at `t` from the inside corner towards the outside one.
gRasterVertex Between(const gRasterVertex& in, const gRasterVertex& out, float t)
{
    const float* a = &in.x;
    const float* b = &out.x;
    gRasterVertex r;
    float* o = &r.x;
    for (int k = 0; k < (int)(sizeof(gRasterVertex) / sizeof(float)); k++)
        o[k] = a[k] + t * (b[k] - a[k]);
    return r;
}

// a / kRasterSub rounded down (an arithmetic shift: the divisor is a
// power of two, and the shift of a negative value rounds down).
inline int64_t FloorSub(int64_t a)
{
    return a >> kRasterSubBits;
}

// A plane coefficient as a float; beyond the float range it becomes an
// infinity (converting such a double is undefined).
inline float ToFloat(double d)
{
    if (std::fabs(d) <= (double)FLT_MAX || d != d) return (float)d;
    return d > 0 ? HUGE_VALF : -HUGE_VALF;
}
} // namespace

int gClipTriangle(const gRasterVertex in[3], gRasterVertex out[kRasterMaxPolygon])
{
    unsigned outside = 0; // bit p: some corner is outside plane p
    for (int k = 0; k < 3; k++)
    {
        if (!std::isfinite(in[k].x) || !std::isfinite(in[k].y) || !std::isfinite(in[k].z) ||
            !std::isfinite(in[k].w))
            return 0;
        for (int p = 0; p < 6; p++)
            if (!(Distance(in[k], p) >= 0.0f)) outside |= 1u << p;
    }
    gRasterVertex buffer[2][kRasterMaxPolygon];
    const gRasterVertex* src = in;
    int count = 3;
    int which = 0;
    for (int p = 0; p < 6; p++)
    {
        if (!((outside >> p) & 1)) continue;
        gRasterVertex* dst = buffer[which];
        int n = 0;
        for (int k = 0; k < count; k++)
        {
            const gRasterVertex& a = src[k];
            const gRasterVertex& b = src[k + 1 == count ? 0 : k + 1];
            float da = Distance(a, p), db = Distance(b, p);
            bool ina = da >= 0.0f, inb = db >= 0.0f;
            if (ina) dst[n++] = a;
            if (ina != inb)
            {
                // From the inside end, whichever way the edge runs.
                if (ina)
                    dst[n++] = Between(a, b, da / (da - db));
                else
                    dst[n++] = Between(b, a, db / (db - da));
            }
        }
        count = n;
        src = dst;
        which ^= 1;
        if (count < 3) return 0;
    }
    for (int k = 0; k < count; k++)
        out[k] = src[k];
    return count;
}

namespace
{
// Boxes smaller than this many pixels a side have their centres tested
// before any plane is made.
const int kSmallBox = 4;

// The snapped corners (counter-clockwise: `order` says which input corner
// went where; `area` twice the area in sub-pixels squared), the box of
// candidate pixels and the fill rule of a triangle whose clip-space
// positions are v's. False when it covers no pixel centre there.
bool Place(const gRasterVertex* const v[3], int width, int height, const gRasterRect& rect,
           gRasterTri& out, int order[3], int64_t& area)
{
    int64_t X[3], Y[3];
    for (int k = 0; k < 3; k++)
    {
        float fx = (v[k]->x / v[k]->w * 0.5f + 0.5f) * (float)width;
        float fy = (1.0f - (v[k]->y / v[k]->w * 0.5f + 0.5f)) * (float)height;
        // Clipping keeps corners on the frame; a little beyond is rounding,
        // more (or not a number) is a corner that cannot be drawn.
        if (!(fx >= -2.0f && fx <= width + 2.0f && fy >= -2.0f && fy <= height + 2.0f))
            return false;
        X[k] = (int64_t)floorf(fx * kRasterSub + 0.5f);
        Y[k] = (int64_t)floorf(fy * kRasterSub + 0.5f);
    }
    area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return false;
    order[0] = 0, order[1] = 1, order[2] = 2;
    if (area < 0)
    {
        std::swap(order[1], order[2]);
        area = -area;
    }
    int64_t minX = X[0], maxX = X[0], minY = Y[0], maxY = Y[0];
    for (int k = 0; k < 3; k++)
    {
        out.X[k] = (int32_t)X[order[k]];
        out.Y[k] = (int32_t)Y[order[k]];
        minX = std::min(minX, X[k]);
        maxX = std::max(maxX, X[k]);
        minY = std::min(minY, Y[k]);
        maxY = std::max(maxY, Y[k]);
    }
    // Pixel i is a candidate when its centre 256 i + 128 lies in the box.
    const int64_t half = kRasterSub / 2;
    out.x0 = (int32_t)std::max<int64_t>(-FloorSub(-(minX - half)), rect.x0);
    out.x1 = (int32_t)std::min<int64_t>(FloorSub(maxX - half), rect.x1 - 1);
    out.y0 = (int32_t)std::max<int64_t>(-FloorSub(-(minY - half)), rect.y0);
    out.y1 = (int32_t)std::min<int64_t>(FloorSub(maxY - half), rect.y1 - 1);
    if (out.x0 > out.x1 || out.y0 > out.y1) return false;

    // Top-left rule (y down, positive area): an edge is left when it runs
    // upwards, top when it is horizontal and runs to the right.
    out.strict = 0;
    for (int k = 0; k < 3; k++)
    {
        int32_t ax, ay, dx, dy;
        gRasterEdge(out, k, ax, ay, dx, dy);
        bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        if (!topLeft) out.strict |= 1u << k;
    }
    // A box of a few pixels: its centres tested now, so that a triangle
    // between them (most of a dense model's, far off) costs no planes.
    if (out.x1 - out.x0 < kSmallBox && out.y1 - out.y0 < kSmallBox)
    {
        int32_t ax[3], ay[3], dx[3], dy[3];
        for (int k = 0; k < 3; k++)
            gRasterEdge(out, k, ax[k], ay[k], dx[k], dy[k]);
        for (int j = out.y0; j <= out.y1; j++)
            for (int i = out.x0; i <= out.x1; i++)
            {
                const int64_t px = (int64_t)i * kRasterSub + half, py = (int64_t)j * kRasterSub + half;
                bool inside = true;
                for (int k = 0; k < 3 && inside; k++)
                    inside = (int64_t)dx[k] * (py - ay[k]) - (int64_t)dy[k] * (px - ax[k]) -
                                 ((out.strict >> k) & 1) >=
                             0;
                if (inside) return true;
            }
        return false;
    }
    return true;
}

// The attribute planes of a placed triangle, from its snapped corners.
void Planes(const gRasterVertex* const v[3], const int order[3], int64_t area, gRasterTri& out)
{
    // Planes from the snapped corners, in pixels.
    double px[3], py[3], u[3][kRasterPlanes];
    for (int k = 0; k < 3; k++)
    {
        const gRasterVertex& s = *v[order[k]];
        px[k] = out.X[k] / (double)kRasterSub;
        py[k] = out.Y[k] / (double)kRasterSub;
        double q = 1.0 / (double)s.w;
        u[k][0] = (double)s.z * q * 0.5 + 0.5;
        u[k][1] = q;
        u[k][2] = s.nx * q;
        u[k][3] = s.ny * q;
        u[k][4] = s.nz * q;
        u[k][5] = s.r * q;
        u[k][6] = s.g * q;
        u[k][7] = s.b * q;
        u[k][8] = s.u * q;
        u[k][9] = s.v * q;
    }
    double e1x = px[1] - px[0], e1y = py[1] - py[0], e2x = px[2] - px[0], e2y = py[2] - py[0];
    double det = (double)area / (double)(kRasterSub * kRasterSub);
    double ox = out.x0 + 0.5 - px[0], oy = out.y0 + 0.5 - py[0];
    for (int p = 0; p < kRasterPlanes; p++)
    {
        double d1 = u[1][p] - u[0][p], d2 = u[2][p] - u[0][p];
        double dx = (d1 * e2y - d2 * e1y) / det, dy = (d2 * e1x - d1 * e2x) / det;
        out.plane[p][0] = ToFloat(u[0][p] + dx * ox + dy * oy);
        out.plane[p][1] = ToFloat(dx);
        out.plane[p][2] = ToFloat(dy);
    }
}

} // namespace

bool gSetupTriangle(const gRasterVertex& a, const gRasterVertex& b, const gRasterVertex& c,
                    int width, int height, const gRasterRect& rect, gRasterTri& out,
                    const gRasterTexture* texture)
{
    const gRasterVertex* v[3] = {&a, &b, &c};
    int order[3];
    int64_t area;
    if (!Place(v, width, height, rect, out, order, area)) return false;
    out.texture = texture;
    Planes(v, order, area, out);
    return true;
}

int gSetupModelTriangle(const defTriangle& t, const gPipelineInput& in, const NQVEC3& view,
                        int width, int height, const gRasterRect& rect,
                        gRasterTri out[kRasterMaxPolygon - 2], const gRasterTriTexture* texture)
{
    const bool textured = texture && texture->texture && texture->corners;
    const float* f = t.normal;
    const float* w = in.world.m;
    float nx = f[0] * w[0] + f[1] * w[4] + f[2] * w[8];
    float ny = f[0] * w[1] + f[1] * w[5] + f[2] * w[9];
    float nz = f[0] * w[2] + f[1] * w[6] + f[2] * w[10];
    const bool back = nx * view.x + ny * view.y + nz * view.z > 0;
    if (back && in.cull) return 0;
    gRasterVertex corner[3], polygon[kRasterMaxPolygon];
    bool inside = true; // every corner finite and inside the view volume: nothing to clip
    for (int k = 0; k < 3; k++)
    {
        const gRasterVertex& c = corner[k];
        Transform4(in.wvp, t.v[k].x, t.v[k].y, t.v[k].z, 1.0f, &corner[k].x);
        inside = inside && std::isfinite(c.w) && c.x >= -c.w && c.x <= c.w && c.y >= -c.w && c.y <= c.w && c.z >= -c.w &&
                 c.z <= c.w;
    }
    const gRasterVertex* v[3] = {&corner[0], &corner[1], &corner[2]};
    int order[3];
    int64_t area;
    // A triangle that needs no clipping is placed from its positions
    // alone, and dropped there when it covers no pixel centre.
    if (inside && !Place(v, width, height, rect, out[0], order, area)) return 0;
    for (int k = 0; k < 3; k++)
    {
        CornerAttributes(t.v[k], in.world, corner[k], textured ? texture->corners + k : nullptr);
        // Unculled, a back face is lit from the side it is seen from.
        if (back) corner[k].nx = -corner[k].nx, corner[k].ny = -corner[k].ny, corner[k].nz = -corner[k].nz;
    }
    if (inside)
    {
        out[0].texture = textured ? texture->texture : nullptr;
        Planes(v, order, area, out[0]);
        return 1;
    }
    int corners = gClipTriangle(corner, polygon);
    int pieces = 0;
    for (int k = 1; k + 1 < corners; k++)
        pieces += gSetupTriangle(polygon[0], polygon[k], polygon[k + 1], width, height, rect,
                                 out[pieces], textured ? texture->texture : nullptr);
    return pieces;
}
