// nqUIMgr: owns one UI tree and what its widgets share: root and hint,
// popup / focus / hover / modal bookkeeping, scripted events, track groups,
// widget images, the application callback records and deferred closing.
// Reads the tree from a ".ui" script and writes it back in the same syntax;
// script errors are logged and reading goes on with the next line. Every
// window message reaches OnMessage through the manager list.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "engine/core/Math.h"
#include "engine/image/Texture.h"
#include "engine/material/ShaderMgr.h"
#include "engine/track/TrackScriptMgr.h"
#include "engine/ui/UIEvent.h"
#include "engine/ui/UIWin.h"

class nqUIPanel;
class nqShader;

// The window timer shared by every manager: blinks carets, repeats arrows.
enum : uintptr_t { NQ_UI_TIMER_ID = 0xFBAB0001 };

// Called with an image name and 0 before every image load.
typedef void (*nqUIImageHook)(const char* name, float progress);

// Use:
//   nqUIMgr* ui = new nqUIMgr();  // registers ManagerListProc on g_msgMgr.m_all
//   ui->Init(); ui->LoadUI("main.ui");
//   ui->m_onClick.Bind<App, &App::OnCommand>(app);  // or Set(target, function)
//   every frame: ui->Update(seconds); ... ui->Draw();
class nqUIMgr
{
  public:
    enum : uint8_t
    {
        OPT_IN_MESSAGE = 0x01,  // inside OnMessage (re-entry guard)
        OPT_REPAINT = 0x02,     // windows post WM_PAINT after every layout
        OPT_POPUP_PRESS = 0x04, // the current press opened a popup
        OPT_RAW_IMAGES = 0x08,  // LoadImage bypasses the shader lookup
        OPT_FONTS = 0x10,       // "LoadFont" and "CreateFont" are carried out
        OPT_NO_TRACKS = 0x20,   // "LoadTrack", "PlayTrack", "TrackGroup" ignored
        OPT_NO_MUSIC = 0x40,    // "PlayMusic" ignored
        OPT_NO_HINT = 0x80,     // the hint panel never shows
    };

    nqUIPanel* m_hint = nullptr;        // "<HINT>", a child of the root
    nqUIWin* m_popup = nullptr;
    nqUIWin* m_focus = nullptr;
    nqUIWin* m_pendingFocus = nullptr;  // applied after the current message
    nqUIWin* m_hover = nullptr;
    nqUIWin* m_modal = nullptr;         // when set, messages go to its subtree
    nqUIWin* m_root = nullptr;          // owned, "Root"
    nqTexture m_textures;               // widget images, packed into atlases
    nqShaderMgr m_shaders;              // shaders of the "Shader" scripts
    nq::List<NQSTR> m_shaderFiles;      // top-level "Shader" files, for Save
    uint8_t m_options = 0;
    nq::List<nqUIObject*> m_pendingClose;
    uint16_t m_defaultBorderWidth = 1;
    float m_defaultTextSpace[2] = {0, 0};
    float m_rootOrigin[2] = {0, 0};
    nqTrackScriptMgr m_tracks;
    nqUIEventMgr m_events;
    nqUIImageHook m_imageHook = nullptr;
    nqUICreateCall m_onCreate;          // (object, script line - 1)
    nqUICall m_onHover;
    nqUICall m_onClick;                 // the application's command handler
    nqUICall m_onDBClick;
    nqUICall m_onMouseEnter;
    nqUICall m_onMouseLeave;
    // UI camera for effects attached to windows.
    NQMATRIX m_camProjection, m_camView, m_camInvView;
    float m_camFov, m_camTanHalfFov, m_camAspect;
    nqUIWatch* m_watches = nullptr;     // live nqUIWatch records, newest first
    int m_objectCount = 0;              // live objects made for this manager
    int m_readDepth = 0;                // object blocks being read, nested
    int m_layoutHold = 0;               // > 0 while a script is read: layout waits
    // Objects the limits refused while the script in hand is read: the
    // first is logged, the rest are counted into one line at its end.
    int m_limitRefusals = 0;

    // Scripts cannot grow a tree past these: a row count or a chain of
    // clones from bad data would otherwise exhaust memory or stall every
    // frame, and nesting would exhaust the stack of the recursive readers
    // and walkers. A command that would pass one is refused whole ("UI
    // limit: ..."), its block skipped. Every object costs each frame some
    // 25 to 75 microseconds of drawing (buttons with text and a hint, Mesa's
    // software renderer; bench_ui's per_object figure): 2,000 objects keep
    // a frame near 50 ms, still interactive.
    enum : int { MAX_OBJECTS = 2000, MAX_DEPTH = 64 };
    int m_maxObjects = MAX_OBJECTS;     // the total this manager allows

    nqUIMgr();
    nqUIMgr(const nqUIMgr&) = delete;
    nqUIMgr& operator=(const nqUIMgr&) = delete;
    virtual ~nqUIMgr();

    // Creates the root and the hint panel when missing.
    virtual void Init();
    // Per-frame animation of the tree and the tracks.
    virtual void Update(float seconds);
    // Reads a UI script into the tree (calls Init first).
    virtual void Load(nqReader& reader);
    // Writes the shader files and every child of the root but the hint.
    virtual void Save(FILE* file);
    // Closes and deletes the whole tree.
    virtual void Clear();
    // Routes one window message into the tree; drops re-entrant messages.
    virtual void OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
    // Clears every reference the manager keeps to the window (modal, root,
    // focus, pending focus, hover, hint, popup, pending close entry,
    // watches, popups of other windows). Every UI object's destructor calls it.
    virtual void ForgetWindow(nqUIObject* window);
    // Forgets the window now; closes and deletes it after the current message.
    virtual void CloseWindow(nqUIObject* window);
    virtual void Draw();
    virtual void SetFocus(nqUIWin* window);
    virtual nqUIObject* FindObject(const char* name);
    // Null closes the popup.
    virtual void ShowPopup(nqUIWin* window, float x, float y);
    virtual void SetModal(nqUIWin* window) { m_modal = window; }
    virtual NQVEC3 ScreenToWorld(float x, float y);
    virtual void AddObject(nqUIObject* object);
    // The named image as a texture; rect receives u0, v0, u1, v1. 0 when
    // it cannot be loaded.
    virtual int LoadImage(const char* name, float* rect, nqShader** shader);
    virtual int LoadImage(const char* name, nqShader** shader);
    // A white-where-set mask made from width x height bytes (pixel i is
    // opaque white when byte i is not 0), packed under the name.
    virtual int CreateMaskImage(const char* name, float* rect, const uint8_t* bytes, int width, int height);
    // Widgets asking for the name get their image from the source (the
    // texture manager's RegisterImageSource).
    virtual void RegisterImageSource(const char* name, nqImageSource source);
    virtual void ScalePos(float sx, float sy);
    virtual void ScaleSize(float sx, float sy);
    virtual void ScaleRect(float sx, float sy);

    // ---- track services
    virtual void AddTrackGroup(nqTrackScriptGroup* group);
    virtual bool LoadTrack(const char* file);
    virtual void BindTrackGroup(nqTrackScriptGroup* group);
    virtual void BindAllTrackGroups();
    virtual void RunTracks(float seconds);
    virtual void PlayTrack(nqTrackScriptGroup* group, int argument);
    virtual void PlayTrack(const char* name, int argument);
    virtual void StopGroup(nqTrackScriptGroup* group);
    virtual void StopTrack(const char* name);
    virtual nqTrackScriptGroup* FindGroup(const char* name);
    virtual void DeleteGroup(const char* name);

    // "CropImage" block: cuts images to their opaque pixels and writes an
    // "Object Ani" script for them.
    virtual void CropImage(nqReader& reader);

    // A new widget of a registered type, owned by the caller; null (and
    // "UI.Create(%s) failed!") for an unknown type.
    nqUIObject* Create(const char* type);
    // Opens a script file through the file-open hook and loads it.
    bool LoadUI(const char* file);
    // One line per window of the tree, depth-first:
    //   <name> <type> <left> <top> <right> <bottom> <visible 0|1>
    // in absolute pixels; unnamed windows print "-".
    void DumpTree(FILE* out);

    // Handler registered on the message manager's all-messages list: every
    // live manager's OnMessage, in creation order.
    static void ManagerListProc(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
    static int ManagerCount();

    // Reads one "Object" / "Object[N]" / "Clone" / "Shader" command with
    // `parent` as the parent (the root at top level). True when the word
    // was one of them.
    bool ReadObjectCommand(const char* word, nqReader& reader, nqUIObject* parent, bool topLevel);

    // Typed text runs while the focused window takes text and it and its
    // ancestors are visible; called after every message and frame.
    void UpdateTextInput();
    bool TextFocused();
    // A window of the tree is being dragged or resized by a held press.
    bool DragUnderWay() const;
    // Sets the device's clip rectangle unless it is already the current one:
    // siblings share their parent's clip, and every change of the clip
    // planes costs the driver a state change.
    void SetClip(const NQUIRECT& clip);
    // For drawing that changes the clip planes on its own (attached
    // effects switch them off): the next SetClip sets them again.
    void InvalidateClip() { m_deviceClipSet = false; }
    // True while a script is being read: windows then leave their layout
    // to the one pass that ends the reading.
    bool LayoutHeld() const { return m_layoutHold > 0; }
    // The hover window becomes the one under a wheel message's point (its
    // lParam, in screen coordinates): the wheel acts on what is under the
    // pointer then, even when no motion came since that window appeared.
    void HoverAtWheel(LPARAM lParam);

    // ---- hooks into the texture manager, shader scripts and fonts
    void BeginImageBatch();
    void EndImageBatch();
    void SetPackImageSize(int size);
    void LoadPackScript(const char* file);
    void LoadShaderFile(const char* file);
    void LoadFontFile(const char* file);
    // ---- hooks into the track scripts and media
    void ReadTrackGroup(nqReader& reader);
    void ForgetTrackTarget(nqUIObject* window);
    void ClearTracks();
    void PlayMusic(const char* file, bool loop);

  private:
    // True when `objects` more objects may be made at the current nesting;
    // otherwise logs why (once, naming the command) and skips the block.
    bool WithinLimits(long long objects, const char* command, nqReader& reader);
    void LimitRefused(const char* why);
    NQUIRECT m_deviceClip;              // last clip rectangle set during Draw
    bool m_textInput = false;           // this manager started text input
    bool m_deviceClipSet = false;
    void BuildCamera();
    void RouteHover(float x, float y);
    void PlaceHint(float x, float y);
};

// Opens the file and feeds it to the manager; false only when the file
// cannot be opened ("LoadUI(%s) file not found!").
bool LoadUI(const char* file, nqUIMgr* mgr);
// Plays a UI sound once at full volume; nothing for a null name.
void nqUIPlaySound(const char* file);
