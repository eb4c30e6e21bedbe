// A UI image drawn through a shader whose pass runs a GLSL program: the
// program draws inside the window's clip rectangle and nothing outside it,
// although it does not write gl_ClipVertex.
#include "tests/ui/UIWindowTestUtil.h"

#include <fstream>
#include <vector>

#include "engine/ui/UIImage.h"

using namespace uitest;

namespace
{
class UIImageEffect : public UIWindowTest
{
  protected:
    std::string m_dir;

    void SetUp() override
    {
        UIWindowTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        m_dir = testing::TempDir() + "ui_effect_" + std::to_string(getpid());
        ASSERT_EQ(0, system(("mkdir -p '" + m_dir + "'").c_str()));
    }
    void TearDown() override
    {
        if (!m_dir.empty()) system(("rm -rf '" + m_dir + "'").c_str());
        UIWindowTest::TearDown();
    }
    std::string Write(const char* name, const std::string& text)
    {
        std::string path = m_dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // One frame of the UI, read back before it is shown: RGBA, bottom row first.
    std::vector<unsigned char> DrawAndRead()
    {
        m_ui->Update(0.016f);
        g_device->SetClearColor(0);
        g_device->Clear(3);
        g_device->BeginScene();
        g_iface.Set2D();
        m_ui->Draw();
        g_device->EndScene();
        std::vector<unsigned char> p(800 * 600 * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        g_device->Present();
        return p;
    }
    static unsigned Rgb(const std::vector<unsigned char>& p, int x, int y)
    {
        const unsigned char* c = &p[((size_t)(599 - y) * 800 + x) * 4];
        return (unsigned)c[0] << 16 | (unsigned)c[1] << 8 | c[2];
    }
};
} // namespace

TEST_F(UIImageEffect, GLSLPassDrawsInsideTheClip)
{
    std::string glsl = Write("fill.glsl", "[Vertex]\n#version 120\nvoid main() { gl_Position = ftransform(); }\n"
                                          "[Fragment]\n#version 120\n"
                                          "void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n");
    std::string shader = Write("ui.shader", "Shader Glow\n{\n {\n  FXFile " + glsl + "\n }\n}\n");
    // The panel spans x 100..300; the image inside it 250..350, so its
    // right part lies past the panel's clip.
    LoadText(*m_ui, "Shader " + shader + "\nObject Panel\n{\n\tName Box\n\tRectWH 100 100 200 100\n"
                    "\tColor RGBA(0,0,0,255)\n\tObject Image\n\t{\n\t\tName Glow\n\t\tRectWH 150 20 100 60\n"
                    "\t\tImage Glow\n\t}\n}\n");
    nqUIImage* image = Get<nqUIImage>(*m_ui, "Glow");
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->m_shader, nullptr) << "the image name finds the shader";
    ASSERT_GT(image->m_shader->m_passes[0]->m_program, 0);
    NQUIRECT r = image->GetWindowRect(), box = Get<nqUIWin>(*m_ui, "Box")->GetWindowRect();
    ASSERT_LT(r.left + 20, box.right);
    ASSERT_GT(r.right, box.right + 20);
    std::vector<unsigned char> p = DrawAndRead();
    const int y = (int)(r.top + r.bottom) / 2, edge = (int)box.right;
    EXPECT_EQ(Rgb(p, (int)r.left + 5, y), 0xFF00FFu) << "drawn by the program";
    EXPECT_EQ(Rgb(p, edge - 5, y), 0xFF00FFu);
    EXPECT_EQ(Rgb(p, edge + 5, y), 0u) << "clipped at the panel's edge";
    EXPECT_EQ(Rgb(p, (int)r.right - 5, y), 0u);
    EXPECT_EQ(Rgb(p, (int)r.left + 5, (int)r.top - 5), 0u) << "nothing above the image";
    // Once the pass is over the program is stopped and the clip is the
    // planes' again.
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

// A UI image whose shader pass has no image that reads (its Map missing,
// or no Map at all) is left out with a line naming the shader, rather than
// covering the window in a plain block; a pass whose image reads draws.
TEST_F(UIImageEffect, PassWithoutItsImageIsLeftOut)
{
    nqImage red;
    ASSERT_TRUE(red.Create(4, 4, 4));
    for (int i = 0; i < 16; i++)
        ((uint32_t*)red.m_pixels)[i] = 0xFFFF0000u; // B, G, R, A bytes: red, opaque
    const std::string png = m_dir + "/red.png";
    ASSERT_TRUE(red.SavePNG(png.c_str()));
    const struct
    {
        const char* what;
        std::string pass;
        unsigned drawn; // at the image's centre, on black
        const char* logged;
    } cases[] = {
        {"an image that reads", "Map " + png, 0xFF0000u, nullptr},
        {"a missing image", "Map " + m_dir + "/missing.png", 0u, "Shader Band: pass 1 has no image that reads ("},
        {"no Map", "RGBGen Wave Sin 0.7 0.3 0 0.6", 0u, "Shader Band: pass 1 has no image that reads (no Map)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        nqUIMgr ui;
        std::string shader = Write("band.shader", "Shader Band\n{\n {\n  Blend SrcAlpha One\n  " + c.pass + "\n }\n}\n");
        LogRecorder log;
        LoadText(ui, "Shader " + shader + "\nObject Image\n{\n\tName Band\n\tRectWH 100 100 200 50\n\tImage Band\n}\n");
        nqUIMgr* saved = m_ui;
        m_ui = &ui;
        std::vector<unsigned char> p = DrawAndRead();
        m_ui = saved;
        EXPECT_EQ(Rgb(p, 200, 125), c.drawn);
        int lines = 0;
        for (const std::string& line : log.Get())
            lines += c.logged && line.rfind(c.logged, 0) == 0;
        EXPECT_EQ(lines, c.logged ? 1 : 0);
    }
}
