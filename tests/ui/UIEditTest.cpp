// Edit box editing through window messages: keys and characters against
// text, caret and selection (two-byte characters, the length limit, the
// records), the text limits of SetText; then real typing, mouse selection
// and the desktop clipboard in a window, with the input method's rectangle.
#include "tests/ui/UIWindowTestUtil.h"

#include <SDL.h>

#include "engine/text/FontBase.h"
#include "engine/ui/UIEdit.h"

using namespace uitest;

namespace
{
const uint32_t K = 0x10000; // K | virtual key: a key; below: a character
const uint32_t A4 = 0xA4;   // lead and trail byte of a two-byte character

struct Records
{
    int enter = 0, escape = 0, tab = 0, chars = 0;
    static void Enter(void* r, nqUIWin*) { static_cast<Records*>(r)->enter++; }
    static void Escape(void* r, nqUIWin*) { static_cast<Records*>(r)->escape++; }
    static void Tab(void* r, nqUIWin*) { static_cast<Records*>(r)->tab++; }
    static void Char(void* r, nqUIWin*) { static_cast<Records*>(r)->chars++; }
    // Enter as a command line uses it: the text is taken and cleared.
    static void Clear(void* r, nqUIWin* w)
    {
        static_cast<Records*>(r)->enter++;
        static_cast<nqUIEdit*>(w)->SetText(nullptr);
    }
};

void Press(uint32_t step)
{
    if (step & K) g_msgMgr.Dispatch(nullptr, WM_KEYDOWN, step & 0xFFFF, 1);
    else g_msgMgr.Dispatch(nullptr, WM_CHAR, step, 1);
}
} // namespace

TEST(UIEdit, KeysAndCharacters)
{
    struct
    {
        const char* what;
        const char* text;
        int caret, selStart, selLength;
        bool isTab, enterClears;
        std::vector<uint32_t> steps;
        const char* result;
        int caretAfter, selStartAfter, selLengthAfter;
        int chars, tabs;
    } cases[] = {
        {"typing", "", 0, 0, 0, false, false, {'a', 'b', 'c'}, "abc", 3, 0, 0, 3, 0},
        {"home types in front", "abc", 3, 0, 0, false, false, {K | VK_HOME, 'x'}, "xabc", 1, 0, 0, 1, 0},
        {"left and backspace", "abcd", 4, 0, 0, false, false, {K | VK_LEFT, K | VK_LEFT, 8}, "acd", 1, 0, 0, 0, 0},
        {"delete at the caret", "abc", 0, 0, 0, false, false, {K | VK_DELETE}, "bc", 0, 0, 0, 0, 0},
        {"ends stay", "ab", 0, 0, 0, false, false, {K | VK_LEFT, 8, K | VK_END, K | VK_RIGHT, K | VK_DELETE}, "ab", 2, 0, 0, 0, 0},
        {"two bytes arrive as one", "ab", 1, 0, 0, false, false, {A4, A4}, "a\xA4\xA4" "b", 3, 0, 0, 1, 0},
        {"arrows step over both bytes", "a\xA4\xA4" "b", 1, 0, 0, false, false, {K | VK_RIGHT, K | VK_RIGHT, K | VK_LEFT, K | VK_LEFT}, "a\xA4\xA4" "b", 1, 0, 0, 0, 0},
        {"delete takes both bytes", "a\xA4\xA4" "b", 1, 0, 0, false, false, {K | VK_DELETE}, "ab", 1, 0, 0, 0, 0},
        {"backspace takes both bytes", "a\xA4\xA4" "b", 3, 0, 0, false, false, {8}, "ab", 1, 0, 0, 0, 0},
        {"a 21st character is dropped", "aaaaaaaaaaaaaaaaaaaa", 20, 0, 0, false, false, {'z'}, "aaaaaaaaaaaaaaaaaaaa", 20, 0, 0, 0, 0},
        {"a two-byte character needs both bytes of room", "aaaaaaaaaaaaaaaaaaa", 19, 0, 0, false, false, {A4, A4, 'z'}, "aaaaaaaaaaaaaaaaaaaz", 20, 0, 0, 1, 0},
        {"ctrl+a then typing replaces", "hello", 2, 0, 0, false, false, {1, 'x'}, "x", 1, 0, 0, 1, 0},
        {"delete removes the selection", "hello", 0, 1, 3, false, false, {K | VK_DELETE}, "ho", 1, 1, 0, 0, 0},
        {"backspace removes the selection", "hello", 4, 1, 3, false, false, {8}, "ho", 1, 1, 0, 0, 0},
        {"arrows drop the selection", "hello", 4, 1, 3, false, false, {K | VK_LEFT}, "hello", 3, 1, 0, 0, 0},
        {"tab is typed", "ab", 2, 0, 0, false, false, {9}, "ab\t", 3, 0, 0, 1, 0},
        {"tab is reported", "ab", 2, 0, 0, true, false, {9}, "ab", 2, 0, 0, 0, 1},
        // Enter empties the text under a whole-text selection: typing then
        // starts afresh instead of deleting the stale selection.
        {"selection after the text is cleared", "abc", 3, 0, 0, false, true, {K | VK_HOME, 1, 13, 'z'}, "z", 1, 0, 0, 1, 0},
        {"zero and stray codes type nothing", "ab", 2, 0, 0, false, false, {0, 0x1234}, "ab", 2, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        nqUIMgr mgr;
        LoadText(mgr, "Object Edit\n{\nName E\nRectWH 0 0 200 20\n}\n");
        nqUIEdit* e = Get<nqUIEdit>(mgr, "E");
        ASSERT_NE(e, nullptr);
        Records r;
        e->m_onChar.Set(&r, &Records::Char);
        e->m_onTab.Set(&r, &Records::Tab);
        e->m_onEnter.Set(&r, c.enterClears ? &Records::Clear : &Records::Enter);
        if (c.isTab) e->m_editFlags |= nqUIEdit::EF_ISTAB;
        e->SetText(c.text);
        e->SetCaret(c.caret);
        e->m_selStart = c.selStart;
        e->m_selLength = c.selLength;
        mgr.SetFocus(e);
        for (uint32_t step : c.steps)
            Press(step);
        EXPECT_STREQ(e->GetText() ? e->GetText() : "", c.result) << c.what;
        EXPECT_EQ(e->m_caret, c.caretAfter) << c.what;
        EXPECT_EQ(e->m_selStart, c.selStartAfter) << c.what;
        EXPECT_EQ(e->m_selLength, c.selLengthAfter) << c.what;
        EXPECT_EQ(r.chars, c.chars) << c.what;
        EXPECT_EQ(r.tab, c.tabs) << c.what;
    }
}

TEST(UIEdit, OnlyTheFocusedBoxTypesAndEscapeReports)
{
    nqUIMgr mgr;
    LoadText(mgr, "Object Edit\n{\nName A\nRectWH 0 0 100 20\n}\nObject Edit\n{\nName B\nRectWH 0 30 100 20\n}\n");
    nqUIEdit* a = Get<nqUIEdit>(mgr, "A");
    nqUIEdit* b = Get<nqUIEdit>(mgr, "B");
    Records r;
    b->m_onEscape.Set(&r, &Records::Escape);
    Click(50, 40);
    Press('q');
    Press(27);
    EXPECT_EQ(a->GetText(), nullptr);
    EXPECT_STREQ(b->GetText(), "q");
    EXPECT_EQ(r.escape, 1);
    // The caret blinks on the timer only while focused.
    bool shown = b->IsCaretShown();
    Send(WM_TIMER, 0, 0, NQ_UI_TIMER_ID);
    EXPECT_NE(b->IsCaretShown(), shown);
    EXPECT_FALSE(a->IsCaretShown());
}

// SetText cuts to the limit without splitting a character and keeps the
// caret and the selection inside the text.
TEST(UIEdit, SetTextLimits)
{
    nqUIMgr mgr;
    LoadText(mgr, "Object Edit\n{\nName E\nMaxLength 5\n}\n");
    nqUIEdit* e = Get<nqUIEdit>(mgr, "E");
    e->SetText("abcd\xA4\xA4");
    EXPECT_STREQ(e->GetText(), "abcd");
    e->SetText("\xA4\xA4\xA4\xA4x");
    EXPECT_STREQ(e->GetText(), "\xA4\xA4\xA4\xA4x");
    e->SetCaret(5);
    e->m_selStart = 1;
    e->m_selLength = 4;
    e->SetText("\xA4\xA4");
    EXPECT_EQ(e->m_caret, 2);
    EXPECT_EQ(e->m_selStart, 2); // off the second byte, one on
    EXPECT_EQ(e->m_selLength, 0);
    e->SetCaret(1); // never between the two bytes
    EXPECT_EQ(e->m_caret, 2);
}

namespace
{
class UIEditInput : public UIWindowTest
{
  protected:
    nqUIEdit* m_edit = nullptr;
    nqUIEdit* m_password = nullptr;

    void SetUp() override
    {
        UIWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        LoadText(*m_ui, "Object Edit\n{\nName E\nRectWH 40 40 400 24\nMaxLength 40\nTextAlignW Left\n}\n"
                        "Object Edit\n{\nName P\nRectWH 40 100 400 24\nPWChar *\nTextAlignW Left\n}\n");
        m_edit = Get<nqUIEdit>(*m_ui, "E");
        m_password = Get<nqUIEdit>(*m_ui, "P");
        ASSERT_NE(m_edit, nullptr);
        ASSERT_NE(m_password, nullptr);
    }
    // The centre of a character of the displayed text.
    void CharCentre(nqUIEdit* e, int position, float* x, float* y)
    {
        NQRECTF r;
        nqText& shown = e->m_passwordChar ? e->m_masked : e->m_text;
        ASSERT_TRUE(shown.GetCharRect(position, &r)) << position;
        *x = (r.left + r.right) / 2;
        *y = (r.top + r.bottom) / 2;
    }
    std::string Text(nqUIEdit* e) { return e->GetText() ? e->GetText() : ""; }
};
} // namespace

TEST_F(UIEditInput, TypingKeysSelectionAndClipboard)
{
    EXPECT_FALSE(plat::IsTextInputActive());
    ClickWindow("E");
    ASSERT_TRUE(plat::IsTextInputActive());
    Type("hello world");
    EXPECT_EQ(Text(m_edit), "hello world");
    Key("Home");
    EXPECT_EQ(m_edit->m_caret, 0);
    Key("End Left BackSpace");
    EXPECT_EQ(Text(m_edit), "hello word");
    EXPECT_EQ(m_edit->m_caret, 9);
    Key("Delete");
    EXPECT_EQ(Text(m_edit), "hello wor");

    // The input method's window follows the caret, a font cell to its right.
    nqRect ime;
    ASSERT_TRUE(plat::GetTextInputRect(&ime));
    float cx = 0, cy = 0, ch = 0;
    m_edit->GetCaretRect(&cx, &cy, &ch);
    EXPECT_EQ(ime.left, (int)(cx + g_device->GetFont(0)->m_cellWidth));
    EXPECT_EQ(ime.top, (int)cy);
    Key("Home");
    ASSERT_TRUE(plat::GetTextInputRect(&ime));
    EXPECT_LT(ime.left, (int)(cx + g_device->GetFont(0)->m_cellWidth));

    // A double click selects the word; Ctrl+C gives it to other programs.
    float x = 0, y = 0;
    CharCentre(m_edit, 1, &x, &y);
    MoveTo(x, y);
    Send("click --repeat 2 --delay 80 1", WM_LBUTTONUP, 2);
    EXPECT_EQ(m_edit->m_selStart, 0);
    EXPECT_EQ(m_edit->m_selLength, 5);
    Key("ctrl+c");
    EXPECT_EQ(ReadClipboard(), "hello");

    // A drag from the middle of "w" to the middle of "r" selects "wo".
    float x2 = 0;
    CharCentre(m_edit, 6, &x, &y);
    CharCentre(m_edit, 8, &x2, &y);
    MoveTo(x, y);
    Send("mousedown 1", WM_LBUTTONDOWN);
    MoveTo(x2, y);
    Send("mouseup 1", WM_LBUTTONUP);
    EXPECT_EQ(m_edit->m_selStart, 6);
    EXPECT_EQ(m_edit->m_selLength, 2);

    // Pasting UTF-8 from outside inserts code page 950; a character moves
    // and goes as one.
    WriteClipboard("中文");
    Key("ctrl+a ctrl+v");
    EXPECT_EQ(Text(m_edit), "\xA4\xA4\xA4\xE5");
    EXPECT_EQ(m_edit->m_caret, 4);
    Key("Left");
    EXPECT_EQ(m_edit->m_caret, 2);
    Key("BackSpace");
    EXPECT_EQ(Text(m_edit), "\xA4\xE5");
    // An input method's commit arrives as a text event.
    SDL_Event e;
    memset(&e, 0, sizeof(e));
    e.type = SDL_TEXTINPUT;
    strcpy(e.text.text, "\xE4\xB8\xAD"); // the character for "middle"
    ASSERT_EQ(1, SDL_PushEvent(&e));
    Pump(3);
    EXPECT_EQ(Text(m_edit), "\xA4\xA4\xA4\xE5");
    // Ctrl+X cuts to the clipboard, converted back to UTF-8.
    Key("ctrl+a ctrl+x");
    EXPECT_EQ(Text(m_edit), "");
    EXPECT_EQ(ReadClipboard(), "中文");
}

TEST_F(UIEditInput, PasswordBoxShowsAsterisksAndCopiesNothing)
{
    ClickWindow("P");
    Type("ab");
    WriteClipboard("\xE4\xB8\xAD\xE6\x96\x87" "x");
    Key("ctrl+v");
    EXPECT_EQ(Text(m_password), "ab\xA4\xA4\xA4\xE5x");
    EXPECT_STREQ(m_password->m_masked.m_text.m_text, "*****");
    // Clicks on the third and fourth asterisks put the caret before the
    // third and fourth real characters, never inside one.
    float x = 0, y = 0;
    CharCentre(m_password, 2, &x, &y);
    ClickAt(x + 1, y);
    EXPECT_EQ(m_password->m_caret, 2);
    // Not a double click however slowly the clicks come: no time counts as
    // short enough.
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, "0");
    CharCentre(m_password, 3, &x, &y);
    ClickAt(x + 1, y);
    SDL_ResetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME);
    EXPECT_EQ(m_password->m_caret, 4);
    Key("ctrl+a ctrl+c");
    EXPECT_EQ(ReadClipboard(), "中文x");
    Key("ctrl+x");
    EXPECT_EQ(Text(m_password), "");
    EXPECT_EQ(ReadClipboard(), "中文x");
    // Hidden, the focused box takes no more text.
    m_password->SetVisible(false);
    Pump(1);
    EXPECT_FALSE(plat::IsTextInputActive());
}
