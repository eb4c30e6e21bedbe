// nqMesh: a named mesh of one or more nqMeshBase levels of detail, one of
// them current, plus the geometric work done on meshes: bounds, normals,
// tangents, flips and PN-triangle tessellation. Level 0 is full detail.
// Normals and tangents live in MeshNormals.cpp, tessellation in
// PNTriangles.cpp. The viewer's model and the particle system derive from it.
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/core/Math.h"
#include "engine/core/Str.h"
#include "engine/mesh/MeshBase.h"

class nqShader;

// Progress of a long operation: a text and a percentage 0..100. May be null.
typedef void (*ProgressCallback)(const char* text, int percent);

// State bits of nqMesh::m_state.
enum : uint8_t
{
    NQ_MESH_LEVELS = 0x01,   // more than one level
    NQ_MESH_TANGENTS = 0x20, // ComputeTangent has run
};

class nqMesh
{
  public:
    uint8_t m_state = 0;
    NQSTR m_name;                        // used in log texts
    NQSTR m_textureName;                 // particle systems
    int m_texture = 0;                   // bound on unit 0 when no shader is set
    int m_levelCount = 0;                // kept by AddLevel (not by Create)
    NQVEC3 m_boundMin, m_boundMax;       // written by ComputeBound
    nqShader* m_shader = nullptr;        // not owned
    nqMeshBase* m_current = nullptr;     // one of m_levels, or null
    nq::List<nqMeshBase*> m_levels;      // owned

    nqMesh() = default;
    nqMesh(const nqMesh&) = delete;
    nqMesh& operator=(const nqMesh&) = delete;

    // Virtual operations in the order derived classes rely on.
    virtual ~nqMesh();
    // Deletes every level (last first); no current level afterwards.
    virtual void ClearLevels();
    // Selects level min(max(i, 0), count - 1); nothing without levels.
    virtual void SetLOD(int i);
    // Appends `buffer` (owned from here) and makes it current.
    virtual void AddLevel(nqMeshBase* buffer);
    // Replaces every level by one new buffer: device-resident when
    // `hardware` is non-zero and the device can, a plain nqMeshBase when
    // there is no device. The level count and NQ_MESH_LEVELS stay as they
    // were. False when the buffer cannot be made.
    virtual bool Create(uint32_t format, int vertexCount, int indexCount, int hardware);
    // Every level becomes its CloneFormat(format); nothing when the current
    // level already has that format.
    virtual void ConvertFormat(uint32_t format);

    // Forwarded to the current level (false / 0 / null without one).
    virtual bool Lock(void** vertices = nullptr, void** indices = nullptr);
    virtual void Unlock();
    virtual int GetIndex(int i);
    virtual void SetIndex(int i, int value);
    virtual uint8_t* GetVertex(int i, float** position = nullptr, float** normal = nullptr,
                               uint8_t** diffuse = nullptr, float** tex0 = nullptr);
    virtual void Reserved0(void*) {} // kept empty

    // Through the shader's passes when one is set, else with m_texture on
    // unit 0; nothing without a device or a current level.
    virtual void Draw();
    virtual void SetPrimitive(int code); // on every level
    // Bounds of the current level's positions; with no vertices the
    // minimum stays at +FLT_MAX and the maximum at -FLT_MAX.
    virtual void ComputeBound();
    // Welds the current level: vertices with identical bytes at a finite
    // position become one, every valid face is kept with renumbered
    // corners, faces with repeated or out-of-range corners are dropped
    // (logged). False when the level has no readable vertices.
    virtual bool Optimize(ProgressCallback progress);
    // Rebuilds the levels from level 0 (which stays current): `levels`
    // requests of n = nS - step, nS - 2 step, ... vertices, step =
    // (nS - 4) / (levels - 1), each kept when n > 3 and it has a face; new
    // levels are system-memory buffers in level 0's format, their vertices
    // ordered by importance. False (nothing built) for fewer than 4
    // vertices, fewer than 2 levels or an unreadable level 0.
    virtual bool ComputeLOD(int levels, ProgressCallback progress);
    // Unit vertex normals from the unweighted sum of the unit face normals
    // around each vertex; with checkRepeat, vertices at exactly the same
    // position share one sum. Adds VF_NORMAL to every level when missing.
    virtual void ComputeNormal(bool checkRepeat, ProgressCallback progress);
    // Per-vertex tangent and binormal from texture set 0, written into the
    // tangent and binormal sets (added to the format when missing). Needs a
    // UV set; nothing otherwise.
    virtual void ComputeTangent();
    virtual void FlipNormal(); // negates every normal on every level
    virtual void FlipFace();   // swaps the 2nd and 3rd index of every triangle
    virtual void Reserved1(void*) {} // kept empty
    // A new mesh (owned by the caller) whose single level holds the current
    // level as curved PN triangles with n + 1 segments per edge (n >= 0):
    // (n + 2)(n + 3) / 2 vertices and 3 (n + 1)^2 indices per triangle,
    // nothing shared between triangles. Without normals the level stays
    // empty. Null for n < 0.
    virtual nqMesh* CreatePNTriangles(int n, bool linearNormals);

    int LevelCount() const { return m_levels.Num(); }
    const char* Name() const { return m_name.Text() ? m_name.Text() : ""; }
};
