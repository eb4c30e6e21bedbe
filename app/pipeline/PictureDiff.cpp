// Difference of two pictures, pixel by pixel.
#include "app/pipeline/PictureDiff.h"

#include <cstdlib>

namespace
{
// A pixel counts as drawn when any of its blue, green or red bytes is non-zero; alpha is ignored,
// so opaque black counts as not drawn.
inline bool Drawn(uint32_t p)
{
    return (p & 0x00FFFFFFu) != 0;
}

inline bool Near(uint32_t a, uint32_t b, int tolerance)
{
    // Bytes at shifts 0, 8 and 16 are blue, green and red, and each one must be within
    // `tolerance`. With tolerance 2, bytes 100 and 103 do not agree.
    for (int shift = 0; shift < 24; shift += 8)
        if (abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// A third of the colour, opaque.
inline uint32_t Dim(uint32_t p)
{
    // Each channel is divided by three in integers, so red 200 becomes 66. Alpha is forced to 255,
    // so a dimmed pixel stays visible even where the source alpha was 0.
    uint32_t r = ((p >> 16) & 0xFF) / 3, g = ((p >> 8) & 0xFF) / 3, b = (p & 0xFF) / 3;
    return 0xFF000000u | r << 16 | g << 8 | b;
}
} // namespace

gPictureDiff gDiffPictures(const uint32_t* a, const uint32_t* b, int width, int height,
                           int tolerance, uint32_t* out)
{
    // With no masks and the rectangle set to the whole picture, colours decide what is drawn and
    // the outside branch below never runs.
    return gDiffPictures(a, b, nullptr, nullptr, width, height, {0, 0, width, height}, tolerance,
                         out);
}

gPictureDiff gDiffPictures(const uint32_t* a, const uint32_t* b, const uint8_t* coverA,
                           const uint8_t* coverB, int width, int height, const gDiffRect& rect,
                           int tolerance, uint32_t* out)
{
    gPictureDiff d;
    auto drawnA = [&](size_t i) { return coverA ? coverA[i] != 0 : Drawn(a[i]); };
    auto drawnB = [&](size_t i) { return coverB ? coverB[i] != 0 : Drawn(b[i]); };
    auto inside = [&](int x, int y)
    { return x >= rect.x0 && y >= rect.y0 && x < rect.x1 && y < rect.y1; };
    auto both = [&](int x, int y)
    {
        size_t i = (size_t)y * width + x;
        // The bounds test runs before `i` is used, so a neighbour off the picture counts as not
        // drawn by both. Pixels on the picture's or the rectangle's border are therefore never
        // interior.
        return x >= 0 && y >= 0 && x < width && y < height && inside(x, y) && drawnA(i) &&
               drawnB(i);
    };
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
        {
            const size_t i = (size_t)y * width + x;
            const bool inA = drawnA(i), inB = drawnB(i);
            uint32_t shown = 0;
            // Outside the rectangle nothing is counted.
            if (!inside(x, y))
                shown = inA ? Dim(a[i]) : 0;
            else if (inA || inB)
            {
                d.covered++;
                // Interior means this pixel and its four neighbours are all inside the rectangle
                // and drawn by both pictures.
                const bool inner = both(x, y) && both(x - 1, y) && both(x + 1, y) &&
                                   both(x, y - 1) && both(x, y + 1);
                d.interior += inner;
                // A pixel only one picture drew always lands in `differ`, whatever its colour.
                if (inA && inB && Near(a[i], b[i], tolerance))
                    shown = Dim(a[i]);
                else
                {
                    d.differ++;
                    d.interiorDiffer += inner;
                    if (inA && inB)
                    {
                        d.changed++;
                        shown = kDiffChanged;
                    }
                    else if (inA)
                    {
                        d.onlyA++;
                        shown = kDiffOnlyA;
                    }
                    else
                    {
                        d.onlyB++;
                        shown = kDiffOnlyB;
                    }
                }
            }
            // When `out` is given, every pixel is written; one neither picture drew keeps 0, alpha
            // included.
            if (out) out[i] = shown;
        }
    return d;
}
