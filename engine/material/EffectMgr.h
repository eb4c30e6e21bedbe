// nqEffectMgr: loads each effect file once, finds effects by source or
// effect file name (without regard to case) or by program id, and reloads
// them. Programs themselves belong to the render device.
#pragma once

#include "engine/core/List.h"
#include "engine/core/Map.h"
#include "engine/material/Effect.h"

class nqShaderMgr;

class nqEffectMgr
{
  public:
    nq::List<nqEffect*> m_effects;  // owned
    nqIMap<nqEffect*> m_sources;    // source file -> effect
    nqVMap<nqEffect*> m_ids;        // program id -> effect
    nqIMap<nqEffect*> m_paths;      // effect file -> effect

    nqEffectMgr() = default;
    nqEffectMgr(const nqEffectMgr&) = delete;
    nqEffectMgr& operator=(const nqEffectMgr&) = delete;
    virtual ~nqEffectMgr();

    // Reload, textures (when an owner is given) and Bind for every effect.
    virtual void ReloadAll(nqShaderMgr* owner);
    // The program id of the effect file, loading, compiling and binding it
    // the first time; 0 when the file cannot be opened or does not compile.
    virtual int LoadEffect(const char* path, nqShaderMgr* owner);
    virtual void ClearEffects();
    // A plain program from a GLSL file, made once per path.
    virtual int LoadProgramFile(const char* path);
    // `id` when an effect holds it, else 0.
    virtual int HasProgram(int id);
    // By source file, then by effect file; logs "%s not found" when neither.
    virtual nqEffect* FindEffect(const char* name);

  private:
    nqEffect* Lookup(const char* name);
    // Bind with the effect's program current, the previous one restored.
    void BindCurrent(nqEffect* effect);
};
