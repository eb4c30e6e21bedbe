// nqUIObject: the root class of every node of a UI tree: owning manager,
// parent, owned children (list order = drawing order, reverse = hit order),
// name, and the recursive operations all nodes share (block reading,
// saving, finding, routing, drawing children, z-order). nqUIWin
// (UIWin.h) is the one direct subclass and implements the abstract slots.
// nqUIWatch guards a node across calls that may delete it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/core/List.h"
#include "engine/core/Str.h"
#include "engine/platform/Platform.h"
#include "engine/platform/WinMsg.h"
#include "engine/ui/UICall.h"

class nqReader;
class nqUIMgr;

// A rectangle in screen pixels: left, top, right, bottom.
struct NQUIRECT
{
    float left = 0, top = 0, right = 0, bottom = 0;
};

// Float to int as the scripts and dumps write numbers: truncated, with
// NaN as 0 and values past the int range held at its ends (a plain cast of
// those is undefined).
inline int nqUIToInt(float f)
{
    if (!(f == f)) return 0;
    if (f >= 2147483520.0f) return 2147483647;
    if (f <= -2147483648.0f) return (-2147483647 - 1);
    return (int)f;
}
// A colour with its alpha byte replaced by alpha * 255, truncated.
inline uint32_t nqUIWithAlpha(uint32_t colour, float alpha)
{
    return (colour & 0x00FFFFFFu) | ((uint32_t)(uint8_t)nqUIToInt(alpha * 255.0f) << 24);
}

class nqUIObject
{
  public:
    nqUIMgr* m_mgr;                    // never changes
    nqUIDrawCall m_onDraw;             // invoked with this object at the start of Draw
    nqUIObject* m_parent = nullptr;    // null for the root
    nq::List<nqUIObject*> m_children;  // owned
    NQSTR m_name;                      // null text when unnamed
    uint32_t m_routeStamp = 0;         // last child walk that delivered a message here

    explicit nqUIObject(nqUIMgr* mgr);
    nqUIObject(const nqUIObject&) = delete;
    nqUIObject& operator=(const nqUIObject&) = delete;
    // Tells the manager to forget this object, leaves the parent (or the
    // manager's root slot), then deletes the children, the last first.
    virtual ~nqUIObject();

    virtual const char* GetTypeName() = 0;
    // The next block word of the reader; "Object", "Object[N]", "Clone" and
    // "Shader" are carried out here with this object as the parent. Null
    // at the end of the input.
    virtual char* NextCommand(nqReader& reader);
    // Applies one property; returns its code (0 unknown, -1 end of block,
    // -2 "Param"). Arguments come from the reader's current line.
    virtual int ParseProperty(const char* word, nqReader& reader) = 0;
    virtual void ParamBlock(const char* name, nqReader& reader) = 0;
    // A new object of the same class and state, children included; owned
    // by the caller.
    virtual nqUIObject* Clone() = 0;
    // Deletes the own children, then adds clones of the source's.
    virtual void CopyChildren(nqUIObject* source);
    virtual void AddChild(nqUIObject* object);
    virtual void AddChildUnique(nqUIObject* object);
    virtual void OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void ReadBlock(nqReader& reader) = 0;
    virtual void SaveProperties(FILE* file) = 0;
    // "Object <type>" { properties, children } in the script syntax.
    virtual void Save(FILE* file);
    virtual void Update(float seconds) = 0;
    // The draw record, then every visible child clipped to this object's
    // clip rectangle.
    virtual void Draw();
    // Depth-first, case-insensitive; this object first.
    virtual nqUIObject* Find(const char* name);
    virtual void BringToFront();
    virtual void MoveChildToEnd(nqUIObject* child);
    virtual void Refresh() = 0;
    virtual void LayoutChildren() = 0;
    virtual void SetArea(const NQUIRECT& area) = 0;
    virtual NQUIRECT GetParentClip() = 0;
    virtual NQUIRECT GetClipRect() = 0;
    virtual NQUIRECT GetClientRect() = 0;
    virtual int GetAlign() = 0;
    virtual float GetWidth() = 0;
    virtual float GetHeight() = 0;
    virtual bool IsVisible() = 0;
    virtual nqUIWin* FindFocusTarget(float x, float y) = 0;
    virtual nqUIWin* FindHoverTarget(float x, float y) = 0;
    virtual void ClearHitFlags() = 0;
    virtual void ClearFocusFlags() = 0;
    virtual void SetAlpha(float alpha) = 0;
    virtual void ScalePos(float sx, float sy) = 0;
    virtual void ScaleSize(float sx, float sy) = 0;
    virtual void ScaleRect(float sx, float sy) = 0;
    virtual void OnClose() = 0;
    // Clears every pointer this subtree keeps to `gone` (popups, owners).
    virtual void ForgetReferences(nqUIObject* gone);

    const char* GetName() const { return m_name.m_text; }
    void SetName(const char* name) { m_name.Set(name); }
    int ChildCount() const { return m_children.Num(); }
    nqUIObject* GetChild(int i) const { return (i >= 0 && i < m_children.Num()) ? m_children[i] : nullptr; }

  protected:
    // CopyChildren for widgets whose parts are children: the own parts
    // leave the list, every other child is deleted, clones of the source's
    // children (its parts excepted) are added, then the own parts again,
    // last and in order. Null parts are skipped.
    void CopyChildrenKeeping(nqUIObject* source, nqUIObject* const* own, nqUIObject* const* sourceParts, int parts);
    // Hands a message to every child once, in list order, even when a child
    // deletes, adds or reorders windows meanwhile. False when this object
    // itself was deleted on the way (the caller must return at once).
    bool RouteToChildren(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
    // Bumped by every change of a child list; lets the walk above notice.
    static uint32_t s_treeChanges;
    static uint32_t s_routeStamp;
};

// Watches an object across a call that may delete it: the manager clears
// every watch of an object when the object dies. Stack objects only; they
// unlink in reverse order of creation.
class nqUIWatch
{
  public:
    nqUIObject* m_object;
    nqUIMgr* m_mgr;
    nqUIWatch* m_next = nullptr;

    explicit nqUIWatch(nqUIObject* object);
    ~nqUIWatch();
    nqUIWatch(const nqUIWatch&) = delete;
    nqUIWatch& operator=(const nqUIWatch&) = delete;
    bool Alive() const { return m_object != nullptr; }
};
