// nqUIScroll: a scroll bar. A lowered panel holding a value between a
// minimum and a maximum, two arrow buttons that step it (repeating while
// held, on the UI timer), a thumb that shows it and can be dragged, and a
// value-changed record the owning widget follows. nqUIScrollW ("ScrollW")
// runs along x, nqUIScrollH ("ScrollH") along y. The arrows and the thumb
// are children owned through the child list.
#pragma once

#include "engine/ui/UIButton.h"

class nqUIScroll : public nqUIPanel
{
  public:
    enum : uint8_t { WF_TRACKING = 0x08 }; // state flags B: the thumb follows the pointer

    nqUIButton* m_arrow1 = nullptr; // steps down
    nqUIButton* m_arrow2 = nullptr; // steps up
    nqUIPanel* m_bar = nullptr;     // the thumb
    float m_repeat = 0;             // seconds an arrow has been held, in timer ticks
    float m_repeatDelay = 0.3f;
    float m_min = 0, m_max = 100, m_value = 0, m_step = 1;
    nqUICall m_onChange;            // invoked with the scroll bar after SetValue

    explicit nqUIScroll(nqUIMgr* mgr);

    // Abstract: reports itself as a panel.
    const char* GetTypeName() override { return "Panel"; }
    int ParseProperty(const char* word, nqReader& reader) override;
    void ParamBlock(const char* name, nqReader& reader) override;
    void Save(FILE* file) override;
    void SaveProperties(FILE* file) override;
    void OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;
    void ForgetReferences(nqUIObject* gone) override;

    virtual void CopyScrollFrom(nqUIScroll* source);
    virtual void CopyScrollChildren(nqUIScroll* source);
    virtual void SetMin(float value);
    virtual void SetMax(float value);
    // Only while enabled: clamps, places the thumb, invokes the record.
    virtual void SetValue(float value);
    // Stores all three as given.
    virtual void SetRange(float minimum, float maximum, float value);
    virtual void SetStep(float step) { m_step = step; }
    virtual float ValueAt(float x, float y) { return m_value; }
    virtual void StepDown() { SetValue(m_value - m_step); }
    virtual void StepUp() { SetValue(m_value + m_step); }

    bool IsTracking() const { return (m_flagsB & WF_TRACKING) != 0; }

  protected:
    // Axis 0 runs along x, 1 along y. The thumb sits between the arrows in
    // proportion to the value; with an empty range or no track left it
    // stays at the first arrow.
    void PlaceBarOn(int axis);
    float ValueOn(int axis, float x, float y);
    // The axis classes' arrows: align, mask image and its size.
    void SetupArrows(int axis);
    // Thumb dragging, after the repetition, for the axis classes.
    void TrackThumb(uint32_t message, WPARAM wParam, float x, float y);
    int m_axis = -1; // 0 along x, 1 along y; -1 for the abstract bar
};

class nqUIScrollW : public nqUIScroll
{
  public:
    explicit nqUIScrollW(nqUIMgr* mgr);

    const char* GetTypeName() override { return "ScrollW"; }
    nqUIObject* Clone() override;
    void Refresh() override;
    float ValueAt(float x, float y) override { return ValueOn(0, x, y); }

    virtual void CopyAxisScrollFrom(nqUIScrollW* source) { CopyScrollFrom(source); }
    virtual void PlaceBar() { PlaceBarOn(0); }
};

class nqUIScrollH : public nqUIScroll
{
  public:
    explicit nqUIScrollH(nqUIMgr* mgr);

    const char* GetTypeName() override { return "ScrollH"; }
    nqUIObject* Clone() override;
    void Refresh() override;
    float ValueAt(float x, float y) override { return ValueOn(1, x, y); }

    virtual void CopyAxisScrollFrom(nqUIScrollH* source) { CopyScrollFrom(source); }
    virtual void PlaceBar() { PlaceBarOn(1); }
};

// A white-where-set mask image packed once per manager under its name
// (rows from the top, one byte per pixel); later calls find it.
void nqUIEnsureMaskImage(nqUIMgr* mgr, const char* name, const uint8_t* bytes, int width, int height);

// Saves a widget whose parts are children: "Object <type>", "{", its
// properties, every child in order (each part as "Param <name>" and a
// block of its properties, the others as objects), "}". Null parts are
// skipped.
void nqUISaveWithParts(nqUIObject* object, FILE* file, nqUIObject* const* parts, const char* const* names, int count);
