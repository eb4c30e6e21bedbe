// The compare view's difference of two pictures: agreement within the
// tolerance, pixels only one picture drew, pixels both drew differently,
// and the interior that stays clear of silhouettes.
#include <gtest/gtest.h>

#include <vector>

#include "app/pipeline/PictureDiff.h"

TEST(PictureDiff, SortsPixelsAndCountsTheInterior)
{
    // 5 x 5: a 3 x 3 block both drew (centre pixel interior), one pixel
    // each drew alone, one changed pixel in the block.
    const int w = 5, h = 5;
    std::vector<uint32_t> a(w * h, 0), b(w * h, 0), out(w * h, 0xDEADBEEF);
    for (int y = 1; y <= 3; y++)
        for (int x = 1; x <= 3; x++)
        {
            a[y * w + x] = 0xFF804020u;
            b[y * w + x] = 0xFF834323u; // within 3 on every channel
        }
    b[1 * w + 3] = 0xFF804024u; // blue off by 4
    a[0] = 0xFF000001u;         // only a
    b[24] = 0x00010000u;        // only b (alpha plays no part)
    gPictureDiff d = gDiffPictures(a.data(), b.data(), w, h, 3, out.data());
    EXPECT_EQ(d.covered, 11);
    EXPECT_EQ(d.differ, 3);
    EXPECT_EQ(d.onlyA, 1);
    EXPECT_EQ(d.onlyB, 1);
    EXPECT_EQ(d.changed, 1);
    EXPECT_EQ(d.interior, 1);
    EXPECT_EQ(d.interiorDiffer, 0);
    EXPECT_NEAR(d.Percent(), 300.0 / 11, 1e-9);
    EXPECT_EQ(out[0], (uint32_t)kDiffOnlyA);
    EXPECT_EQ(out[24], (uint32_t)kDiffOnlyB);
    EXPECT_EQ(out[1 * w + 3], (uint32_t)kDiffChanged);
    EXPECT_EQ(out[2 * w + 2], 0xFF2A150Au); // a third of the colour, opaque
    EXPECT_EQ(out[4], 0u);                  // neither: clear
}

// With coverage masks a pixel is drawn when its path wrote it, black too,
// and only the rectangle counts: outside it the first picture shows dimmed.
TEST(PictureDiff, CoverageMasksInsideTheRectangle)
{
    const int w = 6, h = 3;
    std::vector<uint32_t> a(w * h, 0xFF000000u), b(w * h, 0xFF000000u), out(w * h, 0xDEADBEEF);
    std::vector<uint8_t> coverA(w * h, 0), coverB(w * h, 0);
    for (int x = 0; x < w; x++)
        coverA[w + x] = 1; // the middle row, black, in the first picture
    coverB[w + 1] = coverB[w + 2] = coverB[w + 3] = 1;
    b[w + 3] = 0xFF808080u; // drawn in another colour
    a[w + 5] = 0xFF909090u; // outside the rectangle: shown, not counted
    gPictureDiff d = gDiffPictures(a.data(), b.data(), coverA.data(), coverB.data(), w, h,
                                   {1, 0, 5, 3}, 3, out.data());
    EXPECT_EQ(d.covered, 4); // x = 1 .. 4 of the middle row
    EXPECT_EQ(d.differ, 2);
    EXPECT_EQ(d.onlyA, 1);              // x = 4
    EXPECT_EQ(d.changed, 1);            // x = 3
    EXPECT_EQ(out[w + 1], 0xFF000000u); // black both: agreed, shown opaque
    EXPECT_EQ(out[w + 4], (uint32_t)kDiffOnlyA);
    EXPECT_EQ(out[w + 5], 0xFF303030u); // dimmed outside
    EXPECT_EQ(out[w + 0], 0xFF000000u);
    EXPECT_EQ(out[0], 0u); // nothing drawn
}
