// nqMeshBase: one interleaved vertex buffer and one index buffer in system
// memory, with the layout described by a single format word. The OpenGL
// device derives GLMesh from it to mirror the same bytes in buffer objects.
// Also here: the attribute-name table used by effect files, the primitive
// codes, and the mesh data chunk (id 0x10011) stored inside particle files.
#pragma once

#include <cstdint>

#include "engine/core/List.h"

// ---- [SECTION] vertex format word ------------------------------------------
// Elements lie in the order below (position first, at offset 0), then the
// texture sets 0, 1, 2 ... without padding. Bits not named here are dropped.
enum : uint32_t
{
    VF_POSITION = 0x002,  // 3 floats
    VF_NORMAL = 0x010,    // 3 floats
    VF_PSIZE = 0x020,     // 1 float
    VF_DIFFUSE = 0x040,   // 4 bytes, red first
    VF_SPECULAR = 0x080,  // 4 bytes
    VF_TEXCOUNT = 0x0F00, // number of texture sets, (format >> 8) & 15, at most 8
    VF_INDEX32 = 0x2000,  // 32-bit indices (else 16-bit)
};
enum
{
    VF_TEXCOUNT_SHIFT = 8,
    VF_TEXSIZE_SHIFT = 16, // set i keeps its size code in bits 16 + 2i, 17 + 2i
    VF_MAXTEXSETS = 8,
};
// Size codes of a texture set.
enum
{
    VF_TEXSIZE2 = 0, // 2 floats
    VF_TEXSIZE3 = 1, // 3 floats
    VF_TEXSIZE4 = 2, // 4 floats
    VF_TEXSIZE1 = 3, // 1 float
};
// Format bits giving `count` texture sets.
constexpr uint32_t VFTexCount(int count) { return (uint32_t)(count & 15) << VF_TEXCOUNT_SHIFT; }
// Format bits giving texture set `set` (0..7) the size code `code`.
constexpr uint32_t VFTexSize(int set, int code) { return (uint32_t)(code & 3) << (VF_TEXSIZE_SHIFT + 2 * set); }

// ---- [SECTION] attribute mask ----------------------------------------------
// Named vertex attributes as effect files bind them. A layout sets the bits
// of the elements it has; BoneIndex and Weight are never set by a layout.
enum : uint32_t
{
    NQ_ATTR_POS = 0x001,
    NQ_ATTR_NORMAL = 0x002,
    NQ_ATTR_PSIZE = 0x004,
    NQ_ATTR_DIFFUSE = 0x008,   // "Diffuse", "Color"
    NQ_ATTR_SPECULAR = 0x010,
    NQ_ATTR_UV = 0x020,
    NQ_ATTR_UV2 = 0x040,       // "UV2", "LMUV"
    NQ_ATTR_TANGENT = 0x080,
    NQ_ATTR_BINORMAL = 0x100,
    NQ_ATTR_BONEINDEX = 0x200,
    NQ_ATTR_WEIGHT = 0x400,
};
// Bit of an attribute name, compared without regard to case; 0 for a name
// not in the table (and for null).
uint32_t AttribBit(const char* name);

// ---- [SECTION] primitive codes ---------------------------------------------
// The device's primitive numbers; any other value draws as a triangle list.
enum
{
    PT_POINTLIST = 1,
    PT_LINELIST = 2,
    PT_LINESTRIP = 3,
    PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5,
    PT_TRIANGLEFAN = 6,
};

// ---- [SECTION] nqMeshBase --------------------------------------------------
// State bits of nqMeshBase::m_state.
enum : uint8_t
{
    NQ_MB_LOCKED = 0x02,   // between Lock and Unlock (a marker, not a lock)
    NQ_MB_INDEVICE = 0x04, // the bytes live in the device (GLMesh)
    NQ_MB_TANGENTS = 0x10, // texture sets hold tangents written by ComputeTangent
};

class nqMeshBase
{
  public:
    uint8_t m_device = 0;              // 1 when made device-resident by CreateMeshBuffer
    uint8_t m_state = 0;               // NQ_MB_* bits
    uint32_t m_format = 0;             // the format word as accepted
    uint32_t m_attribs = 0;            // NQ_ATTR_* bits of the layout
    int32_t m_primitive = PT_TRIANGLELIST;

    nq::List<uint8_t> m_vertices;      // vertex bytes, empty when there are none
    int m_stride = 0;
    int m_vertexCount = 0;
    int m_vertexBytes = 0;             // count x stride

    // Element offsets inside a vertex; 0 for elements the layout lacks.
    int m_posOffset = 0;
    int m_normalOffset = 0;
    int m_psizeOffset = 0;
    int m_diffuseOffset = 0;
    int m_specularOffset = 0;
    int m_texOffset[VF_MAXTEXSETS] = {};
    uint8_t m_texCount = 0;
    uint8_t m_texSize[VF_MAXTEXSETS] = {}; // bytes per set
    uint8_t m_tangentSet = 0;              // 0 when the layout has no tangent set

    nq::List<uint8_t> m_indices;       // index bytes
    int m_indexSize = 0;               // 2 or 4
    int m_indexCount = 0;
    int m_indexBytes = 0;              // count x index size
    int m_triangleCount = 0;           // index count / 3

    // A wish, made before Create: the device keeps the only copy of the
    // bytes, and the system-memory arrays stay empty outside Lock (a device
    // that can reach its buffers from here lends them as the arrays while
    // locked). For big buffers drawn far more often than read. A plain
    // buffer keeps its arrays whatever this says.
    bool m_deviceOnly = false;

    nqMeshBase() = default;
    nqMeshBase(const nqMeshBase&) = delete;
    nqMeshBase& operator=(const nqMeshBase&) = delete;

    // Virtual operations in the order devices rely on.
    virtual ~nqMeshBase();
    // Forgets the layout and frees both byte arrays.
    virtual void Release();
    // Releases, builds the layout of `format` and sizes both arrays (a size
    // of zero frees the array); contents are not cleared. Fails (false, one
    // log line) only for negative counts or byte sizes past 2 GiB.
    virtual bool Create(uint32_t format, int vertexCount, int indexCount);
    // Either output may be null; a freed array yields null. Sets the locked
    // bit; never fails here (devices may fail).
    virtual bool Lock(void** vertices = nullptr, void** indices = nullptr);
    virtual void Unlock();
    // Element i of the index bytes, 16- or 32-bit per VF_INDEX32. No bounds
    // check: callers keep i below the index count.
    virtual int GetIndex(int i);
    virtual void SetIndex(int i, int value);
    // Address of vertex i; each output (any may be null) receives the
    // element's address in that vertex, or null when the layout lacks it
    // (tex0: the first texture set). Does not lock; no bounds check.
    virtual uint8_t* GetVertex(int i, float** position = nullptr, float** normal = nullptr,
                               uint8_t** diffuse = nullptr, float** tex0 = nullptr);
    // Byte offset of the tangent set inside a vertex.
    virtual int GetTangentOffset();
    // Hands the buffer to the render device; nothing without a device.
    virtual void Draw();
    // Becomes a copy of `source`: marker, state, layout and bytes.
    virtual void CopyFrom(nqMeshBase* source);
    // A copy in `format`, owned by the caller: elements present in both
    // layouts are copied vertex by vertex (never more than the old size of
    // an element), indices are carried over (converted when their width
    // changes). Device-resident when this buffer is.
    virtual nqMeshBase* CloneFormat(uint32_t format);
    // A system-memory copy made by CopyFrom, owned by the caller.
    virtual nqMeshBase* Clone();
    // Builds the layout of `format`; meant for a released buffer.
    virtual void SetFormat(uint32_t format);
    virtual void SetPrimitive(int code);

    // Stride of a format's vertex, and the format word as a layout keeps it.
    static int FormatStride(uint32_t format);
    // The most vertices and indices one buffer of `format` holds: byte
    // sizes are counted in 64 bits and stay within 2 GiB. Larger data goes
    // into several buffers.
    static int MaxVertexCount(uint32_t format);
    static int MaxIndexCount(uint32_t format);
    static uint32_t FormatWord(uint32_t format);
    // Texture sets of a format (clamped to 8) and the bytes of set i.
    static int FormatTexCount(uint32_t format);
    static int FormatTexBytes(uint32_t format, int set);
};

// A new buffer from the render device (device-resident when `hardware` is
// set and the device can), or a plain nqMeshBase when there is no device or
// the device makes none. Never null; the caller owns it.
nqMeshBase* NewMeshBuffer(bool hardware);

// ---- [SECTION] mesh data chunk ---------------------------------------------
// Little-endian: id u32 0x10011, size u32 (bytes after this field = 20 +
// vertex bytes + index bytes), format, vertex count, index count, vertex
// byte size (u32 each), the vertex bytes, index byte size (u32), the index
// bytes.
enum : uint32_t
{
    NQ_CHUNKID_MESH_DATA = 0x10011,
};

// Bytes the whole chunk of `buffer` takes (id and size included).
int MeshDataSize(const nqMeshBase* buffer);

// Writes the chunk of `buffer` at `cursor` and advances it; the caller
// provides MeshDataSize(buffer) bytes. A buffer without vertex or index
// bytes writes nothing and fails, as does a size field that disagrees with
// the bytes written.
bool WriteMeshData(nqMeshBase* buffer, uint8_t*& cursor);

// Reads a chunk whose id and size the caller has already skipped: `cursor`
// points at the format field and `end` one past the last readable byte.
// On success the buffer is recreated from the chunk and the cursor is past
// it. Counts that disagree with the byte sizes, or bytes that run past
// `end`, fail with one log line and leave cursor and buffer untouched.
bool ReadMeshData(nqMeshBase* buffer, const uint8_t*& cursor, const uint8_t* end);
