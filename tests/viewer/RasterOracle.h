// A rasteriser for the tests written apart from the fast one: it uses none
// of the rasteriser's clipping, set-up or shading. One model triangle at a
// time, in model order, in double precision:
//  - corners through the matrices by its own arithmetic;
//  - clipped against the six planes of the view volume in homogeneous
//    coordinates (-w <= x, y, z <= w);
//  - the clipped polygon projected to pixels, snapped to 1/256 pixel (the
//    rasteriser's sub-pixel grid), and every pixel centre of the frame's
//    rectangle tested against its edges with the top-left rule;
//  - each covered pixel's attributes found from the ORIGINAL triangle by
//    solving for the point of the triangle seen through the pixel centre
//    (homogeneous barycentric coordinates), so interpolation is
//    perspective-correct by construction and owes nothing to clipping;
//  - depth test less or equal, depth z / w * 0.5 + 0.5, and the shaded
//    effect's light per pixel.
// It cannot match the fast rasteriser bit for bit (float planes from
// snapped corners against doubles from the model's), so it records per
// pixel what may honestly differ: a centre within a rounding of an edge
// whose corner was made by clipping or snapped from halfway, and the
// losing colour where two fragments' depths are within a rounding.
// Compare() states the tolerance.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/pipeline/Pipeline.h"

// The light a frame is drawn with, as plain numbers.
struct gOracleLight
{
    double dir[3]; // normalised, towards the light
    double ambient[3];
};

struct gRasterOracle
{
    int width = 0, height = 0;
    std::vector<uint32_t> colour; // width x height, rows top first; 0 where nothing drew
    std::vector<float> depth;     // 1 where nothing drew
    std::vector<int> covers;      // fragments that covered each pixel, before the depth test
    std::vector<uint8_t> unsure;  // 1: coverage is within a rounding here
    std::vector<uint32_t>
        other;              // where two fragments' depths are within a rounding: the loser's colour
    unsigned planesCut = 0; // bit p: clipping cut some triangle at plane p (0 left .. 5 far)
    unsigned planesOutside = 0; // bit p: some corner lay outside plane p
    int covering = 0;           // triangles that covered some pixel centre
    int boxed = 0;              // triangles with a pixel centre inside their pieces' boxes
    bool affine = false; // interpolate in screen space instead (to show a case tells them apart)

    // Coverage decided within this many pixels of an edge made by clipping
    // may go either way (the corner was computed in float there).
    static constexpr double kEdgeSlack = 2.0 / 256.0;
    // Two depths this close may be ordered either way, more by the depth's
    // change over four sub-pixels where it changes fast.
    static constexpr double kDepthSlack = 1e-5;

    struct Corner
    {
        double c[4]; // clip-space position
        bool made;   // made by clipping, or snapped from halfway: placed within a rounding
    };

    void Draw(const defTriangle* first, const gPipelineInput& in, const gOracleLight& light)
    {
        width = (int)in.width;
        height = (int)in.height;
        colour.assign((size_t)width * height, 0u);
        depth.assign((size_t)width * height, 1.0f);
        exact.assign((size_t)width * height, 1.0);
        depthSlack.assign((size_t)width * height, kDepthSlack);
        covers.assign((size_t)width * height, 0);
        unsure.assign((size_t)width * height, 0);
        other.assign((size_t)width * height, 0);
        planesCut = planesOutside = 0;
        covering = boxed = 0;
        x0 = 0, y0 = 0, x1 = width, y1 = height;
        if (in.clipLines)
        {
            // Pixels whose centres lie inside the rectangle.
            x0 = std::max(0, (int)std::ceil(in.clip.left - 0.5));
            y0 = std::max(0, (int)std::ceil(in.clip.top - 0.5));
            x1 = std::min(width, (int)std::ceil(in.clip.right - 0.5));
            y1 = std::min(height, (int)std::ceil(in.clip.bottom - 0.5));
        }
        double view[3] = {(double)in.target.x - in.eye.x, (double)in.target.y - in.eye.y,
                          (double)in.target.z - in.eye.z};
        const double* w = nullptr;
        double world[16];
        for (int k = 0; k < 16; k++)
            world[k] = in.world.m[k];
        w = world;
        for (const defTriangle* t = first; t; t = t->next)
        {
            // Back face: the face normal through the world matrix points
            // along the view direction.
            double fn[3];
            for (int k = 0; k < 3; k++)
                fn[k] = t->normal[0] * w[k] + t->normal[1] * w[4 + k] + t->normal[2] * w[8 + k];
            bool back = fn[0] * view[0] + fn[1] * view[1] + fn[2] * view[2] > 0;
            if (back && in.cull) continue;
            Tri tri;
            for (int v = 0; v < 3; v++)
            {
                const defVertex& s = t->v[v];
                const double p[4] = {s.x, s.y, s.z, 1.0};
                for (int k = 0; k < 4; k++)
                {
                    tri.clip[v][k] = 0;
                    for (int i = 0; i < 4; i++)
                        tri.clip[v][k] += p[i] * in.wvp.m[i * 4 + k];
                }
                for (int k = 0; k < 3; k++)
                {
                    double n = s.nx * w[k] + s.ny * w[4 + k] + s.nz * w[8 + k];
                    tri.normal[v][k] = back ? -n : n;
                    tri.rgb[v][k] = s.color[k] / 255.0;
                }
            }
            DrawTriangle(tri, light);
        }
    }

    // The float buffers of another rasteriser (rows `stride` pixels apart)
    // against these: pixels whose coverage differs where it is sure, and
    // colours off by more than `colourSlack` in a channel or depths off by
    // more than kDepthSlack where both drew and the order is sure.
    struct Difference
    {
        int coverage = 0, colour = 0, depth = 0, unsure = 0, covered = 0;
        int firstX = -1, firstY = -1;
    };
    Difference Compare(const uint32_t* otherColour, const float* otherDepth, int stride,
                       int colourSlack) const
    {
        Difference d;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
            {
                size_t at = (size_t)y * width + x;
                uint32_t a = otherColour[(size_t)y * stride + x], b = colour[at];
                float za = otherDepth[(size_t)y * stride + x];
                d.covered += b != 0;
                // Either fragment of a near tie may have won.
                if (unsure[at] || (other[at] && a == other[at]))
                {
                    d.unsure++;
                    continue;
                }
                bool bad = false;
                if ((a != 0) != (b != 0))
                {
                    d.coverage++;
                    bad = true;
                }
                else if (b != 0)
                {
                    for (int s = 0; s < 24; s += 8)
                        if (std::abs((int)((a >> s) & 255) - (int)((b >> s) & 255)) > colourSlack)
                        {
                            d.colour++;
                            bad = true;
                            break;
                        }
                    if (!(std::fabs(za - exact[at]) <= depthSlack[at]))
                    {
                        d.depth++;
                        bad = true;
                    }
                }
                if (bad && d.firstX < 0) d.firstX = x, d.firstY = y;
            }
        return d;
    }

  private:
    struct Tri
    {
        double clip[3][4], normal[3][3], rgb[3][3];
    };
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::vector<double> exact;      // depth of the drawn fragment, unrounded
    std::vector<double> depthSlack; // how far another rasteriser's depth may be from it

    static double Distance(const double* c, int p)
    {
        const double s = p & 1 ? -1.0 : 1.0;
        return c[3] + s * c[p / 2];
    }

    // Sutherland-Hodgman in homogeneous coordinates, plane by plane.
    int Clip(const Tri& t, Corner out[16])
    {
        std::vector<Corner> poly(3), next;
        for (int v = 0; v < 3; v++)
        {
            for (int k = 0; k < 4; k++)
            {
                if (!std::isfinite(t.clip[v][k])) return 0;
                poly[v].c[k] = t.clip[v][k];
            }
            poly[v].made = false;
            for (int p = 0; p < 6; p++)
                if (Distance(poly[v].c, p) < 0) planesOutside |= 1u << p;
        }
        for (int p = 0; p < 6; p++)
        {
            next.clear();
            bool cut = false;
            for (size_t k = 0; k < poly.size(); k++)
            {
                const Corner& a = poly[k];
                const Corner& b = poly[(k + 1) % poly.size()];
                double da = Distance(a.c, p), db = Distance(b.c, p);
                if (da >= 0) next.push_back(a);
                if ((da >= 0) != (db >= 0))
                {
                    cut = true;
                    Corner m;
                    double s = da / (da - db);
                    for (int i = 0; i < 4; i++)
                        m.c[i] = a.c[i] + s * (b.c[i] - a.c[i]);
                    m.made = true;
                    next.push_back(m);
                }
            }
            if (cut) planesCut |= 1u << p;
            poly.swap(next);
            if (poly.size() < 3) return 0;
        }
        for (size_t k = 0; k < poly.size(); k++)
            out[k] = poly[k];
        return (int)poly.size();
    }

    void DrawTriangle(const Tri& t, const gOracleLight& light)
    {
        Corner poly[16];
        int n = Clip(t, poly);
        if (n < 3) return;
        // Snapped pixel positions (1/256 pixel) of the polygon's corners.
        std::vector<int64_t> X(n), Y(n);
        for (int k = 0; k < n; k++)
        {
            double sx = (poly[k].c[0] / poly[k].c[3] * 0.5 + 0.5) * width;
            double sy = (1.0 - (poly[k].c[1] / poly[k].c[3] * 0.5 + 0.5)) * height;
            X[k] = (int64_t)std::floor(sx * 256.0 + 0.5);
            Y[k] = (int64_t)std::floor(sy * 256.0 + 0.5);
            // A corner within a float rounding of halfway between two
            // sub-pixels may snap either way.
            auto halfway = [](double v)
            { return std::fabs(v * 256.0 - std::floor(v * 256.0) - 0.5) < 0.05; };
            if (halfway(sx) || halfway(sy)) poly[k].made = true;
        }
        bool covered = false, inBox = false;
        // A fan of triangles; each pixel centre inside the polygon lies in
        // exactly one of them under the top-left rule.
        for (int k = 1; k + 1 < n; k++)
        {
            const int c[3] = {0, k, k + 1};
            int64_t area = (X[c[1]] - X[c[0]]) * (Y[c[2]] - Y[c[0]]) -
                           (X[c[2]] - X[c[0]]) * (Y[c[1]] - Y[c[0]]);
            if (area == 0) continue;
            int64_t minX = std::min({X[c[0]], X[c[1]], X[c[2]]}),
                    maxX = std::max({X[c[0]], X[c[1]], X[c[2]]});
            int64_t minY = std::min({Y[c[0]], Y[c[1]], Y[c[2]]}),
                    maxY = std::max({Y[c[0]], Y[c[1]], Y[c[2]]});
            int i0 = std::max<int64_t>(x0, (int64_t)std::ceil((minX - 128) / 256.0));
            int i1 = std::min<int64_t>(x1 - 1, (int64_t)std::floor((maxX - 128) / 256.0));
            int j0 = std::max<int64_t>(y0, (int64_t)std::ceil((minY - 128) / 256.0));
            int j1 = std::min<int64_t>(y1 - 1, (int64_t)std::floor((maxY - 128) / 256.0));
            if (i0 > i1 || j0 > j1) continue;
            inBox = true;
            for (int j = j0; j <= j1; j++)
                for (int i = i0; i <= i1; i++)
                {
                    const int64_t px = i * 256 + 128, py = j * 256 + 128;
                    bool inside = true, near = false;
                    for (int e = 0; e < 3; e++)
                    {
                        // Edge from corner a to corner b, inside on the left
                        // when the area is positive (y down): flip otherwise.
                        int a = c[e], b = c[(e + 1) % 3];
                        int64_t dx = X[b] - X[a], dy = Y[b] - Y[a];
                        if (area < 0) dx = -dx, dy = -dy;
                        int64_t ex = area < 0 ? X[b] : X[a], ey = area < 0 ? Y[b] : Y[a];
                        int64_t f = dx * (py - ey) - dy * (px - ex);
                        // Top edge: horizontal, runs right; left edge: runs up.
                        bool topLeft = (dy == 0 && dx > 0) || dy < 0;
                        if (f < 0 || (f == 0 && !topLeft)) inside = false;
                        // Edges between neighbours of the polygon, not the fan's diagonals.
                        bool outer = e == 1 || (e == 0 && k == 1) || (e == 2 && k + 1 == n - 1);
                        if (outer && (poly[a].made || poly[b].made) &&
                            std::fabs((double)f) / std::hypot((double)dx, (double)dy) <
                                kEdgeSlack * 256.0)
                            near = true;
                    }
                    size_t at = (size_t)j * width + i;
                    if (near) unsure[at] = 1;
                    if (!inside) continue;
                    covered = true;
                    covers[at]++;
                    Fragment(t, i, j, at, light);
                }
        }
        covering += covered;
        boxed += inBox;
    }

    // The pixel (i, j) of triangle t: the point of the triangle seen
    // through the pixel centre, then depth test and light.
    void Fragment(const Tri& t, int i, int j, size_t at, const gOracleLight& light)
    {
        double b[3], z;
        if (!Seen(t, i + 0.5, j + 0.5, b, z)) return;
        // The depth's change over a pixel: a corner snapped a sub-pixel
        // away, or made by clipping in float, moves the plane by some of it.
        double bx[3], by[3], zx = z, zy = z;
        Seen(t, i + 1.5, j + 0.5, bx, zx);
        Seen(t, i + 0.5, j + 1.5, by, zy);
        const double slack = kDepthSlack + (std::fabs(zx - z) + std::fabs(zy - z)) * (4.0 / 256.0);
        if (affine)
        {
            // Screen-space weights for the colour and normal, depth kept.
            double sum = 0;
            for (int v = 0; v < 3; v++)
                sum += b[v] * t.clip[v][3];
            for (int v = 0; v < 3; v++)
                b[v] = b[v] * t.clip[v][3] / sum;
        }
        double n[3], rgb[3], len = 0, d = 0;
        for (int k = 0; k < 3; k++)
        {
            n[k] = b[0] * t.normal[0][k] + b[1] * t.normal[1][k] + b[2] * t.normal[2][k];
            rgb[k] = b[0] * t.rgb[0][k] + b[1] * t.rgb[1][k] + b[2] * t.rgb[2][k];
            len += n[k] * n[k];
            d += n[k] * light.dir[k];
        }
        len = std::sqrt(len);
        double diffuse = len > 0 ? std::min(std::max(d / len, 0.0), 1.0) : 0.0;
        uint32_t byte[3];
        for (int k = 0; k < 3; k++)
        {
            double a = light.ambient[k];
            double lit = rgb[k] * (a + diffuse * (1.0 - a));
            byte[k] = (uint32_t)std::min(std::max(lit * 255.0 + 0.5, 0.0), 255.0);
        }
        const uint32_t lit = 0xFF000000u | byte[0] << 16 | byte[1] << 8 | byte[2];
        const double old = exact[at];
        // Equal depths are a tie the rule settles (the later fragment wins);
        // nearly equal ones may be ordered either way in float.
        const bool near =
            z != old && std::fabs(z - old) <= slack + depthSlack[at] && covers[at] > 1;
        if (!(z <= old))
        {
            if (near) other[at] = lit;
            return;
        }
        other[at] = near ? colour[at] : 0;
        depthSlack[at] = slack;
        exact[at] = z;
        depth[at] = (float)z;
        colour[at] = lit;
    }

    // The point of triangle t seen through the pixel point (px, py): its
    // barycentric weights b in clip space and its depth z.
    bool Seen(const Tri& t, double px, double py, double b[3], double& z) const
    {
        const double nx = px / width * 2.0 - 1.0, ny = 1.0 - py / height * 2.0;
        // b0 + b1 + b2 = 1, sum b (x - nx w) = 0, sum b (y - ny w) = 0.
        double m[3][4];
        for (int v = 0; v < 3; v++)
        {
            m[0][v] = 1.0;
            m[1][v] = t.clip[v][0] - nx * t.clip[v][3];
            m[2][v] = t.clip[v][1] - ny * t.clip[v][3];
        }
        m[0][3] = 1.0, m[1][3] = 0.0, m[2][3] = 0.0;
        if (!Solve(m, b)) return false;
        double cw = 0, cz = 0;
        for (int v = 0; v < 3; v++)
        {
            cw += b[v] * t.clip[v][3];
            cz += b[v] * t.clip[v][2];
        }
        z = cz / cw * 0.5 + 0.5;
        return true;
    }

    // Gaussian elimination with partial pivoting on a 3 x 4 system.
    static bool Solve(double m[3][4], double out[3])
    {
        for (int c = 0; c < 3; c++)
        {
            int p = c;
            for (int r = c + 1; r < 3; r++)
                if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
            if (m[p][c] == 0) return false;
            for (int k = 0; k < 4; k++)
                std::swap(m[c][k], m[p][k]);
            for (int r = 0; r < 3; r++)
                if (r != c)
                {
                    double f = m[r][c] / m[c][c];
                    for (int k = c; k < 4; k++)
                        m[r][k] -= f * m[c][k];
                }
        }
        for (int c = 0; c < 3; c++)
            out[c] = m[c][3] / m[c][c];
        return true;
    }
};
