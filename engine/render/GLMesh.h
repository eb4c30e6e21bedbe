// GLMesh: the device-resident form of a mesh buffer. It keeps the system-
// memory copy that nqMeshBase maintains (so every mesh algorithm reads it
// without touching the device) and mirrors it into a vertex and an index
// buffer object, refilled whole on every Unlock. Made by GLRDev's
// CreateMeshBuffer when buffer objects are available. Main thread only,
// with the device's context current.
// A buffer made with m_deviceOnly keeps no copy: Lock maps both buffer
// objects and lends the mappings as m_vertices and m_indices until Unlock,
// so that the bytes are written and read where they live. Reading a vertex
// or an index outside Lock reads the bytes back and keeps the copy from
// then on, as an ordinary GLMesh.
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
    // Device only: maps the buffer objects (once, however often it is called).
    bool Lock(void** vertices = nullptr, void** indices = nullptr) override;
    // Uploads the whole of both arrays; device only: unmaps them.
    void Unlock() override;
    int GetIndex(int i) override;
    void SetIndex(int i, int value) override;
    uint8_t* GetVertex(int i, float** position = nullptr, float** normal = nullptr, uint8_t** diffuse = nullptr,
                       float** tex0 = nullptr) override;
    // True while the buffer objects hold the only copy.
    bool CopyInDevice() const { return m_copyless; }
    // BindArrays, DrawElements, both targets unbound.
    void Draw() override;

    // Binds the vertex buffer and points the client arrays into it.
    virtual void BindArrays();
    // Binds the index buffer and draws every index.
    virtual void DrawElements();

  private:
    bool m_copyless = false; // device only, with both buffer objects made
    bool m_mapped = false;   // the arrays are the mappings
    // Outside Lock: reads the bytes back into arrays of its own and keeps
    // them from then on.
    void KeepCopy();
    void Unmap();
};
