// nqUIList ("List"): a panel that stacks any windows (its items, owned as
// children) from the top, scrolls them by whole items with a vertical
// scroll bar, highlights one selected item over it, and reports selections
// and double-click selections.
#pragma once

#include "engine/ui/UIScroll.h"

class nqUIList : public nqUIPanel
{
  public:
    enum : uint8_t { LF_DOUBLECLICK = 0x04 }; // while a double click is handled

    nqUICall m_onSelect, m_onDoubleSelect; // invoked with the list
    nq::List<nqUIWin*> m_items;
    nqUIScrollH* m_vscroll = nullptr;
    nqUIScrollW* m_hscroll = nullptr;
    float m_itemWidth = 0;
    int m_firstVisible = 0;
    int m_selected = -1;
    uint32_t m_selColors[4];
    uint8_t m_listFlags = 0;

    explicit nqUIList(nqUIMgr* mgr);

    const char* GetTypeName() override { return "List"; }
    void ParamBlock(const char* name, nqReader& reader) override;
    nqUIObject* Clone() override;
    void OnMessage(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) override;
    void Save(FILE* file) override;
    void Draw() override;
    void Refresh() override;
    void ForgetReferences(nqUIObject* gone) override;

    virtual void CopyListFrom(nqUIList* source);
    virtual void CopyListChildren(nqUIList* source);
    virtual void DrawSelection();
    // 0 neither, 1 horizontal only, 2 vertical only, 3 both visible.
    virtual void SetScrollBars(int mode);
    virtual void PlaceItems();
    virtual void ScrollToItem(int index);
    // Takes ownership; the item gets the list's item width.
    virtual void AddItem(nqUIWin* window);
    virtual void RemoveItemAt(int index);
    // Removes and deletes the window (an item or any other child).
    virtual void RemoveItem(nqUIWin* window);
    virtual void ClearItems();
    // The first visible item under the point becomes the selection; -1 when none.
    virtual int SelectAt(float x, float y);
    virtual int GetItemCount() { return m_items.Num(); }
    virtual nqUIWin* GetItem(int index) { return (index >= 0 && index < m_items.Num()) ? m_items[index] : nullptr; }
    virtual nqUIWin* GetSelectedItem() { return GetItem(m_selected); }
    // True when the items do not all fit and the scroll bar is in use.
    virtual bool UpdateScrollRange();
    virtual void ScrollTo();
    virtual void SetSelectionColors(const uint32_t* colours4);
    virtual void SetSelectionColor(uint32_t colour);

  protected:
    // Takes an item out of the list (not the children), keeping the
    // selection on the same item; returns its index or -1.
    int DropItem(nqUIWin* window);
};
