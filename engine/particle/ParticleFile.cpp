// Particle files: the bounded chunk reader and the writer whose size
// fields always hold the true byte counts. The layout is described in
// Particle.h. A reader failure names the file and the reason in one log
// line and yields no system at all.
#include <cstdio>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/File.h"
#include "engine/particle/Particle.h"

namespace
{
// Bytes of the parameter data after the texture name.
const int kParamTail = 140;
// Length bound passed to GetName for the texture name and for each emitter or force name.
const int kMaxName = 259;

// Bounded cursor over the file bytes: every read checks against end, and the first failure reason
// is kept for the one log line ReadParticleBytes writes.
struct defPrtReader
{
    const uint8_t* p;
    const uint8_t* end;
    const char* file;
    const char* error = nullptr; // first failure
    int depth = 0;

    // Keeps only the first reason and always returns false, so it can end a chain of reads joined
    // by or.
    bool Fail(const char* reason)
    {
        if (!error) error = reason;
        return false;
    }
    bool U32(uint32_t& v) { return nqChunk::GetU32(p, end, v) || Fail("ends inside a chunk"); }
    bool I32(int32_t& v)
    {
        uint32_t u;
        if (!U32(u)) return false;
        v = (int32_t)u;
        return true;
    }
    bool Float(float& v)
    {
        // The length is checked first so that a GetFloat failure after it is reported as a
        // non-finite value.
        if (end - p < 4) return Fail("ends inside a chunk");
        return nqChunk::GetFloat(p, end, v) || Fail("holds a value that is not a finite number");
    }
    bool Vec(NQVEC3& v) { return Float(v.x) && Float(v.y) && Float(v.z); }
};

bool ReadParams(defPrtReader& r, nqParticle* s)
{
    NQVEC3 offset, velocity;
    float originMass, spin;
    int32_t drawMode;
    if (!r.Vec(offset) || !r.Vec(velocity) || !r.Float(originMass) || !r.Float(spin) || !r.I32(drawMode))
        return false;
    const char* texture = nqChunk::GetName(r.p, r.end, kMaxName);
    if (!texture) return r.Fail("has an unterminated texture name");
    // The tail is count 4, fifteen floats 60, key count 4, sixteen keys 64 and two blend factors
    // 8, so 140 bytes; with them checked, the integer reads below cannot run out and are not
    // tested, while the floats are still tested for finiteness.
    if (r.end - r.p < kParamTail) return r.Fail("ends inside the system parameters");
    int32_t count = 0, keyCount = 1, blendSrc = 0, blendDst = 0;
    float floats[15];
    uint32_t keys[nqParticle::MAX_KEYS];
    r.I32(count);
    for (float& f : floats)
        if (!r.Float(f)) return false;
    r.I32(keyCount);
    for (uint32_t& k : keys)
        r.U32(k);
    r.I32(blendSrc);
    r.I32(blendDst);
    // Every check comes before the first assignment, so a refused chunk leaves the system's
    // parameters as they were.
    if (count < 0 || count > nqParticle::MAX_PARTICLES) return r.Fail("has a particle count out of range");

    s->m_offset = offset;
    s->m_originVelocity = velocity;
    s->m_originMass = originMass;
    s->m_spin = spin;
    s->SetDrawMode(drawMode);
    s->m_textureName.Set(texture);
    s->m_count = count;
    // The fifteen floats are parameters 7..21, in the same order.
    for (int i = 0; i < 15; i++)
        *s->FloatParam(7 + i) = floats[i];
    // Clamped as setting them by text clamps them.
    s->m_keyCount = keyCount < 1 ? 1 : keyCount > nqParticle::MAX_KEYS ? nqParticle::MAX_KEYS : keyCount;
    // All sixteen keys are stored, including those past the key count.
    for (int i = 0; i < nqParticle::MAX_KEYS; i++)
        s->m_keys[i] = nqParticle::KeyFromFile(keys[i]);
    // Out-of-range blend factors are clamped, not refused: 20 becomes 15 and -3 becomes 0.
    s->m_blendSrc = blendSrc < 0 ? 0 : blendSrc > 15 ? 15 : blendSrc;
    s->m_blendDst = blendDst < 0 ? 0 : blendDst > 15 ? 15 : blendDst;
    return true;
}

// An emitter or force chunk of `size` bytes at the cursor.
bool ReadPart(defPrtReader& r, nqParticle* s, uint32_t id, uint32_t size)
{
    // ReadSystem has already checked that size fits in the remaining bytes, so chunkEnd never
    // passes r.end.
    const uint8_t* chunkEnd = r.p + size;
    const uint8_t* name = r.p;
    // The name must end inside this chunk; it is then read in place at r.p as the register key.
    if (!nqChunk::GetName(name, chunkEnd, kMaxName)) return r.Fail("has an unterminated emitter or force name");
    // Load gets the cursor at the chunk start, name included, with chunkEnd as its limit.
    const uint8_t* cursor = r.p;
    if (id == NQ_CHUNKID_EMITTER)
    {
        // A null from Create is not a failure; the chunk is skipped.
        nqEmitter* e = g_emitterRegister.Create((const char*)r.p);
        if (e && !e->Load(cursor, chunkEnd))
        {
            delete e;
            return r.Fail("has a damaged emitter");
        }
        // SetEmitter deletes the previous emitter, so of several emitter chunks the last one
        // stays.
        if (e) s->SetEmitter(e);
    }
    else
    {
        nqForce* f = g_forceRegister.Create((const char*)r.p);
        if (f && !f->Load(cursor, chunkEnd))
        {
            delete f;
            return r.Fail("has a damaged force");
        }
        s->AddForce(f);
    }
    // Unknown names are skipped by the chunk size, as is any slack.
    r.p = chunkEnd;
    return true;
}

// The chunks of one system up to its end marker.
bool ReadSystem(defPrtReader& r, nqParticle* s)
{
    for (;;)
    {
        uint32_t id, size;
        // Read without r.U32 so that running out here gets its own reason; the end marker has no
        // size field after it.
        if (!nqChunk::GetU32(r.p, r.end, id)) return r.Fail("ends before the end of a system");
        if (id == NQ_CHUNKID_END) return true;
        if (!r.U32(size)) return false;
        if (id == NQ_CHUNKID_PARTICLE)
        {
            // With the top system at depth 0, children may nest MAX_DEPTH levels, the same limit
            // SystemBytes keeps when writing.
            if (r.depth >= nqParticle::MAX_DEPTH) return r.Fail("nests child systems too deep");
            nqParticle* child = new nqParticle();
            r.depth++;
            // The child is read up to its own end marker; its size field is not used.
            bool ok = ReadSystem(r, child);
            r.depth--;
            s->AddChild(child); // owned either way
            if (!ok) return false;
            continue;
        }
        if (id == NQ_CHUNKID_PRT_PARAMS)
        {
            // Parameters are read by their own layout, bounded by r.end rather than by the chunk
            // size.
            if (!ReadParams(r, s)) return false;
            continue;
        }
        // The cast keeps the comparison unsigned and wide; the remaining byte count is never
        // negative.
        if (size > (uint64_t)(r.end - r.p)) return r.Fail("has a chunk size beyond the data");
        if (id == NQ_CHUNKID_EMITTER || id == NQ_CHUNKID_FORCE)
        {
            if (!ReadPart(r, s, id, size)) return false;
        }
        else
            r.p += size;
    }
}

// ---- writing

int SystemBytes(nqParticle* s, int depth);

// Must match what WriteSystem puts in the parameter chunk: 36 bytes of vectors, floats and draw
// mode, the name and its terminator, then the tail; a five-character texture name gives 36 + 6 +
// 140 = 182.
int ParamBytes(nqParticle* s)
{
    const char* t = s->m_textureName.Text();
    return 12 + 12 + 4 + 4 + 4 + (t ? (int)strlen(t) : 0) + 1 + kParamTail;
}

// Bytes after a system's 0x20000 header, through its end marker.
int SystemBytes(nqParticle* s, int depth)
{
    // 8 is the parameter chunk header; each emitter, force and child adds its own 8-byte header,
    // and 4 is the end marker.
    int64_t n = 8 + ParamBytes(s);
    if (s->m_emitter) n += 8 + s->m_emitter->SaveSize();
    for (nqForce* f : s->m_forces)
        n += 8 + f->SaveSize();
    for (nqParticle* c : s->m_children)
    {
        // A -1 from a child that is too deep or too large propagates up, so the whole system is
        // refused.
        int child = depth < nqParticle::MAX_DEPTH ? SystemBytes(c, depth + 1) : -1;
        if (child < 0) return -1;
        n += 8 + child;
    }
    n += 4;
    // Summed in 64 bits and capped so the result fits both the int and the u32 size field.
    return n > 0x7FFFFFF0 ? -1 : (int)n;
}

bool WriteSystem(nqParticle* s, uint8_t*& cursor, int depth)
{
    using namespace nqChunk;
    PutU32(cursor, NQ_CHUNKID_PARTICLE);
    // Recomputed for every nested system so each size field holds that system's own byte count.
    PutU32(cursor, (uint32_t)SystemBytes(s, depth));
    PutU32(cursor, NQ_CHUNKID_PRT_PARAMS);
    PutU32(cursor, (uint32_t)ParamBytes(s));
    for (float f : {s->m_offset.x, s->m_offset.y, s->m_offset.z, s->m_originVelocity.x, s->m_originVelocity.y,
                    s->m_originVelocity.z, s->m_originMass, s->m_spin})
        PutFloat(cursor, f);
    PutU32(cursor, (uint32_t)s->m_drawMode);
    PutName(cursor, s->m_textureName.Text() ? s->m_textureName.Text() : "");
    PutU32(cursor, (uint32_t)s->m_count);
    for (int i = 7; i <= 21; i++)
        PutFloat(cursor, *s->FloatParam(i));
    PutU32(cursor, (uint32_t)s->m_keyCount);
    for (uint32_t k : s->m_keys)
        PutU32(cursor, nqParticle::KeyToFile(k));
    PutU32(cursor, (uint32_t)s->m_blendSrc);
    PutU32(cursor, (uint32_t)s->m_blendDst);
    // Chunks go out as parameters, emitter, forces, children; the reader accepts them in any
    // order.
    if (s->m_emitter)
    {
        PutU32(cursor, NQ_CHUNKID_EMITTER);
        PutU32(cursor, (uint32_t)s->m_emitter->SaveSize());
        if (!s->m_emitter->Save(cursor)) return false;
    }
    for (nqForce* f : s->m_forces)
    {
        PutU32(cursor, NQ_CHUNKID_FORCE);
        PutU32(cursor, (uint32_t)f->SaveSize());
        f->Save(cursor);
    }
    for (nqParticle* c : s->m_children)
        if (!WriteSystem(c, cursor, depth + 1)) return false;
    PutU32(cursor, NQ_CHUNKID_END);
    return true;
}

const char* BaseName(const char* path)
{
    const char* slash = strrchr(path, '/');
    const char* back = strrchr(path, '\\');
    // Whichever separator comes last wins: data/fx\smoke.prt gives smoke.prt.
    if (back && (!slash || back > slash)) slash = back;
    return slash ? slash + 1 : path;
}
} // namespace

nqParticle* ReadParticleBytes(const uint8_t* data, int size, const char* name)
{
    if (!name) name = "";
    // A negative size reads as empty data.
    defPrtReader r{data, data + (size > 0 ? size : 0), name};
    nqParticle* system = nullptr;
    for (;;)
    {
        uint32_t id, chunk;
        // Empty data, or an end marker before any system, gets its own message.
        if (!nqChunk::GetU32(r.p, r.end, id) || id == NQ_CHUNKID_END)
        {
            nqLog(NQ_LOG_ERROR, "Particle file %s holds no system", name);
            return nullptr;
        }
        if (!r.U32(chunk)) break;
        // Chunks before the first system are skipped by their size; only the first system is read
        // and bytes after its end marker are ignored.
        if (id == NQ_CHUNKID_PARTICLE)
        {
            system = new nqParticle();
            if (ReadSystem(r, system)) return system;
            break;
        }
        if (chunk > (uint64_t)(r.end - r.p))
        {
            r.Fail("has a chunk size beyond the data");
            break;
        }
        r.p += chunk;
    }
    // Deleting the system also frees children already read, since ReadSystem adds them even when
    // they fail.
    delete system;
    nqLog(NQ_LOG_ERROR, "Particle file %s %s", name, r.error ? r.error : "is damaged");
    return nullptr;
}

nqParticle* LoadParticleFile(const char* path, nqTexture* textures)
{
    if (!path || !*path) return nullptr;
    nqFile* file = nqOpenFile(path, "rb"); // logs a missing file itself
    if (!file) return nullptr;
    nqParticle* system = ReadParticleBytes(file->m_data, file->m_size, path);
    delete file;
    if (!system) return nullptr;
    system->m_fileName.Set(BaseName(path));
    // The path as given: copies of a window re-open the file by it.
    system->m_name.Set(path);
    system->LoadTextures(textures);
    system->CreateBuffers();
    return system;
}

bool WriteParticleBytes(nqParticle* system, nq::List<uint8_t>& out)
{
    // Emptied first so every failing return leaves out empty.
    out.Free();
    if (!system) return false;
    int bytes = SystemBytes(system, 0);
    if (bytes < 0)
    {
        nqLog(NQ_LOG_ERROR, "Particle system %s is too large or too deep to save", system->Name());
        return false;
    }
    // Plus 8 for the top system's own chunk header, which SystemBytes does not count.
    out.Resize(bytes + 8);
    uint8_t* cursor = out.Data();
    // A cursor that does not land exactly at the end means the written bytes differ from the
    // counted ones, and the output is dropped.
    if (!WriteSystem(system, cursor, 0) || cursor != out.Data() + out.Num())
    {
        nqLog(NQ_LOG_ERROR, "Particle system %s cannot be saved", system->Name());
        out.Free();
        return false;
    }
    return true;
}

bool SaveParticleFile(nqParticle* system, const char* path)
{
    nq::List<uint8_t> bytes;
    if (!path || !WriteParticleBytes(system, bytes)) return false;
    // The bytes are built in memory before the file is opened, so a system that cannot be encoded
    // leaves an existing file untouched.
    FILE* f = fopen(path, "wb");
    bool ok = f && fwrite(bytes.Data(), 1, (size_t)bytes.Num(), f) == (size_t)bytes.Num();
    // fclose is checked too, since buffered writes can first fail there.
    if (f && fclose(f) != 0) ok = false;
    if (!ok) nqLog(NQ_LOG_ERROR, "Particle file %s cannot be written", path);
    return ok;
}
