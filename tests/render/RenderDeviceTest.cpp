// Render device tests: a real window, a real OpenGL context and the pixels
// read back with glReadPixels. Covers start-up and its log, pixel mapping,
// blending, alpha and depth tests, culling, clip rectangles, texture
// formats and filters, DDS upload, both render-target modes, the derived-
// matrix cache and the render queue. Needs a display (scripts/test.sh
// starts Xvfb); without one the tests are skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/image/Image.h"
#include "engine/mesh/Mesh.h"
#include "engine/platform/Platform.h"
#include "engine/render/GLRDev.h"
#include "engine/text/FontBase.h"

namespace
{
// Window size in pixels. Pixel turns a top-left y into OpenGL's bottom-up row with kH - 1 - y.
const int kW = 64, kH = 64;

// Log lines caught by Capture while it is g_logHook. Tests clear the vector before each capture.
std::vector<nqLogRecord> g_records;
void Capture(const nqLogRecord& r)
{
    g_records.push_back(r);
}
// Matches the whole text with strcmp, so expected strings must be entire log lines, not parts of
// them.
bool Logged(const char* text)
{
    for (auto& r : g_records)
        if (strcmp(r.text, text) == 0) return true;
    return false;
}

struct RGBA
{
    int r, g, b, a;
};

// Each test opens its own 64 x 64 window and device. Without a display plat::Init fails and the
// test is skipped before any GL call.
class RenderDevice : public ::testing::Test
{
  protected:
    HWINDOW m_window = nullptr;
    GLRDev* m_dev = nullptr;

    void SetUp() override
    {
        if (!plat::Init()) GTEST_SKIP() << "no display";
        plat::WindowDesc desc;
        desc.title = "render test";
        desc.width = kW;
        desc.height = kH;
        m_window = plat::CreateWindow(desc);
        ASSERT_NE(m_window, nullptr);
        g_records.clear();
        // The hook is on only while Init runs, so g_records holds exactly the start-up log that
        // InitLogsContextAndEveryGroup checks.
        g_logHook = Capture;
        m_dev = new GLRDev();
        ASSERT_TRUE(m_dev->Init(m_window));
        g_logHook = nullptr;
        Set2D();
        m_dev->Clear(NQ_CLEAR_COLOR | NQ_CLEAR_DEPTH);
    }
    void TearDown() override
    {
        g_logHook = nullptr;
        // The device is deleted before its window is destroyed.
        delete m_dev;
        if (m_window) plat::DestroyWindow(m_window);
    }
    // Pixel space over the whole window, nothing but the defaults switched on.
    void Set2D()
    {
        m_dev->SetOrtho2D(kW, kH, 0, 1);
        m_dev->EnableDepthTest(false);
        m_dev->SetCullMode(NQ_CULL_NONE);
        m_dev->EnableLighting(false);
        m_dev->SetColor(0xFFFFFFFF);
    }
    // (x, y) from the top-left of the window.
    RGBA Pixel(int x, int y)
    {
        unsigned char p[4] = {};
        m_dev->EndScene(); // batched text reaches OpenGL
        glReadBuffer(GL_BACK);
        // Reads from the back buffer, the one drawn into, before any swap.
        glReadPixels(x, kH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
    uint32_t Color(int r, int g, int b, int a = 255) { return m_dev->MakeColor(r, g, b, a); }
    // Draws texture id over a rectangle with white vertex colour and reset UVs, so the texels show
    // unchanged. It unbinds the texture afterwards so later draws in the test are untextured.
    void Textured(int id, float x0, float y0, float x1, float y1)
    {
        m_dev->SetTexture(id, 0);
        m_dev->ResetQuadUV(0);
        m_dev->SetColor(0xFFFFFFFF);
        m_dev->DrawRect(x0, y0, x1, y1);
        m_dev->SetTexture(0, 0);
    }
};

::testing::AssertionResult NearRGB(RGBA q, int r, int g, int b)
{
    // Each channel must be within 2 of the expectation, which leaves room for rounding in blends
    // and filters. Alpha is not compared.
    if (abs(q.r - r) <= 2 && abs(q.g - g) <= 2 && abs(q.b - b) <= 2) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << r << "," << g << "," << b << "), got (" << q.r << ","
                                         << q.g << "," << q.b << ")";
}
#define EXPECT_RGB(p, R, G, B) EXPECT_TRUE(NearRGB((p), (R), (G), (B)))

// ---- start-up --------------------------------------------------------------------

TEST_F(RenderDevice, InitLogsContextAndEveryGroup)
{
    EXPECT_TRUE(Logged("Create GL RenderContext"));
    EXPECT_TRUE(Logged("Check OpenGL Version..."));
    // llvmpipe offers everything up to 2.1 and framebuffer objects.
    for (const char* group : {"OpenGL_1_2", "OpenGL_1_3", "OpenGL_1_4", "OpenGL_1_5", "OpenGL_2_0",
                              "OpenGL_2_1", "GL_EXT_framebuffer_object"})
        EXPECT_TRUE(Logged((std::string(group) + " Support!").c_str())) << group;
    // The pixel-buffer group reports one way or the other.
    EXPECT_TRUE(Logged("GL_PBuffer Support!") || Logged("GL_PBuffer not Support!"));
    // Framebuffer objects are reported above, and the device must pick them as its render-target
    // mode.
    EXPECT_EQ(m_dev->m_targetMode, NQ_TARGET_FBO);

    // The reported description is "GL ", the driver's version string, a space, then its renderer
    // string.
    std::string desc = std::string("GL ") + (const char*)glGetString(GL_VERSION) + " " +
                       (const char*)glGetString(GL_RENDERER);
    ASSERT_NE(m_dev->GetDesc(), nullptr);
    EXPECT_EQ(desc, m_dev->GetDesc());
    EXPECT_STREQ(m_dev->GetName(), "GL");
}

TEST_F(RenderDevice, SecondInitAdoptsTheCurrentContext)
{
    // The context the fixture's device made, current since SetUp.
    HGLCONTEXT ctx = plat::GetCurrentContext();
    g_records.clear();
    g_logHook = Capture;
    // A device initialised while that context is current adopts it instead of making one, so no
    // creation line is logged.
    GLRDev* second = new GLRDev();
    EXPECT_TRUE(second->Init(m_window));
    g_logHook = nullptr;
    EXPECT_FALSE(Logged("Create GL RenderContext"));
    EXPECT_TRUE(second->m_flags & NQ_GLDEV_ADOPTED);
    // A later Init that fails must not delete the context it only adopted.
    ASSERT_TRUE(plat::MakeCurrent(nullptr, nullptr));
    EXPECT_FALSE(second->Init(nullptr));
    delete second; // must leave the adopted context alone
    ASSERT_TRUE(plat::MakeCurrent(m_window, ctx));

    // A device with a context of its own that is initialised again while
    // another context is current gives up its own and adopts the current one.
    GLRDev* third = new GLRDev();
    ASSERT_TRUE(plat::MakeCurrent(nullptr, nullptr));
    // No context is current, so this Init creates the device's own and the adopted flag stays
    // clear.
    ASSERT_TRUE(third->Init(m_window));
    EXPECT_FALSE(third->m_flags & NQ_GLDEV_ADOPTED);
    ASSERT_TRUE(plat::MakeCurrent(m_window, ctx));
    // ctx is current again, so a second Init gives up the device's own context and takes ctx.
    EXPECT_TRUE(third->Init(m_window));
    EXPECT_TRUE(third->m_flags & NQ_GLDEV_ADOPTED);
    EXPECT_EQ(third->m_context, ctx);
    delete third;

    // After both deletes ctx is still current and still draws red, so neither device destroyed it.
    EXPECT_EQ(plat::GetCurrentContext(), ctx);
    m_dev->SetColor(Color(255, 0, 0));
    m_dev->DrawRect(0, 0, kW, kH);
    EXPECT_RGB(Pixel(5, 5), 255, 0, 0);
}

TEST_F(RenderDevice, ColoursPackRedLowest)
{
    // Bytes run red, green, blue, alpha from low to high: 0x12 ends lowest and 0x78 highest.
    EXPECT_EQ(m_dev->MakeColor(0x12, 0x34, 0x56, 0x78), 0x78563412u);
    // 0x112 keeps only 0x12 and 0x1FF keeps 0xFF.
    EXPECT_EQ(m_dev->MakeColor(0x112, 0, 0, 0x1FF), 0xFF000012u); // masked to 8 bits
    // Bytes 0 and 2 trade places (0x33 and 0x11), while green and alpha stay.
    EXPECT_EQ(m_dev->SwapRB(0xAA112233u), 0xAA332211u);
}

// ---- frame, viewport, 2D mapping ---------------------------------------------------

TEST_F(RenderDevice, Ortho2DMapsPixelsFromTopLeft)
{
    m_dev->SetColor(Color(255, 0, 0));
    // A 1 x 1 rectangle at (10, 20) must fill exactly that pixel. Its four neighbours staying
    // black rules out a half-pixel shift.
    m_dev->DrawRect(10, 20, 11, 21);
    EXPECT_RGB(Pixel(10, 20), 255, 0, 0);
    for (auto xy : {std::make_pair(9, 20), std::make_pair(11, 20), std::make_pair(10, 19), std::make_pair(10, 21)})
        EXPECT_RGB(Pixel(xy.first, xy.second), 0, 0, 0) << xy.first << "," << xy.second;
}

TEST_F(RenderDevice, ViewportOriginIsTopLeft)
{
    // In top-left coordinates the top-left quarter is OpenGL's rows 32..63, so the viewport's y
    // must be 64 - 32 = 32.
    m_dev->SetViewport(0, 0, kW / 2, kH / 2);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[1], kH - kH / 2);
    m_dev->SetOrtho2D(kW / 2, kH / 2, 0, 1);
    m_dev->SetColor(Color(0, 255, 0));
    m_dev->DrawRect(0, 0, kW / 2, kH / 2);
    EXPECT_RGB(Pixel(5, 5), 0, 255, 0);      // top-left quarter
    EXPECT_RGB(Pixel(5, kH - 5), 0, 0, 0);   // bottom-left stays clear
}

TEST_F(RenderDevice, ResizeTakesZeroHeightAsOne)
{
    // A zero height is stored and given to the viewport as 1, and the width is kept as given.
    m_dev->Resize(40, 0);
    EXPECT_EQ(m_dev->m_height, 1);
    EXPECT_EQ(m_dev->m_width, 40);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], 0);
    EXPECT_EQ(vp[1], 0);
    EXPECT_EQ(vp[2], 40);
    EXPECT_EQ(vp[3], 1);
}

TEST_F(RenderDevice, ClearSwitchesDepthWritingOn)
{
    // With depth writing off, a Clear naming no buffers must still leave the depth write mask on.
    m_dev->EnableDepthWrite(false);
    m_dev->Clear(0);
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
}

// ---- render states -------------------------------------------------------------------

TEST_F(RenderDevice, BlendFactors)
{
    struct Case
    {
        int src, dst;
        RGBA expect; // red at alpha 128 over blue
    };
    // Blue under red at alpha 128. Source alpha gives red 128 and blue 255 x 127 / 255 = 127. One
    // and one adds to (255, 0, 255). Zero and source colour multiplies blue by red's blue of 0.
    // One and zero keeps red. An unknown source code counts as zero, leaving blue.
    const Case cases[] = {
        {NQ_BLEND_SRCALPHA, NQ_BLEND_INVSRCALPHA, {128, 0, 127, 0}},
        {NQ_BLEND_ONE, NQ_BLEND_ONE, {255, 0, 255, 0}},
        {NQ_BLEND_ZERO, NQ_BLEND_SRCCOLOR, {0, 0, 0, 0}},
        {NQ_BLEND_ONE, NQ_BLEND_ZERO, {255, 0, 0, 0}},
        {99, NQ_BLEND_ONE, {0, 0, 255, 0}}, // unknown code: zero
    };
    for (const Case& c : cases)
    {
        // Blending is off while blue is painted. SetBlendFunc must then switch blending on itself,
        // or every case would read plain red.
        m_dev->EnableBlend(false);
        m_dev->SetColor(Color(0, 0, 255));
        m_dev->DrawRect(0, 0, kW, kH);
        m_dev->SetBlendFunc(c.src, c.dst);
        m_dev->SetColor(Color(255, 0, 0, 128));
        m_dev->DrawRect(0, 0, kW, kH);
        EXPECT_RGB(Pixel(8, 8), c.expect.r, c.expect.g, c.expect.b) << c.src << " " << c.dst;
    }
    m_dev->EnableBlend(false);
}

TEST_F(RenderDevice, AlphaTest)
{
    // Default: greater than 0.
    m_dev->SetColor(Color(255, 0, 0, 0));
    // Alpha 0 fails the default greater-than-0 test, so nothing is drawn.
    m_dev->DrawRect(0, 0, 8, 8);
    EXPECT_RGB(Pixel(4, 4), 0, 0, 0);
    // With threshold 0.5, alpha 100 (0.39) fails and alpha 200 (0.78) passes.
    m_dev->SetAlphaFunc(NQ_CMP_GREATER, 0.5f);
    m_dev->SetColor(Color(255, 0, 0, 100));
    m_dev->DrawRect(0, 0, 8, 8);
    EXPECT_RGB(Pixel(4, 4), 0, 0, 0);
    m_dev->SetColor(Color(255, 0, 0, 200));
    m_dev->DrawRect(0, 0, 8, 8);
    EXPECT_RGB(Pixel(4, 4), 255, 0, 0);
    // With the test off, even alpha 0 writes its colour.
    m_dev->EnableAlphaTest(false);
    m_dev->SetColor(Color(0, 255, 0, 0));
    m_dev->DrawRect(0, 0, 8, 8);
    EXPECT_RGB(Pixel(4, 4), 0, 255, 0);
}

TEST_F(RenderDevice, DepthTestAndWrite)
{
    // In 2D mode z maps to z + 1: z -1 is nearer than z -0.5.
    const NQVEC3 nearQ[4] = {{0, 0, -1}, {kW, 0, -1}, {kW, kH, -1}, {0, kH, -1}};
    // Both quads cover the window, at depth 0 and 0.5 after the 2D shift.
    const NQVEC3 farQ[4] = {{0, 0, -0.5f}, {kW, 0, -0.5f}, {kW, kH, -0.5f}, {0, kH, -0.5f}};
    // Under LEQUAL the far quad's 0.5 is not at or below the stored 0, so it fails.
    m_dev->SetDepthFunc(NQ_CMP_LEQUAL);
    m_dev->DrawQuad(nearQ, Color(255, 0, 0));
    m_dev->DrawQuad(farQ, Color(0, 255, 0));
    EXPECT_RGB(Pixel(8, 8), 255, 0, 0);   // hidden behind the near quad

    m_dev->EnableDepthTest(false);
    m_dev->DrawQuad(farQ, Color(0, 255, 0));
    EXPECT_RGB(Pixel(8, 8), 0, 255, 0);   // no test: drawn over

    // Depth is cleared and writing is off. The near quad draws red but stores no depth, so the far
    // quad passes and ends blue.
    m_dev->Clear(NQ_CLEAR_DEPTH);
    m_dev->EnableDepthTest(true);
    m_dev->EnableDepthWrite(false);
    m_dev->DrawQuad(nearQ, Color(255, 0, 0));
    m_dev->DrawQuad(farQ, Color(0, 0, 255));
    EXPECT_RGB(Pixel(8, 8), 0, 0, 255);   // the near quad left no depth behind
    m_dev->EnableDepthWrite(true);
}

TEST_F(RenderDevice, CullModes)
{
    // A rectangle's corners run clockwise on screen: a back face.
    const struct
    {
        int mode;
        bool drawn;
    } cases[] = {{NQ_CULL_NONE, true}, {NQ_CULL_BACK, false}, {NQ_CULL_FRONT, true}};
    for (auto c : cases)
    {
        // Cleared for each case so a rectangle from an earlier case cannot show through.
        m_dev->Clear(NQ_CLEAR_COLOR);
        m_dev->SetCullMode(c.mode);
        m_dev->SetColor(Color(255, 255, 0));
        m_dev->DrawRect(0, 0, 16, 16);
        if (c.drawn) EXPECT_RGB(Pixel(8, 8), 255, 255, 0) << c.mode;
        else EXPECT_RGB(Pixel(8, 8), 0, 0, 0) << c.mode;
    }
    m_dev->SetCullMode(NQ_CULL_NONE);
}

TEST_F(RenderDevice, ClipRectKeepsTheInside)
{
    // Pixels 10..19 by 12..29 are kept. The right and bottom edges are exclusive, as the checks at
    // (20, 20) and (15, 30) show.
    m_dev->SetClipRect(10, 12, 20, 30);
    m_dev->SetColor(Color(255, 0, 0));
    m_dev->DrawRect(0, 0, kW, kH);
    EXPECT_RGB(Pixel(10, 12), 255, 0, 0);
    EXPECT_RGB(Pixel(19, 29), 255, 0, 0);
    for (auto xy : {std::make_pair(9, 20), std::make_pair(20, 20), std::make_pair(15, 11), std::make_pair(15, 30)})
        EXPECT_RGB(Pixel(xy.first, xy.second), 0, 0, 0) << xy.first << "," << xy.second;

    // With the planes off the whole window turns green.
    m_dev->EnableClipPlanes(false);
    m_dev->SetColor(Color(0, 255, 0));
    m_dev->DrawRect(0, 0, kW, kH);
    EXPECT_RGB(Pixel(2, 2), 0, 255, 0);

    m_dev->EnableClipPlanes(true); // planes still set come back
    m_dev->SetColor(Color(0, 0, 255));
    m_dev->DrawRect(0, 0, kW, kH);
    EXPECT_RGB(Pixel(2, 2), 0, 255, 0);
    EXPECT_RGB(Pixel(15, 15), 0, 0, 255);
    // A null plane switches each of the four planes off, GL_CLIP_PLANE0 included.
    for (int i = 0; i < 4; i++)
        m_dev->SetClipPlane(i, nullptr);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
}

TEST_F(RenderDevice, LinesAndPointsUseTheDrawingColour)
{
    // Records of 16 bytes: a position and a tag the device must skip.
    struct Rec
    {
        float x, y, z, tag;
    };
    // A horizontal line through the centres of pixel row 5, across the window.
    const Rec line[2] = {{0, 5.5f, 0, 7}, {kW, 5.5f, 0, 7}};
    // The point sits at the centre of pixel (30, 40).
    const Rec point[1] = {{30.5f, 40.5f, 0, 7}};
    uint32_t quad[4] = {Color(1, 2, 3), Color(4, 5, 6), Color(7, 8, 9), Color(10, 11, 12)};
    m_dev->SetColor(Color(0, 255, 0));
    m_dev->SetQuadColors(quad); // quad colours must not leak into lines
    // This rectangle takes the quad colours. It lies at 50..60, away from every pixel checked.
    m_dev->DrawRect(50, 50, 60, 60);
    m_dev->DrawLines(line, 2, sizeof(Rec));
    m_dev->DrawPoints(point, 1, sizeof(Rec), 1.0f);
    EXPECT_RGB(Pixel(20, 5), 0, 255, 0);
    EXPECT_RGB(Pixel(30, 40), 0, 255, 0);
    // Row 7 stays black, so the line covers only its own row.
    EXPECT_RGB(Pixel(20, 7), 0, 0, 0);
}

// A queued mesh without a shader draws itself at the world matrix it was
// queued with; drawing a buffer with its own colours leaves the quad
// corner colours as SetQuadColors made them.
TEST_F(RenderDevice, QueuedMeshDrawsAtItsWorldAndQuadColoursSurvive)
{
    // A 10 x 10 blue square with a corner at the origin, made of two triangles.
    nqMeshBase* square = new nqMeshBase;
    ASSERT_TRUE(square->Create(VF_POSITION | VF_DIFFUSE, 4, 6));
    const float corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const uint32_t blue = Color(0, 0, 255);
    uint8_t* v = nullptr;
    square->Lock((void**)&v, nullptr);
    for (int i = 0; i < 4; i++)
    {
        const float p[3] = {corners[i][0], corners[i][1], 0};
        memcpy(v + i * square->m_stride, p, sizeof(p));
        memcpy(v + i * square->m_stride + square->m_diffuseOffset, &blue, 4);
    }
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; i++)
        square->SetIndex(i, indices[i]);
    square->Unlock();
    nqMesh mesh;
    mesh.AddLevel(square);

    // The global device points at this test's device while the queue is flushed, and is restored
    // afterwards.
    nqRDevBase* saved = g_device;
    g_device = m_dev;
    NQMATRIX world = nqIdentityMatrix();
    world.m[12] = 20;
    world.m[13] = 30;
    m_dev->SetWorld(world);
    // Queued under a world moved by (20, 30), which is reset before the flush. The square showing
    // at 20..30 by 30..40 proves the matrix stored at queue time was used.
    m_dev->QueueMesh(&mesh, nullptr, 0);
    m_dev->ResetWorld();
    m_dev->FlushQueue(0);
    g_device = saved;
    EXPECT_RGB(Pixel(25, 35), 0, 0, 255);
    // Nothing at the origin, where the reset world would have put the square.
    EXPECT_RGB(Pixel(5, 5), 0, 0, 0);

    m_dev->ResetWorld();
    const uint32_t red[4] = {Color(255, 0, 0), Color(255, 0, 0), Color(255, 0, 0), Color(255, 0, 0)};
    m_dev->SetQuadColors(red);
    // Drawn directly at the identity world, the square now covers (5, 5). The rectangle after it
    // must still take the red corner colours.
    m_dev->DrawMeshBuffer(square);
    m_dev->DrawRect(50, 50, 60, 60);
    EXPECT_RGB(Pixel(55, 55), 255, 0, 0);
    EXPECT_RGB(Pixel(5, 5), 0, 0, 255);
}

TEST_F(RenderDevice, LightIndexBeyondTheLimitLightsLightZero)
{
    const float amb[4] = {0, 0, 0, 1}, dif[4] = {1, 1, 1, 1}, pos[4] = {0, 0, 1, 0};
    glDisable(GL_LIGHT0);
    // m_maxLights is one past the last valid index. The device lights GL_LIGHT0 instead and turns
    // lighting and its flag on.
    m_dev->SetLight(m_dev->m_maxLights, amb, dif, pos);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(m_dev->m_flags & NQ_GLDEV_LIGHTING);
    m_dev->EnableLighting(false);
}

// ---- textures ------------------------------------------------------------------------

TEST_F(RenderDevice, TextureFormatsUploadWhatTheyDescribe)
{
    // A 3 x 2 image: rows of odd length must not be read as padded rows.
    struct Case
    {
        const char* name;
        int bpp, format;
        std::vector<unsigned char> pixels; // 3 x 2
        RGBA second;                       // expected colour of texel (0, 1)
    };
    // Texel (0, 1) starts at byte 3 x bpp: 12 for four bytes, 9 for three, 6 for two. A reader
    // padding rows to four bytes would start the three- and two-byte rows at 12 and 8 and see
    // black.
    const Case cases[] = {
        {"BGRA", 4, 0, {0,0,0,255, 0,0,0,255, 0,0,0,255, 255,0,0,255, 0,0,0,255, 0,0,0,255}, {0, 0, 255, 255}},
        {"BGR", 3, 0, {0,0,0, 0,0,0, 0,0,0, 0,255,0, 0,0,0, 0,0,0}, {0, 255, 0, 255}},
        // packed 16-bit, little-endian words
        {"R5G6B5", 2, 23, {0,0, 0,0, 0,0, 0x00,0xF8, 0,0, 0,0}, {255, 0, 0, 255}},
        {"A1R5G5B5", 2, 25, {1,0, 1,0, 1,0, 0xC1,0x07, 1,0, 1,0}, {0, 255, 0, 255}},
        {"A4R4G4B4", 2, 26, {0x0F,0, 0x0F,0, 0x0F,0, 0x0F,0x0F, 0x0F,0, 0x0F,0}, {0, 255, 0, 255}}, // red in the top bits
    };
    for (const Case& c : cases)
    {
        defTextureDesc d;
        d.width = 3;
        d.height = 2;
        d.bytesPerPixel = c.bpp;
        d.format = c.format;
        d.pixels = c.pixels.data();
        d.filter = NQ_TEXF_POINT;
        int id = m_dev->CreateTexture(&d);
        ASSERT_GT(id, 0);
        m_dev->Clear(NQ_CLEAR_COLOR);
        Textured(id, 0, 0, 30, 20); // texel (x, y) covers 10 x 10 pixels
        // Pixel (5, 15) lies in texel (0, 1), the only coloured one. (15, 15) lies in texel (1,
        // 1), which must read black.
        EXPECT_RGB(Pixel(5, 15), c.second.r, c.second.g, c.second.b) << c.name;
        EXPECT_RGB(Pixel(15, 15), 0, 0, 0) << c.name;
        m_dev->ReleaseTexture(id);
    }
}

TEST_F(RenderDevice, AlphaTexturesCarryOnlyAlpha)
{
    // One byte per texel, holding alpha 0 and 255.
    const unsigned char alpha[2] = {0, 255};
    defTextureDesc d;
    d.width = 2;
    d.height = 1;
    d.bytesPerPixel = 1;
    d.pixels = alpha;
    d.filter = NQ_TEXF_POINT;
    int id = m_dev->CreateTexture(&d);
    Textured(id, 0, 0, 20, 10);
    EXPECT_RGB(Pixel(5, 5), 0, 0, 0);         // alpha 0 fails the default alpha test
    EXPECT_RGB(Pixel(15, 5), 255, 255, 255);  // colour from the vertices
}

TEST_F(RenderDevice, FiltersAndGeneratedMipmaps)
{
    // Two texels, black then white, four bytes each.
    const unsigned char bw[2 * 4] = {0, 0, 0, 255, 255, 255, 255, 255};
    defTextureDesc d;
    d.width = 2;
    d.height = 1;
    d.bytesPerPixel = 4;
    d.pixels = bw;
    const struct
    {
        int filter;
        bool smooth;
    } cases[] = {{NQ_TEXF_NONE, false}, {NQ_TEXF_POINT, false}, {NQ_TEXF_LINEAR, true}, {NQ_TEXF_GAUSSIANQUAD, true}};
    for (auto c : cases)
    {
        d.filter = c.filter;
        int id = m_dev->CreateTexture(&d);
        // Stretched over 64 pixels each texel spans 32. Pixel 28 is inside the black texel, 4
        // pixels from the edge. Linear filtering pulls in grey above 20 there, while point
        // sampling keeps 0.
        Textured(id, 0, 0, kW, 4);
        int grey = Pixel(kW / 2 - 4, 2).r; // left texel, near the middle
        if (c.smooth) EXPECT_GT(grey, 20) << c.filter;
        else EXPECT_EQ(grey, 0) << c.filter;
        m_dev->ReleaseTexture(id);
    }

    std::vector<unsigned char> px(8 * 8 * 4, 200);
    d.width = d.height = 8;
    d.pixels = px.data();
    // An 8 x 8 texture with the mipmap flag must have a level 1 of width 4. Its minifying filter
    // becomes trilinear even though point filtering is asked for.
    d.flags = NQ_TEX_2D | NQ_TEX_MIPMAP;
    d.filter = NQ_TEXF_POINT; // mipmaps win over the filter
    int id = m_dev->CreateTexture(&d);
    m_dev->SetTexture(id, 0);
    GLint minFilter = 0, level1 = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(level1, 4);
    m_dev->SetTexture(0, 0);
}

// A textured quad is drawn only where its texels' alpha is not 0 when the
// alpha test discards alpha 0: a light streak scrolled across a wide quad
// (split by the wrap or not), added or blended, filtered, mipmapped or not,
// under a scissor rectangle of its own. Every pixel as the whole quad
// draws it; coordinates too far out, a minified mipmapped texture, one
// clamped or sampled with a border draws whole.
TEST_F(RenderDevice, InkOnlyQuadsDrawTheSamePixels)
{
    // A 32 x 4 texture whose only texels with alpha above 0 are columns 12..15 of rows 1..3, at
    // alpha 60, 100, 140 and 180. Every other texel has colour but alpha 0.
    const int tw = 32, th = 4;
    std::vector<unsigned char> px(tw * th * 4);
    for (int y = 0; y < th; y++)
        for (int x = 0; x < tw; x++)
        {
            unsigned char* p = &px[(y * tw + x) * 4];
            const bool ink = x >= 12 && x <= 15 && y != 0;
            p[0] = 40;               // blue: texels of alpha 0 still have colour
            p[1] = (unsigned char)(ink ? 200 : 90);
            p[2] = (unsigned char)(ink ? 255 : 10);
            p[3] = (unsigned char)(ink ? 60 + 40 * (x - 12) : 0);
        }
    const struct
    {
        int filter;
        uint32_t flags;
        float scale, scroll; // texture matrix along s
        int address;
        int blend[2];
        bool scissor;
        float left = 1.5f; // the quad's left edge
    } cases[] = {
        {NQ_TEXF_LINEAR, NQ_TEX_2D, 1, 0.0f, NQ_ADDRESS_WRAP, {NQ_BLEND_SRCALPHA, NQ_BLEND_ONE}, false},
        {NQ_TEXF_LINEAR, NQ_TEX_2D, 1, 0.6f, NQ_ADDRESS_WRAP, {NQ_BLEND_SRCALPHA, NQ_BLEND_ONE}, false},
        {NQ_TEXF_POINT, NQ_TEX_2D, 1, -3.37f, NQ_ADDRESS_WRAP, {NQ_BLEND_SRCALPHA, NQ_BLEND_INVSRCALPHA}, false},
        {NQ_TEXF_LINEAR, NQ_TEX_2D | NQ_TEX_MIPMAP, 0.5f, 0.2f, NQ_ADDRESS_WRAP, {NQ_BLEND_SRCALPHA, NQ_BLEND_ONE},
         false},
        {NQ_TEXF_LINEAR, NQ_TEX_2D | NQ_TEX_MIPMAP, 1, 0.55f, NQ_ADDRESS_WRAP, {NQ_BLEND_SRCALPHA, NQ_BLEND_ONE}, false},
        {NQ_TEXF_LINEAR, NQ_TEX_2D, 0.5f, 0.2f, NQ_ADDRESS_WRAP, {NQ_BLEND_SRCALPHA, NQ_BLEND_ONE}, true},
        {NQ_TEXF_LINEAR, NQ_TEX_2D, 2e6f, 0.0f, NQ_ADDRESS_WRAP, {NQ_BLEND_SRCALPHA, NQ_BLEND_ONE}, false},
        {NQ_TEXF_LINEAR, NQ_TEX_2D, 1, 0.3f, NQ_ADDRESS_CLAMP, {NQ_BLEND_SRCALPHA, NQ_BLEND_ONE}, false},
        {NQ_TEXF_LINEAR, NQ_TEX_2D, 1, 0.3f, NQ_ADDRESS_BORDER, {NQ_BLEND_SRCALPHA, NQ_BLEND_INVSRCALPHA}, false},
        // Far out along s the device's coordinates round away from ours by
        // more than their floats' last place: only the rounding margin
        // keeps the columns at the streak's edges.
        {NQ_TEXF_POINT, NQ_TEX_2D, 0.5f, 400000.0f, NQ_ADDRESS_WRAP, {NQ_BLEND_SRCALPHA, NQ_BLEND_ONE}, false, 2.25f},
        {NQ_TEXF_POINT, NQ_TEX_2D, 0.37f, 400000.25f, NQ_ADDRESS_WRAP, {NQ_BLEND_SRCALPHA, NQ_BLEND_ONE}, false,
         2.25f},
    };
    defTextureDesc d;
    d.width = tw;
    d.height = th;
    d.bytesPerPixel = 4;
    d.pixels = px.data();
    // Draws one case with m_inkOnly as given into a frame cleared to (30, 60, 90) and returns the
    // whole back buffer. The texture is made and released inside. Texture matrix, address mode,
    // blend function and scissor are put back, so each frame starts the same.
    auto frame = [&](const auto& c, bool inkOnly) {
        m_dev->m_inkOnly = inkOnly;
        m_dev->SetClearColor(Color(30, 60, 90));
        m_dev->Clear(NQ_CLEAR_COLOR | NQ_CLEAR_DEPTH);
        d.filter = c.filter;
        d.flags = c.flags;
        const int id = m_dev->CreateTexture(&d);
        m_dev->SetTexture(id, 0);
        m_dev->SetTextureAddress(c.address, 0);
        NQMATRIX m = nqIdentityMatrix();
        m.m[0] = c.scale;
        m.m[12] = c.scroll;
        m_dev->SetTexMatrix(m, 0);
        // Alpha greater than 0 is the test under which texels of alpha 0 never reach the frame.
        m_dev->SetAlphaFunc(NQ_CMP_GREATER, 0);
        m_dev->EnableBlend(true);
        m_dev->SetBlendFunc(c.blend[0], c.blend[1]);
        if (c.scissor)
        {
            glEnable(GL_SCISSOR_TEST);
            glScissor(10, 5, 40, 50);
        }
        m_dev->ResetQuadUV(0);
        // White at alpha 200 multiplies the texels, so both blend modes depend on the ink's alpha.
        m_dev->SetColor(Color(255, 255, 255, 200));
        m_dev->DrawRect(c.left, 3, kW - 2, kH - 7);
        glDisable(GL_SCISSOR_TEST);
        m_dev->ResetTexMatrix(0);
        m_dev->SetTextureAddress(NQ_ADDRESS_WRAP, 0);
        m_dev->SetTexture(0, 0);
        m_dev->ReleaseTexture(id);
        m_dev->SetBlendFunc(NQ_BLEND_SRCALPHA, NQ_BLEND_INVSRCALPHA);
        std::vector<unsigned char> out(kW * kH * 4);
        m_dev->EndScene();
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
    {
        // The same case drawn twice, first whole, then with m_inkOnly on.
        const std::vector<unsigned char> whole = frame(cases[i], false), inked = frame(cases[i], true);
        int changed = 0;
        for (int p = 0; p < kW * kH; p++)
            changed += whole[4 * p] != 30 || whole[4 * p + 1] != 60 || whole[4 * p + 2] != 90;
        EXPECT_GT(changed, 20) << "case " << i; // the streak is drawn
        // Fewer than half of the 4096 pixels changed, because the alpha-0 texels covering most of
        // the quad were discarded.
        EXPECT_LT(changed, kW * kH / 2) << "case " << i;
        // Every byte of the two frames must match.
        EXPECT_TRUE(whole == inked) << "case " << i;
    }
    // m_inkOnly is left on after the cases.
    m_dev->m_inkOnly = true;
}

TEST_F(RenderDevice, TextureIdsAreReusedLastReleasedFirst)
{
    const unsigned char px[4] = {1, 2, 3, 4};
    defTextureDesc d;
    d.width = d.height = 1;
    d.pixels = px;
    // Two live textures get distinct positive ids.
    int a = m_dev->CreateTexture(&d), b = m_dev->CreateTexture(&d);
    EXPECT_GT(a, 0);
    EXPECT_NE(a, b);
    m_dev->ReleaseTexture(a);
    // The freed a comes straight back.
    EXPECT_EQ(m_dev->CreateTexture(&d), a);
    m_dev->ReleaseTexture(b);
    m_dev->ReleaseTexture(a);
    m_dev->ReleaseTexture(a); // twice: must not hand the id out twice
    m_dev->ReleaseTexture(0); // ignored
    // b was freed, then a, so a (released last) returns first and b next. Had the repeated release
    // queued a twice, a third create would give a again, which the checks on c rule out.
    EXPECT_EQ(m_dev->CreateTexture(&d), a);
    EXPECT_EQ(m_dev->CreateTexture(&d), b);
    int c = m_dev->CreateTexture(&d);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
}

TEST_F(RenderDevice, CompressedDDSLevelsPassThroughUntouched)
{
    // Needs both the compressed read-back entry point and S3TC, since every level is read back
    // byte for byte.
    if (!g_glGetCompressedTexImage || !strstr((const char*)glGetString(GL_EXTENSIONS), "GL_EXT_texture_compression_s3tc"))
        GTEST_SKIP() << "no S3TC";
    // DXT1, 8 x 8 with three stored levels below: 4, 1, 1, 1 blocks.
    std::vector<unsigned char> blocks[4];
    defDDSLevel levels[4];
    for (int i = 0; i < 4; i++)
    {
        // Sides 8, 4, 2 and 1 need ((side + 3) / 4) squared blocks: 4, 1, 1 and 1. At 8 bytes a
        // block that is 32, 8, 8 and 8 bytes.
        int side = 8 >> i;
        int count = ((side + 3) / 4) * ((side + 3) / 4);
        blocks[i].resize(count * 8);
        for (size_t k = 0; k < blocks[i].size(); k++)
            blocks[i][k] = (unsigned char)(k * 37 + i * 11 + 5);
        levels[i].width = levels[i].height = side;
        levels[i].size = (int)blocks[i].size();
        levels[i].data = blocks[i].data();
    }
    defDDSUpload dds;
    dds.type = NQ_DDS_2D | NQ_DDS_COMPRESSED;
    dds.fourCC = NQ_FOURCC_DXT1;
    dds.bytesPerPixel = 3;
    dds.levelCount = 4;
    dds.levels = levels;
    GLTexture rec;
    GLuint name = 0;
    glGenTextures(1, &name);
    ASSERT_TRUE(rec.CreateSurface(name, dds, 0));
    GLint maxLevel = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    // Four levels stored, so the highest level is 3.
    EXPECT_EQ(maxLevel, 3);
    EXPECT_EQ(rec.m_format, (GLenum)GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
    // m_size is level 0's 32 bytes.
    EXPECT_EQ(rec.m_size, 32);
    for (int i = 0; i < 4; i++)
    {
        std::vector<unsigned char> back(blocks[i].size());
        g_glGetCompressedTexImage(GL_TEXTURE_2D, i, back.data());
        EXPECT_EQ(back, blocks[i]) << "level " << i;
    }

    // A level shorter than its blocks is refused before OpenGL reads it.
    levels[2].size = 4;
    g_records.clear();
    g_logHook = Capture;
    // Level 2 needs 8 bytes but claims 4. CreateSurface fails and logs exactly one line.
    EXPECT_FALSE(rec.CreateSurface(name, dds, 0));
    g_logHook = nullptr;
    EXPECT_EQ(g_records.size(), 1u);
    glDeleteTextures(1, &name);
}

// A block-compressed DDS file, from its bytes to the screen: left half red
// blocks, right half blue, drawn and read back.
TEST_F(RenderDevice, CompressedDDSFileDrawsItsColours)
{
    if (!strstr((const char*)glGetString(GL_EXTENSIONS), "GL_EXT_texture_compression_s3tc"))
        GTEST_SKIP() << "no S3TC";
    const int side = 8;
    // A 128-byte header followed by four DXT1 blocks of 8 bytes: 8 x 8 texels in 2 x 2 blocks.
    std::vector<unsigned char> file(128 + 4 * 8, 0);
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&file[at], &v, 4); };
    memcpy(&file[0], "DDS ", 4);
    put32(4, 124);                         // header size
    put32(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000); // caps, height, width, pixel format, linear size
    put32(12, side);                       // height
    put32(16, side);                       // width
    put32(20, 4 * 8);                      // linear size
    put32(76, 32);                         // pixel format size
    put32(80, 0x4);                        // four-cc
    memcpy(&file[84], "DXT1", 4);
    put32(108, 0x1000);                    // caps: texture
    // Four blocks, row by row: red, blue / red, blue. Colour 0 only.
    const uint16_t red = 0xF800, blue = 0x001F;
    for (int b = 0; b < 4; b++)
    {
        // Even blocks are red and odd ones blue: top-left red, top-right blue, bottom-left red,
        // bottom-right blue. The index bytes stay zero, so every texel takes colour 0.
        uint16_t c = (b % 2 == 0) ? red : blue;
        memcpy(&file[128 + b * 8], &c, 2); // colour 0 (> colour 1 = 0: four-colour blocks)
    }
    int id = m_dev->CreateTextureFile("blocks.dds", (int)file.size(), NQ_TEX_2D, file.data());
    ASSERT_GT(id, 0);
    // Over 64 x 64 each block covers 32 x 32 pixels. (10, 10) and (10, 50) fall in the red left
    // column and (50, 50) in the blue right one.
    Textured(id, 0, 0, 64, 64);
    EXPECT_TRUE(NearRGB(Pixel(10, 10), 255, 0, 0));
    EXPECT_TRUE(NearRGB(Pixel(50, 50), 0, 0, 255));
    EXPECT_TRUE(NearRGB(Pixel(10, 50), 255, 0, 0));
    m_dev->ReleaseTexture(id);
}

TEST_F(RenderDevice, TextureFilesArePaddedToPowersOfTwo)
{
    const struct
    {
        int w, h, tw, th;
    } cases[] = {{100, 60, 128, 64}, {1, 1, 2, 2}, {64, 32, 64, 32}};
    for (auto c : cases)
    {
        nqImage image;
        ASSERT_TRUE(image.Create(c.w, c.h, 3));
        // Mid grey throughout, since only the texture's size is checked.
        memset(image.m_pixels, 0x80, image.m_size);
        std::string path = std::string(NQ_BINARY_DIR) + "/render_test.png";
        ASSERT_TRUE(image.SavePNG(path.c_str()));
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // Only the n bytes actually read are passed on.
        std::vector<unsigned char> bytes(1 << 16);
        int n = (int)fread(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        int id = m_dev->CreateTextureFile(path.c_str(), n, NQ_TEX_2D, bytes.data());
        ASSERT_GT(id, 0);
        m_dev->SetTexture(id, 0);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.th) << c.w << "x" << c.h;
        m_dev->SetTexture(0, 0);
        m_dev->ReleaseTexture(id);
    }
    // Bytes no loader understands still give an id, drawn untextured.
    const unsigned char junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight bytes in no known format still return an id above 0.
    int id = m_dev->CreateTextureFile("junk.png", 8, NQ_TEX_2D, junk);
    EXPECT_GT(id, 0);
}

// ---- render targets ----------------------------------------------------------------------

class RenderTargets : public RenderDevice, public ::testing::WithParamInterface<int>
{
};

TEST_P(RenderTargets, DrawIntoATextureAndBack)
{
    // Runs once for each target mode listed in the instantiation below.
    m_dev->SelectTargetMode(GetParam());
    int id = m_dev->CreateRenderTexture(16, 16, NQ_TEX_2D | NQ_TEX_ALPHA, 0);
    ASSERT_GT(id, 0);
    ASSERT_NE(m_dev->GetTextureRecord(id)->m_renderTexture, nullptr);
    // Binding the 16 x 16 target sets the viewport to its size, and binding 0 restores the
    // window's 64 x 64.
    m_dev->SetRenderTarget(id, 0, 0);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 16);
    EXPECT_EQ(vp[3], 16);
    m_dev->SetOrtho2D(16, 16, 0, 1);
    m_dev->SetColor(Color(255, 0, 0));
    m_dev->DrawRect(0, 0, 16, 16);
    m_dev->SetRenderTarget(0, 0, 0);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], kW);
    EXPECT_EQ(vp[3], kH);

    Set2D();
    m_dev->Clear(NQ_CLEAR_COLOR);
    // The target drawn onto 32 x 32 pixels. (16, 16) inside shows the red drawn into it, (40, 40)
    // outside stays black.
    Textured(id, 0, 0, 32, 32);
    EXPECT_RGB(Pixel(16, 16), 255, 0, 0);
    EXPECT_RGB(Pixel(40, 40), 0, 0, 0);

    // Released targets leave no slot behind.
    m_dev->SetRenderTarget(id, 0, 0);
    // Released while bound in slot 0: the slot must be emptied and the target list left empty.
    m_dev->ReleaseTexture(id);
    EXPECT_EQ(m_dev->m_slots[0], nullptr);
    EXPECT_EQ(m_dev->m_targets.Num(), 0);
    m_dev->SetRenderTarget(0, 0, 0);
}

// The render-target test runs in copy mode and in framebuffer mode.
INSTANTIATE_TEST_SUITE_P(Modes, RenderTargets, ::testing::Values((int)NQ_TARGET_COPY, (int)NQ_TARGET_FBO));

TEST_F(RenderDevice, FramebufferTargetsInSlotsZeroAndTwo)
{
    m_dev->SelectTargetMode(NQ_TARGET_FBO);
    int a = m_dev->CreateRenderTexture(8, 8, NQ_TEX_2D | NQ_TEX_ALPHA, 0);
    int b = m_dev->CreateRenderTexture(8, 8, NQ_TEX_2D | NQ_TEX_ALPHA, 0);
    // Slots 0 and 2: draw buffer 0 must write to attachment 0 and draw buffer 1 to attachment 2.
    m_dev->SetRenderTarget(a, 0, 0);
    m_dev->SetRenderTarget(b, 0, 2);
    GLint buf0 = 0, buf1 = 0;
    glGetIntegerv(GL_DRAW_BUFFER0, &buf0);
    glGetIntegerv(GL_DRAW_BUFFER1, &buf1);
    EXPECT_EQ(buf0, GL_COLOR_ATTACHMENT0_EXT);
    EXPECT_EQ(buf1, GL_COLOR_ATTACHMENT2_EXT);
    m_dev->SetOrtho2D(8, 8, 0, 1);
    m_dev->SetColor(Color(0, 255, 0));
    // One draw must fill both targets with green.
    m_dev->DrawRect(0, 0, 8, 8);
    m_dev->SetRenderTarget(0, 0, 0);
    for (int id : {a, b})
    {
        unsigned char px[8 * 8 * 4] = {};
        glBindTexture(GL_TEXTURE_2D, m_dev->GetTextureRecord(id)->m_name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        // px[4 x 27] is texel 27, i.e. (3, 3) in the 8-wide image, inside the drawn area. Both
        // textures must be green there.
        EXPECT_EQ(px[4 * 27 + 0], 0) << id;
        EXPECT_EQ(px[4 * 27 + 1], 255) << id;
    }
    GLint fb = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fb);
    // Binding target 0 returns drawing to the window's framebuffer, name 0.
    EXPECT_EQ(fb, 0);
}

// ---- matrices, fonts and queues -----------------------------------------------------------

TEST_F(RenderDevice, DerivedMatrixCacheFollowsItsInputs)
{
    NQMATRIX world, view, proj;
    world.m[12] = 3;
    view.m[13] = -2;
    proj.m[0] = 0.5f;
    m_dev->SetProjection(proj);
    m_dev->SetView(view);
    m_dev->SetWorld(world);

    NQMATRIX wvp = m_dev->GetWorldViewProj();
    // Row-vector order: world first, then view, then projection.
    EXPECT_EQ(wvp, Multiply(world, Multiply(view, proj)));
    uint32_t bits = m_dev->GetCacheBits();
    EXPECT_TRUE(bits & NQ_MC_WORLDVIEWPROJ);
    EXPECT_TRUE(bits & NQ_MC_VIEWPROJ); // built on the view x projection entry
    m_dev->GetWorldView();

    // The state-only setter shows what a world change invalidates (SetWorld
    // itself recomputes world x view at once to load it).
    world.m[12] = 5;
    // The world change clears world x view and world x view x projection. View x projection stays,
    // because it does not involve the world.
    m_dev->SetWorldState(world);
    bits = m_dev->GetCacheBits();
    EXPECT_FALSE(bits & NQ_MC_WORLDVIEW);
    EXPECT_FALSE(bits & NQ_MC_WORLDVIEWPROJ);
    EXPECT_TRUE(bits & NQ_MC_VIEWPROJ);
    EXPECT_EQ(m_dev->GetWorldView(), Multiply(world, view));
    m_dev->SetWorld(world);

    // A projection change clears view x projection and keeps world x view.
    m_dev->SetProjection(proj);
    EXPECT_FALSE(m_dev->GetCacheBits() & NQ_MC_VIEWPROJ);
    EXPECT_TRUE(m_dev->GetCacheBits() & NQ_MC_WORLDVIEW);

    // The model-view matrix OpenGL holds is world x view.
    float mv[16];
    // OpenGL's model-view matrix holds world x view.
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    EXPECT_EQ(NQMATRIX(mv), Multiply(world, view));

    // The inverse world times world is the identity within 1e-5. i % 5 == 0 picks the diagonal
    // entries 0, 5, 10 and 15.
    NQMATRIX inv = m_dev->GetInvWorld();
    NQMATRIX one = Multiply(inv, world);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(one.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f);
    EXPECT_EQ(m_dev->GetInvWorldT(), nqTransposeMatrix(inv));
}

// A font that records the text and length given to DrawText. Loading, creating and glyph building
// all fail.
struct FakeFont : nqFontBase
{
    std::string drawn;
    int length = -1;
    void Release() override {}
    bool Load(const void*, int) override { return false; }
    bool Create(const char*, int, int) override { return false; }
    int MakeGlyph(uint16_t) override { return 0; }
    void DrawText(float x, float y, const char* text, int n) override
    {
        drawn = text;
        length = n;
    }
};

TEST_F(RenderDevice, FontListOwnsItsFonts)
{
    EXPECT_EQ(m_dev->GetFont(0), nullptr);
    FakeFont* f = new FakeFont;
    // The first font added gets index 0 and is tied to the device.
    EXPECT_EQ(m_dev->AddFont(f), 0);
    EXPECT_EQ(f->m_device, m_dev);
    EXPECT_EQ(m_dev->GetFont(0), f);
    EXPECT_EQ(m_dev->GetFont(1), nullptr);
    // The text arrives whole with its length, 6.
    m_dev->DrawText(0, 1, 2, "FPS:60");
    EXPECT_EQ(f->drawn, "FPS:60");
    EXPECT_EQ(f->length, 6);
    // ReleaseFonts empties the list, so index 0 finds nothing.
    m_dev->ReleaseFonts();
    EXPECT_EQ(m_dev->GetFont(0), nullptr);
}

// Records the order in which queued items are drawn.
class QueueDevice : public GLRDev
{
  public:
    std::vector<nqMesh*> drawn;
    // Records each item's mesh in draw order instead of drawing it.
    void DrawQueueItem(defRenderNode* item) override { drawn.push_back(item->mesh); }
};

TEST(RenderQueue, SortedKeysAscendAndTiesKeepTheirOrder)
{
    QueueDevice dev;
    // Fake addresses that DrawQueueItem here only records.
    nqMesh* m[4] = {(nqMesh*)0x10, (nqMesh*)0x20, (nqMesh*)0x30, (nqMesh*)0x40};
    // Sorted keys 2, 1, 2. The mesh queued without a shader goes to the first list, drawn before
    // the sorted ones.
    dev.QueueSorted(m[0], nullptr, 2);
    dev.QueueSorted(m[1], nullptr, 1);
    dev.QueueSorted(m[2], nullptr, 2);
    dev.QueueMesh(m[3], nullptr, 9); // no shader: the first list, drawn first
    dev.FlushQueue(0);
    // Key 1 comes first, then the two key-2 items in the order they were queued.
    EXPECT_EQ(dev.drawn, (std::vector<nqMesh*>{m[3], m[1], m[0], m[2]}));

    dev.drawn.clear();
    // After ClearQueue a flush draws nothing.
    dev.ClearQueue(0);
    dev.FlushQueue(0);
    EXPECT_TRUE(dev.drawn.empty());
}

TEST(RenderQueue, FullQueuesRefuseInsteadOfMovingItems)
{
    QueueDevice dev;
    dev.QueueMesh((nqMesh*)0x1, nullptr, 0);
    // The first node, kept to check later that refusing items does not move nodes.
    defRenderNode* first = dev.m_queues[0]->first[0];
    // Fills the first list up to 4096 items.
    for (int i = 1; i < 4096; i++)
        dev.QueueMesh((nqMesh*)0x2, nullptr, 0);
    g_records.clear();
    g_logHook = Capture;
    // Two more go into the full list. Both are refused, with one log line for the pair.
    dev.QueueMesh((nqMesh*)0x3, nullptr, 0);
    dev.QueueMesh((nqMesh*)0x3, nullptr, 0);
    g_logHook = nullptr;
    EXPECT_EQ(g_records.size(), 1u); // one line per filled queue
    EXPECT_EQ(dev.m_queues[0]->first.Num(), 4096);
    EXPECT_EQ(dev.m_queues[0]->first[0], first);
    EXPECT_EQ(first->mesh, (nqMesh*)0x1);

    // The sorted list holds 2048 nodes; later items are dropped.
    dev.ClearQueue(1);
    dev.m_queue = 1;
    // 2100 sorted items into a list of 2048, so the last 52 are dropped.
    for (int i = 0; i < 2100; i++)
        dev.QueueSorted((nqMesh*)0x4, nullptr, (float)(i % 7));
    EXPECT_EQ(dev.m_queues[1]->sorted.m_count, 2048);
    dev.drawn.clear();
    dev.DrawQueueSortedUnlit(1);
    EXPECT_EQ(dev.drawn.size(), 2048u);
}

TEST(RenderQueue, SetQueueCountReplacesTheQueues)
{
    QueueDevice dev;
    EXPECT_EQ(dev.m_queues.Num(), 2);
    dev.m_queue = 1;
    // Three queues replace the default two, and the current queue index goes back to 0.
    dev.SetQueueCount(3);
    EXPECT_EQ(dev.m_queues.Num(), 3);
    EXPECT_EQ(dev.m_queue, 0);
    // Each new queue's item list has room for 4096.
    EXPECT_EQ(dev.m_queues[2]->items.m_capacity, 4096);
}

} // namespace
