// fxart: draws the textures of the particle effects in data/fx.
// Writes OUTDIR/spark.png (32 x 32: a white point with a soft halo, alpha
// falling off with the distance from the centre) and OUTDIR/smoke.png
// (64 x 64: a grey puff, its alpha a soft disc broken up by value noise).
// Effects tint them through their colour keys.
//   fxart [OUTDIR]        (default: data/fx)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/image/Image.h"

namespace
{
// Smooth value noise on a 8 x 8 lattice that wraps, in [0, 1].
float Noise(float x, float y)
{
    auto hash = [](int i, int j) {
        uint32_t h = (uint32_t)((i & 7) * 374761393 + (j & 7) * 668265263);
        h = (h ^ (h >> 13)) * 1274126177u;
        return (float)((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    int i = (int)std::floor(x), j = (int)std::floor(y);
    float fx = x - i, fy = y - j;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = hash(i, j) + (hash(i + 1, j) - hash(i, j)) * fx;
    float b = hash(i, j + 1) + (hash(i + 1, j + 1) - hash(i, j + 1)) * fx;
    return a + (b - a) * fy;
}

// Fills an RGBA image from a function of (u, v) in [-1, 1] giving grey and alpha.
template <typename F> bool Draw(const std::string& file, int size, F shade)
{
    nqImage image;
    if (!image.Create(size, size, 4)) return false;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
        {
            float u = (x + 0.5f) / size * 2 - 1, v = (y + 0.5f) / size * 2 - 1;
            float grey = 1, alpha = 0;
            shade(u, v, grey, alpha);
            unsigned char* p = image.m_pixels + ((size_t)y * size + x) * 4;
            p[0] = p[1] = p[2] = (unsigned char)std::lround(255 * std::fmin(1.0f, std::fmax(0.0f, grey)));
            p[3] = (unsigned char)std::lround(255 * std::fmin(1.0f, std::fmax(0.0f, alpha)));
        }
    return image.SavePNG(file.c_str());
}
} // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : "data/fx";
    if (dir == "--help")
    {
        printf("usage: fxart [OUTDIR]\nWrites spark.png and smoke.png for the particle effects.\n");
        return 0;
    }
    bool ok = Draw(dir + "/spark.png", 32, [](float u, float v, float& grey, float& alpha) {
        float r = std::sqrt(u * u + v * v);
        float core = std::exp(-r * r * 18.0f), halo = std::fmax(0.0f, 1 - r) * std::fmax(0.0f, 1 - r);
        alpha = core + 0.6f * halo;
        grey = 1;
    });
    ok = ok && Draw(dir + "/smoke.png", 64, [](float u, float v, float& grey, float& alpha) {
        float r = std::sqrt(u * u + v * v);
        float disc = std::fmax(0.0f, 1 - r * r);
        float n = 0.6f * Noise(u * 4 + 8, v * 4 + 8) + 0.4f * Noise(u * 8 + 16, v * 8 + 16);
        alpha = disc * disc * (0.4f + 0.8f * n);
        grey = 0.75f + 0.25f * n;
    });
    if (!ok)
    {
        fprintf(stderr, "fxart: cannot write the textures to %s\n", dir.c_str());
        return 1;
    }
    printf("fxart: wrote %s/spark.png and %s/smoke.png\n", dir.c_str(), dir.c_str());
    return 0;
}
