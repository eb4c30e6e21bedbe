// teapotgen: writes the classic teapot as a .TRI model.
// The teapot is the public Bezier-patch data of the 1975 model: ten patches
// for one quadrant (rim, body, lid, bottom, handle, spout), expanded to the
// 32 patches of the whole pot by rotating the round parts about the up axis
// and mirroring the handle and spout. Each patch is tessellated into an
// n x n grid with analytic (smooth) vertex normals; degenerate triangles at
// the poles are left out.
//   teapotgen [OUT.TRI] [--steps N] [--scale S]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{

// Patch control-point indices (4 x 4, row by row) and the points (z is up).
static const int kPatches[10][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27},
    {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39},
    {40, 41, 42, 40, 43, 44, 45, 46, 47, 47, 47, 47, 48, 49, 50, 51},
    {48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63},
    {64, 64, 64, 64, 65, 66, 67, 68, 69, 70, 71, 72, 39, 38, 37, 36},
    {73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88},
    {85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100},
    {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116},
    {113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128},
};
static const float kPoints[129][3] = {
    {1.40000, 0.00000, 2.40000}, {1.40000, -0.78400, 2.40000}, {0.78400, -1.40000, 2.40000},
    {0.00000, -1.40000, 2.40000}, {1.33750, 0.00000, 2.53125}, {1.33750, -0.74900, 2.53125},
    {0.74900, -1.33750, 2.53125}, {0.00000, -1.33750, 2.53125}, {1.43750, 0.00000, 2.53125},
    {1.43750, -0.80500, 2.53125}, {0.80500, -1.43750, 2.53125}, {0.00000, -1.43750, 2.53125},
    {1.50000, 0.00000, 2.40000}, {1.50000, -0.84000, 2.40000}, {0.84000, -1.50000, 2.40000},
    {0.00000, -1.50000, 2.40000}, {1.75000, 0.00000, 1.87500}, {1.75000, -0.98000, 1.87500},
    {0.98000, -1.75000, 1.87500}, {0.00000, -1.75000, 1.87500}, {2.00000, 0.00000, 1.35000},
    {2.00000, -1.12000, 1.35000}, {1.12000, -2.00000, 1.35000}, {0.00000, -2.00000, 1.35000},
    {2.00000, 0.00000, 0.90000}, {2.00000, -1.12000, 0.90000}, {1.12000, -2.00000, 0.90000},
    {0.00000, -2.00000, 0.90000}, {2.00000, 0.00000, 0.45000}, {2.00000, -1.12000, 0.45000},
    {1.12000, -2.00000, 0.45000}, {0.00000, -2.00000, 0.45000}, {1.50000, 0.00000, 0.22500},
    {1.50000, -0.84000, 0.22500}, {0.84000, -1.50000, 0.22500}, {0.00000, -1.50000, 0.22500},
    {1.50000, 0.00000, 0.15000}, {1.50000, -0.84000, 0.15000}, {0.84000, -1.50000, 0.15000},
    {0.00000, -1.50000, 0.15000}, {0.00000, 0.00000, 3.15000}, {0.00000, -0.00200, 3.15000},
    {0.00200, 0.00000, 3.15000}, {0.80000, 0.00000, 3.15000}, {0.80000, -0.45000, 3.15000},
    {0.45000, -0.80000, 3.15000}, {0.00000, -0.80000, 3.15000}, {0.00000, 0.00000, 2.85000},
    {0.20000, 0.00000, 2.70000}, {0.20000, -0.11200, 2.70000}, {0.11200, -0.20000, 2.70000},
    {0.00000, -0.20000, 2.70000}, {0.40000, 0.00000, 2.55000}, {0.40000, -0.22400, 2.55000},
    {0.22400, -0.40000, 2.55000}, {0.00000, -0.40000, 2.55000}, {1.30000, 0.00000, 2.55000},
    {1.30000, -0.72800, 2.55000}, {0.72800, -1.30000, 2.55000}, {0.00000, -1.30000, 2.55000},
    {1.30000, 0.00000, 2.40000}, {1.30000, -0.72800, 2.40000}, {0.72800, -1.30000, 2.40000},
    {0.00000, -1.30000, 2.40000}, {0.00000, 0.00000, 0.00000}, {0.00000, -1.42500, 0.00000},
    {0.79800, -1.42500, 0.00000}, {1.42500, -0.79800, 0.00000}, {1.42500, 0.00000, 0.00000},
    {0.00000, -1.50000, 0.07500}, {0.84000, -1.50000, 0.07500}, {1.50000, -0.84000, 0.07500},
    {1.50000, 0.00000, 0.07500}, {-1.60000, 0.00000, 2.02500}, {-1.60000, -0.30000, 2.02500},
    {-1.50000, -0.30000, 2.25000}, {-1.50000, 0.00000, 2.25000}, {-2.30000, 0.00000, 2.02500},
    {-2.30000, -0.30000, 2.02500}, {-2.50000, -0.30000, 2.25000}, {-2.50000, 0.00000, 2.25000},
    {-2.70000, 0.00000, 2.02500}, {-2.70000, -0.30000, 2.02500}, {-3.00000, -0.30000, 2.25000},
    {-3.00000, 0.00000, 2.25000}, {-2.70000, 0.00000, 1.80000}, {-2.70000, -0.30000, 1.80000},
    {-3.00000, -0.30000, 1.80000}, {-3.00000, 0.00000, 1.80000}, {-2.70000, 0.00000, 1.57500},
    {-2.70000, -0.30000, 1.57500}, {-3.00000, -0.30000, 1.35000}, {-3.00000, 0.00000, 1.35000},
    {-2.50000, 0.00000, 1.12500}, {-2.50000, -0.30000, 1.12500}, {-2.65000, -0.30000, 0.93750},
    {-2.65000, 0.00000, 0.93750}, {-2.00000, 0.00000, 0.90000}, {-2.00000, -0.30000, 0.90000},
    {-1.90000, -0.30000, 0.60000}, {-1.90000, 0.00000, 0.60000}, {1.70000, 0.00000, 1.42500},
    {1.70000, -0.66000, 1.42500}, {1.70000, -0.66000, 0.60000}, {1.70000, 0.00000, 0.60000},
    {2.60000, 0.00000, 1.42500}, {2.60000, -0.66000, 1.42500}, {3.10000, -0.66000, 0.82500},
    {3.10000, 0.00000, 0.82500}, {2.30000, 0.00000, 2.10000}, {2.30000, -0.25000, 2.10000},
    {2.40000, -0.25000, 2.02500}, {2.40000, 0.00000, 2.02500}, {2.70000, 0.00000, 2.40000},
    {2.70000, -0.25000, 2.40000}, {3.30000, -0.25000, 2.40000}, {3.30000, 0.00000, 2.40000},
    {2.80000, 0.00000, 2.47500}, {2.80000, -0.25000, 2.47500}, {3.52500, -0.25000, 2.49375},
    {3.52500, 0.00000, 2.49375}, {2.90000, 0.00000, 2.47500}, {2.90000, -0.15000, 2.47500},
    {3.45000, -0.15000, 2.51250}, {3.45000, 0.00000, 2.51250}, {2.80000, 0.00000, 2.40000},
    {2.80000, -0.15000, 2.40000}, {3.20000, -0.15000, 2.40000}, {3.20000, 0.00000, 2.40000},
};

struct V3
{
    double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(V3 a) { return sqrt(Dot(a, a)); }
V3 Unit(V3 a)
{
    double l = Length(a);
    return l > 0 ? a * (1.0 / l) : a;
}

void Bernstein(double t, double b[4], double d[4])
{
    double s = 1 - t;
    b[0] = s * s * s;
    b[1] = 3 * t * s * s;
    b[2] = 3 * t * t * s;
    b[3] = t * t * t;
    d[0] = -3 * s * s;
    d[1] = 3 * s * s - 6 * t * s;
    d[2] = 6 * t * s - 3 * t * t;
    d[3] = 3 * t * t;
}

// Position and unnormalised normal (du x dv) of a patch at (u, v).
void Evaluate(const V3 cp[16], double u, double v, V3* pos, V3* normal)
{
    double bu[4], du[4], bv[4], dv[4];
    Bernstein(u, bu, du);
    Bernstein(v, bv, dv);
    V3 p = {0, 0, 0}, pu = {0, 0, 0}, pv = {0, 0, 0};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
        {
            p = p + cp[i * 4 + j] * (bu[i] * bv[j]);
            pu = pu + cp[i * 4 + j] * (du[i] * bv[j]);
            pv = pv + cp[i * 4 + j] * (bu[i] * dv[j]);
        }
    *pos = p;
    *normal = Cross(pu, pv);
}

// The normal where the surface is regular: at a pole (a collapsed patch
// edge) the derivative vanishes, so step a little inside the patch.
V3 NormalAt(const V3 cp[16], double u, double v)
{
    V3 p, n;
    const double eps[] = {0.0, 1e-3, 1e-2, 5e-2};
    for (double e : eps)
    {
        double uu = u < 0.5 ? u + e : u - e, vv = v < 0.5 ? v + e : v - e;
        Evaluate(cp, uu, vv, &p, &n);
        if (Length(n) > 1e-9) return Unit(n);
    }
    return {0, 0, 0};
}

struct Part
{
    const char* name;
    int first, count;     // input patches
    bool rotate;          // four quadrants, else mirrored pair
    V3 outward;           // expected normal direction at a patch centre (radial if zero)
    int colour[6];
};

// The rim's centre is the top of the lip, where the radial direction is
// level with the surface: it faces up. The knob's centre lies on its side,
// below the overhanging top: it faces out and down, so it is judged
// radially like the body.
const Part kParts[] = {
    {"rim", 0, 1, true, {0, 0, 1}, {255, 214, 120, 150, 110, 40}},
    {"body", 1, 2, true, {0, 0, 0}, {110, 180, 255, 40, 80, 160}},
    {"knob", 3, 1, true, {0, 0, 0}, {255, 196, 90, 150, 100, 30}},
    {"lid", 4, 1, true, {0, 0, 1}, {255, 196, 90, 150, 100, 30}},
    {"bottom", 5, 1, true, {0, 0, -1}, {70, 120, 210, 20, 40, 90}},
    {"handle", 6, 2, false, {0, -1, 0}, {255, 140, 100, 140, 60, 40}},
    {"spout", 8, 2, false, {0, -1, 0}, {255, 150, 110, 140, 70, 50}},
};

struct Vertex
{
    V3 p, n;
};

void WriteTriangle(FILE* out, const int colour[6], const Vertex& a, const Vertex& b, const Vertex& c)
{
    // The file's axes: x negated, y and z swapped (its third value is up).
    fprintf(out, "Triangle\n%d %d %d %d %d %d\n", colour[0], colour[1], colour[2], colour[3], colour[4],
            colour[5]);
    for (const Vertex* v : {&a, &b, &c})
        fprintf(out, "%.4f %.4f %.4f %.5f %.5f %.5f\n", -v->p.x, v->p.y, v->p.z, -v->n.x, v->n.y, v->n.z);
}

} // namespace

int main(int argc, char** argv)
{
    const char* outName = "TEAPOT.TRI";
    int steps = 8;
    double scale = 50.0;
    for (int i = 1; i < argc; i++)
    {
        if (!strcmp(argv[i], "--steps") && i + 1 < argc)
            steps = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--scale") && i + 1 < argc)
            scale = atof(argv[++i]);
        else if (!strcmp(argv[i], "--help") || argv[i][0] == '-')
        {
            printf("usage: teapotgen [OUT.TRI] [--steps N] [--scale S]\n"
                   "Writes the classic teapot (32 Bezier patches, N x N cells each, default 8)\n"
                   "scaled by S (default 50) as a .TRI model, standing on y = 0.\n");
            return argv[i][1] == '-' && !strcmp(argv[i], "--help") ? 0 : 2;
        }
        else
            outName = argv[i];
    }
    if (steps < 1 || steps > 512 || !(scale > 0))
    {
        fprintf(stderr, "teapotgen: steps must be 1..512 and scale positive\n");
        return 2;
    }
    FILE* out = fopen(outName, "w");
    if (!out)
    {
        fprintf(stderr, "teapotgen: cannot write %s\n", outName);
        return 1;
    }
    fprintf(out, "// The classic teapot: 32 Bezier patches, %d x %d cells each, scale %g.\n"
                 "// Written by tools/teapotgen.\n",
            steps, steps, scale);

    int triangles = 0;
    Vertex* grid = new Vertex[(steps + 1) * (steps + 1)];
    for (const Part& part : kParts)
    {
        for (int pi = part.first; pi < part.first + part.count; pi++)
        {
            int copies = part.rotate ? 4 : 2;
            for (int copy = 0; copy < copies; copy++)
            {
                // Copy k of a round part is the quadrant turned by k * 90 degrees;
                // copy 1 of the handle and spout is mirrored across y = 0.
                V3 cp[16];
                for (int k = 0; k < 16; k++)
                {
                    const float* q = kPoints[kPatches[pi][k]];
                    V3 p = {q[0], q[1], q[2]};
                    if (part.rotate)
                        for (int r = 0; r < copy; r++)
                            p = {-p.y, p.x, p.z};
                    else if (copy == 1)
                        p.y = -p.y;
                    cp[k] = p * scale;
                }
                // Orient the patch: its centre normal must point outwards.
                V3 c, nc;
                Evaluate(cp, 0.5, 0.5, &c, &nc);
                V3 want = part.outward;
                if (want.x == 0 && want.y == 0 && want.z == 0) want = {c.x, c.y, 0};
                // The radial direction comes from the copy itself; the fixed
                // directions are the same for every turned copy.
                if (!part.rotate && copy == 1) want.y = -want.y;
                double sign = Dot(nc, want) < 0 ? -1.0 : 1.0;

                for (int i = 0; i <= steps; i++)
                    for (int j = 0; j <= steps; j++)
                    {
                        double u = (double)i / steps, v = (double)j / steps;
                        Vertex& vx = grid[i * (steps + 1) + j];
                        V3 n;
                        Evaluate(cp, u, v, &vx.p, &n);
                        vx.n = NormalAt(cp, u, v) * sign;
                    }
                for (int i = 0; i < steps; i++)
                    for (int j = 0; j < steps; j++)
                    {
                        const Vertex& a = grid[i * (steps + 1) + j];
                        const Vertex& b = grid[(i + 1) * (steps + 1) + j];
                        const Vertex& cc = grid[(i + 1) * (steps + 1) + j + 1];
                        const Vertex& d = grid[i * (steps + 1) + j + 1];
                        const Vertex* tris[2][3] = {{&a, &b, &cc}, {&a, &cc, &d}};
                        for (auto& t : tris)
                        {
                            const Vertex *p0 = t[0], *p1 = t[1], *p2 = t[2];
                            V3 fn = Cross(p1->p - p0->p, p2->p - p0->p);
                            if (Length(fn) < 1e-6 * scale * scale) continue; // collapsed at a pole
                            // Counter-clockwise seen from outside in the model's axes; the
                            // file's axis swap mirrors, so clockwise here.
                            if (Dot(fn, p0->n + p1->n + p2->n) > 0) std::swap(p1, p2);
                            WriteTriangle(out, part.colour, *p0, *p1, *p2);
                            triangles++;
                        }
                    }
            }
        }
    }
    delete[] grid;
    if (fclose(out) != 0)
    {
        fprintf(stderr, "teapotgen: write error on %s\n", outName);
        return 1;
    }
    printf("teapotgen: %d triangles written to %s\n", triangles, outName);
    return 0;
}
