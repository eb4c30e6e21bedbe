// The viewer: start-up, the frame, keyboard and button commands, status
// texts, dropped files, the camera controls, the shear animation and the
// software pipeline's draw.
//
// [SECTION] start-up and shut-down
// [SECTION] frame
// [SECTION] commands
// [SECTION] help, model list and console
// [SECTION] camera control and shear
// [SECTION] software pipeline
#include "app/viewer/Viewer.h"

#include "app/model/ModelImport.h"
#include "app/model/PointsLines.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "engine/app/IFace.h"
#include "engine/app/Input.h"
#include "engine/core/Log.h"
#include "engine/material/ShaderMgr.h"
#include "engine/material/Shader.h"
#include "engine/render/RDevBase.h"
#include "engine/ui/UIList.h"
#include "engine/ui/UIMemo.h"
#include "engine/ui/UIMgr.h"
#include "engine/ui/UIWin.h"

gMain g_main;

namespace
{
const float kShearStart = 31.415928f; // 10 pi
const int kBatchVertices = 1 << 19;   // 262144 lines per draw call at most

// Runs step with the left button hidden from it when the press went to the UI.
template <typename F> void HidingUIPress(bool uiPress, F step)
{
    nqInputState input = g_inputState;
    if (uiPress) g_inputState.button[0] = g_inputState.buttonDown = 0;
    step();
    g_inputState = input;
}
} // namespace

// ---- [SECTION] start-up and shut-down ---------------------------------------

gMain::~gMain()
{
    Shutdown();
}

bool gMain::Init(const gOptions& options)
{
    HoldKeys hold(*this);
    m_ui = new nqUIMgr();
    m_ui->Init();
    m_ui->LoadUI("main.ui");
    m_ui->m_onClick.Bind<gMain, &gMain::OnCommand>(this);
    BindUI();

    int width = g_iface.m_app.m_width, height = g_iface.m_app.m_height;
    m_camera.SetOrtho((float)(width - 1), (float)(height - 1), 0, 1);
    m_camera.SetPerspective(45.0f, (float)width / (float)height, 1.0f, 5000.0f);

    m_step = options.stepMs / 1000.0;
    m_cull = m_cullChosen = options.cull;
    m_clip = options.clip;
    m_shaded = options.shaded;
    m_compare = options.compare;
    m_shear = 0;
    m_model = new gMesh();
    m_model->m_deferBuffer = true; // made on the first hardware frame or level-of-detail step
    m_model->m_up = options.up;
    m_loadError = nullptr;
    // Kept as text: the model's own reason changes with its next load.
    if (!m_model->Load(options.model))
        m_loadError = (m_loadErrorText = m_model->m_error ? m_model->m_error : "cannot be read").c_str();
    else if (!m_model->HasShape())
        m_loadError = "no triangles in the file";
    m_overlay = options.overlay;
    if (options.watch) m_watch.Start(options.model);
    SetModelPath(options.model, m_loadError == nullptr);

    m_camera.m_pitch = 45;
    m_camera.m_yaw = 45;
    PlaceCameraOnModel();

    SetRenderMode(options.renderMode);
    m_cameraMode = CAMERA_OBJECT;
    m_status[3].Set("Camera Object Center");
    if (options.firstPerson) SetCameraMode(1);
    m_lodLevels = options.lodLevels;
    for (int i = 0; i < options.lod; i++)
        StepLOD(true);
    return m_loadError == nullptr;
}

// A model without triangles (or points, or lines) has no bounds: the camera
// is placed as for a unit model at the origin standing on the ground, the
// unit being one cell of the grid (100), so that the grid shows as it does
// around a model.
void gMain::ModelBounds(NQVEC3& min, NQVEC3& max) const
{
    if (m_model && m_model->HasShape())
    {
        min = m_model->m_min;
        max = m_model->m_max;
        return;
    }
    min = {-50.0f, 0.0f, -50.0f};
    max = {50.0f, 100.0f, 50.0f};
}

namespace
{
// The first error logged while the shaded material loads: damage anywhere
// in its chain of files is logged where it is found, and this keeps the
// first such line for the status.
std::string* s_firstError = nullptr;
nqLogHook s_nextHook = nullptr;

void CatchError(const nqLogRecord& record)
{
    if (record.colour == NQ_LOG_ERROR && s_firstError && s_firstError->empty()) *s_firstError = record.text;
    if (s_nextHook) s_nextHook(record);
}

// The manager's shader `name`, resolved (null when there is none); `program`
// says whether one of its passes has a GLSL program.
nqShader* ResolvedShader(nqShaderMgr* shaders, const char* name, bool* program)
{
    nqShader* shader = shaders->FindShader(name);
    if (shader) shaders->ResolveShader(shader);
    *program = false;
    for (int i = 0; shader && i < shader->m_passes.Num(); i++)
        *program = *program || shader->m_passes[i]->m_program > 0;
    return shader;
}
} // namespace

// The shaded model's material, a GLSL effect with a slowly turning light,
// loaded (and compiled) the first time it is needed; null when it cannot
// be. A material whose loading logged any error (a file missing, cut short
// or damaged) is not used: shaded mode falls back to the wireframe, and
// m_shadedFault says why.
nqShader* gMain::ModelShader()
{
    if (!m_shaders)
    {
        m_shaders = new nqShaderMgr();
        std::string fault;
        s_firstError = &fault;
        s_nextHook = g_logHook;
        g_logHook = CatchError;
        if (LoadScript("model.shader", m_shaders)) // a missing file is logged by the lookup
        {
            bool program = false;
            m_modelShader = ResolvedShader(m_shaders, "ShadedModel", &program);
            if (!m_modelShader) nqLog(NQ_LOG_ERROR, "model.shader: no shader ShadedModel");
            else if (!program) nqLog(NQ_LOG_ERROR, "model.shader: ShadedModel has no GLSL program");
        }
        g_logHook = s_nextHook;
        s_firstError = nullptr;
        if (!fault.empty()) m_modelShader = nullptr;
        m_shadedFault.Set(fault.empty() ? nullptr : fault.c_str());
    }
    return m_modelShader;
}

nqShader* gMain::TexturedShader()
{
    if (!m_texturedTried && ModelShader())
    {
        m_texturedTried = true;
        if (LoadScript("textured.shader", m_shaders)) // a missing file is logged by the lookup
        {
            bool program = false;
            m_texturedShader = ResolvedShader(m_shaders, "TexturedModel", &program);
            if (!program)
            {
                nqLog(NQ_LOG_ERROR, "textured.shader: no TexturedModel with a GLSL program");
                m_texturedShader = nullptr;
            }
        }
    }
    return m_texturedShader;
}

float gModelUnit(double diagonal, bool* clamped)
{
    // Between these sizes near 1 and far 5000 hold the model at its start
    // distance (diagonal + 5) with depth to spare and show it large enough;
    // a model of no size (one point) is shown at the same scale.
    const double kSmallest = 1.0, kLargest = 3000.0;
    // The unit's own limits: within them every distance and its square
    // stays a finite float.
    const double kMinUnit = 1e-9, kMaxUnit = 1e12;
    if (clamped) *clamped = false;
    if (diagonal == 0 || (diagonal >= kSmallest && diagonal <= kLargest)) return 1.0f;
    // A model 10 to 100 units across in its unit, as a data model is.
    double unit = std::isfinite(diagonal) ? std::pow(10.0, std::floor(std::log10(diagonal)) - 1) : kMaxUnit;
    if (!(unit >= kMinUnit && unit <= kMaxUnit))
    {
        if (clamped) *clamped = true;
        unit = unit < kMinUnit ? kMinUnit : kMaxUnit;
    }
    return (float)unit;
}

double gMain::ModelDiagonal() const
{
    NQVEC3 min, max;
    ModelBounds(min, max);
    NQVEC3 size = max - min;
    double diagonal = std::sqrt((double)size.x * size.x + (double)size.y * size.y + (double)size.z * size.z);
    return diagonal;
}

void gMain::FollowModelScale()
{
    double diagonal = ModelDiagonal();
    bool clamped = false;
    m_unit = gModelUnit(diagonal, &clamped);
    if (clamped)
        Notice(false, "The model is %g units across: shown at the viewer's %s scale", diagonal,
               m_unit < 1 ? "smallest" : "largest");
    if (m_model && m_model->m_shownScale != 1)
    {
        // Said on standard error too: nothing else tells a run without a window.
        Notice(false, "The model is %g units across: shown at %g times its size", diagonal / m_model->m_shownScale,
               m_model->m_shownScale);
        fprintf(stderr, "vantor-hw1: %s\n", m_notice.c_str());
    }
    m_camera.SetPerspective(m_camera.m_fov, m_camera.m_aspect, m_unit, 5000.0f * m_unit);
}

void gMain::PlaceCameraOnModel()
{
    NQVEC3 min, max;
    ModelBounds(min, max);
    FollowModelScale();
    m_camera.m_target = min * 0.5f + max * 0.5f;
    m_camera.m_distance = StartDistance();
    m_camera.UpdateOrbit();
    // Where diagonal + 5 leaves more than a tenth of the model's projected
    // bounds outside the window, or makes them cover less than 5% of the
    // clip rectangle, it starts as Home frames it.
    double inside = 0, share = 0;
    ProjectedShare(inside, share);
    if (inside < 0.9 || share < 0.05)
    {
        m_camera.m_distance = std::max(m_unit, HomeDistance(m_camera.m_target));
        m_camera.UpdateOrbit();
    }
    ChooseCulling();
}

// Projected areas: a closed surface shows as much front as back, an open
// one seen from the side its faces face shows more front. A model showing
// far more back (a plane, a glTF quad or an open mesh seen from behind)
// would be nearly blank when shaded with back faces culled.
void gMain::ChooseCulling()
{
    m_cull = m_cullChosen;
    if (!m_cull || !m_model || !m_model->m_first) return;
    const NQMATRIX& world = m_model->m_world;
    const NQVEC3 view = m_camera.m_target - m_camera.m_eye;
    double front = 0, back = 0;
    for (const defTriangle* t = m_model->m_first; t; t = t->next)
    {
        NQVEC3 p[3], v[3];
        bool ahead = true;
        for (int k = 0; k < 3; k++)
        {
            p[k] = TransformCoord({t->v[k].x, t->v[k].y, t->v[k].z}, world);
            v[k] = TransformCoord(p[k], m_camera.m_view);
            ahead = ahead && v[k].z < 0; // the view looks along -z
        }
        if (!ahead) continue;
        double x[3], y[3];
        for (int k = 0; k < 3; k++)
            x[k] = v[k].x / -v[k].z, y[k] = v[k].y / -v[k].z;
        double area = std::fabs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]));
        // Facing as the software path culls: by the face normal against
        // the direction of view (a normal leaning off its plane may face
        // the eye's position and still be culled).
        NQVEC3 n = TransformNormal({t->normal[0], t->normal[1], t->normal[2]}, world);
        (Dot(n, view) > 0 ? back : front) += std::isfinite(area) ? area : 0;
    }
    if (back > 1.5 * front)
    {
        m_cull = 0;
        Notice(true, "Back faces shown: the model faces away from the view (B culls them)");
    }
}

float gMain::StartDistance() const
{
    return (float)std::min(2000.0 * m_unit, ModelDiagonal() + 5.0 * m_unit); // the cap: a clamped unit
}

void gMain::Shutdown()
{
    CancelLOD();
    delete m_model;
    m_model = nullptr;
    delete m_ui;
    m_ui = nullptr;
    m_modelFiles.DeleteAll();
    m_pendingLoad.Set(nullptr);
    m_modelPath.clear();
    m_shotPending = false;
    m_notice.clear();
    ReleasePicture();
    m_modelShader = nullptr;
    m_texturedShader = nullptr;
    m_texturedTried = false;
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
    // A fixed step makes what moves by time (effects, particles, tracks, the
    // light) the same whatever the machine's speed; the rate shown stays real.
    if (m_step > 0) seconds = g_frameTimer.frameTime = m_step;
    // Chosen inside a message, loaded here: the load's progress texts pump
    // messages, which the UI would drop while it handles one.
    if (m_pendingLoad.m_text)
    {
        NQSTR path = m_pendingLoad;
        m_pendingLoad.Set(nullptr);
        int before = m_model ? m_model->m_triangles : 0;
        bool loaded = LoadDropped(path.m_text);
        const char* why = m_model && m_model->m_error ? m_model->m_error : "cannot be read";
        if (m_loadEcho && loaded) Echo(true, "load %s: %d triangles", path.m_text, m_model->m_triangles);
        else if (m_loadEcho) Echo(false, "load %s: %s (%d triangles kept)", path.m_text, why, before);
        m_loadEcho = false;
    }
    PollLOD();
    if (m_ui) m_ui->Update((float)seconds);
    ShowListSelection();
    // A press that began a drag or resize in the UI (on a form's border the
    // window under the pointer is the root) is the UI's too.
    if (m_ui && m_ui->DragUnderWay()) m_uiDrag = true;
    if (m_shaders) m_shaders->UpdateShaders((float)seconds);
    g_device->Clear(3);
    g_device->BeginScene();
    Draw();
    g_iface.Set2D();
    g_device->SetFillMode(3);
    // The gizmo's labels belong to the scene: the UI draws over them.
    HidingUIPress(m_uiDrag, [this] { m_gizmo.DrawOverlay(); });
    DrawLonePoint();
    nqUIWin* hidden = HideForShot();
    if (m_ui) m_ui->Draw();
    if (hidden) hidden->SetVisible(true);
    DrawLODProgress();
    g_device->SetColor(0xFFFFFFFF);
    nqDrawText(0, 0, "FPS:%d %s", g_frameTimer.fps, m_status[0].m_text ? m_status[0].m_text : "");
    nqDrawText(0, 16, "Triangle:%d/%d", m_model ? m_model->m_drawn : 0, m_model ? m_model->m_triangles : 0);
    for (int i = 1; i <= 6; i++)
        if (m_status[i].m_text && g_device->GetFont(0))
            g_device->DrawText(0, 0, 32 + 16 * (i - 1), m_status[i].m_text);
    DrawViewLines();
    g_device->EndScene();
    if (m_shotPending)
    {
        m_shotPending = false;
        SaveShot();
    }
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

    // Ground grid: 21 lines each way, 100 units apart, over [-1000, 1000]
    // units.
    const float cell = 100.0f * m_unit, half = 1000.0f * m_unit;
    for (int k = 0; k <= 20; k++)
    {
        float c = cell * k - half;
        float a[6] = {-half, 0, c, half, 0, c};
        float b[6] = {c, 0, -half, c, 0, half};
        g_device->DrawLineStripWidth(a, 2, 12, 1.0f);
        g_device->DrawLineStripWidth(b, 2, 12, 1.0f);
    }

    // The gizmo sees through the viewer's camera; a press that went to the
    // UI does not reach it. Its handles reach a few pixels. A filled model
    // would hide its lines: shaded, they are drawn after the model.
    m_gizmo.m_camera = m_camera;
    m_gizmo.m_pickPixels = kGizmoPickPixels;
    // A model of no size has nothing filled: its one point lies where the
    // gizmo's centre is and is drawn over it.
    const bool gizmoOver = m_shaded && ModelShader() && !(m_model && m_model->NoSize());
    HidingUIPress(m_uiDrag, [this, gizmoOver] {
        if (gizmoOver) m_gizmo.Update3D();
        else m_gizmo.UpdateAndDraw3D();
    });

    if (!m_model) return;
    Shear((float)g_frameTimer.frameTime);
    // While dragging the gizmo drives the model; otherwise it follows it.
    if (m_gizmo.IsDragging())
        m_model->m_world = m_gizmo.m_result;
    else
        m_gizmo.SetTransform(m_model->m_world);

    if (m_compare)
        DrawCompare();
    else if (m_renderMode == MODE_HARDWARE)
        DrawHardware();
    else
        DrawSoftware();
    if (gizmoOver) DrawGizmoOver();
}

void gMain::DrawGizmoOver()
{
    g_device->SetProjection(m_camera.m_projection);
    g_device->SetView(m_camera.m_view);
    g_device->SetWorld(NQMATRIX());
    g_device->EnableDepthTest(false);
    m_gizmo.Draw3D();
}

void gMain::DrawHardware()
{
    g_device->SetTexture(0, 0);
    g_device->EnableDepthTest(false);
    m_model->EnsureBuffer();
    m_model->m_drawn = m_model->m_held == m_model->m_triangles ? LODTriangles() : 0;
    g_device->SetWorld(m_model->m_world);
    if (m_shaded && ModelShader())
    {
        // Filled, depth-tested and lit by the shader's program.
        g_device->SetFillMode(3);
        g_device->EnableDepthTest(true);
        m_model->m_shader = m_modelShader;
        m_model->m_texturedShader = m_model->m_runs.empty() ? nullptr : TexturedShader();
        // Back faces culled as the switch (B, "Back Faces") says.
        for (nqShader* shader : {m_model->m_shader, m_model->m_texturedShader})
            if (shader) shader->m_flags = m_cull ? shader->m_flags & ~NQ_SHADER_NOCULL : shader->m_flags | NQ_SHADER_NOCULL;
        // One light for the whole model: the textured pass keeps the
        // shaded pass's time, however much later it was loaded.
        if (m_model->m_texturedShader && m_modelShader->m_passes.Num() > 0)
            for (nqShaderPass* pass : m_model->m_texturedShader->m_passes)
                pass->m_time = m_modelShader->m_passes[0]->m_time;
        m_model->Draw();
        m_model->m_shader = nullptr;
        g_device->EnableDepthTest(false);
    }
    else
    {
        g_device->SetFillMode(2);
        m_model->Draw();
        g_device->SetFillMode(3); // whatever is drawn next (pictures, gizmo) is filled
    }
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
        if (m_model) m_model->EnsureBuffer();
        bool held = !m_model || m_model->m_held == m_model->m_triangles;
        bool shaded = m_shaded && g_device && ModelShader();
        m_status[1].Set(!held ? "Too large for hardware mode: nothing drawn" : shaded ? "Shaded" : nullptr);
        m_status[2].Set(nullptr);
    }
    // Both modes draw the shaded model through its material: when that did
    // not load, the wireframe stays and this line says why.
    m_status[6].Set(nullptr);
    if (m_shaded && g_device && !ModelShader())
    {
        char text[512];
        snprintf(text, sizeof(text), "Shaded mode fell back to wireframe: %s",
                 m_shadedFault.m_text ? m_shadedFault.m_text : "no material");
        m_status[6].Set(text);
    }
    if (m_renderMode == MODE_HARDWARE || !m_overlay) m_status[4].Set(nullptr); // the overlay's counts
    ShowLODBuild(); // a build under way keeps saying how far it is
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
        FreshWalkReference();
    }
}

gMain::HoldKeys::~HoldKeys()
{
    if (!outer) return;
    main.m_loading = false;
    std::vector<uint32_t> keys;
    keys.swap(main.m_heldKeys);
    for (uint32_t key : keys)
        main.OnKey(key);
}

void gMain::OnKey(uint32_t key)
{
    if (m_loading)
    {
        m_heldKeys.push_back(key);
        return;
    }
    switch (key)
    {
    case '1': SetRenderMode(m_renderMode + 1); break;
    case '2': SetCameraMode(m_cameraMode + 1); break;
    case 'B':
        m_cull = m_cullChosen = !m_cull;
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
    case VK_F1: ShowHelp(true); break;
    case 'M':
        m_shaded = !m_shaded;
        SetRenderMode(m_renderMode);
        break;
    case 'O':
        m_overlay = !m_overlay;
        SetRenderMode(m_renderMode);
        break;
    case 'L': StepLOD(); break;
    case VK_HOME: FitView(); break;
    case 'D':
        m_compare = !m_compare;
        if (!m_compare) m_status[5].Set(nullptr);
        break;
    default: break;
    }
}

void gMain::OnCommand(nqUIWin* clicked)
{
    const char* name = clicked ? clicked->GetName() : nullptr;
    // The button's own "OnClick Help" reactions follow this call.
    if (name && strcasecmp(name, "Help") == 0) ShowHelp(false);
    else if (name) OnCommandName(name);
}

void gMain::OnCommandName(const char* name)
{
    static const struct
    {
        const char* name;
        uint32_t key;
    } kCommands[] = {{"RenderMode", '1'}, {"BackFaceCull", 'B'}, {"LineClip", 'C'}, {"CameraMode", '2'},
                     {"Shear", 'S'},      {"Move", 'Q'},         {"Rotate", 'W'},   {"Scale", 'E'},
                     {"Shaded", 'M'},     {"Detail", 'L'},       {"Overlay", 'O'},  {"Help", VK_F1},
                     {"Fit", VK_HOME},
                     {"Compare", 'D'}};
    if (!name) return;
    for (const auto& c : kCommands)
        if (strcasecmp(name, c.name) == 0)
        {
            OnKey(c.key);
            return;
        }
}

bool gMain::LoadDropped(const char* path)
{
    if (!m_model || !path) return false;
    HoldKeys hold(*this);
    if (!m_model->Reload(path))
    {
        Notice(false, "Cannot load %s: %s", path, m_model->m_error ? m_model->m_error : "cannot be read");
        HighlightModel(); // a failed choice in the list leaves the model's file highlighted
        return false;
    }
    SetModelPath(path, true);
    ResetLOD();
    if (m_watch.Active()) m_watch.Start(path);
    if (m_cameraMode == CAMERA_OBJECT)
        PlaceCameraOnModel();
    else
    {
        FollowModelScale();
        m_camera.m_distance = StartDistance();
    }
    SetRenderMode(m_renderMode); // the hardware line says whether the model fits; culling's line
    return true;
}

void gMain::ReloadWatched()
{
    if (!m_model) return;
    HoldKeys hold(*this);
    NQMATRIX world = m_model->m_world; // the gizmo's placement and the shear stay
    // A .TRI file that ends inside a triangle (still being written, or cut)
    // is refused by the reader: it never replaces a whole model.
    const char* path = m_watch.Path();
    if (m_model->Reload(path))
    {
        m_model->m_world = world;
        ResetLOD(); // levels of the old model no longer apply
        FollowModelScale(); // the camera stays; its planes follow the model's new size
        nqLog(NQ_LOG_PROGRESS, "Reloaded %s", m_watch.Path());
        SetModelPath(path,
                     true); // a start-up error on the model line is gone; the list highlights it
        return;
    }
    else
        nqLog(NQ_LOG_ERROR, "Reloading %s failed: the model stays", m_watch.Path());
    HighlightModel();
}

void gOnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    g_main.OnMessage(message, wParam, lParam);
}

void gMain::OnMessage(uint32_t message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_KEYDOWN:
    {
        nqUIConsole* console = Console();
        if (wParam == VK_OEM_3 && console) ToggleConsole(!console->IsVisible());
        else if (wParam == VK_ESCAPE && console && console->IsVisible()) ToggleConsole(false);
        else if (wParam == VK_F12) m_shotPending = true; // also while typing
        else if (!TypingInUI()) OnKey((uint32_t)wParam);
        break;
    }
    case WM_LBUTTONDOWN:
        // Hover is the window under the pointer; the root stands for the scene.
        m_uiDrag = m_ui && m_ui->m_hover && m_ui->m_hover != m_ui->m_root;
        break;
    case WM_LBUTTONUP:
        m_uiDrag = false;
        break;
    case WM_MOUSELEAVE:
        FreshWalkReference();
        break;
    case WM_MOUSEWHEEL:
        if (m_ui) m_ui->HoverAtWheel(lParam); // what is under the pointer now
        OnWheel((int16_t)HIWORD(wParam) / (float)WHEEL_DELTA);
        break;
    case WM_DROPFILES:
    {
        // The whole path, however long and as the file system names it
        // (the code page form cannot hold every name); the model line
        // converts it for showing, as it does a name given at start-up.
        const char* path = plat::DragFileName(wParam, 0);
        if (path) LoadDropped(path);
        plat::DragFinish(wParam);
        break;
    }
    default:
        break;
    }
}

bool gMain::TypingInUI()
{
    return m_ui && m_ui->TextFocused();
}

// ---- [SECTION] help, model list and console -----------------------------------

namespace
{
void HideConsoleThunk(void* viewer, nqUIWin*)
{
    static_cast<gMain*>(viewer)->ToggleConsole(false);
}

bool IsModelFile(const char* name)
{
    size_t n = strlen(name);
    return n > 4 && strcasecmp(name + n - 4, ".tri") == 0;
}

struct defFound
{
    std::string dir;
    std::vector<std::pair<std::string, std::string>>* files; // name, path
};

bool CollectModel(const plat::DirEntry& entry, void* user)
{
    defFound* found = static_cast<defFound*>(user);
    if (entry.isDirectory || entry.isSystem || !IsModelFile(entry.name)) return true;
    for (const auto& f : *found->files)
        if (strcasecmp(f.first.c_str(), entry.name) == 0) return true; // the first directory wins
    found->files->push_back({entry.name, found->dir + entry.name});
    return true;
}
} // namespace

nqUIList* gMain::ModelList()
{
    return m_ui ? dynamic_cast<nqUIList*>(m_ui->FindObject("ModelList")) : nullptr;
}

nqUIConsole* gMain::Console()
{
    return m_ui ? dynamic_cast<nqUIConsole*>(m_ui->FindObject("Console")) : nullptr;
}

void gMain::BindUI()
{
    if (nqUIConsole* console = Console())
    {
        console->m_onCommand.Bind<gMain, &gMain::OnConsoleCommand>(this);
        if (console->m_edit) console->m_edit->m_onEscape.Set(this, &HideConsoleThunk);
        console->SetVisible(false);
    }
    if (nqUIList* list = ModelList())
    {
        list->m_onSelect.Bind<gMain, &gMain::OnModelSelected>(this);
        FillModelList();
    }
}

void gMain::FillModelList()
{
    nqUIList* list = ModelList();
    if (!list) return;
    std::vector<std::pair<std::string, std::string>> files;
    defFound found;
    found.files = &files;
    nqPath& paths = g_iface.m_paths;
    for (int i = 0; i < paths.Count(); i++)
    {
        found.dir = paths.Directory(i);
        plat::ListDirectory(paths.Directory(i), &CollectModel, &found);
    }
    // Without search paths: the current directory.
    char here[NQ_MAX_PATH];
    if (paths.Count() == 0 && plat::GetCurrentDir(here, sizeof(here)))
    {
        found.dir = std::string(here) + "/";
        plat::ListDirectory(here, &CollectModel, &found);
    }
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });
    list->ClearItems();
    m_modelFiles.DeleteAll();
    for (const auto& f : files)
    {
        nqUIPanel* item = new nqUIPanel(m_ui);
        item->SetHeight(18);
        item->SetColor(0x00000000u); // the list shows through
        item->m_panelFlags &= (uint8_t)~nqUIPanel::PF_DRAWBORDER;
        item->SetNotify(false);
        item->SetTextAlignW(nqUIWin::ALIGN_LEFT);
        item->SetTextColor(kListText);
        item->SetText(f.first.c_str());
        list->AddItem(item);
        m_modelFiles.Add(new NQSTR(f.second.c_str()));
    }
    list->SetSelectionColor(0); // ShowListSelection marks the entry itself
    HighlightModel();
}

void gMain::ShowListSelection()
{
    nqUIList* list = ModelList();
    if (!list) return;
    for (int i = 0; i < list->GetItemCount(); i++)
        if (nqUIPanel* item = dynamic_cast<nqUIPanel*>(list->GetItem(i)))
        {
            bool selected = i == list->m_selected;
            uint32_t back = selected ? kListSelected : 0, text = selected ? kListSelectedText : kListText;
            if (item->m_colors[0] != back) item->SetColor(back);
            if (item->m_textColors[0] != text) item->SetTextColor(text);
        }
}

void gMain::OnModelSelected(nqUIWin* window)
{
    nqUIList* list = dynamic_cast<nqUIList*>(window);
    int i = list ? list->m_selected : -1;
    if (i < 0 || i >= m_modelFiles.Num()) return;
    m_pendingLoad = *m_modelFiles[i];
    m_loadEcho = false;
}

void gMain::ShowHelp(bool fire)
{
    if (!m_ui) return;
    // Its close button deletes the form: it is read again when missing.
    if (!m_ui->FindObject("HelpForm")) m_ui->LoadUI("help.ui");
    if (fire) m_ui->m_events.Fire("Help", NQ_UIEVENT_CLICK);
}

void gMain::ToggleConsole(bool show)
{
    nqUIConsole* console = Console();
    if (!console) return;
    console->SetVisible(show);
    if (show)
    {
        console->BringToFront();
        if (console->m_edit) m_ui->SetFocus(console->m_edit);
    }
    else if (m_ui->m_focus == console->m_edit)
        m_ui->SetFocus(nullptr);
}

void gMain::Echo(bool ok, const char* format, ...)
{
    nqUIConsole* console = Console();
    if (!console) return;
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    const uint32_t colour = ok ? 0xFF90F0A0u : 0xFF5050FFu; // green / red
    const uint32_t four[4] = {colour, colour, colour, colour};
    console->AddLine(text, four, 0);
}

void gMain::OnConsoleCommand(nqUIWin* window)
{
    nqUIConsole* console = dynamic_cast<nqUIConsole*>(window);
    const char* line = console ? console->GetLineText(console->m_lines.Num() - 1) : nullptr;
    if (!line) return;
    char verb[32] = {}, argument[400] = {};
    sscanf(line, " %31s %399[^\n]", verb, argument);
    // Two-way switches: the word for off and for on.
    struct
    {
        const char* verb;
        const char* off;
        const char* on;
    } switches[] = {{"mode", "hardware", "software"}, {"cull", "off", "on"}, {"clip", "off", "on"}, {"camera", "object", "first"}};
    if (strcasecmp(verb, "load") == 0)
    {
        if (!argument[0]) Echo(false, "usage: load <file>");
        else
        {
            m_pendingLoad.Set(argument);
            m_loadEcho = true;
        }
        return;
    }
    if (strcasecmp(verb, "help") == 0)
    {
        Echo(true, "load <file>, mode hardware|software, cull off|on, clip off|on, camera object|first, "
                   "up +X|-X|+Y|-Y|+Z|-Z, help");
        return;
    }
    if (strcasecmp(verb, "up") == 0)
    {
        // The model's file is read again, turned the new way.
        gUpAxis axis;
        if (!gParseUpAxis(argument, &axis)) Echo(false, "usage: up +X|-X|+Y|-Y|+Z|-Z");
        else if (m_model)
        {
            m_model->m_up = axis;
            // A .TRI model is read in its own axes: nothing to read again.
            if (!m_modelPath.empty() && gIsTriFile(m_modelPath.c_str()))
                Echo(true, "up %s: .TRI files keep their own axes; it applies to imported files", gUpAxisName(axis));
            else
            {
                Echo(true, "up %s", gUpAxisName(axis));
                if (!m_modelPath.empty()) m_pendingLoad.Set(m_modelPath.c_str());
                m_loadEcho = true;
            }
        }
        return;
    }
    for (const auto& s : switches)
    {
        if (strcasecmp(verb, s.verb) != 0) continue;
        int on = strcasecmp(argument, s.on) == 0 ? 1 : strcasecmp(argument, s.off) == 0 ? 0 : -1;
        if (on < 0)
        {
            Echo(false, "usage: %s %s|%s", s.verb, s.off, s.on);
            return;
        }
        if (s.verb == switches[0].verb) SetRenderMode(on);
        else if (s.verb == switches[1].verb) m_cull = m_cullChosen = on;
        else if (s.verb == switches[2].verb) m_clip = on;
        else SetCameraMode(on);
        SetRenderMode(m_renderMode);
        Echo(true, "%s %s", s.verb, on ? s.on : s.off);
        return;
    }
    Echo(false, "unknown command: %s", line);
}

// ---- [SECTION] camera control and shear ---------------------------------------

void gMain::ControlObjectCentre()
{
    const nqInputState& in = g_inputState;
    int dx = in.mouseX - m_orbitPrev[0], dy = in.mouseY - m_orbitPrev[1];
    NQVEC3 min, max;
    ModelBounds(min, max);
    m_camera.m_target = min * 0.5f + max * 0.5f;
    if (in.button[0] && !GizmoDragging() && !m_uiDrag)
    {
        m_camera.m_pitch += dy;
        m_camera.m_yaw += dx;
        if (m_camera.m_pitch < -80) m_camera.m_pitch = -80;
        if (m_camera.m_pitch > 80) m_camera.m_pitch = 80;
    }
    if (in.button[1])
    {
        m_camera.m_distance += dy * m_unit;
        if (m_camera.m_distance < m_unit) m_camera.m_distance = m_unit;
    }
    m_camera.UpdateOrbit();
    m_orbitPrev[0] = in.mouseX;
    m_orbitPrev[1] = in.mouseY;
}

void gMain::FreshWalkReference()
{
    m_walkFresh = true;
    g_inputState.mouseMoved = 0;
}

void gMain::ControlFirstPerson()
{
    const nqInputState& in = g_inputState;
    if (m_walkFresh && in.mouseMoved)
    {
        // The first move only sets where the next is measured from.
        m_walkPrev[0] = in.mouseX;
        m_walkPrev[1] = in.mouseY;
        m_walkFresh = false;
    }
    int dx = 0, dy = 0;
    if (!m_walkFresh) dx = in.mouseX - m_walkPrev[0], dy = in.mouseY - m_walkPrev[1];
    m_camera.m_pitch -= dy;
    m_camera.m_yaw += dx;
    if (m_camera.m_pitch < -89) m_camera.m_pitch = -89;
    if (m_camera.m_pitch > 89) m_camera.m_pitch = 89;
    if (in.button[1])
    {
        NQVEC3 d = Normalize(m_camera.m_target - m_camera.m_eye);
        m_camera.m_eye = m_camera.m_eye + d * (float)(g_frameTimer.frameTime * 40.0 * m_unit);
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
    gDrawPixelBatch(lines, false);
}
} // namespace

// An imported file's lines and points, through the batch in chunks as the
// triangles' edges.
void gMain::DrawPointsAndLines(const gPipelineInput& in)
{
    if (m_model->m_lineEnds.empty() && m_model->m_points.empty()) return;
    if (m_lines.m_capacity < kBatchVertices) m_lines.Reserve(kBatchVertices);
    for (size_t at = 0; at < m_model->Lines();)
    {
        TransformSegmentsChunk(m_model->m_lineEnds.data(), m_model->Lines(), at, in, m_lines);
        gDrawPixelBatch(m_lines, false);
    }
    for (size_t at = 0; at < m_model->Points();)
    {
        TransformPointsChunk(m_model->m_points.data(), m_model->Points(), at, in, m_lines);
        gDrawPixelBatch(m_lines, true);
    }
}

void gMain::FillPipelineInput(gPipelineInput& in) const
{
    in.eye = m_camera.m_eye;
    in.target = m_camera.m_target;
    in.width = (float)g_iface.m_app.m_width;
    in.height = (float)g_iface.m_app.m_height;
    in.clip = ClipRect();
    in.cull = m_cull != 0;
    in.clipLines = m_clip != 0;
}

void gMain::DrawLonePoint()
{
    if (!m_model || !m_model->NoSize() || m_model->m_points.empty()) return;
    if (m_renderMode == MODE_HARDWARE)
    {
        g_device->SetProjection(m_camera.m_projection);
        g_device->SetView(m_camera.m_view);
        g_device->SetWorld(m_model->m_world);
        g_device->SetTexture(0, 0);
        gDrawPointLineBuffers(m_model->m_pointLineBuffers);
        g_iface.Set2D();
        return;
    }
    gPipelineInput in;
    in.world = m_model->m_world;
    in.wvp = m_model->m_world * m_camera.m_view * m_camera.m_projection;
    FillPipelineInput(in);
    g_iface.Set2D();
    g_device->SetTexture(0, 0);
    size_t at = 0;
    TransformPointsChunk(m_model->m_points.data(), 1, at, in, m_lines);
    gDrawPixelBatch(m_lines, true);
}

void gMain::DrawSoftware(bool outline)
{
    g_device->SetWorld(m_model->m_world);
    gPipelineInput in;
    in.wvp = g_device->GetWorldViewProj();
    in.world = m_model->m_world;
    g_iface.Set2D();
    g_device->SetTexture(0, 0);
    FillPipelineInput(in);
    const bool shaded = m_shaded && ModelShader();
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
        if (shaded)
            m_model->m_drawn = DrawRaster(in);
        else
            DrawLines(m_lines);
    }
    else if (shaded)
        m_model->m_drawn = DrawRaster(in);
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
    DrawPointsAndLines(in);

    if (outline) DrawClipOutline();
}

gClipRect gMain::ClipRect() const
{
    float width = (float)g_iface.m_app.m_width, height = (float)g_iface.m_app.m_height;
    return {100.0f, 100.0f, width - 100.0f, height - 100.0f};
}

void gMain::DrawClipOutline()
{
    const gClipRect r = ClipRect();
    g_device->SetColor(0xFFFFFFFF);
    float outline[4][6] = {{r.left, r.top, 0, r.right, r.top, 0},
                           {r.right, r.bottom, 0, r.right, r.top, 0},
                           {r.right, r.bottom, 0, r.left, r.bottom, 0},
                           {r.left, r.top, 0, r.left, r.bottom, 0}};
    for (auto& seg : outline)
        g_device->DrawLineStripWidth(seg, 2, 12, 1.0f);
}
