// Memo and console on a real device (lines wrap by the font): rows and
// the scroll range, row-by-row scrolling of a wrapped line, script lines
// and files, the console's ring, its sizes and its command line.
#include "tests/ui/UIWindowTestUtil.h"

#include <fstream>

#include "engine/ui/UIMemo.h"

using namespace uitest;

namespace
{
struct Commands
{
    int count = 0;
    std::string last;
    static void Take(void* self, nqUIWin* w)
    {
        Commands* c = static_cast<Commands*>(self);
        c->count++;
        nqUIConsole* console = static_cast<nqUIConsole*>(w);
        c->last = console->GetLineText(console->m_lines.Num() - 1);
    }
};

std::string LongLine()
{
    std::string s;
    for (int i = 0; i < 40; i++)
        s += "word ";
    return s;
}

std::string TempFile(const std::string& text)
{
    char name[] = "/tmp/nqmemoXXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0)
    {
        if (write(fd, text.data(), text.size()) != (ssize_t)text.size()) name[0] = 0;
        close(fd);
    }
    return name;
}
} // namespace

class UIMemoLines : public UIWindowTest
{
};

TEST_F(UIMemoLines, RowsScrollRangeAndWrappedLines)
{
    LoadText(*m_ui, "DefaultBorderWidth 0\nObject Memo\n{\nName M\nRectWH 0 0 200 60\n}\n");
    nqUIMemo* m = Get<nqUIMemo>(*m_ui, "M");
    ASSERT_NE(m, nullptr);
    m->AddLineText("one");
    m->AddLineText(nullptr);
    m->AddLineText("three");
    // Everything fits: only the empty line counts.
    EXPECT_FLOAT_EQ(m->m_scroll->m_max, 1);

    m->AddLineText(LongLine().c_str());
    nqText& wrapped = m->m_lines[3]->text;
    int rows = wrapped.GetLineCount();
    ASSERT_GT(rows, 3) << "the long line wraps";
    EXPECT_GT(m->m_scroll->m_max, 1);
    // Value 3 is the long line's first row, 4 its second.
    for (int value = 3; value <= 4; value++)
    {
        m->m_scroll->SetValue((float)value);
        int row = -1;
        EXPECT_EQ(m->FirstVisibleLine(&row), 3);
        EXPECT_EQ(row, value - 3);
        ASSERT_EQ(m->m_visible.Num(), 1);
        float top = wrapped.m_top + wrapped.m_lines[0].y;
        EXPECT_FLOAT_EQ(top, m->m_area.top - (value - 3) * wrapped.m_lines[0].height);
    }
    Frame();

    // The same lines from a file give the same rows and range.
    std::string file = TempFile("one\r\n\nthree\n" + LongLine() + "\n");
    nqUIMemo* loaded = static_cast<nqUIMemo*>(m_ui->Create("Memo"));
    m_ui->AddObject(loaded);
    loaded->SetRect(m->GetRect());
    loaded->LoadFile(file.c_str());
    ASSERT_EQ(loaded->GetLineCount(), 4);
    EXPECT_STREQ(loaded->GetLineText(0), "one");
    EXPECT_FLOAT_EQ(loaded->m_scroll->m_max, m->m_scroll->m_max);
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(loaded->m_lines[i]->height, m->m_lines[i]->height) << i;
    loaded->LoadFile(file.c_str());
    EXPECT_EQ(loaded->GetLineCount(), 8);
    unlink(file.c_str());
}

TEST_F(UIMemoLines, ScriptLinesAndMissingFiles)
{
    LogRecorder log;
    LoadText(*m_ui, "Object Memo\n{\nName M\nRectWH 0 0 200 100\nLine RGB(255,0,0) hello world\n"
                    "File no-such-memo.txt\nLineColor 0 RGB(0,255,0)\nAutoScroll true\n}\n");
    nqUIMemo* m = Get<nqUIMemo>(*m_ui, "M");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->GetLineCount(), 1);
    EXPECT_STREQ(m->GetLineText(0), "hello"); // one word only
    EXPECT_EQ(m->m_lines[0]->text.m_nodes[0].colors[0], 0xFF00FF00u);
    bool logged = false;
    for (const std::string& line : log.Get())
        logged |= line.find("no-such-memo.txt") != std::string::npos;
    EXPECT_TRUE(logged);
    // AutoScroll follows the last line.
    for (int i = 0; i < 20; i++)
        m->AddLineText("more");
    EXPECT_GT(m->m_scroll->m_max, 0);
    EXPECT_FLOAT_EQ(m->m_scroll->m_value, m->m_scroll->m_max);
}

TEST_F(UIMemoLines, ConsoleRingSizesAndCommands)
{
    LogRecorder log;
    LoadText(*m_ui, "Object Console\n{\nName C\nRectWH 0 0 300 120\n}\n");
    nqUIConsole* c = Get<nqUIConsole>(*m_ui, "C");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GetMaxLine(), 24);
    for (int i = 1; i <= 30; i++)
    {
        c->m_scroll->SetValue(0); // the user scrolled up
        c->AddLine(std::to_string(i).c_str(), nullptr, 0);
        EXPECT_FLOAT_EQ(c->m_scroll->m_value, c->m_scroll->m_max) << i;
    }
    ASSERT_EQ(c->m_lines.Num(), 24);
    EXPECT_STREQ(c->GetLineText(0), "7");
    EXPECT_STREQ(c->GetLineText(23), "30");
    // The first six pool lines were reused, in order.
    EXPECT_STREQ(c->m_pool[0]->text.m_text.m_text, "25");
    EXPECT_STREQ(c->m_pool[5]->text.m_text.m_text, "30");
    Frame();

    // Sizes outside the ring's range are refused; a new size starts empty.
    log.Clear();
    c->SetMaxLine(0);
    EXPECT_EQ(c->GetMaxLine(), 24);
    EXPECT_EQ(log.Get().size(), 1u);
    c->SetMaxLine(3);
    EXPECT_EQ(c->m_lines.Num(), 0);
    EXPECT_EQ(c->m_visible.Num(), 0);
    for (const char* t : {"a", "b", "c", "d"})
        c->AddLine(t, nullptr, 0);
    EXPECT_STREQ(c->GetLineText(0), "b");
    Frame();

    // The command line: Enter on nothing does nothing; a command becomes
    // a line, goes to the record, and the edit empties.
    Commands commands;
    c->m_onCommand.Set(&commands, &Commands::Take);
    m_ui->SetFocus(c->m_edit);
    g_msgMgr.Dispatch(nullptr, WM_CHAR, 13, 1);
    EXPECT_EQ(commands.count, 0);
    for (char ch : std::string("help\r"))
        g_msgMgr.Dispatch(nullptr, WM_CHAR, (WPARAM)ch, 1);
    EXPECT_EQ(commands.count, 1);
    EXPECT_EQ(commands.last, "help");
    EXPECT_EQ(c->m_edit->GetText(), nullptr);
}
