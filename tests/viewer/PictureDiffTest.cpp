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
