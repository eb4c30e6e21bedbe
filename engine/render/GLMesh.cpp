// GLMesh: buffer objects behind an nqMeshBase.
#include "engine/render/GLMesh.h"

#include "engine/render/GLExt.h"
#include "engine/render/GLRDev.h"

int64_t g_bufferBytes = 0;

namespace
{
// A new buffer object of `bytes` on `target`, contents undefined; 0 when
// the entry points are missing.
unsigned NewBuffer(GLenum target, int bytes)
{
    if (bytes <= 0 || !g_glGenBuffers) return 0;
    GLuint name = 0;
    g_glGenBuffers(1, &name);
    g_glBindBuffer(target, name);
    g_glBufferData(target, bytes, nullptr, GL_STATIC_DRAW);
    g_bufferBytes += bytes;
    return name;
}

void DeleteBuffer(unsigned& name, int bytes)
{
    if (!name) return;
    g_bufferBytes -= bytes;
    GLuint n = name;
    if (g_glDeleteBuffers) g_glDeleteBuffers(1, &n);
    name = 0;
}

void Upload(GLenum target, unsigned name, const uint8_t* bytes, int size)
{
    if (!name || !bytes || size <= 0) return;
    g_glBindBuffer(target, name);
    g_glBufferSubData(target, 0, size, bytes);
}
} // namespace

GLMesh::GLMesh(GLRDev* dev) : m_dev(dev)
{
}

GLMesh::~GLMesh()
{
    GLMesh::Release();
}

void GLMesh::Release()
{
    DeleteBuffer(m_vertexBuffer, m_vertexBytes);
    DeleteBuffer(m_indexBuffer, m_indexBytes);
    nqMeshBase::Release();
}

bool GLMesh::Create(uint32_t format, int vertexCount, int indexCount)
{
    // The base Create releases through the virtual Release, buffers included.
    if (!nqMeshBase::Create(format, vertexCount, indexCount)) return false;
    m_state |= NQ_MB_INDEVICE;
    m_vertexBuffer = NewBuffer(GL_ARRAY_BUFFER, m_vertexBytes);
    m_indexBuffer = NewBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBytes);
    if (g_glBindBuffer)
    {
        g_glBindBuffer(GL_ARRAY_BUFFER, 0);
        g_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    return true;
}

void GLMesh::Unlock()
{
    nqMeshBase::Unlock();
    if (!g_glBindBuffer) return;
    Upload(GL_ARRAY_BUFFER, m_vertexBuffer, m_vertices.Data(), m_vertexBytes);
    Upload(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer, m_indices.Data(), m_indexBytes);
    g_glBindBuffer(GL_ARRAY_BUFFER, 0);
    g_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GLMesh::BindArrays()
{
    if (!g_glBindBuffer) return;
    g_glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    // Offsets into the bound buffer stand where client pointers would.
    nqSetClientArrays(this, 0, m_vertexBuffer != 0);
}

void GLMesh::DrawElements()
{
    if (!g_glBindBuffer || !m_indexBuffer || m_indexCount <= 0) return;
    g_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    glDrawElements(nqPrimitiveMode(m_primitive), m_indexCount,
                   (m_format & VF_INDEX32) ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
}

void GLMesh::Draw()
{
    BindArrays();
    DrawElements();
    if (g_glBindBuffer)
    {
        g_glBindBuffer(GL_ARRAY_BUFFER, 0);
        g_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}
