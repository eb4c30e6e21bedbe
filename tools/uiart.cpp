// uiart: draws the viewer's button images and packs them into one atlas.
// Writes OUTDIR/buttons.png (256 x 128: idle, hover and pressed looks of a
// rounded button, one above the other, with room to spare) and
// OUTDIR/buttons.pack, the pack script naming each look's rectangle,
// OUTDIR/click.wav, a short click for the buttons (16-bit mono, 22050 Hz),
// and OUTDIR/band.png (128 x 16), the soft light streak that the bar's
// shader scrolls across the buttons (a whole image: the shader repeats it).
//   uiart [OUTDIR]        (default: data/ui)
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/image/Image.h"

namespace
{

const int kW = 256, kH = 128;   // atlas
const int kBW = 120, kBH = 36;  // one button look

struct Look
{
    const char* name;
    int top[3], bottom[3], edge[3];
};

// Blue-grey glass: idle, hover (lighter, warm edge), pressed (darker).
const Look kLooks[] = {
    {"btn_idle", {70, 86, 110}, {34, 42, 58}, {120, 140, 170}},
    {"btn_hover", {96, 120, 156}, {46, 58, 84}, {255, 210, 120}},
    {"btn_down", {28, 34, 48}, {58, 72, 98}, {255, 170, 80}},
};

// Coverage of a rounded rectangle at pixel centre (x, y), anti-aliased.
float Coverage(float x, float y, float w, float h, float r)
{
    float cx = std::fmin(std::fmax(x, r), w - r), cy = std::fmin(std::fmax(y, r), h - r);
    float d = std::hypot(x - cx, y - cy) - r;
    return std::fmin(std::fmax(0.5f - d, 0.0f), 1.0f);
}

void DrawLook(nqImage& img, int oy, const Look& look)
{
    for (int y = 0; y < kBH; y++)
        for (int x = 0; x < kBW; x++)
        {
            float px = x + 0.5f, py = y + 0.5f;
            float outer = Coverage(px, py, kBW, kBH, 8);
            float inner = Coverage(px - 2, py - 2, kBW - 4, kBH - 4, 6);
            float t = (float)y / (kBH - 1);
            unsigned char* p = img.m_pixels + ((size_t)(oy + y) * kW + x) * 4;
            float rgb[3];
            for (int c = 0; c < 3; c++)
            {
                float fill = look.top[c] + (look.bottom[c] - look.top[c]) * t;
                rgb[c] = look.edge[c] + (fill - look.edge[c]) * inner;
            }
            // Pixels are stored blue, green, red, alpha.
            p[0] = (unsigned char)std::lround(rgb[2]);
            p[1] = (unsigned char)std::lround(rgb[1]);
            p[2] = (unsigned char)std::lround(rgb[0]);
            p[3] = (unsigned char)std::lround(outer * 235);
        }
}

// A decaying 2 kHz tick of 40 ms.
bool WriteClick(const std::string& file)
{
    const int rate = 22050, n = rate / 25;
    FILE* f = fopen(file.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
    fwrite("RIFF", 1, 4, f);
    u32(36 + n * 2);
    fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    fwrite("data", 1, 4, f);
    u32(n * 2);
    for (int i = 0; i < n; i++)
    {
        double t = (double)i / rate;
        u16((uint16_t)(int16_t)std::lround(9000.0 * std::exp(-t * 120.0) * std::sin(2 * M_PI * 2000.0 * t)));
    }
    return fclose(f) == 0;
}

// A warm streak across x with soft ends; colour white-gold, brightness in
// alpha (the shader adds it).
bool WriteBand(const std::string& file)
{
    const int w = 128, h = 16;
    nqImage band;
    if (!band.Create(w, h, 4)) return false;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            double u = (x + 0.5) / w - 0.5, v = (y + 0.5) / h - 0.5;
            double streak = std::exp(-u * u / (2 * 0.05 * 0.05)) * (1.0 - 4.0 * v * v * 0.6);
            unsigned char* p = band.m_pixels + ((size_t)y * w + x) * 4;
            p[0] = 170; // blue
            p[1] = 225;
            p[2] = 255;
            p[3] = (unsigned char)std::lround(std::fmin(std::fmax(streak, 0.0), 1.0) * 150);
        }
    return band.SavePNG(file.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : "data/ui";
    if (dir == "--help")
    {
        printf("usage: uiart [OUTDIR]\nWrites buttons.png, buttons.pack, click.wav and band.png for the viewer's UI.\n");
        return 0;
    }
    nqImage atlas;
    if (!atlas.Create(kW, kH, 4))
    {
        fprintf(stderr, "uiart: cannot make the atlas\n");
        return 1;
    }
    memset(atlas.m_pixels, 0, (size_t)kW * kH * 4);
    std::string pack = "// Button looks of the viewer, written by tools/uiart.\n"
                       "Image ui/buttons.png\n";
    for (int i = 0; i < 3; i++)
    {
        int oy = i * (kBH + 4);
        DrawLook(atlas, oy, kLooks[i]);
        char line[160];
        snprintf(line, sizeof(line), "SubImage %s 0 %.6f %.6f %.6f\n", kLooks[i].name, (float)oy / kH,
                 (float)kBW / kW, (float)(oy + kBH) / kH);
        pack += line;
    }
    std::string png = dir + "/buttons.png", script = dir + "/buttons.pack";
    if (!atlas.SavePNG(png.c_str()))
    {
        fprintf(stderr, "uiart: cannot write %s\n", png.c_str());
        return 1;
    }
    FILE* f = fopen(script.c_str(), "w");
    if (!f || fputs(pack.c_str(), f) < 0 || fclose(f) != 0)
    {
        fprintf(stderr, "uiart: cannot write %s\n", script.c_str());
        return 1;
    }
    std::string click = dir + "/click.wav";
    if (!WriteClick(click))
    {
        fprintf(stderr, "uiart: cannot write %s\n", click.c_str());
        return 1;
    }
    std::string band = dir + "/band.png";
    if (!WriteBand(band))
    {
        fprintf(stderr, "uiart: cannot write %s\n", band.c_str());
        return 1;
    }
    printf("uiart: wrote %s, %s, %s and %s\n", png.c_str(), script.c_str(), click.c_str(), band.c_str());
    return 0;
}
