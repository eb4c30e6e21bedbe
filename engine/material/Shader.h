// Material shaders: nqShader (shader-wide flags, fixed-function material,
// fog, lights, matrix slots for GLSL programs and an ordered list of
// passes), nqShaderPass (how one layer is drawn and animated), the texture
// reference defTex, texture-coordinate modifiers, fog and light records,
// and the seven colour waves. Shaders are read from scripts by
// nqShaderMgr (ShaderMgr.h) and drawn pass by pass by the render device.
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/core/Math.h"
#include "engine/core/Str.h"

class nqShaderMgr;
class nqShaderPass;
class nqEffect;

// ---- [SECTION] flags -------------------------------------------------------
// Shader flags (nqShader::m_flags).
enum : uint32_t
{
    NQ_SHADER_RESOLVED = 0x0001,   // textures and effects are loaded
    NQ_SHADER_DEPTHWRITE = 0x0002, // the first pass writes depth
    NQ_SHADER_NOCOLLIDE = 0x0004,
    NQ_SHADER_NOBLOCK = 0x0008,
    NQ_SHADER_NODRAW = 0x0010,     // never drawn
    NQ_SHADER_BUMP = 0x0020,
    NQ_SHADER_NOCULL = 0x0040,     // culling off for every pass
    NQ_SHADER_NOLIGHT = 0x0080,
    NQ_SHADER_NOFOG = 0x0100,
    NQ_SHADER_FLAT = 0x0200,
    NQ_SHADER_VERTEXCOLOR = 0x0400,
    NQ_SHADER_MASK = 0x1000,       // drawn after the opaque items
};
// Pass flags (nqShaderPass::m_flags).
enum : uint32_t
{
    NQ_PASS_ALPHATEST = 0x00000001,
    NQ_PASS_BLEND = 0x00000002,
    NQ_PASS_DEPTHFUNC = 0x00000004,
    NQ_PASS_DEPTHWRITE_OFF = 0x00000008,
    NQ_PASS_DEPTHWRITE_ON = 0x00000010,
    NQ_PASS_TCMOD = 0x00000020,
    NQ_PASS_TCGEN = 0x00000040,
    NQ_PASS_RGBGEN = 0x00000080,
    NQ_PASS_ANIMMAP = 0x00000200,
    NQ_PASS_CULL_BACK = 0x00010000,
    NQ_PASS_CULL_FRONT = 0x00020000,
    NQ_PASS_POLYMODE = 0x00040000,
    NQ_PASS_LINEWIDTH = 0x00080000,
    NQ_PASS_POINTSIZE = 0x00100000,
    NQ_PASS_DEPTHBIAS = 0x00200000,
    NQ_PASS_MATERIAL = 0x00800000,
    NQ_PASS_MULTIPLIED = 0x80000000, // the next pass multiplies with this one
    NQ_PASS_CULL_MASK = NQ_PASS_CULL_BACK | NQ_PASS_CULL_FRONT,
};
// Texture load flags (defTex::m_flags, nqShaderPass::m_loadFlags).
enum : uint32_t
{
    NQ_TEXLOAD_MIPMAP = 0x01,
    NQ_TEXLOAD_COMPRESS = 0x02,
    NQ_TEXLOAD_1D = 0x04,
    NQ_TEXLOAD_2D = 0x08,
    NQ_TEXLOAD_CUBE = 0x10,
    NQ_TEXLOAD_VOLUME = 0x20,
    NQ_TEXLOAD_BORDER = 0x400000,
};
// Texture-coordinate modifiers, colour generators and wave forms.
enum { NQ_TCMOD_SCALE, NQ_TCMOD_ROTATE, NQ_TCMOD_SCROLL, NQ_TCMOD_STRETCH, NQ_TCMOD_TRANSFORM,
       NQ_TCMOD_TURB, NQ_TCMOD_CAMERA, NQ_TCMOD_GROW };
enum { NQ_RGBGEN_IDENTITY, NQ_RGBGEN_WAVE, NQ_RGBGEN_VERTEX, NQ_RGBGEN_BUMP, NQ_RGBGEN_TOON, NQ_RGBGEN_RGB };
enum { NQ_WAVE_SIN, NQ_WAVE_TRIANGLE, NQ_WAVE_SQUARE, NQ_WAVE_SAW, NQ_WAVE_INVSAW, NQ_WAVE_NOISE,
       NQ_WAVE_PROGRAM, NQ_WAVE_COUNT };

// ---- [SECTION] records -----------------------------------------------------
// A texture named by a pass: loaded on resolve, 0 until then or when the
// texture manager cannot load it.
struct defTex
{
    NQSTR m_name;
    int m_handle = 0;
    int m_extra = 0;     // optional integer after the name on a "Map" line
    uint32_t m_flags = 0;
};

struct defTCMod
{
    int m_kind = 0;
    nq::List<float> m_params;
    // Parameter i, 0 when the line gave fewer.
    float Param(int i) const { return i < m_params.Num() ? m_params[i] : 0.0f; }
};

// Fog of a shader; Apply hands it to the device when enabled.
class nqFog
{
  public:
    uint8_t m_enabled = 1;
    uint8_t m_reserved0 = 0;
    float m_start = 30.0f;
    float m_end = 500.0f;
    float m_density = 1.0f;
    uint32_t m_colour = 0;
    uint32_t m_reserved1 = 0;
    int m_mode = 3; // 1 exp, 2 exp2, 3 linear
    float m_colourf[4] = {0, 0, 0, 0};

    virtual ~nqFog() = default;
    virtual void Apply();
};

// A light of a shader; Apply hands it to the device as light `index`.
class nqVLight
{
  public:
    int m_type = 3; // 1 point, 2 spot, 3 directional
    float m_diffuse[4] = {1, 1, 1, 1};
    float m_specular[4] = {1, 1, 1, 1};
    float m_ambient[4] = {1, 1, 1, 1};
    float m_position[4] = {0, 0, 0, 1};
    float m_direction[3] = {0, 0, 0};
    float m_unused = 0;
    float m_range = 100.0f;
    float m_falloff = 1.0f;
    float m_attenuation[3] = {0, 0, 0};
    float m_theta = 0.7853982f;
    float m_phi = 1.5707964f;

    virtual ~nqVLight() = default;
    virtual void MakePoint(const float* position);
    virtual void MakeSpot(const float* position, const float* direction);
    virtual void MakeDirectional(const float* direction);
    virtual void Apply(int index);
    virtual void Disable(int index);
    virtual void EnableLighting(bool on);
};

// ---- [SECTION] nqShaderPass ------------------------------------------------
typedef void (*nqWaveFunc)(nqShaderPass* pass, float dt);

class nqShaderPass
{
  public:
    nqWaveFunc m_wave = nullptr;
    uint32_t m_flags = NQ_PASS_DEPTHWRITE_ON | NQ_PASS_CULL_BACK;
    NQSTR m_effectName;     // "NQHL"
    NQSTR m_effectFile;     // "FXFile"
    int m_program = -1;     // GLSL program; used when it names a live program
    nqEffect* m_effect = nullptr;
    int m_alphaFunc = 8;
    float m_alphaRef = 0.0f;
    uint8_t m_alphaByte = 0;
    int m_blendSrc = 2, m_blendDst = 2;
    int m_depthFunc = 4;
    float m_depthBias = 0.0f;
    int m_polyMode = 3;
    float m_lineWidth = 1.0f, m_pointSize = 1.0f;
    int m_tcSet = 0;
    int m_tcGen = 0;
    NQMATRIX m_identity;
    NQMATRIX m_texMatrix;
    nq::List<defTCMod> m_tcMods;
    int m_rgbGen = NQ_RGBGEN_IDENTITY;
    int m_waveForm = 0;
    float m_waveBase = 0.5f, m_waveAmp = 0.5f, m_wavePhase = 0.0f;
    float m_waveFreq = 1.0f; // radians per second
    float m_phase = 0.0f;    // current phase
    uint32_t m_genColour = 0xFFFFFFFF;  // generated colour
    uint32_t m_waveColour = 0xFFFFFFFF; // full-strength colour of the wave
    uint32_t m_borderColour = 0;
    float m_ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float m_diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float m_specular[4] = {1, 1, 1, 1};
    float m_emission[4] = {1, 1, 1, 1};
    float m_shininess = 20.0f;
    uint32_t m_loadFlags = NQ_TEXLOAD_MIPMAP | NQ_TEXLOAD_COMPRESS; // for maps named from here on
    int m_filter = 0;
    int m_address = 0; // 0 leaves the texture's own
    int m_texture = 0; // current texture handle
    defTex* m_mainMap = nullptr;
    defTex* m_lightMap = nullptr;
    defTex* m_bumpMap = nullptr;
    defTex* m_specularMap = nullptr;
    nq::List<defTex*> m_frames; // owned
    float m_animTime = 0.0f;
    float m_fps = 1.0f;
    float m_timeScale = 1.0f;
    float m_time = 0.0f; // pass time
    nq::List<defTex*> m_textures; // owned, in the order named

    nqShaderPass() = default;
    nqShaderPass(const nqShaderPass&) = delete;
    nqShaderPass& operator=(const nqShaderPass&) = delete;
    ~nqShaderPass();

    // Appends a texture named `name` with the pass's load flags | kind.
    defTex* AddTexture(const char* name, uint32_t kind);
    // Selects the colour wave by form (unknown forms select none).
    void SetWave(int form);
    // Advances time, the colour wave, the texture matrix (copied into slot
    // 19 of `shader` when it has one) and the animated texture.
    void Update(float dt, class nqShader* shader);
    // Rebuilds the texture matrix from the modifiers at the pass time.
    void BuildTexMatrix();
};

// Clamped byte of a float fraction (NaN gives 0).
uint8_t nqUnitByte(float v);

// ---- [SECTION] nqShader ----------------------------------------------------
class nqShader
{
  public:
    nqShaderMgr* m_owner = nullptr;
    NQSTR m_name;
    int m_index = -1;
    void* m_user = nullptr;
    uint32_t m_flags = 0;
    uint32_t m_matrixRequest = 1;
    nq::List<NQMATRIX> m_matrices;   // slots for GLSL programs
    nq::List<nqVLight*> m_lights;    // owned
    nqFog m_fog;
    float m_colour[4] = {1, 1, 1, 1};
    float m_ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float m_diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float m_specular[4] = {1, 1, 1, 1};
    float m_emission[4] = {0, 0, 0, 0};
    float m_shininess = 20.0f;
    nq::List<nqShaderPass*> m_passes; // owned, drawn in order

    nqShader();
    nqShader(const nqShader&) = delete;
    nqShader& operator=(const nqShader&) = delete;
    // Leaves the owner's list and map.
    virtual ~nqShader();
    // On every pass: depth writing on (0x10) or off (0x08).
    virtual void SetDepthWrite(bool on);
};
