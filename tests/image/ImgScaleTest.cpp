// Resampler weights and results, and cropping to the opaque area.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/image/ImgScale.h"

namespace
{

// Every filter, growing and shrinking, odd ratios and the exact doubling
// where Blackman's taps all sit on its zero edge.
struct defSizeCase
{
    int fromW, fromH, toW, toH;
};
// The list includes a single-pixel source and a single-pixel target to reach the edge clamping.
const defSizeCase s_sizes[] = {
    {2, 2, 4, 4}, {3, 3, 4, 4}, {37, 11, 100, 5}, {100, 60, 37, 23}, {64, 64, 16, 16}, {5, 5, 1, 1}, {1, 1, 7, 3},
};

TEST(ImgScale, ConstantImageStaysConstant)
{
    // Filter kinds are run by number, 0 through 5 inclusive.
    for (int kind = 0; kind <= 5; kind++)
        for (const defSizeCase& s : s_sizes)
        {
            nqImage image;
            ASSERT_TRUE(image.Create(s.fromW, s.fromH, 4));
            // 255 and 1 sit at both ends of the range, so any weight sum off from one shows as
            // clipping or rounding drift.
            const unsigned char value[4] = {200, 17, 255, 1};
            for (int i = 0; i < s.fromW * s.fromH; i++)
                memcpy(image.m_pixels + i * 4, value, 4);
            ImgScale scale(kind);
            ASSERT_TRUE(scale.Resize(&image, s.toW, s.toH));
            ASSERT_EQ(image.m_width, s.toW);
            ASSERT_EQ(image.m_height, s.toH);
            // Three channels are not assumed: for 37x11 to 100x5 the size must be 100 * 5 * 4 =
            // 2000.
            ASSERT_EQ(image.m_size, s.toW * s.toH * 4);
            for (int i = 0; i < s.toW * s.toH; i++)
                ASSERT_EQ(0, memcmp(image.m_pixels + i * 4, value, 4))
                    << "kind " << kind << " " << s.fromW << "x" << s.fromH << "->" << s.toW << "x" << s.toH
                    << " pixel " << i;
        }
}

TEST(ImgScale, WeightsCoverEverySampleAndSumToOne)
{
    for (int kind = 0; kind <= 5; kind++)
        for (const defSizeCase& s : s_sizes)
        {
            ImgScale scale(kind);
            // Only one axis is built here, from fromW source columns to one sample line per target
            // column.
            scale.ComputeWeights(s.toW, s.fromW);
            ASSERT_EQ(scale.m_lines.Num(), s.toW);
            for (int i = 0; i < s.toW; i++)
            {
                const ImgScale::defSampleLine& line = scale.m_lines[i];
                // Every line's taps must lie inside the source, including at the borders, so no
                // weight reads outside the row.
                ASSERT_GE(line.m_first, 0);
                ASSERT_LT(line.m_last, s.fromW);
                ASSERT_LE(line.m_first, line.m_last);
                double sum = 0;
                for (int t = 0; t < line.m_weights.Num(); t++)
                    sum += line.m_weights[t];
                // The tolerance allows for float accumulation over many taps.
                EXPECT_NEAR(sum, 1.0, 1e-5) << "kind " << kind << " sample " << i;
            }
        }
}

// Box, 3 to 4: sample i sits at 0.75 i; sample 2 (at 1.5) takes sources
// 1 and 2 equally, the others their nearest source.
TEST(ImgScale, BoxGrowthPicksNearestSources)
{
    nqImage image;
    ASSERT_TRUE(image.Create(3, 1, 1));
    image.m_pixels[0] = 0;
    image.m_pixels[1] = 100;
    image.m_pixels[2] = 200;
    ImgScale scale(NQ_FILTER_BOX);
    ASSERT_TRUE(scale.Resize(&image, 4, 1));
    // Traced: sample 1 at 0.75 is nearest source 1 (100), and sample 3 at 2.25 is nearest source 2
    // (200).
    const unsigned char expect[4] = {0, 100, 150, 200};
    EXPECT_EQ(0, memcmp(image.m_pixels, expect, 4));
}

TEST(ImgScale, RefusesEmptyAndOversized)
{
    nqImage empty;
    ImgScale scale(NQ_FILTER_TRIANGLE);
    EXPECT_FALSE(scale.Resize(&empty, 4, 4));
    nqImage image;
    ASSERT_TRUE(image.Create(2, 2, 3));
    // Both a huge width and a zero width are refused, and the image keeps its 2x2 size afterwards.
    EXPECT_FALSE(scale.Resize(&image, 100000, 2));
    EXPECT_FALSE(scale.Resize(&image, 0, 2));
    EXPECT_EQ(image.m_width, 2);
    EXPECT_EQ(ImgScaleFilterByName("Blackman"), NQ_FILTER_BLACKMAN);
    // An unknown name returns -1 rather than a default filter.
    EXPECT_EQ(ImgScaleFilterByName("lanczos"), -1);
}

TEST(ImageCropToAlpha, Rectangles)
{
    struct
    {
        int opaque[2][2];  // up to two opaque pixels (x, y); x = -1 for none
        bool ok;
        // The rectangle is inclusive, as left, top, right, bottom; the width is right - left + 1.
        int rect[4];
    } cases[] = {
        {{{0, 0}, {-1, 0}}, true, {0, 0, 0, 0}},
        {{{1, 2}, {2, 3}}, true, {1, 2, 2, 3}},
        {{{3, 0}, {0, 3}}, true, {0, 0, 3, 3}},
        {{{-1, 0}, {-1, 0}}, false, {0, 0, 0, 0}},
    };
    for (auto& c : cases)
    {
        nqImage source;
        ASSERT_TRUE(source.Create(4, 4, 4));
        for (int i = 0; i < 16; i++)
        {
            unsigned char* p = source.m_pixels + i * 4;
            // The first channel holds each pixel's index, so every cropped pixel can be traced to
            // its source position; all alpha starts at 0.
            p[0] = (unsigned char)i;
            p[1] = p[2] = 9;
            p[3] = 0;
        }
        for (auto& o : c.opaque)
            if (o[0] >= 0) source.m_pixels[(o[1] * 4 + o[0]) * 4 + 3] = 255;
        nqImage crop;
        // The rectangle is prefilled with -1 so that entries left unwritten show up.
        int rect[4] = {-1, -1, -1, -1};
        ASSERT_EQ(crop.CropToAlpha(source, rect), c.ok);
        if (!c.ok)
        {
            // A wholly transparent source is refused and leaves the crop without pixels.
            EXPECT_EQ(crop.m_pixels, nullptr);
            continue;
        }
        EXPECT_EQ(0, memcmp(rect, c.rect, sizeof(rect)));
        ASSERT_EQ(crop.m_width, c.rect[2] - c.rect[0] + 1);
        ASSERT_EQ(crop.m_height, c.rect[3] - c.rect[1] + 1);
        for (int y = 0; y < crop.m_height; y++)
            for (int x = 0; x < crop.m_width; x++)
                ASSERT_EQ(crop.m_pixels[(y * crop.m_width + x) * 4], (c.rect[1] + y) * 4 + c.rect[0] + x);
    }
    nqImage rgb, crop;
    ASSERT_TRUE(rgb.Create(2, 2, 3));
    int rect[4];
    // A three-channel image has no alpha to crop by, so it is refused.
    EXPECT_FALSE(crop.CropToAlpha(rgb, rect));
}

} // namespace
