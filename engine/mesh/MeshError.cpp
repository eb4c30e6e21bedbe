// Sampled surface distance: a grid of face boxes over the target surface,
// searched ring by ring around each sample until no unvisited cell can
// hold anything nearer than the best face found.
#include "engine/mesh/MeshError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Every position is widened from float to this double vector, so distances and areas are computed
// in double.
struct V3
{
    double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Copy of one mesh with positions widened to double, keeping only the triangles whose three
// corners are all in range; a trailing group of fewer than three indices is ignored, so idxCount 7
// gives at most two faces.
struct Surface
{
    std::vector<V3> points;
    std::vector<int> faces; // valid faces only
    Surface(const uint8_t* v, int stride, int count, const int* idx, int idxCount)
    {
        points.resize((size_t)std::max(count, 0));
        for (int i = 0; i < count; i++)
        {
            float p[3];
            // Only the first 12 bytes of each vertex are read, as three floats; the rest of the
            // stride is skipped.
            memcpy(p, v + (size_t)i * stride, 12);
            points[(size_t)i] = {p[0], p[1], p[2]};
        }
        for (int k = 0; k + 2 < idxCount; k += 3)
        {
            int a = idx[k], b = idx[k + 1], c = idx[k + 2];
            if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count) continue;
            faces.insert(faces.end(), {a, b, c});
        }
    }
    int FaceCount() const { return (int)faces.size() / 3; }
    // Corner k (0 to 2) of face f, looked up through the kept index list.
    V3 P(int f, int k) const { return points[(size_t)faces[(size_t)f * 3 + k]]; }
};

// Closest point of triangle abc to p, squared distance.
double PointTriangle2(V3 p, V3 a, V3 b, V3 c)
{
    // Tests the regions around the triangle in turn (corner a, corner b, edge ab, corner c, edge
    // ac, edge bc) and falls through to the interior; the first region that holds p decides the
    // nearest point.
    V3 ab = b - a, ac = c - a, ap = p - a;
    double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return Dot(ap, ap);
    V3 bp = p - b;
    double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return Dot(bp, bp);
    // With vc <= 0 and p between a and b along ab, the nearest point lies on ab at parameter
    // d1/(d1-d3); for example d1 = 2 and d3 = -2 give 0.5, the midpoint.
    double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
    {
        V3 q = a + ab * (d1 / (d1 - d3)) - p;
        return Dot(q, q);
    }
    V3 cp = p - c;
    double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return Dot(cp, cp);
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
    {
        V3 q = a + ac * (d2 / (d2 - d6)) - p;
        return Dot(q, q);
    }
    double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    {
        // Edge bc region; the parameter runs from b at 0 to c at 1.
        V3 q = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))) - p;
        return Dot(q, q);
    }
    double denom = va + vb + vc;
    if (!(denom != 0)) // degenerate face: nearest of its edges' ends
        return std::min(Dot(ap, ap), std::min(Dot(bp, bp), Dot(cp, cp)));
    // Interior: v and w are the barycentric weights of b and c, so q is p's projection onto the
    // face's plane.
    double v = vb / denom, w = vc / denom;
    V3 q = a + ab * v + ac * w - p;
    return Dot(q, q);
}

// Uniform grid over the box of a surface's faces; each face is listed in every cell its own box
// touches, in one flat array indexed by per-cell start offsets, and Nearest2 updates shared visit
// stamps on every call.
class Grid
{
  public:
    explicit Grid(const Surface& s) : m_s(s)
    {
        int n = s.FaceCount();
        m_min = {1e300, 1e300, 1e300};
        V3 mx = {-1e300, -1e300, -1e300};
        for (int f = 0; f < n; f++)
            for (int k = 0; k < 3; k++)
            {
                V3 p = s.P(f, k);
                m_min = {std::min(m_min.x, p.x), std::min(m_min.y, p.y), std::min(m_min.z, p.z)};
                mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
            }
        V3 ext = mx - m_min;
        double vol = std::max(ext.x, 1e-12) * std::max(ext.y, 1e-12) * std::max(ext.z, 1e-12);
        // Cell size aims at about one face per cell, the cube root of box volume per face; each
        // extent is floored at 1e-12 so a flat box still has volume. Example: a 10x10x10 box with
        // 1000 faces gives h = 1.
        m_h = std::cbrt(vol / std::max(n, 1));
        double longest = std::max(ext.x, std::max(ext.y, ext.z));
        // Limits the longest side to 256 cells: for a flat 10x10x0 box with 100 faces the cube
        // root gives about 1e-4, so h becomes 10/256 and the grid is 256x256x1.
        m_h = std::max(m_h, longest / 256.0);
        if (!(m_h > 0)) m_h = 1;
        m_dim[0] = std::max(1, (int)std::ceil(ext.x / m_h));
        m_dim[1] = std::max(1, (int)std::ceil(ext.y / m_h));
        m_dim[2] = std::max(1, (int)std::ceil(ext.z / m_h));
        size_t cells = (size_t)m_dim[0] * m_dim[1] * m_dim[2];
        // Counting sort: count[c+1] first gathers how many faces touch cell c, the prefix sum
        // turns that into start offsets, and the second pass uses count[c] as a write cursor.
        // Example: per-cell totals 2,0,1 become starts 0,2,2,3.
        std::vector<int> count(cells + 1, 0);
        auto each = [&](int f, auto&& fn) {
            V3 a = s.P(f, 0), b = s.P(f, 1), c = s.P(f, 2);
            int lo[3], hi[3];
            CellOf({std::min(a.x, std::min(b.x, c.x)), std::min(a.y, std::min(b.y, c.y)), std::min(a.z, std::min(b.z, c.z))}, lo);
            CellOf({std::max(a.x, std::max(b.x, c.x)), std::max(a.y, std::max(b.y, c.y)), std::max(a.z, std::max(b.z, c.z))}, hi);
            for (int z = lo[2]; z <= hi[2]; z++)
                for (int y = lo[1]; y <= hi[1]; y++)
                    for (int x = lo[0]; x <= hi[0]; x++)
                        fn(Index(x, y, z));
        };
        for (int f = 0; f < n; f++)
            each(f, [&](size_t c) { count[c + 1]++; });
        for (size_t c = 0; c < cells; c++)
            count[c + 1] += count[c];
        // Copied before the fill pass, which advances count past each cell's start.
        m_start = count;
        m_faces.resize((size_t)count[cells]);
        for (int f = 0; f < n; f++)
            each(f, [&](size_t c) { m_faces[(size_t)count[c]++] = f; });
        // One stamp per face, so a face listed in several cells is measured once per query.
        m_stamp.assign((size_t)n, 0);
    }

    // Squared distance from p to the surface (infinite without faces).
    double Nearest2(V3 p)
    {
        if (m_s.FaceCount() == 0) return INFINITY;
        // Each query gets a fresh stamp value; when it wraps to 0 all stamps are cleared so old
        // values cannot match.
        if (++m_now == 0)
        {
            std::fill(m_stamp.begin(), m_stamp.end(), 0);
            m_now = 1;
        }
        int c[3];
        CellOf(p, c);
        double best = INFINITY;
        // Rings beyond the largest dimension lie wholly outside the grid, which bounds the search
        // when nothing stops it early.
        int maxRing = std::max(m_dim[0], std::max(m_dim[1], m_dim[2]));
        for (int r = 0; r <= maxRing; r++)
        {
            for (int z = c[2] - r; z <= c[2] + r; z++)
                for (int y = c[1] - r; y <= c[1] + r; y++)
                    for (int x = c[0] - r; x <= c[0] + r; x++)
                    {
                        // Only the outer shell of the cube is new at ring r; inner cells were
                        // scanned by smaller rings.
                        bool shell = std::abs(x - c[0]) == r || std::abs(y - c[1]) == r || std::abs(z - c[2]) == r;
                        if (!shell || x < 0 || y < 0 || z < 0 || x >= m_dim[0] || y >= m_dim[1] || z >= m_dim[2])
                            continue;
                        size_t cell = Index(x, y, z);
                        for (int i = m_start[cell]; i < m_start[cell + 1]; i++)
                        {
                            int f = m_faces[(size_t)i];
                            if (m_stamp[(size_t)f] == m_now) continue;
                            m_stamp[(size_t)f] = m_now;
                            best = std::min(best, PointTriangle2(p, m_s.P(f, 0), m_s.P(f, 1), m_s.P(f, 2)));
                        }
                    }
            // Every unvisited cell is at least r cell widths from p's cell, so no unseen face can
            // beat best once best <= (r*h)^2. Example: with h = 0.5, a squared best of 0.8 stops
            // after ring 2, since 0.8 <= 1.
            double reach = r * m_h;
            if (best <= reach * reach) break;
        }
        return best;
    }

  private:
    const Surface& m_s;
    V3 m_min;
    double m_h = 1;
    int m_dim[3];
    std::vector<int> m_start, m_faces;
    std::vector<uint32_t> m_stamp;
    uint32_t m_now = 0;

    // Clamps each axis into 0..dim-1, so points outside the box, and NaN coordinates, fall into
    // edge cells.
    void CellOf(V3 p, int* c) const
    {
        double q[3] = {(p.x - m_min.x) / m_h, (p.y - m_min.y) / m_h, (p.z - m_min.z) / m_h};
        for (int a = 0; a < 3; a++)
        {
            double v = std::floor(q[a]);
            if (!(v >= 0)) v = 0;
            if (v > m_dim[a] - 1) v = m_dim[a] - 1;
            c[a] = (int)v;
        }
    }
    // x varies fastest, then y, then z.
    size_t Index(int x, int y, int z) const { return ((size_t)z * m_dim[1] + y) * m_dim[0] + x; }
};

// Largest and summed distance from samples of `from` to the surface `to`.
void OneWay(const Surface& from, const Surface& to, int areaSamples, double& worst, double& sum, long& count)
{
    Grid grid(to);
    // Vertices that no kept face uses are not sampled.
    std::vector<uint8_t> used(from.points.size(), 0);
    for (int v : from.faces)
        used[(size_t)v] = 1;
    // Every sample adds to the caller's totals, so both directions can feed the same worst, sum
    // and count.
    auto take = [&](V3 p) {
        double d = std::sqrt(grid.Nearest2(p));
        worst = std::max(worst, d);
        sum += d;
        count++;
    };
    for (size_t i = 0; i < from.points.size(); i++)
        if (used[i]) take(from.points[i]);
    int n = from.FaceCount();
    if (n == 0) return;
    std::vector<double> area((size_t)n);
    double total = 0;
    // area holds running totals, so face f owns (area[f-1], area[f]] and a uniform pick in [0,
    // total) picks a face with chance proportional to its area.
    for (int f = 0; f < n; f++)
    {
        V3 c = Cross(from.P(f, 1) - from.P(f, 0), from.P(f, 2) - from.P(f, 0));
        total += std::sqrt(Dot(c, c)) * 0.5;
        area[(size_t)f] = total;
    }
    // A zero or NaN total area skips area sampling and leaves only the vertex samples.
    if (!(total > 0)) return;
    // Fixed seed: the same meshes always give the same samples and results.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    for (int s = 0; s < areaSamples; s++)
    {
        double pick = u01(rng) * total;
        // Example: areas 1 and 3 give totals 1 and 4, and a pick of 2.5 finds face 1; the clamp
        // below keeps f in range.
        int f = (int)(std::lower_bound(area.begin(), area.end(), pick) - area.begin());
        if (f >= n) f = n - 1;
        // The square root on r1 spreads points evenly over the triangle instead of crowding them
        // toward corner 0.
        double r1 = std::sqrt(u01(rng)), r2 = u01(rng);
        V3 p = from.P(f, 0) * (1 - r1) + from.P(f, 1) * (r1 * (1 - r2)) + from.P(f, 2) * (r1 * r2);
        take(p);
    }
}
} // namespace

defMeshError MeshError(const uint8_t* aVertices, int aStride, int aCount, const int* aIndices, int aIndexCount,
                       const uint8_t* bVertices, int bStride, int bCount, const int* bIndices, int bIndexCount,
                       int areaSamples)
{
    defMeshError e;
    Surface a(aVertices, aStride, aCount, aIndices, aIndexCount);
    Surface b(bVertices, bStride, bCount, bIndices, bIndexCount);
    // With no face in a there is no size to scale by, so both results stay 0.
    if (a.FaceCount() == 0) return e;
    V3 lo = {1e300, 1e300, 1e300}, hi = {-1e300, -1e300, -1e300};
    for (int v : a.faces)
    {
        V3 p = a.points[(size_t)v];
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    V3 d = hi - lo;
    double diagonal = std::sqrt(Dot(d, d));
    double worst = 0, sum = 0;
    long count = 0;
    OneWay(a, b, areaSamples, worst, sum, count);
    OneWay(b, a, areaSamples, worst, sum, count);
    // Example: worst 0.5 over a diagonal of 10 gives hausdorff 0.05; a zero diagonal or no samples
    // leaves both at 0.
    if (diagonal > 0 && count > 0)
    {
        e.hausdorff = worst / diagonal;
        e.mean = sum / (double)count / diagonal;
    }
    return e;
}
