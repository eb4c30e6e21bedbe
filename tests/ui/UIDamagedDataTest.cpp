// The viewer's own UI files, damaged one at a time in a copy of the data
// folder and read by the real loader under a real window: each damage is
// told in one log line naming the file, and what a text box may take is
// bounded; the help text's keys table lines up.
#include "tests/ui/UIWindowTestUtil.h"

#include <fstream>
#include <functional>
#include <sstream>

#include "engine/ui/UIMemo.h"

using namespace uitest;

namespace
{
class UIDamagedData : public UIWindowTest
{
  protected:
    std::string m_dir;
    char m_cwd[4096] = {};

    void SetUp() override
    {
        UIWindowTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_NE(getcwd(m_cwd, sizeof(m_cwd)), nullptr);
        m_dir = testing::TempDir() + "ui_damaged_" + std::to_string(getpid());
    }
    void TearDown() override
    {
        if (m_cwd[0])
        {
            EXPECT_EQ(0, chdir(m_cwd));
        }
        if (!m_dir.empty()) system(("rm -rf '" + m_dir + "'").c_str());
        UIWindowTest::TearDown();
    }
    // A fresh copy of the data folder, the working directory from now on.
    void FreshData()
    {
        ASSERT_EQ(0, chdir(m_cwd));
        ASSERT_EQ(0, system(("rm -rf '" + m_dir + "' && cp -r '" NQ_SOURCE_DIR "/data' '" + m_dir + "'").c_str()));
        ASSERT_EQ(0, chdir(m_dir.c_str()));
    }
};

std::string Read(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Put(const char* name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// The file's text with the first `from` replaced by `to`.
void Replace(const char* name, const std::string& from, const std::string& to)
{
    std::string text = Read(name);
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << name << " lacks " << from;
    Put(name, text.replace(at, from.size(), to));
}
} // namespace

// Each damage the viewer once took in silence (the bar, list or console
// gone, an empty or invisible help form, button images gone or white, the
// light band gone, no fire) now logs one line that names the file; the
// undamaged folder logs none.
TEST_F(UIDamagedData, EachDamageLogsOneLineNamingTheFile)
{
    const struct
    {
        const char* what;
        const char* file; // the damaged one, as named in the log
        const char* script; // read as the viewer reads it
        std::function<void()> damage;
    } cases[] = {
        {"undamaged", nullptr, "main.ui", [] {}},
        {"main.ui with a huge position", "main.ui", "main.ui",
         [] { Replace("main.ui", "RectWH 704 100 92 240", "RectWH 1e30 100 92 240"); }},
        {"main.ui with a huge border", "main.ui", "main.ui",
         [] { Replace("main.ui", "BorderWidth 4", "BorderWidth 99999999999"); }},
        {"help.ui cut inside the form", "help.ui", "help.ui", [] { Put("help.ui", Read("help.ui").substr(0, 300)); }},
        {"help.ui with huge numbers", "help.ui", "help.ui",
         [] { Replace("help.ui", "RectWH 170 110 460 320", "RectWH 170 110 1e999 nan"); }},
        {"buttons.pack with NaN rectangles", "ui/buttons.pack", "main.ui",
         [] { Replace("ui/buttons.pack", "btn_idle 0 0.000000", "btn_idle nan nan"); }},
        {"a 0-byte buttons.png", "ui/buttons.png", "main.ui", [] { Put("ui/buttons.png", ""); }},
        {"bar.shader with a wave of 1e999 and NaN", "ui/bar.shader", "main.ui",
         [] { Replace("ui/bar.shader", "RGBGen Wave Sin 0.7 0.3 0 0.6", "RGBGen Wave Sin 1e999 nan"); }},
        {"a particle file of all 0xFF", "fx/embers.prt", "main.ui",
         [] { Put("fx/embers.prt", std::string(Read("fx/embers.prt").size(), '\xFF')); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        FreshData();
        if (HasFatalFailure()) return;
        c.damage();
        nqUIMgr ui;
        LogRecorder log;
        ui.LoadUI(c.script);
        for (int i = 0; i < 3; i++)
            ui.Update(0.1f); // the particle system starts on its first updates
        int naming = 0, errors = 0;
        std::string all;
        for (const std::string& line : log.Get())
        {
            all += line + "\n";
            if (line.rfind("LoadUI(", 0) == 0 || line.rfind("No sound device", 0) == 0) continue;
            errors++;
            naming += c.file && line.find(c.file) != std::string::npos;
        }
        if (c.file)
            EXPECT_EQ(naming, 1) << all;
        else
            EXPECT_EQ(errors, 0) << all;
    }
}

// A text box reads at most 1 MiB and 20,000 lines of a file, and lays out
// at most 4096 bytes of a line; each cut is said once. Without the bounds a
// damaged help text took minutes and gigabytes.
TEST_F(UIDamagedData, TextBoxesAreBounded)
{
    const size_t kLineBytes = nqUILineBox::kMaxLineBytes, kFileBytes = nqUILineBox::kMaxFileBytes;
    const int kFileLines = nqUILineBox::kMaxFileLines;
    const struct
    {
        const char* what;
        std::string text;
        int lines;              // in the box after reading
        size_t longest;         // bytes of its longest line
        const char* logged;
    } cases[] = {
        {"lines past the count", std::string((size_t)kFileLines + 5, '\n'), kFileLines, 0,
         "help.txt: more than 20000 lines"},
        // 2048 lines of 1 KiB each: the first 1024 are read.
        {"bytes past the size", [&] {
             std::string text;
             while (text.size() < kFileBytes * 2)
                 text += std::string(1023, 'x') + "\n";
             return text;
         }(), 1024, 1023, "help.txt: 2097152 bytes, more than a text box reads"},
        {"a line past its bound", std::string(kLineBytes * 3, 'y') + "\n", 1, kLineBytes,
         "a line of more than 4096 bytes cut to its first 4096"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        FreshData();
        if (HasFatalFailure()) return;
        Put("help.txt", c.text);
        nqUIMgr ui;
        LogRecorder log;
        ui.LoadUI("help.ui");
        nqUIMemo* memo = dynamic_cast<nqUIMemo*>(ui.FindObject("HelpText"));
        ASSERT_NE(memo, nullptr);
        size_t longest = 0;
        for (int i = 0; i < memo->m_lines.Num(); i++)
        {
            const char* t = memo->m_lines[i]->text.m_text.m_text;
            longest = std::max(longest, t ? strlen(t) : 0);
        }
        EXPECT_EQ(memo->m_lines.Num(), c.lines);
        EXPECT_EQ(longest, c.longest);
        int said = 0;
        for (const std::string& line : log.Get())
            said += line.find(c.logged) != std::string::npos;
        EXPECT_EQ(said, 1);
    }
}

namespace
{
class UIHelpText : public UIDamagedData
{
};
} // namespace

// The keys table of the help text: the second column starts at the same
// pixel on every row, read from the picture (it was aligned with spaces in
// a proportional font: the Home row sat 3 pixels left, the F12 row 1 right),
// and the tab before it draws nothing.
TEST_F(UIHelpText, KeysTableColumnsAlign)
{
    FreshData();
    if (HasFatalFailure()) return;
    nqUIMgr ui;
    ASSERT_TRUE(ui.LoadUI("help.ui"));
    nqUIWin* form = dynamic_cast<nqUIWin*>(ui.FindObject("HelpForm"));
    nqUIMemo* memo = dynamic_cast<nqUIMemo*>(ui.FindObject("HelpText"));
    ASSERT_NE(form, nullptr);
    ASSERT_NE(memo, nullptr);
    form->SetVisible(true);
    ui.Update(0.016f);
    g_device->SetClearColor(0);
    g_device->Clear(3);
    g_device->BeginScene();
    g_iface.Set2D();
    ui.Draw();
    g_device->EndScene();
    std::vector<unsigned char> p(800 * 600 * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    g_device->Present();
    auto lit = [&](int x, int y) { return p[((size_t)(599 - y) * 800 + x) * 4] > 110; };

    int rows = 0, first = -1;
    bool keys = false;
    for (int i = 0; i < memo->m_lines.Num(); i++)
    {
        nqText& text = memo->m_lines[i]->text;
        const char* t = text.m_text.m_text;
        if (t && !strcmp(t, "Keys")) keys = true;
        else if (keys && !t) break;
        if (!keys || !t || t[0] != ' ' || text.m_nodes.Num() == 0) continue;
        SCOPED_TRACE(t);
        const NQRECTF& r = text.m_nodes[0].rect;
        ASSERT_LT(r.bottom, 600) << "the keys table is in view";
        // Columns with ink in the row; the second column begins after the
        // first gap wider than a space.
        int x = (int)r.left, right = (int)r.left + 300, gap = 0, edge = -1;
        bool inked = false;
        for (; x < right && edge < 0; x++)
        {
            bool any = false;
            for (int y = (int)r.top; y < (int)r.bottom && !any; y++)
                any = lit(x, y);
            if (any && inked && gap >= 7) edge = x;
            if (any) inked = true, gap = 0;
            else gap++;
        }
        ASSERT_GE(edge, 0);
        // The tab itself draws nothing (no missing-glyph box).
        for (int k = 0; k < text.m_nodes.Num(); k++)
        {
            if (text.m_nodes[k].unit != 9) continue;
            for (int tx = (int)text.m_nodes[k].rect.left + 1; tx < edge - 1; tx++)
                for (int y = (int)r.top; y < (int)r.bottom; y++)
                {
                    ASSERT_FALSE(lit(tx, y)) << "ink at " << tx << ", " << y;
                }
        }
        if (first < 0) first = edge;
        EXPECT_NEAR(edge, first, 1);
        rows++;
    }
    EXPECT_EQ(rows, 16);
}
