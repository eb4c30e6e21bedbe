// GLRDev: material shaders drawn pass by pass. A shader may load its own
// matrices; every pass sets textures, texture transforms and generation,
// alpha test, blending, depth, culling, polygon mode, material and GLSL
// program, draws, and then undoes what it set. Also the fog and light
// records of the material subsystem.
#include "engine/render/GLRDev.h"

#include "engine/material/Effect.h"
#include "engine/material/Shader.h"
#include "engine/mesh/Mesh.h"
#include "engine/render/GLMesh.h"
#include "engine/render/GLShader.h"

namespace
{
// Matrix request bits of a shader and the slot each fills.
struct defMatrixRequest
{
    // Bit tested in the shader's m_matrixRequest.
    uint32_t bit;
    NQMATRIX (nqRDevBase::*get)();
    // Index in the shader's m_matrices that receives the matrix. These numbers match the matrix
    // kinds of SetProgramAutoParam.
    int entry;
};
// Bits and slots follow different orders: bit 0x2 fills slot 3 with world-view, while bit 0x4
// fills slot 2 with projection.
const defMatrixRequest s_requests[] = {
    {0x1, &nqRDevBase::GetWorld, 1},
    {0x2, &nqRDevBase::GetWorldView, 3},
    {0x4, &nqRDevBase::GetProjection, 2},
    {0x8, &nqRDevBase::GetView, 4},
    {0x10, &nqRDevBase::GetInvWorld, 5},
    {0x20, &nqRDevBase::GetInvWorldT, 6},
    {0x40, &nqRDevBase::GetInvWorldView, 7},
    {0x80, &nqRDevBase::GetInvWorldViewT, 8},
    {0x100, &nqRDevBase::GetWorldViewProj, 9},
    {0x200, &nqRDevBase::GetInvWorldViewProj, 10},
    {0x400, &nqRDevBase::GetInvWorldViewProjT, 11},
    {0x800, &nqRDevBase::GetViewProj, 12},
    {0x1000, &nqRDevBase::GetInvView, 13},
    {0x2000, &nqRDevBase::GetInvViewT, 14},
    {0x4000, &nqRDevBase::GetInvViewProj, 15},
    {0x8000, &nqRDevBase::GetInvViewProjT, 16},
    {0x10000, &nqRDevBase::GetInvProj, 17},
    {0x20000, &nqRDevBase::GetInvProjT, 18},
};

int Handle(const defTex* tex)
{
    // A missing texture gives 0, the same value EndPass passes to SetTexture to clear a unit.
    return tex ? tex->m_handle : 0;
}
} // namespace

// ---- [SECTION] shader matrices -----------------------------------------------------

void GLRDev::UpdateShaderMatrices(nqShader* shader)
{
    if (!shader) return;
    // Only requested matrices are written, and only into slots the list already has; the list is
    // never grown here.
    uint32_t request = shader->m_matrixRequest;
    for (const defMatrixRequest& r : s_requests)
        if ((request & r.bit) && r.entry < shader->m_matrices.Num())
            shader->m_matrices[r.entry] = (this->*r.get)();
    // Fog is copied into the shader every time, whatever bits are requested, from m_fog as SetFog
    // last stored it.
    nqFog& fog = shader->m_fog;
    fog.m_enabled = m_fog.enabled ? 1 : 0;
    fog.m_start = m_fog.start;
    fog.m_end = m_fog.end;
    fog.m_density = m_fog.density;
    fog.m_colour = m_fog.colour;
    fog.m_mode = m_fog.mode;
}

void GLRDev::BeginShader(nqShader* shader)
{
    FlushText(); // pending text goes out under the state it was queued with
    // The shader's own matrices replace the device's: projection from slot 2, world from slot 1
    // combined with the device view, or view from slot 4 combined with the device world. If bits
    // 0x1 and 0x8 are both set, the second load replaces the first.
    uint32_t request = shader->m_matrixRequest;
    const nq::List<NQMATRIX>& slots = shader->m_matrices;
    if ((request & 0x4) && slots.Num() > 2)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(slots[2].m);
        glMatrixMode(GL_MODELVIEW);
        // BeginShader can only clear m_affine: any loaded matrix that nqKeepsW rejects sets it
        // false, and only EndShader sets it again.
        m_affine = m_affine && nqKeepsW(slots[2]);
    }
    if ((request & 0x1) && slots.Num() > 1)
    {
        NQMATRIX mv = Multiply(slots[1], m_view);
        glLoadMatrixf(mv.m);
        m_affine = m_affine && nqKeepsW(mv);
    }
    if ((request & 0x8) && slots.Num() > 4)
    {
        NQMATRIX mv = Multiply(m_world, slots[4]);
        glLoadMatrixf(mv.m);
        m_affine = m_affine && nqKeepsW(mv);
    }
    // The shader's material is set here, before any pass, so a pass with NQ_PASS_MATERIAL
    // overrides it in ApplyPass.
    SetMaterial(0, shader->m_ambient, shader->m_diffuse, shader->m_specular, shader->m_emission,
                shader->m_shininess);
}

void GLRDev::EndShader(nqShader* shader)
{
    FlushText();
    // The same request bits choose what is undone. The model-view comes back from the device's
    // GetWorldView, not from the shader's slots.
    if (shader->m_matrixRequest & 0x4) SetProjection(m_projection);
    if (shader->m_matrixRequest & (0x1 | 0x8))
    {
        NQMATRIX wv = GetWorldView();
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(wv.m);
    }
    m_affine = m_affineProjection && m_affineModelView; // the device's own matrices again
}

// ---- [SECTION] passes ---------------------------------------------------------------

void GLRDev::ApplyPassTexture(int texture, nqShaderPass* pass, int unit)
{
    // ResetPassTexture undoes this with the same pass and unit, and it tests the same flags.
    SetTexture(texture, unit);
    uint32_t f = pass->m_flags;
    // An address mode of 0 or below leaves the unit's addressing alone, and ResetPassTexture then
    // skips it too.
    if (pass->m_address > 0) SetTextureAddress(pass->m_address, unit);
    if (f & NQ_PASS_TCMOD) SetTexMatrix(pass->m_texMatrix, unit);
    if (f & NQ_PASS_TCGEN)
    {
        // A tcGen value outside 1 to 4 sets no generation, yet ResetPassTexture still calls
        // DisableTexGen because it only checks the flag.
        switch (pass->m_tcGen)
        {
        case 1: TexGenReflectionAlt(); break;
        case 2: TexGenSphere(); break;
        case 3: TexGenReflection(); break;
        case 4: TexGenEyeView(); break;
        default: break;
        }
    }
    // Any non-identity colour generator turns lighting off (when the device uses lighting) so that
    // the flat SetColor colour shows. ResetPassTexture restores white and lighting.
    if (pass->m_rgbGen != NQ_RGBGEN_IDENTITY)
    {
        if (m_flags & NQ_GLDEV_LIGHTING) glDisable(GL_LIGHTING);
        bool generated = pass->m_rgbGen == NQ_RGBGEN_WAVE || pass->m_rgbGen == NQ_RGBGEN_RGB;
        SetColor(generated ? pass->m_genColour : pass->m_waveColour);
    }
}

void GLRDev::ResetPassTexture(int texture, nqShaderPass* pass, int unit)
{
    SetTexture(0, unit);
    uint32_t f = pass->m_flags;
    // Addressing goes back to wrap, not to whatever mode the unit had before the pass.
    if (pass->m_address > 0) SetTextureAddress(NQ_ADDRESS_WRAP, unit);
    if (f & NQ_PASS_TCMOD) ResetTexMatrix(unit);
    if (f & NQ_PASS_TCGEN) DisableTexGen();
    if (pass->m_rgbGen != NQ_RGBGEN_IDENTITY)
    {
        SetColor(0xFFFFFFFF);
        if (m_flags & NQ_GLDEV_LIGHTING) glEnable(GL_LIGHTING);
    }
}

void GLRDev::ApplyPass(nqShader* shader, nqShaderPass* pass)
{
    FlushText();
    // stages counts the fixed texture units the pass fills, 0 to 2. It becomes the program's first
    // free unit for SetProgramTexture.
    int stages = 0;
    uint32_t f = pass->m_flags;
    if (pass->m_mainMap)
    {
        ApplyPassTexture(Handle(pass->m_mainMap), pass, 0);
        stages = 1;
    }
    if (pass->m_lightMap)
    {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        SetTexture(Handle(pass->m_lightMap), 1);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // Unit 0 is left active, so later texture calls in this pass address the main map's unit.
        SetActiveTexture(0);
        stages++;
    }
    if (f & NQ_PASS_ALPHATEST) SetAlphaFunc(pass->m_alphaFunc, pass->m_alphaRef);
    if (f & NQ_PASS_BLEND)
    {
        // Blending ONE with ZERO writes the source unchanged, so blending is simply turned off
        // instead.
        if (pass->m_blendSrc == NQ_BLEND_ONE && pass->m_blendDst == NQ_BLEND_ZERO) EnableBlend(false);
        else SetBlendFunc(pass->m_blendSrc, pass->m_blendDst);
    }
    // With an explicit depth function, depth writes are left as they are. Otherwise writes are on
    // only when DEPTHWRITE_ON is set and DEPTHWRITE_OFF is not, so a pass with neither flag draws
    // without writing depth.
    if (f & NQ_PASS_DEPTHFUNC) SetDepthFunc(pass->m_depthFunc);
    else EnableDepthWrite(!(f & NQ_PASS_DEPTHWRITE_OFF) && (f & NQ_PASS_DEPTHWRITE_ON));
    if (f & NQ_PASS_DEPTHBIAS) glPixelTransferf(GL_DEPTH_BIAS, pass->m_depthBias);
    // The shader's NOCULL flag outranks the pass's cull flags, and a pass with no cull flag draws
    // with culling off.
    if (shader && (shader->m_flags & NQ_SHADER_NOCULL)) SetCullMode(NQ_CULL_NONE);
    else if (f & NQ_PASS_CULL_BACK) SetCullMode(NQ_CULL_BACK);
    else if (f & NQ_PASS_CULL_FRONT) SetCullMode(NQ_CULL_FRONT);
    else SetCullMode(NQ_CULL_NONE);
    if (f & NQ_PASS_POLYMODE) SetFillMode(pass->m_polyMode);
    if (f & NQ_PASS_MATERIAL)
        SetMaterial(0, pass->m_ambient, pass->m_diffuse, pass->m_specular, pass->m_emission, pass->m_shininess);
    // Ids come from scripts: only a live program is used.
    if (GLShader* program = GetProgram(pass->m_program))
    {
        // m_time is set before the program is used, so a kind-46 auto parameter set after this
        // sees this pass's time.
        m_time = pass->m_time;
        program->m_unit = stages;
        program->Use();
        ClipForProgram(true);
        if (pass->m_effect) pass->m_effect->Bind();
    }
}

void GLRDev::EndPass(nqShaderPass* pass)
{
    FlushText();
    uint32_t f = pass->m_flags;
    if (GLShader* program = GetProgram(pass->m_program))
    {
        // Units up to the program's m_unit, as SetProgramTexture left it, are cleared, with a cap
        // of 8.
        for (int u = 0; u < program->m_unit && u < 8; u++)
            SetTexture(0, u);
        program->Stop();
        ClipForProgram(false);
    }
    if (pass->m_mainMap) ResetPassTexture(Handle(pass->m_mainMap), pass, 0);
    if (pass->m_lightMap) SetTexture(0, 1);
    nqClientActiveTexture(GL_TEXTURE0);
    SetActiveTexture(0);
    if (f & NQ_PASS_ALPHATEST) EnableAlphaTest(false);
    if (f & NQ_PASS_BLEND) EnableBlend(false);
    // GL_LEQUAL is set here, not the function that was current before the pass.
    if (f & NQ_PASS_DEPTHFUNC) glDepthFunc(GL_LEQUAL);
    else if (f & NQ_PASS_DEPTHWRITE_OFF) EnableDepthWrite(true);
    if (f & NQ_PASS_DEPTHBIAS) glPixelTransferf(GL_DEPTH_BIAS, 0.0f);
    if (f & NQ_PASS_POLYMODE) SetFillMode(NQ_FILL_SOLID);
}

// ---- [SECTION] drawing through shaders ------------------------------------------------

void GLRDev::DrawMeshShader(nqMesh* mesh, nqShader* shader)
{
    FlushText();
    // A null mesh or shader, a NODRAW shader, or a mesh without a current buffer draws nothing.
    if (!mesh || !shader || (shader->m_flags & NQ_SHADER_NODRAW)) return;
    nqMeshBase* buffer = mesh->m_current;
    if (!buffer) return;
    // Buffers the device owns go through DrawMeshBufferShader, which binds its own arrays; any
    // other buffer is fed through client arrays.
    if (AsDeviceMesh(buffer))
    {
        DrawMeshBufferShader(buffer, shader);
        return;
    }
    SetMeshArrays(buffer);
    BeginShader(shader);
    // Each pass draws the whole mesh once, between its ApplyPass and EndPass.
    for (int i = 0; i < shader->m_passes.Num(); i++)
    {
        ApplyPass(shader, shader->m_passes[i]);
        DrawMeshIndices(buffer);
        EndPass(shader->m_passes[i]);
    }
    EndShader(shader);
    DisableClientArrays();
}

void GLRDev::DrawMeshBufferShader(nqMeshBase* buffer, nqShader* shader)
{
    FlushText();
    GLMesh* mesh = AsDeviceMesh(buffer);
    if (!mesh || !shader) return;
    mesh->BindArrays();
    BeginShader(shader);
    for (int i = 0; i < shader->m_passes.Num(); i++)
    {
        ApplyPass(shader, shader->m_passes[i]);
        mesh->DrawElements();
        EndPass(shader->m_passes[i]);
    }
    EndShader(shader);
    DisableClientArrays();
    // Clearing the buffer bindings makes later client-array pointers refer to memory again instead
    // of offsets into this mesh's buffers.
    if (g_glBindBuffer)
    {
        g_glBindBuffer(GL_ARRAY_BUFFER, 0);
        g_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

void GLRDev::DrawRectShader(float x0, float y0, float x1, float y1, nqShader* shader)
{
    FlushText();
    if (!shader || (shader->m_flags & NQ_SHADER_NODRAW)) return;
    // The corners run around the rectangle, so the four-index fan covers it with two triangles at
    // z = 0.
    const float pos[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int v = 0; v < 4; v++)
    {
        s_quad[v].pos[0] = pos[v][0];
        s_quad[v].pos[1] = pos[v][1];
        s_quad[v].pos[2] = 0.0f;
    }
    BeginShader(shader);
    for (int i = 0; i < shader->m_passes.Num(); i++)
    {
        ApplyPass(shader, shader->m_passes[i]);
        DrawFan(s_quadIndices, 4);
        EndPass(shader->m_passes[i]);
    }
    EndShader(shader);
}

// ---- [SECTION] fog and lights -----------------------------------------------------------

void GLRDev::SetFog(const nqFog* fog)
{
    if (!fog) return;
    m_fog.enabled = fog->m_enabled != 0;
    m_fog.start = fog->m_start;
    m_fog.end = fog->m_end;
    m_fog.density = fog->m_density;
    m_fog.colour = fog->m_colour;
    m_fog.mode = fog->m_mode;
    const GLint modes[4] = {GL_LINEAR, GL_EXP, GL_EXP2, GL_LINEAR};
    // Modes 1 to 3 index the table directly. Any other mode, 0 included, uses the last entry,
    // GL_LINEAR.
    glFogi(GL_FOG_MODE, modes[(fog->m_mode >= 1 && fog->m_mode <= 3) ? fog->m_mode : 3]);
    glFogf(GL_FOG_START, fog->m_start);
    glFogf(GL_FOG_END, fog->m_end);
    glFogf(GL_FOG_DENSITY, fog->m_density);
    SetFogColor(fog->m_colour);
    // Fog is switched on or off last, after all of its parameters are in place.
    EnableFog(m_fog.enabled);
}

void GLRDev::SetVLight(int index, const nqVLight* light)
{
    if (!light) return;
    float position[4];
    if (light->m_type == 3)
    {
        // A directional light shines along its direction: OpenGL wants the
        // direction towards the light, with w = 0.
        for (int i = 0; i < 3; i++)
            position[i] = -light->m_direction[i];
        position[3] = 0.0f;
    }
    else
    {
        // Every other type copies all four position values, so w comes from the light record.
        for (int i = 0; i < 4; i++)
            position[i] = light->m_position[i];
    }
    SetLight(index, light->m_ambient, light->m_diffuse, position);
    GLenum l = LightEnum(index);
    glLightfv(l, GL_SPECULAR, light->m_specular);
    // All three zero would divide by zero: that light is unattenuated.
    const float* a = light->m_attenuation;
    glLightf(l, GL_CONSTANT_ATTENUATION, (a[0] == 0 && a[1] == 0 && a[2] == 0) ? 1.0f : a[0]);
    glLightf(l, GL_LINEAR_ATTENUATION, light->m_attenuation[1]);
    glLightf(l, GL_QUADRATIC_ATTENUATION, light->m_attenuation[2]);
    // Only type 2 gets a cone. Every other type gets a cutoff of 180, which OpenGL treats as no
    // spot.
    if (light->m_type == 2)
    {
        glLightfv(l, GL_SPOT_DIRECTION, light->m_direction);
        // An m_phi of 1.0 gives a cutoff of about 28.6 degrees.
        glLightf(l, GL_SPOT_CUTOFF, light->m_phi * 28.647890f); // half the cone, in degrees
        glLightf(l, GL_SPOT_EXPONENT, light->m_falloff);
    }
    else
        glLightf(l, GL_SPOT_CUTOFF, 180.0f);
}
