// GLSL programs: the source split, the program table, uniform uploads by
// type and by automatic kind, and a program drawing what its automatic
// parameters carry.
#include "tests/render/GLTestUtil.h"

#include <cstring>

#include "engine/material/Shader.h"
#include "engine/render/GLShader.h"

using namespace gltest;

namespace
{
// Source for the table test. Both sections sit in one file, and the fragment section reads a vec4
// uniform named colour, which the loop over bad ids also addresses.
const char* kColourSource = "[Vertex]\n"
                            "#version 120\n"
                            "void main() { gl_Position = ftransform(); }\n"
                            "[Fragment]\n"
                            "#version 120\n"
                            "uniform vec4 colour;\n"
                            "void main() { gl_FragColor = colour; }\n";

// Adds a read-back of a program's uniform values to DeviceTest's window and device.
class GLShaderTest : public DeviceTest
{
  protected:
    // The id must name a live program, because GetProgram's result is dereferenced without a
    // check. index picks one float out of what the query wrote, so UniformFloat(id, "one", 15)
    // reads the last float of a 4 x 4 matrix.
    float UniformFloat(int id, const char* name, int index = 0)
    {
        GLShader* s = m_dev->GetProgram(id);
        // Room for 32 floats, zero-filled, so slots the query does not write read as 0.
        float v[32] = {};
        g_glGetUniformfv(s->m_program, g_glGetUniformLocation(s->m_program, name), v);
        return v[index];
    }
};
} // namespace

// Each case gives a source and the vertex and fragment texts the split must find. Markers come in
// square or angle brackets and in either order. A section without its marker, an unclosed marker
// or no marker at all leaves that pointer null.
TEST(GLSLSplit, MarkersCutTheSections)
{
    struct Case
    {
        const char* text;
        const char* vertex;
        const char* fragment;
    } cases[] = {
        {"[Vertex]v\n[Fragment]f\n", "v\n", "f\n"},
        {"<Vertex>v<Fragment>f", "v", "f"},
        {"<Fragment>only", nullptr, "only"},
        {"[Fragment]f[Vertex]v", "v", "f"},
        {"no markers", nullptr, nullptr},
        {"[Vertex", nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        // A writable copy, because the split takes a non-const buffer. EXPECT_STREQ counts two
        // nulls as equal, so a null expectation checks that the pointer stayed null.
        std::string text = c.text;
        const char *v = nullptr, *f = nullptr;
        nqSplitGLSL(&text[0], (int)text.size(), &v, &f);
        EXPECT_STREQ(v, c.vertex) << c.text;
        EXPECT_STREQ(f, c.fragment) << c.text;
    }
}

// Ids count up from 1. A missing file yields 0 and takes no id, so the first good program gets 1.
TEST_F(GLShaderTest, ProgramTableHandsOutAndReusesIds)
{
    std::string good = Write("c.glsl", kColourSource);
    EXPECT_EQ(m_dev->CreateProgram((m_dir + "/missing.glsl").c_str()), 0);
    int a = m_dev->CreateProgram(good.c_str());
    int b = m_dev->CreateProgram(good.c_str());
    int c = m_dev->CreateProgram(good.c_str());
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    m_dev->ReleaseProgram(a);
    m_dev->ReleaseProgram(c);
    m_dev->ReleaseProgram(c); // already free: must not be handed out twice
    EXPECT_EQ(m_dev->GetProgram(c), nullptr);
    // Freed ids come back last released first. c was freed after a, so c returns first, then a,
    // and only then the new id 4. If the second release of c had queued it again, c would be
    // handed out twice here.
    EXPECT_EQ(m_dev->CreateProgram(good.c_str()), c);
    EXPECT_EQ(m_dev->CreateProgram(good.c_str()), a);
    EXPECT_EQ(m_dev->CreateProgram(good.c_str()), 4);

    // Ids naming no program are ignored by every operation.
    float value = 1;
    // A single float aimed at colour. The values only need to be well formed, since no id in the
    // loop names a program.
    defProgramParam p = {"colour", 10, &value, 4};
    // Zero, a negative id, one past the table and a huge one. Neither call may leave a GL error
    // behind.
    for (int bad : {0, -1, 99, 1 << 30})
    {
        m_dev->SetProgramParam(bad, &p);
        m_dev->ReleaseProgram(bad);
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GLShaderTest, SectionsCompileAndFailuresAreLogged)
{
    std::string frag = Write("f.glsl", "<Fragment>\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    int id = m_dev->CreateProgram(frag.c_str());
    ASSERT_GT(id, 0);
    // Only an angle-bracket fragment marker, so the program holds one shader object.
    EXPECT_EQ(m_dev->GetProgram(id)->m_shaders.Num(), 1);

    // A compile error is logged with the driver's text, and the program
    // that cannot link is refused.
    Records().clear();
    std::string bad = Write("bad.glsl", "[Vertex]\nvoid main() { gl_Position = nonsense; }\n[Fragment]\n"
                                        "void main() { gl_FragColor = vec4(1.0); }\n");
    // Compiling fails on the undeclared name. The log must carry both the driver's message quoting
    // it and the link failure line.
    EXPECT_EQ(m_dev->CreateProgram(bad.c_str()), 0);
    EXPECT_TRUE(Logged("nonsense"));
    EXPECT_TRUE(Logged("GLSL link failed"));
    // The refused program took no id: id + 1 is still empty.
    EXPECT_EQ(m_dev->GetProgram(id + 1), nullptr);
}

TEST_F(GLShaderTest, ParamsUploadByTypeAndSize)
{
    // Uniforms of several types in one program. Each one feeds the output, because GLSL drops
    // unused uniforms and their locations would not be found.
    std::string path = Write("m.glsl", "[Vertex]\n#version 120\nuniform mat4 one; uniform mat4 two[2];\n"
                                       "uniform float f[3]; uniform int k; uniform sampler2D s;\n"
                                       "void main() { gl_Position = ftransform() + one[0] + two[1][3] + "
                                       "vec4(f[2] + float(k)); }\n"
                                       "[Fragment]\n#version 120\nuniform sampler2D s;\n"
                                       "void main() { gl_FragColor = texture2D(s, vec2(0.5)); }\n");
    int id = m_dev->CreateProgram(path.c_str());
    ASSERT_GT(id, 0);
    m_dev->GetProgram(id)->Use();
    // m[i] = i, so each value read back names the float index it came from.
    float m[32];
    for (int i = 0; i < 32; i++)
        m[i] = (float)i;
    // 64 bytes from m fill the one matrix, so its element 15 reads m[15] = 15.
    defProgramParam one = {"one", 38, m, 64};
    // 128 bytes fill both elements of two. two[1] starts at m[16], so its element 3 reads 19.
    defProgramParam two = {"two", 38, m, 128};
    // 12 bytes from m + 5 give f = {5, 6, 7}, so f[2] reads 7.
    defProgramParam f = {"f", 10, m + 5, 12};
    int k = 7;
    // An integer uniform, read back below with the integer query.
    defProgramParam ki = {"k", 8, &k, 4};
    for (auto* p : {&one, &two, &f, &ki})
        m_dev->SetProgramParam(id, p);
    EXPECT_EQ(UniformFloat(id, "one", 15), 15.0f);
    EXPECT_EQ(UniformFloat(id, "two[1]", 3), 19.0f);
    EXPECT_EQ(UniformFloat(id, "f[2]"), 7.0f);
    GLint kv = 0, sv = 0;
    GLuint name = m_dev->GetProgram(id)->m_program;
    g_glGetUniformiv(name, g_glGetUniformLocation(name, "k"), &kv);
    EXPECT_EQ(kv, 7);

    // Kind 31 is the sampler on unit 2; textures given by name follow the
    // stages a pass bound itself.
    defProgramAutoParam sampler = {"s", 0, 31};
    m_dev->SetProgramAutoParam(id, &sampler);
    g_glGetUniformiv(name, g_glGetUniformLocation(name, "s"), &sv);
    EXPECT_EQ(sv, 2);
    m_dev->GetProgram(id)->m_unit = 2;
    // m_unit was set to 2 by hand. Afterwards the sampler reads 2 and m_unit is 3, so a texture
    // given by name takes the program's current unit and advances it by one.
    m_dev->SetProgramTexture(id, "s", 0);
    g_glGetUniformiv(name, g_glGetUniformLocation(name, "s"), &sv);
    EXPECT_EQ(sv, 2);
    EXPECT_EQ(m_dev->GetProgram(id)->m_unit, 3);
    m_dev->GetProgram(id)->Stop();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GLShaderTest, AutomaticParamsPlaceGeometryAndCarryValues)
{
    // Position from the world x view x projection; colour from time, screen
    // size and a texture.
    std::string path = Write("a.glsl", "[Vertex]\n#version 120\nuniform mat4 wvp;\n"
                                       "void main() { gl_Position = wvp * gl_Vertex; }\n"
                                       "[Fragment]\n#version 120\nuniform float t; uniform int w, h;\n"
                                       "uniform sampler2D tex;\n"
                                       "void main() { gl_FragColor = vec4(t, float(w) / 256.0, float(h) / 128.0, 1.0)"
                                       " * texture2D(tex, vec2(0.5)); }\n");
    std::string tga = WriteTGA("white.tga", 2, 2, [](int, int) { return RGBA{255, 255, 255, 255}; });
    int texture = 0;
    {
        FILE* f = fopen(tga.c_str(), "rb");
        std::vector<char> bytes(4096);
        int n = (int)fread(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        texture = m_dev->CreateTextureFile("white.tga", n, NQ_TEX_2D, bytes.data());
    }
    ASSERT_GT(texture, 0);
    int id = m_dev->CreateProgram(path.c_str());
    ASSERT_GT(id, 0);
    // The matrices put the unit square at pixels 16..48 through world and view.
    NQMATRIX world, view;
    // World scales x and y by 32 and the view moves them by 16, so the unit square's corners 0 and
    // 1 land at pixels 16 and 48.
    world.m[0] = world.m[5] = 32;
    view.m[12] = view.m[13] = 16;
    m_dev->SetWorld(world);
    m_dev->SetView(view);
    // t reads 0.5, which becomes red 127 in the check below.
    m_dev->m_time = 0.5f;
    GLShader* s = m_dev->GetProgram(id);
    s->Use();
    // Kinds 9, 46, 47 and 48 fill wvp, t, w and h. The square only lands at 16..48 if wvp comes
    // from the world, view and projection set above.
    const defProgramAutoParam params[] = {{"wvp", 0, 9}, {"t", 0, 46}, {"w", 0, 47}, {"h", 0, 48}};
    for (const auto& p : params)
        m_dev->SetProgramAutoParam(id, &p);
    m_dev->SetProgramTexture(id, "tex", texture);
    m_dev->SetTexture(0, 0);
    m_dev->SetTexture(texture, 0);
    m_dev->DrawRect(0, 0, 1, 1);
    s->Stop();
    m_dev->SetTexture(0, 0);
    // Red 0.5 x 255 gives 127. Green 64 / 256 = 0.25 gives 64 and blue 64 / 128 = 0.5 gives 128,
    // so w and h must read the window's 64. All are multiplied by a white texel. x 10 and x 52 lie
    // outside 16..48 and stay cleared.
    EXPECT_RGB(Pixel(32, 32), 127, 64, 128);
    EXPECT_RGB(Pixel(10, 32), 0, 0, 0);
    EXPECT_RGB(Pixel(52, 32), 0, 0, 0);
}

TEST_F(GLShaderTest, AutomaticParamsCarryMaterialLightFogAndEye)
{
    std::string path = Write("s.glsl", "[Vertex]\n#version 120\nvoid main() { gl_Position = ftransform(); }\n"
                                       "[Fragment]\n#version 120\n"
                                       "uniform vec4 amb, dif, spe, emi, lpos, ldir, ldif, lamb, fcol, eye;\n"
                                       "uniform float shin, fstart, fend, fdens;\n"
                                       "void main() { gl_FragColor = amb + dif + spe + emi + lpos + ldir + ldif + lamb"
                                       " + fcol + eye + vec4(shin + fstart + fend + fdens); }\n");
    int id = m_dev->CreateProgram(path.c_str());
    ASSERT_GT(id, 0);
    // Light and material set with identity matrices keep their values in
    // eye space; the view set afterwards places the eye at (1, 2, 3).
    NQMATRIX identity, view;
    // World and view are identity while material, light and fog are set, so whatever the device
    // stores for them equals the values passed.
    m_dev->SetWorld(identity);
    m_dev->SetView(identity);
    const float ambient[4] = {0.1f, 0.2f, 0.3f, 0.4f}, diffuse[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    const float specular[4] = {0.9f, 0.1f, 0.2f, 1.0f}, emission[4] = {0.3f, 0.4f, 0.5f, 0.6f};
    m_dev->SetMaterial(0, ambient, diffuse, specular, emission, 42.0f);
    nqVLight light;
    const float at[3] = {1, 2, 3}, down[3] = {0, -1, 0};
    light.MakeSpot(at, down);
    memcpy(light.m_diffuse, diffuse, sizeof diffuse);
    memcpy(light.m_ambient, emission, sizeof emission);
    m_dev->SetVLight(0, &light);
    nqFog fog;
    fog.m_start = 5;
    fog.m_end = 50;
    fog.m_density = 0.25f;
    // Color(255, 0, 51) reaches the shader as 1, 0, 0.2, 1, since 51 / 255 = 0.2.
    fog.m_colour = Color(255, 0, 51);
    m_dev->SetFog(&fog);
    view.m[12] = -1;
    view.m[13] = -2;
    view.m[14] = -3;
    // A view moving by (-1, -2, -3) puts the eye at (1, 2, 3), as the eye case expects. The light
    // set earlier keeps the position it was given.
    m_dev->SetView(view);

    struct Case
    {
        const char* name;
        int kind;
        float want[4]; // a float parameter has only want[0]
        // How many leading entries of want are checked: 4 for vec4 uniforms, 1 for floats.
        int floats;
    } cases[] = {
        {"amb", 20, {0.1f, 0.2f, 0.3f, 0.4f}, 4},  {"dif", 21, {0.5f, 0.6f, 0.7f, 0.8f}, 4},
        {"spe", 22, {0.9f, 0.1f, 0.2f, 1.0f}, 4},  {"emi", 23, {0.3f, 0.4f, 0.5f, 0.6f}, 4},
        {"shin", 24, {42}, 1},                      {"lpos", 25, {1, 2, 3, 1}, 4},
        {"ldir", 26, {0, -1, 0, 0}, 4},             {"ldif", 27, {0.5f, 0.6f, 0.7f, 0.8f}, 4},
        {"lamb", 28, {0.3f, 0.4f, 0.5f, 0.6f}, 4}, {"fstart", 41, {5}, 1},
        {"fend", 42, {50}, 1},                      {"fdens", 43, {0.25f}, 1},
        {"fcol", 44, {1, 0, 0.2f, 1}, 4},          {"eye", 45, {1, 2, 3, 1}, 4},
    };
    GLShader* s = m_dev->GetProgram(id);
    s->Use();
    // Each parameter is uploaded and read straight back, so a wrong kind shows up under its own
    // name.
    for (const Case& c : cases)
    {
        defProgramAutoParam p = {c.name, 0, c.kind};
        m_dev->SetProgramAutoParam(id, &p);
        for (int i = 0; i < c.floats; i++)
            EXPECT_NEAR(UniformFloat(id, c.name, i), c.want[i], 1e-6) << c.name << "[" << i << "]";
    }
    s->Stop();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
