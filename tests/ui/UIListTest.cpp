// List: placement by whole items, the scroll range, selection and
// double-click records, removal keeping the selection on its item, and
// cloning with the scroll bars kept last.
#include "tests/ui/UITestUtil.h"

#include "engine/ui/UIList.h"

using namespace uitest;

namespace
{
struct Selections
{
    int select = 0, doubleSelect = 0;
    static void Select(void* s, nqUIWin*) { static_cast<Selections*>(s)->select++; }
    static void Double(void* s, nqUIWin*) { static_cast<Selections*>(s)->doubleSelect++; }
};

void AddItems(nqUIMgr& mgr, nqUIList* list, int n)
{
    for (int i = 0; i < n; i++)
    {
        nqUIPanel* item = new nqUIPanel(&mgr);
        item->SetName(("I" + std::to_string(list->GetItemCount())).c_str());
        item->SetRectWH(0, 0, 10, 30);
        list->AddItem(item);
    }
}

// A borderless list of 200 x 100 at the origin with `n` items 30 high.
nqUIList* MakeList(nqUIMgr& mgr, int n)
{
    LoadText(mgr, "DefaultBorderWidth 0\nObject List\n{\nName L\nRectWH 0 0 200 100\n}\n");
    nqUIList* list = Get<nqUIList>(mgr, "L");
    AddItems(mgr, list, n);
    return list;
}

std::string Shown(nqUIList* list)
{
    std::string s;
    for (int i = 0; i < list->GetItemCount(); i++)
        if (list->GetItem(i)->IsVisible()) s += std::to_string(i);
    return s;
}
} // namespace

TEST(UIList, WholeItemsAndScrolling)
{
    nqUIMgr mgr;
    nqUIList* list = MakeList(mgr, 3);
    EXPECT_FALSE(list->m_vscroll->IsEnabled()); // everything fits
    AddItems(mgr, list, 1);
    EXPECT_EQ(Shown(list), "012");
    EXPECT_FLOAT_EQ(list->GetItem(2)->GetWindowRect().bottom, 90);
    EXPECT_FLOAT_EQ(list->GetItem(0)->GetWindowRect().right, 184); // width less the scroll bar
    EXPECT_TRUE(list->m_vscroll->IsEnabled());
    EXPECT_FLOAT_EQ(list->m_vscroll->m_max, 1);
    list->m_vscroll->SetValue(1);
    EXPECT_EQ(Shown(list), "123");
    EXPECT_FLOAT_EQ(list->GetItem(1)->GetWindowRect().top, 0);
    list->ScrollToItem(7); // clamped to the range
    EXPECT_EQ(list->m_firstVisible, 1);
    // Removing an item makes everything fit again: back to the top.
    list->RemoveItemAt(3);
    EXPECT_EQ(Shown(list), "012");
    EXPECT_FALSE(list->m_vscroll->IsEnabled());
    // The scroll bars stay the last children.
    EXPECT_EQ(list->GetChild(list->ChildCount() - 1), list->m_hscroll);
    EXPECT_EQ(list->GetChild(list->ChildCount() - 2), list->m_vscroll);
}

TEST(UIList, SelectionRecordsAndRemoval)
{
    nqUIMgr mgr;
    nqUIList* list = MakeList(mgr, 3);
    Selections s;
    list->m_onSelect.Set(&s, &Selections::Select);
    list->m_onDoubleSelect.Set(&s, &Selections::Double);
    Click(50, 45);
    EXPECT_EQ(list->m_selected, 1);
    EXPECT_EQ(s.select, 1);
    // Below the last item: nothing is selected, nothing is reported.
    Click(50, 95);
    EXPECT_EQ(list->m_selected, -1);
    EXPECT_EQ(s.select, 1);
    // A double click: the first press selects, the second reports both.
    Click(50, 75);
    Send(WM_LBUTTONDBLCLK, 50, 75, MK_LBUTTON);
    Send(WM_LBUTTONUP, 50, 75);
    EXPECT_EQ(s.select, 3);
    EXPECT_EQ(s.doubleSelect, 1);
    // Removing an item before the selection keeps the same item selected.
    nqUIWin* selected = list->GetSelectedItem();
    ASSERT_STREQ(selected->GetName(), "I2");
    list->RemoveItemAt(0);
    EXPECT_EQ(list->GetSelectedItem(), selected);
    list->RemoveItem(selected);
    EXPECT_EQ(list->GetSelectedItem(), nullptr);
    // An item closed from outside leaves the list too.
    mgr.CloseWindow(list->GetItem(0));
    Move(0, 0);
    EXPECT_EQ(list->GetItemCount(), 0);
}

TEST(UIList, CloneCopiesItemsOnce)
{
    nqUIMgr mgr;
    nqUIList* list = MakeList(mgr, 4);
    nqUIList* copy = static_cast<nqUIList*>(list->Clone());
    ASSERT_EQ(copy->GetItemCount(), 4);
    EXPECT_EQ(copy->ChildCount(), 6);
    EXPECT_STREQ(copy->GetItem(3)->GetName(), "I3");
    EXPECT_EQ(copy->GetChild(5), copy->m_vscroll);
    delete copy;
}
