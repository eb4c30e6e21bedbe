// Shared pieces of the device tests that draw: a 64 x 64 window with a
// GLRDev that is also the engine's device, pixel read-back, a log recorder
// and files written into a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/render/GLRDev.h"

namespace gltest
{
const int kW = 64, kH = 64;

struct RGBA
{
    int r, g, b, a;
};

// Opens a window of the given size with a GLRDev on it; closed again with
// CloseWindowDevice. Call through ASSERT_NO_FATAL_FAILURE.
inline void OpenWindowDevice(const char* title, int width, int height, HWINDOW& window, GLRDev*& dev)
{
    plat::WindowDesc desc;
    desc.title = title;
    desc.width = width;
    desc.height = height;
    window = plat::CreateWindow(desc);
    ASSERT_NE(window, nullptr);
    dev = new GLRDev();
    ASSERT_TRUE(dev->Init(window));
}

inline void CloseWindowDevice(HWINDOW& window, GLRDev*& dev)
{
    delete dev;
    dev = nullptr;
    if (window) plat::DestroyWindow(window);
    window = nullptr;
}

inline std::vector<nqLogRecord>& Records()
{
    static std::vector<nqLogRecord> s_records;
    return s_records;
}

class DeviceTest : public ::testing::Test
{
  protected:
    HWINDOW m_window = nullptr;
    GLRDev* m_dev = nullptr;
    nqRDevBase* m_saved = nullptr;
    std::string m_dir;

    void SetUp() override
    {
        if (!plat::Init()) GTEST_SKIP() << "no display";
        ASSERT_NO_FATAL_FAILURE(OpenWindowDevice("device test", kW, kH, m_window, m_dev));
        m_saved = g_device;
        g_device = m_dev;
        Records().clear();
        g_logHook = [](const nqLogRecord& r) { Records().push_back(r); };
        Set2D();
        m_dev->Clear(NQ_CLEAR_COLOR | NQ_CLEAR_DEPTH);
        char dir[] = "/tmp/nqglXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
    }
    void TearDown() override
    {
        g_logHook = nullptr;
        if (m_dev) g_device = m_saved;
        CloseWindowDevice(m_window, m_dev);
        if (!m_dir.empty()) system(("rm -rf '" + m_dir + "'").c_str());
    }
    void Set2D()
    {
        m_dev->SetOrtho2D(kW, kH, 0, 1);
        m_dev->EnableDepthTest(false);
        m_dev->EnableAlphaTest(false);
        m_dev->SetCullMode(NQ_CULL_NONE);
        m_dev->EnableLighting(false);
        m_dev->SetColor(0xFFFFFFFF);
    }
    // (x, y) from the top-left of the window.
    RGBA Pixel(int x, int y)
    {
        unsigned char p[4] = {};
        glReadBuffer(GL_BACK);
        glReadPixels(x, kH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
    std::vector<unsigned char> Frame()
    {
        std::vector<unsigned char> p(kW * kH * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    // The window's pixels with a mesh buffer drawn on a cleared frame.
    std::vector<unsigned char> Drawn(nqMeshBase* mb)
    {
        m_dev->Clear(NQ_CLEAR_COLOR);
        m_dev->DrawMeshBuffer(mb);
        return Frame();
    }
    uint32_t Color(int r, int g, int b, int a = 255) { return m_dev->MakeColor(r, g, b, a); }
    // Writes a file into the test's directory; returns its path.
    std::string Write(const char* name, const std::string& text)
    {
        std::string path = m_dir + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        if (f)
        {
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
        return path;
    }
    // A w x h TGA (32-bit, top-down) of one colour per pixel from `pixel`.
    template <typename F> std::string WriteTGA(const char* name, int w, int h, F pixel)
    {
        std::string bytes(18, '\0');
        bytes[2] = 2;
        bytes[12] = (char)w;
        bytes[14] = (char)h;
        bytes[16] = 32;
        bytes[17] = 0x28; // top-down, 8 alpha bits
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
            {
                RGBA c = pixel(x, y);
                bytes += (char)c.b;
                bytes += (char)c.g;
                bytes += (char)c.r;
                bytes += (char)c.a;
            }
        return Write(name, bytes);
    }
    bool Logged(const std::string& part, int32_t colour = NQ_LOG_ERROR)
    {
        for (auto& r : Records())
            if (r.colour == colour && std::string(r.text).find(part) != std::string::npos) return true;
        return false;
    }
};

inline ::testing::AssertionResult NearRGB(RGBA q, int r, int g, int b, int tolerance = 3)
{
    if (abs(q.r - r) <= tolerance && abs(q.g - g) <= tolerance && abs(q.b - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << r << "," << g << "," << b << "), got (" << q.r << ","
                                         << q.g << "," << q.b << ")";
}
} // namespace gltest

#define EXPECT_RGB(p, R, G, B) EXPECT_TRUE(gltest::NearRGB((p), (R), (G), (B)))
