// nqEffectMgr: effect and program loading.
#include "engine/material/EffectMgr.h"

#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/core/Reader.h"
#include "engine/material/ShaderMgr.h"
#include "engine/render/RDevBase.h"

nqEffectMgr::~nqEffectMgr()
{
    ClearEffects();
}

void nqEffectMgr::ClearEffects()
{
    // The three maps hold only pointers into m_effects, so they are emptied right after the
    // effects are deleted; a later Lookup then finds nothing instead of a deleted effect.
    m_effects.DeleteAll();
    m_sources.Reset();
    m_ids.Reset();
    m_paths.Reset();
}

nqEffect* nqEffectMgr::Lookup(const char* name)
{
    nqEffect* effect = nullptr;
    // Plain programs are keyed by their GLSL path in m_sources and effect files by their own path
    // in m_paths, so a name present in both gives the plain program.
    if (m_sources.Lookup(name, &effect) && effect) return effect;
    if (m_paths.Lookup(name, &effect) && effect) return effect;
    return nullptr;
}

nqEffect* nqEffectMgr::FindEffect(const char* name)
{
    nqEffect* effect = Lookup(name);
    if (!effect) nqLog(NQ_LOG_ERROR, "%s not found", name ? name : "");
    return effect;
}

void nqEffectMgr::BindCurrent(nqEffect* effect)
{
    // Uniforms go to the current program: without this they would be
    // refused (no program) or land in another one.
    if (!g_device) return;
    g_device->PushProgram(effect->m_program);
    effect->Bind();
    g_device->PopProgram();
}

int nqEffectMgr::LoadEffect(const char* path, nqShaderMgr* owner)
{
    nqEffect* effect = nullptr;
    if (!path || !*path) return 0;
    // A known effect file returns its program without reading the file again; its textures are not
    // loaded again here either.
    if (m_paths.Lookup(path, &effect) && effect) return effect->m_program;
    nqReader reader;
    if (!reader.Open(path)) return 0;
    effect = new nqEffect;
    effect->m_path.Set(path);
    effect->m_source.Set(path);
    effect->ParseEffect(reader);
    // Without a device the program is 0, yet the effect is still kept and mapped, so a later call
    // returns 0 at once without reopening the file.
    effect->m_program = g_device ? g_device->CreateProgram(effect->m_source.m_text) : 0;
    effect->CheckValues();
    if (owner) effect->LoadEffectTextures(owner->m_textures);
    // Textures are loaded before binding so that Bind has their handles for the samplers.
    BindCurrent(effect);
    m_effects.Add(effect);
    m_paths.Set(path, effect);
    return effect->m_program;
}

int nqEffectMgr::LoadProgramFile(const char* path)
{
    if (!path || !*path) return 0;
    // Looked up silently: a first load is not an error.
    if (nqEffect* known = Lookup(path)) return known->m_program;
    int id = g_device ? g_device->CreateProgram(path) : 0;
    // A negative id is neither stored nor mapped, so each later call tries to compile again; id 0
    // (no device) is mapped by path but kept out of m_ids, which HasProgram would refuse anyway.
    if (id >= 0)
    {
        nqEffect* effect = new nqEffect;
        effect->m_source.Set(path);
        effect->m_program = id;
        m_effects.Add(effect);
        m_sources.Set(path, effect);
        if (id > 0) m_ids.Set((uint32_t)id, effect);
    }
    return id;
}

int nqEffectMgr::HasProgram(int id)
{
    nqEffect* effect = nullptr;
    return (id > 0 && m_ids.Lookup((uint32_t)id, &effect) && effect) ? id : 0;
}

void nqEffectMgr::ReloadAll(nqShaderMgr* owner)
{
    for (int i = 0; i < m_effects.Num(); i++)
    {
        nqEffect* effect = m_effects[i];
        // Plain programs have no effect file to read again.
        if (effect->m_path.m_text && effect->Reload()) effect->CheckValues();
        if (owner) effect->LoadEffectTextures(owner->m_textures);
        BindCurrent(effect);
    }
}
