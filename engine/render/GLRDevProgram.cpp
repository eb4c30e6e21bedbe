// GLRDev: the program table (GLSL programs by id) and the parameters a
// material pass hands its program.
#include "engine/render/GLRDev.h"

#include "engine/render/GLShader.h"

// The program table: ids are indices, freed ids are reused last-released-
// first. Material shaders are drawn in GLRDevShader.cpp.

GLShader* GLRDev::GetProgram(int program)
{
    // Ids come from scripts too: anything but a live entry is no program.
    return (program > 0 && program < m_programs.Num()) ? m_programs[program] : nullptr;
}

// Returns 0 when the file fails to load. Otherwise it reuses the id released last, or appends a
// new one. For example, with ids 1 to 3 live, releasing 2 and then creating a program hands out 2
// again.
int GLRDev::CreateProgram(const char* fileName)
{
    // Filling slot 0 with null on the first call means the failure value 0 never names a real
    // program, and GetProgram's program > 0 test never skips a live entry.
    if (m_programs.Num() == 0) m_programs.Add(nullptr); // id 0 is never handed out
    GLShader* shader = new GLShader();
    // A shader that fails to load is deleted here, so the table only ever holds loaded programs
    // and no id is used up.
    if (!shader->Load(fileName))
    {
        delete shader;
        return 0;
    }
    int id;
    if (m_freePrograms.Num() > 0)
    {
        // Takes the id pushed last, and the Resize drops it from the free list.
        id = m_freePrograms[m_freePrograms.Num() - 1];
        m_freePrograms.Resize(m_freePrograms.Num() - 1);
        m_programs[id] = shader;
    }
    else
    {
        // With no free id, the new id is the current table length, which is the index Add gives
        // the shader.
        id = m_programs.Num();
        m_programs.Add(shader);
    }
    return id;
}

void GLRDev::ReleaseProgram(int program)
{
    // A free id stays free once: pushing it again would let two programs share it.
    GLShader* shader = GetProgram(program);
    // A released slot holds null, so GetProgram finds nothing and a second release of the same id
    // returns here without queuing it again.
    if (!shader) return;
    delete shader;
    // The slot is nulled rather than removed, so every other id keeps its index.
    m_programs[program] = nullptr;
    m_freePrograms.Add(program);
}

// Size is a byte count. It becomes an element count through the element's byte size: 4 per int or
// float, 16 per vec4, 64 per matrix. Exactly one element goes to the scalar setter and any other
// count to the array setter. For example, a type-8 parameter of 12 bytes sets a 3-element int
// array.
void GLRDev::SetProgramParam(int program, const defProgramParam* param)
{
    GLShader* s = GetProgram(program);
    // A missing program, parameter or data, or a size of zero or less, sets nothing.
    if (!s || !param || !param->data || param->size <= 0) return;
    const char* name = param->name;
    switch (param->type)
    {
    case 8:
        if (param->size / 4 == 1) s->SetInt(name, *(const int*)param->data);
        else s->SetIntArray(name, (const int*)param->data, param->size / 4);
        break;
    case 10:
        if (param->size / 4 == 1) s->SetFloat(name, *(const float*)param->data);
        else s->SetFloatArray(name, (const float*)param->data, param->size / 4);
        break;
    case 35:
        if (param->size / 16 == 1) s->SetVec4(name, (const float*)param->data);
        else s->SetVec4Array(name, (const float*)param->data, param->size / 16);
        break;
    case 38:
        if (param->size / 64 == 1) s->SetMatrix(name, (const float*)param->data);
        else s->SetMatrixArray(name, (const float*)param->data, param->size / 64);
        break;
    // Any other type code sets nothing.
    default: break;
    }
}

namespace
{
// Light 0 and the front material as OpenGL holds them (the values last set).
void MaterialVec(GLenum which, float out[4])
{
    glGetMaterialfv(GL_FRONT, which, out);
}
void LightVec(GLenum which, float out[4])
{
    glGetLightfv(GL_LIGHT0, which, out);
}
} // namespace

// Kinds 1 to 19 only pick a matrix and fall through to the single SetMatrix after the switch.
// Every other handled kind sets its own uniform and returns early, so that SetMatrix is skipped.
void GLRDev::SetProgramAutoParam(int program, const defProgramAutoParam* param)
{
    GLShader* s = GetProgram(program);
    if (!s || !param) return;
    const char* name = param->name;
    int kind = param->kind;
    NQMATRIX m;
    float v[4] = {0, 0, 0, 0};
    switch (kind)
    {
    case 1: m = GetWorld(); break;
    case 2: m = GetProjection(); break;
    case 3: m = GetWorldView(); break;
    case 4: m = GetView(); break;
    case 5: m = GetInvWorld(); break;
    case 6: m = GetInvWorldT(); break;
    case 7: m = GetInvWorldView(); break;
    case 8: m = GetInvWorldViewT(); break;
    case 9: m = GetWorldViewProj(); break;
    case 10: m = GetInvWorldViewProj(); break;
    case 11: m = GetInvWorldViewProjT(); break;
    case 12: m = GetViewProj(); break;
    case 13: m = GetInvView(); break;
    case 14: m = GetInvViewT(); break;
    case 15: m = GetInvViewProj(); break;
    case 16: m = GetInvViewProjT(); break;
    case 17: m = GetInvProj(); break;
    case 18: m = GetInvProjT(); break;
    case 19: m = GetTexMatrix(0); break;
    case 20: MaterialVec(GL_AMBIENT, v); s->SetVec4(name, v); return;
    case 21: MaterialVec(GL_DIFFUSE, v); s->SetVec4(name, v); return;
    case 22: MaterialVec(GL_SPECULAR, v); s->SetVec4(name, v); return;
    case 23: MaterialVec(GL_EMISSION, v); s->SetVec4(name, v); return;
    // Shininess is one value: it is read into v[0] and sent as a float.
    case 24: MaterialVec(GL_SHININESS, v); s->SetFloat(name, v[0]); return;
    case 25: LightVec(GL_POSITION, v); s->SetVec4(name, v); return;
    case 26: glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, v); s->SetVec4(name, v); return;
    case 27: LightVec(GL_DIFFUSE, v); s->SetVec4(name, v); return;
    case 28: LightVec(GL_AMBIENT, v); s->SetVec4(name, v); return;
    // Fog values come from m_fog, as SetFog last cached them.
    case 41: s->SetFloat(name, m_fog.start); return;
    case 42: s->SetFloat(name, m_fog.end); return;
    case 43: s->SetFloat(name, m_fog.density); return;
    case 44: nqColorFloats(m_fog.colour, v); s->SetVec4(name, v); return;
    case 45:
        m = GetInvView();
        // Elements 12 to 15 of the inverse view are its translation column, so the camera's world
        // position goes out as a vec4.
        s->SetVec4(name, m.m + 12);
        return;
    case 46: s->SetFloat(name, m_time); return;
    case 47: s->SetInt(name, m_width); return;
    case 48: s->SetInt(name, m_height); return;
    default:
        // Kinds 29 to 38 point the sampler at unit kind - 29: 29 is unit 0 and 38 is unit 9. Other
        // unknown kinds set nothing.
        if (kind >= 29 && kind <= 38) s->SetSampler(name, kind - 29);
        return;
    }
    s->SetMatrix(name, m.m);
}

// Only one level is saved, so a second push before a pop overwrites the program the first push
// remembered.
void GLRDev::PushProgram(int program)
{
    // Queued text is drawn before the program changes, so it is not drawn through this program.
    FlushText();
    if (!g_glUseProgram) return;
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    m_savedProgram = current;
    GLShader* s = GetProgram(program);
    // An id with no live program selects program 0, the fixed-function pipeline.
    g_glUseProgram(s ? s->m_program : 0);
}

void GLRDev::PopProgram()
{
    if (g_glUseProgram) g_glUseProgram((GLuint)m_savedProgram);
    // After a pop the saved value is 0, so an unmatched second pop also selects program 0.
    m_savedProgram = 0;
}

// Each call takes the program's next texture unit. ApplyPass starts m_unit after the pass's own
// stages, so with a main map and a light map the first call binds unit 2.
void GLRDev::SetProgramTexture(int program, const char* name, int texture)
{
    GLShader* s = GetProgram(program);
    if (!s) return;
    SetTexture(texture, s->m_unit);
    s->SetSampler(name, s->m_unit);
    s->m_unit++;
}
GLShader* GLRDev::NewProgramObject() { return new GLShader(); }

void GLRDev::SetShaderState(bool on)
{
    // Only the NQ_GLDEV_STATE bit in m_flags changes here; no GL state is touched.
    if (on) m_flags |= NQ_GLDEV_STATE;
    else m_flags &= ~NQ_GLDEV_STATE;
}

