// trigen: writes a large .TRI model for benchmarks and stress tests: a
// sphere of latitude/longitude quads with smooth normals and colour bands.
//   trigen OUT.TRI [--triangles N] [--radius R]
// N is rounded to the nearest sphere with 2 * rings * segments triangles.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Parses an output path plus optional triangle count and radius, then chooses a ring count so that
// rings × 2·rings quads give about N triangles. Each quad is streamed to the file as two Triangle
// records: a colour line followed by three corners, each with a position and a unit normal. Bad
// arguments exit with 2, open or close failures with 1, and success prints the count written.
int main(int argc, char** argv)
{
    const char* out = nullptr;
    long triangles = 1000000;
    double radius = 200.0;
    for (int i = 1; i < argc; i++)
    {
        if (!strcmp(argv[i], "--triangles") && i + 1 < argc)
            triangles = atol(argv[++i]);
        else if (!strcmp(argv[i], "--radius") && i + 1 < argc)
            radius = atof(argv[++i]);
        else if (argv[i][0] == '-')
        {
            printf("usage: trigen OUT.TRI [--triangles N] [--radius R]\n"
                   "Writes a sphere of about N triangles (default 1000000) as a .TRI model.\n");
            // Any unknown dash option prints the usage text too, but only --help returns 0.
            return strcmp(argv[i], "--help") ? 2 : 0;
        }
        else
            out = argv[i];
    }
    if (!out || triangles < 2 || triangles > 100000000 || !(radius > 0))
    {
        fprintf(stderr, "trigen: give OUT.TRI, 2 <= N <= 100000000 and a positive radius\n");
        return 2;
    }
    // rings x segments quads, segments = 2 * rings.
    int rings = (int)std::lround(std::sqrt(triangles / 4.0));
    if (rings < 1) rings = 1;
    // For example, N = 1000000 gives sqrt(250000) = 500 rings and 1000 segments, and 500 × 1000 ×
    // 2 is exactly 1000000 triangles.
    int segments = 2 * rings;
    FILE* f = fopen(out, "w");
    if (!f)
    {
        fprintf(stderr, "trigen: cannot write %s\n", out);
        return 1;
    }
    // A 1 MiB full buffer, because the output is millions of small fprintf calls.
    setvbuf(f, nullptr, _IOFBF, 1 << 20);
    fprintf(f, "// Sphere of %d x %d quads written by trigen.\n", rings, segments);
    auto point = [&](int r, int s, double p[3], double n[3]) {
        // th runs from 0 to π from pole to pole, and ph from 0 to 2π. Since s = segments lands on
        // the same point as s = 0, the seam closes, and the normal has unit length.
        double th = M_PI * r / rings, ph = 2 * M_PI * s / segments;
        n[0] = sin(th) * cos(ph);
        n[1] = sin(th) * sin(ph);
        n[2] = cos(th);
        for (int k = 0; k < 3; k++)
            p[k] = n[k] * radius;
    };
    long written = 0;
    for (int r = 0; r < rings; r++)
        for (int s = 0; s < segments; s++)
        {
            double p[4][3], n[4][3];
            point(r, s, p[0], n[0]);
            point(r + 1, s, p[1], n[1]);
            point(r + 1, s + 1, p[2], n[2]);
            point(r, s + 1, p[3], n[3]);
            // Since r < rings, band stays in 0..5, giving six latitude stripes; with rings = 500
            // and r = 250, band is 3.
            int band = (r * 6 / rings);
            static const int colours[6][3] = {{255, 120, 80}, {255, 200, 90}, {120, 220, 120},
                                              {90, 200, 255}, {140, 130, 255}, {230, 120, 230}};
            const int* c = colours[band];
            const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto& t : tris)
            {
                // The second colour triple is the band colour halved per channel.
                fprintf(f, "Triangle\n%d %d %d %d %d %d\n", c[0], c[1], c[2], c[0] / 2, c[1] / 2, c[2] / 2);
                for (int k : t)
                    fprintf(f, "%.3f %.3f %.3f %.4f %.4f %.4f\n", p[k][0], p[k][1], p[k][2], n[k][0], n[k][1],
                            n[k][2]);
                written++;
            }
        }
    // fprintf results are never checked, so a failing flush on close is what reports buffered
    // write errors.
    if (fclose(f) != 0)
    {
        fprintf(stderr, "trigen: write error on %s\n", out);
        return 1;
    }
    printf("trigen: %ld triangles written to %s\n", written, out);
    return 0;
}
