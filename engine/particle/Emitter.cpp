// The seven emitter kinds, their parameter tables and the emitter register.
#include "engine/particle/Emitter.h"

#include <cstring>

#include "engine/core/Log.h"

// The one emitter register; its constructor runs AddDefaults, so the seven kinds can be created by
// name once static initialization has run.
nqEmitterRegister g_emitterRegister;

namespace
{
// Makes a new emitter of the same concrete type and copies the parameter table across through
// CopyParams.
template <typename T> nqEmitter* CloneOf(T* emitter)
{
    T* copy = new T();
    copy->CopyParams(emitter);
    return copy;
}
// Stored in the register as a void pointer; Create casts it back to nqEmitterFactory, so its
// signature must stay nqEmitter*().
template <typename T> nqEmitter* Make() { return new T(); }

NQVEC3 RandomVector()
{
    // Each component is a unit draw shifted by 0.5, so the vector is centred on zero; callers
    // normalize it or cross it with an axis.
    float x = nqRandUnit() - 0.5f, y = nqRandUnit() - 0.5f, z = nqRandUnit() - 0.5f;
    return NQVEC3(x, y, z);
}

NQVEC3 ReadPosition(const uint8_t* vertices, int stride, int index)
{
    NQVEC3 p;
    // Copies the first 12 bytes of vertex `index`, its three position floats; the size_t cast
    // keeps index times stride from overflowing int for large buffers.
    memcpy(&p.x, vertices + (size_t)index * stride, 12);
    return p;
}
} // namespace

// ---- [SECTION] shared -----------------------------------------------------------

int nqEmitter::SaveSize()
{
    return (int)strlen(GetName()) + 1 + ParamBytes();
}

bool nqEmitter::Save(uint8_t*& cursor)
{
    nqChunk::PutName(cursor, GetName());
    SaveParams(cursor);
    return true;
}

bool nqEmitter::Load(const uint8_t*& cursor, const uint8_t* end)
{
    // Reads through a local copy, so on any failure the caller's cursor stays where it was; it
    // advances only after both the name and the parameters are read.
    const uint8_t* p = cursor;
    if (!nqChunk::GetName(p, end, 255)) return false;
    if (!LoadParams(p, end)) return false;
    cursor = p;
    return true;
}

// ---- [SECTION] Line, Rect, Plane ----------------------------------------------------

const char* const* nqEmitterLine::GetParamNames(int* count) { return nqSlotNames(this, count); }

int nqEmitterLine::GetSlots(defParamSlot* slots)
{
    // The slot points at m_vec.x with three floats, relying on x, y and z lying next to each other
    // in NQVEC3.
    slots[0] = {"Vec", &m_vec.x, 3};
    return 1;
}

nqEmitter* nqEmitterLine::Clone() { return CloneOf(this); }

void nqEmitterLine::Sample(NQVEC3& out, const NQVEC3& origin)
{
    // A point on the segment from origin to origin + Vec; with the default Vec (2,0,0) and a draw
    // of 0.25 it is origin + (0.5,0,0).
    out = origin + m_vec * nqRandUnit();
}

const char* const* nqEmitterRect::GetParamNames(int* count) { return nqSlotNames(this, count); }

int nqEmitterRect::GetSlots(defParamSlot* slots)
{
    slots[0] = {"VecU", &m_vecU.x, 3};
    slots[1] = {"VecV", &m_vecV.x, 3};
    return 2;
}

nqEmitter* nqEmitterRect::Clone() { return CloneOf(this); }

void nqEmitterRect::Sample(NQVEC3& out, const NQVEC3& origin)
{
    // Picks one of the four edges, then a signed place along it: edges 0 and 1 sit at +VecU and
    // -VecU and run along VecV, edges 2 and 3 sit at +VecV and -VecV and run along VecU. With the
    // defaults, edge 0 and s = 0.5 give origin + (1, 0, 0.5).
    int edge = nqRandIndex(4);
    float s = nqRandSigned();
    switch (edge)
    {
    case 0: out = origin + m_vecU + m_vecV * s; break;
    case 1: out = origin - m_vecU + m_vecV * s; break;
    case 2: out = origin + m_vecV + m_vecU * s; break;
    default: out = origin - m_vecV + m_vecU * s; break;
    }
}

const char* const* nqEmitterPlane::GetParamNames(int* count) { return nqSlotNames(this, count); }

int nqEmitterPlane::GetSlots(defParamSlot* slots)
{
    slots[0] = {"VecU", &m_vecU.x, 3};
    slots[1] = {"VecV", &m_vecV.x, 3};
    slots[2] = {"RU", &m_ru, 1};
    slots[3] = {"RV", &m_rv, 1};
    return 4;
}

nqEmitter* nqEmitterPlane::Clone() { return CloneOf(this); }

void nqEmitterPlane::Sample(NQVEC3& out, const NQVEC3& origin)
{
    // RU and RV scale the signed draws along each axis, so points fill the parallelogram; with the
    // defaults and draws of 0.5 and -1 the point is origin + (1, 0, -2).
    float su = nqRandSigned() * m_ru;
    float sv = nqRandSigned() * m_rv;
    out = origin + m_vecU * su + m_vecV * sv;
}

// ---- [SECTION] Disk, Sphere ---------------------------------------------------------

const char* const* nqEmitterDisk::GetParamNames(int* count) { return nqSlotNames(this, count); }

int nqEmitterDisk::GetSlots(defParamSlot* slots)
{
    slots[0] = {"Normal", &m_normal.x, 3};
    slots[1] = {"Radius", &m_radius, 1};
    slots[2] = {"Width", &m_width, 1};
    return 3;
}

nqEmitter* nqEmitterDisk::Clone() { return CloneOf(this); }

void nqEmitterDisk::Sample(NQVEC3& out, const NQVEC3& origin)
{
    // The cross product with Normal is at right angles to Normal, so its normalized form points
    // within the disk's plane; the distance runs from Radius to Radius + Width, e.g. 2 + 0.5 x 2 =
    // 3 with the defaults and a draw of 0.5.
    NQVEC3 d = Normalize(Cross(RandomVector(), m_normal));
    out = origin + d * (m_radius + nqRandUnit() * m_width);
}

const char* const* nqEmitterSphere::GetParamNames(int* count) { return nqSlotNames(this, count); }

int nqEmitterSphere::GetSlots(defParamSlot* slots)
{
    slots[0] = {"Radius", &m_radius, 1};
    slots[1] = {"Width", &m_width, 1};
    return 2;
}

nqEmitter* nqEmitterSphere::Clone() { return CloneOf(this); }

void nqEmitterSphere::Sample(NQVEC3& out, const NQVEC3& origin)
{
    // The same radial spread as Disk, but in any direction.
    NQVEC3 d = Normalize(RandomVector());
    out = origin + d * (m_radius + nqRandUnit() * m_width);
}

// ---- [SECTION] Points -----------------------------------------------------------------

const char* const* nqEmitterPoints::GetParamNames(int* count)
{
    // Only a name is listed; SetParamText and GetParamText return null, so the points arrive
    // through Load or FromMesh rather than as text.
    static const char* const s_names[] = {"File"};
    if (count) *count = 1;
    return s_names;
}

int nqEmitterPoints::SaveSize()
{
    // Name, NUL, a 32-bit count and three floats per point: "Points" with 10 points takes 6 + 1 +
    // 4 + 120 = 131 bytes.
    return (int)strlen(GetName()) + 1 + 4 + 12 * m_points.Num();
}

bool nqEmitterPoints::Save(uint8_t*& cursor)
{
    nqChunk::PutName(cursor, GetName());
    nqChunk::PutU32(cursor, (uint32_t)m_points.Num());
    for (const NQVEC3& p : m_points)
        for (int k = 0; k < 3; k++)
            nqChunk::PutFloat(cursor, p[k]);
    return true;
}

bool nqEmitterPoints::Load(const uint8_t*& cursor, const uint8_t* end)
{
    const uint8_t* p = cursor;
    uint32_t count;
    if (!nqChunk::GetName(p, end, 255) || !nqChunk::GetU32(p, end, count)) return false;
    // The count is checked against the bytes before anything is allocated.
    if (count > (uint32_t)MAX_POINTS || (uint64_t)count * 12 > (uint64_t)(end - p)) return false;
    // The 64-bit product in the check cannot wrap; filling a local list then leaves m_points
    // untouched if a float read fails midway.
    nq::List<NQVEC3> points;
    points.Resize((int)count);
    for (uint32_t i = 0; i < count; i++)
        for (int k = 0; k < 3; k++)
            if (!nqChunk::GetFloat(p, end, points[(int)i][k])) return false;
    m_points = points;
    cursor = p;
    return true;
}

nqEmitter* nqEmitterPoints::Clone()
{
    // Copies the point list directly rather than going through CopyParams.
    nqEmitterPoints* copy = new nqEmitterPoints();
    copy->m_points = m_points;
    return copy;
}

void nqEmitterPoints::Sample(NQVEC3& out, const NQVEC3& origin)
{
    int n = m_points.Num();
    // An empty list yields the origin itself; otherwise one stored point, chosen by a random
    // index, is offset by origin.
    out = n > 0 ? origin + m_points[nqRandIndex(n)] : origin;
}

void nqEmitterPoints::FromMesh(nqMeshBase* buffer)
{
    // The old points are dropped first, so a null buffer, a failed lock or a stride under 12 bytes
    // leaves the list empty.
    m_points.Free();
    if (!buffer) return;
    uint8_t* vertices = nullptr;
    buffer->Lock((void**)&vertices, nullptr);
    if (vertices && buffer->m_stride >= 12)
    {
        m_points.Resize(buffer->m_vertexCount);
        for (int i = 0; i < buffer->m_vertexCount; i++)
            m_points[i] = ReadPosition(vertices, buffer->m_stride, i);
    }
    buffer->Unlock();
}

// ---- [SECTION] Mesh -------------------------------------------------------------------

const char* const* nqEmitterMesh::GetParamNames(int* count)
{
    static const char* const s_names[] = {"File"};
    if (count) *count = 1;
    return s_names;
}

int nqEmitterMesh::SaveSize()
{
    return (int)strlen(GetName()) + 1 + MeshDataSize(m_mesh);
}

bool nqEmitterMesh::Save(uint8_t*& cursor)
{
    // The check comes before anything is written, so a refused save leaves the buffer and the
    // cursor untouched.
    if (m_mesh->m_vertexBytes <= 0 || m_mesh->m_indexBytes <= 0)
    {
        nqLog(NQ_LOG_ERROR, "Emitter Mesh: no triangles to save");
        return false;
    }
    // Writing through a local cursor leaves the caller's cursor unchanged when WriteMeshData
    // fails.
    uint8_t* p = cursor;
    nqChunk::PutName(p, GetName());
    if (!WriteMeshData(m_mesh, p)) return false;
    cursor = p;
    return true;
}

bool nqEmitterMesh::Load(const uint8_t*& cursor, const uint8_t* end)
{
    const uint8_t* p = cursor;
    uint32_t id, size;
    // After the name come two 32-bit values, id and size, which are read past; ReadMeshData then
    // reads the mesh itself, bounded by end.
    if (!nqChunk::GetName(p, end, 255) || !nqChunk::GetU32(p, end, id) || !nqChunk::GetU32(p, end, size))
        return false;
    // The candidate mesh is kept apart from m_mesh so a damaged chunk never replaces the current
    // one; it is deleted on any failure.
    nqMeshBase* mesh = new nqMeshBase;
    bool ok = ReadMeshData(mesh, p, end);
    // Sampling reads three position floats per indexed vertex.
    ok = ok && (mesh->m_format & VF_POSITION) && mesh->m_stride >= 12;
    // Every index of every triangle must name an existing vertex, because Sample reads positions
    // at those indices with no further checks.
    for (int i = 0; ok && i < mesh->m_triangleCount * 3; i++)
    {
        int index = mesh->GetIndex(i);
        ok = index >= 0 && index < mesh->m_vertexCount;
    }
    if (!ok)
    {
        delete mesh;
        return false;
    }
    delete m_mesh;
    m_mesh = mesh;
    cursor = p;
    return true;
}

nqEmitter* nqEmitterMesh::Clone()
{
    nqEmitterMesh* copy = new nqEmitterMesh();
    // The new emitter's constructor already made its own mesh; CopyFrom fills it, so the two
    // emitters never share a buffer and each deletes its own.
    copy->m_mesh->CopyFrom(m_mesh);
    return copy;
}

void nqEmitterMesh::Sample(NQVEC3& out, const NQVEC3& origin)
{
    out = origin;
    int triangles = m_mesh->m_triangleCount;
    uint8_t* vertices = nullptr;
    if (triangles <= 0 || !m_mesh->Lock((void**)&vertices, nullptr)) return;
    if (vertices)
    {
        // The triangle is picked by index, not by area, so small triangles get as many births as
        // large ones.
        int t = nqRandIndex(triangles);
        int stride = m_mesh->m_stride;
        NQVEC3 P = ReadPosition(vertices, stride, m_mesh->GetIndex(3 * t));
        NQVEC3 Q = ReadPosition(vertices, stride, m_mesh->GetIndex(3 * t + 1));
        NQVEC3 R = ReadPosition(vertices, stride, m_mesh->GetIndex(3 * t + 2));
        // a is at most u and b at most 1 - u, so a + b stays within 1 and the point lies inside
        // triangle PQR; u = 0.5 with draws of 0.5 and 1 gives a = 0.25, b = 0.5.
        float u = nqRandUnit();
        float a = nqRandUnit() * u;
        float b = nqRandUnit() * (1 - u);
        out = origin + P + (Q - P) * a + (R - P) * b;
    }
    m_mesh->Unlock();
}

// ---- [SECTION] register ---------------------------------------------------------------

void nqEmitterRegister::AddDefaults()
{
    // The names must match the GetName strings, since an emitter is stored under that name and
    // created from it again.
    Register("Line", (void*)&Make<nqEmitterLine>);
    Register("Rect", (void*)&Make<nqEmitterRect>);
    Register("Plane", (void*)&Make<nqEmitterPlane>);
    Register("Disk", (void*)&Make<nqEmitterDisk>);
    Register("Sphere", (void*)&Make<nqEmitterSphere>);
    Register("Points", (void*)&Make<nqEmitterPoints>);
    Register("Mesh", (void*)&Make<nqEmitterMesh>);
}

nqEmitter* nqEmitterRegister::Create(const char* name)
{
    // An unregistered name yields null; the caller owns any emitter returned.
    nqEmitterFactory factory = (nqEmitterFactory)FindFactory(name);
    return factory ? factory() : nullptr;
}
