// Software pipeline: rejection, clipping, culling, the eye plane and the
// drawn-triangle count, on a projection that maps model x, y to pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/Pipeline.h"

namespace
{

// wvp with pixel x = model x and pixel y = model y for an 800 x 600 window.
gPipelineInput PixelInput(bool cull, bool clip)
{
    gPipelineInput in;
    in.wvp.SetZero();
    in.wvp.m[0] = 1.0f / 400.0f;
    in.wvp.m[12] = -1.0f;
    in.wvp.m[5] = -1.0f / 300.0f;
    in.wvp.m[13] = 1.0f;
    in.wvp.m[15] = 1.0f;
    in.world.SetIdentity();
    in.eye = {0, 0, -10};
    in.target = {0, 0, 0};
    in.width = 800;
    in.height = 600;
    in.clip = {100, 100, 700, 500};
    in.cull = cull;
    in.clipLines = clip;
    return in;
}

defTriangle Tri(float x0, float y0, float x1, float y1, float x2, float y2, float nz = -1)
{
    defTriangle t = {};
    float xy[3][2] = {{x0, y0}, {x1, y1}, {x2, y2}};
    for (int i = 0; i < 3; i++)
    {
        t.v[i].x = xy[i][0];
        t.v[i].y = xy[i][1];
        t.v[i].color[0] = (uint8_t)(10 * i + 1);
        t.v[i].color[3] = 255;
    }
    t.normal[2] = nz;
    return t;
}

struct Seg
{
    float ax, ay, bx, by;
};

std::vector<Seg> Segments(const nq::List<defVertex>& batch)
{
    std::vector<Seg> out;
    for (int i = 0; i + 1 < batch.Num(); i += 2)
        out.push_back({batch[i].x, batch[i].y, batch[i + 1].x, batch[i + 1].y});
    return out;
}

TEST(Pipeline, ClipEndpointCases)
{
    const gClipRect r = {100, 100, 700, 500};
    struct Case
    {
        float px, py, qx, qy, ex, ey;
    } cases[] = {
        {50, 300, 150, 300, 100, 300},   // left edge
        {750, 300, 650, 300, 700, 300},  // right edge
        {400, 50, 400, 200, 400, 100},   // top edge
        {400, 550, 400, 450, 400, 500},  // bottom edge
        {50, 50, 150, 150, 100, 100},    // through the corner
        {300, 300, 400, 400, 300, 300},  // inside: unchanged
    };
    for (const Case& c : cases)
    {
        float x = c.px, y = c.py;
        ClipEndpoint(x, y, c.qx, c.qy, r);
        EXPECT_FLOAT_EQ(x, c.ex) << c.px << "," << c.py;
        EXPECT_FLOAT_EQ(y, c.ey) << c.px << "," << c.py;
    }
}

TEST(Pipeline, ClippingOnAndOff)
{
    // One edge crossing the left side, one entirely above the rectangle,
    // one inside; the third edge of each triangle closes it.
    defTriangle t = Tri(50, 300, 150, 300, 150, 300);
    nq::List<defVertex> batch;

    TransformLines(&t, PixelInput(false, true), batch);
    std::vector<Seg> on = Segments(batch);
    ASSERT_EQ(on.size(), 3u);
    EXPECT_FLOAT_EQ(on[0].ax, 100);
    EXPECT_FLOAT_EQ(on[0].bx, 150);

    TransformLines(&t, PixelInput(false, false), batch);
    std::vector<Seg> off = Segments(batch);
    ASSERT_EQ(off.size(), 3u);
    EXPECT_FLOAT_EQ(off[0].ax, 50); // drawn whole, beyond the rectangle

    defTriangle above = Tri(50, 50, 750, 50, 400, 60);
    for (bool clip : {false, true})
        EXPECT_EQ(TransformLines(&above, PixelInput(false, clip), batch), 0);
    EXPECT_EQ(batch.Num(), 0);

    defTriangle left = Tri(10, 200, 20, 300, 30, 250);
    EXPECT_EQ(TransformLines(&left, PixelInput(false, false), batch), 0);
    EXPECT_EQ(batch.Num(), 0);
}

TEST(Pipeline, CountsOnlyTrianglesWithAllEdges)
{
    // Inside; cut so that one edge is rejected; facing away.
    defTriangle a = Tri(200, 200, 300, 200, 250, 300);
    defTriangle b = Tri(50, 150, 50, 250, 150, 200);
    defTriangle c = Tri(400, 200, 500, 200, 450, 300, +1);
    a.next = &b;
    b.next = &c;
    nq::List<defVertex> batch;
    EXPECT_EQ(TransformLines(&a, PixelInput(true, true), batch), 1);
    EXPECT_EQ(batch.Num(), 3 * 2 + 2 * 2); // b keeps two edges but is not counted
    EXPECT_EQ(TransformLines(&a, PixelInput(false, true), batch), 2);
    EXPECT_EQ(batch.Num(), 3 * 2 + 2 * 2 + 3 * 2);
}

TEST(Pipeline, ZeroFaceNormalIsNeverCulled)
{
    defTriangle t = Tri(200, 200, 300, 200, 250, 300, 0);
    nq::List<defVertex> batch;
    EXPECT_EQ(TransformLines(&t, PixelInput(true, true), batch), 1);
}

TEST(Pipeline, BatchCarriesCornerColours)
{
    defTriangle t = Tri(200, 200, 300, 200, 250, 300);
    nq::List<defVertex> batch;
    TransformLines(&t, PixelInput(false, true), batch);
    ASSERT_EQ(batch.Num(), 6);
    const int corner[6] = {0, 1, 1, 2, 2, 0};
    for (int i = 0; i < 6; i++)
    {
        EXPECT_EQ(batch[i].color[0], 10 * corner[i] + 1);
        EXPECT_EQ(batch[i].z, 0);
        EXPECT_EQ(batch[i].color2[0] | batch[i].color2[1] | batch[i].color2[2] | batch[i].color2[3], 0);
    }
}

TEST(Pipeline, EdgesBehindTheEyeAreDropped)
{
    // Eye at z = -10 looking along +z: a corner at z = -20 is behind it.
    defTriangle t = Tri(200, 200, 300, 200, 250, 300);
    t.v[2].z = -20;
    nq::List<defVertex> batch;
    EXPECT_EQ(TransformLines(&t, PixelInput(false, true), batch), 0);
    EXPECT_EQ(batch.Num(), 2); // only edge 0-1 survives
}

TEST(Pipeline, CornersWithoutPixelPositionNeverReachTheBatch)
{
    // A perspective-like w that is 0 or negative for some corners that
    // still pass the eye-plane test.
    gPipelineInput in = PixelInput(false, false);
    in.wvp.m[15] = 0;
    in.wvp.m[3] = 1.0f / 250.0f; // w = x / 250
    defTriangle t = Tri(0, 200, 300, 200, 250, 300);
    nq::List<defVertex> batch;
    TransformLines(&t, in, batch);
    for (int i = 0; i < batch.Num(); i++)
    {
        EXPECT_TRUE(std::isfinite(batch[i].x));
        EXPECT_TRUE(std::isfinite(batch[i].y));
    }
    EXPECT_EQ(batch.Num(), 2); // the two edges at x = 0 are dropped
}

} // namespace
