// nqMesh: levels of detail, creation and format conversion, forwarding to
// the current level, drawing through the render device, bounds and flips.
// Normals and tangents are in MeshNormals.cpp, PN triangles in
// PNTriangles.cpp.
#include "engine/mesh/Mesh.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/mesh/MeshInfo.h"
#include "engine/mesh/ProgressiveMesh.h"
#include "engine/render/RDevBase.h"

nqMesh::~nqMesh()
{
    // Not virtual dispatch: a derived class has cleared its own part already.
    nqMesh::ClearLevels();
}

void nqMesh::ClearLevels()
{
    m_current = nullptr;
    m_levels.DeleteAll();
}

void nqMesh::SetLOD(int i)
{
    int count = m_levels.Num();
    if (count == 0) return;
    if (i > count - 1) i = count - 1;
    if (i < 0) i = 0;
    m_current = m_levels[i];
}

void nqMesh::AddLevel(nqMeshBase* buffer)
{
    if (!buffer) return;
    m_current = buffer;
    m_levels.Add(buffer);
    if (m_levels.Num() > 1)
        m_state |= NQ_MESH_LEVELS;
    else
        m_state &= (uint8_t)~NQ_MESH_LEVELS;
    m_levelCount = m_levels.Num();
}

bool nqMesh::Create(uint32_t format, int vertexCount, int indexCount, int hardware)
{
    // The buffers only: a derived mesh's own ClearLevels may drop data of its
    // own (the viewer's triangle records) that the new buffer is built from.
    nqMesh::ClearLevels();
    nqMeshBase* buffer = NewMeshBuffer(hardware != 0);
    bool ok = buffer->Create(format, vertexCount, indexCount);
    // Appended directly: the level count belongs to AddLevel and ComputeLOD.
    m_levels.Add(buffer);
    m_current = buffer;
    return ok;
}

void nqMesh::ConvertFormat(uint32_t format)
{
    if (!m_current || m_current->m_format == nqMeshBase::FormatWord(format)) return;
    for (int i = 0; i < m_levels.Num(); i++)
    {
        nqMeshBase* old = m_levels[i];
        nqMeshBase* fresh = old->CloneFormat(format);
        if (!fresh) continue; // keep the old level rather than lose it
        m_levels[i] = fresh;
        if (m_current == old) m_current = fresh;
        delete old;
    }
}

bool nqMesh::Lock(void** vertices, void** indices)
{
    if (!m_current)
    {
        if (vertices) *vertices = nullptr;
        if (indices) *indices = nullptr;
        return false;
    }
    return m_current->Lock(vertices, indices);
}

void nqMesh::Unlock()
{
    if (m_current) m_current->Unlock();
}

int nqMesh::GetIndex(int i)
{
    return m_current ? m_current->GetIndex(i) : 0;
}

void nqMesh::SetIndex(int i, int value)
{
    if (m_current) m_current->SetIndex(i, value);
}

uint8_t* nqMesh::GetVertex(int i, float** position, float** normal, uint8_t** diffuse, float** tex0)
{
    if (m_current) return m_current->GetVertex(i, position, normal, diffuse, tex0);
    if (position) *position = nullptr;
    if (normal) *normal = nullptr;
    if (diffuse) *diffuse = nullptr;
    if (tex0) *tex0 = nullptr;
    return nullptr;
}

void nqMesh::Draw()
{
    if (!g_device || !m_current) return;
    if (m_shader)
    {
        g_device->UpdateShaderMatrices(m_shader);
        g_device->DrawMeshShader(this, m_shader);
        return;
    }
    g_device->SetTexture(m_texture, 0);
    m_current->Draw();
}

void nqMesh::SetPrimitive(int code)
{
    for (nqMeshBase* level : m_levels)
        level->SetPrimitive(code);
}

void nqMesh::ComputeBound()
{
    m_boundMin = NQVEC3(FLT_MAX, FLT_MAX, FLT_MAX);
    m_boundMax = NQVEC3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    if (!m_current) return;
    uint8_t* vertices = nullptr;
    m_current->Lock((void**)&vertices, nullptr);
    if (vertices && m_current->m_stride >= 12)
    {
        for (int i = 0; i < m_current->m_vertexCount; i++)
        {
            float p[3];
            memcpy(p, vertices + (size_t)i * m_current->m_stride, sizeof(p));
            for (int a = 0; a < 3; a++)
            {
                if (p[a] < m_boundMin[a]) m_boundMin[a] = p[a];
                if (p[a] > m_boundMax[a]) m_boundMax[a] = p[a];
            }
        }
    }
    m_current->Unlock();
}

bool nqMesh::Optimize(ProgressCallback progress)
{
    if (!m_current) return false;
    nqMeshInfoOptimize info;
    info.m_progress = progress;
    if (!info.CreateMeshInfo(m_current, 0.0f)) return false;
    return info.Optimize(m_current);
}

namespace
{
// Copies the n most important vertices (`order` lists them) into `to`,
// kStride bytes each (0: `stride`), and notes where each one went.
template <size_t kStride>
void GatherVertices(uint8_t* to, const uint8_t* from, size_t stride, const int* order, int n, int* newIndexOf)
{
    size_t s = kStride ? kStride : stride;
    for (int i = 0; i < n; i++)
    {
        if (i + 8 < n) __builtin_prefetch(from + (size_t)order[i + 8] * s);
        memcpy(to + (size_t)i * s, from + (size_t)order[i] * s, s);
        newIndexOf[(size_t)order[i]] = i;
    }
}

// Writes every level index through `newIndexOf` in the level's index size.
template <typename T> void RemapIndices(void* to, const int* lod, int m, const int* newIndexOf)
{
    uint8_t* out = (uint8_t*)to;
    for (int j = 0; j < m; j++)
    {
        T index = (T)newIndexOf[(size_t)lod[j]];
        memcpy(out + (size_t)j * sizeof(T), &index, sizeof(T));
    }
}
} // namespace

bool nqMesh::ComputeLOD(int levels, ProgressCallback progress)
{
    if (m_levels.Num() == 0) return false;
    nqMeshBase* full = m_levels[0];
    m_current = full;
    int nS = full->m_vertexCount;
    if (nS < 4 || levels < 2) return false;
    for (int i = m_levels.Num() - 1; i >= 1; i--)
        delete m_levels[i];
    m_levels.Resize(1);
    nqLog(NQ_LOG_PROGRESS, "ComputeLOD.ComputeProgress()");

    uint8_t* vertices = nullptr;
    void* indices = nullptr;
    full->Lock((void**)&vertices, &indices);
    if (!vertices || !indices)
    {
        full->Unlock();
        m_levelCount = m_levels.Num();
        return false;
    }
    nqProgressiveMesh pm;
    char text[512];
    snprintf(text, sizeof(text), "%s.ComputeProgress()", Name());
    pm.m_progressText = text;
    pm.m_progress = progress;
    pm.AddVertices(vertices, nS, full->m_stride);
    pm.AddFaces(indices, full->m_indexCount, full->m_indexSize);
    full->Unlock();
    pm.Build();
    if (pm.Cancelled()) // the levels stay as they were: level 0 alone
    {
        m_levelCount = m_levels.Num();
        return false;
    }

    // Levels keep the n most important vertices, renumbered by importance,
    // so every index a level holds is below its vertex count.
    std::vector<int> lod((size_t)pm.m_sourceIndices.Num());
    std::vector<int> newIndexOf((size_t)nS, 0);
    int step = (nS - 4) / (levels - 1);
    int n = nS;
    for (int level = 0; level < levels; level++)
    {
        n -= step;
        if (n <= 3) continue;
        nqLog(NQ_LOG_PROGRESS, "nqProgressMesh.GetLOD(%d)", n);
        int m = pm.GetLOD(lod.data(), n);
        if (m <= 2) continue;
        nqMeshBase* coarse = new nqMeshBase;
        coarse->Create(full->m_format, n, m);
        uint8_t* to = nullptr;
        void* toIndices = nullptr;
        coarse->Lock((void**)&to, &toIndices);
        full->Lock((void**)&vertices, nullptr);
        if (!to || !toIndices || !vertices)
        {
            full->Unlock();
            coarse->Unlock();
            delete coarse;
            continue;
        }
        nqLog(NQ_LOG_PROGRESS, "nqProgressMesh.RemapVertex()");
        size_t stride = (size_t)full->m_stride;
        const int* order = pm.m_orderToVertex.Data();
        if (stride == 28)
            GatherVertices<28>(to, vertices, stride, order, n, newIndexOf.data());
        else
            GatherVertices<0>(to, vertices, stride, order, n, newIndexOf.data());
        full->Unlock();
        nqLog(NQ_LOG_PROGRESS, "nqProgressMesh.RemapIndex()");
        if (coarse->m_indexSize == 4)
            RemapIndices<uint32_t>(toIndices, lod.data(), m, newIndexOf.data());
        else
            RemapIndices<uint16_t>(toIndices, lod.data(), m, newIndexOf.data());
        coarse->Unlock();
        m_levels.Add(coarse); // level 0 stays current
    }
    pm.Clear();
    m_state |= NQ_MESH_LEVELS;
    m_levelCount = m_levels.Num();
    return true;
}

void nqMesh::FlipNormal()
{
    for (nqMeshBase* level : m_levels)
    {
        uint8_t* vertices = nullptr;
        level->Lock((void**)&vertices, nullptr);
        // A level without normals has other elements where the normal
        // would be: leave it alone.
        if (vertices && (level->m_format & VF_NORMAL))
        {
            for (int i = 0; i < level->m_vertexCount; i++)
            {
                float n[3];
                uint8_t* at = vertices + (size_t)i * level->m_stride + level->m_normalOffset;
                memcpy(n, at, sizeof(n));
                n[0] = -n[0];
                n[1] = -n[1];
                n[2] = -n[2];
                memcpy(at, n, sizeof(n));
            }
        }
        level->Unlock();
    }
}

void nqMesh::FlipFace()
{
    for (nqMeshBase* level : m_levels)
    {
        void* indices = nullptr;
        level->Lock(nullptr, &indices);
        if (indices)
        {
            for (int k = 2; k < level->m_indexCount; k += 3)
            {
                int b = level->GetIndex(k - 1);
                level->SetIndex(k - 1, level->GetIndex(k));
                level->SetIndex(k, b);
            }
        }
        level->Unlock();
    }
}
