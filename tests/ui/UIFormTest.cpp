// Form: caption text and "Param" parts (a missing icon's block is
// skipped), cloning without an icon, dragging by the caption, resizing by
// the border, and the close button's deferred close.
#include "tests/ui/UITestUtil.h"

#include "engine/ui/UIForm.h"

using namespace uitest;

namespace
{
const char* const k_form =
    "DefaultBorderWidth 4\nObject Form\n{\nName F\nRectWH 10 10 200 150\nCaption \"Keys and buttons\"\n"
    "Param Icon\n{\nColor RGB(1,2,3)\n}\nParam Caption\n{\nTextColor RGB(255,255,0)\n}\n}\n";
} // namespace

TEST(UIForm, CaptionPartsAndClone)
{
    nqUIMgr mgr;
    LoadText(mgr, k_form);
    nqUIForm* f = Get<nqUIForm>(mgr, "F");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->m_caption->GetText(), "Keys and buttons");
    EXPECT_EQ(f->m_icon, nullptr);
    EXPECT_EQ(f->m_caption->m_textColors[0], 0xFF00FFFFu); // the block after the icon's still applies
    nqUIForm* copy = static_cast<nqUIForm*>(f->Clone());
    EXPECT_STREQ(copy->m_caption->GetText(), "Keys and buttons");
    EXPECT_EQ(copy->m_icon, nullptr);
    EXPECT_EQ(copy->GetChild(copy->ChildCount() - 1), copy->m_caption);
    delete copy;
    f->SetIcon("IMG_CLOSE");
    ASSERT_NE(f->m_icon, nullptr);
    nqUIImage* icon = f->m_icon;
    f->SetIcon("IMG_CLOSE"); // only once
    EXPECT_EQ(f->m_icon, icon);
}

TEST(UIForm, DragResizeAndClose)
{
    nqUIMgr mgr;
    LoadText(mgr, k_form);
    nqUIForm* f = Get<nqUIForm>(mgr, "F");
    // The caption drags the form.
    NQUIRECT caption = f->m_caption->GetWindowRect();
    Move(60, (int)(caption.top + caption.bottom) / 2);
    Send(WM_LBUTTONDOWN, 60, 20, MK_LBUTTON);
    Send(WM_MOUSEMOVE, 90, 60, MK_LBUTTON);
    Send(WM_LBUTTONUP, 90, 60);
    EXPECT_FLOAT_EQ(f->GetWindowRect().left, 40);
    EXPECT_FLOAT_EQ(f->GetWindowRect().top, 50);
    // The right border resizes it.
    NQUIRECT w = f->GetWindowRect();
    int edge = (int)w.right - 1, middle = (int)(w.top + w.bottom) / 2;
    Move(edge, middle);
    Send(WM_LBUTTONDOWN, edge, middle, MK_LBUTTON);
    Send(WM_MOUSEMOVE, edge + 50, middle, MK_LBUTTON);
    Send(WM_LBUTTONUP, edge + 50, middle);
    EXPECT_FLOAT_EQ(f->GetWindowRect().right, w.right + 50);
    EXPECT_FLOAT_EQ(f->GetWindowRect().left, w.left);
    // The close button deletes the form once the click is handled.
    NQUIRECT c = f->m_close->GetWindowRect();
    Click((int)(c.left + c.right) / 2, (int)(c.top + c.bottom) / 2);
    EXPECT_EQ(mgr.FindObject("F"), nullptr);
    EXPECT_EQ(mgr.m_focus, nullptr);
    EXPECT_EQ(mgr.m_hover, nullptr);
}
