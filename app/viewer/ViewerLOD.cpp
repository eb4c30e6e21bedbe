// The viewer's levels of detail: key L and the "Detail" button step to the
// next coarser level and wrap to full detail. The first step welds a copy
// of the model (a .TRI model has three unshared corners per triangle) and
// builds the levels on a worker thread while the frames go on with the
// level shown and a progress bar; the finished levels are taken over
// between frames and the step is made then. Hardware mode draws the
// level's buffer and software mode walks triangle records made from it.
// Status line [4] names the level. Pressing L is the one key beyond the
// viewer's original commands.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "app/viewer/Viewer.h"
#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/mesh/ProgressiveMesh.h"
#include "engine/render/RDevBase.h"
#include "engine/ui/UIMgr.h"

// A build under way: the worker owns `work` until `done` is set; the frame
// loop reads only the atomics until then.
class gLODBuild
{
  public:
    nqMesh work; // level 0 a copy of the model's, welded; then its levels
    int levels = 0;
    bool built = false;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::atomic<int> percent{0};
    std::thread thread;
    int shown = 0; // the percent on the status line

    // Copies the model's current level (read on this thread: its bytes may
    // live in the device) and starts the worker.
    bool Start(nqMeshBase* from, int levelCount);
    // Stops the worker (cancelling it unless it has finished) and waits.
    void Join(bool cancelFirst);

  private:
    int m_from = 0, m_to = 0; // the part of the whole the running step covers
    void Run();
    static void Progress(const char* text, int percent);
};

namespace
{
thread_local gLODBuild* t_build = nullptr; // the worker's own build
} // namespace

std::atomic<int> gMain::s_lodHoldAt{101};

void gLODBuild::Progress(const char*, int p)
{
    gLODBuild* b = t_build;
    if (!b) return;
    if (p < 0) p = 0;
    if (p > 100) p = 100;
    int whole = b->m_from + (b->m_to - b->m_from) * p / 100;
    b->percent.store(whole, std::memory_order_relaxed);
    while (whole >= gMain::s_lodHoldAt.load() && !b->cancel.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool gLODBuild::Start(nqMeshBase* from, int levelCount)
{
    levels = levelCount;
    uint8_t* vertices = nullptr;
    void* indices = nullptr;
    if (!from || !from->Lock((void**)&vertices, &indices) || !vertices || !indices)
    {
        if (from) from->Unlock();
        return false;
    }
    nqMeshBase* copy = new nqMeshBase;
    bool ok = copy->Create(from->m_format, from->m_vertexCount, from->m_indexCount) &&
              copy->m_vertexBytes == from->m_vertexBytes && copy->m_indexSize == from->m_indexSize;
    if (ok)
    {
        memcpy(copy->m_vertices.Data(), vertices, (size_t)from->m_vertexBytes);
        memcpy(copy->m_indices.Data(), indices, (size_t)from->m_indexCount * (size_t)from->m_indexSize);
    }
    from->Unlock();
    if (!ok)
    {
        delete copy;
        return false;
    }
    work.AddLevel(copy);
    thread = std::thread(&gLODBuild::Run, this);
    return true;
}

void gLODBuild::Run()
{
    t_build = this;
    nqPM::SetCancelFlag(&cancel);
    try
    {
        m_from = 0, m_to = 5;
        work.Optimize(Progress);
        m_from = 5, m_to = 95;
        if (!cancel.load()) built = work.ComputeLOD(levels, Progress);
    }
    catch (const std::bad_alloc&)
    {
        built = false;
    }
    nqPM::SetCancelFlag(nullptr);
    t_build = nullptr;
    percent.store(100);
    done.store(true, std::memory_order_release);
}

void gLODBuild::Join(bool cancelFirst)
{
    if (cancelFirst) cancel.store(true);
    if (thread.joinable()) thread.join();
}

void gMain::CancelLOD()
{
    if (!m_lodBuild) return;
    m_lodBuild->Join(true);
    delete m_lodBuild;
    m_lodBuild = nullptr;
}

void gMain::ShowLODBuild()
{
    if (!m_lodBuild) return;
    int percent = LODBuildPercent();
    m_lodBuild->shown = percent;
    char text[64];
    snprintf(text, sizeof(text), "building levels: %d%%", percent);
    m_status[4].Set(text);
}

int gMain::LODBuildPercent() const { return m_lodBuild ? m_lodBuild->percent.load(std::memory_order_relaxed) : -1; }

void gMain::ResetLOD()
{
    CancelLOD();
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

void gMain::StepLOD(bool wait)
{
    if (m_lodBuild)
    {
        // One build at a time: a step asked for meanwhile only says how far it is.
        Notice(true, "building levels: %d%%", LODBuildPercent());
        if (!wait) return;
        m_lodBuild->Join(false);
        PollLOD();
        return;
    }
    if (m_model) m_model->EnsureBuffer(); // the levels are built from it
    if (!m_model || m_model->m_triangles == 0 || !m_model->m_current) return;
    if (!m_lodBuilt)
    {
        // Create leaves the level-count field as it was: the list is what counts.
        m_model->SetLOD(0);
        m_lodBuild = new gLODBuild;
        if (!m_lodBuild->Start(m_model->m_current, m_lodLevels))
        {
            delete m_lodBuild;
            m_lodBuild = nullptr;
            nqLog(NQ_LOG_ERROR, "Levels of detail: the model's buffer cannot be read");
            return;
        }
        m_status[4].Set("building levels: 0%");
        if (!wait) return;
        m_lodBuild->Join(false);
        PollLOD();
        return;
    }
    NextLOD();
}

void gMain::PollLOD()
{
    if (!m_lodBuild) return;
    if (!m_lodBuild->done.load(std::memory_order_acquire))
    {
        if (LODBuildPercent() != m_lodBuild->shown) ShowLODBuild();
        return;
    }
    m_lodBuild->Join(false);
    nqMesh& work = m_lodBuild->work;
    nqMeshBase* level0 = m_model ? m_model->m_current : nullptr;
    bool taken = false;
    if (m_lodBuild->built && level0 && work.m_levels.Num() > 1 && m_model->LevelCount() == 1)
    {
        // Level 0 takes the welded bytes; the coarser levels move over.
        nqMeshBase* welded = work.m_levels[0];
        uint8_t* to = nullptr;
        void* toIndices = nullptr;
        if (level0->Create(welded->m_format, welded->m_vertexCount, welded->m_indexCount) &&
            level0->Lock((void**)&to, &toIndices) && to && toIndices)
        {
            memcpy(to, welded->m_vertices.Data(), (size_t)welded->m_vertexBytes);
            memcpy(toIndices, welded->m_indices.Data(), (size_t)welded->m_indexCount * (size_t)welded->m_indexSize);
            taken = true;
        }
        level0->Unlock();
        if (taken)
        {
            for (int i = 1; i < work.m_levels.Num(); i++)
                m_model->m_levels.Add(work.m_levels[i]);
            work.m_levels.Resize(1);
            work.m_current = work.m_levels[0];
            m_model->m_state |= NQ_MESH_LEVELS;
            m_model->m_levelCount = m_model->m_levels.Num();
            m_model->SetLOD(0);
        }
    }
    delete m_lodBuild;
    m_lodBuild = nullptr;
    if (!taken)
    {
        nqLog(NQ_LOG_ERROR, "Levels of detail could not be built");
        m_status[4].Set(nullptr);
        return;
    }
    m_lodBuilt = true;
    NextLOD();
}

void gMain::DrawLODProgress()
{
    int percent = LODBuildPercent();
    if (percent < 0 || !g_device) return;
    // Above the clip rectangle, beside the status lines (one of which gives
    // the figure): a dark frame filled from the left as far as the build is.
    float w = (float)g_iface.m_app.m_width;
    float x0 = w * 0.375f, x1 = w * 0.875f, y0 = 76.0f, y1 = 92.0f;
    g_device->EnableClipPlanes(false);
    if (m_ui) m_ui->InvalidateClip();
    g_device->SetTexture(0, 0);
    g_device->SetColor(kLODBarFrame);
    g_device->DrawRect(x0 - 2, y0 - 2, x1 + 2, y1 + 2);
    g_device->SetColor(kLODBarFill);
    if (percent > 0) g_device->DrawRect(x0, y0, x0 + (x1 - x0) * (float)percent / 100.0f, y1);
}

void gMain::NextLOD()
{
    int count = m_model->LevelCount();
    m_lod = count > 1 ? (m_lod + 1) % count : 0;
    m_model->SetLOD(m_lod);

    // Records for the software path, face normals made as loading makes them.
    std::vector<defTriangle>().swap(m_lodRecords);
    if (m_lod > 0)
    {
        nqMeshBase* level = m_model->m_levels[m_lod];
        // A textured level's corners carry the texture's tint: the records
        // take the texel they map, as the model's own records do.
        const int uv = level->m_texOffset[0];
        const gRasterTexture* texture = uv > 0 && !m_model->m_bufferTexture.empty()
                                            ? RasterTexture(m_model->m_bufferTexture[0])
                                            : nullptr;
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
                    const uint8_t* at = level->GetVertex(i, &pos, &normal, &colour);
                    if (pos) memcpy(&t.v[k].x, pos, 12);
                    if (normal) memcpy(&t.v[k].nx, normal, 12);
                    if (colour) memcpy(t.v[k].color, colour, 4);
                    if (texture && at)
                    {
                        float st[2];
                        memcpy(st, at + uv, 8);
                        texture->Tint(st[0], st[1], t.v[k].color);
                    }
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
