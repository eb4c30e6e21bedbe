// Rich text layout with a font of known metrics (a font file: every
// character 8 wide and 16 high, 'T' 10 and 'W' 20 wide), registered with a
// real device: wrapping, tabs, icons, hit testing, word finding, clipping,
// edits that keep colours, and the coloured characters as drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/IFace.h"
#include "engine/text/FontFile.h"
#include "engine/text/Text.h"
#include "tests/text/TextTestUtil.h"

namespace
{

void PutInt(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}

// One glyph of 8 x 16 for a code unit no text uses: the cell is 8 x 16 and
// every character draws as its bare rectangle in its own colours.
nqFontFile* MakeMetricFont()
{
    std::vector<uint8_t> b;
    PutInt(b, 1);
    PutInt(b, 0x0101 | (8 << 16) | (16 << 24));
    b.insert(b.end(), 8 * 16, 255);
    PutInt(b, 8);
    PutInt(b, 16);
    for (int c = 0; c < 256; c++) PutInt(b, c == 'T' ? 10 : c == 'W' ? 20 : 8);
    nqFontFile* f = new nqFontFile;
    f->Load(b.data(), (int)b.size());
    return f;
}

class TextLayout : public GLTextTest
{
  protected:
    int m_fontIndex = 0;
    nqRDevBase* m_saved = nullptr;
    void SetUp() override
    {
        GLTextTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_fontIndex = m_dev->AddFont(MakeMetricFont());
        m_saved = g_device;
        g_device = m_dev;
    }
    void TearDown() override
    {
        if (m_dev) g_device = m_saved;
        GLTextTest::TearDown();
    }
    NQRECTF Box(float w, float h, float x = 0, float y = 0) { return NQRECTF{x, y, x + w, y + h}; }
};

} // namespace

// Where characters land: (position, x, y) after laying out in a box.
TEST_F(TextLayout, WrappingTabsAndLineBreaks)
{
    struct
    {
        const char* what;
        const char* text;
        float width;
        bool wrap;
        int lines;
        std::vector<std::vector<float>> at; // {position, x, y}
        float spacing = 0;
    } cases[] = {
        // A box one glyph too narrow breaks before the four-letter word...
        {"word", "abc defg", 56, true, 2, {{0, 0, 0}, {3, 24, 0}, {4, 0, 16}, {7, 24, 16}}},
        // ...and a run without spaces before the first letter that does not fit.
        {"run", "abcdefgh", 56, true, 2, {{6, 48, 0}, {7, 0, 16}}},
        // A character wider than the box stays on its line.
        {"wide", "W", 16, true, 1, {{0, 0, 0}}},
        {"wide after", "aW", 16, true, 2, {{0, 0, 0}, {1, 0, 16}}},
        // No wrapping: one line, whatever the width.
        {"nowrap", "abc defg", 56, false, 1, {{7, 56, 0}}},
        // Tabs: 'T' is 10 wide, the tab sits at 10 and the next letter at 32.
        {"tab wrap", "T\tb", 200, true, 1, {{1, 10, 0}, {2, 32, 0}}},
        {"tab nowrap", "T\tb", 200, false, 1, {{1, 10, 0}, {2, 32, 0}}},
        // With spacing 2: wrapping snaps the tab to 0 first, then steps it
        // like a character (0 + 2 + 32); one line snaps after the step.
        {"tab spacing wrap", "T\tb", 200, true, 1, {{1, 12, 0}, {2, 34, 0}}, 2},
        {"tab spacing nowrap", "T\tb", 200, false, 1, {{1, 12, 0}, {2, 32, 0}}, 2},
        // A line feed goes down keeping x; carriage return and line feed
        // start the next line at the left.
        {"lf", "ab\ncd", 200, true, 2, {{3, 16, 16}, {4, 24, 16}}},
        {"crlf", "ab\r\ncd", 200, true, 2, {{4, 0, 16}}},
        // A two-byte character advances by the cell width.
        {"two-byte", "\xA4\xA4" "a", 200, true, 1, {{2, 8, 0}}},
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        nqText t;
        t.m_tabWidth = 32;
        t.m_charSpacing = c.spacing;
        NQRECTF box = Box(c.width, 100);
        t.SetText(c.text, m_fontIndex, &box, c.wrap);
        EXPECT_EQ(t.GetLineCount(), c.lines);
        for (auto& a : c.at)
        {
            NQRECTF r;
            ASSERT_TRUE(t.GetCharRect((int)a[0], &r)) << a[0];
            EXPECT_EQ(r.left, a[1]) << "position " << a[0];
            EXPECT_EQ(r.top, a[2]) << "position " << a[0];
        }
    }
}

// Any text lays out within its own bytes: a lead byte cut off at the end,
// only tabs or line feeds, and a long mix of everything, with and without
// wrapping (the sanitizer build sees any read past the text).
TEST_F(TextLayout, AnyTextLaysOutWithinItsBytes)
{
    std::string mix;
    const char* parts[] = {"ab", "\t", "\xA4\xA4", "\n", "\r\n", " ", "W"};
    for (int i = 0; i < 3000; i++)
        mix += parts[(i * 7 + i / 5) % 7];
    const std::string texts[] = {"\xA4", "ab\xA4", "\t\t\t", "\n\n\n", mix, mix + "\xA4"};
    for (const std::string& text : texts)
        for (bool wrap : {false, true})
        {
            SCOPED_TRACE(text.size());
            nqText t;
            t.m_tabWidth = 32;
            t.m_charSpacing = 2;
            NQRECTF box = Box(100, 50);
            t.SetText(text.c_str(), m_fontIndex, &box, wrap);
            ASSERT_EQ(t.GetLength(), (int)text.size());
            int p = 0;
            while (p < t.GetLength())
            {
                int bytes = t.GetCharBytes(p);
                ASSERT_GE(bytes, 1) << p;
                p += bytes;
            }
            EXPECT_EQ(p, t.GetLength());
            for (int i = 0; i < t.GetLineCount(); i++)
                EXPECT_LE(t.m_lines[i].start + t.m_lines[i].bytes, t.GetLength()) << i;
            t.Draw();
        }
}

TEST_F(TextLayout, LinesRecordTheirBytesAndHeights)
{
    nqText t;
    NQRECTF box = Box(56, 100);
    t.SetSpacing(0, 2);
    t.SetText("abc defg\nhi", m_fontIndex, &box, true);
    ASSERT_EQ(t.GetLineCount(), 3);
    EXPECT_EQ(t.m_lines[0].start, 0);
    EXPECT_EQ(t.m_lines[0].bytes, 4);
    EXPECT_EQ(t.m_lines[1].start, 4);
    EXPECT_EQ(t.m_lines[1].bytes, 4); // up to the line feed
    EXPECT_EQ(t.m_lines[2].start, 9);
    EXPECT_EQ(t.m_lines[2].bytes, 2);
    EXPECT_EQ(t.m_lines[0].height, 18); // 16 + line spacing
    NQRECTF r;
    t.GetCharRect(4, &r);
    EXPECT_EQ(r.top, 18 + 2);
    float w, h;
    t.GetTextSize(&w, &h);
    EXPECT_EQ(h, 36 + 2 + 16);
}

TEST_F(TextLayout, IconReplacesItsMarker)
{
    nqText t;
    NQRECTF box = Box(200, 100, 5, 7);
    t.SetText("a:)b:)", m_fontIndex, &box, true);
    t.AddIcon(":)", 0, 20, 12);
    EXPECT_EQ(t.GetCharBytes(1), 2);
    EXPECT_EQ(t.GetCharBytes(2), 2);
    NQRECTF r;
    t.GetCharRect(1, &r);
    EXPECT_EQ(r.left, 5 + 8);
    EXPECT_EQ(r.right - r.left, 20);
    EXPECT_EQ(r.bottom - r.top, 12);
    t.GetCharRect(3, &r);
    EXPECT_EQ(r.left, 5 + 28); // 'b' follows the icon
    t.GetCharRect(4, &r);
    EXPECT_EQ(r.left, 5 + 36); // the second marker is an icon too
    // Range colours pass icons by.
    t.SetColorRange(0xFF0000FF, 0, 0);
    EXPECT_EQ(t.m_nodes[0].colors[0], 0xFF0000FFu);
    EXPECT_EQ(t.m_nodes[1].colors[0], 0xFFFFFFFFu);
    // Without icons the marker is two letters again.
    t.ClearIcons();
    EXPECT_EQ(t.GetCharBytes(1), 1);
    t.GetCharRect(3, &r);
    EXPECT_EQ(r.left, 5 + 24);
}

TEST_F(TextLayout, HitTestAndWords)
{
    nqText t;
    NQRECTF box = Box(200, 100, 10, 20);
    t.SetSpacing(4, 0);
    t.SetText("abc d", m_fontIndex, &box, true);
    // 'a' 10..18, 'b' 22..30: edges count, the gap between does not.
    struct
    {
        float x, y;
        int position;
    } hits[] = {{10, 20, 0}, {18, 36, 0}, {20, 25, -1}, {22, 25, 1}, {9, 25, -1}, {12, 37, -1}};
    for (auto& h : hits) EXPECT_EQ(t.HitTest(h.x, h.y), h.position) << h.x << "," << h.y;

    t.SetSpacing(0, 0);
    struct
    {
        const char* text;
        float x;
        int start, length;
    } words[] = {
        {"abc ", 20, 0, 3},     // third letter
        {"abc ", 26, 3, 1},     // the space
        {"ab cd", 18, 2, 3},    // a space and the word after it
        {"x_1+y", 4, 0, 3},     // underscores and digits are word characters
        {"x_1+y", 26, 3, 2},    // '+' takes the word after it
        {"\xA4\xA4" "ab", 4, 0, 4},  // a two-byte character starts a word
    };
    for (auto& w : words)
    {
        NQRECTF b = Box(200, 100);
        t.SetText(w.text, m_fontIndex, &b, true);
        int start = -1;
        EXPECT_EQ(t.GetWordAt(w.x, 4, &start), w.length) << w.text << " at " << w.x;
        EXPECT_EQ(start, w.start) << w.text << " at " << w.x;
    }
    int start = 77;
    EXPECT_EQ(t.GetWordAt(500, 500, &start), 0);
}

TEST_F(TextLayout, ClipKeepsOnlyWholeCharactersInside)
{
    nqText t;
    NQRECTF box = Box(40, 100, 100, 50);
    t.SetText("abcdefghijklmno", m_fontIndex, &box, true); // 5 a line, 3 lines
    EXPECT_EQ(t.GetLineCount(), 3);
    EXPECT_EQ(t.m_visible.Num(), 15);
    NQRECTF clip{100, 50, 124, 82}; // three columns, two lines
    t.SetClip(&clip);
    // The scan stops at the first character below the clip.
    EXPECT_EQ(t.m_visible.Num(), 3 + 3);
    EXPECT_EQ(t.HitTest(104, 54), 0);
    EXPECT_EQ(t.HitTest(128, 54), -1); // 'd' is clipped away
    float w, h;
    t.GetVisibleSize(&w, &h);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 32);
    // Moving the box carries the characters along.
    t.SetPosition(0, 0);
    EXPECT_EQ(t.HitTest(4, 4), 0);
    // No rectangle at all: an empty box shows nothing.
    t.SetText("abc", m_fontIndex, nullptr, true);
    EXPECT_EQ(t.m_visible.Num(), 0);
}

TEST_F(TextLayout, EditsKeepColours)
{
    const uint32_t red = 0xFF0000FF, white = 0xFFFFFFFF;
    nqText t;
    NQRECTF box = Box(200, 100);
    t.SetText("abcdef", m_fontIndex, &box, false);
    t.SetColorRange(red, 2, 2); // c d
    auto colours = [&]() {
        std::string s;
        for (int i = 0; i < t.m_nodes.Num(); i++) s += t.m_nodes[i].colors[0] == red ? 'R' : t.m_nodes[i].colors[0] == white ? 'w' : '?';
        return s;
    };
    EXPECT_EQ(colours(), "wwRRww");
    t.Delete(0, 1);
    EXPECT_STREQ(t.m_text.m_text, "bcdef");
    EXPECT_EQ(colours(), "wRRww");
    t.Insert(1, "XY", 2);
    EXPECT_STREQ(t.m_text.m_text, "bXYcdef");
    EXPECT_EQ(colours(), "wwwRRww");
    t.Insert(7, "Z", 1);
    EXPECT_EQ(colours(), "wwwRRwww");
    // Two-byte characters: two positions, one node.
    t.Insert(0, "\xA4\xA4", 2);
    EXPECT_EQ(colours(), "wwwwRRwww");
    EXPECT_EQ(t.GetCharBytes(0), 2);
    EXPECT_TRUE(t.IsTrailByte(1));
    EXPECT_FALSE(t.IsTrailByte(2));
    t.Delete(0, 2);
    EXPECT_EQ(colours(), "wwwRRwww");
    EXPECT_EQ(t.GetLastCode(), 'Z');
    EXPECT_EQ(t.GetLastCharBytes(), 1);
    // Bad arguments change nothing.
    t.Delete(-1, 1);
    t.Delete(50, 1);
    t.Delete(0, 0);
    t.Insert(99, "q", 1);
    t.Insert(0, nullptr, 1);
    t.Insert(0, "q", 0);
    EXPECT_STREQ(t.m_text.m_text, "bXYcdefZ");
    EXPECT_EQ(t.GetCharBytes(8), 0);
    EXPECT_EQ(t.GetCharBytes(-1), 0);
    NQRECTF r;
    EXPECT_FALSE(t.GetCharRect(8, &r));
    // Deleting past the end is cut to the text; deleting all empties it.
    t.Delete(6, 10);
    EXPECT_STREQ(t.m_text.m_text, "bXYcde");
    t.Delete(0, 6);
    EXPECT_EQ(t.GetLength(), 0);
    EXPECT_EQ(t.GetLineCount(), 0);
    EXPECT_EQ(t.GetLastCharBytes(), 0);

    // Copies take text, box and colours.
    nqText a, b;
    a.SetText("hello", m_fontIndex, &box, true);
    a.SetColorOf(red, "l");
    b.CopyFrom(a);
    EXPECT_STREQ(b.m_text.m_text, "hello");
    EXPECT_EQ(b.m_nodes[2].colors[0], red);
    EXPECT_EQ(b.m_nodes[3].colors[0], red);
    EXPECT_EQ(b.m_nodes[4].colors[0], white);
    // FillRange masks characters (as a password box does).
    b.FillRange('*', 1, 10);
    EXPECT_STREQ(b.m_text.m_text, "h****");
}

// What reaches the screen: each visible character's rectangle in its own
// colours, nothing outside the clip.
TEST_F(TextLayout, DrawShowsColouredCharactersInsideTheClip)
{
    nqText t;
    NQRECTF box = Box(200, 100, 20, 30);
    t.SetText("abc", m_fontIndex, &box, false);
    t.SetColorRange(m_dev->MakeColor(255, 0, 0, 255), 0, 1);
    t.SetColorRange(m_dev->MakeColor(0, 255, 0, 255), 1, 1);
    NQRECTF clip{20, 30, 36, 46}; // 'a' and 'b' only
    t.SetClip(&clip);
    Begin2D();
    t.Draw();
    m_dev->EndScene();
    glFinish();
    unsigned char px[4];
    auto at = [&](int x, int y) {
        glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return (uint32_t)px[0] | (px[1] << 8) | (px[2] << 16);
    };
    EXPECT_EQ(at(24, 38), 0x0000FFu);  // 'a' red
    EXPECT_EQ(at(32, 38), 0x00FF00u);  // 'b' green
    EXPECT_EQ(at(40, 38), 0x000000u);  // 'c' clipped
    EXPECT_EQ(at(18, 38), 0x000000u);
}
