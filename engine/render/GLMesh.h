// GLMesh: the device-resident form of a mesh buffer. It keeps the system-
// memory copy that nqMeshBase maintains (so every mesh algorithm reads it
// without touching the device) and mirrors it into a vertex and an index
// buffer object, refilled whole on every Unlock. Made by GLRDev's
// CreateMeshBuffer when buffer objects are available. Main thread only,
// with the device's context current.
#pragma once

#include <cstdint>

#include "engine/mesh/MeshBase.h"

class GLRDev;

// Bytes held in buffer objects by every GLMesh alive.
extern int64_t g_bufferBytes;

class GLMesh : public nqMeshBase
{
  public:
    GLRDev* m_dev = nullptr;
    unsigned m_vertexBuffer = 0; // buffer object names, 0 while absent
    unsigned m_indexBuffer = 0;

    explicit GLMesh(GLRDev* dev);
    ~GLMesh() override;

    void Release() override;
    // The base layout and arrays, then one buffer object per non-empty
    // array, allocated once with no contents.
    bool Create(uint32_t format, int vertexCount, int indexCount) override;
    // Uploads the whole of both arrays.
    void Unlock() override;
    // BindArrays, DrawElements, both targets unbound.
    void Draw() override;

    // Binds the vertex buffer and points the client arrays into it.
    virtual void BindArrays();
    // Binds the index buffer and draws every index.
    virtual void DrawElements();
};
