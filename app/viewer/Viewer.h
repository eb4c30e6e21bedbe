// gMain: the viewer's state and its frame. One global instance, g_main,
// holds the modes, the camera, the model, the UI manager, the gizmo, the
// shear animation and the software pipeline's line batch.
#pragma once

#include "app/model/Model.h"
#include "app/pipeline/Overlay.h"
#include "app/pipeline/PictureDiff.h"
#include "app/pipeline/Pipeline.h"
#include "app/pipeline/Raster.h"
#include "app/pipeline/RasterTexture.h"
#include "app/model/Watch.h"
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/Camera.h"
#include "engine/core/List.h"
#include "engine/core/Str.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Gizmo.h"
#include <string>

class gLODBuild;
class nqUIConsole;
class nqUIList;
class nqUIMgr;
class nqUIWin;
class nqShader;
class nqShaderMgr;

// Start-up choices from the command line; the defaults are the viewer's own.
struct gOptions
{
    const char* model = "TEAPOT.TRI";
    int renderMode = 1; // 0 hardware, 1 software
    bool cull = true, clip = true, firstPerson = false;
    bool shaded = false;       // the model filled and lit (both modes)
    bool compare = false;      // both paths drawn and their difference shown
    int frames = 0;            // > 0: run that many frames, print a summary, exit
    int stepMs = 0;            // > 0: animations advance this much a frame, not by the clock
    const char* screenshot = nullptr;
    bool dumpUI = false;
    bool overlay = false; // show what the software pipeline removed
    bool watch = false;   // reload the model when its file changes
    int lod = 0;        // steps to coarser levels at start
    int lodLevels = 8;  // levels built on the first step
    gUpAxis up = UP_POS_Y; // which axis of an imported file points up
};

class gMain
{
  public:
    enum { MODE_HARDWARE = 0, MODE_SOFTWARE = 1 };
    enum { CAMERA_OBJECT = 2, CAMERA_FIRST_PERSON = 3 };

    int m_renderMode = 1;
    int m_cameraMode = 2;
    int m_cull = 1;
    int m_cullChosen = 1; // culling as the user asked; m_cull may differ after a load (ChooseCulling)
    int m_clip = 1;
    nqCamera m_camera;
    // The model's length unit (ModelUnit): near plane, closest distance,
    // drag and walk speeds and the grid's spacing are multiples of it.
    float m_unit = 1;
    gMesh* m_model = nullptr;
    NQSTR m_status[7]; // [5]: the compare view's count; [6]: why shaded mode fell back
    nqUIMgr* m_ui = nullptr; // owned: the on-screen buttons of main.ui
    nqShaderMgr* m_shaders = nullptr; // owned: the model's material, made on first use
    nqShader* m_modelShader = nullptr; // "ShadedModel", or null when it did not load
    NQSTR m_shadedFault;              // why it did not: the first error its loading logged
    // "TexturedModel", for the triangles that bring a texture from their
    // file: loaded the first time such a model is drawn shaded, null when
    // it cannot be (they are then drawn through the shaded material alone).
    nqShader* m_texturedShader = nullptr;
    bool m_texturedTried = false;
    bool m_shaded = false;
    // Software mode, shaded: the rasteriser (made on first use) and the
    // device texture its picture goes through.
    std::unique_ptr<gRaster> m_raster;
    // The model's textures as the software path samples them, read back
    // from the device on first use; for the model whose records begin at
    // m_textureCopiesOf (a new model's ids may be the old one's).
    std::map<int, std::unique_ptr<gRasterTexture>> m_textureCopies;
    const defTriangle* m_textureCopiesOf = nullptr;
    // Device textures of whole-window pictures: the software picture, and
    // the compare view's scene and difference.
    enum { PICTURE_SOFTWARE, PICTURE_SCENE, PICTURE_DIFF, PICTURES };
    int m_pictureTexture[PICTURES] = {};
    int m_pictureSize[PICTURES][2] = {};
    // The compare view (key D, "Compare", --compare): both paths drawn
    // alone, read back and compared; the last frame's figures.
    bool m_compare = false;
    gPictureDiff m_diff;
    std::vector<uint32_t> m_comparePictures[4]; // scene, hardware, software, difference
    std::vector<uint8_t> m_compareCover[2];     // what the hardware and the software path drew
    // Pixels the hardware and the software picture of the last compared
    // frame drew inside the clip rectangle (ViewerCompare.cpp).
    void ComparedPixels(int& hardware, int& software) const;
    // The pixels compared: inside the clip rectangle when it is on.
    gDiffRect CompareRect() const;
    // A path's coverage mask of the last compared frame (0 hardware,
    // 1 software), or null when there was no stencil buffer to mark it.
    const uint8_t* Cover(int path) const;
    // Triangles of the current level in front of the eye that the face
    // normal (the software path's rule) and the winding on the screen (the
    // device's) cull differently from where the camera looks.
    int CullRulesDisagree();
    // Triangles of the model whose face normal points against their
    // winding's front (counted at load): when they are most of the model,
    // the model line says so, since the two paths' culling rules then
    // keep opposite sides of it.
    int m_normalsAgainst = 0;
    // The pipeline's view of the window, camera and switches (not its matrices).
    void FillPipelineInput(gPipelineInput& in) const;
    // A model of no size is one point where the gizmo's centre is: drawn
    // again over the gizmo's labels and handle, so that it shows.
    void DrawLonePoint();
    int NormalsAgainstWinding() const;
    // Where the model's points project with the current camera: the share
    // of their bounding box inside the window (0 when one lies behind the
    // eye) and the share of the clip rectangle the box covers.
    void ProjectedShare(double& inside, double& share) const;
    nqGizmos m_gizmo; // its mode is the transform mode: 0 move, 1 rotate, 2 scale
    float m_shear = 0;
    nq::List<defVertex> m_lines;
    int m_overlay = 0;  // software mode: also draw what the pipeline removed (key O)
    gOverlay m_removed; // the overlay's batches and counts
    gWatch m_watch;     // --watch: the model's file on disk

    NQSTR m_pendingLoad;   // a model chosen in the list or the console, loaded next frame
    bool m_loadEcho = false; // the pending load came from the console: report it there
    bool m_uiDrag = false;   // the left button went down on a UI window
    nq::List<NQSTR*> m_modelFiles; // the .TRI files of the search paths, in list order
    bool m_outOfMemoryLogged = false;
    double m_step = 0; // seconds a frame when fixed (reproducible runs); 0: the clock's
    // Why the start-up model did not load (null when it did).
    const char* m_loadError = nullptr;
    std::string m_loadErrorText; // what m_loadError points to when it is the model's reason
    // Levels of detail: 0 is the model as loaded. Built (welded first) on
    // the first step; software mode walks records made from the level.
    int m_lod = 0;
    int m_lodLevels = 8;
    bool m_lodBuilt = false;
    std::vector<defTriangle> m_lodRecords;
    gLODBuild* m_lodBuild = nullptr; // owned: levels being built off the frame loop
    // The build's progress bar, red in the low byte: frame and filled part.
    static const uint32_t kLODBarFrame = 0xFF282828, kLODBarFill = 0xFF5AC83C;

    // Previous pointer positions of the two camera controls.
    int m_orbitPrev[2] = {0, 0};
    int m_walkPrev[2] = {0, 0};
    bool m_walkFresh = true; // the next pointer move sets m_walkPrev only

    virtual ~gMain();

    // False when the model cannot be loaded (m_loadError says why); the
    // viewer runs all the same.
    bool Init(const gOptions& options);
    void Frame();
    void DrawFrame(); // the frame itself, inside Frame's guard
    void Draw();
    void OnKey(uint32_t key);
    // Keys (and the buttons that stand for them) given while a model loads,
    // as the load's progress text takes window messages: held, in order,
    // until the new model is in place and its view set, then acted on. At
    // once they would act on a model half read or on the one it replaces,
    // and the new model's view would undo them.
    bool m_loading = false;
    std::vector<uint32_t> m_heldKeys;
    // The model's load with keys held while it runs (scoped).
    struct HoldKeys
    {
        gMain& main;
        bool outer;
        explicit HoldKeys(gMain& m) : main(m), outer(!m.m_loading) { m.m_loading = true; }
        ~HoldKeys();
    };
    // The UI's click callback: dispatches on the clicked window's name.
    void OnCommand(nqUIWin* clicked);
    void OnCommandName(const char* name);
    void SetRenderMode(int n);
    void SetCameraMode(int n);
    // Entering first person, or the pointer leaving the window: the next
    // move turns nothing.
    void FreshWalkReference();
    // Loads a dropped file in place of the model, once it has opened;
    // false keeps the model.
    bool LoadDropped(const char* path);
    // --watch: the model's file changed; reload it keeping view and placement.
    void ReloadWatched();
    void Shutdown();
    // Next coarser level, wrapping to full detail (key L, "Detail"). The
    // first step starts building the levels on a worker thread and steps
    // when they are done (at once with `wait`); a step while they are
    // being built only says how far they are.
    void StepLOD(bool wait = false);
    void NextLOD();
    // Once a frame: shows the build's progress, takes its levels when done.
    void PollLOD();
    void DrawLODProgress(); // the progress bar, while a build runs
    int LODBuildPercent() const; // -1 without a build
    void ShowLODBuild(); // status line [4] says how far a build under way is
    void CancelLOD(); // ends a build under way, its levels dropped
    // For tests that look at a build under way however fast the machine:
    // at this percent or more the build waits until it is lowered or the
    // build cancelled. 101: never.
    static std::atomic<int> s_lodHoldAt;
    // Back to full detail with no levels built (a new model).
    void ResetLOD();
    int LODTriangles() const;        // triangles of the level shown
    defTriangle* LODRecords();       // the records the software path walks

    // The widgets of main.ui: the model list, the console, the help form.
    void BindUI();
    void FillModelList();
    // The model list's selected entry on a clear blue (3.5 : 1 against the
    // list, white text) and the others as the list: once a frame, however
    // the selection changed. The list's own highlight (a faint tint drawn
    // over the entry, dimming its text) is switched off.
    void ShowListSelection();
    // Shaded, the gizmo's lines come after the model, over it.
    void DrawGizmoOver();
    static constexpr float kGizmoPickPixels = 4; // how far beside a handle a press still takes it
    static const uint32_t kListSelected = 0xFFBE6432, kListText = 0xFFF5F0EB, kListSelectedText = 0xFFFFFFFF;
    nqUIList* ModelList();
    nqUIConsole* Console();
    // Reads the help form's file when no help form exists; `fire` also
    // plays main.ui's "OnClick Help" reactions (the Help button's click
    // plays them by itself).
    void ShowHelp(bool fire);
    void ToggleConsole(bool show);
    void OnConsoleCommand(nqUIWin* console);
    void OnModelSelected(nqUIWin* list);
    // A line in the console's colour for results (red for failures).
    void Echo(bool ok, const char* format, ...);
    // True while a visible edit box has the focus: keys are its own.
    bool TypingInUI();
    // Messages the viewer handles before the frame: keys, drops, presses.
    void OnMessage(uint32_t message, WPARAM wParam, LPARAM lParam);

    // Steps of a frame (camera control, shear, software pipeline).
    void ControlObjectCentre();
    void ControlFirstPerson();
    void Shear(float seconds);
    void DrawHardware();
    // The software pipeline's picture, with the clip rectangle's outline
    // unless `outline` is false.
    void DrawSoftware(bool outline = true);
    void DrawPointsAndLines(const gPipelineInput& in);
    gClipRect ClipRect() const; // (100, 100) in from the window's sides
    void DrawClipOutline();
    // The orbit round the model's centre at diagonal + 5 units, or as Home
    // frames it where that distance cuts the model or leaves it a speck.
    void PlaceCameraOnModel();
    // Culling as the user chose, but off for a model that shows far more
    // of its back faces than of its front ones from the start view.
    void ChooseCulling();
    // Near and far planes, distances and speeds for the model's size: the
    // fixed values (near 1, far 5000) where they suit it, scaled by a power
    // of ten where they do not. Says so when the size is beyond what the
    // viewer handles.
    void FollowModelScale();
    // The bounds' diagonal (in double: a float's square may overflow), and
    // the diagonal + 5 units.
    double ModelDiagonal() const;
    float StartDistance() const;
    // The model's bounds, or those of a unit model at the origin when it
    // has no triangles.
    void ModelBounds(NQVEC3& min, NQVEC3& max) const;
    nqShader* ModelShader();
    nqShader* TexturedShader();
    // Software mode, shaded (ViewerRaster.cpp): the model rasterised and
    // shown; returns the triangles drawn.
    int DrawRaster(const gPipelineInput& in);
    gRasterLight ModelLight();
    // The model's texture `texture` copied from the device (null when it
    // has none or it cannot be read).
    const gRasterTexture* RasterTexture(int texture);
    // The picture over the whole window; with `drawn`, only that part of it.
    void ShowPicture(int slot, const uint32_t* pixels, int width, int height, int stride,
                     const gRasterRect* drawn = nullptr);
    void ReleasePicture();
    void DrawCompare(); // ViewerCompare.cpp
    bool GizmoDragging() const { return m_gizmo.IsDragging(); }

    // The view's conveniences (ViewerView.cpp): fit to view, the wheel,
    // the screenshot key and the line naming the model.
    std::string m_modelPath;      // the model's file, resolved; as named when it cannot be
    bool m_modelLoadFailed = false; // the start-up model could not be read (m_loadError says why)
    bool m_shotPending = false;   // F12: the next frame is saved
    std::string m_lastShot;       // the file of the last saved screenshot
    std::string m_notice;         // a passing status line, shown until m_noticeUntil
    bool m_noticeFailed = false;
    uint32_t m_noticeUntil = 0;
    // The model's bounding sphere where its world matrix puts it (a unit
    // model's when it has no triangles).
    void ModelSphere(NQVEC3& centre, float& radius) const;
    // Camera distance from `pivot`, along the current view, at which the
    // model's points project within halfWidth x halfHeight pixels of the
    // window's centre; HomeDistance: within a square of 90% of the clip
    // rectangle's smaller side.
    float FitDistance(const NQVEC3& pivot, float halfWidth, float halfHeight) const;
    float HomeDistance(const NQVEC3& pivot) const;
    template <typename F> void ForEachModelPoint(F visit) const;
    // Home and "Fit": the whole model inside the clip rectangle, seen from
    // the current direction, in either camera mode.
    void FitView();
    // A wheel turn of `notches` (positive away from the user): scrolls the
    // UI window under the pointer, else moves the camera.
    void OnWheel(float notches);
    void WheelScroll(nqUIWin* hover, float notches);
    void WheelCamera(float notches);
    // F12's file, saved from the back buffer at the end of the frame.
    void SaveShot();
    // The console while a shot is drawn: hidden here, shown again by the caller.
    nqUIWin* HideForShot();
    // A status line for a few seconds (green, or red when !ok), also logged.
    void Notice(bool ok, const char* format, ...);
    // "<base name>: <n> triangles" (or why there is no model).
    std::string ModelLine() const;
    void DrawViewLines();
    // After a load: the model's file for its line and the list's highlight.
    void SetModelPath(const char* name, bool loaded);
    // The model list highlights the model's file (none when not listed).
    void HighlightModel();
};

// Saves the back buffer as a PNG; null when saved, else why not.
const char* gSaveScreenshot(const char* file);
// The length unit of a model whose bounds have this diagonal: 1 from 1 to
// 3000 units across (and for no size), else the power of ten that makes it
// 10 to 100 units; `clamped` says the size lay beyond the units a float
// camera handles (1e-9 to 1e12) or was not a number.
float gModelUnit(double diagonal, bool* clamped);
extern gMain g_main;

// Message callback on the all-messages list: keys and dropped files.
void gOnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
