// nqUIList: item placement by whole items, the scroll range, selection by
// the mouse, the selection overlay, the "Param ScrollW/ScrollH" blocks,
// saving and cloning. Items are placed by their own refresh only: moving
// one never lays out its siblings again.
#include "engine/ui/UIList.h"

#include <cstring>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/render/RDevBase.h"
#include "engine/ui/UIMgr.h"

namespace
{
// Change callback of the vertical bar; the first argument is the list registered in the
// constructor.
void ScrollToThunk(void* list, nqUIWin*)
{
    static_cast<nqUIList*>(list)->ScrollTo();
}
} // namespace

// The vertical bar starts disabled and the horizontal bar hidden as well. UpdateScrollRange
// enables the vertical bar once the items overflow.
nqUIList::nqUIList(nqUIMgr* mgr) : nqUIPanel(mgr)
{
    m_bevel = BEVEL_LOWER;
    m_selColors[0] = m_selColors[1] = 0x32640000u; // 0, 0, 100, alpha 50
    m_selColors[2] = m_selColors[3] = 0x64640032u; // 50, 0, 100, alpha 100
    m_vscroll = new nqUIScrollH(mgr);
    m_vscroll->m_width = 16;
    m_vscroll->m_align = ALIGN_RIGHT;
    m_vscroll->m_onChange.Set(this, &ScrollToThunk);
    m_vscroll->SetEnabled(false);
    m_hscroll = new nqUIScrollW(mgr);
    m_hscroll->m_height = 16;
    m_hscroll->m_align = ALIGN_BOTTOM;
    m_hscroll->SetEnabled(false);
    m_hscroll->SetVisible(false);
    AddChild(m_vscroll);
    AddChild(m_hscroll);
}

void nqUIList::ParamBlock(const char* name, nqReader& reader)
{
    // Param ScrollW | ScrollH { properties of that scroll bar }
    if (name && m_hscroll && strcasecmp(name, "ScrollW") == 0) m_hscroll->ReadBlock(reader);
    else if (name && m_vscroll && strcasecmp(name, "ScrollH") == 0) m_vscroll->ReadBlock(reader);
    else nqUIPanel::ParamBlock(name, reader);
}

// m_vscroll is written under "ScrollH" and m_hscroll under "ScrollW", the same names ParamBlock
// reads.
void nqUIList::Save(FILE* file)
{
    nqUIObject* parts[2] = {m_vscroll, m_hscroll};
    static const char* const k_names[2] = {"ScrollH", "ScrollW"};
    nqUISaveWithParts(this, file, parts, k_names, 2);
}

nqUIObject* nqUIList::Clone()
{
    nqUIList* copy = new nqUIList(m_mgr);
    copy->CopyListFrom(this);
    copy->CopyListChildren(this);
    return copy;
}

// Null or self sources are ignored. The item width is copied before the items, so each clone added
// through AddItem takes the source's width.
void nqUIList::CopyListFrom(nqUIList* source)
{
    if (!source || source == this) return;
    CopyPanelFrom(source);
    if (m_vscroll && source->m_vscroll) m_vscroll->CopyAxisScrollFrom(source->m_vscroll);
    if (m_hscroll && source->m_hscroll) m_hscroll->CopyAxisScrollFrom(source->m_hscroll);
    m_itemWidth = source->m_itemWidth;
    memcpy(m_selColors, source->m_selColors, sizeof(m_selColors));
    // The old items are deleted before the source's items are cloned in.
    ClearItems();
    for (int i = 0; i < source->m_items.Num(); i++)
        if (nqUIWin* copy = dynamic_cast<nqUIWin*>(source->m_items[i]->Clone())) AddItem(copy);
}

// Both arrays hold the items then the two bars, padded with nulls to one length, so entry k pairs
// this list's child with the source's child at k. The items were already cloned here, so this call
// is given them to keep.
void nqUIList::CopyListChildren(nqUIList* source)
{
    // Items were cloned by CopyListFrom: they stay, as do the scroll bars.
    nq::List<nqUIObject*> own, theirs;
    for (int i = 0; i < m_items.Num(); i++)
        own.Add(m_items[i]);
    own.Add(m_hscroll);
    own.Add(m_vscroll);
    if (source)
        for (int i = 0; i < source->m_items.Num(); i++)
            theirs.Add(source->m_items[i]);
    theirs.Add(source ? source->m_hscroll : nullptr);
    theirs.Add(source ? source->m_vscroll : nullptr);
    while (theirs.Num() < own.Num())
        theirs.Add(nullptr);
    while (own.Num() < theirs.Num())
        own.Add(nullptr);
    CopyChildrenKeeping(source, own.Data(), theirs.Data(), own.Num());
    PlaceItems();
}

// Only the first matching item is dropped, and the rest are placed again so no gap is left.
void nqUIList::ForgetReferences(nqUIObject* gone)
{
    if (gone == m_vscroll) m_vscroll = nullptr;
    if (gone == m_hscroll) m_hscroll = nullptr;
    // An item deleted from outside (closed by name) leaves the list.
    // Compared as objects: `gone` may be half destroyed already.
    for (int i = 0; i < m_items.Num(); i++)
        if (static_cast<nqUIObject*>(m_items[i]) == gone)
        {
            DropItem(m_items[i]);
            PlaceItems();
            break;
        }
    nqUIPanel::ForgetReferences(gone);
}

// ---- placement ---------------------------------------------------------------------------

void nqUIList::SetScrollBars(int mode)
{
    // Bit 1 shows the horizontal bar and bit 2 the vertical: 3 shows both, 0 neither. Values
    // outside 0 to 3 are ignored.
    if (mode < 0 || mode > 3) return;
    if (m_hscroll) m_hscroll->SetVisible((mode & 1) != 0);
    if (m_vscroll) m_vscroll->SetVisible((mode & 2) != 0);
    Refresh();
}

// Example: height 100, items 40 high, m_firstVisible 1. Item 0 is hidden; item 1 sits at 0 and
// item 2 at 40, both shown; item 3 sits at 80 but ends at 120 and is hidden; item 4 is skipped.
void nqUIList::PlaceItems()
{
    float y = 0;
    for (int i = 0; i < m_items.Num(); i++)
    {
        nqUIWin* item = m_items[i];
        if (i < m_firstVisible || y >= m_height)
        {
            item->SetVisible(false);
            continue;
        }
        // Relative to the list's client rectangle; the item alone is laid out.
        float w = item->GetWidth(), h = item->GetHeight();
        item->m_rect.left = 0;
        item->m_rect.top = y;
        item->m_rect.right = w;
        item->m_rect.bottom = y + h;
        // Only items still parented by the list are refreshed against it.
        if (item->m_parent == this) item->Refresh();
        y += h;
        // The test is strict: two 50-high items in a 100-high list show only the first.
        item->SetVisible(y < m_height); // only items that fit completely
    }
}

// The width applies to items added later through AddItem; items already in the list keep theirs.
void nqUIList::Refresh()
{
    nqUIPanel::Refresh();
    m_itemWidth = m_client.right - m_client.left;
    if (m_itemWidth < 0) m_itemWidth = -m_itemWidth;
    if (m_vscroll && m_vscroll->IsVisible()) m_itemWidth -= m_vscroll->GetWidth();
    PlaceItems();
}

// Heights are summed from the last item back; the maximum is one past the first index at which
// they fill the list. Five 40-high items in a height of 100 reach 120 at index 2, so the maximum
// is 3. If everything fits, the bar goes back to 0, is disabled and false is returned.
bool nqUIList::UpdateScrollRange()
{
    if (!m_vscroll) return false;
    m_vscroll->SetEnabled(true);
    float sum = 0;
    for (int i = m_items.Num() - 1; i >= 0; i--)
    {
        sum += m_items[i]->GetHeight();
        if (sum >= m_height)
        {
            m_vscroll->SetMax((float)(i + 1));
            return true;
        }
    }
    m_vscroll->SetValue(0); // back to the top through ScrollTo
    if (m_vscroll) m_vscroll->SetEnabled(false);
    return false;
}

void nqUIList::ScrollTo()
{
    m_firstVisible = m_vscroll ? nqUIToInt(m_vscroll->m_value) : 0;
    PlaceItems();
}

// The index is clamped to 0 and the bar's maximum: with maximum 3, index 7 scrolls to 3.
void nqUIList::ScrollToItem(int index)
{
    if (!m_vscroll) return;
    int last = nqUIToInt(m_vscroll->m_max);
    if (index > last) index = last;
    if (index < 0) index = 0;
    // Set directly: no value-changed record.
    m_vscroll->m_value = (float)index;
    m_vscroll->Refresh();
    m_firstVisible = index;
    PlaceItems();
}

// ---- items -----------------------------------------------------------------------------------

void nqUIList::AddItem(nqUIWin* window)
{
    // Null and the list itself are refused. The list owns its items: RemoveItem and ClearItems
    // delete them.
    if (!window || window == this) return;
    window->m_width = m_itemWidth;
    m_items.Add(window);
    AddChild(window);
    // The scroll bars stay above the items.
    if (m_vscroll) m_vscroll->BringToFront();
    if (m_hscroll) m_hscroll->BringToFront();
    UpdateScrollRange();
}

// Removes the item from m_items only, not from the children or memory. Returns its old index or
// -1. Example: with selection 3, dropping index 1 moves the selection to 2.
int nqUIList::DropItem(nqUIWin* window)
{
    int index = m_items.Find(window);
    if (index < 0) return -1;
    m_items.RemoveAt(index);
    // The selection follows its item; a removed selection is cleared.
    if (index == m_selected) m_selected = -1;
    else if (index < m_selected) m_selected--;
    return index;
}

void nqUIList::RemoveItemAt(int index)
{
    if (index >= 0 && index < m_items.Num()) RemoveItem(m_items[index]);
}

// A window that is not a child is neither removed nor deleted. It is detached before deletion, so
// its destructor runs without a parent.
void nqUIList::RemoveItem(nqUIWin* window)
{
    if (!window) return;
    int child = m_children.Find(window);
    if (child < 0) return;
    m_children.RemoveAt(child);
    window->m_parent = nullptr;
    s_treeChanges++;
    if (DropItem(window) >= 0)
    {
        // Once the items fit again, the first visible index steps back by one.
        if (!UpdateScrollRange() && m_firstVisible > 0) m_firstVisible--;
        PlaceItems();
    }
    delete window;
}

// Items are taken from the end, and each is deleted even if it is no longer a child.
void nqUIList::ClearItems()
{
    m_firstVisible = 0;
    m_selected = -1;
    while (m_items.Num() > 0)
    {
        nqUIWin* item = m_items[m_items.Num() - 1];
        m_items.RemoveAt(m_items.Num() - 1);
        int child = m_children.Find(item);
        if (child >= 0)
        {
            m_children.RemoveAt(child);
            item->m_parent = nullptr;
            s_treeChanges++;
        }
        delete item;
    }
    PlaceItems();
    UpdateScrollRange();
}

// ---- selection ---------------------------------------------------------------------------------

int nqUIList::SelectAt(float x, float y)
{
    // The watch matters because m_onSelect may destroy the list; the double-select callback then
    // does not run. The search starts at m_firstVisible and the first hit wins.
    nqUIWatch self(this);
    for (int i = m_firstVisible; i < m_items.Num(); i++)
    {
        if (!m_items[i]->HitTest(x, y)) continue;
        m_selected = i;
        m_onSelect.Invoke(this);
        if (self.Alive() && (m_listFlags & LF_DOUBLECLICK)) m_onDoubleSelect.Invoke(this);
        return i;
    }
    // A miss clears the selection without invoking either callback.
    m_selected = -1;
    return -1;
}

void nqUIList::OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (!IsVisible()) return;
    nqUIWatch self(this);
    nqUIPanel::OnMessage(hwnd, message, wParam, lParam);
    if (!self.Alive()) return;
    const float x = PointerX(lParam), y = PointerY(lParam);
    // Only left presses and double-clicks select; other messages end after the base handling.
    if (message != WM_LBUTTONDOWN && message != WM_LBUTTONDBLCLK) return;
    if (!HitTest(x, y)) return;
    // Presses on a scroll bar scroll; they select nothing.
    if ((m_vscroll && m_vscroll->HitTest(x, y)) || (m_hscroll && m_hscroll->HitTest(x, y))) return;
    // The flag is set only around SelectAt, so that is the only call that sees a double-click; it
    // is not cleared if the list was destroyed meanwhile.
    if (message == WM_LBUTTONDBLCLK) m_listFlags |= LF_DOUBLECLICK;
    SelectAt(x, y);
    if (self.Alive()) m_listFlags &= (uint8_t)~LF_DOUBLECLICK;
}

void nqUIList::SetSelectionColors(const uint32_t* colours4)
{
    memcpy(m_selColors, colours4, sizeof(m_selColors));
}

void nqUIList::SetSelectionColor(uint32_t colour)
{
    for (int i = 0; i < 4; i++)
        m_selColors[i] = colour;
}

// The overlay is drawn after the panel's own drawing, so it lies over the selected item.
void nqUIList::Draw()
{
    nqUIPanel::Draw();
    if (g_device && GetSelectedItem()) DrawSelection();
}

// Only reached from Draw, which checks g_device. Clip planes are switched off and the manager is
// told that its clip state is stale, then an untextured quad with the four selection colours
// covers the item's window rectangle.
void nqUIList::DrawSelection()
{
    nqUIWin* item = GetSelectedItem();
    if (!item || !item->IsVisible()) return;
    g_device->EnableClipPlanes(false);
    if (m_mgr) m_mgr->InvalidateClip();
    g_device->SetTexture(0, 0);
    g_device->SetQuadColors(m_selColors);
    NQUIRECT r = item->GetWindowRect();
    g_device->DrawRect(r.left, r.top, r.right, r.bottom);
}
