// Software rasteriser: the fast rasteriser (tiles, threads, SSE2 and AVX2
// lanes) against the reference one on a table of cases, and against the
// independent oracle on the same table and on views that cut the view
// volume's planes; the fill rule on its own, and the clip rectangle as the
// bound of every pixel.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <new>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/pipeline/Raster.h"
#include "tests/viewer/PipelineReference.h"
#include "tests/viewer/RasterOracle.h"
#include "tests/viewer/RasterReference.h"

namespace
{

const float kPi = 3.14159265f;

// Pixel x = model x, pixel y = model y (PipelineReference.h), depth from
// model z (-1000 nearest .. 1000 farthest).
gPipelineInput DepthInput()
{
    gPipelineInput in = ::PixelInput(false, false);
    in.wvp.m[10] = 1.0f / 1000.0f;
    return in;
}

// The viewer's kind of camera: 45 degrees, near 1, far 5000.
gPipelineInput CameraInput(NQVEC3 eye, NQVEC3 target)
{
    gPipelineInput in = DepthInput();
    in.wvp = LookAt(eye, target, {0, 1, 0}) *
             Perspective(45.0f * kPi / 180.0f, 800.0f / 600.0f, 1.0f, 5000.0f);
    in.eye = eye;
    in.target = target;
    return in;
}

// A model of triangles, chained; colours and normals vary per corner so
// that the lighting and the interpolation are exercised.
struct Model
{
    std::vector<defTriangle> tris;
    void Add(NQVEC3 a, NQVEC3 b, NQVEC3 c, uint8_t red = 200)
    {
        defTriangle t = {};
        const NQVEC3 p[3] = {a, b, c};
        for (int k = 0; k < 3; k++)
        {
            defVertex& v = t.v[k];
            v.x = p[k].x;
            v.y = p[k].y;
            v.z = p[k].z;
            v.nx = 0.3f * k - 0.2f;
            v.ny = 0.5f + 0.1f * (tris.size() % 5);
            v.nz = -1.0f + 0.4f * k;
            v.color[0] = red;
            v.color[1] = (uint8_t)(40 + 70 * k);
            v.color[2] = (uint8_t)(30 * (tris.size() % 8));
            v.color[3] = 255;
        }
        gFinishTriangle(&t);
        tris.push_back(t);
    }
    void Add2(float x0, float y0, float x1, float y1, float x2, float y2, float z = 0,
              uint8_t red = 200)
    {
        Add({x0, y0, z}, {x1, y1, z}, {x2, y2, z}, red);
    }
    const defTriangle* First()
    {
        for (size_t i = 0; i + 1 < tris.size(); i++)
            tris[i].next = &tris[i + 1];
        if (!tris.empty()) tris.back().next = nullptr;
        return tris.empty() ? nullptr : tris.data();
    }
};

// A deterministic wobble for corners inside a mesh.
float Wobble(int i, int j, int axis)
{
    unsigned h = (unsigned)(i * 73856093) ^ (unsigned)(j * 19349663) ^ (unsigned)(axis * 83492791);
    return ((h % 1000) / 1000.0f - 0.5f) * 0.9f;
}

// A mesh of quads over [150, 650] x [150, 450], inner corners wobbled,
// every quad split on alternating diagonals.
void Grid(Model& m)
{
    const int nx = 13, ny = 9;
    auto corner = [&](int i, int j)
    {
        float x = 150.0f + 500.0f * i / nx, y = 150.0f + 300.0f * j / ny;
        if (i > 0 && i < nx) x += Wobble(i, j, 0) * 20.0f;
        if (j > 0 && j < ny) y += Wobble(i, j, 1) * 20.0f;
        return NQVEC3{x, y, 10.0f * Wobble(i, j, 2)};
    };
    for (int j = 0; j < ny; j++)
        for (int i = 0; i < nx; i++)
        {
            NQVEC3 a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1),
                   d = corner(i, j + 1);
            if ((i + j) % 2)
            {
                m.Add(a, b, c);
                m.Add(a, c, d);
            }
            else
            {
                m.Add(a, b, d);
                m.Add(b, c, d);
            }
        }
}

void Fan(Model& m)
{
    const NQVEC3 centre = {400.3f, 300.7f, 0};
    const int n = 17;
    for (int k = 0; k < n; k++)
    {
        float a0 = 2 * kPi * k / n, a1 = 2 * kPi * (k + 1) / n;
        m.Add(centre, {centre.x + 180 * cosf(a0), centre.y + 140 * sinf(a0), 5},
              {centre.x + 180 * cosf(a1), centre.y + 140 * sinf(a1), 5});
    }
}

// Pixels 200..209 both ways: corners on pixel centres, two triangles.
void Square(Model& m)
{
    m.Add2(200.5f, 200.5f, 210.5f, 200.5f, 200.5f, 210.5f);
    m.Add2(210.5f, 200.5f, 210.5f, 210.5f, 200.5f, 210.5f);
}

struct Case
{
    const char* name;
    std::function<void(Model&)> build;
    bool camera; // seen through a perspective camera rather than in pixels
};

const Case kCases[] = {
    {"grid of shared edges", Grid, false},
    {"fan round one corner", Fan, false},
    {"corners on pixel centres",
     [](Model& m)
     {
         Square(m);
         m.Add2(300.5f, 200.5f, 310.5f, 210.5f, 300.5f, 220.5f);
         m.Add2(300.5f, 200.5f, 290.5f, 210.5f, 300.5f, 220.5f);
         m.Add2(400, 400, 420, 400, 400, 420); // corners on pixel corners
     },
     false},
    {"slivers",
     [](Model& m)
     {
         m.Add2(100.2f, 300.1f, 700.7f, 301.3f, 100.9f, 300.6f);
         m.Add2(50.0f, 50.0f, 750.0f, 550.0f, 50.5f, 50.2f);
         m.Add2(400.5f, 10.0f, 400.6f, 590.0f, 400.55f, 300.0f);
         m.Add2(10.0f, 222.5f, 790.0f, 222.5f, 400.0f, 222.51f);
     },
     false},
    {"one-pixel triangles",
     [](Model& m)
     {
         for (int k = 0; k < 40; k++)
         {
             float x = 300 + k * 1.37f, y = 250 + k * 0.71f, s = 0.3f + 0.05f * k;
             m.Add2(x, y, x + s, y + 0.2f * s, x + 0.1f * s, y + s, (float)k);
         }
     },
     false},
    {"larger than the frame",
     [](Model& m)
     {
         m.Add2(-5000, -5000, 9000, -3000, -2000, 9000, 100);
         m.Add2(-1e6f, 300, 1e6f, 250, 400, 1e6f, -200, 90);
     },
     false},
    {"depth ties",
     [](Model& m)
     {
         m.Add2(200, 150, 600, 180, 300, 450, 0, 250);
         m.Add2(220, 160, 610, 400, 250, 430, 0, 60);
         m.Add({150, 300, -300}, {650, 300, 300}, {400, 120, 0}, 120);
     },
     false},
    {"crossing the eye plane",
     [](Model& m)
     {
         // A floor running from behind the camera far into the distance,
         // and a wall the camera stands in.
         m.Add({-500, 0, -500}, {500, 0, -500}, {0, 0, 800});
         m.Add({-300, -50, 0}, {300, -50, 0}, {0, 200, 0}, 90);
         m.Add({-50, 10, 30}, {60, 10, -30}, {0, 80, 5}, 160);
     },
     true},
};

struct Config
{
    bool clip, cull;
};

void ExpectSame(const gRaster& fast, const gReferenceRaster& ref, const std::string& what)
{
    ASSERT_EQ(fast.Width(), ref.width);
    ASSERT_EQ(fast.Height(), ref.height);
    int colourDiffs = 0, depthDiffs = 0;
    std::string first;
    for (int y = 0; y < ref.height; y++)
        for (int x = 0; x < ref.width; x++)
        {
            uint32_t a = fast.Colour()[(size_t)y * fast.Stride() + x],
                     b = ref.colour[(size_t)y * ref.width + x];
            float za = fast.Depth()[(size_t)y * fast.Stride() + x],
                  zb = ref.depth[(size_t)y * ref.width + x];
            if (a != b || memcmp(&za, &zb, 4) != 0)
            {
                colourDiffs += a != b;
                depthDiffs += memcmp(&za, &zb, 4) != 0;
                if (first.empty())
                {
                    char text[160];
                    snprintf(text, sizeof(text), "first at (%d, %d): %08x/%08x depth %.9g/%.9g", x,
                             y, a, b, za, zb);
                    first = text;
                }
            }
        }
    EXPECT_EQ(colourDiffs, 0) << what << ": " << first;
    EXPECT_EQ(depthDiffs, 0) << what << ": " << first;
}

// Every case of the table under each configuration, with its input and
// its name for messages.
void ForEachCase(
    const std::function<void(Model&, const gPipelineInput&, const std::string&)>& check)
{
    for (const Case& c : kCases)
    {
        Model m;
        c.build(m);
        for (Config config : {Config{false, false}, Config{true, false}, Config{false, true}})
        {
            gPipelineInput in = c.camera ? CameraInput({40, 60, -140}, {0, 40, 60}) : DepthInput();
            in.clipLines = config.clip;
            in.cull = config.cull;
            check(m, in,
                  std::string(c.name) + (config.clip ? ", clipped" : "") +
                      (config.cull ? ", culled" : ""));
        }
    }
}

gOracleLight OracleLight(const gRasterLight& l)
{
    gOracleLight r;
    for (int k = 0; k < 3; k++)
        r.dir[k] = l.dir[k], r.ambient[k] = l.ambient[k];
    return r;
}

// The fast rasteriser against the oracle: no pixel whose coverage is sure
// differs, colours agree within 2 per channel (float planes from snapped
// corners against doubles from the model's) and depths within the oracle's
// slack; pixels left unsure by a rounding are few. Returns the covered
// pixel count.
int ExpectNearOracle(const gRaster& fast, const gRasterOracle& oracle, const std::string& what)
{
    EXPECT_EQ(fast.Width(), oracle.width);
    EXPECT_EQ(fast.Height(), oracle.height);
    if (fast.Width() != oracle.width || fast.Height() != oracle.height) return 0;
    gRasterOracle::Difference d = oracle.Compare(fast.Colour(), fast.Depth(), fast.Stride(), 2);
    char first[112] = "";
    if (d.firstX >= 0)
    {
        size_t f = (size_t)d.firstY * fast.Stride() + d.firstX,
               r = (size_t)d.firstY * oracle.width + d.firstX;
        snprintf(first, sizeof(first), "first at (%d, %d): %08x/%08x depth %.9g/%.9g", d.firstX,
                 d.firstY, fast.Colour()[f], oracle.colour[r], fast.Depth()[f], oracle.depth[r]);
    }
    EXPECT_EQ(d.coverage, 0) << what << ": " << first;
    EXPECT_EQ(d.colour, 0) << what << ": " << first;
    EXPECT_EQ(d.depth, 0) << what << ": " << first;
    EXPECT_LE(d.unsure, 20 + d.covered / 100) << what;
    return d.covered;
}

// Views through the viewer's kind of camera that cut the view volume.
struct ViewCase
{
    const char* name;
    std::function<void(Model&)> build;
    NQVEC3 eye, target;
    unsigned
        outside;  // planes some corner lies outside (bit 0 left, right, bottom, top, near, 5 far)
    unsigned cut; // planes the oracle's clipping, plane by plane, must cut
    int minCovered, minCoveredClipped;
};

// Corner colours of the last triangle added.
void Paint(Model& m, const uint8_t (&rgb)[3][3])
{
    for (int k = 0; k < 3; k++)
        for (int c = 0; c < 3; c++)
            m.tris.back().v[k].color[c] = rgb[k][c];
}

const ViewCase kViews[] = {
    {"cut by the near plane",
     [](Model& m)
     {
         // A floor passing just under the eye: seen this close, what lies
         // nearer than the near plane reaches up to the middle of the frame.
         m.Add({-500, 0, -300}, {0, 0, 3000}, {500, 0, -300});
         Paint(m, {{250, 20, 20}, {20, 250, 20}, {20, 20, 250}});
     },
     {0, 0.1f, 0},
     {0, 0.1f, 100},
     1u << 4,
     1u << 4,
     60000,
     30000},
    {"large tilted floor",
     [](Model& m)
     {
         // From just before the camera to far away: colours change much
         // faster on the screen near the eye than far off.
         m.Add({-400, 0, -250}, {-3000, 0, 4000}, {3000, 0, 4000});
         Paint(m, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
         m.Add({-400, 0, -250}, {3000, 0, 4000}, {400, 0, -250});
         Paint(m, {{255, 0, 0}, {0, 0, 255}, {255, 255, 255}});
     },
     {0, 80, -300},
     {0, 0, 500},
     0,
     0,
     100000,
     60000},
    {"cut by every plane",
     [](Model& m)
     {
         // A wide floor passing a tenth under the eye, from behind it on
         // both sides to past the far plane: each corner behind the eye
         // lies outside left or right, top, bottom and near at once. (Once
         // left and right have cut, what is left lies in front of the eye
         // and below the horizon: the top plane has nothing to cut.)
         m.Add({-30000, 0, -100}, {30000, 0, -100}, {0, 0, 9000});
         Paint(m, {{250, 200, 20}, {20, 250, 200}, {200, 20, 250}});
     },
     {0, 0.1f, 0},
     {0, 0.1f, 100},
     63,
     63 & ~8u,
     80000,
     60000},
};

} // namespace

// Every case, with and without the clip rectangle and culling, on one and
// two threads and with four and eight lanes: identical colour and depth.
TEST(Raster, FastMatchesReference)
{
    const gRasterLight light = gRasterLight::Turning(1.7f, 0.5f, nullptr);
    gRaster fast;
    ForEachCase(
        [&](Model& m, const gPipelineInput& in, const std::string& name)
        {
            gReferenceRaster ref;
            int refDrawn = ref.Draw(m.First(), in, light);
            int covered = 0;
            for (uint32_t p : ref.colour)
                covered += p != 0;
            EXPECT_GT(covered, 0) << name;
            for (int threads : {1, 2})
                for (int lanes : {4, 8})
                {
                    fast.SetThreads(threads);
                    fast.SetLanes(lanes);
                    int drawn = fast.Draw(m.First(), in, light);
                    std::string what = name + ", threads " + std::to_string(threads) + ", lanes " +
                                       std::to_string(fast.Lanes());
                    EXPECT_EQ(drawn, refDrawn) << what;
                    ExpectSame(fast, ref, what);
                }
        });
}

// Textured triangles: a mesh half textured (repeating, mipmapped, seen at
// a slant so that several levels show) and half plain, in runs; the fast
// rasteriser's lanes and threads sample exactly as the plain reference.
TEST(Raster, TexturedMatchesReference)
{
    gRasterTexture texture;
    for (int side = 16; side >= 1; side /= 2)
    {
        gRasterTexture::Level l;
        l.width = l.height = side;
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++)
                l.texels.push_back(0xFF000000u | (uint32_t)(((x * 37 + y * 11) * 16 / side) & 255) << 16 |
                                   (uint32_t)((x ^ y) * 255 / side) << 8 | (uint32_t)(side * 15));
        texture.levels.push_back(l);
    }
    texture.mipmapped = true;
    texture.wrapV = gRasterTexture::MIRROR;
    Model m;
    Grid(m);
    std::vector<gTexCorner> corners;
    const int plain = (int)m.tris.size() / 2;
    for (size_t i = plain; i < m.tris.size(); i++)
        for (const defVertex& v : m.tris[i].v)
            corners.push_back({v.x / 40.0f, v.y / 25.0f, {255, 200, 150, 255}});
    gRasterTexturing texturing;
    texturing.runs = {{nullptr, plain}, {&texture, (int)m.tris.size() - plain}};
    texturing.corners = corners.data();
    texturing.cornerCount = corners.size();
    const gRasterLight light = gRasterLight::Turning(0.4f, 0.5f, nullptr);
    gRaster fast;
    for (bool slant : {false, true})
    {
        gPipelineInput in = slant ? CameraInput({400, 600, -300}, {400, 300, 0}) : DepthInput();
        gReferenceRaster ref;
        ref.Draw(m.First(), in, light, &texturing);
        for (int threads : {1, 2})
            for (int lanes : {4, 8})
            {
                fast.SetThreads(threads);
                fast.SetLanes(lanes);
                fast.Draw(m.First(), in, light, &texturing);
                ExpectSame(fast, ref, std::string(slant ? "slanted" : "flat") + ", threads " +
                                          std::to_string(threads) + ", lanes " + std::to_string(fast.Lanes()));
            }
        // The texture shows: the textured half is not the tint alone.
        int shades = 0;
        for (uint32_t p : ref.colour)
            shades += p != 0 && (p & 0xFF) != (ref.colour[0] & 0xFF);
        EXPECT_GT(shades, 1000);
    }
}

// The fill rule on its own: a mesh covers every pixel centre inside it
// exactly once, a fan no pixel twice, and a square with corners on pixel
// centres exactly the pixels of its top and left sides.
TEST(Raster, SharedEdgesCoverEveryPixelOnce)
{
    const gRasterLight light;
    gPipelineInput in = DepthInput();
    {
        Model m;
        Grid(m);
        gReferenceRaster ref;
        ref.Draw(m.First(), in, light);
        int wrong = 0;
        for (int y = 0; y < 600; y++)
            for (int x = 0; x < 800; x++)
            {
                bool inside = x >= 150 && x < 650 && y >= 150 && y < 450;
                wrong += ref.covers[(size_t)y * 800 + x] != (inside ? 1 : 0);
            }
        EXPECT_EQ(wrong, 0);
    }
    {
        Model m;
        Fan(m);
        gReferenceRaster ref;
        ref.Draw(m.First(), in, light);
        int twice = 0;
        for (int c : ref.covers)
            twice += c > 1;
        EXPECT_EQ(twice, 0);
        EXPECT_EQ(ref.covers[300 * 800 + 400], 1);
    }
    {
        Model m;
        Square(m);
        gReferenceRaster ref;
        ref.Draw(m.First(), in, light);
        int wrong = 0;
        for (int y = 190; y < 220; y++)
            for (int x = 190; x < 220; x++)
                wrong += ref.covers[(size_t)y * 800 + x] !=
                         (x >= 200 && x < 210 && y >= 200 && y < 210 ? 1 : 0);
        EXPECT_EQ(wrong, 0);
    }
}

// With the clip rectangle on, a triangle over the whole frame draws every
// pixel inside (100, 100)-(700, 500) and none outside.
TEST(Raster, ClipRectangleBoundsEveryPixel)
{
    Model m;
    m.Add2(-100, -100, 2000, -100, -100, 2000);
    gPipelineInput in = DepthInput();
    in.clipLines = true;
    gRaster fast;
    fast.Draw(m.First(), in, gRasterLight());
    int wrong = 0;
    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++)
        {
            bool inside = x >= 100 && x < 700 && y >= 100 && y < 500;
            wrong += (fast.Colour()[(size_t)y * fast.Stride() + x] != 0) != inside;
        }
    EXPECT_EQ(wrong, 0);
}

// A job that throws on any thread ends only its own part: the caller gets
// the exception once every thread has finished, and the pool goes on.
TEST(WorkerPool, ThrowingJobReachesTheCaller)
{
    gWorkerPool pool;
    pool.SetThreads(3);
    for (int thrower : {0, 1, 2})
    {
        SCOPED_TRACE(thrower);
        std::atomic<int> ran(0);
        try
        {
            pool.Run(
                [&](int index)
                {
                    ran++;
                    if (index == thrower) throw std::bad_alloc();
                });
            ADD_FAILURE() << "no exception came back";
        }
        catch (const std::bad_alloc&)
        {
        }
        EXPECT_EQ(ran.load(), 3);
        ran = 0;
        pool.Run([&](int) { ran++; });
        EXPECT_EQ(ran.load(), 3);
    }
}

// The set-up chunks follow the model drawn: a large model's go once a
// small one is drawn instead.
TEST(Raster, KeepsOnlyTheChunksOfTheLastFrame)
{
    const gRasterLight light = gRasterLight::Turning(1.7f, 0.5f, nullptr);
    Model large, small;
    for (int i = 0; i < 5 * gRaster::kChunk; i++)
        large.Add2(10, 10, 20, 10, 10, 20);
    small.Add2(10, 10, 20, 10, 10, 20);
    gRaster raster;
    raster.SetThreads(2);
    gPipelineInput in = DepthInput();
    raster.Draw(large.First(), in, light);
    EXPECT_EQ(raster.ChunksHeld(), 5);
    EXPECT_EQ(raster.Draw(small.First(), in, light), 1);
    EXPECT_EQ(raster.ChunksHeld(), 1);
}

// The fast rasteriser against the oracle, which shares none of its code:
// every case of the table and views that cut the near plane (every drawn
// depth within [0, 1]), every plane at once, and a large tilted floor
// whose colours an affine interpolation gets visibly wrong.
TEST(Raster, FastMatchesIndependentOracle)
{
    const gRasterLight light = gRasterLight::Turning(1.7f, 0.5f, nullptr);
    gRaster fast;
    fast.SetThreads(2);
    ForEachCase(
        [&](Model& m, const gPipelineInput& in, const std::string& what)
        {
            gRasterOracle oracle;
            oracle.Draw(m.First(), in, OracleLight(light));
            int drawn = fast.Draw(m.First(), in, light);
            EXPECT_GE(drawn, oracle.covering) << what;
            EXPECT_LE(drawn, oracle.boxed) << what;
            EXPECT_GT(ExpectNearOracle(fast, oracle, what), 0) << what;
        });
    for (const ViewCase& v : kViews)
    {
        Model m;
        v.build(m);
        for (bool clip : {false, true})
        {
            gPipelineInput in = CameraInput(v.eye, v.target);
            in.clipLines = clip;
            gRasterOracle oracle;
            oracle.Draw(m.First(), in, OracleLight(light));
            EXPECT_EQ(oracle.planesOutside & v.outside, v.outside) << v.name;
            EXPECT_EQ(oracle.planesCut & v.cut, v.cut) << v.name;
            fast.Draw(m.First(), in, light);
            std::string what = std::string(v.name) + (clip ? ", clipped" : "");
            int covered = ExpectNearOracle(fast, oracle, what);
            EXPECT_GT(covered, clip ? v.minCoveredClipped : v.minCovered) << what;
            int outside = 0;
            for (int y = 0; y < fast.Height(); y++)
                for (int x = 0; x < fast.Width(); x++)
                {
                    size_t at = (size_t)y * fast.Stride() + x;
                    float z = fast.Depth()[at];
                    if (fast.Colour()[at] != 0 && !(z >= 0.0f && z <= 1.0f)) outside++;
                }
            EXPECT_EQ(outside, 0) << what << ": drawn depths outside [0, 1]";
            if (v.outside) continue;
            // The floor tells perspective-correct from affine colours.
            gRasterOracle flat;
            flat.affine = true;
            flat.Draw(m.First(), in, OracleLight(light));
            gRasterOracle::Difference d =
                flat.Compare(oracle.colour.data(), oracle.depth.data(), oracle.width, 3);
            EXPECT_GT(d.colour, covered / 3) << what;
        }
    }
}
