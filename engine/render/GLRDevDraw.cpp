// GLRDev: drawing. Immediate quads, triangles, lines and points from the
// static quad array; mesh buffers in client arrays or buffer objects; text
// quads batched into one draw per atlas page.
//
// Index: [SECTION] immediate drawing, mesh buffers, text batching.
#include "engine/render/GLRDev.h"

#include "engine/mesh/Mesh.h"
#include "engine/mesh/MeshBase.h"
#include "engine/render/GLMesh.h"
#include "engine/text/FontBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- [SECTION] immediate drawing ----------------------------------------------------------

void GLRDev::SetQuadColors(const uint32_t* colours)
{
    for (int v = 0; v < 4; v++)
        s_quad[v].colour = colours[v];
}

void GLRDev::SetColor(uint32_t colour)
{
    for (int v = 0; v < 4; v++)
        s_quad[v].colour = colour;
    m_color = colour;
    glColor4ubv((const GLubyte*)&m_color);
}

void GLRDev::ResetQuadUV(int unit)
{
    SetQuadUVRect(0, 0, 1, 1, unit);
}

void GLRDev::SetQuadUVRect(float s0, float t0, float s1, float t1, int unit)
{
    if (unit < 0 || unit >= 8) return;
    const float uv[8] = {s0, t0, s1, t0, s1, t1, s0, t1};
    SetQuadUV(uv, unit);
}

void GLRDev::SetQuadUV(const float* uv, int unit)
{
    if (unit < 0 || unit >= 8) return;
    for (int v = 0; v < 4; v++)
    {
        s_quad[v].uv[unit][0] = uv[2 * v];
        s_quad[v].uv[unit][1] = uv[2 * v + 1];
    }
}

void GLRDev::DrawFan(const uint16_t* indices, int count)
{
    FlushText();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(defQuadVertex), s_quad[0].pos);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(defQuadVertex), &s_quad[0].colour);
    glDisableClientState(GL_NORMAL_ARRAY);
    for (int u = 3; u >= 0; u--)
    {
        nqClientActiveTexture(GL_TEXTURE0 + u);
        if (m_unitTexture[u])
        {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, sizeof(defQuadVertex), s_quad[0].uv[u]);
        }
        else
        {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    const bool flat = OneColour(count) && FlatShadesAlike();
    if (flat) glShadeModel(GL_FLAT);
    if (count != 4 || !DrawInkOnly(indices)) glDrawElements(GL_TRIANGLE_FAN, count, GL_UNSIGNED_SHORT, indices);
    if (flat) glShadeModel(GL_SMOOTH);
}

namespace
{
// Runs of window pixels along one axis of a quad whose texture coordinate
// on that axis is a linear function of the window coordinate: `coord0` at
// `at0`, `coord1` at `at1`, `size` texels, wrapped by `wrap`. A pixel is in
// a run when a texel the sampler may read for it (either neighbour of
// bilinear filtering, and a margin for rounding) lies in a column or row
// marked in `ink`. Runs are [begin, end) pairs, widened by a pixel on each
// side; more than kMaxRuns are merged into one. Returns the number of runs,
// or -1 when the wrap mode is not understood.
const int kMaxRuns = 3;
int InkRuns(float at0, float at1, float coord0, float coord1, int size, GLint wrap, const uint8_t* ink,
            int first, int last, int runs[kMaxRuns][2])
{
    if (wrap != GL_REPEAT && wrap != GL_CLAMP_TO_EDGE) return -1;
    const double slope = ((double)coord1 - coord0) / ((double)at1 - at0);
    const double margin = 0.05 + (std::fabs(coord0) + std::fabs(coord1)) * size * 0x1p-20;
    int count = 0, bounds[2] = {0, 0};
    bool open = false;
    for (int i = first; i <= last + 1; i++)
    {
        bool needed = false;
        if (i <= last)
        {
            const double u = (coord0 + (i + 0.5 - at0) * slope) * size - 0.5;
            const double lo = std::floor(u - margin), hi = std::floor(u + margin) + 1;
            // Ranges wider than the texture cover every texel.
            if (hi - lo >= size) needed = true;
            for (double k = lo; k <= hi && !needed; k++)
            {
                long texel = (long)k;
                if (wrap == GL_REPEAT) texel = ((texel % size) + size) % size;
                else texel = texel < 0 ? 0 : texel >= size ? size - 1 : texel;
                needed = ink[texel] != 0;
            }
        }
        if (needed && !open)
        {
            bounds[0] = i;
            open = true;
        }
        else if (!needed && open)
        {
            bounds[1] = i;
            open = false;
            if (count < kMaxRuns)
            {
                runs[count][0] = bounds[0] - 1;
                runs[count][1] = bounds[1] + 1;
            }
            else
                runs[kMaxRuns - 1][1] = bounds[1] + 1;
            count++;
        }
    }
    if (count > kMaxRuns)
    {
        runs[0][1] = runs[kMaxRuns - 1][1];
        count = 1;
    }
    return count;
}

// Window coordinates of an object-space point under the loaded matrices and
// viewport; false unless w stays exactly 1.
bool WindowPoint(const GLfloat* projection, const GLfloat* modelView, const GLint* viewport, const float* p,
                 float out[2])
{
    float eye[4], clip[4];
    for (int r = 0; r < 4; r++)
        eye[r] = modelView[r] * p[0] + modelView[4 + r] * p[1] + modelView[8 + r] * p[2] + modelView[12 + r];
    for (int r = 0; r < 4; r++)
        clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] +
                  projection[12 + r] * eye[3];
    if (eye[3] != 1.0f || clip[3] != 1.0f) return false;
    out[0] = viewport[0] + (clip[0] + 1.0f) * 0.5f * viewport[2];
    out[1] = viewport[1] + (clip[1] + 1.0f) * 0.5f * viewport[3];
    return true;
}

// Share of the texels from `lo` to `hi` (texture coordinates, a texel of
// margin on each side, repeated) whose column or row has no ink; 1 when
// the range is longer than the texture or too far out to count.
double BlankShare(const nq::List<uint8_t>& ink, double lo, double hi)
{
    const int size = ink.Num();
    const double first = std::floor(lo * size) - 2, last = std::floor(hi * size) + 2;
    if (!(last - first < size) || !(std::fabs(first) < 1e6)) return 1.0;
    int blank = 0;
    for (int k = (int)first; k <= (int)last; k++)
        blank += ink[((k % size) + size) % size] == 0;
    return blank / (last - first + 1);
}
} // namespace

bool GLRDev::MostlyInked(const GLTexture& t, const uint16_t* indices) const
{
    // From the device's own copy of unit 0's texture matrix: only a guess,
    // which decides whether the exact test from OpenGL's state is worth it.
    const NQMATRIX& m = m_texMatrix[0];
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (int v = 0; v < 4; v++)
    {
        const float* uv = s_quad[indices[v]].uv[0];
        for (int a = 0; a < 2; a++)
        {
            const double c = (double)m.m[a] * uv[0] + (double)m.m[4 + a] * uv[1] + m.m[12 + a];
            lo[a] = std::min(lo[a], c);
            hi[a] = std::max(hi[a], c);
        }
    }
    return (1 - BlankShare(t.m_inkColumns, lo[0], hi[0])) * (1 - BlankShare(t.m_inkRows, lo[1], hi[1])) > 0.75;
}

bool GLRDev::DrawInkOnly(const uint16_t* indices)
{
    if (!m_inkOnly) return false;
    GLTexture* t = GetTextureRecord(m_unitTexture[0]);
    if (!t || t->m_inkColumns.Num() == 0 || t->m_target != GL_TEXTURE_2D || m_texGen || m_unit0Off || !m_affine)
        return false;
    for (int u = 1; u < 8; u++)
        if (m_unitTexture[u]) return false;
    if (MostlyInked(*t, indices)) return false; // nothing to gain: skip the queries below
    if (!BlankDrawsNothing()) return false; // unit 0 active, no program, alpha 0 killed
    GLint polygon[2] = {0, 0}, bound = 0, wrap[2] = {0, 0}, minFilter = 0, viewport[4];
    glGetIntegerv(GL_POLYGON_MODE, polygon);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (polygon[0] != GL_FILL || polygon[1] != GL_FILL || (GLuint)bound != t->m_name || !glIsEnabled(GL_TEXTURE_2D) ||
        glIsEnabled(GL_TEXTURE_3D) || glIsEnabled(GL_TEXTURE_CUBE_MAP))
        return false;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap[0]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap[1]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    GLfloat projection[16], modelView[16], texture[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_TEXTURE_MATRIX, texture);
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (texture[3] != 0 || texture[7] != 0 || texture[11] != 0 || texture[15] != 1) return false;
    // Window position and texture coordinate of each corner.
    float at[4][2], st[4][2];
    for (int v = 0; v < 4; v++)
    {
        const defQuadVertex& q = s_quad[indices[v]];
        if (!WindowPoint(projection, modelView, viewport, q.pos, at[v])) return false;
        for (int a = 0; a < 2; a++)
            st[v][a] = texture[a] * q.uv[0][0] + texture[4 + a] * q.uv[0][1] + texture[12 + a];
    }
    // A rectangle on the window's axes, s following x and t following y.
    if (at[0][0] != at[3][0] || at[1][0] != at[2][0] || at[0][1] != at[1][1] || at[2][1] != at[3][1] ||
        at[0][0] == at[1][0] || at[0][1] == at[2][1] || st[0][0] != st[3][0] || st[1][0] != st[2][0] ||
        st[0][1] != st[1][1] || st[2][1] != st[3][1])
        return false;
    // Pixel and texel indices stay well inside an int (no infinities either).
    for (int v = 0; v < 4; v++)
        for (int a = 0; a < 2; a++)
            if (!(std::fabs(at[v][a]) < 1e6f && std::fabs(st[v][a]) < 1e6f)) return false;
    const int size[2] = {t->m_inkColumns.Num(), t->m_inkRows.Num()};
    const uint8_t* ink[2] = {t->m_inkColumns.Data(), t->m_inkRows.Data()};
    // Mipmaps: only while every level but the top one stays unread
    // (magnified by at least 2, far from the switch to minification).
    const bool mipmapped = minFilter != GL_NEAREST && minFilter != GL_LINEAR;
    int runs[2][kMaxRuns][2], count[2], span[2][2];
    for (int a = 0; a < 2; a++)
    {
        const float at0 = at[0][a], at1 = a == 0 ? at[1][0] : at[2][1];
        const float c0 = st[0][a], c1 = a == 0 ? st[1][0] : st[2][1];
        if (mipmapped && std::fabs((double)c1 - c0) * size[a] > 0.5 * std::fabs((double)at1 - at0)) return false;
        // Every pixel the quad may cover, inside the viewport.
        span[a][0] = std::max((int)std::floor(std::min(at0, at1)) - 1, viewport[a] - 1);
        span[a][1] = std::min((int)std::ceil(std::max(at0, at1)) + 1, viewport[a] + viewport[2 + a] + 1);
        if (span[a][0] > span[a][1]) return false;
        count[a] = InkRuns(at0, at1, c0, c1, size[a], wrap[a], ink[a], span[a][0], span[a][1], runs[a]);
        if (count[a] < 0) return false;
    }
    long inked = 0;
    for (int x = 0; x < count[0]; x++)
        for (int y = 0; y < count[1]; y++)
            inked += (long)(runs[0][x][1] - runs[0][x][0]) * (runs[1][y][1] - runs[1][y][0]);
    const long whole = (long)(span[0][1] - span[0][0] + 1) * (span[1][1] - span[1][0] + 1);
    if (inked * 4 > whole * 3) return false; // not worth the extra draws
    // The same quad, once per rectangle of inked runs, inside any scissor
    // rectangle already set: every pixel drawn is the pixel it was.
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    if (!scissor) glEnable(GL_SCISSOR_TEST);
    for (int x = 0; x < count[0]; x++)
        for (int y = 0; y < count[1]; y++)
        {
            int r[4] = {runs[0][x][0], runs[1][y][0], runs[0][x][1], runs[1][y][1]};
            if (scissor)
            {
                r[0] = std::max(r[0], box[0]);
                r[1] = std::max(r[1], box[1]);
                r[2] = std::min(r[2], box[0] + box[2]);
                r[3] = std::min(r[3], box[1] + box[3]);
            }
            if (r[2] <= r[0] || r[3] <= r[1]) continue;
            glScissor(r[0], r[1], r[2] - r[0], r[3] - r[1]);
            glDrawElements(GL_TRIANGLE_FAN, 4, GL_UNSIGNED_SHORT, indices);
        }
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissor) glDisable(GL_SCISSOR_TEST);
    return true;
}

bool GLRDev::OneColour(int count)
{
    for (int v = 1; v < count; v++)
        if (s_quad[v].colour != s_quad[0].colour) return false;
    return true;
}

bool GLRDev::FlatShadesAlike() const
{
    if (!m_affine || (m_flags & NQ_GLDEV_LIGHTING)) return false;
    GLint program = 0;
    if (g_glUseProgram) glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program == 0;
}

void GLRDev::DisableClientArrays()
{
    FlushText();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    for (int u = 3; u >= 0; u--)
    {
        nqClientActiveTexture(GL_TEXTURE0 + u);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

void GLRDev::DrawRect(float x0, float y0, float x1, float y1)
{
    if (BatchesText())
    {
        BatchRect(x0, y0, x1, y1);
        return;
    }
    const float pos[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int v = 0; v < 4; v++)
    {
        s_quad[v].pos[0] = pos[v][0];
        s_quad[v].pos[1] = pos[v][1];
        s_quad[v].pos[2] = 0.0f;
    }
    DrawFan(s_quadIndices, 4);
}

void GLRDev::DrawTriangle(const NQVEC3* corners)
{
    for (int v = 0; v < 3; v++)
    {
        s_quad[v].pos[0] = corners[v].x;
        s_quad[v].pos[1] = corners[v].y;
        s_quad[v].pos[2] = corners[v].z;
    }
    DrawFan(s_triIndices, 3);
}

void GLRDev::DrawQuad(const NQVEC3* corners, uint32_t colour)
{
    const uint32_t colours[4] = {colour, colour, colour, colour};
    DrawQuadColors(corners, colours);
}

void GLRDev::DrawQuadColors(const NQVEC3* corners, const uint32_t* colours)
{
    for (int v = 0; v < 4; v++)
    {
        s_quad[v].pos[0] = corners[v].x;
        s_quad[v].pos[1] = corners[v].y;
        s_quad[v].pos[2] = corners[v].z;
        s_quad[v].colour = colours[v];
    }
    DrawFan(s_quadIndices, 4);
}

namespace
{
// Lines and points read positions only; every other array is switched off,
// on every client unit, so that no array left on by quad drawing is read
// past its four vertices.
void LinePointers(GLRDev* dev, const void* points, int stride, uint32_t colour)
{
    dev->DisableClientArrays();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, points);
    // The colour array of quad drawing leaves the current colour undefined.
    glColor4ubv((const GLubyte*)&colour);
}
} // namespace

void GLRDev::DrawLineStripWidth(const void* points, int count, int stride, float width)
{
    if (!points || count <= 0) return;
    LinePointers(this, points, stride, m_color);
    glLineWidth(width);
    glDrawArrays(GL_LINE_STRIP, 0, count);
}

void GLRDev::DrawLines(const void* points, int count, int stride)
{
    if (!points || count <= 0) return;
    LinePointers(this, points, stride, m_color);
    glDrawArrays(GL_LINES, 0, count);
}

void GLRDev::DrawLineStrip(const void* points, int count, int stride)
{
    if (!points || count <= 0) return;
    LinePointers(this, points, stride, m_color);
    glDrawArrays(GL_LINE_STRIP, 0, count);
}

void GLRDev::DrawPoints(const void* points, int count, int stride, float size)
{
    if (!points || count <= 0) return;
    LinePointers(this, points, stride, m_color);
    glPointSize(size);
    glDrawArrays(GL_POINTS, 0, count);
}

// ---- [SECTION] mesh buffers ------------------------------------------------------------

// Device-resident buffers need the buffer-object entry points; without
// them (or when not wanted) the client arrays point straight into the
// system-memory bytes.
nqMeshBase* GLRDev::CreateMeshBuffer(bool deviceBuffers)
{
    if (deviceBuffers && (g_glCaps & NQ_GLCAP_1_5))
    {
        GLMesh* mesh = new GLMesh(this);
        mesh->m_device = 1;
        return mesh;
    }
    nqMeshBase* buffer = new nqMeshBase();
    buffer->m_device = 0;
    return buffer;
}

GLMesh* GLRDev::AsDeviceMesh(nqMeshBase* buffer)
{
    // The state bit travels with copies; only a real GLMesh owns buffer objects.
    return (buffer && (buffer->m_state & NQ_MB_INDEVICE)) ? dynamic_cast<GLMesh*>(buffer) : nullptr;
}

void nqSetClientArrays(nqMeshBase* buffer, uintptr_t base, bool on, int stride)
{
    // `base` is a client address, or 0 for offsets into the bound buffer object.
    if (stride <= 0) stride = buffer->m_stride;
    uint32_t f = buffer->m_format;
    auto at = [base](int offset) { return (const void*)(base + (uintptr_t)offset); };
    if (on && (f & VF_POSITION))
    {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, stride, at(buffer->m_posOffset));
    }
    else
        glDisableClientState(GL_VERTEX_ARRAY);
    if (on && (f & VF_NORMAL))
    {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, at(buffer->m_normalOffset));
    }
    else
        glDisableClientState(GL_NORMAL_ARRAY);
    if (on && (f & VF_DIFFUSE))
    {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, at(buffer->m_diffuseOffset));
    }
    else
        glDisableClientState(GL_COLOR_ARRAY);
    for (int u = 3; u >= 0; u--)
    {
        nqClientActiveTexture(GL_TEXTURE0 + u);
        if (on && u < buffer->m_texCount)
        {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(buffer->m_texSize[u] / 4, GL_FLOAT, stride, at(buffer->m_texOffset[u]));
        }
        else
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}

void GLRDev::SetMeshArrays(nqMeshBase* buffer)
{
    FlushText();
    void* vp = nullptr;
    buffer->Lock(&vp, nullptr);
    nqSetClientArrays(buffer, (uintptr_t)vp, vp != nullptr);
    buffer->Unlock();
}

void GLRDev::DrawMeshIndices(nqMeshBase* buffer)
{
    void* ip = nullptr;
    buffer->Lock(nullptr, &ip);
    GLenum mode = nqPrimitiveMode(buffer->m_primitive);
    if (ip && buffer->m_indexCount > 0)
        glDrawElements(mode, buffer->m_indexCount,
                       (buffer->m_format & VF_INDEX32) ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, ip);
    buffer->Unlock();
}

void GLRDev::DrawMeshBuffer(nqMeshBase* buffer)
{
    FlushText();
    if (!buffer) return;
    if (GLMesh* mesh = AsDeviceMesh(buffer))
        mesh->Draw();
    else
    {
        SetMeshArrays(buffer);
        DrawMeshIndices(buffer);
    }
    DisableClientArrays();
    // A colour array leaves OpenGL's current colour undefined: give it back
    // the drawing colour. The quad corners keep what SetQuadColors gave them.
    glColor4ubv((const GLubyte*)&m_color);
}

void GLRDev::DrawMesh(nqMesh* mesh)
{
    if (!mesh) return;
    if (mesh->m_shader)
        DrawMeshShader(mesh, mesh->m_shader);
    else
    {
        SetTexture(mesh->m_texture, 0);
        if (mesh->m_current) mesh->m_current->Draw();
    }
}

// ---- [SECTION] text batching -----------------------------------------------------

namespace
{
const int kPageLayers = 512;
const int kBatchQuads = 4096; // 16-bit indices: 4 x 4096 vertices
const float kFullUV[8] = {0, 0, 1, 0, 1, 1, 0, 1};
} // namespace

bool GLRDev::AddToAtlas(int texture, const defTextureDesc& desc)
{
    // Only what draws the same from a page: unfiltered, one level, square
    // and small, in the glyph layout.
    defUploadFormat f = nqUploadFormat(desc.format, desc.bytesPerPixel, desc.flags);
    const int size = desc.width;
    if (!g_glTexImage3D || !g_glTexSubImage3D || desc.format != NQ_GLYPH_FORMAT || desc.bytesPerPixel != 2 ||
        desc.filter != NQ_TEXF_NONE || desc.flags != NQ_TEX_2D || !desc.pixels || size != desc.height ||
        size < 1 || size > 64)
        return false;
    defAtlasCell cell;
    for (int i = 0; i < m_atlasFree.Num() && cell.page < 0; i++)
        if (m_atlasPages[m_atlasFree[i].page].size == size)
        {
            cell = m_atlasFree[i];
            m_atlasFree.RemoveAt(i);
        }
    for (int i = 0; i < m_atlasPages.Num() && cell.page < 0; i++)
        if (m_atlasPages[i].size == size && m_atlasPages[i].used < kPageLayers)
            cell = {i, m_atlasPages[i].used++};
    if (cell.page < 0)
    {
        defAtlasPage page = {0, size, 1};
        glGenTextures(1, &page.name);
        glBindTexture(GL_TEXTURE_3D, page.name);
        g_glTexImage3D(GL_TEXTURE_3D, 0, f.internalFormat, size, size, kPageLayers, 0, f.format, f.type, nullptr);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        cell = {m_atlasPages.Add(page), 0};
    }
    glBindTexture(GL_TEXTURE_3D, m_atlasPages[cell.page].name);
    g_glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, cell.layer, size, size, 1, f.format, f.type, desc.pixels);
    const unsigned char* bytes = (const unsigned char*)desc.pixels;
    const int count = size * size * desc.bytesPerPixel;
    cell.blank = true;
    for (int i = 0; i < count && cell.blank; i++)
        cell.blank = bytes[i] == 0;
    if (m_atlasCells.Num() <= texture)
    {
        int old = m_atlasCells.Num();
        m_atlasCells.Resize(texture + 1);
        for (int i = old; i < m_atlasCells.Num(); i++)
            m_atlasCells[i] = defAtlasCell();
    }
    m_atlasCells[texture] = cell;
    return true;
}

void GLRDev::RemoveFromAtlas(int texture)
{
    if (!InAtlas(texture)) return;
    m_atlasFree.Add(m_atlasCells[texture]);
    m_atlasCells[texture] = defAtlasCell();
}

bool GLRDev::InAtlas(int texture) const
{
    return texture > 0 && texture < m_atlasCells.Num() && m_atlasCells[texture].page >= 0;
}

bool GLRDev::BatchesText() const
{
    if (!m_textBatching || m_texGen || m_unit0Off || !InAtlas(m_unitTexture[0])) return false;
    for (int u = 1; u < 8; u++)
        if (m_unitTexture[u]) return false;
    for (int v = 0; v < 4; v++)
        if (s_quad[v].uv[0][0] != kFullUV[2 * v] || s_quad[v].uv[0][1] != kFullUV[2 * v + 1]) return false;
    static const NQMATRIX identity = nqIdentityMatrix();
    return memcmp(m_texMatrix[0].m, identity.m, sizeof(identity.m)) == 0;
}

void GLRDev::BatchRect(float x0, float y0, float x1, float y1)
{
    if (m_textVertices.m_capacity == 0)
    {
        // Made once, reused by every batch.
        m_textVertices.Reserve(4 * kBatchQuads);
        m_textIndices.Resize(6 * kBatchQuads);
        const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
        for (int q = 0; q < kBatchQuads; q++)
            for (int k = 0; k < 6; k++)
                m_textIndices[6 * q + k] = (uint16_t)(4 * q + corners[k]);
    }
    const defAtlasCell cell = m_atlasCells[m_unitTexture[0]];
    if (cell.blank && BlankDrawsNothing()) return;
    if (m_textQuads == kBatchQuads || (m_textQuads > 0 && cell.page != m_textPage)) FlushText();
    m_textPage = cell.page;
    if (!OneColour(4)) m_textShaded = true;
    const float r = (cell.layer + 0.5f) / kPageLayers;
    const float pos[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    m_textVertices.m_count = 4 * m_textQuads;
    for (int v = 0; v < 4; v++)
    {
        defTextVertex& out = m_textVertices.m_data[m_textVertices.m_count++];
        out.pos[0] = pos[v][0];
        out.pos[1] = pos[v][1];
        out.pos[2] = 0.0f;
        out.colour = s_quad[v].colour;
        out.uvw[0] = kFullUV[2 * v];
        out.uvw[1] = kFullUV[2 * v + 1];
        out.uvw[2] = r;
    }
    m_textQuads++;
}

bool GLRDev::BlankDrawsNothing()
{
    if (m_blankVerdict < 0)
    {
        GLint unit = GL_TEXTURE0, mode = 0, func = 0, program = 0;
        GLfloat reference = 0;
        if (g_glActiveTexture) glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        if (g_glUseProgram) glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
        glGetFloatv(GL_ALPHA_TEST_REF, &reference);
        const bool zeroAlpha = unit == GL_TEXTURE0 && program == 0 && (mode == GL_MODULATE || mode == GL_REPLACE);
        const bool killed = glIsEnabled(GL_ALPHA_TEST) && (func == GL_NEVER || (func == GL_GREATER && reference >= 0));
        m_blankVerdict = zeroAlpha && killed ? 1 : 0;
    }
    return m_blankVerdict == 1;
}

void GLRDev::FlushText()
{
    m_blankVerdict = -1; // the state may change next
    if (m_textQuads > 0)
    {
        const defTextVertex* v = m_textVertices.Data();
        nqActiveTexture(GL_TEXTURE0);
        for (GLenum target : nqTextureTargets)
            glDisable(target);
        glEnable(GL_TEXTURE_3D);
        glBindTexture(GL_TEXTURE_3D, m_atlasPages[m_textPage].name);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(defTextVertex), v->pos);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(defTextVertex), &v->colour);
        glDisableClientState(GL_NORMAL_ARRAY);
        for (int u = 3; u >= 1; u--)
        {
            nqClientActiveTexture(GL_TEXTURE0 + u);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        nqClientActiveTexture(GL_TEXTURE0);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(3, GL_FLOAT, sizeof(defTextVertex), v->uvw);
        const bool flat = !m_textShaded && FlatShadesAlike();
        if (flat) glShadeModel(GL_FLAT);
        glDrawElements(GL_TRIANGLES, 6 * m_textQuads, GL_UNSIGNED_SHORT, m_textIndices.Data());
        if (flat) glShadeModel(GL_SMOOTH);
        m_textQuads = 0;
        m_textShaded = false;
        m_unit0Late = true; // the page is bound, not the texture asked for
    }
    if (m_unit0Late)
    {
        BindUnit(m_unitTexture[0], 0);
        // The colour array left OpenGL's current colour undefined.
        glColor4ubv((const GLubyte*)&m_color);
    }
}
