// nqMeshBase: layout from the format word, byte arrays, element copies
// between layouts, and the mesh data chunk. Depends on the render device
// only for CreateMeshBuffer (CloneFormat) and DrawMeshBuffer (Draw); with no
// device every buffer is a plain system-memory one.
#include "engine/mesh/MeshBase.h"

#include <cstring>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/render/RDevBase.h"

// ---- [SECTION] attribute names ---------------------------------------------
namespace
{
struct defAttribName
{
    const char* name;
    uint32_t bit;
};
// Several names map to one bit ("Color" and "Diffuse", "LMUV" and "UV2"), so AttribBit gives the
// same mask for either spelling.
const defAttribName s_attribNames[] = {
    {"Pos", NQ_ATTR_POS},           {"Normal", NQ_ATTR_NORMAL},   {"Diffuse", NQ_ATTR_DIFFUSE},
    {"Color", NQ_ATTR_DIFFUSE},     {"Specular", NQ_ATTR_SPECULAR}, {"UV", NQ_ATTR_UV},
    {"UV2", NQ_ATTR_UV2},           {"LMUV", NQ_ATTR_UV2},        {"Tangent", NQ_ATTR_TANGENT},
    {"BINormal", NQ_ATTR_BINORMAL}, {"BoneIndex", NQ_ATTR_BONEINDEX}, {"Weight", NQ_ATTR_WEIGHT},
};

// Bytes of a texture set by its size code.
const uint8_t s_texBytes[4] = {8, 12, 16, 4};

// The fixed elements in layout order.
struct defElement
{
    uint32_t bit;
    int size;
    uint32_t attrib;
};
// Layout order: SetFormat hands out offsets in this order, and ElementOffset's table must list the
// matching offset fields at the same positions.
const defElement s_elements[] = {
    {VF_POSITION, 12, NQ_ATTR_POS},   {VF_NORMAL, 12, NQ_ATTR_NORMAL},
    {VF_PSIZE, 4, NQ_ATTR_PSIZE},     {VF_DIFFUSE, 4, NQ_ATTR_DIFFUSE},
    {VF_SPECULAR, 4, NQ_ATTR_SPECULAR},
};
const int kElements = (int)(sizeof(s_elements) / sizeof(s_elements[0]));

// Maps an element's position in s_elements to the address of the matching offset field of `mb`, so
// SetFormat and CloneFormat can loop over elements. `element` must be below kElements; there is no
// check.
int* ElementOffset(nqMeshBase* mb, int element)
{
    int* offsets[kElements] = {&mb->m_posOffset, &mb->m_normalOffset, &mb->m_psizeOffset,
                               &mb->m_diffuseOffset, &mb->m_specularOffset};
    return offsets[element];
}
} // namespace

// Linear scan of s_attribNames with strcasecmp; the first matching entry gives the bit.
uint32_t AttribBit(const char* name)
{
    if (!name) return 0;
    for (const defAttribName& a : s_attribNames)
        if (strcasecmp(a.name, name) == 0) return a.bit;
    return 0;
}

// ---- [SECTION] format helpers ----------------------------------------------
int nqMeshBase::FormatTexCount(uint32_t format)
{
    // The count field holds 0..15; it is clamped to VF_MAXTEXSETS so per-set arrays of eight
    // entries are never overrun. For example, 0x0A00 reads as 10 and becomes 8.
    int count = (int)((format & VF_TEXCOUNT) >> VF_TEXCOUNT_SHIFT);
    return count > VF_MAXTEXSETS ? VF_MAXTEXSETS : count;
}

int nqMeshBase::FormatTexBytes(uint32_t format, int set)
{
    // Set i keeps its code in two bits starting at bit 16 + 2i. For example, set 1 with code 1
    // sits in bits 18..19 and yields 12 bytes.
    return s_texBytes[(format >> (VF_TEXSIZE_SHIFT + 2 * set)) & 3];
}

int nqMeshBase::FormatStride(uint32_t format)
{
    // Sums the sizes of the present fixed elements and of each counted texture set. For example,
    // position, normal and diffuse with one 2-float set gives 12 + 12 + 4 + 8 = 36.
    int stride = 0;
    for (const defElement& e : s_elements)
        if (format & e.bit) stride += e.size;
    int sets = FormatTexCount(format);
    for (int i = 0; i < sets; i++)
        stride += FormatTexBytes(format, i);
    return stride;
}

int nqMeshBase::MaxVertexCount(uint32_t format)
{
    int stride = FormatStride(format);
    // Rounds down so that count × stride stays at or below INT32_MAX, the same limit Create
    // enforces; stride 36 allows 59652323 vertices.
    return stride > 0 ? INT32_MAX / stride : INT32_MAX;
}

int nqMeshBase::MaxIndexCount(uint32_t format)
{
    return INT32_MAX / ((format & VF_INDEX32) ? 4 : 2);
}

uint32_t nqMeshBase::FormatWord(uint32_t format)
{
    // Keeps only the bits SetFormat keeps: known elements, the clamped set count, the size codes
    // of counted sets and VF_INDEX32. So FormatWord(f) equals m_format after SetFormat(f), which
    // is how ConvertFormat compares formats.
    uint32_t word = 0;
    for (const defElement& e : s_elements)
        word |= format & e.bit;
    int sets = FormatTexCount(format);
    word |= VFTexCount(sets);
    for (int i = 0; i < sets; i++)
        word |= format & VFTexSize(i, 3);
    return word | (format & VF_INDEX32);
}

// ---- [SECTION] nqMeshBase --------------------------------------------------
nqMeshBase::~nqMeshBase()
{
    // Not virtual dispatch: a derived class has released its own part already.
    nqMeshBase::Release();
}

// Leaves the element offsets, m_attribs, m_tangentSet, m_primitive, m_device and m_state alone;
// SetFormat rewrites the offsets and m_attribs.
void nqMeshBase::Release()
{
    m_format = 0;
    m_stride = 0;
    m_vertexCount = 0;
    m_vertexBytes = 0;
    m_indexSize = 0;
    m_indexCount = 0;
    m_indexBytes = 0;
    m_triangleCount = 0;
    m_vertices.Free();
    m_indices.Free();
    m_texCount = 0;
    memset(m_texSize, 0, sizeof(m_texSize));
}

// Every fixed offset is first reset to 0, so an absent element reads 0. For example, position plus
// diffuse gives position at 0, diffuse at 12 and a stride of 16.
void nqMeshBase::SetFormat(uint32_t format)
{
    m_stride = 0;
    m_format = 0;
    m_attribs = 0;
    m_tangentSet = 0;
    for (int e = 0; e < kElements; e++)
    {
        *ElementOffset(this, e) = 0;
        if (!(format & s_elements[e].bit)) continue;
        *ElementOffset(this, e) = m_stride;
        m_stride += s_elements[e].size;
        m_format |= s_elements[e].bit;
        m_attribs |= s_elements[e].attrib;
    }

    m_texCount = (uint8_t)FormatTexCount(format);
    m_format |= VFTexCount(m_texCount);
    memset(m_texOffset, 0, sizeof(m_texOffset));
    memset(m_texSize, 0, sizeof(m_texSize));
    for (int i = 0; i < m_texCount; i++)
    {
        m_texOffset[i] = m_stride;
        m_texSize[i] = (uint8_t)FormatTexBytes(format, i);
        m_stride += m_texSize[i];
        m_format |= format & VFTexSize(i, 3);
    }

    // Effect files bind texture sets by role: one or two plain UV sets, or
    // UV + tangent + binormal (+ a light-map set before the tangent).
    if (m_texCount == 1 && m_texSize[0] == 8)
        m_attribs |= NQ_ATTR_UV;
    else if (m_texCount == 2 && m_texSize[0] == 8 && m_texSize[1] == 8)
        m_attribs |= NQ_ATTR_UV | NQ_ATTR_UV2;
    else if (m_texCount == 3)
    {
        // Set sizes are not checked for three or four sets. Five to eight sets, or one or two sets
        // that are not 8 bytes each, add no texture attribute and leave m_tangentSet at 0.
        m_attribs |= NQ_ATTR_UV | NQ_ATTR_TANGENT | NQ_ATTR_BINORMAL;
        m_tangentSet = 1;
    }
    else if (m_texCount == 4)
    {
        m_attribs |= NQ_ATTR_UV | NQ_ATTR_UV2 | NQ_ATTR_TANGENT | NQ_ATTR_BINORMAL;
        m_tangentSet = 2;
    }

    if (format & VF_INDEX32)
    {
        m_indexSize = 4;
        m_format |= VF_INDEX32;
    }
    else
        m_indexSize = 2;
}

bool nqMeshBase::Create(uint32_t format, int vertexCount, int indexCount)
{
    // Cleared before the virtual Release, so a derived Release runs first and the buffer no longer
    // claims device residence.
    m_state &= (uint8_t)~NQ_MB_INDEVICE;
    Release();
    SetFormat(format);
    // Sizes are multiplied in 64 bits so the check sees the true product. For example, 100000000
    // vertices at stride 36 is 3.6e9 bytes, which fails here. On failure the buffer is left
    // released, with no format and no bytes.
    int64_t vertexBytes = (int64_t)vertexCount * m_stride;
    int64_t indexBytes = (int64_t)indexCount * m_indexSize;
    if (vertexCount < 0 || indexCount < 0 || vertexBytes > INT32_MAX || indexBytes > INT32_MAX)
    {
        nqLog(NQ_LOG_ERROR, "nqMeshBase.Create(%d, %d) Size Error!", vertexCount, indexCount);
        Release();
        return false;
    }
    m_vertexCount = vertexCount;
    m_vertexBytes = (int)vertexBytes;
    m_indexCount = indexCount;
    m_indexBytes = (int)indexBytes;
    // Truncates: 10 indices make 3 triangles.
    m_triangleCount = indexCount / 3;
    m_vertices.Resize(m_vertexBytes);
    m_indices.Resize(m_indexBytes);
    return true;
}

bool nqMeshBase::Lock(void** vertices, void** indices)
{
    // Hands out the arrays' data directly; an empty array gives null.
    if (vertices) *vertices = m_vertices.Data();
    if (indices) *indices = m_indices.Data();
    m_state |= NQ_MB_LOCKED;
    return true;
}

void nqMeshBase::Unlock()
{
    m_state &= (uint8_t)~NQ_MB_LOCKED;
}

int nqMeshBase::GetIndex(int i)
{
    // memcpy reads indices at any alignment. 16-bit values are zero-extended, so 65535 reads as
    // 65535.
    const uint8_t* p = m_indices.Data();
    if (m_format & VF_INDEX32)
    {
        uint32_t v;
        memcpy(&v, p + 4 * (size_t)i, 4);
        return (int)v;
    }
    uint16_t v;
    memcpy(&v, p + 2 * (size_t)i, 2);
    return v;
}

// In 16-bit form the value is cut to its low 16 bits, so 70000 is stored as 4464.
void nqMeshBase::SetIndex(int i, int value)
{
    uint8_t* p = m_indices.Data();
    if (m_format & VF_INDEX32)
    {
        uint32_t v = (uint32_t)value;
        memcpy(p + 4 * (size_t)i, &v, 4);
    }
    else
    {
        uint16_t v = (uint16_t)value;
        memcpy(p + 2 * (size_t)i, &v, 2);
    }
}

uint8_t* nqMeshBase::GetVertex(int i, float** position, float** normal, uint8_t** diffuse, float** tex0)
{
    // With no vertex bytes, the return value and every requested output are null.
    uint8_t* v = m_vertices.Data() ? m_vertices.Data() + (size_t)i * m_stride : nullptr;
    if (position) *position = v && (m_format & VF_POSITION) ? (float*)(v + m_posOffset) : nullptr;
    if (normal) *normal = v && (m_format & VF_NORMAL) ? (float*)(v + m_normalOffset) : nullptr;
    if (diffuse) *diffuse = v && (m_format & VF_DIFFUSE) ? v + m_diffuseOffset : nullptr;
    if (tex0) *tex0 = v && m_texCount > 0 ? (float*)(v + m_texOffset[0]) : nullptr;
    return v;
}

// With no tangent set this is the offset of set 0 (0 when there are no sets).
int nqMeshBase::GetTangentOffset()
{
    return m_texOffset[m_tangentSet];
}

void nqMeshBase::Draw()
{
    if (g_device) g_device->DrawMeshBuffer(this);
}

void nqMeshBase::CopyFrom(nqMeshBase* source)
{
    if (!source || source == this) return;
    // The marker and state are copied before Create; nqMeshBase::Create then clears NQ_MB_INDEVICE
    // from the copied state. Both buffers end up with equal byte sizes, so each memcpy uses this
    // buffer's sizes.
    m_device = source->m_device;
    m_state = source->m_state;
    Create(source->m_format, source->m_vertexCount, source->m_indexCount);
    void *dv = nullptr, *di = nullptr, *sv = nullptr, *si = nullptr;
    Lock(&dv, &di);
    source->Lock(&sv, &si);
    if (dv && sv && m_vertexBytes > 0) memcpy(dv, sv, (size_t)m_vertexBytes);
    if (di && si && m_indexBytes > 0) memcpy(di, si, (size_t)m_indexBytes);
    source->Unlock();
    Unlock();
}

nqMeshBase* NewMeshBuffer(bool hardware)
{
    nqMeshBase* buffer = g_device ? g_device->CreateMeshBuffer(hardware) : nullptr;
    if (buffer) return buffer;
    // A device that cannot make buffers still draws from system memory.
    if (g_device) nqLog(NQ_LOG_ERROR, "CreateMeshBuffer Failed!");
    return new nqMeshBase;
}

// Always a plain nqMeshBase, but CopyFrom carries m_device over, so a later CloneFormat of the
// copy asks the device for a buffer.
nqMeshBase* nqMeshBase::Clone()
{
    nqMeshBase* copy = new nqMeshBase;
    copy->CopyFrom(this);
    return copy;
}

nqMeshBase* nqMeshBase::CloneFormat(uint32_t format)
{
    // An exact match of the raw format word takes the plain-copy path; any other word goes through
    // the per-element copy below.
    if (format == m_format) return Clone();

    nqMeshBase* out = m_device ? NewMeshBuffer(true) : new nqMeshBase;
    out->m_device = m_device;
    out->m_state = m_state;
    out->Create(format, m_vertexCount, m_indexCount);

    uint8_t *dv = nullptr, *di = nullptr, *sv = nullptr, *si = nullptr;
    out->Lock((void**)&dv, (void**)&di);
    Lock((void**)&sv, (void**)&si);
    if (dv && sv)
    {
        // Pairs of (destination offset, source offset, bytes) for every
        // element both layouts hold.
        int copies[kElements + VF_MAXTEXSETS][3];
        int n = 0;
        for (int e = 0; e < kElements; e++)
        {
            if (!(m_format & out->m_format & s_elements[e].bit)) continue;
            copies[n][0] = *ElementOffset(out, e);
            copies[n][1] = *ElementOffset(this, e);
            copies[n][2] = s_elements[e].size;
            n++;
        }
        for (int i = 0; i < m_texCount && i < out->m_texCount; i++)
        {
            copies[n][0] = out->m_texOffset[i];
            copies[n][1] = m_texOffset[i];
            // Texture sets pair by position and copy the smaller size. A 12-byte set copied into
            // an 8-byte set keeps its first 8 bytes; an 8-byte set copied into a 12-byte one
            // leaves the last 4 bytes as Create left them.
            copies[n][2] = out->m_texSize[i] < m_texSize[i] ? out->m_texSize[i] : m_texSize[i];
            n++;
        }
        for (int v = 0; v < m_vertexCount; v++)
        {
            uint8_t* d = dv + (size_t)v * out->m_stride;
            const uint8_t* s = sv + (size_t)v * m_stride;
            for (int c = 0; c < n; c++)
                memcpy(d + copies[c][0], s + copies[c][1], (size_t)copies[c][2]);
        }
    }
    // Both buffers have the same index count. Going from 32-bit to 16-bit, each index keeps its
    // low 16 bits through SetIndex.
    if (di && si)
    {
        // The index width follows the new format: copy whole bytes only when
        // it is unchanged, else convert element by element.
        if (out->m_indexSize == m_indexSize)
            memcpy(di, si, (size_t)m_indexBytes);
        else
            for (int i = 0; i < m_indexCount; i++)
                out->SetIndex(i, GetIndex(i));
    }
    Unlock();
    out->Unlock();
    return out;
}

void nqMeshBase::SetPrimitive(int code)
{
    m_primitive = code;
}

// ---- [SECTION] mesh data chunk ---------------------------------------------
namespace
{
// Writes little-endian whatever the host order is, then advances the caller's pointer by 4. GetU32
// reads the same order and does not advance.
void PutU32(uint8_t*& p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
    p += 4;
}

uint32_t GetU32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// Returns false so a failing check can read `return ReadFailed(...)`.
bool ReadFailed(const char* what)
{
    nqLog(NQ_LOG_ERROR, "Read Mesh Data Error: %s", what);
    return false;
}
} // namespace

int MeshDataSize(const nqMeshBase* buffer)
{
    // 8 bytes for the id and size fields, plus 20 for format, vertex count, index count, vertex
    // byte size and index byte size.
    return 8 + 20 + buffer->m_vertexBytes + buffer->m_indexBytes;
}

bool WriteMeshData(nqMeshBase* buffer, uint8_t*& cursor)
{
    // Counts everything after the size field; `afterSize` marks where that count starts, for the
    // check at the end.
    uint32_t size = 20u + (uint32_t)buffer->m_vertexBytes + (uint32_t)buffer->m_indexBytes;
    nqLog(NQ_LOG_DATA, "Write Mesh Data (%d)", (int)size);
    void *vertices = nullptr, *indices = nullptr;
    buffer->Lock(&vertices, &indices);
    // Lock gives null for an empty array, so a buffer with no vertices or no indices stops here,
    // unlocked, before anything is written.
    if (!vertices)
    {
        buffer->Unlock();
        nqLog(NQ_LOG_ERROR, "Lock Vertex Buffer Failed!!!");
        return false;
    }
    if (!indices)
    {
        buffer->Unlock();
        nqLog(NQ_LOG_ERROR, "Lock Index Buffer Failed!!!");
        return false;
    }

    uint8_t* p = cursor;
    PutU32(p, NQ_CHUNKID_MESH_DATA);
    PutU32(p, size);
    const uint8_t* afterSize = p;
    PutU32(p, buffer->m_format);
    PutU32(p, (uint32_t)buffer->m_vertexCount);
    PutU32(p, (uint32_t)buffer->m_indexCount);
    PutU32(p, (uint32_t)buffer->m_vertexBytes);
    memcpy(p, vertices, (size_t)buffer->m_vertexBytes);
    p += buffer->m_vertexBytes;
    PutU32(p, (uint32_t)buffer->m_indexBytes);
    memcpy(p, indices, (size_t)buffer->m_indexBytes);
    p += buffer->m_indexBytes;
    buffer->Unlock();
    cursor = p;

    // Runs after the bytes are written and the cursor has moved.
    uint32_t real = (uint32_t)(p - afterSize);
    if (real != size)
    {
        nqLog(NQ_LOG_ERROR, "%s Size Error!", "NQ_CHUNKID_MESH_DATA");
        nqLog(NQ_LOG_ERROR, "Measure Size:%d", (int)size);
        nqLog(NQ_LOG_ERROR, "Real Size:%d", (int)real);
        return false;
    }
    return true;
}

bool ReadMeshData(nqMeshBase* buffer, const uint8_t*& cursor, const uint8_t* end)
{
    // Every size is checked against the bytes left before anything is
    // allocated, so a damaged file can neither overrun the input nor ask for
    // more memory than it could fill.
    const uint8_t* p = cursor;
    // The four u32 fields before the vertex bytes need 16 bytes.
    if (!p || !end || end < p || end - p < 16) return ReadFailed("header truncated");
    uint32_t format = GetU32(p);
    uint32_t vertexCount = GetU32(p + 4);
    uint32_t indexCount = GetU32(p + 8);
    uint32_t vertexBytes = GetU32(p + 12);
    p += 16;

    uint64_t stride = (uint64_t)nqMeshBase::FormatStride(format);
    uint64_t indexSize = (format & VF_INDEX32) ? 4 : 2;
    // All products are taken in 64 bits. For example, 10 vertices with position and normal (stride
    // 24) must state 240 vertex bytes.
    if (vertexCount > INT32_MAX || indexCount > INT32_MAX || vertexCount * stride != vertexBytes ||
        (stride == 0 && vertexCount > 0))
        return ReadFailed("vertex size");
    // The vertex bytes and the following 4-byte index size field must both fit before that field
    // is read.
    if ((uint64_t)(end - p) < (uint64_t)vertexBytes + 4) return ReadFailed("vertex bytes truncated");
    const uint8_t* vertices = p;
    p += vertexBytes;
    uint32_t indexBytes = GetU32(p);
    p += 4;
    // For example, 300 16-bit indices must state 600 bytes.
    if (indexCount * indexSize != indexBytes) return ReadFailed("index size");
    if ((uint64_t)(end - p) < (uint64_t)indexBytes) return ReadFailed("index bytes truncated");
    const uint8_t* indices = p;
    p += indexBytes;

    // Create can still refuse byte sizes past INT32_MAX that the checks above allow; it logs its
    // own line, and the cursor stays where it was.
    if (!buffer->Create(format, (int)vertexCount, (int)indexCount)) return false;
    void *dv = nullptr, *di = nullptr;
    buffer->Lock(&dv, &di);
    if (dv && vertexBytes > 0) memcpy(dv, vertices, vertexBytes);
    if (di && indexBytes > 0) memcpy(di, indices, indexBytes);
    buffer->Unlock();
    cursor = p;
    return true;
}
