// nqUIScroll, nqUIScrollW, nqUIScrollH: value limits, arrow stepping and
// repetition on the UI timer, thumb placement and dragging, the property
// words and "Param Arrow1/Arrow2/Bar" blocks, saving and cloning. The arrow
// pictures are mask images made by the manager on first use.
#include "engine/ui/UIScroll.h"

#include <cstring>
#include <strings.h>

#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/ui/UIMgr.h"

namespace
{
// Codes 1 to 4 are handled by ParseProperty below, "}" yields -1, and code 0 (a word not in this
// table) is passed on to the panel's parser.
const nqUIScript::defWordCode k_scrollWords[] = {{"Min", 1}, {"Max", 2}, {"Value", 3}, {"ChangeValue", 4}, {"}", -1}};

// The arrow masks: a triangle pointing along the arrow's direction.
struct defArrowMask
{
    // One byte per pixel, 8 pixels to a row: right and left are 8 by 8, up and down are 8 wide by
    // 4 high, and a set pixel holds 1.
    uint8_t right[64], left[64], up[32], down[32];
    defArrowMask()
    {
        // All four masks start fully clear, so only the pixels set below are drawn.
        memset(this, 0, sizeof(*this));
        for (int k = 0; k < 4; k++)
        {
            // Column 2 + k of the right arrow holds rows k .. 6 - k; the
            // left arrow mirrors it around the middle of the 8 columns.
            for (int row = k; row <= 6 - k; row++)
            {
                // With k = 0, column 2 gets rows 0 to 6; with k = 3, column 5 gets only row 3. The
                // column narrows to a tip at column 5, so the triangle points right.
                right[row * 8 + 2 + k] = 1;
                left[row * 8 + 5 - k] = 1;
            }
            // Row k of the up arrow holds columns 3 - k .. 3 + k.
            for (int col = 3 - k; col <= 3 + k; col++)
            {
                // With k = 0, row 0 gets only column 3, the tip; with k = 3, row 3 gets columns 0
                // to 6. Down fills row 3 - k instead, so its tip is on the last row.
                up[k * 8 + col] = 1;
                down[(3 - k) * 8 + col] = 1;
            }
        }
    }
};

// Fits the button click callback's shape. The void pointer is the scroll given to m_onClick.Set in
// the constructor.
void StepDownThunk(void* scroll, nqUIWin*)
{
    static_cast<nqUIScroll*>(scroll)->StepDown();
}

void StepUpThunk(void* scroll, nqUIWin*)
{
    static_cast<nqUIScroll*>(scroll)->StepUp();
}

// NaN fails f == f, and an infinity gives NaN for f - f, so only finite values pass.
bool Finite(float f)
{
    return f == f && f - f == 0;
}
} // namespace

// The mask image is created once per name: a name already in the sub-image table is left as it is.
// The rectangle filled by CreateMaskImage is not kept.
void nqUIEnsureMaskImage(nqUIMgr* mgr, const char* name, const uint8_t* bytes, int width, int height)
{
    if (!mgr || !name) return;
    int index = 0;
    if (mgr->m_textures.m_subImages.Lookup(name, &index)) return;
    float rect[4];
    mgr->CreateMaskImage(name, rect, bytes, width, height);
}

// Children found in parts are written as "Param <name>" blocks holding only their properties,
// matching what ParamBlock reads back. All other children are saved whole by their own Save.
void nqUISaveWithParts(nqUIObject* object, FILE* file, nqUIObject* const* parts, const char* const* names, int count)
{
    if (!file) return;
    fprintf(file, "Object %s\r\n{\r\n", object->GetTypeName());
    object->SaveProperties(file);
    for (int i = 0; i < object->ChildCount(); i++)
    {
        nqUIObject* child = object->GetChild(i);
        int k = 0;
        // Null entries never match, so a part already forgotten through ForgetReferences is saved
        // as an ordinary child.
        while (k < count && (!parts[k] || parts[k] != child))
            k++;
        if (k == count)
        {
            child->Save(file);
            continue;
        }
        fprintf(file, "Param %s\r\n{\r\n", names[k]);
        child->SaveProperties(file);
        fprintf(file, "}\r\n");
    }
    fprintf(file, "}\r\n");
}

// ---- nqUIScroll --------------------------------------------------------------------

nqUIScroll::nqUIScroll(nqUIMgr* mgr) : nqUIPanel(mgr)
{
    m_bevel = BEVEL_LOWER;
    // The arrows start at the origin. SetupArrows gives them their alignment, and PlaceBarOn
    // positions the bar.
    m_arrow1 = new nqUIButton(mgr);
    m_arrow1->SetRectWH(0, 0, 16, 16);
    // The first arrow steps down and the second steps up, both through the thunks above.
    m_arrow1->m_onClick.Set(this, &StepDownThunk);
    m_arrow2 = new nqUIButton(mgr);
    m_arrow2->SetRectWH(0, 0, 16, 16);
    m_arrow2->m_onClick.Set(this, &StepUpThunk);
    m_bar = new nqUIPanel(mgr);
    m_bar->SetNotify(false);
    m_bar->SetRectWH(20, 0, 16, 16);
    m_bar->m_bevel = BEVEL_RAISE;
    AddChild(m_arrow1);
    AddChild(m_arrow2);
    // Children are kept in the order arrow1, arrow2, bar, which is also the order Save writes
    // them.
    AddChild(m_bar);
}

void nqUIScroll::SetupArrows(int axis)
{
    m_axis = axis;
    // The static local is built once and shared by every scroll.
    static const defArrowMask k_masks;
    const char* names[2] = {axis ? "IMG_UP" : "IMG_LEFT", axis ? "IMG_DOWN" : "IMG_RIGHT"};
    const uint8_t* masks[2] = {axis ? k_masks.up : k_masks.left, axis ? k_masks.down : k_masks.right};
    // Horizontal arrows use the 8 by 8 masks and vertical arrows the 8 by 4 masks.
    const int h = axis ? 4 : 8;
    nqUIButton* arrows[2] = {m_arrow1, m_arrow2};
    for (int i = 0; i < 2; i++)
    {
        nqUIEnsureMaskImage(m_mgr, names[i], masks[i], 8, h);
        nqUIButton* a = arrows[i];
        // Axis 0 puts arrow1 on the left and arrow2 on the right; axis 1 puts them at the top and
        // bottom.
        a->m_align = (uint8_t)(axis ? (i ? ALIGN_BOTTOM : ALIGN_TOP) : (i ? ALIGN_RIGHT : ALIGN_LEFT));
        a->SetImage(names[i]);
        a->m_panelFlags |= PF_DRAWBORDER;
        a->SetColor(0xFF000000u);
        a->SetBorderWidth(1);
        a->SetImageWH(8, h);
        a->SetImageAlign(ALIGN_CENTER, ALIGN_CENTER);
        a->m_style = nqUIButton::STYLE_NORMAL;
    }
    // Runs after the arrows are set up, so the bar is placed against their new rectangles.
    Refresh();
}

int nqUIScroll::ParseProperty(const char* word, nqReader& reader)
{
    int code = nqUIScript::WordCode(k_scrollWords, word);
    switch (code)
    {
    case 0:
        return nqUIPanel::ParseProperty(word, reader);
    case 1: // Min <real>
        SetMin(ParseFloat(reader.NextWord()));
        break;
    case 2: // Max <real>
        SetMax(ParseFloat(reader.NextWord()));
        break;
    case 3: // Value <real>
        SetValue(ParseFloat(reader.NextWord()));
        break;
    case 4: // ChangeValue <real>: the arrows' step
        SetStep(ParseFloat(reader.NextWord()));
        break;
    default:
        break;
    }
    return code;
}

void nqUIScroll::ParamBlock(const char* name, nqReader& reader)
{
    // Param Arrow1 | Arrow2 | Bar { properties of that part }
    nqUIObject* part = nullptr;
    // Part names match without regard to case; any other name goes to the panel's ParamBlock.
    if (name && strcasecmp(name, "Arrow1") == 0) part = m_arrow1;
    else if (name && strcasecmp(name, "Arrow2") == 0) part = m_arrow2;
    else if (name && strcasecmp(name, "Bar") == 0) part = m_bar;
    if (part) part->ReadBlock(reader);
    else nqUIPanel::ParamBlock(name, reader);
}

void nqUIScroll::SaveProperties(FILE* file)
{
    nqUIPanel::SaveProperties(file);
    // Only values that differ from 0, 100, 0 and 1 are written, each with two decimals, so a step
    // of 0.001 is saved as 0.00.
    if (m_min != 0) fprintf(file, "\tMin %3.2f\r\n", m_min);
    if (m_max != 100) fprintf(file, "\tMax %3.2f\r\n", m_max);
    if (m_value != 0) fprintf(file, "\tValue %3.2f\r\n", m_value);
    if (m_step != 1) fprintf(file, "\tChangeValue %3.2f\r\n", m_step);
}

void nqUIScroll::Save(FILE* file)
{
    nqUIObject* parts[3] = {m_arrow1, m_arrow2, m_bar};
    static const char* const k_names[3] = {"Arrow1", "Arrow2", "Bar"};
    nqUISaveWithParts(this, file, parts, k_names, 3);
}

void nqUIScroll::CopyScrollFrom(nqUIScroll* source)
{
    // A null source, or copying onto itself, changes nothing.
    if (!source || source == this) return;
    CopyPanelFrom(source);
    if (m_arrow1 && source->m_arrow1) m_arrow1->CopyButtonFrom(source->m_arrow1);
    if (m_arrow2 && source->m_arrow2) m_arrow2->CopyButtonFrom(source->m_arrow2);
    if (m_bar && source->m_bar) m_bar->CopyPanelFrom(source->m_bar);
    // All three at once: one by one, a source range beyond ours would be
    // limited by our old ends on the way.
    m_step = source->m_step;
    // SetRange takes all three values unclamped.
    SetRange(source->m_min, source->m_max, source->m_value);
}

void nqUIScroll::CopyScrollChildren(nqUIScroll* source)
{
    // These paired lists tell CopyChildrenKeeping which child matches which. A null source gives
    // three null entries.
    nqUIObject* own[3] = {m_arrow1, m_arrow2, m_bar};
    nqUIObject* theirs[3] = {source ? source->m_arrow1 : nullptr, source ? source->m_arrow2 : nullptr,
                             source ? source->m_bar : nullptr};
    CopyChildrenKeeping(source, own, theirs, 3);
}

void nqUIScroll::ForgetReferences(nqUIObject* gone)
{
    // Once a part is nulled here, the null checks in PlaceBarOn, ValueOn, OnMessage and
    // CopyScrollFrom skip it.
    if (gone == m_arrow1) m_arrow1 = nullptr;
    if (gone == m_arrow2) m_arrow2 = nullptr;
    if (gone == m_bar) m_bar = nullptr;
    nqUIPanel::ForgetReferences(gone);
}

// ---- values ------------------------------------------------------------------------------

void nqUIScroll::SetMin(float value)
{
    m_min = value;
    // A minimum at or above the maximum becomes max - step. For example, with max 100 and step 1,
    // SetMin(150) gives 99. The value is then raised to the minimum if it lies below it.
    if (value >= m_max) m_min = m_max - m_step;
    if (m_min > m_value) m_value = m_min;
    Refresh();
}

void nqUIScroll::SetMax(float value)
{
    m_max = value;
    // A maximum at or below the minimum becomes equal to it, so the range can be zero.
    if (value <= m_min) m_max = m_min;
    if (m_max < m_value) m_value = m_max;
    Refresh();
}

void nqUIScroll::SetValue(float value)
{
    // A disabled scroll ignores every new value, including a Value word read by ParseProperty.
    if (!IsEnabled()) return;
    if (value < m_min) value = m_min;
    if (value > m_max) value = m_max;
    m_value = value;
    // m_onChange fires only if the scroll still exists after Refresh, and it fires even when the
    // value did not change.
    nqUIWatch self(this);
    Refresh();
    if (self.Alive()) m_onChange.Invoke(this);
}

void nqUIScroll::SetRange(float minimum, float maximum, float value)
{
    m_min = minimum;
    m_max = maximum;
    m_value = value;
    Refresh();
}

// ---- geometry ----------------------------------------------------------------------------

void nqUIScroll::PlaceBarOn(int axis)
{
    if (!m_bar || !m_arrow1 || !m_arrow2) return;
    const NQUIRECT& c = m_client;
    NQUIRECT r1 = m_arrow1->GetWindowRect(), r2 = m_arrow2->GetWindowRect();
    float a = axis ? r1.bottom : r1.right;
    float b = axis ? r2.top : r2.left;
    float size = axis ? m_bar->GetHeight() : m_bar->GetWidth();
    // The track is the gap between the arrows minus the thumb's length. For example, arrows ending
    // at 16 and starting at 116 with a 16-pixel thumb give a track of 84. With a range of 0 to 100
    // and a value of 50, f is 0.5, so at is 16 + 42 = 58.
    float track = b - a - size;
    float range = m_max - m_min;
    float at = a;
    // A track of zero or less, a zero or non-finite range, or a non-finite fraction leaves the
    // thumb at the first arrow.
    if (track > 0 && range != 0 && Finite(range))
    {
        float f = (m_value - m_min) / range;
        if (Finite(f)) at = a + track * f;
    }
    // The thumb's cross size follows the bar's.
    if (axis)
    {
        m_bar->m_width = c.right - c.left;
        // The position is given relative to the client area, hence the subtraction of c.top or
        // c.left.
        m_bar->SetPos(0, at - c.top);
    }
    else
    {
        m_bar->m_height = c.bottom - c.top;
        m_bar->SetPos(at - c.left, 0);
    }
}

float nqUIScroll::ValueOn(int axis, float x, float y)
{
    if (!m_arrow1 || !m_arrow2) return m_min;
    NQUIRECT r1 = m_arrow1->GetWindowRect(), r2 = m_arrow2->GetWindowRect();
    float a = axis ? r1.bottom : r1.right;
    float b = axis ? r2.top : r2.left;
    float p = axis ? y : x;
    // The pointer maps over the whole span between the arrows, clamped at both ends. For example,
    // with a at 16, b at 116 and x at 66, the result is min + range * 50 / 100. An empty or
    // reversed span returns the minimum.
    if (b <= a) return m_min;
    if (p < a) p = a;
    if (p > b) p = b;
    return m_min + (m_max - m_min) * (p - a) / (b - a);
}

// ---- input -------------------------------------------------------------------------------

void nqUIScroll::OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // A hidden scroll ignores every message.
    if (!IsVisible()) return;
    nqUIWatch self(this);
    nqUIPanel::OnMessage(hwnd, message, wParam, lParam);
    // The panel's handler may destroy this scroll, so nothing more is done if it did.
    if (!self.Alive()) return;
    // Thumb dragging only runs once an axis has been set to a non-negative value.
    if (m_axis >= 0) TrackThumb(message, wParam, PointerX(lParam), PointerY(lParam));
    if (message != WM_TIMER || wParam != NQ_UI_TIMER_ID) return;
    // Held arrows repeat once the delay has run out, every tick after it.
    nqUIButton* held = (m_arrow1 && m_arrow1->IsPressed()) ? m_arrow1 : (m_arrow2 && m_arrow2->IsPressed()) ? m_arrow2 : nullptr;
    if (!held)
    {
        // Releasing both arrows resets the repeat count.
        if (m_repeat > 0) m_repeat = 0;
        return;
    }
    // Each timer tick adds 0.1 until m_repeatDelay is reached; after that, every tick steps once.
    if (m_repeat < m_repeatDelay)
        m_repeat += 0.1f;
    else if (held == m_arrow1)
        StepDown();
    else
        StepUp();
}

void nqUIScroll::TrackThumb(uint32_t message, WPARAM wParam, float x, float y)
{
    switch (message)
    {
    case WM_LBUTTONDOWN:
        // Over the thumb or the track (the thumb takes no hover), not the arrows.
        SetFlag(m_flagsB, WF_TRACKING, IsHit() && HitTest(x, y));
        break;
    case WM_MOUSEMOVE:
        // Dragging updates only while the left button alone is reported, since wParam must equal
        // MK_LBUTTON exactly.
        if (wParam == MK_LBUTTON && IsTracking()) SetValue(ValueAt(x, y));
        break;
    case WM_LBUTTONUP:
        // Any button release ends tracking, wherever the pointer is.
        m_flagsB &= (uint8_t)~WF_TRACKING;
        break;
    default:
        break;
    }
}

// ---- axis classes --------------------------------------------------------------------------

nqUIScrollW::nqUIScrollW(nqUIMgr* mgr) : nqUIScroll(mgr)
{
    SetupArrows(0);
}

nqUIObject* nqUIScrollW::Clone()
{
    nqUIScrollW* copy = new nqUIScrollW(m_mgr);
    // Settings and values are copied first, then the children, with the three parts kept paired.
    copy->CopyAxisScrollFrom(this);
    copy->CopyScrollChildren(this);
    return copy;
}

void nqUIScrollW::Refresh()
{
    // The panel lays out first, so PlaceBar sees the current client and arrow rectangles.
    nqUIPanel::Refresh();
    PlaceBar();
}

nqUIScrollH::nqUIScrollH(nqUIMgr* mgr) : nqUIScroll(mgr)
{
    // Axis 1 gives vertical arrows and dragging along y.
    SetupArrows(1);
}

nqUIObject* nqUIScrollH::Clone()
{
    nqUIScrollH* copy = new nqUIScrollH(m_mgr);
    copy->CopyAxisScrollFrom(this);
    copy->CopyScrollChildren(this);
    return copy;
}

void nqUIScrollH::Refresh()
{
    nqUIPanel::Refresh();
    PlaceBar();
}
