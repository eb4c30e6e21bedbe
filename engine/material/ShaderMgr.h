// nqShaderMgr: owns the shaders of every loaded shader script, finds them
// by name (without regard to case), loads their textures and effects on
// first use and advances their animation every frame. Owns the texture
// manager the shaders' maps come from and the effect manager.
//
// Script format: one keyword a line with its values, blocks in braces:
//   Shader water
//   {
//       NoLight
//       {
//           Map water.png
//           Blend SrcAlpha InvSrcAlpha
//           tcMod Scroll 0.1 0
//           RGBGen Wave Sin 0.5 0.5 0 0.25
//       }
//   }
// The outer block is a shader, each inner block one pass. A line whose
// numeric value is missing is logged as "<file> Line <n> Error!" and its
// other effects stand.
#pragma once

#include "engine/core/List.h"
#include "engine/core/Map.h"
#include "engine/core/Str.h"
#include "engine/material/EffectMgr.h"
#include "engine/material/Shader.h"

class nqReader;
class nqTexture;

class nqShaderMgr
{
  public:
    nq::List<nqShader*> m_shaders; // owned, in load order
    nqIMap<nqShader*> m_map;       // name -> the last shader of that name
    nqTexture* m_textures;         // owned
    nqEffectMgr m_effects;
    NQSTR m_fileName;              // last script loaded, without directories

    nqShaderMgr();
    nqShaderMgr(const nqShaderMgr&) = delete;
    nqShaderMgr& operator=(const nqShaderMgr&) = delete;
    virtual ~nqShaderMgr();

    virtual nqShader* FindShader(const char* name);
    // Loads the shader's textures, animated frames and effects and
    // finalises it; nothing when it is resolved already.
    virtual void ResolveShader(nqShader* shader);
    // Advances every resolved shader's passes by dt seconds.
    virtual void UpdateShaders(float dt);
    // Deletes every shader, effect and texture.
    virtual void ClearShaders();
    // Appends a new shader named `name` and enters it in the map.
    nqShader* AddShader(const char* name, void* user);
    // Drops the shader from the list and the map (its destructor calls this).
    void Forget(nqShader* shader);
};

// Reads a shader script into `mgr`. False (and nothing changed) when the
// file cannot be opened.
bool LoadScript(const char* path, nqShaderMgr* mgr, void* user = nullptr, const char* mode = "rb");
// The same over a reader (its name is used in messages).
void LoadScript(nqReader& reader, nqShaderMgr* mgr, void* user = nullptr);
