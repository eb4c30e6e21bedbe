// The compare view's difference of two pictures of the same frame (the
// hardware path's and the software path's, each drawn alone on black):
// pixels both drew in nearly the same colour are dimmed, pixels only one
// drew get a colour of their own, pixels both drew in different colours a
// third. Pixels are 32-bit, bytes blue, green, red, alpha. What each
// picture drew is told by its coverage mask (non-zero: drawn, whatever the
// colour, black too); without one, black (alpha aside) is "not drawn".
#pragma once

#include <cstdint>

struct gPictureDiff
{
    int covered = 0; // pixels either picture drew
    int differ = 0;  // of those, the ones that do not agree
    int onlyA = 0, onlyB = 0, changed = 0;
    // Away from silhouettes: pixels whose four neighbours both pictures
    // drew too, and how many of those do not agree.
    int interior = 0, interiorDiffer = 0;
    // Differing pixels in hundredths of the covered ones (0 when none).
    double Percent() const { return covered ? 100.0 * differ / covered : 0.0; }
};

enum : uint32_t
{
    kDiffOnlyA = 0xFFFF30FFu,   // magenta: only the first picture (hardware)
    kDiffOnlyB = 0xFF30FF30u,   // green: only the second (software)
    kDiffChanged = 0xFFFFFF30u, // yellow: both, in different colours
};

// The pixels compared: [x0, x1) x [y0, y1).
struct gDiffRect
{
    int x0, y0, x1, y1;
};

// Compares two width x height pictures; agreement is within `tolerance`
// on each of red, green and blue. Writes the difference picture to `out`
// (alpha 0 where neither drew) when it is given.
gPictureDiff gDiffPictures(const uint32_t* a, const uint32_t* b, int width, int height,
                           int tolerance, uint32_t* out);
// The same with coverage masks (either may be null: its colours tell)
// and only inside `rect`: outside it nothing is counted, and `out` shows
// the first picture dimmed where it drew.
gPictureDiff gDiffPictures(const uint32_t* a, const uint32_t* b, const uint8_t* coverA,
                           const uint8_t* coverB, int width, int height, const gDiffRect& rect,
                           int tolerance, uint32_t* out);
