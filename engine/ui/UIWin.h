// nqUIWin ("Win"): a window of the UI tree. A rectangle docked into the
// area its parent allots it, a border, a clip rectangle for its children,
// hit testing, hover, focus and click notifications, dragging and edge
// resizing, a hint text, a popup, enter/leave sounds and the transform
// values (rotation, anchor, scale, alpha) that the drawing widgets use.
// Draws nothing of its own: the root and plain containers are windows.
#pragma once

#include "engine/core/Math.h"
#include "engine/track/TrackTarget.h"
#include "engine/ui/UIObject.h"

// A window-relative anchor of an attached effect and its world position.
struct defPrtConnect
{
    float x = 0, y = 0;
    NQVEC3 position;
};

class nqUIWin;
class nqParticle;

// Lets track scripts animate a window: every window embeds one, so that
// the window classes keep a single base class.
class nqUIWinTrack : public nqTrackTarget
{
  public:
    nqUIWin* m_win;

    explicit nqUIWinTrack(nqUIWin* win) : m_win(win) {}
    void GetTrackState(defTrackState* state) const override;
    void SetRectWH(float left, float top, float width, float height) override;
    void SetPos(float left, float top) override;
    void SetWidth(float width) override;
    void SetHeight(float height) override;
    void SetVisible(bool visible) override;
    void SetImage(const char* name) override;
    void SetAlpha(float alpha) override;
    void FlipW() override;
    void FlipH() override;
    // The window turns in the screen plane: the first component, in degrees.
    void SetRotation(const NQVEC3& rotation) override;
    void SetScale(float x, float y) override;
    void SetColor(uint32_t colour) override;
};

class nqUIWin : public nqUIObject
{
  public:
    // State flags A.
    enum : uint8_t
    {
        WF_NOTIFY = 0x01,   // takes hover and right-click targeting
        WF_HIT = 0x02,      // the current mouse target
        WF_FOCUS = 0x04,    // can take focus
        WF_FOCUSED = 0x08,
        WF_VISIBLE = 0x10,
        WF_ENABLED = 0x20,
        WF_DRAG = 0x40,     // can be dragged
        WF_DRAGGING = 0x80,
    };
    // State flags B.
    enum : uint8_t
    {
        WF_AUTOSIZE = 0x01,
        WF_RESIZE = 0x02,   // edges can be dragged
        WF_RESIZING = 0x04,
        WF_KEEPINSIDE = 0x10,
    };
    enum : uint8_t
    {
        ALIGN_NONE = 0, ALIGN_TOP, ALIGN_LEFT, ALIGN_RIGHT, ALIGN_BOTTOM, ALIGN_CLIENT, ALIGN_CENTER,
    };
    enum : uint32_t { EDGE_LEFT = 1, EDGE_TOP = 2, EDGE_RIGHT = 4, EDGE_BOTTOM = 8 };

    typedef bool (*HitTestFunc)(nqUIWin* window, float x, float y);

    uint8_t m_flags = 0x31;     // WF_NOTIFY | WF_VISIBLE | WF_ENABLED
    uint8_t m_flagsB = 0;
    float m_dragOffset[2] = {0, 0};
    uint32_t m_resizeEdges = 0;
    HitTestFunc m_hitTest;      // ContainsPoint unless replaced
    nqUICall m_onClick, m_onDBClick, m_onClose, m_onHover, m_onMouseEnter, m_onMouseLeave;
    nqUICall m_onPopup;         // invoked with the popup owner
    nqUICall m_onMouseDown, m_onFocusLost;
    uint16_t m_borderWidth = 1;
    uint8_t m_align = ALIGN_NONE;
    float m_width = 0, m_height = 0;
    NQUIRECT m_rect;            // relative to the allotted area
    NQUIRECT m_client;          // absolute: the window rectangle inset by the border
    NQUIRECT m_window;          // absolute; holds the allotted area before the layout
    NQUIRECT m_layout;          // absolute: client part not yet taken by docked children
    NQUIRECT m_clip;            // absolute
    float m_step[2] = {0, 0};   // row step "+X" "+Y"
    NQSTR m_hint;
    nqUIWin* m_popup = nullptr;
    nqUIWin* m_popupOwner = nullptr;
    float m_alpha = 1;
    float m_rotation = 0;       // degrees
    float m_anchor[2] = {0.5f, 0.5f};
    float m_scale[2] = {1, 1};
    NQSTR m_soundEnter, m_soundLeave;
    nq::List<nqParticle*> m_particles;  // attached effects, owned
    nq::List<defPrtConnect> m_connects; // one per attached effect, same index
    nqUIWinTrack m_track;       // what track scripts bind to

    explicit nqUIWin(nqUIMgr* mgr);
    ~nqUIWin() override;

    // ---- nqUIObject slots
    const char* GetTypeName() override { return "Win"; }
    int ParseProperty(const char* word, nqReader& reader) override;
    void ParamBlock(const char* name, nqReader& reader) override;
    nqUIObject* Clone() override;
    void OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;
    void ReadBlock(nqReader& reader) override;
    void SaveProperties(FILE* file) override;
    void Update(float seconds) override;
    void Draw() override;
    void Refresh() override;
    void LayoutChildren() override;
    void SetArea(const NQUIRECT& area) override { m_window = area; }
    NQUIRECT GetParentClip() override;
    NQUIRECT GetClipRect() override { return m_clip; }
    NQUIRECT GetClientRect() override { return m_client; }
    int GetAlign() override { return m_align; }
    float GetWidth() override { return m_width; }
    float GetHeight() override { return m_height; }
    bool IsVisible() override { return (m_flags & WF_VISIBLE) != 0; }
    nqUIWin* FindFocusTarget(float x, float y) override;
    nqUIWin* FindHoverTarget(float x, float y) override;
    void ClearHitFlags() override;
    void ClearFocusFlags() override;
    void SetAlpha(float alpha) override;
    void ScalePos(float sx, float sy) override;
    void ScaleSize(float sx, float sy) override;
    void ScaleRect(float sx, float sy) override;
    void OnClose() override;
    void ForgetReferences(nqUIObject* gone) override;

    // ---- geometry
    virtual void Dock(float width, float height, int align);
    virtual NQUIRECT GetParentArea();
    virtual NQUIRECT GetLayoutRect() { return m_layout; }
    virtual NQUIRECT GetWindowRect() { return m_window; }
    virtual NQUIRECT GetRect() { return m_rect; }
    virtual void ComputeRects();
    virtual void SetPos(float x, float y);
    virtual void SetAlign(int align);
    virtual void SetRectWH(float x, float y, float w, float h);
    virtual void SetRect(const NQUIRECT& rect);
    virtual void SetWidth(float w);
    virtual void SetHeight(float h);
    virtual void SetTop(float y);
    virtual void SetLeft(float x);
    virtual bool HitTest(float x, float y) { return m_hitTest(this, x, y); }
    // Visible, and the point inside the client rectangle (edges included).
    virtual bool ContainsPoint(float x, float y);

    // ---- state
    bool IsFocused() const { return (m_flags & WF_FOCUSED) != 0; }
    bool IsHit() const { return (m_flags & WF_HIT) != 0; }
    bool IsEnabled() const { return (m_flags & WF_ENABLED) != 0; }
    bool IsDragging() const { return (m_flags & WF_DRAGGING) != 0; }
    bool IsResizing() const { return (m_flagsB & WF_RESIZING) != 0; }
    bool IsAutosize() const { return (m_flagsB & WF_AUTOSIZE) != 0; }
    bool IsResize() const { return (m_flagsB & WF_RESIZE) != 0; }
    const char* GetHint() const { return m_hint.m_text; }
    const float* GetStep() const { return m_step; }
    uint16_t GetBorderWidth() const { return m_borderWidth; }
    virtual uint32_t GetColor() { return 0xFFFFFFFF; }
    void SetVisible(bool on) { SetFlag(m_flags, WF_VISIBLE, on); }
    void SetEnabled(bool on) { SetFlag(m_flags, WF_ENABLED, on); }
    virtual void SetFocused(bool on) { SetFlag(m_flags, WF_FOCUSED, on); }
    void SetDrag(bool on) { SetFlag(m_flags, WF_DRAG, on); }
    void SetFocusable(bool on) { SetFlag(m_flags, WF_FOCUS, on); }
    void SetHit(bool on) { SetFlag(m_flags, WF_HIT, on); }
    void SetNotify(bool on) { SetFlag(m_flags, WF_NOTIFY, on); }
    void SetAutosize(bool on) { SetFlag(m_flagsB, WF_AUTOSIZE, on); }
    void SetResize(bool on) { SetFlag(m_flagsB, WF_RESIZE, on); }
    void SetKeepInside(bool on) { SetFlag(m_flagsB, WF_KEEPINSIDE, on); }
    void SetBorderWidth(int width) { m_borderWidth = (uint16_t)width; }
    void SetHint(const char* hint) { m_hint.Set(hint); }
    // Edit boxes: typed text goes to this window while it has the focus.
    virtual bool TakesText() { return false; }
    virtual int SetImage(const char* name) { return 0; }
    virtual void SetColor(uint32_t colour) {}
    virtual void FlipW() {}
    virtual void FlipH() {}

    // ---- notifications (each may delete this window; callers re-check)
    virtual void OnHover();
    virtual void OnClick();
    virtual void OnDBClick();
    virtual void OnMouseEnter();
    virtual void OnMouseLeave();

    // ---- cloning, effects, transforms
    virtual void CopyFrom(nqUIWin* source);
    // Loads a particle file through the manager's textures and attaches it
    // at (x, y) of the window, switched on: reset, started and looping (a
    // file holds no loop bit, and a window effect runs as long as its
    // window). Null (nothing attached) when the file cannot be loaded.
    virtual nqParticle* AddParticle(float x, float y, const char* file);
    // The drawn quad: top-left, top-right, bottom-right, bottom-left.
    virtual void ComputeQuad(NQVEC3 corners[4]);
    virtual void PlaceParticlesOnQuad(const NQVEC3 corners[4], const float xAxis[2], const float yAxis[2]);
    virtual void PlaceParticles();
    // PlaceParticles, then every effect is handed its connection's
    // position again (appending may have moved the list).
    virtual void RefreshParticles();

    // ---- dragging and resizing
    virtual void BeginDrag(float x, float y);
    virtual void EndDrag() { m_flags &= (uint8_t)~WF_DRAGGING; }
    virtual void DragTo(float x, float y);
    virtual void BeginResize(float x, float y);
    virtual void ResizeTo(float x, float y);
    virtual void EndResize();

    static bool DefaultHitTest(nqUIWin* window, float x, float y) { return window->ContainsPoint(x, y); }
    // Align words of the scripts; unknown words give 0.
    static int AlignFromWord(const char* word);
    static const char* AlignWord(int align);

  protected:
    static void SetFlag(uint8_t& flags, uint8_t bit, bool on)
    {
        if (on) flags |= bit;
        else flags &= (uint8_t)~bit;
    }
    // Layout of the parent (which refreshes every sibling), then our own.
    void RelayoutWithParent();
};

// Shared helpers of the property readers.
namespace nqUIScript
{
// Next word of the line as a boolean; a missing word sets nqParseError.
bool ReadBool(nqReader& reader);
// Everything after the separator that ended the property word, up to the
// end of the line (spaces included); null (and nqParseError) when empty.
const char* RestOfLine(nqReader& reader);
// Logs "%s Line %d Error!" with the script name and line when the parse
// error flag is set, then clears it.
void CheckError(nqReader& reader);
// Property words of a widget and their codes.
struct defWordCode
{
    const char* word;
    int code;
};
// The code of a word (case ignored), 0 when it is not in the table.
int WordCode(const defWordCode* words, int count, const char* word);
template <int N> int WordCode(const defWordCode (&words)[N], const char* word)
{
    return WordCode(words, N, word);
}
// The rest of the line as a text: leading double quotes skipped, up to
// the next double quote; cut to fit the buffer. Empty when missing.
void ReadQuoted(nqReader& reader, char* buffer, int size);
} // namespace nqUIScript
