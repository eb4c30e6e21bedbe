// Shader scripts without a device: what the keywords store, the block
// rules, error lines, finalisation, and the per-frame evaluation of
// texture modifiers, colour waves and animated textures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Reader.h"
#include "engine/material/ShaderMgr.h"

namespace
{
std::vector<std::string> g_lines;

struct Script
{
    nqShaderMgr mgr;
    explicit Script(const std::string& text)
    {
        g_lines.clear();
        nqLogHook old = g_logHook;
        g_logHook = [](const nqLogRecord& r) { g_lines.push_back(r.text); };
        std::vector<char> bytes(text.begin(), text.end());
        bytes.push_back(0);
        nqReader reader(bytes.data(), (int)text.size(), "test.shader");
        LoadScript(reader, &mgr);
        g_logHook = old;
    }
    nqShaderPass* Pass(const char* shader, int i = 0)
    {
        nqShader* s = mgr.FindShader(shader);
        return s && i < s->m_passes.Num() ? s->m_passes[i] : nullptr;
    }
};
} // namespace

TEST(ShaderScript, KeywordsStoreTheirValues)
{
    Script s("Shader a\n{\n NoCull\n 12\n Diffuse 0.1 0.2 0.3 0.4\n {\n  Diffuse 1 0 0 1\n"
             "  Blend One Zero\n  Alpha Greater 0.5\n  Depth Less\n  Cull Front\n  tcGen Sphere\n"
             "  PolyMode Line\n  DepthBias 0.25\n  FX 7\n  TexAddress Clamp\n  Nearest true\n"
             "  RGBGen RGB RGBA(1,2,3,4)\n }\n {\n  Diffuse 0 1 0 1\n  Blend SrcAlpha Bogus\n }\n}\n");
    nqShader* sh = s.mgr.FindShader("A"); // names ignore case
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(sh->m_flags, (uint32_t)(NQ_SHADER_NOCULL | NQ_SHADER_FLAT));
    // The first pass's material reaches the shader while it is the only pass.
    EXPECT_EQ(sh->m_diffuse[0], 1.0f);
    EXPECT_EQ(sh->m_diffuse[1], 0.0f);
    nqShaderPass* p = s.Pass("a");
    EXPECT_EQ(p->m_flags, (uint32_t)(NQ_PASS_BLEND | NQ_PASS_ALPHATEST | NQ_PASS_DEPTHFUNC | NQ_PASS_CULL_FRONT |
                                     NQ_PASS_TCGEN | NQ_PASS_POLYMODE | NQ_PASS_DEPTHBIAS | NQ_PASS_MATERIAL |
                                     NQ_PASS_RGBGEN | NQ_PASS_DEPTHWRITE_ON));
    EXPECT_EQ(p->m_alphaFunc, 5);
    EXPECT_EQ(p->m_alphaRef, 0.5f);
    EXPECT_EQ(p->m_alphaByte, 127);
    EXPECT_EQ(p->m_depthFunc, 2);
    EXPECT_EQ(p->m_tcGen, 2);
    EXPECT_EQ(p->m_polyMode, 2);
    EXPECT_EQ(p->m_depthBias, 0.25f);
    EXPECT_EQ(p->m_program, 7);
    EXPECT_EQ(p->m_address, 3);
    EXPECT_EQ(p->m_filter, 1);
    EXPECT_EQ(p->m_genColour, 0x04030201u);
    nqShaderPass* second = s.Pass("a", 1);
    EXPECT_EQ(second->m_blendSrc, 5);
    EXPECT_EQ(second->m_blendDst, 0);
    EXPECT_TRUE(g_lines.empty()) << g_lines[0];
}

TEST(ShaderScript, TexturesTakeTheFlagsOfTheirLine)
{
    Script s("Shader t\n{\n {\n  LightMap b.png\n  Map a.png 3\n  Mipmap false\n  Map c.png\n"
             "  Compress off\n  BorderColor 255\n  CubeMap d.dds\n  Animap 10 e.png f.png\n }\n}\n");
    nqShaderPass* p = s.Pass("t");
    ASSERT_EQ(p->m_textures.Num(), 4);
    EXPECT_STREQ(p->m_mainMap->m_name.m_text, "b.png"); // the first texture named
    EXPECT_STREQ(p->m_lightMap->m_name.m_text, "b.png");
    EXPECT_EQ(p->m_textures[1]->m_flags, 0x0Bu);
    EXPECT_EQ(p->m_textures[1]->m_extra, 3);
    EXPECT_EQ(p->m_textures[2]->m_flags, 0x0Au);
    EXPECT_EQ(p->m_textures[3]->m_flags, 0x400010u);
    ASSERT_EQ(p->m_frames.Num(), 2);
    EXPECT_EQ(p->m_fps, 10.0f);
    EXPECT_EQ(p->m_frames[1]->m_flags, 0x400008u);
}

TEST(ShaderScript, BlockAndErrorRules)
{
    // A stray "}" is ignored; a missing number logs the line once and the
    // rest stands; keywords outside their block do nothing; a later shader
    // of the same name takes the name.
    Script s("}\nNoDraw\nShader x\n{\n Blend One\n {\n  Alpha Greater\n  Shininess\n }\n}\n"
             "Shader x\n{\n Mask\n {\n  DepthWrite false\n }\n}\n");
    ASSERT_EQ(s.mgr.m_shaders.Num(), 2);
    nqShader* first = s.mgr.m_shaders[0];
    ASSERT_EQ(first->m_passes.Num(), 1);
    EXPECT_EQ(first->m_passes[0]->m_alphaFunc, 5);
    EXPECT_EQ(first->m_passes[0]->m_alphaRef, 0.0f);
    EXPECT_EQ(first->m_passes[0]->m_flags & NQ_PASS_BLEND, 0u);
    EXPECT_EQ(first->m_flags, 0u);
    EXPECT_EQ(s.mgr.FindShader("x"), s.mgr.m_shaders[1]);
    EXPECT_EQ(s.mgr.m_shaders[1]->m_flags, (uint32_t)NQ_SHADER_MASK);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"test.shader Line 7 Error!", "test.shader Line 8 Error!"}));

    // Deleting a shader hands its name back to the earlier one.
    delete s.mgr.m_shaders[1];
    EXPECT_EQ(s.mgr.FindShader("x"), first);
    EXPECT_EQ(s.mgr.m_shaders.Num(), 1);
}

TEST(ShaderScript, ResolveFinalisesPasses)
{
    Script s("Shader m\n{\n {\n  Map base.png\n }\n {\n  Blend DstColor Zero\n }\n}\n"
             "Shader b\n{\n {\n  Blend SrcAlpha InvSrcAlpha\n }\n}\n");
    nqShader* m = s.mgr.FindShader("m");
    nqShader* b = s.mgr.FindShader("b");
    s.mgr.ResolveShader(m);
    s.mgr.ResolveShader(b);
    EXPECT_TRUE(m->m_passes[0]->m_flags & NQ_PASS_MULTIPLIED);
    EXPECT_FALSE(m->m_passes[1]->m_flags & NQ_PASS_MULTIPLIED);
    EXPECT_EQ(m->m_flags, (uint32_t)(NQ_SHADER_RESOLVED | NQ_SHADER_DEPTHWRITE));
    EXPECT_EQ(b->m_flags, (uint32_t)NQ_SHADER_RESOLVED);
    EXPECT_EQ(m->m_passes[0]->m_texture, 0); // no device: the texture stays 0
}

TEST(ShaderScript, ModifiersAtAGivenPassTime)
{
    struct Case
    {
        const char* mod;
        float t;
        float m0, m5, m12, m13;
    } cases[] = {
        {"Scroll 0.5 0", 2.0f, 1, 1, 1.0f, 0.0f},
        {"Scale 2 4", 1.0f, 2, 4, -0.5f, -1.5f},
        {"Rotate 1.5707964", 1.0f, 0, 0, 1.0f, 0.0f},
        {"Transform 1.5707964 2 0.5 0.25", 1.0f, 1, 1, 1.0f, 0.5f},
        {"Grow 1 2 0", 5.0f, 4, 4, -1.5f, -1.5f},
        // sin(pi/6) = 0.5: scale (1 + 0.5 x 0.5, 2 + 0.5 x 0.25).
        {"Stretch 3.1415927 1 2 0.5 0.25", 1.0f / 6, 1.25f, 2.125f, -0.125f, -0.5625f},
        // a = pi/6: scale (2 (0.5 + sin a) + 1, 2 (0.5 + sin(a + pi/2)) + 1).
        {"Turb 0.5 1 1.5707964 3.1415927 2", 1.0f / 6, 3, 3.7320508f, -1.0f, -1.3660254f},
    };
    for (const Case& c : cases)
    {
        Script s(std::string("Shader s\n{\n {\n  tcMod ") + c.mod + "\n }\n}\n");
        nqShaderPass* p = s.Pass("s");
        p->Update(c.t, nullptr);
        const float* m = p->m_texMatrix.m;
        EXPECT_NEAR(m[0], c.m0, 1e-5) << c.mod;
        EXPECT_NEAR(m[5], c.m5, 1e-5) << c.mod;
        EXPECT_NEAR(m[12], c.m12, 1e-5) << c.mod;
        EXPECT_NEAR(m[13], c.m13, 1e-5) << c.mod;
    }
}

TEST(ShaderScript, ColourWavesAndAnimatedFrames)
{
    Script s("Shader w\n{\n {\n  RGBGen Wave Square 0.5 0.5 0 1\n }\n {\n  RGBGen Wave Program 0.5 0 0.5 0\n }\n"
             " {\n  RGBGen Wave Program 0 -1 0 0\n }\n {\n  Animap 10 a.png b.png c.png\n }\n}\n");
    nqShaderPass* square = s.Pass("w", 0);
    square->m_waveColour = 0x80FF40C8;
    const float steps[] = {0.25f, 0.5f, 0.5f};
    const uint32_t expect[] = {0x80FF40C8, 0, 0x80FF40C8};
    for (int i = 0; i < 3; i++)
    {
        square->Update(steps[i], nullptr);
        EXPECT_EQ(square->m_genColour, expect[i]) << i;
    }
    // Rise 0.5, fall 0.5: a quarter in, half way up; three quarters in, half way down.
    nqShaderPass* ramp = s.Pass("w", 1);
    ramp->Update(0.25f, nullptr);
    EXPECT_EQ(ramp->m_genColour, 0x7F7F7F7Fu);
    ramp->Update(0.5f, nullptr);
    EXPECT_EQ(ramp->m_genColour, 0x7F7F7F7Fu);
    // Durations that add up to nothing or less stay in range.
    nqShaderPass* degenerate = s.Pass("w", 2);
    for (float dt : {0.1f, -5.0f, 1e30f})
        degenerate->Update(dt, nullptr);
    EXPECT_EQ(degenerate->m_genColour, 0xFFFFFFFFu);
    // With a frequency the phase moves on by frequency x dt (reduced once
    // past two pi) before the time is added. Rise 1, fall 1, a quarter
    // turn a second: 0.2 s in, the phase is 0.2 pi/2 + 0.2 (up 131/255);
    // 0.4 s later, 1.5425 (coming down, 116). Rise 10, a turn a second:
    // pi + 0.5, then pi + 0.5 - 2 pi + 0.5 = 1 (25).
    Script f("Shader f\n{\n {\n  RGBGen Wave Program 1 0 1 0.25\n }\n {\n  RGBGen Wave Program 10 0 0 1\n }\n}\n");
    nqShaderPass* quarter = f.Pass("f", 0);
    nqShaderPass* turn = f.Pass("f", 1);
    const struct
    {
        nqShaderPass* pass;
        float dt;
        uint32_t grey;
    } program[] = {{quarter, 0.2f, 131}, {quarter, 0.4f, 116}, {turn, 0.5f, 92}, {turn, 0.5f, 25}};
    for (const auto& step : program)
    {
        step.pass->Update(step.dt, nullptr);
        EXPECT_EQ(step.pass->m_genColour, step.grey * 0x01010101u) << step.pass->m_phase;
    }

    nqShaderPass* anim = s.Pass("w", 3);
    for (int i = 0; i < 3; i++)
        anim->m_frames[i]->m_handle = 10 + i;
    const float times[] = {0.05f, 0.1f, 0.1f, 0.1f, 0.1f, -1.0f, 1e20f};
    const int frames[] = {10, 11, 12, 10, 11, 10, 10};
    for (int i = 0; i < 7; i++)
    {
        anim->Update(times[i], nullptr);
        EXPECT_EQ(anim->m_texture, frames[i]) << i;
        EXPECT_EQ(anim->m_mainMap, anim->m_frames[frames[i] - 10]);
    }
}
