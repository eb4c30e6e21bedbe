// .TRI loading: triangles, colours, the file's axis convention, face
// normals, bounds and centring on the ground plane, then one mesh buffer.
//
// Grammar (lines through the engine's reader; comments and blank lines skip):
//   Triangle [ignored words]
//   <r> <g> <b> <r2> <g2> <b2>           colour and second colour (integers)
//   <f1> <f2> <f3> <f4> <f5> <f6>        corner 0: position, normal
//   ... corners 1 and 2 likewise; later lines up to the next Triangle are ignored
// Missing values read as 0. The file's axes map to the model's as
// (-f1, f3, f2), and the same for normals.
#include "app/Model.h"
#include "app/ModelImport.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/core/File.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/platform/Platform.h"

namespace
{
const int kFirstBlock = 256;     // triangle records in the first allocation,
const int kBlock = 16384;        // doubling up to this many: small models stay small
const uint32_t kProgressMs = 33; // progress text at most ~30 times a second
const float kBig = 3.4028235e38f;

void FinishTriangle(defTriangle* t)
{
    float s[3] = {t->v[0].nx + t->v[1].nx + t->v[2].nx, t->v[0].ny + t->v[1].ny + t->v[2].ny,
                  t->v[0].nz + t->v[1].nz + t->v[2].nz};
    float len = sqrtf(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (int i = 0; i < 3; i++)
        t->normal[i] = len > 0 ? s[i] / len : s[i];
}
} // namespace

void gFinishTriangle(defTriangle* t)
{
    FinishTriangle(t);
}

gMesh::~gMesh()
{
    gMesh::ClearLevels();
}

void gMesh::ClearLevels()
{
    for (int i = m_blocks.Num() - 1; i >= 0; i--)
        delete[] m_blocks[i];
    m_blocks.Free();
    m_blockUsed = 0;
    m_blockSize = 0;
    m_first = nullptr;
}

defTriangle* gMesh::NewTriangle()
{
    if (m_blocks.Num() == 0 || m_blockUsed == m_blockSize)
    {
        m_blockSize = m_blockSize == 0 ? kFirstBlock : (m_blockSize < kBlock ? m_blockSize * 2 : kBlock);
        m_blocks.Add(new defTriangle[m_blockSize]);
        m_blockUsed = 0;
    }
    defTriangle* t = &m_blocks[m_blocks.Num() - 1][m_blockUsed++];
    memset(t, 0, sizeof(*t));
    return t;
}

bool gMesh::Load(const char* name)
{
    if (!gIsTriName(name)) return Import(name);
    m_world.SetIdentity();
    m_min = {kBig, kBig, kBig};
    m_max = {-kBig, -kBig, -kBig};
    nqReader reader;
    if (!reader.Open(name)) return false;
    return LoadFrom(reader);
}

bool gMesh::Reload(const char* name)
{
    if (!gIsTriName(name)) return Import(name); // replaces the model only once the file has read
    nqReader reader;
    if (!reader.Open(name)) return false; // logged by the file hook; the model stays
    ClearLevels();
    return LoadFrom(reader);
}

bool gMesh::LoadFrom(nqReader& reader)
{
    uint64_t t0 = plat::QueryCounter();
    m_world.SetIdentity();
    m_min = {kBig, kBig, kBig};
    m_max = {-kBig, -kBig, -kBig};
    // Append after whatever the chain holds (empty after ClearLevels).
    defTriangle* last = m_first;
    while (last && last->next)
        last = last->next;

    m_triangles = 0;
    defTriangle* current = nullptr;
    int state = 0; // 0 colour line, 1..3 corner 0..2, 4 ignore
    uint32_t lastShown = plat::TickCount();
    bool shown = false;

    while (char* word = reader.NextCommand())
    {
        if (strcasecmp(word, "Triangle") == 0)
        {
            if (current) FinishTriangle(current);
            current = NewTriangle();
            if (last)
                last->next = current;
            else
                m_first = current;
            last = current;
            m_triangles++;
            state = 0;
            uint32_t now = plat::TickCount();
            if (now - lastShown >= kProgressMs)
            {
                nqShowMessage("Loading %d Triangles", m_triangles);
                lastShown = now;
                shown = true;
            }
            continue;
        }
        if (!current || state > 3) continue;
        if (state == 0)
        {
            int c[6];
            c[0] = ParseInt(word);
            for (int i = 1; i < 6; i++)
                c[i] = ParseInt(reader.NextWord());
            for (defVertex& v : current->v)
            {
                v.color[0] = (uint8_t)c[0];
                v.color[1] = (uint8_t)c[1];
                v.color[2] = (uint8_t)c[2];
                v.color[3] = 255;
                v.color2[0] = (uint8_t)c[3];
                v.color2[1] = (uint8_t)c[4];
                v.color2[2] = (uint8_t)c[5];
            }
        }
        else
        {
            float f[6];
            f[0] = ParseFloat(word);
            for (int i = 1; i < 6; i++)
                f[i] = ParseFloat(reader.NextWord());
            defVertex& v = current->v[state - 1];
            v.x = -f[0];
            v.y = f[2];
            v.z = f[1];
            v.nx = -f[3];
            v.ny = f[5];
            v.nz = f[4];
            m_min = Min(m_min, NQVEC3{v.x, v.y, v.z});
            m_max = Max(m_max, NQVEC3{v.x, v.y, v.z});
        }
        state++;
    }
    if (current) FinishTriangle(current);
    nqParseError = false; // missing values read as 0 by design

    PlaceOnGround();
    if (shown || m_triangles > 0) nqShowMessage("Loading %d Triangles", m_triangles);
    BuildBuffer();
    m_loadMs = (double)(plat::QueryCounter() - t0) * 1000.0 / (double)plat::QueryFrequency();
    return true;
}

void gMesh::PlaceOnGround()
{
    if (m_triangles == 0) return;
    // Centre on x and z, lowest point on the ground plane.
    NQVEC3 offset = {-(m_min.x + m_max.x) / 2, -m_min.y, -(m_min.z + m_max.z) / 2};
    for (defTriangle* t = m_first; t; t = t->next)
        for (defVertex& v : t->v)
        {
            v.x += offset.x;
            v.y += offset.y;
            v.z += offset.z;
        }
    m_min = m_min + offset;
    m_max = m_max + offset;
}

void gMesh::BuildBuffer()
{
    // Position, normal and colour per corner. Past 21845 triangles 16-bit
    // indices run out, so large models take 32-bit indices.
    int vertices = 3 * m_triangles;
    uint32_t format = VF_POSITION | VF_NORMAL | VF_DIFFUSE;
    if (vertices > 65535) format |= VF_INDEX32;
    Create(format, vertices, vertices, 1);
    void* vp = nullptr;
    void* ip = nullptr;
    Lock(&vp, &ip);
    uint8_t* out = (uint8_t*)vp;
    for (defTriangle* t = m_first; t && out; t = t->next)
        for (const defVertex& v : t->v)
        {
            memcpy(out, &v, 28);
            out += 28;
        }
    // Index k is k: written straight into the index bytes.
    if (ip && (format & VF_INDEX32))
        for (int i = 0; i < vertices; i++)
            ((uint32_t*)ip)[i] = (uint32_t)i;
    else if (ip)
        for (int i = 0; i < vertices; i++)
            ((uint16_t*)ip)[i] = (uint16_t)i;
    Unlock();
}
