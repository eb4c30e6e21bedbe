// The viewer: start-up, the frame, keyboard and button commands, status
// texts, dropped files, the camera controls, the shear animation and the
// software pipeline's draw.
//
// [SECTION] start-up and shut-down
// [SECTION] frame
// [SECTION] commands
// [SECTION] camera control and shear
// [SECTION] software pipeline
#include "app/Viewer.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/app/Input.h"
#include "engine/core/Log.h"
#include "engine/material/ShaderMgr.h"
#include "engine/render/RDevBase.h"
#include "engine/ui/UIMgr.h"
#include "engine/ui/UIWin.h"

gMain g_main;

namespace
{
const float kShearStart = 31.415928f; // 10 pi
const int kBatchVertices = 1 << 19;   // 262144 lines per draw call at most
} // namespace

// ---- [SECTION] start-up and shut-down ---------------------------------------

gMain::~gMain()
{
    Shutdown();
}

bool gMain::Init(const gOptions& options)
{
    m_ui = new nqUIMgr();
    m_ui->Init();
    m_ui->LoadUI("main.ui");
    m_ui->m_onClick.Bind<gMain, &gMain::OnCommand>(this);

    int width = g_iface.m_app.m_width, height = g_iface.m_app.m_height;
    m_camera.SetOrtho((float)(width - 1), (float)(height - 1), 0, 1);
    m_camera.SetPerspective(45.0f, (float)width / (float)height, 1.0f, 5000.0f);

    m_cull = options.cull;
    m_clip = options.clip;
    m_shaded = options.shaded;
    m_model = new gMesh();
    m_loadError = nullptr;
    if (!m_model->Load(options.model))
        m_loadError = m_model->m_error ? m_model->m_error : "not a model that can be read";
    else if (m_model->m_triangles == 0)
        m_loadError = "no triangles in the file";
    m_overlay = options.overlay;
    if (options.watch) m_watch.Start(options.model);

    m_camera.m_pitch = 45;
    m_camera.m_yaw = 45;
    PlaceCameraOnModel();

    SetRenderMode(options.renderMode);
    m_cameraMode = CAMERA_OBJECT;
    m_status[3].Set("Camera Object Center");
    if (options.firstPerson) SetCameraMode(1);
    m_lodLevels = options.lodLevels;
    for (int i = 0; i < options.lod; i++)
        StepLOD();
    return m_loadError == nullptr;
}

// A model without triangles has no bounds: the camera is placed as for a
// unit model at the origin standing on the ground, the unit being one cell
// of the grid (100), so that the grid shows as it does around a model.
void gMain::ModelBounds(NQVEC3& min, NQVEC3& max) const
{
    if (m_model && m_model->m_triangles > 0)
    {
        min = m_model->m_min;
        max = m_model->m_max;
        return;
    }
    min = {-50.0f, 0.0f, -50.0f};
    max = {50.0f, 100.0f, 50.0f};
}

// The shaded model's material, a GLSL effect with a slowly turning light,
// loaded (and compiled) the first time it is needed; null when it cannot be.
nqShader* gMain::ModelShader()
{
    if (!m_shaders)
    {
        m_shaders = new nqShaderMgr();
        LoadScript("model.shader", m_shaders);
        m_modelShader = m_shaders->FindShader("ShadedModel");
        if (m_modelShader) m_shaders->ResolveShader(m_modelShader);
    }
    return m_modelShader;
}

void gMain::PlaceCameraOnModel()
{
    NQVEC3 min, max;
    ModelBounds(min, max);
    m_camera.m_distance = Length(max - min) + 5.0f;
    m_camera.m_target = (min + max) * 0.5f;
    m_camera.UpdateOrbit();
}

void gMain::Shutdown()
{
    delete m_model;
    m_model = nullptr;
    delete m_ui;
    m_ui = nullptr;
    m_modelShader = nullptr;
    delete m_shaders;
    m_shaders = nullptr;
}

// ---- [SECTION] frame --------------------------------------------------------

// An allocation that fails inside a frame ends that frame, not the program:
// it is logged once and the next frame runs as usual.
void gMain::Frame()
{
    if (!g_device) return;
    try
    {
        DrawFrame();
    }
    catch (const std::bad_alloc&)
    {
        if (!m_outOfMemoryLogged) nqLog(NQ_LOG_ERROR, "Out of memory in a frame: the frame is cut short");
        m_outOfMemoryLogged = true;
    }
}

void gMain::DrawFrame()
{
    if (m_watch.Due(plat::TickCount())) ReloadWatched();
    double seconds = g_frameTimer.Tick();
    if (m_ui) m_ui->Update((float)seconds);
    if (m_shaders) m_shaders->UpdateShaders((float)seconds);
    g_device->Clear(3);
    g_device->BeginScene();
    Draw();
    g_iface.Set2D();
    g_device->SetFillMode(3);
    if (m_ui) m_ui->Draw();
    m_gizmo.DrawOverlay();
    g_device->SetColor(0xFFFFFFFF);
    nqDrawText(0, 0, "FPS:%d %s", g_frameTimer.fps, m_status[0].m_text ? m_status[0].m_text : "");
    nqDrawText(0, 16, "Triangle:%d/%d", m_model ? m_model->m_drawn : 0, m_model ? m_model->m_triangles : 0);
    for (int i = 1; i <= 4; i++)
        if (m_status[i].m_text && g_device->GetFont(0))
            g_device->DrawText(0, 0, 32 + 16 * (i - 1), m_status[i].m_text);
    g_device->EndScene();
}

void gMain::Draw()
{
    if (m_cameraMode == CAMERA_FIRST_PERSON)
        ControlFirstPerson();
    else
        ControlObjectCentre();

    g_device->SetProjection(m_camera.m_projection);
    g_device->SetView(m_camera.m_view);
    g_device->SetTexture(0, 0);
    g_device->SetColor(g_device->MakeColor(100, 100, 100, 100));

    // Ground grid: 21 lines each way, 100 apart, over [-1000, 1000].
    for (int k = 0; k <= 20; k++)
    {
        float c = 100.0f * k - 1000.0f;
        float a[6] = {-1000, 0, c, 1000, 0, c};
        float b[6] = {c, 0, -1000, c, 0, 1000};
        g_device->DrawLineStripWidth(a, 2, 12, 1.0f);
        g_device->DrawLineStripWidth(b, 2, 12, 1.0f);
    }

    // The gizmo sees through the viewer's camera.
    m_gizmo.m_camera = m_camera;
    m_gizmo.UpdateAndDraw3D();

    if (!m_model) return;
    Shear((float)g_frameTimer.frameTime);
    // While dragging the gizmo drives the model; otherwise it follows it.
    if (m_gizmo.IsDragging())
        m_model->m_world = m_gizmo.m_result;
    else
        m_gizmo.SetTransform(m_model->m_world);

    if (m_renderMode == MODE_HARDWARE)
    {
        g_device->SetTexture(0, 0);
        g_device->EnableDepthTest(false);
        m_model->m_drawn = m_model->m_held == m_model->m_triangles ? LODTriangles() : 0;
        g_device->SetWorld(m_model->m_world);
        if (m_shaded && ModelShader())
        {
            // Filled, depth-tested and lit by the shader's program.
            g_device->SetFillMode(3);
            g_device->EnableDepthTest(true);
            m_model->m_shader = m_modelShader;
            m_model->Draw();
            m_model->m_shader = nullptr;
            g_device->EnableDepthTest(false);
        }
        else
        {
            g_device->SetFillMode(2);
            m_model->Draw();
        }
    }
    else
        DrawSoftware();
}

// ---- [SECTION] commands -----------------------------------------------------

void gMain::SetRenderMode(int n)
{
    m_renderMode = ((n % 2) + 2) % 2;
    if (m_renderMode == MODE_SOFTWARE)
    {
        m_status[0].Set("Software Transform");
        m_status[1].Set(m_cull ? "Back Face Clipping" : nullptr);
        m_status[2].Set(m_clip ? "Line Clipping" : nullptr);
    }
    else
    {
        m_status[0].Set(g_device ? g_device->GetDesc() : nullptr);
        bool held = !m_model || m_model->m_held == m_model->m_triangles;
        m_status[1].Set(!held ? "Too large for hardware mode: nothing drawn" : m_shaded ? "Shaded" : nullptr);
        m_status[2].Set(nullptr);
    }
    if (m_renderMode == MODE_HARDWARE || !m_overlay) m_status[4].Set(nullptr); // the overlay's counts
}

void gMain::SetCameraMode(int n)
{
    m_cameraMode = (((n % 2) + 2) % 2) + 2;
    if (m_cameraMode == CAMERA_OBJECT)
        m_status[3].Set("Camera Object Center");
    else
    {
        NQVEC3 min, max;
        ModelBounds(min, max);
        m_camera.m_eye.y = (min.y + max.y) / 2;
        m_status[3].Set("Camera First Person");
    }
}

void gMain::OnKey(uint32_t key)
{
    switch (key)
    {
    case '1': SetRenderMode(m_renderMode + 1); break;
    case '2': SetCameraMode(m_cameraMode + 1); break;
    case 'B':
        m_cull = !m_cull;
        SetRenderMode(m_renderMode);
        break;
    case 'C':
        m_clip = !m_clip;
        SetRenderMode(m_renderMode);
        break;
    case 'Q': m_gizmo.m_mode = 0; break;
    case 'W': m_gizmo.m_mode = 1; break;
    case 'E': m_gizmo.m_mode = 2; break;
    case 'S': m_shear = kShearStart; break;
    case 'M':
        m_shaded = !m_shaded;
        SetRenderMode(m_renderMode);
        break;
    case 'O':
        m_overlay = !m_overlay;
        SetRenderMode(m_renderMode);
        break;
    case 'L': StepLOD(); break;
    default: break;
    }
}

void gMain::OnCommand(nqUIWin* clicked)
{
    if (clicked) OnCommandName(clicked->GetName());
}

void gMain::OnCommandName(const char* name)
{
    static const struct
    {
        const char* name;
        uint32_t key;
    } kCommands[] = {{"RenderMode", '1'}, {"BackFaceCull", 'B'}, {"LineClip", 'C'}, {"CameraMode", '2'},
                     {"Shear", 'S'},      {"Move", 'Q'},         {"Rotate", 'W'},   {"Scale", 'E'},
                     {"Shaded", 'M'},     {"Detail", 'L'},       {"Overlay", 'O'},  {"Help", VK_F1}};
    if (!name) return;
    for (const auto& c : kCommands)
        if (strcasecmp(name, c.name) == 0)
        {
            OnKey(c.key);
            return;
        }
}

void gMain::LoadDropped(const char* path)
{
    if (!m_model || !path) return;
    if (!m_model->Reload(path)) return;
    ResetLOD();
    if (m_watch.Active()) m_watch.Start(path);
    SetRenderMode(m_renderMode); // the hardware line says whether the model fits
    NQVEC3 min, max;
    ModelBounds(min, max);
    m_camera.m_distance = Length(max - min) + 5.0f;
}

void gMain::ReloadWatched()
{
    if (!m_model) return;
    NQMATRIX world = m_model->m_world; // the gizmo's placement and the shear stay
    if (m_model->Reload(m_watch.Path()))
    {
        m_model->m_world = world;
        ResetLOD(); // levels of the old model no longer apply
        nqLog(NQ_LOG_PROGRESS, "Reloaded %s", m_watch.Path());
    }
    else
        nqLog(NQ_LOG_ERROR, "Reloading %s failed: the model stays", m_watch.Path());
}

void gOnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN)
        g_main.OnKey((uint32_t)wParam);
    else if (message == WM_DROPFILES)
    {
        // The whole path, however long: the platform keeps it uncut.
        const char* path = plat::DragPath(wParam, 0);
        if (path) g_main.LoadDropped(path);
        plat::DragFinish(wParam);
    }
}

// ---- [SECTION] camera control and shear ---------------------------------------

void gMain::ControlObjectCentre()
{
    const nqInputState& in = g_inputState;
    int dx = in.mouseX - m_orbitPrev[0], dy = in.mouseY - m_orbitPrev[1];
    NQVEC3 min, max;
    ModelBounds(min, max);
    m_camera.m_target = (min + max) * 0.5f;
    if (in.button[0] && !GizmoDragging())
    {
        m_camera.m_pitch += dy;
        m_camera.m_yaw += dx;
        if (m_camera.m_pitch < -80) m_camera.m_pitch = -80;
        if (m_camera.m_pitch > 80) m_camera.m_pitch = 80;
    }
    if (in.button[1])
    {
        m_camera.m_distance += dy;
        if (m_camera.m_distance < 1) m_camera.m_distance = 1;
    }
    m_camera.UpdateOrbit();
    m_orbitPrev[0] = in.mouseX;
    m_orbitPrev[1] = in.mouseY;
}

void gMain::ControlFirstPerson()
{
    const nqInputState& in = g_inputState;
    int dx = in.mouseX - m_walkPrev[0], dy = in.mouseY - m_walkPrev[1];
    m_camera.m_pitch -= dy;
    m_camera.m_yaw += dx;
    if (m_camera.m_pitch < -89) m_camera.m_pitch = -89;
    if (m_camera.m_pitch > 89) m_camera.m_pitch = 89;
    if (in.button[1])
    {
        NQVEC3 d = Normalize(m_camera.m_target - m_camera.m_eye);
        m_camera.m_eye = m_camera.m_eye + d * (float)(g_frameTimer.frameTime * 40.0);
    }
    m_camera.UpdateFirstPerson();
    m_walkPrev[0] = in.mouseX;
    m_walkPrev[1] = in.mouseY;
}

void gMain::Shear(float seconds)
{
    if (m_shear > 0)
    {
        m_shear -= 2.0f * seconds;
        m_model->m_world.m[4] = m_shear * sinf(m_shear) * 0.03183099f;
    }
}

// ---- [SECTION] software pipeline ----------------------------------------------

namespace
{
// The direct OpenGL draw of the software pipeline: a whole batch at once,
// straight from the list's array, as independent lines in pixel space.
void DrawLines(const nq::List<defVertex>& lines)
{
    if (lines.Num() == 0) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(defVertex), &lines[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(defVertex), lines[0].color);
    glDrawArrays(GL_LINES, 0, lines.Num());
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}
} // namespace

void gMain::DrawSoftware()
{
    g_device->SetWorld(m_model->m_world);
    gPipelineInput in;
    in.wvp = g_device->GetWorldViewProj();
    in.world = m_model->m_world;
    g_iface.Set2D();
    g_device->SetTexture(0, 0);

    float width = (float)g_iface.m_app.m_width, height = (float)g_iface.m_app.m_height;
    in.eye = m_camera.m_eye;
    in.target = m_camera.m_target;
    in.width = width;
    in.height = height;
    in.clip = {100.0f, 100.0f, width - 100.0f, height - 100.0f};
    in.cull = m_cull != 0;
    in.clipLines = m_clip != 0;
    if (m_overlay)
    {
        m_model->m_drawn = TransformLinesOverlay(LODRecords(), in, m_lines, m_removed);
        // Beneath the picture: what culling removed, then what clipping cut off.
        DrawLines(m_removed.culled);
        DrawLines(m_removed.eye);
        DrawLines(m_removed.clipped);
        const gOverlay& o = m_removed;
        char text[160];
        snprintf(text, sizeof(text), "Edges drawn:%d culled:%d rejected:%d clipped:%d eye:%d", o.drawn,
                 o.culledEdges, o.rejected, o.clippedEdges, o.eyeEdges);
        m_status[4].Set(text);
        DrawLines(m_lines);
    }
    else
    {
        // The model goes through the batch in chunks of at most
        // kBatchVertices, so its memory is bounded whatever the model
        // (OpenGL has read a chunk when its draw call returns).
        int64_t wanted = 6 * (int64_t)m_model->m_triangles;
        int capacity = wanted < kBatchVertices ? (int)wanted : kBatchVertices;
        if (m_lines.m_capacity < capacity) m_lines.Reserve(capacity);
        int drawn = 0;
        for (const defTriangle* t = LODRecords(); t;)
        {
            drawn += TransformLinesChunk(t, in, m_lines);
            DrawLines(m_lines);
        }
        m_model->m_drawn = drawn;
    }

    g_device->SetColor(0xFFFFFFFF);
    const gClipRect& r = in.clip;
    float outline[4][6] = {{r.left, r.top, 0, r.right, r.top, 0},
                           {r.right, r.bottom, 0, r.right, r.top, 0},
                           {r.right, r.bottom, 0, r.left, r.bottom, 0},
                           {r.left, r.top, 0, r.left, r.bottom, 0}};
    for (auto& seg : outline)
        g_device->DrawLineStripWidth(seg, 2, 12, 1.0f);
}
