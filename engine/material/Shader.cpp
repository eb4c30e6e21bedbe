// Shaders and passes: per-frame evaluation (time, colour waves, texture
// matrix, animated textures), fog and light records.
#include "engine/material/Shader.h"

#include <cmath>
#include <cstdlib>

#include "engine/app/IFace.h"
#include "engine/material/ShaderMgr.h"
#include "engine/render/RDevBase.h"

namespace
{
const float kTwoPi = 6.2831855f;
const float kPi = 3.1415927f;

// ---- [SECTION] colour waves ------------------------------------------------
// Each advances the phase and writes the generated colour from the value.
void WriteColour(nqShaderPass* p, float v)
{
    // Each of the four bytes of m_waveColour is scaled by v on its own: with v 0.5 a byte of 200
    // becomes 100, and 255 stays 255 only when v is 1.
    uint32_t out = 0;
    for (int i = 0; i < 4; i++)
    {
        float x = v * (float)((p->m_waveColour >> (8 * i)) & 0xFF);
        int byte = !(x > 0.0f) ? 0 : x >= 255.0f ? 255 : (int)x; // NaN gives 0
        out |= (uint32_t)byte << (8 * i);
    }
    p->m_genColour = out;
}

float Advance(nqShaderPass* p, float dt)
{
    p->m_phase += p->m_waveFreq * dt;
    // Only one cycle is taken off, so a step longer than 2π leaves the stored phase above 2π; the
    // fmod still keeps the returned value in [0, 2π).
    if (p->m_phase > kTwoPi) p->m_phase -= kTwoPi;
    return std::fmod(p->m_phase, kTwoPi);
}

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

void WaveSin(nqShaderPass* p, float dt)
{
    Advance(p, dt);
    // The sine reads m_phase itself, which needs no wrapping since sin repeats every 2π.
    WriteColour(p, Clamp01(p->m_waveBase + p->m_waveAmp * std::sin(p->m_phase)));
}
void WaveTriangle(nqShaderPass* p, float dt)
{
    float x = Advance(p, dt);
    // The shape is +1 at x 0, −1 at π and +1 again at 2π; at x π/2 it is 2·(π/2)/π − 1 = 0, so the
    // colour is m_waveBase there.
    WriteColour(p, Clamp01(p->m_waveBase + p->m_waveAmp * (2.0f * std::fabs(x - kPi) / kPi - 1.0f)));
}
void WaveSquare(nqShaderPass* p, float dt)
{
    float x = Advance(p, dt);
    WriteColour(p, Clamp01(p->m_waveBase + p->m_waveAmp * (x < kPi ? 1.0f : -1.0f)));
}
void WaveSaw(nqShaderPass* p, float dt)
{
    float x = Advance(p, dt);
    // Rises from −1 at x 0 to almost +1 just before 2π; WaveInvSaw below is the same ramp falling.
    WriteColour(p, Clamp01(p->m_waveBase + p->m_waveAmp * (x / kPi - 1.0f)));
}
void WaveInvSaw(nqShaderPass* p, float dt)
{
    float x = Advance(p, dt);
    WriteColour(p, Clamp01(p->m_waveBase + p->m_waveAmp * (1.0f - x / kPi)));
}
void WaveNoise(nqShaderPass* p, float dt)
{
    Advance(p, dt);
    // r lies in 0..32765, so the factor runs from −1 up to just under +1.
    int r = rand() % 32766;
    WriteColour(p, Clamp01(p->m_waveBase + p->m_waveAmp * (r * 2.0f / 32767.0f - 1.0f)));
}
// Base, amplitude and phase are the rise, hold and fall durations; the
// phase is the time into the cycle. As every form, the phase first moves
// on by the frequency, then by the time itself.
void WaveProgram(nqShaderPass* p, float dt)
{
    Advance(p, dt);
    float rise = p->m_waveBase, hold = p->m_waveAmp, fall = p->m_wavePhase;
    float total = rise + hold + fall;
    // Example: rise 1, hold 2, fall 1 give total 4; a phase plus dt of 5.5 gives c 1.5, inside the
    // hold, so v is 1; c 3.5 falls, v = 1 − (3.5 − 3)/1 = 0.5. The phase written by Advance is
    // replaced by c.
    float c = total > 0.0f ? std::fmod(p->m_phase + dt, total) : 0.0f;
    if (!(c >= 0.0f)) c = 0.0f; // a negative time or NaN restarts the cycle
    p->m_phase = c;
    float v = 1.0f;
    if (rise > 0.0f && c < rise) v = c / rise;
    else if (fall > 0.0f && c >= rise + hold) v = 1.0f - (c - rise - hold) / fall;
    WriteColour(p, v);
}

// Indexed by the NQ_WAVE_* values, so the order here must follow that enum; SetWave reads this
// table.
const nqWaveFunc s_waves[NQ_WAVE_COUNT] = {WaveSin, WaveTriangle, WaveSquare, WaveSaw,
                                            WaveInvSaw, WaveNoise, WaveProgram};

// M := M x diag(sx, sy, 1)
void ScaleColumns(NQMATRIX& m, float sx, float sy)
{
    // Row 3 (m[12], m[13]) is scaled too, so the −0.5 shift set by BuildTexMatrix is scaled with
    // it and the scale acts about the texture centre.
    for (int r = 0; r < 4; r++)
    {
        m.m[4 * r] *= sx;
        m.m[4 * r + 1] *= sy;
    }
}
} // namespace

uint8_t nqUnitByte(float v)
{
    // Example: 0.5 gives 127 (127.5 truncated), 1.2 gives 255.
    if (!(v > 0.0f)) return 0; // negative or NaN
    if (v >= 1.0f) return 255;
    return (uint8_t)(int)(v * 255.0f);
}

// ---- [SECTION] fog and lights ------------------------------------------------

void nqFog::Apply()
{
    if (!g_device) return;
    // A disabled fog switches device fog off rather than leaving the last shader's fog on.
    if (m_enabled) g_device->SetFog(this);
    else g_device->EnableFog(false);
}

void nqVLight::MakePoint(const float* position)
{
    m_type = 1;
    for (int i = 0; i < 3; i++)
        m_position[i] = position[i];
    // The fourth component is set to 1 whatever it held before.
    m_position[3] = 1.0f;
}

void nqVLight::MakeSpot(const float* position, const float* direction)
{
    // MakePoint sets the position first; the type is then overwritten with the spot type.
    MakePoint(position);
    m_type = 2;
    for (int i = 0; i < 3; i++)
        m_direction[i] = direction[i];
}

void nqVLight::MakeDirectional(const float* direction)
{
    // m_position is left as it was; only the type and direction change.
    m_type = 3;
    for (int i = 0; i < 3; i++)
        m_direction[i] = direction[i];
}

void nqVLight::Apply(int index)
{
    if (g_device) g_device->SetVLight(index, this);
}

void nqVLight::Disable(int index)
{
    if (g_device) g_device->DisableLight(index);
}

void nqVLight::EnableLighting(bool on)
{
    if (g_device) g_device->EnableLighting(on);
}

// ---- [SECTION] passes --------------------------------------------------------

nqShaderPass::~nqShaderPass()
{
    // m_mainMap, m_lightMap, m_bumpMap and m_specularMap point into these lists, so deleting the
    // lists frees them too.
    m_frames.DeleteAll();
    m_textures.DeleteAll();
}

defTex* nqShaderPass::AddTexture(const char* name, uint32_t kind)
{
    defTex* t = new defTex;
    t->m_name.Set(name);
    // Load flags are copied when the map is named, so a later "Mipmap" or "Compress" line changes
    // only maps named after it.
    t->m_flags = m_loadFlags | kind;
    m_textures.Add(t);
    return t;
}

void nqShaderPass::SetWave(int form)
{
    // Out-of-range forms give no wave, and Update then leaves m_genColour at its last value.
    m_wave = (form >= 0 && form < NQ_WAVE_COUNT) ? s_waves[form] : nullptr;
}

void nqShaderPass::BuildTexMatrix()
{
    NQMATRIX m;
    // Shifting by −0.5 moves the texture centre to the origin so rotation and scale act about
    // (0.5, 0.5); the shift is undone at the end.
    m.m[12] = -0.5f;
    m.m[13] = -0.5f;
    float t = m_time;
    for (int i = 0; i < m_tcMods.Num(); i++)
    {
        const defTCMod& mod = m_tcMods[i];
        // Missing parameters read as 0, so a short line still yields a defined matrix.
        float p0 = mod.Param(0), p1 = mod.Param(1), p2 = mod.Param(2), p3 = mod.Param(3), p4 = mod.Param(4);
        switch (mod.m_kind)
        {
        case NQ_TCMOD_SCALE: ScaleColumns(m, p0, p1); break;
        case NQ_TCMOD_ROTATE:
        {
            // The angle is p0 times the pass time, so p0 is radians per unit of time; a is
            // absolute, not a step per frame.
            float a = p0 * t, c = std::cos(a), s = std::sin(a);
            NQMATRIX r;
            r.m[0] = c;
            r.m[1] = s;
            r.m[4] = -s;
            r.m[5] = c;
            m = Multiply(m, r);
            break;
        }
        case NQ_TCMOD_SCROLL:
            // The offset grows from the absolute pass time, so scroll speed p0 1 moves the texture
            // 2 units by time 2.
            m.m[12] += p0 * t;
            m.m[13] += p1 * t;
            break;
        case NQ_TCMOD_STRETCH:
        {
            float c = std::sin(p0 * t);
            // Example: p0 1, p1 1, p3 0.5 at a time where the sine is 1 gives an x scale of 1 +
            // 0.5 = 1.5.
            ScaleColumns(m, p1 + c * p3, p2 + c * p4);
            break;
        }
        case NQ_TCMOD_TRANSFORM:
        {
            float e = std::sin(p0 * t);
            m.m[12] += e * p1 * p2;
            m.m[13] += e * p1 * p3;
            break;
        }
        case NQ_TCMOD_TURB:
        {
            float a = p3 * t;
            // With p4 0 both scales are exactly 1, so the modifier has no effect.
            ScaleColumns(m, p4 * (p0 + p1 * std::sin(a)) + 1.0f, p4 * (p0 + p1 * std::sin(a + p2)) + 1.0f);
            break;
        }
        case NQ_TCMOD_GROW:
        {
            // Example: p0 0, p1 2, p2 1 at time 0.5 gives fmod 0.5 and d = 0 + 2 − 0.5 + 1 = 2.5,
            // shrinking towards 1 + p0 as the time nears each multiple of p1/p2.
            float d = p0 + p1 - std::fmod(p2 * t, p1) + 1.0f;
            ScaleColumns(m, d, d);
            break;
        }
        default: break; // "Camera" and unknown kinds
        }
    }
    m.m[12] += 0.5f;
    m.m[13] += 0.5f;
    // The matrix is rebuilt from scratch each call, so nothing accumulates between frames.
    m_texMatrix = m;
}

void nqShaderPass::Update(float dt, nqShader* shader)
{
    // Only the modifiers use the scaled pass time; the colour wave and animation below use the raw
    // dt.
    m_time += m_timeScale * dt;
    if (m_rgbGen == NQ_RGBGEN_WAVE && m_wave) m_wave(this, dt);
    if (m_flags & NQ_PASS_TCMOD)
    {
        BuildTexMatrix();
        // The shader's constructor sizes m_matrices to 5, so this copy happens only once that list
        // has 20 or more slots.
        if (shader && shader->m_matrices.Num() >= 20) shader->m_matrices[19] = m_texMatrix;
    }
    int count = m_frames.Num();
    if ((m_flags & NQ_PASS_ANIMMAP) && count > 0)
    {
        m_animTime += dt * m_fps;
        int frame = 0;
        // Example: 4 frames at 10 fps, time 3.8 plus 0.5 reaches 4.3, past the end, so the frame
        // is 4 % 4 = 0 and the time restarts at 0, dropping the 0.3.
        if (!(m_animTime >= 0.0f))
            m_animTime = 0.0f; // negative (or NaN): back to the first frame
        else if (m_animTime < (float)count)
            frame = (int)m_animTime;
        else
        {
            // Past the end: the time restarts, the frame wraps.
            frame = m_animTime < 2147483520.0f ? (int)m_animTime % count : 0;
            m_animTime = 0.0f;
        }
        // m_texture follows the frame's handle, which stays 0 until ResolveShader loads the
        // frames.
        m_mainMap = m_frames[frame];
        m_texture = m_mainMap->m_handle;
    }
}

// ---- [SECTION] shaders -------------------------------------------------------

nqShader::nqShader()
{
    // Slots for GLSL programs start at 5; Update copies into slot 19 only once the list is longer.
    m_matrices.Resize(5);
}

nqShader::~nqShader()
{
    // Leaving the owner first removes this shader from its list and name map; ClearShaders nulls
    // m_owner beforehand so this step is skipped while it deletes.
    if (m_owner) m_owner->Forget(this);
    m_passes.DeleteAll();
    m_lights.DeleteAll();
}

void nqShader::SetDepthWrite(bool on)
{
    for (int i = 0; i < m_passes.Num(); i++)
    {
        uint32_t& f = m_passes[i]->m_flags;
        // Both bits are cleared first so exactly one of them is set afterwards.
        f &= ~(NQ_PASS_DEPTHWRITE_OFF | NQ_PASS_DEPTHWRITE_ON);
        f |= on ? NQ_PASS_DEPTHWRITE_ON : NQ_PASS_DEPTHWRITE_OFF;
    }
}
