// mesh2tri IN OUT.TRI: writes any mesh the viewer can import (OBJ, PLY, STL,
// glTF, OFF, ...) as a .TRI file, so that the plain loader opens it too.
// Positions and normals go back to the file's axes (the loader maps
// (f1, f2, f3) to (-f1, f3, f2)) and are printed so that they read back as
// the very same floats; the model is not centred (the loader centres it).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/model/ModelImport.h"

namespace
{

// Shortest form that reads back as the same float, without exponents: the
// model reader takes '+' and '-' inside a word as arithmetic.
void PutFloat(FILE* out, float f)
{
    char buf[96];
    snprintf(buf, sizeof(buf), "%.9g", f);
    if (strchr(buf, 'e'))
    {
        // Nine significant digits written out in full.
        int exponent = (int)floorf(log10f(fabsf(f)));
        int decimals = exponent < 0 ? 8 - exponent : 0;
        snprintf(buf, sizeof(buf), "%.*f", decimals, f);
    }
    fputs(buf, out);
}

void PutCorner(FILE* out, const defVertex& v)
{
    const float f[6] = {-v.x, v.z, v.y, -v.nx, v.nz, v.ny};
    for (int i = 0; i < 6; i++)
    {
        if (i) fputc(' ', out);
        PutFloat(out, f[i] + 0.0f); // -0 prints as 0
    }
    fputc('\n', out);
}

struct Writer
{
    FILE* out;
    size_t written = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || argv[1][0] == '-')
    {
        fputs("usage: vantor-hw1-mesh2tri IN OUT.TRI\n"
              "Writes any mesh the viewer imports (OBJ, PLY, STL, glTF, OFF, ...) as a .TRI model.\n",
              argc == 2 && !strcmp(argv[1], "--help") ? stdout : stderr);
        return argc == 2 && !strcmp(argv[1], "--help") ? 0 : 2;
    }
    gMeshImport in;
    if (!in.Read(argv[1]))
    {
        fprintf(stderr, "vantor-hw1-mesh2tri: %s: %s\n", argv[1], in.m_error.c_str());
        return 1;
    }
    if (in.Triangles() == 0)
    {
        fprintf(stderr, "vantor-hw1-mesh2tri: %s: no triangles (points, lines or an empty scene)\n", argv[1]);
        return 1;
    }
    FILE* out = fopen(argv[2], "w");
    if (!out)
    {
        fprintf(stderr, "vantor-hw1-mesh2tri: cannot write %s\n", argv[2]);
        return 1;
    }
    fprintf(out, "// %s, converted by vantor-hw1-mesh2tri\n", argv[1]);
    Writer w{out};
    in.ForEach(
        [](const defTriangle& t, const gTriangleTexture*, void* user) {
            Writer& w = *(Writer*)user;
            const uint8_t* c = t.v[0].color;
            fprintf(w.out, "Triangle\n%d %d %d %d %d %d\n", c[0], c[1], c[2], c[0], c[1], c[2]);
            for (const defVertex& v : t.v)
                PutCorner(w.out, v);
            w.written++;
        },
        &w);
    bool ok = !ferror(out);
    ok = fclose(out) == 0 && ok;
    if (!ok)
    {
        fprintf(stderr, "vantor-hw1-mesh2tri: writing %s failed\n", argv[2]);
        return 1;
    }
    if (in.m_skipped) fprintf(stderr, "vantor-hw1-mesh2tri: %zu triangles with non-finite corners left out\n", in.m_skipped);
    printf("%s: %zu triangles\n", argv[2], w.written);
    return 0;
}
