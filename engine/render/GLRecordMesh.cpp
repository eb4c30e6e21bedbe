// GLRecordMesh: buffer objects over records the owner keeps, drawn through
// one index buffer that steps over whatever lies between corners.
#include "engine/render/GLRecordMesh.h"

#include <cstring>
#include <numeric>

#include "engine/render/GLExt.h"
#include "engine/render/GLRDev.h"

namespace
{
// What lent memory is rounded out to: its whole pages.
const uintptr_t kPage = 4096;
// Most records one draw takes: the index buffer holds three indices each.
const int kPiece = 1 << 14;
} // namespace

GLRecordMesh::~GLRecordMesh()
{
    // Calls Forget rather than Release, so only the lent buffer objects and the index buffer are
    // deleted here.
    Forget();
}

bool GLRecordMesh::Available()
{
    // Lend needs the pinned-memory capability bit and all four of these entry points. Any null
    // pointer makes Available false, and Lend refuses.
    return (g_glCaps & NQ_GLCAP_PINNED) && g_glBufferData && g_glBindBuffer && g_glGenBuffers && g_glDeleteBuffers;
}

void GLRecordMesh::Forget()
{
    for (Lending& l : m_lent)
        if (l.buffer && g_glDeleteBuffers) g_glDeleteBuffers(1, &l.buffer);
    if (m_corners)
    {
        g_bufferBytes -= 3 * (int64_t)m_piece * 4;
        if (g_glDeleteBuffers) g_glDeleteBuffers(1, &m_corners);
    }
    m_corners = 0;
    m_lent.clear();
    m_runs.clear();
}

void GLRecordMesh::Release()
{
    Forget();
    GLMesh::Release();
}

bool GLRecordMesh::Lend(uint32_t format, const std::vector<Run>& runs, int recordBytes, int cornerBytes)
{
    // Starts from nothing, so a failed Lend leaves an empty, released buffer rather than the
    // previous contents.
    Release();
    if (!Available() || recordBytes <= 0 || cornerBytes <= 0) return false;
    const int stride = FormatStride(format);
    // Attributes are addressed at a stride of step bytes, which is the largest spacing that lands
    // on every record start and every corner start. For example, recordBytes 96 and cornerBytes 32
    // give step 32, so corner k of record t is vertex 3t + k.
    const int step = std::gcd(recordBytes, cornerBytes);
    // Every element must start on a float's boundary, and the corners stay
    // inside their record.
    if (stride <= 0 || stride > cornerBytes || 2 * cornerBytes + stride > recordBytes || step % 4 != 0) return false;
    int64_t records = 0;
    int longest = 0;
    for (const Run& r : runs)
    {
        // Null or empty runs are skipped both here and in the lending loop. The two loops
        // therefore see the same runs, and m_lent stays index-aligned with m_runs.
        if (!r.first || r.records <= 0) continue;
        // A run starting off a 4-byte boundary would put its floats off alignment, even when step
        // is a multiple of 4.
        if ((uintptr_t)r.first % 4 != 0) return false;
        records += r.records;
        longest = r.records > longest ? r.records : longest;
    }
    uint32_t word = format | VF_INDEX32;
    // Each record counts as three vertices and three indices, as Make expands it. The limits
    // checked here therefore also hold for the copied form.
    if (records == 0 || 3 * records > MaxVertexCount(word) || 3 * records > MaxIndexCount(word)) return false;

    SetFormat(word);
    // These counts describe the expanded mesh that Make builds. While the records are lent,
    // nothing of that size exists.
    m_vertexCount = m_indexCount = (int)(3 * records);
    m_vertexBytes = m_vertexCount * m_stride;
    m_indexBytes = m_indexCount * 4;
    m_triangleCount = (int)records;
    m_recordBytes = recordBytes;
    m_cornerBytes = cornerBytes;
    m_step = step;
    // m_piece is the reach of the index buffer. A run longer than kPiece records is drawn in
    // several draws of at most kPiece records each.
    m_piece = longest < kPiece ? longest : kPiece;

    // Drains up to 32 pending errors, so the single glGetError after the uploads reports only
    // failures of this call.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; i++)
    {
    } // errors of earlier calls are not this one's
    for (const Run& r : runs)
    {
        if (!r.first || r.records <= 0) continue;
        // The buffer covers whole pages: from is the run start rounded down to a page, and to is
        // its end rounded up. For example, first at 0x10010 with 3 records of 96 bytes ends at
        // 0x10130, so the buffer spans 0x10000 to 0x11000 and offset is 0x10.
        uintptr_t from = (uintptr_t)r.first & ~(kPage - 1);
        uintptr_t to = ((uintptr_t)r.first + (uintptr_t)r.records * (uintptr_t)recordBytes + kPage - 1) & ~(kPage - 1);
        Lending l = {0, (uintptr_t)r.first - from};
        g_glGenBuffers(1, &l.buffer);
        g_glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, l.buffer);
        // The owner's pages are handed over as the buffer's storage, and nothing is added to
        // g_bufferBytes for them. Errors are not checked per run, only once after all uploads.
        g_glBufferData(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, (GLsizeiptr)(to - from), (const void*)from, GL_STATIC_DRAW);
        m_runs.push_back(r);
        m_lent.push_back(l);
    }
    g_glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, 0);

    // Index for corner k of record t is (t recordBytes + k cornerBytes) / step. With 96 and 32
    // this gives 0, 1, 2, 3, 4, 5 and so on. With recordBytes 100 and cornerBytes 20 (step 20),
    // record 1 gives 5, 6, 7, and vertices 3 and 4 are skipped.
    std::vector<uint32_t> corners(3 * (size_t)m_piece);
    for (int t = 0; t < m_piece; t++)
        for (int k = 0; k < 3; k++)
            corners[3 * (size_t)t + k] = (uint32_t)(((int64_t)t * recordBytes + k * cornerBytes) / step);
    g_glGenBuffers(1, &m_corners);
    g_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_corners);
    g_glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(corners.size() * 4), corners.data(), GL_STATIC_DRAW);
    g_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    g_bufferBytes += (int64_t)corners.size() * 4; // the lent memory is the owner's, not the device's

    // A driver that refused the memory leaves nothing half made.
    if (glGetError() != GL_NO_ERROR)
    {
        // Release runs Forget, so the lent buffers and index buffer made so far are deleted, and
        // the index buffer's bytes are taken back off g_bufferBytes.
        Release();
        return false;
    }
    // The in-device bit is set only once every upload has passed the error check.
    m_state |= NQ_MB_INDEVICE;
    return true;
}

void GLRecordMesh::Make()
{
    // Once Make has run, m_runs is empty, so later calls return here and the mesh stays an
    // ordinary GLMesh.
    if (m_runs.empty()) return;
    std::vector<Run> runs;
    // Moves the runs out first. Create releases the mesh, which clears m_runs through Forget, yet
    // the copy below still needs them.
    runs.swap(m_runs);
    // Taken before Create, so the copy does not depend on what Create leaves in the members.
    const int record = m_recordBytes, corner = m_cornerBytes;
    const uint32_t format = m_format;
    const int vertices = m_vertexCount;
    if (!GLMesh::Create(format, vertices, vertices)) return; // releases the lent buffers too
    uint8_t* out = nullptr;
    void* ip = nullptr;
    GLMesh::Lock((void**)&out, &ip);
    // Corner k of record t goes to vertex 3t + k, and each run follows the previous one. When Lock
    // gives no vertex pointer, nothing is copied.
    for (const Run& r : runs)
        for (int t = 0; out && t < r.records; t++)
            for (int k = 0; k < 3; k++, out += m_stride)
                memcpy(out, r.first + (size_t)t * record + (size_t)k * corner, (size_t)m_stride);
    // Index i is i, so the triangles are the same ones the lent index buffer picked out of the
    // records.
    if (ip)
        for (int i = 0; i < vertices; i++)
            ((uint32_t*)ip)[i] = (uint32_t)i;
    GLMesh::Unlock();
}

bool GLRecordMesh::Lock(void** vertices, void** indices)
{
    // Every reader or writer of the arrays first turns the records into arrays of the mesh's own.
    // After that the records are no longer read.
    Make();
    return GLMesh::Lock(vertices, indices);
}

int GLRecordMesh::GetIndex(int i)
{
    Make();
    return GLMesh::GetIndex(i);
}

void GLRecordMesh::SetIndex(int i, int value)
{
    Make();
    GLMesh::SetIndex(i, value);
}

uint8_t* GLRecordMesh::GetVertex(int i, float** position, float** normal, uint8_t** diffuse, float** tex0)
{
    Make();
    return GLMesh::GetVertex(i, position, normal, diffuse, tex0);
}

void GLRecordMesh::BindArrays()
{
    // Only triangle lists are drawn from the records: other primitives
    // would run across the seams between draws.
    if (Lent() && nqPrimitiveMode(m_primitive) != GL_TRIANGLES) Make();
    if (!Lent())
    {
        GLMesh::BindArrays();
        return;
    }
    // Binds the first run with step as the vertex stride. DrawElements rebinds the array start for
    // each run and piece, so this call mainly sets up the layout.
    g_glBindBuffer(GL_ARRAY_BUFFER, m_lent[0].buffer);
    nqSetClientArrays(this, m_lent[0].offset, true, m_step);
}

void GLRecordMesh::DrawElements()
{
    if (!Lent())
    {
        GLMesh::DrawElements();
        return;
    }
    g_glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_corners);
    for (size_t r = 0; r < m_runs.size(); r++)
    {
        g_glBindBuffer(GL_ARRAY_BUFFER, m_lent[r].buffer);
        // Each run is drawn in pieces of at most m_piece records, and the array start moves
        // forward t records so the same indices serve each piece. For example, 40000 records with
        // m_piece 16384 take draws of 16384, 16384 and 7232 records.
        for (int t = 0; t < m_runs[r].records; t += m_piece)
        {
            int n = m_runs[r].records - t < m_piece ? m_runs[r].records - t : m_piece;
            nqSetClientArrays(this, m_lent[r].offset + (uintptr_t)t * (uintptr_t)m_recordBytes, true, m_step);
            glDrawElements(GL_TRIANGLES, 3 * n, GL_UNSIGNED_INT, nullptr);
        }
    }
}
