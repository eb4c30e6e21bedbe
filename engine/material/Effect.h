// nqEffect: one GLSL effect file, the glue between a program and the
// engine: which source to compile, which vertex attributes it reads, which
// uniforms get constants, which get engine values (matrices, material,
// light, fog, time, screen size) and which samplers get which textures.
//
//   Name water
//   GLSL water.glsl
//   Vertex Pos Normal UV Tangent
//   Alias mvp WorldViewProjection
//   Alias time Time
//   SetVec4 waveScale 0.5 0.5 1 1
//   Texture baseMap water.png NoCompress
//   Texture sky sky.dds Cube
//
// Keywords are compared without regard to case; other lines are ignored.
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/core/Str.h"

class nqReader;
class nqTexture;

struct defEffectParam
{
    NQSTR m_name;
    int m_type = 10; // 10 float, 35 four-float vector, 38 4x4 matrix
    nq::List<float> m_values;
};

struct defEffectAlias
{
    NQSTR m_name;
    NQSTR m_auto;  // automatic parameter name
    int m_id = 0;  // 0 when the name is not known
};

struct defEffectTex
{
    NQSTR m_name;
    NQSTR m_file;       // file, or registered name for a texture reference
    int m_handle = 0;
    uint32_t m_flags = 11; // 2D, mipmaps, compression
};

// Id of an automatic parameter name (without regard to case), 0 if unknown.
int nqAutoParamId(const char* name);

class nqEffect
{
  public:
    int m_program = 0;
    NQSTR m_name;
    NQSTR m_source; // the GLSL file; the effect file itself by default
    NQSTR m_path;   // the effect file
    uint32_t m_attribs = 0;
    nq::List<defEffectParam*> m_params;     // owned
    nq::List<defEffectAlias*> m_aliases;    // owned
    nq::List<defEffectTex*> m_textures;     // owned, "Texture"
    nq::List<defEffectTex*> m_textureIDs;   // owned, "TextureID"

    nqEffect() = default;
    nqEffect(const nqEffect&) = delete;
    nqEffect& operator=(const nqEffect&) = delete;
    virtual ~nqEffect();
    // Reads every line; a line left with a missing value is logged as
    // "<path> Line <n> Error!".
    virtual void ParseEffect(nqReader& reader);
    virtual void LoadEffectTextures(nqTexture* textures);
    // Parses the effect file again (the program stays). A file that no
    // longer opens keeps everything and logs "File not Found:<path>".
    virtual bool Reload();
    // Uploads constants, automatic values and textures to the program,
    // which must be current.
    virtual void Bind();
    // Looks every texture reference up by name again and binds it.
    virtual void RebindTextureIDs();
    virtual defEffectParam* FindParam(const char* name);
    // Every uniform of the program (samplers aside) must be given a value
    // by a "Set", "Alias" or texture line; each one that is not is logged
    // as "<path>: uniform <name> is given no value" (an effect file cut
    // short, a misspelt name). False when any was logged.
    bool CheckValues() const;
    // True when a line of the effect names the uniform (as GLSL does, with
    // regard to case).
    bool Gives(const char* uniform) const;

    // Deletes parameters, aliases, textures and texture references.
    void ClearParams();

  private:
    void ParseLine(char* word, nqReader& reader);
};
