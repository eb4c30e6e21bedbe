// Emitters: the shape a particle is born on, placed at the system's world
// origin. Seven kinds, created by type name through g_emitterRegister; an
// emitter chunk of a particle file holds the NUL-terminated type name and
// the parameters ("Points": a count and the points; "Mesh": a mesh data
// chunk). Loading reads only inside the chunk it is given.
#pragma once

#include "engine/core/List.h"
#include "engine/core/Math.h"
#include "engine/core/Register.h"
#include "engine/mesh/MeshBase.h"
#include "engine/particle/Value.h"

class nqEmitter : public nqValue
{
  public:
    // Most points a "Points" emitter loads from a file.
    enum : int { MAX_POINTS = 1 << 20 };

    ~nqEmitter() override = default;
    virtual const char* GetName() = 0;
    // Name length + 1 + the bytes of the parameters.
    virtual int SaveSize();
    // Name, NUL, parameters; advances the cursor by SaveSize bytes. False
    // when the emitter cannot be written (nothing is written then).
    virtual bool Save(uint8_t*& cursor);
    // Skips the name and reads the parameters, never past `end`; false
    // (nothing changed) for a short or damaged chunk.
    virtual bool Load(const uint8_t*& cursor, const uint8_t* end);
    virtual nqEmitter* Clone() = 0;
    // A birth position around `origin`.
    virtual void Sample(NQVEC3& out, const NQVEC3& origin) = 0;
};

class nqEmitterLine : public nqEmitter
{
  public:
    NQVEC3 m_vec{2, 0, 0};

    const char* GetName() override { return "Line"; }
    const char* const* GetParamNames(int* count) override;
    int GetSlots(defParamSlot* slots) override;
    nqEmitter* Clone() override;
    void Sample(NQVEC3& out, const NQVEC3& origin) override;
};

// The outline of the parallelogram origin +- VecU +- VecV.
class nqEmitterRect : public nqEmitter
{
  public:
    NQVEC3 m_vecU{1, 0, 0}, m_vecV{0, 0, 1};

    const char* GetName() override { return "Rect"; }
    const char* const* GetParamNames(int* count) override;
    int GetSlots(defParamSlot* slots) override;
    nqEmitter* Clone() override;
    void Sample(NQVEC3& out, const NQVEC3& origin) override;
};

class nqEmitterPlane : public nqEmitter
{
  public:
    NQVEC3 m_vecU{1, 0, 0}, m_vecV{0, 0, 1};
    float m_ru = 2.0f, m_rv = 2.0f;

    const char* GetName() override { return "Plane"; }
    const char* const* GetParamNames(int* count) override;
    int GetSlots(defParamSlot* slots) override;
    nqEmitter* Clone() override;
    void Sample(NQVEC3& out, const NQVEC3& origin) override;
};

// A ring of inner radius Radius and width Width around Normal.
class nqEmitterDisk : public nqEmitter
{
  public:
    NQVEC3 m_normal{0, 1, 0};
    float m_radius = 2.0f, m_width = 2.0f;

    const char* GetName() override { return "Disk"; }
    const char* const* GetParamNames(int* count) override;
    int GetSlots(defParamSlot* slots) override;
    nqEmitter* Clone() override;
    void Sample(NQVEC3& out, const NQVEC3& origin) override;
};

// A shell of inner radius Radius and width Width.
class nqEmitterSphere : public nqEmitter
{
  public:
    float m_radius = 2.0f, m_width = 2.0f;

    const char* GetName() override { return "Sphere"; }
    const char* const* GetParamNames(int* count) override;
    int GetSlots(defParamSlot* slots) override;
    nqEmitter* Clone() override;
    void Sample(NQVEC3& out, const NQVEC3& origin) override;
};

// One of a list of points. No text access to its parameters.
class nqEmitterPoints : public nqEmitter
{
  public:
    nq::List<NQVEC3> m_points;

    const char* GetName() override { return "Points"; }
    const char* const* GetParamNames(int* count) override;
    const char* SetParamText(int index, const char* text) override { return nullptr; }
    const char* GetParamText(int index, int* kind) override { return nullptr; }
    int SaveSize() override;
    bool Save(uint8_t*& cursor) override;
    bool Load(const uint8_t*& cursor, const uint8_t* end) override;
    nqEmitter* Clone() override;
    void Sample(NQVEC3& out, const NQVEC3& origin) override;
    // The positions of every vertex of the buffer become the points.
    virtual void FromMesh(nqMeshBase* buffer);
};

// A point inside one of the triangles of an owned buffer. No text access.
class nqEmitterMesh : public nqEmitter
{
  public:
    nqMeshBase* m_mesh;

    nqEmitterMesh() : m_mesh(new nqMeshBase) {}
    ~nqEmitterMesh() override { delete m_mesh; }
    const char* GetName() override { return "Mesh"; }
    const char* const* GetParamNames(int* count) override;
    const char* SetParamText(int index, const char* text) override { return nullptr; }
    const char* GetParamText(int index, int* kind) override { return nullptr; }
    int SaveSize() override;
    // Refused (false, one log line) for a buffer without vertices or
    // indices: its mesh data chunk could not be written.
    bool Save(uint8_t*& cursor) override;
    // Refuses a mesh without positions or with indices past its vertices.
    bool Load(const uint8_t*& cursor, const uint8_t* end) override;
    nqEmitter* Clone() override;
    void Sample(NQVEC3& out, const NQVEC3& origin) override;
};

typedef nqEmitter* (*nqEmitterFactory)();

// Registers "Line", "Rect", "Plane", "Disk", "Sphere", "Points", "Mesh" in
// that order at construction.
class nqEmitterRegister : public nqRegister
{
  public:
    nqEmitterRegister() { AddDefaults(); }
    void AddDefaults() override;
    // A new emitter with default parameters (owned by the caller), or null
    // for a name that is not registered (exact case).
    nqEmitter* Create(const char* name);
};
extern nqEmitterRegister g_emitterRegister;
