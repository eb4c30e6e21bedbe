// Effect files: what the keywords store, and with a real device the
// manager's loading, lookups, binding and reloading.
#include "tests/render/GLTestUtil.h"

#include <string>
#include <vector>

#include "engine/core/Reader.h"
#include "engine/mesh/MeshBase.h"
#include "engine/material/ShaderMgr.h"
#include "engine/render/GLShader.h"

using namespace gltest;

namespace
{
// The vertex and fragment sources sit under their own section headers; tint and gain are the
// uniforms the tests read back.
const char* kProgram = "[Vertex]\n#version 120\nvoid main() { gl_Position = ftransform(); }\n"
                       "[Fragment]\n#version 120\nuniform vec4 tint; uniform float gain;\n"
                       "void main() { gl_FragColor = tint * gain; }\n";

void Parse(nqEffect& e, std::string text)
{
    // The reader points into the string's own buffer, which is why the text is taken by value and
    // kept alive through parsing.
    nqReader reader(&text[0], (int)text.size(), "test.fx");
    e.ParseEffect(reader);
}

class EffectTest : public DeviceTest
{
  protected:
    nqShaderMgr m_mgr;
    // Only the first component is returned, so for the vec4 tint this is its first value; v starts
    // at zero.
    float Uniform(int id, const char* name)
    {
        GLShader* s = m_dev->GetProgram(id);
        float v[4] = {};
        g_glGetUniformfv(s->m_program, g_glGetUniformLocation(s->m_program, name), v);
        return v[0];
    }
};
} // namespace

TEST(EffectFile, KeywordsStoreTheirValues)
{
    nqEffect e;
    // An unknown attribute word and an unknown line are both skipped without stopping the parse,
    // as the counts below show.
    Parse(e, "Name water\nVertex Pos normal UV Bogus\nSet gain 0.5 2\nSetVec4 tint 1 0 0 1\nSetMat4 m 1\n"
             "Alias a lightColor\nAlias b lightDiffuse\nAlias c SpecularPower\nAlias d Nothing\n"
             "Texture sky sky.dds Cube NoMip\nTexture base b.png 1D NoCompress\nTextureID r reflection\n"
             "Unknown line\n");
    EXPECT_STREQ(e.m_name.m_text, "water");
    EXPECT_EQ(e.m_attribs, (uint32_t)(NQ_ATTR_POS | NQ_ATTR_NORMAL | NQ_ATTR_UV));
    ASSERT_EQ(e.m_params.Num(), 3);
    // "Set gain 0.5 2" keeps both values.
    EXPECT_EQ(e.m_params[0]->m_values.Num(), 2);
    // The upper-case lookup finds the parameter stored as "tint".
    EXPECT_EQ(e.FindParam("TINT")->m_type, 35);
    EXPECT_EQ(e.m_params[2]->m_type, 38);
    ASSERT_EQ(e.m_aliases.Num(), 4);
    // Aliases a and b resolve to the same id, and an unrecognised name gives 0.
    const int ids[] = {27, 27, 24, 0};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(e.m_aliases[i]->m_id, ids[i]) << i;
    ASSERT_EQ(e.m_textures.Num(), 2);
    EXPECT_EQ(e.m_textures[0]->m_flags, 0x12u);
    EXPECT_EQ(e.m_textures[1]->m_flags, 0x05u);
    ASSERT_EQ(e.m_textureIDs.Num(), 1);
    EXPECT_EQ(e.m_textureIDs[0]->m_flags, 0u);
    EXPECT_EQ(e.FindParam("none"), nullptr);
}

TEST_F(EffectTest, LoadsOnceBindsAndReloads)
{
    std::string glsl = Write("a.glsl", kProgram);
    Write("b.fx", "not a program");
    std::string fx = Write("e.fx", "FX " + m_dir + "/b.fx\nGLSL " + glsl +
                                       "\nSetVec4 tint 0.5 1 0 1\nSet gain 0.5\n");
    int id = m_mgr.m_effects.LoadEffect(fx.c_str(), &m_mgr);
    // The load succeeds even though the FX line names a file that is not a program; the GLSL line
    // supplies the program.
    ASSERT_GT(id, 0);
    // Loading the same path again returns the same id without adding a second effect.
    EXPECT_EQ(m_mgr.m_effects.LoadEffect(fx.c_str(), &m_mgr), id);
    EXPECT_EQ(m_mgr.m_effects.m_effects.Num(), 1);
    // Bound with the program current: the uniforms hold the values.
    EXPECT_EQ(Uniform(id, "gain"), 0.5f);
    // With tint 0.5 1 0 1, the first component read back is 0.5.
    EXPECT_EQ(Uniform(id, "tint"), 0.5f);

    // Reload reads the file again and keeps the program; a vanished file
    // keeps everything.
    Write("e.fx", "GLSL " + glsl + "\nSet gain 0.25\n");
    m_mgr.m_effects.ReloadAll(&m_mgr);
    nqEffect* e = m_mgr.m_effects.FindEffect(fx.c_str());
    ASSERT_NE(e, nullptr);
    // Reloading keeps the program id and updates only the parameters.
    EXPECT_EQ(e->m_program, id);
    EXPECT_EQ(Uniform(id, "gain"), 0.25f);
    EXPECT_TRUE(Logged("nqEffect::Reload " + fx, NQ_LOG_MESH));
    remove(fx.c_str());
    EXPECT_FALSE(e->Reload());
    EXPECT_TRUE(Logged("File not Found:" + fx));
    // The parameters from the last successful read survive; that file had only "Set gain".
    EXPECT_EQ(e->m_params.Num(), 1);
}

TEST_F(EffectTest, ProgramsFromFilesAndFailures)
{
    // Without a GLSL line the effect file is its own source.
    std::string self = Write("self.fx", std::string("Set gain 2\n") + kProgram);
    // A null manager is accepted here.
    EXPECT_GT(m_mgr.m_effects.LoadEffect(self.c_str(), nullptr), 0);

    std::string glsl = Write("p.glsl", kProgram);
    Records().clear();
    int id = m_mgr.m_effects.LoadProgramFile(glsl.c_str());
    EXPECT_GT(id, 0);
    // The streamed message is evaluated only when the check fails, which is when Records() has an
    // element.
    EXPECT_TRUE(Records().empty()) << Records()[0].text; // a first load is no error
    EXPECT_EQ(m_mgr.m_effects.LoadProgramFile(glsl.c_str()), id);
    // HasProgram returns the id itself when it is known and 0 otherwise.
    EXPECT_EQ(m_mgr.m_effects.HasProgram(id), id);
    EXPECT_EQ(m_mgr.m_effects.HasProgram(id + 7), 0);

    EXPECT_EQ(m_mgr.m_effects.LoadEffect((m_dir + "/none.fx").c_str(), nullptr), 0);
    // A failed load leaves nothing registered under the name.
    EXPECT_EQ(m_mgr.m_effects.FindEffect("none.fx"), nullptr);
    EXPECT_TRUE(Logged("none.fx not found"));

    // A source that fails still makes an effect, with no program to bind.
    std::string bad = Write("bad.fx", "GLSL " + m_dir + "/missing.glsl\nSet gain 1\n");
    EXPECT_EQ(m_mgr.m_effects.LoadEffect(bad.c_str(), nullptr), 0);
    // A program source that fails must leave no GL error pending for later calls.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
