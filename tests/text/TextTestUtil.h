// Helpers shared by the text tests: one real window with a GLRDev in 2D mode
// (white text on black, alpha blended, as the shell draws text), read-back
// of the back buffer, and small image comparisons.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <vector>

#include "engine/platform/Platform.h"
#include "engine/render/GLRDev.h"
#include "tests/render/GLTestUtil.h"

// Grey levels of a read-back region, rows top to bottom.
struct Shot
{
    int width = 0;
    int height = 0;
    std::vector<int> v;
    int At(int x, int y) const { return v[(size_t)y * width + x]; }
    int Lit(int threshold = 0) const
    {
        int n = 0;
        for (int g : v) n += g > threshold;
        return n;
    }
};

class GLTextTest : public ::testing::Test
{
  protected:
    static const int kWidth = 320;
    static const int kHeight = 200;
    HWINDOW m_window = nullptr;
    GLRDev* m_dev = nullptr;

    void SetUp() override
    {
        if (!getenv("DISPLAY") || !plat::Init()) GTEST_SKIP() << "no display";
        ASSERT_NO_FATAL_FAILURE(gltest::OpenWindowDevice("nq text test", kWidth, kHeight, m_window, m_dev));
        m_dev->SetViewport(0, 0, kWidth, kHeight);
        Begin2D();
    }
    void TearDown() override { gltest::CloseWindowDevice(m_window, m_dev); }

    // The state text is drawn in: pixel coordinates, no depth, blended.
    void Begin2D()
    {
        m_dev->SetClearColor(0);
        m_dev->Clear(NQ_CLEAR_COLOR | NQ_CLEAR_DEPTH);
        m_dev->SetOrtho2D((float)kWidth, (float)kHeight, -1, 1);
        m_dev->EnableDepthTest(false);
        m_dev->SetCullMode(NQ_CULL_NONE);
        m_dev->SetBlendFunc(NQ_BLEND_SRCALPHA, NQ_BLEND_INVSRCALPHA);
        m_dev->SetColor(0xFFFFFFFF);
        m_dev->ResetQuadUV(0);
    }

    // Green channel of a region of the back buffer, top-left origin.
    Shot Read(int x, int y, int w, int h)
    {
        m_dev->EndScene(); // the drawing is complete: batched text reaches OpenGL
        glFinish();
        std::vector<unsigned char> rgba((size_t)w * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(x, kHeight - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        Shot s;
        s.width = w;
        s.height = h;
        s.v.resize((size_t)w * h);
        for (int r = 0; r < h; r++)
            for (int c = 0; c < w; c++)
                s.v[(size_t)r * w + c] = rgba[((size_t)(h - 1 - r) * w + c) * 4 + 1];
        return s;
    }
};

// Largest difference between two shots of the same size.
inline int MaxDiff(const Shot& a, const Shot& b)
{
    int worst = 0;
    for (size_t i = 0; i < a.v.size() && i < b.v.size(); i++)
        worst = std::max(worst, std::abs(a.v[i] - b.v[i]));
    return worst;
}
