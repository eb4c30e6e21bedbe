// The viewer's levels of detail: key L and the "Detail" button step to the
// next coarser level and wrap to full detail. The first step welds the
// model (a .TRI model has three unshared corners per triangle) and builds
// the levels; hardware mode then draws the level's buffer and software
// mode walks triangle records made from it. Status line [4] names the
// level. Pressing L is the one key beyond the viewer's original commands.
#include <cstdio>
#include <cstring>

#include "app/Viewer.h"
#include "engine/app/IFace.h"
#include "engine/platform/Platform.h"

namespace
{
const uint32_t kProgressMs = 33; // progress text at most ~30 times a second
uint32_t g_lastProgress = 0;

void ShowProgress(const char* text, int percent)
{
    uint32_t now = plat::TickCount();
    if (percent < 100 && now - g_lastProgress < kProgressMs) return;
    g_lastProgress = now;
    nqShowMessage("Building levels of detail %d%%", percent);
}
} // namespace

void gMain::ResetLOD()
{
    m_lod = 0;
    m_lodBuilt = false;
    std::vector<defTriangle>().swap(m_lodRecords);
    if (m_model) m_model->SetLOD(0);
    m_status[4].Set(nullptr);
}

int gMain::LODTriangles() const
{
    if (!m_model) return 0;
    if (m_lod > 0 && m_lod < m_model->LevelCount()) return m_model->m_levels[m_lod]->m_triangleCount;
    return m_model->m_triangles;
}

defTriangle* gMain::LODRecords()
{
    if (m_lod > 0 && !m_lodRecords.empty()) return m_lodRecords.data();
    return m_model ? m_model->m_first : nullptr;
}

void gMain::StepLOD()
{
    if (m_model) m_model->EnsureBuffer(); // the levels are built from it
    if (!m_model || m_model->m_triangles == 0 || !m_model->m_current) return;
    if (!m_lodBuilt)
    {
        // Create leaves the level-count field as it was: the list is what counts.
        m_model->SetLOD(0);
        g_lastProgress = plat::TickCount();
        m_model->Optimize(ShowProgress);
        m_model->ComputeLOD(m_lodLevels, ShowProgress);
        m_model->SetLOD(0);
        m_lodBuilt = true;
    }
    int count = m_model->LevelCount();
    m_lod = count > 1 ? (m_lod + 1) % count : 0;
    m_model->SetLOD(m_lod);

    // Records for the software path, face normals made as loading makes them.
    std::vector<defTriangle>().swap(m_lodRecords);
    if (m_lod > 0)
    {
        nqMeshBase* level = m_model->m_levels[m_lod];
        void* v = nullptr;
        level->Lock(&v, nullptr);
        int faces = level->m_triangleCount;
        if (v && faces > 0)
        {
            m_lodRecords.resize((size_t)faces);
            for (int f = 0; f < faces; f++)
            {
                defTriangle& t = m_lodRecords[(size_t)f];
                memset(&t, 0, sizeof(t));
                for (int k = 0; k < 3; k++)
                {
                    int i = level->GetIndex(3 * f + k);
                    if (i < 0 || i >= level->m_vertexCount) continue;
                    float* pos = nullptr;
                    float* normal = nullptr;
                    uint8_t* colour = nullptr;
                    level->GetVertex(i, &pos, &normal, &colour);
                    if (pos) memcpy(&t.v[k].x, pos, 12);
                    if (normal) memcpy(&t.v[k].nx, normal, 12);
                    if (colour) memcpy(t.v[k].color, colour, 4);
                    memcpy(t.v[k].color2, t.v[k].color, 3);
                }
                gFinishTriangle(&t);
                t.next = f + 1 < faces ? &m_lodRecords[(size_t)f + 1] : nullptr;
            }
        }
        level->Unlock();
    }
    char text[96];
    snprintf(text, sizeof(text), "LOD %d/%d: %d triangles", m_lod, count > 1 ? count - 1 : 0, LODTriangles());
    m_status[4].Set(text);
}
