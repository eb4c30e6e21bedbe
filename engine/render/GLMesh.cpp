// GLMesh: buffer objects behind an nqMeshBase.
#include "engine/render/GLMesh.h"

#include "engine/render/GLExt.h"
#include "engine/render/GLRDev.h"

// Raised by NewBuffer and lowered by DeleteBuffer by the byte count the caller passes, so Release
// must pass the same sizes that Create allocated with.
int64_t g_bufferBytes = 0;

namespace
{
// A new buffer object of `bytes` on `target`, contents undefined; 0 when
// the entry points are missing.
unsigned NewBuffer(GLenum target, int bytes)
{
    // Empty arrays get no buffer object, and neither does any array when buffer objects are
    // unavailable; name 0 means absent everywhere below.
    if (bytes <= 0 || !g_glGenBuffers) return 0;
    GLuint name = 0;
    g_glGenBuffers(1, &name);
    g_glBindBuffer(target, name);
    // Null data only reserves storage; Unlock fills it later with glBufferSubData.
    g_glBufferData(target, bytes, nullptr, GL_STATIC_DRAW);
    g_bufferBytes += bytes;
    return name;
}

// The name is zeroed, so a second Release (explicit, then from the destructor) neither deletes nor
// subtracts twice.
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
    // Unmapping comes first, so the lists no longer point into driver mappings when the buffers
    // are deleted and nqMeshBase::Release runs.
    Unmap();
    m_copyless = false;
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
    // Left bound, GL_ARRAY_BUFFER would make later gl*Pointer calls read client pointers as
    // offsets into this buffer.
    if (g_glBindBuffer)
    {
        g_glBindBuffer(GL_ARRAY_BUFFER, 0);
        g_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // The arrays were only reserved (never touched): let go of them.
    m_copyless = m_deviceOnly && g_glMapBuffer && g_glUnmapBuffer && g_glGetBufferSubData &&
                 (m_vertexBuffer || m_vertexBytes == 0) && (m_indexBuffer || m_indexBytes == 0);
    // Copyless needs the map, unmap and read-back entry points and a buffer for each non-empty
    // array: device only with 0 vertex bytes and a made index buffer qualifies.
    if (m_copyless)
    {
        m_vertices.Free();
        m_indices.Free();
    }
    return true;
}

namespace
{
// The mapping of a buffer object as the array `list` (which owns nothing
// meanwhile); false when it cannot be mapped.
bool Lend(nq::List<uint8_t>& list, GLenum target, unsigned name, int bytes)
{
    if (!name || bytes <= 0) return true;
    g_glBindBuffer(target, name);
    // Read-write, because a caller inside Lock may both read and write the bytes.
    void* at = g_glMapBuffer(target, GL_READ_WRITE);
    g_glBindBuffer(target, 0);
    if (!at) return false;
    list.m_data = (uint8_t*)at;
    list.m_count = list.m_capacity = bytes;
    return true;
}

void TakeBack(nq::List<uint8_t>& list, GLenum target, unsigned name)
{
    if (!list.m_data) return;
    g_glBindBuffer(target, name);
    g_glUnmapBuffer(target);
    g_glBindBuffer(target, 0);
    list.m_data = nullptr; // never freed: the mapping is the driver's
    list.m_count = list.m_capacity = 0;
}
} // namespace

void GLMesh::Unmap()
{
    if (!m_mapped) return;
    TakeBack(m_vertices, GL_ARRAY_BUFFER, m_vertexBuffer);
    TakeBack(m_indices, GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    m_mapped = false;
}

bool GLMesh::Lock(void** vertices, void** indices)
{
    if (m_copyless && !m_mapped)
    {
        // Set before lending, so that Unmap on failure takes back whichever mapping did succeed;
        // TakeBack skips lists with no data.
        m_mapped = true;
        if (!Lend(m_vertices, GL_ARRAY_BUFFER, m_vertexBuffer, m_vertexBytes) ||
            !Lend(m_indices, GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer, m_indexBytes))
        {
            Unmap();
            // KeepCopy returns early while mapped, hence Unmap first.
            KeepCopy(); // the driver would not map: an ordinary buffer from now on
        }
    }
    return nqMeshBase::Lock(vertices, indices);
}

void GLMesh::KeepCopy()
{
    // Does nothing for ordinary meshes, and nothing while mapped, because the lists are the
    // mappings then.
    if (!m_copyless || m_mapped) return;
    m_copyless = false;
    // Full-size arrays first, so the read-back below has room for every byte.
    m_vertices.Resize(m_vertexBytes);
    m_indices.Resize(m_indexBytes);
    const struct
    {
        GLenum target;
        unsigned name;
        nq::List<uint8_t>& list;
    } arrays[] = {{GL_ARRAY_BUFFER, m_vertexBuffer, m_vertices}, {GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer, m_indices}};
    for (const auto& a : arrays)
    {
        // An absent buffer or an empty array has nothing to read back.
        if (!a.name || a.list.Num() == 0) continue;
        g_glBindBuffer(a.target, a.name);
        g_glGetBufferSubData(a.target, 0, a.list.Num(), a.list.Data());
        g_glBindBuffer(a.target, 0);
    }
}

int GLMesh::GetIndex(int i)
{
    KeepCopy();
    return nqMeshBase::GetIndex(i);
}

void GLMesh::SetIndex(int i, int value)
{
    KeepCopy();
    nqMeshBase::SetIndex(i, value);
}

uint8_t* GLMesh::GetVertex(int i, float** position, float** normal, uint8_t** diffuse, float** tex0)
{
    KeepCopy();
    return nqMeshBase::GetVertex(i, position, normal, diffuse, tex0);
}

void GLMesh::Unlock()
{
    nqMeshBase::Unlock();
    // With the lists mapped, the writes already landed in the buffer objects: unmapping replaces
    // the upload.
    if (m_mapped) // written in place
    {
        Unmap();
        return;
    }
    if (!g_glBindBuffer) return;
    // The whole of each array goes up, not only what changed.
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
    // 16-bit indices unless the format has VF_INDEX32; the null pointer is offset 0 into the bound
    // element buffer.
    glDrawElements(nqPrimitiveMode(m_primitive), m_indexCount,
                   (m_format & VF_INDEX32) ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
}

void GLMesh::Draw()
{
    BindArrays();
    DrawElements();
    if (g_glBindBuffer)
    {
        // Unbinding both targets keeps later meshes drawn from client memory from having their
        // pointers read as buffer offsets.
        g_glBindBuffer(GL_ARRAY_BUFFER, 0);
        g_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}
