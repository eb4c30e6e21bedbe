// The viewer as a user runs it: the real program in a real window on the
// test display, its summary line, its screenshots read back pixel by pixel,
// and a close request from the window system.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifdef NQ_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#endif

#include "app/model/ModelImport.h"
#include "engine/image/Image.h"

namespace
{

std::string Viewer() { return std::string(NQ_BINARY_DIR) + "/vantor-hw1"; }
std::string DataDir() { return std::string(NQ_SOURCE_DIR) + "/data"; }

std::string ReadText(const std::string& file)
{
    std::string text;
    char buf[512];
    if (FILE* f = fopen(file.c_str(), "r"))
    {
        while (fgets(buf, sizeof(buf), f))
            text += buf;
        fclose(f);
    }
    return text;
}

// Runs `program` (the viewer or a copy) in `folder` with `env` (arguments
// of env(1)) and returns its standard output (with standard error after it
// when `errors` is given).
std::string RunProgramIn(const std::string& program, const std::string& folder, const std::string& env,
                         const std::string& args, int* status, std::string* errors)
{
    std::string errFile = std::string(NQ_BINARY_DIR) + "/stderr_" + std::to_string(getpid()) + ".txt";
    std::string cmd = "cd '" + folder + "' && env " + env + " NQ_NO_MSGBOX=1 '" + program + "' " + args + " 2>" +
                      (errors ? "'" + errFile + "'" : std::string("/dev/null"));
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof(buf), p))
        out += buf;
    int rc = p ? pclose(p) : -1;
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    if (errors)
    {
        *errors = ReadText(errFile);
        unlink(errFile.c_str());
    }
    return out;
}

std::string RunViewerIn(const std::string& folder, const std::string& env, const std::string& args, int* status,
                        std::string* errors = nullptr)
{
    return RunProgramIn(Viewer(), folder, env, args, status, errors);
}

// Runs the viewer in data/.
std::string RunViewer(const std::string& args, int* status, std::string* errors = nullptr)
{
    return RunViewerIn(DataDir(), "", args, status, errors);
}

int Field(const std::string& line, const char* key)
{
    size_t at = line.find(std::string(key) + "=");
    return at == std::string::npos ? -1 : atoi(line.c_str() + at + strlen(key) + 1);
}

// The button bar of main.ui lies below the clip rectangle from here down.
const int kBarTop = 515;

struct Shot
{
    nqImage image;
    // A pixel outside the picture, or of a picture that was never saved (the
    // viewer failed, which the caller has already reported), reads as
    // black rather than taking the test down.
    const unsigned char* At(int x, int y) const
    {
        static const unsigned char kNone[4] = {0, 0, 0, 0};
        if (!image.m_pixels || x < 0 || y < 0 || x >= image.m_width || y >= image.m_height) return kNone;
        return image.m_pixels + ((size_t)y * image.m_width + x) * image.m_bpp;
    }
    // Model colours are saturated; the grid is grey, text and outline white.
    bool ModelColoured(int x, int y) const
    {
        const unsigned char* p = At(x, y);
        int mx = std::max(p[0], std::max(p[1], p[2])), mn = std::min(p[0], std::min(p[1], p[2]));
        return mx - mn > 60;
    }
    // The box of the model's pixels inside the clip rectangle (x1 < 0: none).
    void ModelBox(int& x0, int& y0, int& x1, int& y1) const
    {
        x0 = 800, x1 = -1, y0 = 600, y1 = -1;
        for (int y = 100; y < 500; y++)
            for (int x = 100; x < 700; x++)
                if (ModelColoured(x, y))
                {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
    }
    // The model list right of the rectangle: its selected entry is blue.
    static bool InModelList(int x, int y) { return x >= 704 && x < 796 && y >= 100 && y < 340; }
    // The gizmo's grey lines, drawn over a shaded model.
    bool GizmoGrey(int x, int y) const
    {
        const unsigned char* p = At(x, y);
        return p[0] == 150 && p[1] == 150 && p[2] == 150;
    }
    bool White(int x, int y) const
    {
        const unsigned char* p = At(x, y);
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
    // The grid: grey 100 at alpha 100 over the black background.
    bool Grid(int x, int y) const
    {
        const unsigned char* p = At(x, y);
        return p[0] == p[1] && p[1] == p[2] && p[0] >= 30 && p[0] <= 45;
    }
};

class ViewerRun : public ::testing::Test
{
  protected:
    int m_lock = -1; // keyboard, pointer and focus are shared by every test on the display
    void SetUp() override
    {
        const char* display = getenv("DISPLAY");
        if (!display) GTEST_SKIP() << "no display";
        if (access(Viewer().c_str(), X_OK) != 0) GTEST_SKIP() << "viewer not built";
        std::string lockName = std::string("/tmp/nq-input-") + display + ".lock";
        m_lock = open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lock >= 0) flock(m_lock, LOCK_EX);
    }
    void TearDown() override
    {
        if (m_lock >= 0) close(m_lock);
    }
    std::string Shoot(const std::string& args, Shot& shot)
    {
        std::string file = std::string(NQ_BINARY_DIR) + "/shot_" + std::to_string(getpid()) + ".png";
        int status = -1;
        // A fixed step: what turns with time (the light) is where it is on
        // any machine.
        std::string out = RunViewer("--frames 5 --step 20 --screenshot '" + file + "' " + args, &status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(shot.image.LoadFile(file.c_str())) << file;
        unlink(file.c_str());
        return out;
    }
};

// Shaded, the gizmo's three axes show over the filled model by both paths
// (the teapot covers them wholly where they lie).
TEST_F(ViewerRun, ShadedModelLeavesTheGizmoVisible)
{
    for (const char* mode : {"software", "hardware"})
    {
        SCOPED_TRACE(mode);
        Shot shot;
        Shoot(std::string("--shaded --mode ") + mode, shot);
        int axis[3] = {0, 0, 0}; // red, green, blue
        for (int y = 100; y < 500; y++)
            for (int x = 100; x < 700; x++)
            {
                const unsigned char* p = shot.At(x, y); // blue, green, red
                for (int c = 0; c < 3; c++)
                    axis[c] += p[2 - c] >= 250 && p[(3 - c) % 3] <= 5 && p[(4 - c) % 3] <= 5;
            }
        EXPECT_GT(axis[0], 20);
        EXPECT_GT(axis[1], 20);
        EXPECT_GT(axis[2], 20);
    }
}

TEST_F(ViewerRun, SummaryLine)
{
    int status = -1;
    std::string out = RunViewer("--frames 3", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("model=TEAPOT.TRI"), std::string::npos) << out;
    EXPECT_GT(Field(out, "triangles"), 3000);
    EXPECT_GT(Field(out, "drawn"), 100);
    EXPECT_NE(out.find("mode=software"), std::string::npos);
    EXPECT_NE(out.find("frame_ms="), std::string::npos);
}

TEST_F(ViewerRun, SoftwareModeClipsToRectangle)
{
    Shot shot;
    Shoot("", shot);
    ASSERT_EQ(shot.image.m_width, 800);
    ASSERT_EQ(shot.image.m_height, 600);
    // The outline: white along the four sides of (100, 100)-(700, 500).
    int white = 0;
    for (int x = 150; x < 650; x += 50)
        white += shot.White(x, 100) + shot.White(x, 500);
    for (int y = 150; y < 450; y += 50)
        white += shot.White(100, y) + shot.White(700, y);
    EXPECT_GE(white, 26);
    int inside = 0, outside = 0;
    for (int y = 0; y < kBarTop; y++)
        for (int x = 0; x < 800; x++)
        {
            bool in = x >= 99 && x <= 701 && y >= 99 && y <= 501;
            if (shot.ModelColoured(x, y) && !Shot::InModelList(x, y)) (in ? inside : outside)++;
        }
    EXPECT_GT(inside, 500);
    EXPECT_EQ(outside, 0);
}

// A wide floor of saturated triangles: seen from the start-up camera it
// reaches past the clip rectangle on the screen.
std::string WriteFloor()
{
    std::string file = std::string(NQ_BINARY_DIR) + "/floor_" + std::to_string(getpid()) + ".tri";
    FILE* f = fopen(file.c_str(), "w");
    // 1000 x 400: past the clip rectangle, but at most a tenth of it
    // outside the window, so that the camera starts at the bounds'
    // diagonal + 5 rather than framing it as Home does.
    for (int i = -5; i < 5; i++)
        for (int k = -2; k < 2; k++)
            for (int half = 0; half < 2; half++)
            {
                float x0 = i * 100.0f, z0 = k * 100.0f, x1 = x0 + 100, z1 = z0 + 100;
                fprintf(f, "Triangle\n255 40 40 0 0 0\n");
                if (half == 0)
                    fprintf(f, "%g %g 0 0 0 1\n%g %g 0 0 0 1\n%g %g 0 0 0 1\n", x0, z0, x1, z0, x1, z1);
                else
                    fprintf(f, "%g %g 0 0 0 1\n%g %g 0 0 0 1\n%g %g 0 0 0 1\n", x0, z0, x1, z1, x0, z1);
            }
    fclose(f);
    return file;
}

int ModelPixelsOutside(const Shot& shot)
{
    int outside = 0;
    for (int y = 0; y < kBarTop; y++)
        for (int x = 0; x < 800; x++)
            if ((x < 99 || x > 701 || y < 99 || y > 501) && shot.ModelColoured(x, y) && !Shot::InModelList(x, y))
                outside++;
    return outside;
}

TEST_F(ViewerRun, HardwareModeDrawsUnclipped)
{
    std::string floor = WriteFloor();
    Shot hard, soft;
    std::string out = Shoot("'" + floor + "' --mode hardware", hard);
    EXPECT_NE(out.find("mode=hardware"), std::string::npos);
    EXPECT_EQ(Field(out, "drawn"), 80);
    EXPECT_GT(ModelPixelsOutside(hard), 100);
    Shoot("'" + floor + "'", soft);
    EXPECT_EQ(ModelPixelsOutside(soft), 0);
    unlink(floor.c_str());
}

// The spread of brightness over the model's pixels right of x = 100 and
// from y = 100 down to `bottom`: wide when the model is lit.
int Brightness(const Shot& shot, int bottom)
{
    int darkest = 255, brightest = 0;
    for (int y = 100; y < bottom; y++)
        for (int x = 100; x < 700; x++)
            if (shot.ModelColoured(x, y))
            {
                const unsigned char* p = shot.At(x, y);
                int v = std::max(p[0], std::max(p[1], p[2]));
                darkest = std::min(darkest, v);
                brightest = std::max(brightest, v);
            }
    return brightest - darkest;
}

TEST_F(ViewerRun, ShadedModeFillsAndLightsTheModel)
{
    Shot wire, shaded;
    Shoot("--mode hardware", wire);
    std::string out = Shoot("--mode hardware --shaded", shaded);
    EXPECT_NE(out.find("mode=hardware"), std::string::npos);
    // Filled: a patch of the body is covered where the wireframe leaves
    // gaps; lit: the brightness of the model spreads over a wide range.
    auto tinted = [](const Shot& s, int x, int y) {
        const unsigned char* p = s.At(x, y);
        return std::max(p[0], std::max(p[1], p[2])) - std::min(p[0], std::min(p[1], p[2])) > 25;
    };
    int wireCovered = 0, shadedCovered = 0, patch = 0;
    for (int y = 410; y < 450; y++)
        for (int x = 420; x < 460; x++, patch++)
        {
            wireCovered += tinted(wire, x, y);
            shadedCovered += tinted(shaded, x, y) || shaded.GizmoGrey(x, y);
        }
    EXPECT_EQ(shadedCovered, patch);
    EXPECT_LT(wireCovered, patch * 9 / 10);
    EXPECT_GT(Brightness(shaded, kBarTop), 100);
}

// Software mode draws the shaded model itself: filled and lit like the
// hardware path, and clipped to the rectangle like its wireframe.
TEST_F(ViewerRun, SoftwareShadedFillsInsideTheRectangle)
{
    Shot shot;
    std::string out = Shoot("--shaded", shot);
    EXPECT_NE(out.find("mode=software"), std::string::npos) << out;
    EXPECT_EQ(Field(out, "shaded"), 1) << out;
    EXPECT_GT(Field(out, "drawn"), 1000) << out;
    // The viewer's rasteriser draws on every processor.
    EXPECT_EQ(Field(out, "raster_threads"), (int)std::max(1u, std::thread::hardware_concurrency())) << out;
    int covered = 0, patch = 0;
    for (int y = 410; y < 450; y++)
        for (int x = 420; x < 460; x++, patch++)
            covered += shot.ModelColoured(x, y) || shot.GizmoGrey(x, y);
    EXPECT_EQ(covered, patch);
    EXPECT_GT(Brightness(shot, 500), 100);
    // A floor reaching past the rectangle: nothing of it shows outside, and
    // the grid still shows there.
    std::string floor = WriteFloor();
    Shot clipped;
    Shoot("'" + floor + "' --shaded", clipped);
    EXPECT_EQ(ModelPixelsOutside(clipped), 0);
    int grid = 0;
    for (int x = 0; x < 100; x++)
        grid += clipped.Grid(x, 300) || clipped.Grid(x, 200);
    EXPECT_GT(grid, 0);
    unlink(floor.c_str());
}

// With a fixed step the turning light is where the step puts it: two runs
// give the same shaded model however long their frames took.
TEST_F(ViewerRun, FixedStepRepeatsThePicture)
{
    Shot a, b;
    Shoot("--shaded --frames 40", a);
    Shoot("--shaded --frames 40", b);
    int differ = 0;
    for (int y = 150; y < 450; y++)
        for (int x = 250; x < 550; x++)
            differ += memcmp(a.At(x, y), b.At(x, y), 3) != 0;
    EXPECT_EQ(differ, 0);
}

// The compare view: the shaded teapot drawn by both paths differs in few
// pixels, and away from its silhouette nearly nowhere (at least 99% agree
// within 3 per channel); the picture shows the agreeing model dimmed.
// One triangle twice, its normal along its winding's front and against
// it: the two culling rules (the software path's by normal, the device's
// by winding) disagree on exactly one of them, and the compare view counts it.
TEST_F(ViewerRun, CompareViewCountsCullingDisagreements)
{
    const std::string file = std::string(NQ_BINARY_DIR) + "/two_" + std::to_string(getpid()) + ".tri";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (int nz : {1, -1})
        fprintf(f, "Triangle\n255 40 40 0 0 0\n0 0 0 0 0 %d\n100 0 0 0 0 %d\n0 100 0 0 0 %d\n", nz, nz, nz);
    fclose(f);
    int status = -1;
    std::string out = RunViewer("'" + file + "' --frames 1 --shaded --compare", &status);
    unlink(file.c_str());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Field(out, "cull_disagree"), 1) << out;
    // The teapot's normals follow its winding but near the outline.
    out = RunViewer("--frames 1 --shaded --compare", &status);
    EXPECT_LT(Field(out, "cull_disagree"), Field(out, "triangles") / 10) << out;
}

TEST_F(ViewerRun, CompareViewCountsDifferingPixels)
{
    Shot shot;
    std::string out = Shoot("--compare --shaded", shot);
    int differ = Field(out, "differ"), covered = Field(out, "covered");
    ASSERT_GT(covered, 50000) << out;
    EXPECT_GE(differ, 0) << out;
    EXPECT_LT(differ * 50, covered) << out; // under 2%
    int dimmed = 0;
    for (int y = 150; y < 450; y += 4)
        for (int x = 150; x < 650; x += 4)
        {
            const unsigned char* p = shot.At(x, y);
            int mx = std::max(p[0], std::max(p[1], p[2])), mn = std::min(p[0], std::min(p[1], p[2]));
            dimmed += mx < 100 && mx - mn > 10; // tinted but dark; the grid is grey
        }
    EXPECT_GT(dimmed, 500);

    out = Shoot("--compare --shaded --no-clip", shot);
    int interior = Field(out, "interior"), interiorDiffer = Field(out, "interior_differ");
    ASSERT_GT(interior, 50000) << out;
    EXPECT_LE(interiorDiffer * 100, interior) << out;
    // Wireframe too: both paths draw lines, and most of them meet; the
    // picture shows the model's lines, dimmed or marked, all over it.
    out = Shoot("--compare", shot);
    EXPECT_GT(Field(out, "covered"), 1000) << out;
    EXPECT_LT(Field(out, "differ"), Field(out, "covered")) << out;
    int lines = 0;
    for (int y = 150; y < 450; y++)
        for (int x = 150; x < 650; x++)
        {
            const unsigned char* p = shot.At(x, y);
            int mx = std::max(p[0], std::max(p[1], p[2])),
                mn = std::min(p[0], std::min(p[1], p[2]));
            lines += mx - mn > 10; // the grid is grey
        }
    EXPECT_GT(lines, 5000);
}

// What a path drew is what it wrote: a black model is compared as drawn,
// in both paths and both modes.
TEST_F(ViewerRun, CompareViewCountsBlackAsDrawn)
{
    const std::string obj = std::string(NQ_BINARY_DIR) + "/black_" + std::to_string(getpid());
    FILE* f = fopen((obj + ".obj").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "mtllib %s.mtl\nusemtl black\nv -1 0 0\nv 1 0 0\nv 1 2 0\nv -1 2 0\nf 1 2 3 4\n",
            obj.substr(obj.rfind('/') + 1).c_str());
    fclose(f);
    f = fopen((obj + ".mtl").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "newmtl black\nKd 0 0 0\n");
    fclose(f);
    for (const char* mode : {"--shaded", ""})
    {
        SCOPED_TRACE(mode);
        int status = -1;
        std::string out = RunViewer("'" + obj + ".obj' --frames 2 --compare " + mode, &status);
        EXPECT_EQ(status, 0);
        EXPECT_GT(Field(out, "hardware_px"), *mode ? 10000 : 400) << out;
        EXPECT_GT(Field(out, "software_px"), *mode ? 10000 : 400) << out;
        if (*mode) EXPECT_LT(Field(out, "differ"), Field(out, "covered") / 100) << out;
    }
    unlink((obj + ".obj").c_str());
    unlink((obj + ".mtl").c_str());
}

// Compares which pixels carry the model inside the rectangle, allowing for
// rasterisation: the model pixels of `a` (counted in `total`) that have no
// model pixel of `b` nearby.
int MissingNearby(const Shot& a, const Shot& b, int& total)
{
    int missing = 0;
    total = 0;
    for (int y = 110; y < 490; y++)
        for (int x = 110; x < 690; x++)
        {
            if (!a.ModelColoured(x, y)) continue;
            total++;
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; dy++)
                for (int dx = -2; dx <= 2 && !near; dx++)
                    near = b.ModelColoured(x + dx, y + dy);
            missing += !near;
        }
    return missing;
}

TEST_F(ViewerRun, SoftwareAndHardwareAgreeWithoutCulling)
{
    Shot soft, hard;
    Shoot("--no-cull --no-clip", soft);
    Shoot("--mode hardware", hard);
    int total = 0;
    int missing = MissingNearby(soft, hard, total);
    ASSERT_GT(total, 1000);
    EXPECT_LT(missing, total / 50) << missing << " of " << total;
}

TEST_F(ViewerRun, CoarseLevelDrawnByBothPaths)
{
    // The coarsest of the 8 levels keeps a few vertices of the teapot.
    Shot full, hard, soft;
    Shoot("--mode hardware", full);
    std::string out = Shoot("--mode hardware --lod 7", hard);
    EXPECT_EQ(Field(out, "lod"), 7);
    int kept = Field(out, "lod_triangles");
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, Field(out, "triangles") / 10);
    EXPECT_EQ(Field(out, "drawn"), kept);
    out = Shoot("--no-cull --no-clip --lod 7", soft);
    EXPECT_EQ(Field(out, "lod_triangles"), kept);
    int fullPixels = 0, hardPixels = 0, softPixels = 0;
    MissingNearby(full, full, fullPixels);
    MissingNearby(hard, hard, hardPixels);
    int missing = MissingNearby(soft, hard, softPixels);
    EXPECT_LT(hardPixels, fullPixels / 2);
    ASSERT_GT(softPixels, 20);
    EXPECT_LT(missing, softPixels / 20) << missing << " of " << softPixels;
}

// Software mode samples a model's textures as the device does (filters,
// mipmaps, wrap, perspective-correct coordinates): away from silhouettes
// at least 99% of the pixels agree within 3 per channel.
TEST_F(ViewerRun, TexturedModelsAgreeInBothPaths)
{
    std::vector<std::string> files = {std::string(NQ_SOURCE_DIR) +
                                      "/tests/viewer/data/checker.gltf"};
    // Real files of several formats where the test models are installed.
    for (const char* name :
         {"Collada/duck.dae", "3DS/fels.3ds", "OBJ/spider.obj", "LWO/LWO2/boxuv.lwo"})
    {
        std::string path = std::string("/usr/share/assimp/models/") + name;
        if (access(path.c_str(), R_OK) == 0) files.push_back(path);
    }
    for (const std::string& file : files)
    {
        SCOPED_TRACE(file);
        int status = -1;
        std::string out = RunViewer("'" + file + "' --frames 2 --shaded --compare", &status);
        EXPECT_EQ(status, 0);
        int interior = Field(out, "interior");
        EXPECT_GT(interior, 5000) << out;
        EXPECT_LE(Field(out, "interior_differ") * 100, interior) << out;
    }
}

// A coarser level of a textured model keeps the texture's colours in
// software mode as the hardware path does: the two pictures agree.
TEST_F(ViewerRun, CoarseLevelKeepsTextureColours)
{
    const char* duck = "/usr/share/assimp/models/Collada/duck.dae";
    if (access(duck, R_OK) != 0) GTEST_SKIP() << "no " << duck << " (assimp-testmodels)";
    int status = -1;
    std::string out =
        RunViewer(std::string(duck) + " --frames 2 --shaded --compare --lod 2", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Field(out, "lod"), 2) << out;
    EXPECT_GT(Field(out, "covered"), 5000) << out;
    EXPECT_LT(Field(out, "differ"), Field(out, "covered") / 20) << out;
}

// Refused before anything opens (status 2), each with a line that says
// what is wrong; a screenshot that cannot be written fails the run (1).
TEST_F(ViewerRun, BadArgumentsAreRefused)
{
    // One triangle: too few vertices for any coarser level.
    std::string small = std::string(NQ_BINARY_DIR) + "/one_triangle_" + std::to_string(getpid()) + ".tri";
    FILE* f = fopen(small.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("Triangle\n255 40 40 0 0 0\n0 0 0 0 0 1\n100 0 0 0 0 1\n0 100 0 0 0 1\n", f);
    fclose(f);
    struct
    {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"--mode sideways", 2, "unknown mode"},
        {"--frames -4", 2, "--frames takes a positive number"},
        {"--frames 2 --step 0", 2, "--step takes milliseconds from 1 to 10000"},
        {"--frames 2 --screenshot shot.jpg", 2, "the name must end in .png"},
        {"--frames 2 --lod 99", 2, "--lod takes a number from 0 to 7"},
        {"--frames 2 --lod 3 --lod-levels 3", 2, "--lod takes a number from 0 to 2"},
        {"'" + small + "' --frames 2 --lod 1", 2, "--lod 1: " + small + " has levels 0 to 0 only"},
        {"TEAPOT.TRI ui/other.tri --frames 2", 2, "one model at a time"},
        {"--headless", 2, "needs --frames N"},
        {"--screenshot shot.png", 2, "--screenshot saves the last of --frames N frames and needs --frames"},
        // Below a regular file: a folder there cannot exist on any machine.
        {"--frames 2 --screenshot '" + small + "/x.png'", 1, "could not save " + small + "/x.png"},
    };
    for (const auto& c : cases)
    {
        int status = -1;
        std::string errors;
        RunViewer(c.args, &status, &errors);
        EXPECT_EQ(status, c.status) << c.args;
        EXPECT_NE(errors.find(c.says), std::string::npos) << c.args << ": " << errors;
    }
    unlink(small.c_str());
    int status = -1;
    std::string out = RunViewer("--frames 2 --lod 7", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Field(out, "lod"), 7) << out;
    std::string help = RunViewer("--help", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(help.find("--screenshot"), std::string::npos);
}

// Without a display and without --frames nothing would ever show: the
// viewer says so and how to draw offscreen. The sound libraries stay quiet
// on a machine without a sound card.
TEST_F(ViewerRun, NoDisplayWithoutFramesSaysHow)
{
    int status = -1;
    std::string errors;
    RunViewerIn(DataDir(), "-u DISPLAY -u WAYLAND_DISPLAY", "", &status, &errors);
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find("no display"), std::string::npos) << errors;
    EXPECT_NE(errors.find("--frames N --screenshot"), std::string::npos) << errors;

    if (access("/dev/snd", F_OK) == 0) GTEST_SKIP() << "this machine has a sound card";
    RunViewerIn(DataDir(), "-u SDL_AUDIODRIVER", "--frames 2", &status, &errors);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors.find("ALSA"), std::string::npos) << errors;
    EXPECT_EQ(errors, "");
}

// A display that cannot be opened is an error that names it, with or
// without --frames, whichever video driver is asked for; only --headless
// draws offscreen then.
TEST_F(ViewerRun, DisplayThatCannotOpenIsAnError)
{
    const char* lost = ":987";
    std::string lostLock = std::string("/tmp/.X11-unix/X") + (lost + 1);
    if (access(lostLock.c_str(), F_OK) == 0) GTEST_SKIP() << "display " << lost << " exists here";
    for (const std::string& env : {std::string("-u WAYLAND_DISPLAY DISPLAY=") + lost,
                                   std::string("-u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 DISPLAY=") + lost})
        for (const char* args : {"--frames 3", ""})
        {
            int status = -1;
            std::string errors;
            std::string out = RunViewerIn(DataDir(), env, args, &status, &errors);
            EXPECT_EQ(status, 1) << env << " " << args;
            EXPECT_EQ(out, "") << env << " " << args;
            EXPECT_NE(errors.find(std::string("cannot open the display '") + lost + "' (DISPLAY)"),
                      std::string::npos)
                << env << " " << args << ": " << errors;
        }
    int status = -1;
    std::string out =
        RunViewerIn(DataDir(), std::string("-u WAYLAND_DISPLAY DISPLAY=") + lost, "--headless --frames 3", &status);
    EXPECT_EQ(status, 0);
    EXPECT_GT(Field(out, "triangles"), 3000) << out;
}

// A machine without any font: the viewer says so plainly, names the
// packages that provide one, and a counted run ends with status 1.
TEST_F(ViewerRun, NoFontIsSaidPlainly)
{
    std::string dir = std::string(NQ_BINARY_DIR) + "/nofont_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    FILE* f = fopen((dir + "/fonts.conf").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>%s/cache</cachedir></fontconfig>\n", dir.c_str());
    fclose(f);
    int status = -1;
    std::string errors;
    std::string out = RunViewerIn(DataDir(), "FONTCONFIG_FILE='" + dir + "/fonts.conf'", "--frames 2", &status, &errors);
    EXPECT_EQ(status, 1);
    EXPECT_GT(Field(out, "triangles"), 3000) << out;
    EXPECT_NE(errors.find("vantor-hw1: no font could be found"), std::string::npos) << errors;
    EXPECT_NE(errors.find("fonts-dejavu-core"), std::string::npos) << errors;
    RunViewer("--frames 2", &status, &errors);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors.find("no font"), std::string::npos) << errors;
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// Started anywhere (from the root, or from a home folder that holds a
// main.ui and a TEAPOT.TRI of other programs and more folders than a scan
// takes), the viewer takes its own files from its data folder: the real
// interface and the teapot show, and nothing is printed. What the user
// names is theirs: a model on the command line is opened as named, and
// --data makes a folder of their own the data folder, before the
// installed one.
TEST_F(ViewerRun, OwnFilesComeFromTheDataFolder)
{
    std::string home = std::string(NQ_BINARY_DIR) + "/home_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    for (int i = 0; i < 50; i++)
    {
        std::string d = home + "/d" + std::to_string(i);
        ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
        for (int k = 0; k < 50; k++)
            ASSERT_EQ(mkdir((d + "/e" + std::to_string(k)).c_str(), 0755), 0);
    }
    FILE* f = fopen((home + "/main.ui").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("Object Panel\n{\n\tName Mine\n\tRectWH 10 10 50 50\n}\n", f);
    fclose(f);
    f = fopen((home + "/TEAPOT.TRI").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("Triangle\n255 40 40 0 0 0\n0 0 0 0 0 1\n100 0 0 0 0 1\n0 100 0 0 0 1\n", f);
    fclose(f);
    for (const std::string& from : {std::string("/"), home})
    {
        int status = -1;
        std::string errors;
        std::string out = RunViewerIn(from, "", "--frames 2 --dump-ui", &status, &errors);
        EXPECT_EQ(status, 0) << from;
        EXPECT_GT(Field(out, "triangles"), 3000) << from << out;
        EXPECT_NE(out.find("Bar Panel 0 520 800 600"), std::string::npos) << from;
        EXPECT_EQ(out.find("Mine"), std::string::npos) << from;
        EXPECT_EQ(errors, "") << from;
    }
    int status = -1;
    std::string errors;
    // A name that begins with a dash follows the end of the options.
    ASSERT_EQ(link((home + "/TEAPOT.TRI").c_str(), (home + "/-t.tri").c_str()), 0);
    for (const char* named : {"TEAPOT.TRI", "./TEAPOT.TRI", "-- TEAPOT.TRI", "-- -t.tri", "--frames 3 -- -t.tri"})
    {
        std::string out = RunViewerIn(home, "", std::string("--frames 2 ") + named, &status, &errors);
        EXPECT_EQ(status, 0) << named;
        EXPECT_EQ(Field(out, "triangles"), 1) << named << out;
    }
    // A folder of the user's own: its main.ui and model; help.ui, the
    // shaders and the rest still come from the installed data.
    std::string out = RunViewerIn("/", "", "--frames 2 --dump-ui --data '" + home + "'", &status, &errors);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Field(out, "triangles"), 1) << out;
    EXPECT_NE(out.find("Mine Panel 10 10 60 60"), std::string::npos) << out;
    EXPECT_EQ(out.find("Bar Panel"), std::string::npos) << out;
    EXPECT_EQ(errors, "");
    RunViewerIn("/", "", "--frames 2 --data '" + home + "/TEAPOT.TRI'", &status, &errors);
    EXPECT_EQ(status, 2);
    EXPECT_NE(errors.find("--data takes a folder"), std::string::npos) << errors;
    EXPECT_EQ(system(("rm -rf '" + home + "'").c_str()), 0);
}

// A copy of the program without a data folder looks below the working
// directory, as far as its folder limit: when everything was found it says
// nothing of the limit; when something was not, it says where it stopped.
TEST_F(ViewerRun, WithoutDataFolderTheScanSaysWhereItStopped)
{
    std::string top = std::string(NQ_BINARY_DIR) + "/bare_" + std::to_string(getpid());
    std::string home = top + "/home";
    ASSERT_EQ(system(("mkdir -p '" + top + "/bin' && cp '" + Viewer() + "' '" + top + "/bin/' && cp -r '" +
                      DataDir() + "' '" + home + "'")
                         .c_str()),
              0);
    for (int i = 0; i < 2100; i++)
        ASSERT_EQ(mkdir((home + "/x" + std::to_string(i)).c_str(), 0755), 0);
    std::string bare = top + "/bin/vantor-hw1";
    std::string errors;
    int status = -1;
    std::string out = RunProgramIn(bare, home, "", "--frames 2", &status, &errors);
    EXPECT_EQ(status, 0);
    EXPECT_GT(Field(out, "triangles"), 3000) << out;
    EXPECT_EQ(errors, "");
    ASSERT_EQ(unlink((home + "/TEAPOT.TRI").c_str()), 0);
    out = RunProgramIn(bare, home, "", "--frames 2", &status, &errors);
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors.find("cannot find TEAPOT.TRI in the working directory or below (there is no data folder)"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("looked for files in only the first 2000 folders below the working directory"),
              std::string::npos)
        << errors;
    EXPECT_EQ(system(("rm -rf '" + top + "'").c_str()), 0);
}

// A model that cannot be loaded: the frames still run, the summary is
// printed, the reason goes to standard error and the status is 1.
TEST_F(ViewerRun, ModelsThatCannotLoad)
{
    std::string dir = std::string(NQ_BINARY_DIR) + "/unloadable_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe.tri").c_str(), 0600), 0);
    FILE* f = fopen((dir + "/empty.tri").c_str(), "w");
    fputs("// no triangles here\n", f);
    fclose(f);
    f = fopen((dir + "/locked.tri").c_str(), "w");
    fputs("// no triangles here either\n", f);
    fclose(f);
    chmod((dir + "/locked.tri").c_str(), 0);
    f = fopen((dir + "/noise.xyzzy").c_str(), "w");
    fputs("\x01\x02 this is no model of any kind\n", f);
    fclose(f);
    // Formats the import library reads, but these files not, or without a shape.
    f = fopen((dir + "/badface.obj").c_str(), "w");
    fputs("v 0 0 0\nf 1 2 3\n", f);
    fclose(f);
    f = fopen((dir + "/nomesh.gltf").c_str(), "w");
    fputs("{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{}]}", f);
    fclose(f);
    struct
    {
        std::string model, reason;
    } cases[] = {
        {"no_such_model.tri", "file not found"},
        {"no_such_model.obj", "file not found"},
        {dir + "/pipe.tri", "not a file"},
        {dir, "not a file"}, // not a .TRI name: the mesh importer reads it
        {dir + "/empty.tri", "no triangles in the file"},
        {dir + "/noise.xyzzy", "not a format that can be read (the import library has no reader for it)"},
        {dir + "/badface.obj", "a Wavefront Object file the import library cannot read: OBJ: vertex index out of range"},
        {dir + "/nomesh.gltf", "no triangles, lines or points in the file (read as glTF)"},
        {dir + "/locked.tri", geteuid() == 0 ? "" : "permission denied"}, // root reads it anyway
    };
    for (const auto& c : cases)
    {
        int status = -1;
        std::string errors;
        std::string out = RunViewer("'" + c.model + "' --frames 2", &status, &errors);
        EXPECT_EQ(status, 1) << c.model;
        EXPECT_EQ(Field(out, "triangles"), 0) << c.model;
        // The whole reason, to the line's end (but any reason as root).
        std::string said = "vantor-hw1: cannot load " + c.model + ": " + c.reason + (c.reason.empty() ? "" : "\n");
        EXPECT_NE(errors.find(said), std::string::npos) << errors;
    }
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// scripts/run.sh starts the viewer where it was called: a relative path is
// found where the user typed it, from the source tree or from any folder.
TEST_F(ViewerRun, RunScriptOpensPathsWhereTheyWereTyped)
{
    char built[PATH_MAX], expected[PATH_MAX];
    if (!realpath(NQ_BINARY_DIR, built) || !realpath(NQ_SOURCE_DIR "/build", expected) ||
        strcmp(built, expected) != 0)
        GTEST_SKIP() << "run.sh builds build/ of the source tree; these tests run from " << NQ_BINARY_DIR;
    std::string dir = std::string(NQ_BINARY_DIR) + "/typed_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(system(("cp '" + DataDir() + "/ORB.TRI' '" + dir + "/mine.tri'").c_str()), 0);
    std::string script = std::string(NQ_SOURCE_DIR) + "/scripts/run.sh";
    int status = -1;
    std::string errors;
    std::string orb = RunProgramIn("sh", NQ_SOURCE_DIR, "", "'" + script + "' data/ORB.TRI --frames 2", &status, &errors);
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(Field(orb, "triangles"), 100) << orb << errors;
    std::string mine = RunProgramIn("sh", dir, "", "'" + script + "' mine.tri --frames 2", &status, &errors);
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(Field(mine, "triangles"), 100) << mine << errors;
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// A .TRI file whose name says nothing else (no suffix, or one no importer
// reads) is known by its start: a comment or its first "Triangle".
TEST_F(ViewerRun, TriFileKnownByItsContent)
{
    std::string dir = std::string(NQ_BINARY_DIR) + "/content_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(system(("cp '" + DataDir() + "/TEAPOT.TRI' '" + dir + "/teapot' && cp '" + DataDir() +
                      "/TEAPOT.TRI' '" + dir + "/teapot.model'")
                         .c_str()),
              0);
    FILE* f = fopen((dir + "/one.dat").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("\n  triangle\n255 40 40 0 0 0\n0 0 0 0 0 1\n100 0 0 0 0 1\n0 100 0 0 0 1\n", f);
    fclose(f);
    int status = -1;
    for (const char* name : {"teapot", "teapot.model"})
    {
        std::string out = RunViewer("'" + dir + "/" + name + "' --frames 2", &status);
        EXPECT_EQ(status, 0) << name;
        EXPECT_EQ(Field(out, "triangles"), 4064) << name << out;
    }
    std::string out = RunViewer("'" + dir + "/one.dat' --frames 2", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Field(out, "triangles"), 1) << out;
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// A triangle with a corner past the float range, or not a number, is left
// out: the teapot around it draws as it does alone.
TEST_F(ViewerRun, NonFiniteCornerLeavesTheModel)
{
    int status = -1;
    std::string alone = RunViewer("--frames 2", &status);
    for (const char* corner : {"1e39 0 0", "nan 0 0"})
    {
        std::string file = std::string(NQ_BINARY_DIR) + "/bad_corner_" + std::to_string(getpid()) + ".tri";
        ASSERT_EQ(system(("cp '" + DataDir() + "/TEAPOT.TRI' '" + file + "'").c_str()), 0);
        FILE* f = fopen(file.c_str(), "a");
        fprintf(f, "Triangle\n255 0 0 0 0 0\n%s 0 0 1\n0 0 0 0 0 1\n1 0 0 0 0 1\n", corner);
        fclose(f);
        std::string out = RunViewer("'" + file + "' --frames 2", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(Field(out, "triangles"), Field(alone, "triangles")) << corner;
        EXPECT_EQ(Field(out, "drawn"), Field(alone, "drawn")) << corner;
        unlink(file.c_str());
    }
}

// A path longer than the search paths hold still names the model.
TEST_F(ViewerRun, LongPathLoads)
{
    std::string path = std::string(NQ_BINARY_DIR) + "/long_" + std::to_string(getpid());
    std::string top = path;
    ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
    while (path.size() < 300)
    {
        path += "/" + std::string(50, 'p');
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    path += "/teapot.tri";
    ASSERT_EQ(symlink((DataDir() + "/TEAPOT.TRI").c_str(), path.c_str()), 0);
    int status = -1;
    std::string out = RunViewer("'" + path + "' --frames 2", &status);
    EXPECT_EQ(status, 0);
    EXPECT_GT(Field(out, "triangles"), 3000);
    EXPECT_EQ(system(("rm -rf '" + top + "'").c_str()), 0);
}

// Without a model the camera stands as for a model of one grid cell: the
// grid shows inside the clip rectangle and around it.
TEST_F(ViewerRun, EmptyModelShowsTheGrid)
{
    Shot shot;
    std::string file = std::string(NQ_BINARY_DIR) + "/shot_" + std::to_string(getpid()) + ".png";
    int status = -1;
    RunViewer("NOPE.TRI --frames 5 --screenshot '" + file + "'", &status);
    EXPECT_EQ(status, 1);
    ASSERT_TRUE(shot.image.LoadFile(file.c_str()));
    unlink(file.c_str());
    int inside = 0, outside = 0;
    for (int y = 0; y < kBarTop; y++)
        for (int x = 0; x < 800; x++)
            if (shot.Grid(x, y)) (x > 101 && x < 699 && y > 101 && y < 499 ? inside : outside)++;
    EXPECT_GT(inside, 200);
    EXPECT_GT(outside, 200);
}

// With --frames the tree is printed after the last frame, with the start-up
// tracks at rest: the bar of main.ui has slid up to the bottom edge.
TEST_F(ViewerRun, DumpUIAfterTheLastFrame)
{
    int status = -1;
    std::string out = RunViewer("--frames 2 --dump-ui", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("Bar Panel 0 520 800 600"), std::string::npos) << out;
}

// With no display at all the picture is drawn offscreen: the same teapot.
TEST_F(ViewerRun, HeadlessWithoutDisplay)
{
    std::string file = std::string(NQ_BINARY_DIR) + "/headless_" + std::to_string(getpid()) + ".png";
    std::string cmd = "cd '" + DataDir() + "' && env -u DISPLAY -u WAYLAND_DISPLAY NQ_NO_MSGBOX=1 '" + Viewer() +
                      "' --frames 3 --screenshot '" + file + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof(buf), p))
        out += buf;
    EXPECT_EQ(pclose(p), 0);
    EXPECT_GT(Field(out, "triangles"), 3000) << out;
    Shot shot;
    ASSERT_TRUE(shot.image.LoadFile(file.c_str()));
    unlink(file.c_str());
    int inside = 0;
    for (int y = 100; y < 500; y += 2)
        for (int x = 100; x < 700; x += 2)
            inside += shot.ModelColoured(x, y);
    EXPECT_GT(inside, 200);
}

// Other formats load through the import path: the count as triangulated,
// the model upright over the grid (a tall box shows taller than wide).
TEST_F(ViewerRun, ImportedFormatsStandUpright)
{
    const std::string base = std::string(NQ_BINARY_DIR) + "/box_" + std::to_string(getpid());
    const char* obj = "v -30 0 -30\nv 30 0 -30\nv 30 0 30\nv -30 0 30\n"
                      "v -30 200 -30\nv 30 200 -30\nv 30 200 30\nv -30 200 30\n"
                      "f 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 4 8 5 1\n";
    const char* off = "OFF\n4 2 0\n-30 0 0\n30 0 0\n30 200 0\n-30 200 0\n4 0 1 2 3\n3 0 2 3\n";
    const struct
    {
        const char* ext;
        const char* text;
        int triangles;
    } cases[] = {{".obj", obj, 12}, {".off", off, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ext);
        std::string file = base + c.ext;
        FILE* f = fopen(file.c_str(), "w");
        fputs(c.text, f);
        fclose(f);
        Shot shot;
        std::string out = Shoot("'" + file + "' --no-cull", shot);
        unlink(file.c_str());
        EXPECT_EQ(Field(out, "triangles"), c.triangles) << out;
        int x0, y0, x1, y1;
        shot.ModelBox(x0, y0, x1, y1);
        ASSERT_GE(x1, 0) << "no model on screen";
        EXPECT_GT(y1 - y0, x1 - x0) << x0 << "," << y0 << " - " << x1 << "," << y1;
    }
}

// A sphere of `radius` as an OBJ file: 2304 triangles facing out.
void WriteSphere(const std::string& file, double radius)
{
    const int n = 24;
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i <= n; i++)
        for (int j = 0; j < 2 * n; j++)
        {
            double th = M_PI * i / n, ph = M_PI * j / n;
            fprintf(f, "v %.9g %.9g %.9g\n", radius * sin(th) * cos(ph), radius * cos(th), radius * sin(th) * sin(ph));
        }
    for (int i = 0; i < n; i++)
        for (int j = 0; j < 2 * n; j++)
        {
            int a = i * 2 * n + j + 1, b = i * 2 * n + (j + 1) % (2 * n) + 1;
            fprintf(f, "f %d %d %d\nf %d %d %d\n", a, b, a + 2 * n, b, b + 2 * n, a + 2 * n);
        }
    fclose(f);
}

double FieldF(const std::string& line, const char* key)
{
    size_t at = line.find(std::string(" ") + key + "=");
    return at == std::string::npos ? -1 : atof(line.c_str() + at + strlen(key) + 2);
}

// From a 1 cm object in metres to a 10 m one in millimetres and beyond:
// shaded, both paths draw the whole sphere at start-up, inside the window
// and over a good share of the clip rectangle (600 x 400).
TEST_F(ViewerRun, AnyScaleShowsWholeInBothModes)
{
    const std::string file = std::string(NQ_BINARY_DIR) + "/sphere_" + std::to_string(getpid()) + ".obj";
    for (double radius : {5e-5, 0.005, 5.0, 5000.0, 5e5})
    {
        SCOPED_TRACE(radius);
        ASSERT_NO_FATAL_FAILURE(WriteSphere(file, radius));
        int status = -1;
        std::string out = RunViewer("'" + file + "' --frames 2 --step 20 --shaded --compare", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(FieldF(out, "inside"), 1.0) << out;
        EXPECT_GT(FieldF(out, "share"), 0.05) << out;
        for (const char* path : {"hardware_px", "software_px"})
            EXPECT_GT(Field(out, path), 600 * 400 / 20) << path << ": " << out;
    }
    // Beyond what a float camera holds (up to the float limit, where the
    // difference of two corners is no finite float, and down to 1e-20):
    // shown whole at a scale brought within it, and said so.
    for (double radius : {1e30, 1.5e38, 1e-20})
    {
        SCOPED_TRACE(radius);
        ASSERT_NO_FATAL_FAILURE(WriteSphere(file, radius));
        int status = -1;
        std::string errors;
        std::string out = RunViewer("'" + file + "' --frames 2 --step 20 --shaded --compare", &status, &errors);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(Field(out, "triangles"), 2304) << out;
        EXPECT_EQ(FieldF(out, "inside"), 1.0) << out;
        EXPECT_GT(FieldF(out, "share"), 0.05) << out;
        for (const char* path : {"hardware_px", "software_px"})
            EXPECT_GT(Field(out, path), 600 * 400 / 20) << path << ": " << out;
        EXPECT_NE(errors.find("times its size"), std::string::npos) << errors;
    }
    unlink(file.c_str());
}

// A model of one point, and one of a triangle with no size, show that
// point in both modes, wireframe and shaded: over the gizmo's centre, which
// lies where it is.
TEST_F(ViewerRun, ModelOfNoSizeShowsItsPoint)
{
    const std::string file = std::string(NQ_BINARY_DIR) + "/point_" + std::to_string(getpid()) + ".obj";
    for (const char* model : {"v 1 2 3\np 1\n", "v 5 5 5\nv 5 5 5\nv 5 5 5\nf 1 2 3\n"})
        for (const char* mode : {"--mode software", "--mode hardware", "--mode software --shaded",
                                 "--mode hardware --shaded"})
        {
            SCOPED_TRACE(std::string(model) + mode);
            FILE* f = fopen(file.c_str(), "w");
            ASSERT_NE(f, nullptr);
            fprintf(f, "# a model of no size\n%s", model);
            fclose(f);
            Shot shot;
            std::string out = Shoot("'" + file + "' " + mode, shot);
            int seen = 0; // pixels of the model's colour about the window's middle
            for (int y = 290; y < 310; y++)
                for (int x = 390; x < 410; x++)
                {
                    const unsigned char* p = shot.At(x, y); // blue, green, red
                    seen += p[2] == kImportDefaultColor[0] && p[1] == kImportDefaultColor[1] &&
                            p[0] == kImportDefaultColor[2];
                }
            EXPECT_GE(seen, 4) << out;
        }
    unlink(file.c_str());
}

// A quad has one side: seen from behind at start-up it is still filled,
// lit from the side that shows, by both paths; facing the view it is
// filled as before.
TEST_F(ViewerRun, OneSidedQuadShowsShadedFromEitherSide)
{
    const std::string file = std::string(NQ_BINARY_DIR) + "/quad_" + std::to_string(getpid()) + ".obj";
    for (const char* face : {"f 1 2 3 4", "f 4 3 2 1"})
    {
        SCOPED_TRACE(face);
        FILE* f = fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "v -1 0 0\nv 1 0 0\nv 1 2 0\nv -1 2 0\n%s\n", face);
        fclose(f);
        int status = -1;
        std::string out = RunViewer("'" + file + "' --frames 2 --step 1500 --shaded --compare", &status);
        EXPECT_EQ(status, 0);
        EXPECT_GT(Field(out, "hardware_px"), 10000) << out;
        EXPECT_EQ(Field(out, "software_px"), Field(out, "hardware_px")) << out;
        // Lit alike: the software path lights a back face from the side it
        // is seen from, and so must the hardware path (3 s in, the turning
        // light shines on one side of the quad and not on the other).
        EXPECT_LT(Field(out, "differ"), Field(out, "covered") / 100) << out;
    }
    unlink(file.c_str());
}

// One triangle whose normal leans far off its plane (SMD's corners all say
// 1, 1, 1): at start-up it faces the eye's position by that normal but away
// from the direction of view, by which the software path culls. Culling is
// chosen by the same rule, so both paths show it.
TEST_F(ViewerRun, TriangleWithLeaningNormalShows)
{
    const std::string file = std::string(NQ_BINARY_DIR) + "/leaning_" + std::to_string(getpid()) + ".smd";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\ntriangles\nnone\n"
          "0 0 0 0 1 1 1 0 0\n0 1 0 0 1 1 1 1 0\n0 1 1 0 1 1 1 1 1\nend\n",
          f);
    fclose(f);
    int status = -1;
    std::string out = RunViewer("'" + file + "' --frames 2 --step 20 --shaded --compare", &status);
    EXPECT_EQ(status, 0);
    EXPECT_GT(Field(out, "hardware_px"), 2000) << out;
    EXPECT_EQ(Field(out, "software_px"), Field(out, "hardware_px")) << out;
    unlink(file.c_str());
}

// A Z-up STL (a box 200 high along the file's Z) stands upright with
// --up +Z and lies flat without it.
TEST_F(ViewerRun, UpAxisStandsZUpFilesUpright)
{
    std::string stl = "solid box\n";
    const float c[8][3] = {{-30, -30, 0},  {30, -30, 0},  {30, 30, 0},  {-30, 30, 0},
                           {-30, -30, 200}, {30, -30, 200}, {30, 30, 200}, {-30, 30, 200}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    for (const auto& f : faces)
    {
        stl += "facet normal 0 0 0\nouter loop\n";
        for (int k : f)
            stl += "vertex " + std::to_string(c[k][0]) + " " + std::to_string(c[k][1]) + " " +
                   std::to_string(c[k][2]) + "\n";
        stl += "endloop\nendfacet\n";
    }
    stl += "endsolid box\n";
    std::string file = std::string(NQ_BINARY_DIR) + "/zup_" + std::to_string(getpid()) + ".stl";
    FILE* f = fopen(file.c_str(), "w");
    fputs(stl.c_str(), f);
    fclose(f);
    for (bool up : {true, false})
    {
        SCOPED_TRACE(up ? "--up +Z" : "default");
        Shot shot;
        std::string out = Shoot("'" + file + "' --no-cull" + std::string(up ? " --up +Z" : ""), shot);
        EXPECT_EQ(Field(out, "triangles"), 12) << out;
        int x0, y0, x1, y1;
        shot.ModelBox(x0, y0, x1, y1);
        ASSERT_GE(x1, 0) << "no model on screen";
        if (up)
            EXPECT_GT(y1 - y0, x1 - x0) << x0 << "," << y0 << " - " << x1 << "," << y1;
        else
            EXPECT_LT(y1 - y0, x1 - x0) << x0 << "," << y0 << " - " << x1 << "," << y1;
    }
    unlink(file.c_str());
}

// A PLY point cloud (vertices only) and an OBJ of lines only are shown, in
// both modes, and counted in the summary.
TEST_F(ViewerRun, PointCloudsAndLinesAreShown)
{
    std::string ply = "ply\nformat ascii 1.0\nelement vertex 400\nproperty float x\nproperty float y\n"
                      "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
                      "end_header\n";
    for (int i = 0; i < 20; i++)
        for (int k = 0; k < 20; k++)
            ply += std::to_string(i * 10) + " " + std::to_string(k * 10) + " 0 255 40 40\n";
    std::string obj = "v 0 0 0\nv 100 0 0\nv 100 100 0\nv 0 100 0\nl 1 2 3 4 1\n";
    const std::string base = std::string(NQ_BINARY_DIR) + "/cloud_" + std::to_string(getpid());
    const struct
    {
        const char* ext;
        const std::string* text;
        const char* field;
        int count;
    } cases[] = {{".ply", &ply, "points", 400}, {".obj", &obj, "lines", 4}};
    for (const auto& c : cases)
    {
        std::string file = base + c.ext;
        FILE* f = fopen(file.c_str(), "w");
        fputs(c.text->c_str(), f);
        fclose(f);
        for (const char* mode : {"software", "hardware"})
        {
            SCOPED_TRACE(std::string(c.ext) + " " + mode);
            Shot shot;
            std::string out = Shoot("'" + file + "' --mode " + mode, shot);
            EXPECT_EQ(Field(out, c.field), c.count) << out;
            EXPECT_EQ(Field(out, "triangles"), 0) << out;
            int coloured = 0;
            for (int y = 100; y < 500; y++)
                for (int x = 100; x < 700; x++)
                    coloured += shot.ModelColoured(x, y);
            // A point is 3 x 3 pixels: more than a lone pixel each.
            EXPECT_GT(coloured, c.count * (strcmp(c.field, "points") == 0 ? 6 : 1)) << out;
        }
        unlink(file.c_str());
    }
}

// A cloud larger than a hardware buffer (2^20 vertices) and than the
// software batch (2^19) draws whole in both modes: the points past the
// first buffer, green, show beside the red ones. (Ten million points are
// the benchmark's.)
TEST_F(ViewerRun, LargePointCloudDrawsInChunks)
{
    const int n = (1 << 20) + 100000, side = 1100;
    std::string file = std::string(NQ_BINARY_DIR) + "/bigcloud_" + std::to_string(getpid()) + ".ply";
    FILE* f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fprintf(f, "ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
               "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n", n);
    std::vector<char> bytes((size_t)n * 15);
    for (int i = 0; i < n; i++)
    {
        const float p[3] = {(float)(i % side), 0.0f, (float)(i / side)};
        const unsigned char c[3] = {(unsigned char)(i < (1 << 20) ? 255 : 30), (unsigned char)(i < (1 << 20) ? 30 : 255), 30};
        memcpy(&bytes[(size_t)i * 15], p, 12);
        memcpy(&bytes[(size_t)i * 15 + 12], c, 3);
    }
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
    for (const char* mode : {"software", "hardware"})
    {
        SCOPED_TRACE(mode);
        Shot shot;
        std::string out = Shoot("'" + file + "' --no-clip --mode " + mode, shot);
        EXPECT_EQ(Field(out, "points"), n) << out;
        int red = 0, green = 0;
        for (int y = 0; y < kBarTop; y++)
            for (int x = 0; x < 800; x++)
            {
                const unsigned char* p = shot.At(x, y); // blue, green, red
                red += p[2] > 150 && p[1] < 100;
                green += p[1] > 150 && p[2] < 100;
            }
        EXPECT_GT(red, 1000);
        EXPECT_GT(green, 100);
    }
    unlink(file.c_str());
}

// A glTF quad textured with a 2 x 2 checker (red, green over blue, yellow)
// shows the checker in shaded mode, the right way round, whether the image
// lies beside the model or inside it; software mode colours the corners
// with their texels.
TEST_F(ViewerRun, TexturedModelShowsItsTexture)
{
    const std::string data = std::string(NQ_SOURCE_DIR) + "/tests/viewer/data/";
    const struct
    {
        const char* file;
        const char* mode;
    } cases[] = {{"checker.gltf", "hardware"}, {"checker-embedded.gltf", "hardware"}, {"checker.gltf", "software"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " " + c.mode);
        Shot shot;
        std::string out = Shoot("'" + data + c.file + "' --shaded --mode " + c.mode, shot);
        EXPECT_EQ(Field(out, "triangles"), 2) << out;
        // Where each colour of the checker lies: pixels whose one or two
        // strong channels stand well above the rest, lit however dimly.
        double sx[4] = {}, sy[4] = {};
        int n[4] = {};
        for (int y = 100; y < 500; y++)
            for (int x = 100; x < 700; x++)
            {
                const unsigned char* p = shot.At(x, y); // blue, green, red
                int b = p[0], g = p[1], r = p[2];
                int hue = r > 3 * g + 20 && r > 3 * b + 20   ? 0
                          : g > 3 * r + 20 && g > 3 * b + 20 ? 1
                          : b > 3 * r + 20 && b > 3 * g + 20 ? 2
                          : r > 3 * b + 20 && g > 3 * b + 20 && abs(r - g) < r / 4 ? 3
                                                                                    : -1;
                if (hue < 0) continue;
                sx[hue] += x, sy[hue] += y, n[hue]++;
            }
        for (int h = 0; h < 4; h++)
        {
            ASSERT_GT(n[h], 200) << "colour " << h << " hardly shows";
            sx[h] /= n[h], sy[h] /= n[h];
        }
        // Red above blue, green above yellow; red left of green, blue left of yellow.
        EXPECT_LT(sy[0], sy[2]);
        EXPECT_LT(sy[1], sy[3]);
        EXPECT_LT(sx[0], sx[1]);
        EXPECT_LT(sx[2], sx[3]);
    }
}

// The overlay shows what clipping cut off outside the rectangle in its own
// colour; the model's colour stays inside.
TEST_F(ViewerRun, OverlayShowsClippedPartsOutside)
{
    std::string floor = WriteFloor();
    Shot shot;
    std::string out = Shoot("'" + floor + "' --overlay", shot);
    unlink(floor.c_str());
    int clipColoured = 0, modelColoured = 0;
    for (int y = 0; y < kBarTop; y++)
        for (int x = 0; x < 800; x++)
        {
            if (x >= 99 && x <= 701 && y >= 99 && y <= 501) continue;
            const unsigned char* p = shot.At(x, y); // blue, green, red
            if (p[2] > 200 && p[1] < 100 && p[0] > 200) clipColoured++;
            if (p[2] > 200 && p[1] < 100 && p[0] < 100) modelColoured++;
        }
    EXPECT_GT(clipColoured, 100);
    EXPECT_EQ(modelColoured, 0);
}

#ifdef NQ_HAVE_X11
// Other tests open and close windows on the same display meanwhile: a window
// that vanishes during the search is an error to skip, not a reason to exit.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The process that owns a window, as it says itself (_NET_WM_PID); 0 if unsaid.
long WindowPid(Display* d, Window w)
{
    Atom type;
    int format;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &left, &data) == Success &&
        data && count == 1 && format == 32)
        pid = *(long*)data;
    if (data) XFree(data);
    return pid;
}

// Finds the window of process `pid` by its exact name: other tests may show
// windows of the same name meanwhile.
Window FindWindow(Display* d, Window w, const char* name, pid_t pid)
{
    char* wn = nullptr;
    if (XFetchName(d, w, &wn) && wn)
    {
        bool hit = strcmp(wn, name) == 0 && WindowPid(d, w) == pid;
        XFree(wn);
        if (hit) return w;
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &kids, &n))
    {
        for (unsigned i = 0; i < n && !found; i++)
            found = FindWindow(d, kids[i], name, pid);
        if (kids) XFree(kids);
    }
    return found;
}

TEST_F(ViewerRun, CloseRequestEndsWithStatusZero)
{
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        if (chdir(DataDir().c_str()) != 0) _exit(99);
        setenv("NQ_NO_MSGBOX", "1", 1);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(Viewer().c_str(), "vantor-hw1", (char*)nullptr);
        _exit(98);
    }
    // However the test ends, the viewer does not outlive it.
    struct Reaper
    {
        pid_t pid;
        bool reaped = false;
        ~Reaper()
        {
            if (reaped) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XSetErrorHandler(IgnoreXError);
    // A busy machine may take a while to start the viewer: poll up to 30 s.
    auto started = std::chrono::steady_clock::now();
    auto waiting = [&] { return std::chrono::steady_clock::now() - started < std::chrono::seconds(30); };
    Window w = 0;
    while (!w && waiting())
    {
        w = FindWindow(d, DefaultRootWindow(d), "Vantor HW1", pid);
        if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(w, 0u) << "the viewer window did not appear";
    // Named before it is shown: the request goes to a window on the screen.
    XWindowAttributes shown{};
    while (XGetWindowAttributes(d, w, &shown) && shown.map_state != IsViewable && waiting())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(shown.map_state, IsViewable);

    XEvent ev;
    memset(&ev, 0, sizeof(ev));
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    auto sent = std::chrono::steady_clock::now();
    XSendEvent(d, w, False, NoEventMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);

    int status = -1;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - sent < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A viewer that ignores the request would run on: 30 s tells that from
    // a slow machine.
    if (done == 0) FAIL() << "the viewer did not end after the close request";
    reaper.reaped = true;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

} // namespace

// main.ui burns a small fire in the bar's left margin: warm colours around
// its attachment point (5, 40 in the bar, which ends at y = 520), changing
// from frame to frame.
TEST_F(ViewerRun, BarEffectBurnsAtItsPanel)
{
    Shot a, b;
    for (Shot* s : {&a, &b})
    {
        std::string file = std::string(NQ_BINARY_DIR) + "/shot_fx_" + std::to_string(getpid()) + ".png";
        int status = -1;
        RunViewer(std::string("--step 16 --frames ") + (s == &a ? "300" : "307") + " --screenshot '" + file + "'",
                  &status);
        EXPECT_EQ(status, 0);
        ASSERT_TRUE(s->image.LoadFile(file.c_str())) << file;
        unlink(file.c_str());
    }
    auto warm = [](const Shot& s, int x, int y) {
        const unsigned char* p = s.At(x, y); // blue, green, red
        return p[2] > 120 && p[2] > p[0] + 60;
    };
    int warmA = 0, warmB = 0, differ = 0;
    for (int y = 530; y < 590; y++)
        for (int x = 0; x < 10; x++)
        {
            warmA += warm(a, x, y);
            warmB += warm(b, x, y);
            differ += memcmp(a.At(x, y), b.At(x, y), 3) != 0;
        }
    EXPECT_GT(warmA, 5);
    EXPECT_GT(warmB, 5);
    EXPECT_GT(differ, 5);
    // Nothing of it reaches the drawing area above the bar.
    for (int y = 400; y < kBarTop; y++)
        for (int x = 0; x < 40; x++)
            ASSERT_FALSE(warm(a, x, y)) << x << " " << y;
}
