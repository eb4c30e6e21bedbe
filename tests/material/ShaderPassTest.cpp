// Shader passes drawn by the OpenGL device and read back: blending, alpha
// test, culling, polygon mode, depth state, texture modifiers, colour
// waves and animated textures at given times, light maps, a GLSL pass
// through an effect, and the shader-wide switches.
#include "tests/render/GLTestUtil.h"

#include <string>
#include <cstring>
#include <vector>

#include "engine/core/Reader.h"
#include "engine/material/ShaderMgr.h"
#include "engine/mesh/Mesh.h"

using namespace gltest;

namespace
{
class ShaderPassTest : public DeviceTest
{
  protected:
    nqShaderMgr m_mgr;

    // SetUp writes the textures that the scripts name before any test loads a script.
    void SetUp() override
    {
        DeviceTest::SetUp();
        // When the base fixture failed or was skipped, the test body does not run, so the textures
        // are not written.
        if (HasFatalFailure() || IsSkipped()) return;
        // Builds a per-pixel callback that ignores x and y and returns c for every texel.
        auto solid = [](RGBA c) { return [c](int, int) { return c; }; };
        WriteTGA("red.tga", 4, 4, solid({255, 0, 0, 255}));
        WriteTGA("green.tga", 4, 4, solid({0, 255, 0, 255}));
        WriteTGA("blue.tga", 4, 4, solid({0, 0, 255, 255}));
        WriteTGA("grey.tga", 4, 4, solid({200, 200, 200, 255}));
        WriteTGA("light.tga", 4, 4, solid({128, 255, 0, 255}));
        WriteTGA("white.tga", 4, 4, solid({255, 255, 255, 255}));
        // An alpha of 128 is about half, so a SrcAlpha blend of this white over blue gives about
        // (128, 128, 255).
        WriteTGA("half.tga", 4, 4, solid({255, 255, 255, 128}));
        // Left half opaque red, right half transparent green.
        WriteTGA("split.tga", 4, 4, [](int x, int) { return x < 2 ? RGBA{255, 0, 0, 255} : RGBA{0, 255, 0, 0}; });
    }
    // Loads one shader from script text with the test's files by name.
    nqShader* Load(const std::string& text)
    {
        // Uncompressed maps: compression would shift the colours read back.
        std::string script = text;
        // Only pass openers match " {\n", because the shader's own brace starts its line. Each
        // pass therefore gets the line just after its brace. Stepping 4 lands inside the inserted
        // text, so the same brace is not found again.
        for (size_t at = 0; (at = script.find(" {\n", at)) != std::string::npos; at += 4)
            script.insert(at + 3, "  Compress off\n");
        // Each "$/" becomes the fixture's directory, so "$/red.tga" names the file SetUp wrote.
        for (size_t at = 0; (at = script.find("$/", at)) != std::string::npos;)
            script.replace(at, 2, m_dir + "/");
        std::vector<char> bytes(script.begin(), script.end());
        // The zero only ends the buffer: the reader is given the length of the text without it.
        bytes.push_back(0);
        nqReader reader(bytes.data(), (int)script.size(), "test.shader");
        // Counting first means a script that adds no shader returns nullptr rather than an older
        // shader.
        int before = m_mgr.m_shaders.Num();
        LoadScript(reader, &m_mgr);
        if (m_mgr.m_shaders.Num() == before) return nullptr;
        nqShader* s = m_mgr.m_shaders[m_mgr.m_shaders.Num() - 1];
        s->m_matrixRequest = 0;
        // The returned shader is already resolved, so tests draw or apply its passes directly.
        m_mgr.ResolveShader(s);
        return s;
    }
    void Background(int r, int g, int b)
    {
        m_dev->SetClearColor(Color(r, g, b));
        // Clearing depth as well as colour keeps one draw from hiding the next.
        m_dev->Clear(NQ_CLEAR_COLOR | NQ_CLEAR_DEPTH);
    }
    // The defaults span 8 to 56 on both axes: Pixel(32, 32) is inside, and a 4-texel map spreads
    // each texel over 12 pixels.
    void Rect(nqShader* s, float x0 = 8, float y0 = 8, float x1 = 56, float y1 = 56)
    {
        m_dev->DrawRectShader(x0, y0, x1, y1, s);
    }
};
} // namespace

TEST_F(ShaderPassTest, BlendingAndAlphaTest)
{
    nqShader* blend = Load("Shader b\n{\n NoCull\n {\n  Map $/half.tga\n  Blend SrcAlpha InvSrcAlpha\n }\n}\n");
    nqShader* opaque = Load("Shader o\n{\n NoCull\n {\n  Map $/half.tga\n  Blend One Zero\n }\n}\n");
    nqShader* alpha = Load("Shader a\n{\n NoCull\n {\n  Map $/split.tga\n  Alpha Greater 0.5\n }\n}\n");
    // Load returns nullptr for a script that adds nothing, so all three are checked before use.
    ASSERT_TRUE(blend && opaque && alpha);
    Background(0, 0, 255);
    Rect(blend);
    // Red is 255 x 128/255 = 128 and blue is 255 x 128/255 + 255 x 127/255 = 255, which shows the
    // pass blended.
    EXPECT_RGB(Pixel(32, 32), 128, 128, 255);
    // Blending does not stay on after the draw ends its pass.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    Background(0, 0, 255);
    m_dev->SetBlendFunc(NQ_BLEND_SRCALPHA, NQ_BLEND_INVSRCALPHA); // "One" "Zero" switches it off
    Rect(opaque);
    // Pure white rather than (128, 128, 255) shows the blending turned on just before was switched
    // off for this pass.
    EXPECT_RGB(Pixel(32, 32), 255, 255, 255);
    Background(0, 0, 255);
    Rect(alpha);
    // Pixel 16 maps to u = (16 - 8) / 48, about 0.17, which is texel 0: opaque, so it passes
    // "Greater 0.5".
    EXPECT_RGB(Pixel(16, 32), 255, 0, 0);
    // Pixel 48 maps to u of about 0.83, which is texel 3: alpha 0 fails the test, so the blue
    // background stays.
    EXPECT_RGB(Pixel(48, 32), 0, 0, 255);
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
}

TEST_F(ShaderPassTest, OneZeroSwitchesBlendingOff)
{
    // Blending was on before each pass; "One" "Zero" turns it off rather
    // than blending with those factors, any other pair blends with its own.
    struct Case
    {
        const char* blend;
        // This is whether GL_BLEND is expected on while the pass is applied; src and dst are the
        // factors expected then.
        bool on;
        GLint src, dst;
    } cases[] = {
        {"One Zero", false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"One One", true, GL_ONE, GL_ONE},
        {"Zero One", true, GL_ZERO, GL_ONE},
        {"SrcAlpha InvSrcAlpha", true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    };
    for (const Case& c : cases)
    {
        nqShader* s = Load(std::string("Shader b\n{\n {\n  Blend ") + c.blend + "\n }\n}\n");
        ASSERT_NE(s, nullptr) << c.blend;
        // Blending is switched on before every case, so a pass that should turn it off must do so
        // itself.
        m_dev->SetBlendFunc(NQ_BLEND_SRCALPHA, NQ_BLEND_INVSRCALPHA);
        m_dev->ApplyPass(s, s->m_passes[0]);
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(glIsEnabled(GL_BLEND), c.on ? GL_TRUE : GL_FALSE) << c.blend;
        EXPECT_EQ(src, c.src) << c.blend;
        EXPECT_EQ(dst, c.dst) << c.blend;
        m_dev->EndPass(s->m_passes[0]);
        // Ending the pass turns blending off whatever the pair was.
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << c.blend;
    }
}

TEST_F(ShaderPassTest, CullingAndPolygonMode)
{
    // Clockwise on screen: a back face.
    struct Case
    {
        const char* body;
        bool drawn;
    } cases[] = {
        {"{\n {\n  Map $/red.tga\n }\n}\n", false},
        {"{\n {\n  Map $/red.tga\n  Cull Front\n }\n}\n", true},
        {"{\n {\n  Map $/red.tga\n  Cull No\n }\n}\n", true},
        {"{\n NoCull\n {\n  Map $/red.tga\n }\n}\n", true},
    };
    for (const Case& c : cases)
    {
        nqShader* s = Load(std::string("Shader c\n") + c.body);
        ASSERT_NE(s, nullptr);
        Background(0, 0, 0);
        Rect(s);
        // Only the red channel is checked, since the map is pure red.
        EXPECT_EQ(Pixel(32, 32).r, c.drawn ? 255 : 0) << c.body;
    }
    // Line mode draws only the triangle edges, so the inside of the rect stays black.
    nqShader* lines = Load("Shader l\n{\n NoCull\n {\n  Map $/red.tga\n  PolyMode Line\n }\n}\n");
    Background(0, 0, 0);
    Rect(lines);
    EXPECT_RGB(Pixel(44, 20), 0, 0, 0); // off the fan's diagonal
    EXPECT_TRUE(Pixel(32, 8).r == 255 || Pixel(32, 7).r == 255); // the edge, on either side of y = 8
    GLint mode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    // After the draw the polygon mode is back to fill, so later draws are not left in line mode.
    EXPECT_EQ(mode[0], GL_FILL);
}

TEST_F(ShaderPassTest, DepthStateIsUndone)
{
    nqShader* noFlags = Load("Shader d\n{\n {\n  DepthBias 0.25\n }\n}\n");
    ASSERT_NE(noFlags, nullptr);
    nqShaderPass* p = noFlags->m_passes[0];
    // Clearing both depth-write flags makes the pass ask neither for writes on nor off.
    p->m_flags &= ~(NQ_PASS_DEPTHWRITE_ON | NQ_PASS_DEPTHWRITE_OFF);
    m_dev->ApplyPass(noFlags, p);
    GLfloat bias = 0;
    glGetFloatv(GL_DEPTH_BIAS, &bias);
    EXPECT_EQ(bias, 0.25f);
    m_dev->EndPass(p);
    glGetFloatv(GL_DEPTH_BIAS, &bias);
    // Ending the pass puts the bias back to 0.
    EXPECT_EQ(bias, 0.0f);
    GLboolean write = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
    EXPECT_FALSE(write); // nothing asked for it back

    nqShader* off = Load("Shader w\n{\n {\n  DepthWrite false\n }\n}\n");
    // Writes are on before the pass, so the pass must turn them off and ending it must turn them
    // back on.
    m_dev->EnableDepthWrite(true);
    m_dev->ApplyPass(off, off->m_passes[0]);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
    EXPECT_FALSE(write);
    m_dev->EndPass(off->m_passes[0]);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
    EXPECT_TRUE(write);
}

TEST_F(ShaderPassTest, AnimationAtGivenTimes)
{
    // Left half red, right half green; scrolled by half a texture.
    WriteTGA("two.tga", 8, 1, [](int x, int) { return x < 4 ? RGBA{255, 0, 0, 255} : RGBA{0, 255, 0, 255}; });
    nqShader* scroll = Load("Shader s\n{\n NoCull\n {\n  Mipmap off\n  Map $/two.tga\n"
                            "  tcMod Scroll 0.5 0\n }\n}\n");
    nqShader* wave = Load("Shader w\n{\n NoCull\n {\n  Map $/white.tga\n  RGBGen Wave Square 0.5 0.5 0 1\n }\n}\n");
    nqShader* anim = Load("Shader a\n{\n NoCull\n {\n  Animap 10 $/red.tga $/green.tga $/blue.tga\n }\n}\n");
    ASSERT_TRUE(scroll && wave && anim);

    Background(0, 0, 0);
    Rect(scroll);
    // Pixel 20 maps to u = 0.25, in the red half; after the scroll it reads u = 0.75, in the green
    // half.
    EXPECT_RGB(Pixel(20, 32), 255, 0, 0);
    EXPECT_RGB(Pixel(44, 32), 0, 255, 0);
    scroll->m_passes[0]->Update(1.0f, scroll);
    Rect(scroll);
    EXPECT_RGB(Pixel(20, 32), 0, 255, 0);
    EXPECT_RGB(Pixel(44, 32), 255, 0, 0);

    wave->m_passes[0]->m_waveColour = Color(255, 128, 0);
    const float steps[] = {0.25f, 0.5f};
    const RGBA expect[] = {{255, 128, 0, 255}, {0, 0, 0, 0}};
    for (int i = 0; i < 2; i++)
    {
        // UpdateShaders adds each step to the time. At 0.25 the square wave is high and the pass
        // draws m_waveColour; at 0.75 it is low and the white map comes out black over the blue.
        m_mgr.UpdateShaders(steps[i]);
        Background(0, 0, 255);
        Rect(wave);
        EXPECT_RGB(Pixel(32, 32), expect[i].r, expect[i].g, expect[i].b) << i;
    }
    // The generated colour is undone after the pass.
    EXPECT_EQ(m_dev->m_color, 0xFFFFFFFFu);

    const RGBA frames[] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}};
    // At 10 frames a second the frame is floor(10 t) mod 3. Starting at 0.05 keeps every sample
    // half a frame from a boundary: 0.05, 0.15, 0.25 and 0.35 give frames 0, 1, 2 and then 0
    // again.
    anim->m_passes[0]->Update(0.05f, anim);
    for (int i = 0; i < 4; i++)
    {
        Background(0, 0, 0);
        Rect(anim);
        EXPECT_RGB(Pixel(32, 32), frames[i].r, frames[i].g, frames[i].b) << i;
        anim->m_passes[0]->Update(0.1f, anim);
    }
}

TEST_F(ShaderPassTest, LightMapModulates)
{
    nqShader* s = Load("Shader l\n{\n NoCull\n {\n  Map $/grey.tga\n  LightMap $/light.tga\n }\n}\n");
    ASSERT_NE(s, nullptr);
    Background(0, 0, 0);
    Rect(s);
    // The light map multiplies the grey: 200 x 128 / 255 = 100, 200 x 255 / 255 = 200, and 200 x 0
    // = 0.
    EXPECT_RGB(Pixel(32, 32), 100, 200, 0);
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    // The draw leaves texture unit 0 active for whatever is drawn next.
    EXPECT_EQ(unit, GL_TEXTURE0);
}

TEST_F(ShaderPassTest, EffectPassAndProgramIds)
{
    Write("tint.glsl", "[Vertex]\n#version 120\nuniform mat4 wvp;\nvoid main() { gl_Position = wvp * gl_Vertex; }\n"
                       "[Fragment]\n#version 120\nuniform vec4 tint; uniform float t; uniform sampler2D map;\n"
                       "void main() { gl_FragColor = tint * t * texture2D(map, vec2(0.5)); }\n");
    Write("tint.fx", "GLSL " + m_dir + "/tint.glsl\nAlias wvp WorldViewProjection\nAlias t Time\n"
                     "SetVec4 tint 1 0.5 0 1\n");
    nqShader* fx = Load("Shader e\n{\n NoCull\n {\n  Map $/white.tga\n  NQHL $/tint.fx\n }\n}\n");
    ASSERT_NE(fx, nullptr);
    // A positive id means the effect's GLSL program was built for the pass.
    ASSERT_GT(fx->m_passes[0]->m_program, 0);
    // The main map took unit 0; the program's sampler defaults to it.
    fx->m_passes[0]->m_time = 0.5f;
    Background(0, 0, 255);
    Rect(fx);
    // Tint (1, 0.5, 0) times a Time of 0.5 times white gives 0.5 x 255 = 127 and 0.25 x 255 = 64.
    // A blue of 0 shows nothing was blended.
    EXPECT_RGB(Pixel(32, 32), 127, 64, 0);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // The program is unbound once the draw is done.
    EXPECT_EQ(current, 0);

    // A program id naming nothing, a missing effect: drawn without a program.
    nqShader* ids = Load("Shader i\n{\n NoCull\n {\n  Map $/red.tga\n  FX 99\n }\n}\n");
    nqShader* missing = Load("Shader m\n{\n NoCull\n {\n  Map $/green.tga\n  NQHL $/none.fx\n }\n}\n");
    EXPECT_TRUE(Logged("none.fx not found"));
    Background(0, 0, 0);
    // Each shader fills one half of the rect, so both fallbacks are checked in one frame.
    Rect(ids, 8, 8, 32, 56);
    Rect(missing, 32, 8, 56, 56);
    EXPECT_RGB(Pixel(16, 32), 255, 0, 0);
    EXPECT_RGB(Pixel(48, 32), 0, 255, 0);
    // Neither fallback leaves a GL error behind.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ShaderPassTest, ShaderSwitchesAndMatrices)
{
    nqMesh mesh;
    // The triangle (8,8), (56,8), (8,56) covers Pixel(16, 16), because 16 + 16 < 64.
    ASSERT_TRUE(mesh.Create(VF_POSITION, 3, 3, 1));
    void *vp = nullptr, *ip = nullptr;
    mesh.Lock(&vp, &ip);
    const float tri[9] = {8, 8, 0, 56, 8, 0, 8, 56, 0};
    memcpy(vp, tri, sizeof(tri));
    for (int i = 0; i < 3; i++)
        ((uint16_t*)ip)[i] = (uint16_t)i;
    mesh.Unlock();

    nqShader* nodraw = Load("Shader n\n{\n NoDraw\n NoCull\n {\n  Map $/red.tga\n }\n}\n");
    nqShader* draw = Load("Shader d\n{\n NoCull\n {\n  Map $/red.tga\n }\n}\n");
    Background(0, 0, 0);
    m_dev->DrawMeshShader(&mesh, nodraw);
    // A NoDraw shader draws nothing even though its pass has a map.
    EXPECT_RGB(Pixel(16, 16), 0, 0, 0);
    m_dev->DrawMeshShader(&mesh, draw);
    EXPECT_RGB(Pixel(16, 16), 255, 0, 0);

    // Both world (0x1) and view (0x8) requested: world x slot 4 wins.
    draw->m_matrixRequest = 0x1 | 0x8;
    NQMATRIX world;
    // Element 12 is the x translation, so the world moves x by 3.
    world.m[12] = 3;
    m_dev->SetWorld(world);
    m_dev->UpdateShaderMatrices(draw);
    // The slot is written after UpdateShaderMatrices has filled it. BeginShader must therefore
    // load slot 4 as it stands, which gives x 3 from the world and y 5 from the edit.
    draw->m_matrices[4].m[13] = 5;
    m_dev->BeginShader(draw);
    float mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    EXPECT_EQ(mv[12], 3.0f);
    EXPECT_EQ(mv[13], 5.0f);
    m_dev->EndShader(draw);
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    // Ending the shader puts the modelview matrix back, and the y translation of 5 is gone.
    EXPECT_EQ(mv[13], 0.0f);
}
