// Software pipeline: rejection, clipping, culling, the eye plane and the
// drawn-triangle count, on a projection that maps model x, y to pixels;
// and the overlay, which leaves the picture's batch untouched and sorts
// what the pipeline removed by category, where it was removed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/pipeline/Overlay.h"
#include "app/pipeline/Pipeline.h"
#include "tests/viewer/PipelineReference.h"

namespace
{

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
    defTriangle u = Tri(200, 200, 300, 200, 250, 300);
    u.v[0].z = -20;
    TransformLines(&u, PixelInput(false, true), batch);
    ASSERT_EQ(batch.Num(), 2); // only edge 1-2 survives
    EXPECT_FLOAT_EQ(batch[0].x, 300);
    EXPECT_FLOAT_EQ(batch[1].x, 250);
}

// Random triangles around a perspective camera, some behind the eye,
// many crossing the rectangle.
gPipelineInput RandomScene(std::vector<defTriangle>& tris, unsigned seed)
{
    srand(seed);
    auto rnd = [](float lo, float hi) { return lo + (hi - lo) * (float)rand() / (float)RAND_MAX; };
    tris.resize(3000);
    for (size_t i = 0; i < tris.size(); i++)
    {
        defTriangle& t = tris[i];
        t = defTriangle();
        for (defVertex& v : t.v)
        {
            v.x = rnd(-300, 300), v.y = rnd(-200, 200), v.z = rnd(-300, 300);
            v.color[0] = (uint8_t)i, v.color[3] = 255;
        }
        NQVEC3 n = Normalize(NQVEC3{rnd(-1, 1), rnd(-1, 1), rnd(-1, 1)});
        t.normal[0] = n.x, t.normal[1] = n.y, t.normal[2] = n.z;
        t.next = i + 1 < tris.size() ? &tris[i + 1] : nullptr;
    }
    gPipelineInput in;
    in.eye = {120, 90, 160};
    in.target = {0, 10, 0};
    NQMATRIX world;
    RotateXYZ(world, 0.3f, 0.2f, 0.1f);
    in.world = world;
    in.wvp = Multiply(Multiply(world, LookAt(in.eye, in.target, NQVEC3{0, 1, 0})),
                      Perspective(0.785398f, 800.0f / 600.0f, 1, 5000));
    in.width = 800;
    in.height = 600;
    in.clip = {100, 100, 700, 500};
    return in;
}

TEST(Pipeline, SameLinesAsThePlainFormulas)
{
    // Every option combination.
    std::vector<defTriangle> tris;
    gPipelineInput in = RandomScene(tris, 7);
    for (int options = 0; options < 4; options++)
    {
        in.cull = options & 1;
        in.clipLines = options & 2;
        nq::List<defVertex> batch;
        std::vector<defVertex> want;
        int drawn = TransformLines(&tris[0], in, batch);
        EXPECT_EQ(drawn, ReferenceLines(&tris[0], in, want)) << options;
        ASSERT_EQ((size_t)batch.Num(), want.size()) << options;
        for (size_t i = 0; i < want.size(); i++)
            ASSERT_EQ(memcmp(&batch[(int)i], &want[i], sizeof(defVertex)), 0) << options << " vertex " << i;
    }
}

// Drawn in chunks through a batch of bounded size, the model gives the same
// lines in the same order and the same count as in one batch.
TEST(Pipeline, ChunksGiveTheSameLines)
{
    std::vector<defTriangle> tris(500);
    for (size_t i = 0; i < tris.size(); i++)
    {
        float x = 50.0f + (float)(i % 40) * 17, y = 40.0f + (float)(i / 40) * 45;
        tris[i] = Tri(x, y, x + 60, y + 5, x + 20, y + 50, i % 3 ? -1.0f : 1.0f);
        tris[i].next = i + 1 < tris.size() ? &tris[i + 1] : nullptr;
    }
    for (int capacity : {6, 40, 601})
    {
        nq::List<defVertex> whole, chunk;
        int want = TransformLines(&tris[0], PixelInput(true, true), whole);
        chunk.Reserve(capacity);
        std::vector<defVertex> lines;
        int drawn = 0, calls = 0;
        for (const defTriangle* t = &tris[0]; t; calls++)
        {
            drawn += TransformLinesChunk(t, PixelInput(true, true), chunk);
            EXPECT_EQ(chunk.m_capacity, capacity);
            lines.insert(lines.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(drawn, want) << capacity;
        EXPECT_GT(calls, 1) << capacity;
        ASSERT_EQ(lines.size(), (size_t)whole.Num()) << capacity;
        EXPECT_EQ(memcmp(lines.data(), whole.Data(), lines.size() * sizeof(defVertex)), 0) << capacity;
    }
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

// ---- the overlay: what the pipeline removed, by category ----------------------

TEST(PipelineOverlay, RemovedPartsByCategory)
{
    gOverlay o;
    nq::List<defVertex> batch;

    // Crossing the left side: kept from x = 100, the cut-off piece before it.
    defTriangle cut = Tri(50, 300, 150, 300, 150, 300);
    EXPECT_EQ(TransformLinesOverlay(&cut, PixelInput(false, true), batch, o), 1);
    EXPECT_EQ(o.clippedEdges, 2);
    ASSERT_GE(o.clipped.Num(), 2);
    EXPECT_FLOAT_EQ(o.clipped[0].x, 50);
    EXPECT_FLOAT_EQ(o.clipped[1].x, 100);
    EXPECT_EQ(o.clipped[0].color[2], gOverlay::kClipColor[2]);

    // Wholly above the rectangle: rejected, shown whole in the clip colour.
    defTriangle above = Tri(50, 50, 750, 50, 400, 60);
    TransformLinesOverlay(&above, PixelInput(false, true), batch, o);
    EXPECT_EQ(batch.Num(), 0);
    EXPECT_EQ(o.rejected, 3);
    EXPECT_EQ(o.clipped.Num(), 6);

    // Facing away: its edges are dimmed, nothing else.
    defTriangle back = Tri(200, 200, 300, 200, 250, 300, 1);
    TransformLinesOverlay(&back, PixelInput(true, true), batch, o);
    EXPECT_EQ(batch.Num(), 0);
    EXPECT_EQ(o.culledEdges, 3);
    ASSERT_EQ(o.culled.Num(), 6);
    EXPECT_EQ(o.culled[1].color[0], 11 * 2 / 5); // corner 1 (colour 11), dimmed

    // A corner behind the eye: two edges dropped there, each shown from its
    // good end towards the eye in the eye colour; one edge drawn.
    defTriangle behind = Tri(200, 200, 300, 200, 250, 300);
    behind.v[2].z = -20;
    TransformLinesOverlay(&behind, PixelInput(false, true), batch, o);
    EXPECT_EQ(batch.Num(), 2);
    EXPECT_EQ(o.eyeEdges, 2);
    ASSERT_EQ(o.eye.Num(), 4);
    EXPECT_EQ(o.eye[0].color[1], gOverlay::kEyeColor[1]);
    EXPECT_FLOAT_EQ(o.eye[0].x, 300); // edge 1-2 starts at corner 1
}

TEST(PipelineOverlay, SameBatchAsThePipelineAndClipPartsOutside)
{
    std::vector<defTriangle> tris;
    gPipelineInput in = RandomScene(tris, 11);
    for (int options = 0; options < 4; options++)
    {
        SCOPED_TRACE(options);
        in.cull = options & 1;
        in.clipLines = options & 2;
        nq::List<defVertex> plain, batch;
        gOverlay o;
        int drawn = TransformLines(&tris[0], in, plain);
        EXPECT_EQ(TransformLinesOverlay(&tris[0], in, batch, o), drawn);
        ASSERT_EQ(batch.Num(), plain.Num());
        EXPECT_EQ(memcmp(&batch[0], &plain[0], sizeof(defVertex) * plain.Num()), 0);
        EXPECT_EQ(o.drawn, batch.Num() / 2);
        EXPECT_GT(o.rejected, 0);
        EXPECT_GT(o.eyeEdges, 0);
        EXPECT_EQ(o.culledEdges > 0, in.cull);
        EXPECT_EQ(o.clippedEdges > 0, in.clipLines);
        // Every clip-coloured piece lies outside the rectangle: its middle
        // is beyond a side (or on it, for a piece that ends there).
        for (int i = 0; i + 1 < o.clipped.Num(); i += 2)
        {
            float mx = (o.clipped[i].x + o.clipped[i + 1].x) / 2, my = (o.clipped[i].y + o.clipped[i + 1].y) / 2;
            bool inside = mx > 100.01f && mx < 699.99f && my > 100.01f && my < 499.99f;
            ASSERT_FALSE(inside) << i << ": " << mx << ", " << my;
        }
    }
}

} // namespace
