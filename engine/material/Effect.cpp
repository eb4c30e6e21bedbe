// nqEffect: effect file reading and parameter upload.
#include "engine/material/Effect.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/image/Texture.h"
#include "engine/mesh/MeshBase.h"
#include "engine/render/RDevBase.h"

namespace
{
// Maps an effect-file name to an engine auto-parameter id.
struct defAutoName
{
    const char* name;
    int id;
};
// Some names share an id: Shininess and SpecularPower both give 24, and lightColor and
// lightDiffuse both give 27.
const defAutoName s_autoNames[] = {
    {"World", 1},
    {"Projection", 2},
    {"WorldView", 3},
    {"View", 4},
    {"WorldInverse", 5},
    {"WorldInverseTranspose", 6},
    {"WorldViewInverse", 7},
    {"WorldViewInverseTranspose", 8},
    {"WorldViewProjection", 9},
    {"WorldViewProjectionInverse", 10},
    {"WorldViewProjectionInverseTranspose", 11},
    {"ViewProjection", 12},
    {"ViewInverse", 13},
    {"ViewInverseTranspose", 14},
    {"ViewProjectionInverse", 15},
    {"ViewProjectionInverseTranspose", 16},
    {"ProjectionInverse", 17},
    {"ProjectionInverseTranspose", 18},
    {"TextureMatrix", 19},
    {"materialAmbient", 20},
    {"materialDiffuse", 21},
    {"materialSpecular", 22},
    {"materialEmission", 23},
    {"Shininess", 24},
    {"SpecularPower", 24},
    {"lightPos", 25},
    {"lightDirect", 26},
    {"lightColor", 27},
    {"lightDiffuse", 27},
    {"lightAmbient", 28},
    {"Texture0", 29},
    {"Texture1", 30},
    {"Texture2", 31},
    {"Texture3", 32},
    {"Texture4", 33},
    {"Texture5", 34},
    {"Texture6", 35},
    {"Texture7", 36},
    {"Texture8", 37},
    {"Texture9", 38},
    {"NormalCube", 39},
    {"EnvCube", 40},
    {"FogStart", 41},
    {"FogEnd", 42},
    {"FogDensity", 43},
    {"FogColor", 44},
    {"eyePos", 45},
    {"Time", 46},
    {"ScrW", 47},
    {"ScrH", 48},
};

// Texture options: the kind bits replaced, or load bits cleared.
const uint32_t kKindBits = 0x04 | 0x08 | 0x10 | 0x20;

// Prefix match on the device's reported name; false with no device or a null name.
bool DeviceIs(const char* prefix)
{
    const char* name = g_device ? g_device->GetName() : nullptr;
    return name && strncmp(name, prefix, strlen(prefix)) == 0;
}
} // namespace

// Case-insensitive, first match wins; 0 for a null or unknown name.
int nqAutoParamId(const char* name)
{
    if (!name) return 0;
    for (const defAutoName& a : s_autoNames)
        if (strcasecmp(a.name, name) == 0) return a.id;
    return 0;
}

nqEffect::~nqEffect()
{
    ClearParams();
}

// Deletes the objects owned by all four lists, so Reload starts from nothing.
void nqEffect::ClearParams()
{
    m_params.DeleteAll();
    m_aliases.DeleteAll();
    m_textures.DeleteAll();
    m_textureIDs.DeleteAll();
}

// The first argument is read before dispatch, so every keyword consumes it. An unknown keyword
// silently ignores it and any later words.
void nqEffect::ParseLine(char* word, nqReader& reader)
{
    // Every keyword but "Vertex" needs at least one argument.
    char* first = reader.NextWord();
    if (strcasecmp(word, "Vertex") == 0)
    {
        for (char* w = first; w; w = reader.NextWord())
            m_attribs |= AttribBit(w);
    }
    else if (strcasecmp(word, "Name") == 0)
        m_name.Set(first);
    else if (strcasecmp(word, "GLSL") == 0 || strcasecmp(word, "FX") == 0)
    {
        // FX source is kept only on a device whose name starts with "DX", and GLSL only on one
        // starting with "GL". A line for the other device is read without error.
        if (!first) nqParseError = true;
        else if (DeviceIs(word[0] == 'F' || word[0] == 'f' ? "DX" : "GL"))
            m_source.Set(first);
    }
    else if (strcasecmp(word, "Set") == 0 || strcasecmp(word, "SetVec4") == 0 || strcasecmp(word, "SetMat4") == 0)
    {
        if (!first)
        {
            nqParseError = true;
            return;
        }
        // The parameter is added even when the line has errors, padded so the device always
        // receives whole values.
        defEffectParam* p = new defEffectParam;
        p->m_name.Set(first);
        // The type codes are 10 for Set, 35 for SetVec4 and 38 for SetMat4. They hold values in
        // groups of 1, 4 and 16.
        p->m_type = strcasecmp(word, "Set") == 0 ? 10 : strcasecmp(word, "SetVec4") == 0 ? 35 : 38;
        // A value that is no finite number, or a vector or matrix short of
        // values (a file cut off, a typing slip), is an error of the line;
        // what is missing reads as 0.
        while (char* w = reader.NextWord())
        {
            char* end = nullptr;
            float f = strtof(w, &end);
            // A word is rejected when nothing parsed, trailing characters remain, or the value is
            // infinite or NaN.
            if (end == w || *end || !std::isfinite(f))
            {
                nqParseError = true;
                f = 0.0f;
            }
            p->m_values.Add(f);
        }
        int size = p->m_type == 10 ? 1 : p->m_type == 35 ? 4 : 16;
        // Example: "SetVec4 c 1 2 x" reads 1, 2, 0. That is not a multiple of 4, so the line is
        // flagged and padded to 1, 2, 0, 0. An empty Set becomes one 0.
        if (p->m_values.Num() == 0 || p->m_values.Num() % size)
        {
            nqParseError = true;
            while (p->m_values.Num() == 0 || p->m_values.Num() % size)
                p->m_values.Add(0.0f);
        }
        m_params.Add(p);
    }
    else if (strcasecmp(word, "Alias") == 0)
    {
        char* autoName = reader.NextWord();
        if (!first || !autoName)
        {
            nqParseError = true;
            return;
        }
        defEffectAlias* a = new defEffectAlias;
        a->m_name.Set(first);
        a->m_auto.Set(autoName);
        a->m_id = nqAutoParamId(autoName);
        // The alias is kept with id 0 even though the line is reported.
        if (!a->m_id) nqParseError = true; // no engine value of that name
        m_aliases.Add(a);
    }
    else if (strcasecmp(word, "Texture") == 0 || strcasecmp(word, "TextureID") == 0)
    {
        char* file = reader.NextWord();
        if (!first || !file)
        {
            nqParseError = true;
            return;
        }
        defEffectTex* t = new defEffectTex;
        t->m_name.Set(first);
        t->m_file.Set(file);
        // Option words after a TextureID's file are not read. Its handle is filled later by
        // RebindTextureIDs from the device's name lookup.
        if (strcasecmp(word, "TextureID") == 0)
        {
            t->m_flags = 0;
            m_textureIDs.Add(t);
            return;
        }
        // The last kind option wins because each one replaces all kind bits. NoMip and NoCompress
        // clear bits 0x01 and 0x02. Unknown options are ignored without error.
        while (char* o = reader.NextWord())
        {
            if (strcasecmp(o, "Cube") == 0) t->m_flags = (t->m_flags & ~kKindBits) | 0x10;
            else if (strcasecmp(o, "1D") == 0) t->m_flags = (t->m_flags & ~kKindBits) | 0x04;
            else if (strcasecmp(o, "2D") == 0) t->m_flags = (t->m_flags & ~kKindBits) | 0x08;
            else if (strcasecmp(o, "3D") == 0) t->m_flags = (t->m_flags & ~kKindBits) | 0x20;
            else if (strcasecmp(o, "NoMip") == 0) t->m_flags &= ~0x01u;
            else if (strcasecmp(o, "NoCompress") == 0) t->m_flags &= ~0x02u;
        }
        m_textures.Add(t);
    }
}

// Each line with an error is logged once under its own line number, then the flag is cleared so
// the next line starts clean.
void nqEffect::ParseEffect(nqReader& reader)
{
    nqParseError = false;
    while (char* word = reader.NextCommand())
    {
        ParseLine(word, reader);
        if (nqParseError)
        {
            nqLog(NQ_LOG_ERROR, "%s Line %d Error!", m_path.m_text ? m_path.m_text : "", reader.Line());
            nqParseError = false;
        }
    }
}

// A null uniform counts as given. Names are compared case-sensitively here, unlike FindParam.
bool nqEffect::Gives(const char* uniform) const
{
    if (!uniform) return true;
    for (int i = 0; i < m_params.Num(); i++)
        if (m_params[i]->m_name.m_text && strcmp(m_params[i]->m_name.m_text, uniform) == 0) return true;
    for (int i = 0; i < m_aliases.Num(); i++)
        if (m_aliases[i]->m_name.m_text && strcmp(m_aliases[i]->m_name.m_text, uniform) == 0) return true;
    for (const nq::List<defEffectTex*>* list : {&m_textures, &m_textureIDs})
        for (int i = 0; i < list->Num(); i++)
            if ((*list)[i]->m_name.m_text && strcmp((*list)[i]->m_name.m_text, uniform) == 0) return true;
    return false;
}

// Asks the device for uniforms by index until it returns null, logging every one no entry
// provides. Returns true with no device or no program.
bool nqEffect::CheckValues() const
{
    bool all = true;
    for (int i = 0; g_device && m_program > 0; i++)
    {
        const char* uniform = g_device->GetProgramUniform(m_program, i);
        if (!uniform) break;
        if (Gives(uniform)) continue;
        nqLog(NQ_LOG_ERROR, "%s: uniform %s is given no value", m_path.m_text ? m_path.m_text : "", uniform);
        all = false;
    }
    return all;
}

// A failed load is stored as handle 0 rather than a negative id.
void nqEffect::LoadEffectTextures(nqTexture* textures)
{
    if (!textures) return;
    for (int i = 0; i < m_textures.Num(); i++)
    {
        int handle = textures->LoadImage(m_textures[i]->m_file.m_text, m_textures[i]->m_flags);
        m_textures[i]->m_handle = handle > 0 ? handle : 0;
    }
}

// On an open failure the old parameters are kept. Otherwise they are cleared before the new file
// is parsed.
bool nqEffect::Reload()
{
    nqReader reader;
    if (!m_path.m_text || !reader.Open(m_path.m_text))
    {
        nqLog(NQ_LOG_ERROR, "File not Found:%s", m_path.m_text ? m_path.m_text : "");
        return false;
    }
    nqLog(NQ_LOG_MESH, "nqEffect::Reload %s", m_path.m_text);
    ClearParams();
    ParseEffect(reader);
    return true;
}

// Sends plain values first, then aliases, then textures and texture ids, each in file order.
// Duplicate names are all sent, the later overriding on the device.
void nqEffect::Bind()
{
    if (!g_device) return;
    for (int i = 0; i < m_params.Num(); i++)
    {
        const defEffectParam* p = m_params[i];
        // The size passed is four times the value count.
        defProgramParam param = {p->m_name.m_text, p->m_type, p->m_values.Data(), 4 * p->m_values.Num()};
        g_device->SetProgramParam(m_program, &param);
    }
    for (int i = 0; i < m_aliases.Num(); i++)
    {
        defProgramAutoParam param = {m_aliases[i]->m_name.m_text, 0, m_aliases[i]->m_id};
        g_device->SetProgramAutoParam(m_program, &param);
    }
    for (nq::List<defEffectTex*>* list : {&m_textures, &m_textureIDs})
        for (int i = 0; i < list->Num(); i++)
            g_device->SetProgramTexture(m_program, (*list)[i]->m_name.m_text, (*list)[i]->m_handle);
}

void nqEffect::RebindTextureIDs()
{
    if (!g_device) return;
    for (int i = 0; i < m_textureIDs.Num(); i++)
    {
        defEffectTex* t = m_textureIDs[i];
        // The id is looked up on the device by file name each call, so a texture the device
        // renamed or remade is picked up again.
        t->m_handle = g_device->FindName(t->m_file.m_text);
        g_device->SetProgramTexture(m_program, t->m_name.m_text, t->m_handle);
    }
}

// Case-insensitive, first match wins. A later Set line with the same name is never returned.
defEffectParam* nqEffect::FindParam(const char* name)
{
    if (!name) return nullptr;
    for (int i = 0; i < m_params.Num(); i++)
        if (m_params[i]->m_name.m_text && strcasecmp(m_params[i]->m_name.m_text, name) == 0) return m_params[i];
    return nullptr;
}
