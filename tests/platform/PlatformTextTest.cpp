// Code page 950 <-> UTF-8 / code point conversion at the engine's edges.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/platform/Platform.h"

// "中文" in code page 950 and in UTF-8.
static const char kChineseCP950[] = "\xA4\xA4\xA4\xE5";
static const char kChineseUTF8[] = "\xE4\xB8\xAD\xE6\x96\x87";

TEST(PlatformText, ChineseRoundTrip)
{
    char utf8[32], back[32];
    EXPECT_EQ(6u, plat::CP950ToUTF8(kChineseCP950, utf8, sizeof(utf8)));
    EXPECT_STREQ(kChineseUTF8, utf8);
    EXPECT_EQ(4u, plat::UTF8ToCP950(utf8, back, sizeof(back)));
    EXPECT_STREQ(kChineseCP950, back);
    // Mixed with ASCII both ways.
    EXPECT_EQ(7u, plat::UTF8ToCP950("a\xE4\xB8\xAD" "b\xE6\x96\x87" "c", back, sizeof(back)));
    EXPECT_STREQ("a\xA4\xA4" "b\xA4\xE5" "c", back);
}

TEST(PlatformText, CutsOnlyBetweenCharacters)
{
    struct Case
    {
        size_t outSize;
        const char* expected;
    } cases[] = {
        {7, kChineseUTF8},          // exactly fits with its zero
        {6, "\xE4\xB8\xAD"},        // second character does not fit: dropped whole
        {4, "\xE4\xB8\xAD"},
        {3, ""},
        {1, ""},
    };
    for (const Case& c : cases)
    {
        char out[16];
        memset(out, 'x', sizeof(out));
        size_t n = plat::CP950ToUTF8(kChineseCP950, out, c.outSize);
        EXPECT_STREQ(c.expected, out) << "outSize " << c.outSize;
        EXPECT_EQ(strlen(c.expected), n);
        EXPECT_EQ('x', out[c.outSize]) << "wrote past outSize " << c.outSize;
    }
    char cp[4];
    EXPECT_EQ(2u, plat::UTF8ToCP950(kChineseUTF8, cp, 4)); // one two-byte char, not one and a half
    EXPECT_STREQ("\xA4\xA4", cp);
}

TEST(PlatformText, UnconvertibleBecomesQuestionMark)
{
    char out[32];
    // A character code page 950 lacks (emoji), and broken UTF-8.
    plat::UTF8ToCP950("a\xF0\x9F\x98\x80" "b", out, sizeof(out));
    EXPECT_STREQ("a?b", out);
    plat::UTF8ToCP950("a\xE4\xB8" "b", out, sizeof(out));
    EXPECT_STREQ("a?b", out);
    // A lead byte with nothing after it ends the text.
    plat::CP950ToUTF8("ab\xA4", out, sizeof(out));
    EXPECT_STREQ("ab?", out);
}

TEST(PlatformText, CodePoints)
{
    struct Case
    {
        const char* ch;
        uint32_t codepoint;
    } cases[] = {
        {"A", 'A'},
        {"\xA4\xA4", 0x4E2D}, // 中
        {"\xA4\xE5", 0x6587}, // 文
        {"\xA4", 0},          // lead byte alone
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.codepoint, plat::CP950ToCodepoint((const unsigned char*)c.ch)) << c.ch;
}
