// Particle systems as text: the reader (line by line through nqReader) and
// the writer of the canonical form. See ParticleText.h for the grammar.
#include "engine/particle/ParticleText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Reader.h"

namespace
{
// Blend factor words; numbers are accepted too.
const char* const kBlendWords[16] = {"Null",     "Zero",      "One",       "SrcColor",        "InvSrcColor",
                                     "SrcAlpha", "InvSrcAlpha", "DstAlpha", "InvDstAlpha",    "DstColor",
                                     "InvDstColor", "SrcAlphaSaturate", "BothSrcAlpha", "BothInvSrcAlpha",
                                     "BlendFactor", "InvBlendFactor"};

bool SameBits(const char* text, float f)
{
    float back = strtof(text, nullptr);
    return memcmp(&back, &f, 4) == 0;
}

// The shortest text that reads back to the same float: plain decimals
// where they are short enough, else "%.9g", which always does.
std::string FloatText(float f)
{
    // Fixed notation is tried only between 1e-4 and 1e7 (or for zero), where it stays short. Each
    // loop adds one decimal place until the text reads back to the same bits. For example, 0.1f
    // gives "0" (wrong bits) and then "0.1", which reads back exactly.
    char buf[48];
    float a = fabsf(f);
    if (a < 1e7f && (a >= 1e-4f || f == 0))
        for (int places = 0; places <= 9; places++)
        {
            snprintf(buf, sizeof buf, "%.*f", places, (double)f);
            if (SameBits(buf, f)) return buf;
        }
    // If every count up to 9 fails, buf is left holding the "%.9g" text.
    for (int digits = 1; digits <= 9; digits++)
    {
        snprintf(buf, sizeof buf, "%.*g", digits, (double)f);
        if (SameBits(buf, f)) break;
    }
    return buf;
}

std::string SlotText(const defParamSlot& s)
{
    std::string t = FloatText(s.value[0]);
    for (int i = 1; i < s.floats; i++)
        t += " " + FloatText(s.value[i]);
    return t;
}

// Reads the text one meaningful line at a time, keeping the words of the current line. It logs
// only the first error: once `failed` is set, later Fail calls stay silent but still return false.
struct defTextReader
{
    nqReader* reader;
    const char* name;
    bool failed = false;
    // Used by Texture and the RGBA keys, whose values may contain blanks that word splitting would
    // cut apart.
    std::string rest;  // everything after the first word, as written
    // The words point into the reader's line, which Next cuts in place with NULs.
    char* words[8];
    // A count of 9 means the line had more than 8 words. No check accepts 9, so such a line fails
    // whichever value is expected.
    int count = 0;

    bool Fail(const char* what)
    {
        if (!failed) nqLog(NQ_LOG_ERROR, "%s Line %d: %s", name, reader->Line(), what);
        failed = true;
        return false;
    }
    // The next line that is not blank or a comment, split into words.
    bool Next()
    {
        for (;;)
        {
            char* line = reader->NextLine();
            if (!line) return false;
            while (*line == ' ' || *line == '\t') line++;
            // Trailing blanks and '\r' are removed, so CRLF text reads the same as LF text.
            size_t n = strlen(line);
            while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t' || line[n - 1] == '\r')) line[--n] = 0;
            if (n == 0 || (line[0] == '/' && line[1] == '/')) continue;
            const char* gap = line + strcspn(line, " \t");
            // This must run before the split below, because the split writes NULs over the blanks.
            rest = gap + strspn(gap, " \t");
            count = 0;
            char* p = line;
            while (*p && count < 8)
            {
                words[count++] = p;
                p += strcspn(p, " \t");
                if (!*p) break;
                *p++ = 0;
                p += strspn(p, " \t");
            }
            if (*p) count = 9; // more words than any line takes
            return true;
        }
    }
    bool Open()
    {
        // The line must be exactly "{" and nothing else.
        if (!Next() || strcmp(words[0], "{") != 0 || count != 1) return Fail("\"{\" expected");
        return true;
    }
    bool Floats(float* out, int n)
    {
        // The count includes the keyword, so "Point 1 2" fails for n = 3.
        if (count != 1 + n) return Fail("wrong number of values");
        for (int i = 0; i < n; i++)
        {
            char* end = nullptr;
            float f = strtof(words[1 + i], &end);
            // Rejects an empty conversion, trailing characters such as "1.5x", and "inf" or "nan",
            // which strtof accepts.
            if (end == words[1 + i] || *end || !std::isfinite(f)) return Fail("not a number");
            out[i] = f;
        }
        return true;
    }
    bool Int(long lo, long hi, long& out)
    {
        char* end = nullptr;
        if (count != 2) return Fail("one value expected");
        out = strtol(words[1], &end, 10);
        // Both bounds are inclusive.
        if (end == words[1] || *end || out < lo || out > hi) return Fail("integer out of range");
        return true;
    }
    // A blend factor word or number.
    bool Blend(int32_t& out)
    {
        if (count != 2) return Fail("one value expected");
        // Words match in any case ("srcalpha" gives 5); otherwise a number from 0 to 15 is taken
        // as written.
        for (int i = 0; i < 16; i++)
            if (strcasecmp(words[1], kBlendWords[i]) == 0)
            {
                out = i;
                return true;
            }
        long v;
        if (!Int(0, 15, v)) return false;
        out = (int32_t)v;
        return true;
    }
};

// Fills an emitter's or force's slots from a braced block. The dynamic casts decide whether Point,
// Vertex and Triangle lines are allowed. Mesh lines are collected first and turned into a mesh
// only when the block closes.
bool ReadValueBlock(defTextReader& r, nqValue* value)
{
    if (!r.Open()) return false;
    defParamSlot slots[8];
    int n = value->GetSlots(slots);
    auto* points = dynamic_cast<nqEmitterPoints*>(value);
    auto* mesh = dynamic_cast<nqEmitterMesh*>(value);
    std::vector<float> vertices;
    std::vector<long> indices;
    for (;;)
    {
        if (!r.Next()) return r.Fail("\"}\" expected");
        const char* word = r.words[0];
        if (strcmp(word, "}") == 0 && r.count == 1) break;
        float f[3];
        if (points && strcmp(word, "Point") == 0)
        {
            // The limit is checked before the values are read, so at most MAX_POINTS points are
            // accepted.
            if (points->m_points.Num() >= nqEmitter::MAX_POINTS) return r.Fail("too many points");
            if (!r.Floats(f, 3)) return false;
            points->m_points.Add(NQVEC3(f[0], f[1], f[2]));
            continue;
        }
        if (mesh && strcmp(word, "Vertex") == 0)
        {
            // The limits count floats and indices: 3 × MAX_POINTS of each means MAX_POINTS
            // vertices and MAX_POINTS triangles.
            if (vertices.size() >= 3u * nqEmitter::MAX_POINTS) return r.Fail("too many vertices");
            if (!r.Floats(f, 3)) return false;
            vertices.insert(vertices.end(), f, f + 3);
            continue;
        }
        if (mesh && strcmp(word, "Triangle") == 0)
        {
            if (indices.size() >= 3u * nqEmitter::MAX_POINTS) return r.Fail("too many triangles");
            if (r.count != 4) return r.Fail("three indices expected");
            for (int i = 1; i <= 3; i++)
            {
                char* end = nullptr;
                long k = strtol(r.words[i], &end, 10);
                // At this point an index is checked only against the limit. The vertex count is
                // not known until the block ends.
                if (end == r.words[i] || *end || k < 0 || k >= nqEmitter::MAX_POINTS) return r.Fail("bad index");
                indices.push_back(k);
            }
            continue;
        }
        int slot = -1;
        for (int i = 0; i < n; i++)
            if (strcmp(slots[i].name, word) == 0) slot = i;
        if (slot < 0) return r.Fail("unknown parameter");
        if (!r.Floats(slots[slot].value, slots[slot].floats)) return false;
    }
    // A block with no Vertex or Triangle lines leaves the mesh as it was.
    if (mesh && (vertices.size() || indices.size()))
    {
        int count = (int)(vertices.size() / 3);
        for (long k : indices)
            if (k >= count) return r.Fail("triangle index past the vertices");
        if (indices.empty()) return r.Fail("a mesh needs triangles");
        // More than 65535 vertices cannot be reached by 16-bit indices, so 32-bit indices are
        // chosen. For example, 4 vertices and 2 triangles give Create(VF_POSITION, 4, 6).
        uint32_t format = count > 65535 ? (VF_POSITION | VF_INDEX32) : (uint32_t)VF_POSITION;
        mesh->m_mesh->Create(format, count, (int)indices.size());
        memcpy(mesh->m_mesh->m_vertices.Data(), vertices.data(), vertices.size() * sizeof(float));
        for (size_t i = 0; i < indices.size(); i++)
            mesh->m_mesh->SetIndex((int)i, (int)indices[i]);
    }
    return true;
}

// Reads one braced system block and calls itself for each nested "System". The root is read at
// depth 0.
bool ReadSystem(defTextReader& r, nqParticle* s, int depth)
{
    if (!r.Open()) return false;
    for (;;)
    {
        if (!r.Next()) return r.Fail("\"}\" expected");
        const char* word = r.words[0];
        if (strcmp(word, "}") == 0 && r.count == 1) return true;
        if (strcmp(word, "System") == 0 && r.count == 1)
        {
            // This bounds the recursion, so deeply nested text cannot grow the stack without
            // limit.
            if (depth + 1 > nqParticle::MAX_DEPTH) return r.Fail("children nested too deep");
            nqParticle* child = new nqParticle();
            // The child is attached before its block is read, so even a failed read leaves it in
            // the tree.
            s->AddChild(child);
            if (!ReadSystem(r, child, depth + 1)) return false;
            continue;
        }
        // Every line except "}" and a child "System" carries at least one value. This also
        // guarantees that `rest` is not empty, which the RGBA check's back() relies on.
        if (r.count < 2) return r.Fail("value expected");
        if (strcmp(word, "Emitter") == 0 || strcmp(word, "Force") == 0)
        {
            // Only "Emitter" starts with 'E', so the first letter tells the two keywords apart.
            bool emitter = word[0] == 'E';
            if (r.count != 2) return r.Fail("one type name expected");
            nqValue* value = emitter ? (nqValue*)g_emitterRegister.Create(r.words[1])
                                     : (nqValue*)g_forceRegister.Create(r.words[1]);
            if (!value) return r.Fail(emitter ? "unknown emitter" : "unknown force");
            // The value is attached before its block is read, so a failed read still leaves it in
            // the system.
            if (emitter) s->SetEmitter((nqEmitter*)value);
            else s->AddForce((nqForce*)value);
            if (!ReadValueBlock(r, value)) return false;
            continue;
        }
        int index = -1;
        for (int i = 0; i < nqParticle::PARAM_COUNT; i++)
            if (strcmp(nqParticle::ParamName(i), word) == 0) index = i;
        if (index < 0) return r.Fail("unknown keyword");
        long v = 0;
        // Indices 0 and 1 are the two vectors, each written as three floats.
        if (index <= 1 && !r.Floats(index == 0 ? &s->m_offset.x : &s->m_originVelocity.x, 3)) return false;
        if (float* f = s->FloatParam(index))
            if (!r.Floats(f, 1)) return false;
        switch (index)
        {
        case 4:
            // Only the exact words "Point" or "Line" are accepted; the first letter then selects
            // mode 1 or 0.
            if (r.count != 2 || (strcmp(r.words[1], "Point") != 0 && strcmp(r.words[1], "Line") != 0))
                return r.Fail("Point or Line expected");
            s->SetDrawMode(r.words[1][0] == 'L' ? 1 : 0);
            break;
        // The whole text after the keyword is kept, blanks included.
        case 5: s->m_textureName.Set(r.rest.c_str()); break;
        case 6:
            if (!r.Int(0, nqParticle::MAX_PARTICLES, v)) return false;
            s->m_count = (int)v;
            break;
        case 22:
        case 23:
            if (!r.Blend(index == 22 ? s->m_blendSrc : s->m_blendDst)) return false;
            break;
        case 24:
            if (!r.Int(1, nqParticle::MAX_KEYS, v)) return false;
            s->m_keyCount = (int)v;
            break;
        default:
            // Indices 25 and above are colour keys. Their text is checked only for its "RGB" start
            // and closing ')' before SetParamText parses it. Other indices below 25 get nothing
            // more here.
            if (index >= 25)
            {
                if (strncasecmp(r.rest.c_str(), "RGB", 3) != 0 || r.rest.back() != ')')
                    return r.Fail("RGBA(r,g,b,a) expected");
                s->SetParamText(index, r.rest.c_str());
            }
            break;
        }
    }
}

// Writes only the slots that differ from a freshly created value of the same registered name. If
// the name is not registered, fresh stays null and every slot is written.
void WriteValue(std::string& out, nqValue* value, const char* indent)
{
    defParamSlot slots[8], defaults[8];
    int n = value->GetSlots(slots);
    nqValue* fresh = nullptr;
    if (auto* e = dynamic_cast<nqEmitter*>(value)) fresh = g_emitterRegister.Create(e->GetName());
    else if (auto* f = dynamic_cast<nqForce*>(value)) fresh = g_forceRegister.Create(f->GetName());
    if (fresh) fresh->GetSlots(defaults);
    for (int i = 0; i < n; i++)
    {
        // The comparison is bitwise, so 0 and -0 count as different and -0 is written.
        if (fresh && memcmp(slots[i].value, defaults[i].value, sizeof(float) * slots[i].floats) == 0) continue;
        out += std::string(indent) + slots[i].name + " " + SlotText(slots[i]) + "\n";
    }
    delete fresh;
    if (auto* points = dynamic_cast<nqEmitterPoints*>(value))
        for (const NQVEC3& p : points->m_points)
            out += std::string(indent) + "Point " + FloatText(p.x) + " " + FloatText(p.y) + " " + FloatText(p.z) + "\n";
    if (auto* mesh = dynamic_cast<nqEmitterMesh*>(value))
    {
        nqMeshBase* mb = mesh->m_mesh;
        for (int i = 0; i < mb->m_vertexCount; i++)
        {
            float* p = nullptr;
            mb->GetVertex(i, &p);
            // Writing stops at the first vertex the mesh cannot hand out.
            if (!p) break;
            out += std::string(indent) + "Vertex " + FloatText(p[0]) + " " + FloatText(p[1]) + " " + FloatText(p[2]) + "\n";
        }
        // Indices are written in whole groups of three; a trailing partial group is left out.
        for (int t = 0; t + 2 < mb->m_indexCount; t += 3)
            out += std::string(indent) + "Triangle " + std::to_string(mb->GetIndex(t)) + " " +
                   std::to_string(mb->GetIndex(t + 1)) + " " + std::to_string(mb->GetIndex(t + 2)) + "\n";
    }
}

// Writes parameters in table order, skipping those whose value equals the same parameter in
// `fresh`. The emitter, the forces and the children follow, matching the order ReadSystem accepts.
// Every child is compared against the same new root.
void WriteSystem(std::string& out, nqParticle* s, const nqParticle& fresh, int depth)
{
    std::string pad(depth, '\t'), in = pad + "\t";
    out += pad + "System\n" + pad + "{\n";
    for (int i = 0; i < nqParticle::PARAM_COUNT; i++)
    {
        std::string value;
        if (i <= 1)
        {
            const NQVEC3& v = i == 0 ? s->m_offset : s->m_originVelocity;
            const NQVEC3& d = i == 0 ? fresh.m_offset : fresh.m_originVelocity;
            if (memcmp(&v, &d, sizeof v) == 0) continue;
            value = FloatText(v.x) + " " + FloatText(v.y) + " " + FloatText(v.z);
        }
        else if (float* f = s->FloatParam(i))
        {
            // FloatParam is not const, so fresh must be cast to call it.
            if (memcmp(f, const_cast<nqParticle&>(fresh).FloatParam(i), 4) == 0) continue;
            value = FloatText(*f);
        }
        else if (i == 4)
        {
            if (s->m_drawMode == fresh.m_drawMode) continue;
            value = s->m_drawMode == 1 ? "Line" : "Point";
        }
        else if (i == 5)
        {
            // The texture has no default comparison: it is written whenever there is a text.
            if (!s->m_textureName.Text()) continue;
            value = s->m_textureName.Text();
        }
        else if (i == 6)
        {
            if (s->m_count == fresh.m_count) continue;
            value = std::to_string(s->m_count);
        }
        else if (i == 22 || i == 23)
        {
            int32_t b = i == 22 ? s->m_blendSrc : s->m_blendDst;
            if (b == (i == 22 ? fresh.m_blendSrc : fresh.m_blendDst)) continue;
            // Clamping keeps the table lookup within its 16 words for any stored value.
            value = kBlendWords[b < 0 ? 0 : b > 15 ? 15 : b];
        }
        else if (i == 24)
        {
            if (s->m_keyCount == fresh.m_keyCount) continue;
            value = std::to_string(s->m_keyCount);
        }
        else
        {
            if (s->m_keys[i - 25] == fresh.m_keys[i - 25]) continue;
            value = s->GetParamText(i, nullptr);
        }
        out += in + nqParticle::ParamName(i) + " " + value + "\n";
    }
    if (s->m_emitter)
    {
        out += in + "Emitter " + s->m_emitter->GetName() + "\n" + in + "{\n";
        WriteValue(out, s->m_emitter, (in + "\t").c_str());
        out += in + "}\n";
    }
    for (nqForce* f : s->m_forces)
    {
        out += in + "Force " + f->GetName() + "\n" + in + "{\n";
        WriteValue(out, f, (in + "\t").c_str());
        out += in + "}\n";
    }
    for (nqParticle* c : s->m_children)
        WriteSystem(out, c, fresh, depth + 1);
    out += pad + "}\n";
}
} // namespace

nqParticle* ParseParticleText(const char* text, int size, const char* name)
{
    if (!name) name = "";
    // The copy adds the NUL that line reading needs and takes the cuts Next makes, leaving the
    // caller's const text untouched. A size of 0 or less gives empty text.
    std::vector<char> copy(text, text + (size > 0 ? size : 0));
    copy.push_back(0);
    nqReader reader(copy.data(), (int)copy.size() - 1, name);
    defTextReader r{&reader, name};
    // The first meaningful line must be exactly "System".
    if (!r.Next() || strcmp(r.words[0], "System") != 0 || r.count != 1)
    {
        r.Fail("\"System\" expected");
        return nullptr;
    }
    nqParticle* system = new nqParticle();
    if (!ReadSystem(r, system, 0))
    {
        delete system;
        return nullptr;
    }
    // Anything other than blank or comment lines after the root's closing brace is an error.
    if (r.Next())
    {
        r.Fail("text after the system");
        delete system;
        return nullptr;
    }
    return system;
}

std::string WriteParticleText(nqParticle* system)
{
    std::string out;
    if (!system) return out;
    // Provides the default values that WriteSystem leaves out.
    nqParticle fresh;
    WriteSystem(out, system, fresh, 0);
    return out;
}
