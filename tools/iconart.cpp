// iconart: turns a screenshot of the viewer into its desktop icon.
//   iconart SHOT.png OUT.png [SIZE]
// The model's wireframe is the only coloured part of the default picture:
// grey and white pixels (grid, clip rectangle, texts) become transparent,
// the bar below the drawing area and what lies beside the clip rectangle
// are dropped, and what remains is cropped to
// its opaque area, centred on a square and scaled to SIZE (default 256).
// The committed icons (the usual hicolor sizes) were made with
//   build/vantor-hw1 --frames 30 --screenshot /tmp/shot.png
//   for s in 16 22 24 32 48 64 128 256; do
//     build/tools/iconart /tmp/shot.png packaging/icons/vantor-hw1-$s.png $s; done
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/image/Image.h"
#include "engine/image/ImgScale.h"

namespace
{

int Fail(const char* what, const char* name)
{
    fprintf(stderr, "iconart: %s '%s'\n", what, name);
    return 1;
}

// Alpha from colourfulness: 0 for grey, full from a spread of 96 up.
unsigned char AlphaOf(const unsigned char* p)
{
    int hi = std::max(p[0], std::max(p[1], p[2])), lo = std::min(p[0], std::min(p[1], p[2]));
    return (unsigned char)std::min(255, (hi - lo) * 255 / 96);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4)
    {
        fputs("usage: iconart SHOT.png OUT.png [SIZE]\n", stderr);
        return 2;
    }
    int size = argc == 4 ? atoi(argv[3]) : 256;
    if (size < 16 || size > 1024) return Fail("size out of 16..1024:", argv[3]);
    nqImage shot;
    if (!shot.LoadFile(argv[1]) || shot.m_bpp < 3) return Fail("cannot read", argv[1]);

    // The drawing area only: the button bar starts 80 pixels above the bottom.
    int height = std::max(1, shot.m_height - 80);
    nqImage keyed;
    if (!keyed.Create(shot.m_width, height, 4)) return Fail("out of memory for", argv[1]);
    for (int i = 0; i < shot.m_width * height; i++)
    {
        const unsigned char* s = shot.m_pixels + (size_t)i * shot.m_bpp;
        unsigned char* d = keyed.m_pixels + (size_t)i * 4;
        // Only the clip rectangle's columns: the model list at the right
        // has a coloured highlight of its own.
        int x = i % shot.m_width;
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = x >= 100 && x < shot.m_width - 100 ? AlphaOf(s) : 0;
    }
    nqImage cropped;
    int rect[4];
    if (!cropped.CropToAlpha(keyed, rect)) return Fail("no coloured pixel in", argv[1]);

    // Centre on a transparent square with a small margin.
    int side = std::max(cropped.m_width, cropped.m_height) * 17 / 16;
    nqImage square;
    if (!square.Create(side, side, 4)) return Fail("out of memory for", argv[1]);
    memset(square.m_pixels, 0, (size_t)square.m_size);
    int ox = (side - cropped.m_width) / 2, oy = (side - cropped.m_height) / 2;
    for (int y = 0; y < cropped.m_height; y++)
        memcpy(square.m_pixels + ((size_t)(y + oy) * side + ox) * 4,
               cropped.m_pixels + (size_t)y * cropped.m_width * 4, (size_t)cropped.m_width * 4);

    // Scaled with premultiplied colour, so that the transparent grey around
    // the lines does not darken them; the thin lines, averaged over many
    // pixels at small sizes, get their alpha back in proportion, so that a
    // 16 or 32 pixel icon shows the model instead of a faint haze.
    for (int i = 0; i < side * side; i++)
    {
        unsigned char* p = square.m_pixels + (size_t)i * 4;
        for (int c = 0; c < 3; c++)
            p[c] = (unsigned char)(p[c] * p[3] / 255);
    }
    ImgScale scale(ImgScaleFilterByName("triangle"));
    if (!scale.Resize(&square, size, size)) return Fail("cannot scale", argv[1]);
    float gain = std::max(1.0f, (float)side / (float)size / 4.0f);
    for (int i = 0; i < size * size; i++)
    {
        unsigned char* p = square.m_pixels + (size_t)i * 4;
        if (p[3] == 0) continue;
        for (int c = 0; c < 3; c++)
            p[c] = (unsigned char)std::min(255, p[c] * 255 / p[3]);
        p[3] = (unsigned char)std::min(255.0f, p[3] * gain);
    }
    if (!square.SavePNG(argv[2])) return Fail("cannot write", argv[2]);
    printf("%s: %dx%d from %d %d %d %d\n", argv[2], size, size, rect[0], rect[1], rect[2], rect[3]);
    return 0;
}
