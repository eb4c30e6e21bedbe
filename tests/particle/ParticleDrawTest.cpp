// Particle systems on a real OpenGL device: key colours as they reach the
// screen, ribbons along the motion, and the mesh path and the immediate
// path drawing the same pixels. Needs a display (skipped without one).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/IFace.h"
#include "engine/particle/Particle.h"
#include "engine/platform/Platform.h"
#include "engine/render/GLRDev.h"
#include "tests/render/GLTestUtil.h"

namespace
{
const int kW = 64, kH = 64;
const NQVEC3 kEye(0, 0, 10);

class ParticleDraw : public ::testing::Test
{
  protected:
    HWINDOW m_window = nullptr;
    GLRDev* m_dev = nullptr;
    nqRDevBase* m_saved = nullptr;

    void SetUp() override
    {
        if (!getenv("DISPLAY") || !plat::Init()) GTEST_SKIP() << "no display";
        ASSERT_NO_FATAL_FAILURE(gltest::OpenWindowDevice("particle test", kW, kH, m_window, m_dev));
        m_saved = g_device;
        g_device = m_dev;
        m_dev->SetViewport(0, 0, kW, kH);
        m_dev->SetProjection(Perspective(3.14159265f / 4, 1, 1, 100));
        m_dev->ResetWorld();
        m_dev->SetView(LookAt(kEye, NQVEC3(0, 0, 0), NQVEC3(0, 1, 0)));
        m_dev->EnableDepthTest(false);
        m_dev->SetCullMode(NQ_CULL_NONE);
        m_dev->EnableLighting(false);
        m_dev->SetClearColor(0);
    }
    void TearDown() override
    {
        if (m_dev) g_device = m_saved;
        gltest::CloseWindowDevice(m_window, m_dev);
    }
    std::vector<uint32_t> Frame()
    {
        glFinish();
        std::vector<uint32_t> px((size_t)kW * kH);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    // Red, green, blue bytes at (x, y) from the top-left.
    static uint32_t RGB(const std::vector<uint32_t>& f, int x, int y) { return f[(size_t)(kH - 1 - y) * kW + x] & 0xFFFFFF; }

    // One frame through the mesh path and one through the immediate path.
    void DrawBoth(nqParticle* s, std::vector<uint32_t>& mesh, std::vector<uint32_t>& immediate)
    {
        m_dev->Clear(NQ_CLEAR_COLOR);
        s->Draw();
        mesh = Frame();
        m_dev->Clear(NQ_CLEAR_COLOR);
        s->Render(kEye, m_dev->GetInvView());
        immediate = Frame();
    }
};

// One particle at the origin, standing still.
std::unique_ptr<nqParticle> One(float life, float size)
{
    auto s = std::make_unique<nqParticle>();
    s->m_count = 1;
    s->m_speed = 0;
    s->m_life = life;
    s->m_size = size;
    s->m_duration = 100;
    s->Reset();
    s->CreateBuffers();
    return s;
}
} // namespace

// Keys set as text as they look on screen: red, green, blue over a life
// of 2 seconds; at age 1 the particle is exactly green, at 0.5 half red,
// half green.
TEST_F(ParticleDraw, KeyColourAtAgeThroughBothPaths)
{
    auto s = One(2, 1);
    s->SetParamText(24, "3");
    s->SetParamText(25, "RGBA(255,0,0,255)");
    s->SetParamText(26, "RGBA(0,255,0,255)");
    s->SetParamText(27, "RGBA(0,0,255,255)");
    std::vector<uint32_t> mesh, immediate;

    s->Update(0.5f, nullptr);
    DrawBoth(s.get(), mesh, immediate);
    EXPECT_EQ(RGB(mesh, 32, 32), 0x007F7Fu); // bytes R 127, G 127 read little-endian
    EXPECT_EQ(mesh, immediate);

    s->Update(0.5f, nullptr);
    DrawBoth(s.get(), mesh, immediate);
    EXPECT_EQ(RGB(mesh, 32, 32), 0x00FF00u);
    EXPECT_EQ(RGB(mesh, 2, 2), 0u); // the quad is about 15 pixels wide
    EXPECT_EQ(mesh, immediate);

    // The first key as the file stores it reads back unchanged.
    EXPECT_STREQ(s->GetParamText(25, nullptr), "RGBA(255,0,0,255)");
}

// A ribbon runs from the particle along its velocity; seen from the side
// it is a long thin band.
TEST_F(ParticleDraw, RibbonLiesAlongTheMotion)
{
    auto s = One(10, 0.2f);
    s->m_speed = 3;
    s->m_pitch = 0; // along +x
    s->SetDrawMode(1);
    s->SetParamText(25, "RGBA(255,255,255,255)");
    s->Reset();
    s->Update(0.1f, nullptr);
    std::vector<uint32_t> mesh, immediate;
    DrawBoth(s.get(), mesh, immediate);
    // About 7.7 pixels per unit: the band covers x = 0.3 .. 3.3 units.
    for (const auto* f : {&mesh, &immediate})
    {
        EXPECT_EQ(RGB(*f, 32 + 5, 32), 0xFFFFFFu);
        EXPECT_EQ(RGB(*f, 32 + 20, 32), 0xFFFFFFu);
        EXPECT_EQ(RGB(*f, 32 + 20, 32 - 5), 0u);
        EXPECT_EQ(RGB(*f, 32 - 5, 32), 0u);
    }
    int diff = 0;
    for (size_t i = 0; i < mesh.size(); i++)
        diff += mesh[i] != immediate[i];
    EXPECT_LE(diff, 8); // the two paths split the band along different diagonals
}

// A spinning system turns its texture on the quads it draws: a quarter turn
// clockwise each time the spin angle moves on by pi/2. Without spin the
// device's quad coordinates are left as they were.
TEST_F(ParticleDraw, SpinTurnsTheTexture)
{
    // 16 x 16, a colour a quadrant; a TGA in memory (bottom-up rows).
    const uint8_t quadrant[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = tga[14] = 16;
    tga[16] = 24;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
        {
            const uint8_t* c = quadrant[(y / 8) * 2 + x / 8];
            tga += {(char)c[2], (char)c[1], (char)c[0]};
        }
    int texture = m_dev->CreateTextureFile("quadrants.tga", (int)tga.size(), NQ_TEX_2D, tga.data());
    ASSERT_GT(texture, 0);
    auto s = One(100, 3); // about 23 pixels either side of the centre
    s->SetParamText(25, "RGBA(255,255,255,255)");
    s->m_texture = texture;
    // Probes 12 pixels right, above, left and below the centre:
    // counter-clockwise, so a clockwise quarter turn brings each probe the
    // colour the next one had.
    const int probe[4][2] = {{44, 32}, {32, 20}, {20, 32}, {32, 44}};
    auto Probes = [&](std::vector<uint32_t>& out) {
        m_dev->Clear(NQ_CLEAR_COLOR);
        s->Render(kEye, m_dev->GetInvView());
        std::vector<uint32_t> f = Frame();
        out.clear();
        for (const auto& p : probe)
            out.push_back(RGB(f, p[0], p[1]));
    };
    s->m_spin = 1.5707964f;
    std::vector<uint32_t> before, after;
    s->Update(0.25f, nullptr);
    Probes(before);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < i; j++)
            EXPECT_NE(before[i], before[j]) << "probes " << i << " and " << j << " see one quadrant";
    for (int step = 0; step < 3; step++)
    {
        s->Update(1.0f, nullptr);
        Probes(after);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(after[i], before[(i + 1) % 4]) << "step " << step << " probe " << i;
        before = after;
    }

    // Spin 0: the quad keeps the coordinates the device was given (the
    // lower-left quadrant over the whole quad).
    s->m_spin = 0;
    m_dev->SetQuadUVRect(0, 0, 0.5f, 0.5f, 0);
    Probes(after);
    m_dev->ResetQuadUV(0);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(after[i], after[0]) << i;
    m_dev->SetTexture(0, 0);
}
