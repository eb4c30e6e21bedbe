// nqShaderMgr: the script reader, resolving and per-frame update.
//
// [SECTION] value tables
// [SECTION] script reader
// [SECTION] manager
#include "engine/material/ShaderMgr.h"

#include <cstring>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/image/Texture.h"
#include "engine/render/RDevBase.h"

// ---- [SECTION] value tables --------------------------------------------------
namespace
{
// A script word and the value it stands for; tables are searched in order, so the first matching
// name wins.
struct defName
{
    const char* name;
    int value;
};

enum
{
    K_SHADER = 1, K_OPEN, K_CLOSE, K_NOCOLLIDE, K_NOBLOCK, K_NODRAW, K_CULL, K_NOCULL, K_NOLIGHT,
    K_NOFOG, K_MASK, K_FLAT, K_AMBIENT, K_DIFFUSE, K_SPECULAR, K_EMISSION, K_SHININESS, K_ALPHA,
    K_BLEND, K_DEPTH, K_DEPTHTEST, K_DEPTHWRITE, K_TCGEN, K_TCMOD, K_TCID, K_RGBGEN, K_MAP,
    K_CUBEMAP, K_VOLUMEMAP, K_LIGHTMAP, K_BUMPMAP, K_SPECULARMAP, K_NEAREST, K_REPEAT, K_MIPMAP,
    K_COMPRESS, K_ANIMAP, K_TEXBIND, K_POLYMODE, K_POINTSIZE, K_LINEWIDTH, K_FX, K_FXFILE, K_NQHL,
    K_DEPTHBIAS, K_TEXFILTER, K_TEXADDRESS, K_BORDERCOLOR, K_COUNT
};

// Entry 0 is null and never compared, since Keyword starts at 1.
const char* const s_keywords[K_COUNT] = {
    nullptr,     "Shader",      "{",         "}",        "NoCollide", "NoBlock",   "NoDraw",
    "Cull",      "NoCull",      "NoLight",   "NoFog",    "Mask",      "Flat",      "Ambient",
    "Diffuse",   "Specular",    "Emission",  "Shininess", "Alpha",    "Blend",     "Depth",
    "DepthTest", "DepthWrite",  "tcGen",     "tcMod",    "tcID",      "RGBGen",    "Map",
    "CubeMap",   "VolumeMap",   "LightMap",  "BumpMap",  "SpecularMap", "Nearest", "Repeat",
    "Mipmap",    "Compress",    "Animap",    "TexBind",  "PolyMode",  "PointSize", "LineWidth",
    "FX",        "FXFile",      "NQHL",      "DepthBias", "TexFilter", "TexAddress", "BorderColor"};

// The values are the pass cull bits; "No" and "Disable" give 0, which clears both bits and turns
// culling off for the pass.
const defName s_cull[] = {{"Back", 0x10000}, {"Front", 0x20000}, {"No", 0}, {"Disable", 0}};
// The pass defaults use these numbers: m_alphaFunc 8 is "Always" and m_depthFunc 4 is "LEqual".
const defName s_compare[] = {{"Never", 1},    {"Less", 2},     {"Equal", 3},  {"LEqual", 4},
                             {"Greater", 5},  {"NotEqual", 6}, {"GEqual", 7}, {"Always", 8}};
// Several spellings give one value, e.g. "InvSrcAlpha" and "OneMinusSrcAlpha" are both 6;
// m_blendSrc and m_blendDst default to 2, "One".
const defName s_blend[] = {{"Zero", 1},           {"One", 2},              {"SrcColor", 3},
                           {"InvSrcColor", 4},    {"OneMinusSrcColor", 4}, {"SrcAlpha", 5},
                           {"InvSrcAlpha", 6},    {"OneMinusSrcAlpha", 6}, {"DstAlpha", 7},
                           {"InvDstAlpha", 8},    {"OneMinusDstAlpha", 8}, {"DstColor", 9},
                           {"InvDstColor", 10},   {"OneMinusDstColor", 10}, {"SrcAlphaSaturate", 11},
                           {"BothSrcAlpha", 12},  {"BothInvSrcAlpha", 13}, {"BlendFactor", 14},
                           {"InvBlendFactor", 15}};
const defName s_tcGen[] = {{"None", 0}, {"Reflect", 1}, {"Sphere", 2}, {"Environment", 3}, {"Eye", 4}};
const defName s_tcMod[] = {{"Scale", 0},     {"Rotate", 1}, {"Scroll", 2}, {"Stretch", 3},
                           {"Transform", 4}, {"Turb", 5},   {"Camera", 6}, {"Grow", 7}};
const defName s_rgbGen[] = {{"Identity", 0}, {"Wave", 1}, {"Vertex", 2}, {"Bump", 3}, {"Toon", 4}, {"RGB", 5}};
const defName s_wave[] = {{"Sin", 0},    {"Triangle", 1}, {"Square", 2}, {"Saw", 3},
                          {"InvSaw", 4}, {"Noise", 5},    {"Program", 6}};
const defName s_filter[] = {{"None", 0},       {"Point", 1},          {"Linear", 2},
                            {"Anisotropic", 3}, {"PyramidalQuad", 4}, {"Gauss", 5}};
const defName s_address[] = {{"Wrap", 1}, {"Mirror", 2}, {"Clamp", 3}, {"Border", 4}, {"MirrorOnce", 5}};
// 3, "Fill", is also the pass default for m_polyMode.
const defName s_polyMode[] = {{"Fill", 3}, {"Point", 1}, {"Line", 2}};
// Any other word falls through to ParseInt, so "1" is true and "0" false.
const defName s_bool[] = {{"off", 0}, {"on", 1}, {"no", 0}, {"yes", 1}, {"false", 0}, {"true", 1}};

// A value by table name, else the token as an integer; a missing token is 0.
template <size_t N> int Named(const defName (&table)[N], const char* token)
{
    // A missing word yields 0, which is the first entry's value in several tables (e.g. "off" in
    // s_bool).
    if (!token) return 0;
    for (const defName& n : table)
        if (strcasecmp(n.name, token) == 0) return n.value;
    // A number written in place of a name is taken as is, e.g. "Blend 5 6" equals "Blend SrcAlpha
    // InvSrcAlpha".
    return ParseInt(token);
}

int Keyword(const char* word)
{
    // An unknown word becomes a number, so a word that is not a keyword usually reaches Line as 0
    // and is ignored there.
    for (int k = 1; k < K_COUNT; k++)
        if (strcasecmp(s_keywords[k], word) == 0) return k;
    return ParseInt(word);
}
} // namespace

// ---- [SECTION] script reader ---------------------------------------------------
namespace
{
class ScriptReader
{
  public:
    ScriptReader(nqReader& reader, nqShaderMgr* mgr, void* user) : m_reader(reader), m_mgr(mgr), m_user(user) {}

    void Run()
    {
        // Cleared before the first line so an error left over from earlier parsing is not reported
        // against this script.
        nqParseError = false;
        while (char* word = m_reader.NextCommand())
        {
            Line(Keyword(word));
            if (nqParseError)
            {
                nqLog(NQ_LOG_ERROR, "%s Line %d Error!", m_reader.Name() ? m_reader.Name() : "", m_reader.Line());
                // Cleared after each report so one bad line is logged once and the following lines
                // are judged on their own.
                nqParseError = false;
            }
        }
        // A script cut short leaves its last shader open: what was read of
        // it stays, and the cut is said.
        if (m_depth > 0)
            nqLog(NQ_LOG_ERROR, "%s Line %d Error! the file ends inside a block", m_reader.Name() ? m_reader.Name() : "",
                  m_reader.Line());
    }

  private:
    nqReader& m_reader;
    nqShaderMgr* m_mgr;
    void* m_user;
    // Name from the last "Shader" line, used by the next brace at depth 0; a second shader opened
    // without a new "Shader" line reuses it.
    NQSTR m_nextName;
    nqShader* m_shader = nullptr;
    nqShaderPass* m_pass = nullptr;
    // 0 outside any block, 1 inside a shader, 2 inside a pass; deeper braces are only counted.
    int m_depth = 0;

    char* Word() { return m_reader.NextWord(); }
    float Float() { return ParseFloat(Word()); }
    bool Bool() { return Named(s_bool, Word()) != 0; }

    void Open()
    {
        // A shader brace always makes a new shader, even with an empty name; a pass brace makes a
        // pass only when a shader is open, and braces at depth 2 or more open nothing, so the
        // current pass stays.
        if (m_depth == 0)
            m_shader = m_mgr->AddShader(m_nextName.m_text, m_user);
        else if (m_depth == 1 && m_shader)
        {
            m_pass = new nqShaderPass;
            m_shader->m_passes.Add(m_pass);
        }
        m_depth++;
    }

    void Close()
    {
        // A brace with nothing open would unbalance every later block.
        if (m_depth == 0) return;
        // Closing a deeper brace only lowers the depth, keeping the pass current until its own
        // brace closes.
        if (m_depth == 2) m_pass = nullptr;
        else if (m_depth == 1) m_shader = nullptr;
        m_depth--;
    }

    // Four floats into the pass's material (and the shader's while this is
    // its only pass), or the shader's outside a pass.
    void Colour(int which)
    {
        float v[4];
        for (float& f : v)
            f = Float();
        float* targets[2] = {nullptr, nullptr};
        if (m_pass)
        {
            m_pass->m_flags |= NQ_PASS_MATERIAL;
            float* pass[4] = {m_pass->m_ambient, m_pass->m_diffuse, m_pass->m_specular, m_pass->m_emission};
            targets[0] = pass[which];
        }
        // The shader's material is mirrored only while the pass is the first and only one; once a
        // second pass opens, colour lines inside passes change just that pass.
        if (!m_pass || m_shader->m_passes.Num() == 1)
        {
            float* shader[4] = {m_shader->m_ambient, m_shader->m_diffuse, m_shader->m_specular, m_shader->m_emission};
            targets[1] = shader[which];
        }
        for (float* t : targets)
            if (t) memcpy(t, v, sizeof(v));
    }

    void Shininess()
    {
        float f = Float();
        if (m_pass)
        {
            m_pass->m_flags |= NQ_PASS_MATERIAL;
            m_pass->m_shininess = f;
        }
        // Same rule as Colour: shininess in the first pass also becomes the shader's.
        if (!m_pass || m_shader->m_passes.Num() == 1) m_shader->m_shininess = f;
    }

    void RGBGen(nqShaderPass* p)
    {
        // For "Wave" the order is form, base, amplitude, phase, frequency; a missing number reads
        // as whatever ParseFloat gives for no word.
        p->m_rgbGen = Named(s_rgbGen, Word());
        switch (p->m_rgbGen)
        {
        case NQ_RGBGEN_IDENTITY: p->m_flags &= ~NQ_PASS_RGBGEN; break;
        case NQ_RGBGEN_WAVE:
            p->m_flags |= NQ_PASS_RGBGEN;
            p->m_waveForm = Named(s_wave, Word());
            p->SetWave(p->m_waveForm);
            p->m_waveBase = Float();
            p->m_waveAmp = Float();
            p->m_wavePhase = Float();
            // The "Program" form uses the phase value as its fall duration, so its cycle starts at
            // time 0 instead.
            p->m_phase = p->m_waveForm == NQ_WAVE_PROGRAM ? 0.0f : p->m_wavePhase;
            // Frequency is written in cycles per second and stored in radians: 0.5 becomes π per
            // second.
            p->m_waveFreq = Float() * 6.2831855f;
            break;
        // "Vertex" and "Bump" mark the shader, not the pass, and leave the pass's RGBGEN bit as it
        // was.
        case NQ_RGBGEN_VERTEX: m_shader->m_flags |= NQ_SHADER_VERTEXCOLOR; break;
        case NQ_RGBGEN_BUMP: m_shader->m_flags |= NQ_SHADER_BUMP; break;
        case NQ_RGBGEN_RGB:
            p->m_flags |= NQ_PASS_RGBGEN;
            p->m_genColour = ParseColor(Word());
            break;
        default: break;
        }
    }

    void SetBit(uint32_t& flags, uint32_t bit, bool on)
    {
        if (on) flags |= bit;
        else flags &= ~bit;
    }

    void Line(int key)
    {
        switch (key)
        {
        case K_SHADER: m_nextName.Set(Word()); return;
        case K_OPEN: Open(); return;
        case K_CLOSE: Close(); return;
        default: break;
        }
        // Before the first shader brace and between shaders (Close nulls m_shader), every other
        // line is ignored.
        if (!m_shader) return;
        // Indexed by key: slots 0..3 and K_CULL (7) are 0, K_NOCOLLIDE is slot 4 up to K_FLAT at
        // slot 12.
        const uint32_t shaderFlags[] = {0, 0, 0, 0, NQ_SHADER_NOCOLLIDE, NQ_SHADER_NOBLOCK, NQ_SHADER_NODRAW, 0,
                                        NQ_SHADER_NOCULL, NQ_SHADER_NOLIGHT, NQ_SHADER_NOFOG, NQ_SHADER_MASK,
                                        NQ_SHADER_FLAT};
        if (key >= K_NOCOLLIDE && key <= K_FLAT && key != K_CULL)
        {
            m_shader->m_flags |= shaderFlags[key];
            return;
        }
        if (key >= K_AMBIENT && key <= K_EMISSION)
        {
            Colour(key - K_AMBIENT);
            return;
        }
        if (key == K_SHININESS)
        {
            Shininess();
            return;
        }
        // The remaining keywords describe a pass; outside one they are dropped without reading
        // their words.
        nqShaderPass* p = m_pass;
        if (!p) return;
        uint32_t& f = p->m_flags;
        switch (key)
        {
        // Only the two cull bits are replaced: "Back" sets 0x10000, "Front" 0x20000, and a number
        // is masked to those bits.
        case K_CULL: f = (f & ~NQ_PASS_CULL_MASK) | ((uint32_t)Named(s_cull, Word()) & NQ_PASS_CULL_MASK); break;
        case K_ALPHA:
            // Alpha testing adds the depth-write-off bit; the shader's depth flag is later derived
            // from that bit of the first pass.
            f |= NQ_PASS_ALPHATEST | NQ_PASS_DEPTHWRITE_OFF;
            p->m_alphaFunc = Named(s_compare, Word());
            p->m_alphaRef = Float();
            // The reference is also kept as a byte: 0.5 gives 127.
            p->m_alphaByte = nqUnitByte(p->m_alphaRef);
            break;
        case K_BLEND:
            f |= NQ_PASS_BLEND | NQ_PASS_DEPTHWRITE_OFF;
            p->m_blendSrc = Named(s_blend, Word());
            p->m_blendDst = Named(s_blend, Word());
            // One/Zero simply overwrites, so the pass keeps writing depth as an opaque pass would.
            if (p->m_blendSrc == NQ_BLEND_ONE && p->m_blendDst == NQ_BLEND_ZERO) f &= ~NQ_PASS_DEPTHWRITE_OFF;
            break;
        case K_DEPTH:
            // A depth compare clears the off bit, turning depth writing back on unless a later
            // line turns it off.
            f = (f & ~NQ_PASS_DEPTHWRITE_OFF) | NQ_PASS_DEPTHFUNC;
            p->m_depthFunc = Named(s_compare, Word());
            break;
        // "DepthTest off" sets the depth-write-off bit; "on" clears it.
        case K_DEPTHTEST: SetBit(f, NQ_PASS_DEPTHWRITE_OFF, !Bool()); break;
        case K_DEPTHWRITE:
            f &= ~(NQ_PASS_DEPTHWRITE_OFF | NQ_PASS_DEPTHWRITE_ON);
            f |= Bool() ? NQ_PASS_DEPTHWRITE_ON : NQ_PASS_DEPTHWRITE_OFF;
            break;
        case K_TCGEN:
            f |= NQ_PASS_TCGEN;
            p->m_tcGen = Named(s_tcGen, Word());
            break;
        case K_TCMOD:
        {
            f |= NQ_PASS_TCMOD;
            defTCMod mod;
            mod.m_kind = Named(s_tcMod, Word());
            // Every word left on the line is a parameter; defTCMod::Param gives 0 for any the line
            // leaves out.
            while (char* w = Word())
                mod.m_params.Add(ParseFloat(w));
            p->m_tcMods.Add(mod);
            break;
        }
        case K_TCID: p->m_tcSet = ParseInt(Word()); break;
        case K_RGBGEN: RGBGen(p); break;
        case K_MAP:
        {
            defTex* t = p->AddTexture(Word(), NQ_TEXLOAD_2D);
            if (char* extra = Word()) t->m_extra = ParseInt(extra);
            // m_mainMap is always the pass's first texture: after "CubeMap sky" then "Map wall",
            // it points at the cube map, and a second "Map" line keeps the first.
            p->m_mainMap = p->m_textures[0];
            break;
        }
        case K_CUBEMAP: p->AddTexture(Word(), NQ_TEXLOAD_CUBE); break;
        case K_VOLUMEMAP: p->AddTexture(Word(), NQ_TEXLOAD_VOLUME); break;
        case K_LIGHTMAP: p->m_lightMap = p->AddTexture(Word(), NQ_TEXLOAD_2D); break;
        case K_BUMPMAP: p->m_bumpMap = p->AddTexture(Word(), NQ_TEXLOAD_2D); break;
        case K_SPECULARMAP: p->m_specularMap = p->AddTexture(Word(), NQ_TEXLOAD_2D); break;
        // "Nearest on" gives filter 1 ("Point" in s_filter), off gives 2 ("Linear").
        case K_NEAREST: p->m_filter = Bool() ? 1 : 2; break;
        // "Repeat on" gives address 1 ("Wrap"), off gives 3 ("Clamp").
        case K_REPEAT: p->m_address = Bool() ? 1 : 3; break;
        // Load flags change only for maps named after this line.
        case K_MIPMAP: SetBit(p->m_loadFlags, NQ_TEXLOAD_MIPMAP, Bool()); break;
        case K_COMPRESS: SetBit(p->m_loadFlags, NQ_TEXLOAD_COMPRESS, Bool()); break;
        case K_ANIMAP:
            f |= NQ_PASS_ANIMMAP;
            // The rate comes first, then every remaining word names a frame, loaded with the load
            // flags in force now.
            p->m_fps = Float();
            while (char* w = Word())
            {
                defTex* t = new defTex;
                t->m_name.Set(w);
                t->m_flags = p->m_loadFlags | NQ_TEXLOAD_2D;
                p->m_frames.Add(t);
            }
            break;
        case K_POLYMODE:
            f |= NQ_PASS_POLYMODE;
            p->m_polyMode = Named(s_polyMode, Word());
            break;
        case K_POINTSIZE:
            f |= NQ_PASS_POINTSIZE;
            p->m_pointSize = Float();
            break;
        case K_LINEWIDTH:
            f |= NQ_PASS_LINEWIDTH;
            p->m_lineWidth = Float();
            break;
        // A program id given here is replaced in ResolveShader when the pass also has "FXFile" or
        // "NQHL".
        case K_FX: p->m_program = ParseInt(Word()); break;
        case K_FXFILE: p->m_effectFile.Set(Word()); break;
        case K_NQHL: p->m_effectName.Set(Word()); break;
        case K_DEPTHBIAS:
            f |= NQ_PASS_DEPTHBIAS;
            p->m_depthBias = Float();
            break;
        case K_TEXFILTER: p->m_filter = Named(s_filter, Word()); break;
        case K_TEXADDRESS: p->m_address = Named(s_address, Word()); break;
        case K_BORDERCOLOR:
            // The border bit joins the load flags, so only maps named after this line are loaded
            // with it.
            p->m_loadFlags |= NQ_TEXLOAD_BORDER;
            p->m_borderColour = ParseColor(Word());
            break;
        default: break; // "TexBind", numbers without a keyword
        }
    }
};
} // namespace

void LoadScript(nqReader& reader, nqShaderMgr* mgr, void* user)
{
    if (!mgr) return;
    // The reader lives only for this call; shaders it makes belong to mgr.
    ScriptReader(reader, mgr, user).Run();
}

bool LoadScript(const char* path, nqShaderMgr* mgr, void* user, const char* mode)
{
    nqReader reader;
    if (!mgr || !path || !reader.Open(path, mode)) return false;
    LoadScript(reader, mgr, user);
    // Takes whichever separator comes last: "data\\maps/a.shd" and "data/maps\\a.shd" both give
    // "a.shd".
    const char* slash = strrchr(path, '/');
    const char* back = strrchr(path, '\\');
    if (back && (!slash || back > slash)) slash = back;
    // Set only after a successful open, so a failed load keeps the previous name.
    mgr->m_fileName.Set(slash ? slash + 1 : path);
    return true;
}

// ---- [SECTION] manager -----------------------------------------------------------

nqShaderMgr::nqShaderMgr() : m_textures(new nqTexture)
{
}

nqShaderMgr::~nqShaderMgr()
{
    // ClearShaders deletes the shaders and puts a fresh texture manager in place; that one is
    // deleted here.
    ClearShaders();
    delete m_textures;
}

nqShader* nqShaderMgr::AddShader(const char* name, void* user)
{
    nqShader* shader = new nqShader;
    shader->m_owner = this;
    shader->m_name.Set(name);
    shader->m_user = user;
    // The index is the position in m_shaders; Forget renumbers the shaders after a removed one.
    shader->m_index = m_shaders.Num();
    m_shaders.Add(shader);
    // Unnamed shaders are listed but not mapped; a repeated name points the map at the newest
    // shader.
    if (name && *name) m_map.Set(name, shader);
    return shader;
}

void nqShaderMgr::Forget(nqShader* shader)
{
    int at = -1;
    // The search runs to the end, so the last occurrence of the pointer is the one removed.
    for (int i = 0; i < m_shaders.Num(); i++)
        if (m_shaders[i] == shader) at = i;
    if (at < 0) return;
    // Later shaders move down one place and get their new position as index.
    for (int i = at; i + 1 < m_shaders.Num(); i++)
    {
        m_shaders[i] = m_shaders[i + 1];
        m_shaders[i]->m_index = i;
    }
    m_shaders.Resize(m_shaders.Num() - 1);
    if (shader->m_name.m_text)
        if (auto* node = m_map.Find(shader->m_name.m_text))
            if (node->value == shader)
            {
                // An earlier shader of the same name takes the entry back.
                node->value = nullptr;
                // The loop keeps the last match, so of several remaining shaders with that name
                // the one latest in the list takes the entry; with none the entry stays null.
                for (int i = 0; i < m_shaders.Num(); i++)
                    if (m_shaders[i]->m_name.m_text && strcasecmp(m_shaders[i]->m_name.m_text, shader->m_name.m_text) == 0)
                        node->value = m_shaders[i];
            }
    // Cleared so the shader's destructor does not call Forget again.
    shader->m_owner = nullptr;
}

nqShader* nqShaderMgr::FindShader(const char* name)
{
    nqShader* shader = nullptr;
    // An entry nulled by Forget is found but yields nullptr.
    return m_map.Lookup(name, &shader) ? shader : nullptr;
}

void nqShaderMgr::ResolveShader(nqShader* shader)
{
    // The resolved flag makes this run once per shader; a shader made again by a script starts
    // unresolved.
    if (!shader || (shader->m_flags & NQ_SHADER_RESOLVED)) return;
    for (int i = 0; i < shader->m_passes.Num(); i++)
    {
        nqShaderPass* p = shader->m_passes[i];
        for (nq::List<defTex*>* list : {&p->m_textures, &p->m_frames})
            for (int t = 0; t < list->Num(); t++)
            {
                // A texture that cannot be loaded keeps handle 0.
                defTex* tex = (*list)[t];
                // Named textures and animation frames alike are loaded with the flags recorded
                // while parsing; a negative handle is stored as 0.
                int handle = m_textures->LoadImage(tex->m_name.m_text, tex->m_flags);
                tex->m_handle = handle > 0 ? handle : 0;
            }
        // Animated passes start on the main map's handle; Update switches it to the current frame.
        if (p->m_mainMap) p->m_texture = p->m_mainMap->m_handle;
        // "FXFile" wins over "NQHL"; only the "NQHL" branch sets m_effect, and either one replaces
        // an id from "FX".
        if (p->m_effectFile.m_text)
            p->m_program = m_effects.LoadProgramFile(p->m_effectFile.m_text);
        else if (p->m_effectName.m_text)
        {
            p->m_program = m_effects.LoadEffect(p->m_effectName.m_text, this);
            p->m_effect = m_effects.FindEffect(p->m_effectName.m_text);
        }
    }
    // Set before registering and the finalisation below, so a pass without textures still counts
    // as resolved.
    shader->m_flags |= NQ_SHADER_RESOLVED;

    // Finalisation.
    if (g_device) g_device->RegisterShader(shader);
    int passes = shader->m_passes.Num();
    for (int i = 0; i + 1 < passes; i++)
    {
        nqShaderPass* p = shader->m_passes[i];
        nqShaderPass* next = shader->m_passes[i + 1];
        // Example: pass 0 opaque and pass 1 blending DstColor with Zero marks pass 0 as
        // multiplied; an alpha-tested pass 0 is never marked.
        bool plain = !(p->m_flags & NQ_PASS_BLEND) || (p->m_blendSrc == NQ_BLEND_ONE && p->m_blendDst == NQ_BLEND_ZERO);
        bool multiplies = (next->m_flags & NQ_PASS_BLEND) && next->m_blendSrc == NQ_BLEND_DESTCOLOR &&
                          next->m_blendDst == NQ_BLEND_ZERO;
        if (plain && !(p->m_flags & NQ_PASS_ALPHATEST) && multiplies) p->m_flags |= NQ_PASS_MULTIPLIED;
    }
    // The shader's depth flag follows only the first pass's off bit, and a shader without passes
    // does not write depth.
    if (passes > 0 && !(shader->m_passes[0]->m_flags & NQ_PASS_DEPTHWRITE_OFF))
        shader->m_flags |= NQ_SHADER_DEPTHWRITE;
    else
        shader->m_flags &= ~NQ_SHADER_DEPTHWRITE;
}

void nqShaderMgr::UpdateShaders(float dt)
{
    for (int i = 0; i < m_shaders.Num(); i++)
    {
        nqShader* s = m_shaders[i];
        // Unresolved shaders keep their initial time, colour and frame until ResolveShader runs.
        if (!(s->m_flags & NQ_SHADER_RESOLVED)) continue;
        for (int p = 0; p < s->m_passes.Num(); p++)
            s->m_passes[p]->Update(dt, s);
    }
}

void nqShaderMgr::ClearShaders()
{
    m_fileName.Set(nullptr);
    nq::List<nqShader*> shaders;
    // The list is copied and emptied first, and each owner pointer is nulled, so deleting a shader
    // does not call Forget and shift the list being walked; they are deleted last first.
    shaders.Copy(m_shaders);
    m_shaders.Free();
    for (int i = shaders.Num() - 1; i >= 0; i--)
    {
        shaders[i]->m_owner = nullptr;
        delete shaders[i];
    }
    // The textures go by deleting the manager and making an empty one, so m_textures is never null
    // for a later ResolveShader.
    m_effects.ClearEffects();
    delete m_textures;
    m_textures = new nqTexture;
    // The name map only pointed at the shaders just deleted.
    m_map.Reset();
}
