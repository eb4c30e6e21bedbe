// nqReader lines, commands, words and separators.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <vector>

#include "engine/core/Reader.h"

namespace
{
// A bounded reader over an exact-size heap copy (ASan catches any read past it).
struct Bounded
{
    // Exactly n bytes with no terminator added, so any read past n leaves the allocation.
    char* bytes;
    // Declared after bytes so it is built after the copy exists.
    nqReader reader;
    explicit Bounded(const char* text, size_t n = (size_t)-1)
        : bytes(Copy(text, n == (size_t)-1 ? strlen(text) : n)),
          reader(bytes, (int)(n == (size_t)-1 ? strlen(text) : n), "test.txt")
    {
    }
    static char* Copy(const char* t, size_t n)
    {
        char* b = new char[n ? n : 1];
        memcpy(b, t, n);
        return b;
    }
    ~Bounded() { delete[] bytes; }
};
} // namespace

TEST(Reader, LinesCRLFAndLastLine)
{
    // Both "\r\n" and "\n" end lines, a blank line gives "", and the unterminated last line is
    // still returned.
    Bounded b("one\r\ntwo\nthree\r\n\nlast");
    nqReader& r = b.reader;
    EXPECT_STREQ(r.NextLine(), "one");
    EXPECT_STREQ(r.NextLine(), "two");
    EXPECT_STREQ(r.NextLine(), "three");
    EXPECT_STREQ(r.NextLine(), "");
    EXPECT_STREQ(r.NextLine(), "last");
    EXPECT_EQ(r.m_line, 5);
    // Past the end m_line stays at the 5 lines given.
    EXPECT_EQ(r.NextLine(), nullptr);
    EXPECT_EQ(r.m_line, 5);
}

TEST(Reader, CarriageReturnOnlyBeforeLineFeed)
{
    // Only a \r directly before \n is dropped: "b\r\r\n" keeps one \r.
    Bounded b("a\rb\r\r\nc\r");
    EXPECT_STREQ(b.reader.NextLine(), "a\rb\r");
    EXPECT_STREQ(b.reader.NextLine(), "c\r"); // last line copied as it is
}

TEST(Reader, UnboundedNeedsLineFeed)
{
    char text[] = "x\ny";
    // Without a length a line needs its \n, so "y" is not returned and stays in Remaining.
    nqReader r(text);
    EXPECT_STREQ(r.NextLine(), "x");
    EXPECT_EQ(r.NextLine(), nullptr);
    EXPECT_STREQ(r.Remaining(), "y");
}

TEST(Reader, EmptyAndNull)
{
    Bounded b("", 0);
    EXPECT_EQ(b.reader.NextLine(), nullptr);
    EXPECT_EQ(b.reader.NextCommand(), nullptr);
    EXPECT_EQ(b.reader.NextUntil(","), nullptr);
    nqReader r((char*)nullptr);
    EXPECT_EQ(r.NextLine(), nullptr);
    EXPECT_EQ(r.NextWord(), nullptr);
    EXPECT_EQ(r.NextUntil(","), nullptr);
}

TEST(Reader, CommandsWordsAndComments)
{
    Bounded b("  // remark\n"
              "\\\\ another remark\n"
              "Cmd a\tb  c // tail\n"
              "\n"
              "   \t \n"
              "/* open\n"
              "Hidden 1\n"
              "x /* not a comment */\n"
              "*/ close\n"
              "Second /* word\n"
              "Third\r\n"
              "/* block with */ on one line\n"
              "Inside\n"
              "*/\n"
              "Last 1 2");
    nqReader& r = b.reader;
    EXPECT_STREQ(r.NextCommand(), "Cmd");
    EXPECT_EQ(r.m_line, 3);
    EXPECT_STREQ(r.NextWord(), "a");
    EXPECT_STREQ(r.NextWord(), "b");
    EXPECT_STREQ(r.NextWord(), "c");
    // Comment markers after the command are ordinary words.
    EXPECT_STREQ(r.NextWord(), "//");
    EXPECT_STREQ(r.NextWord(), "tail");
    // At a line's end NextWord keeps returning nullptr rather than moving on.
    EXPECT_EQ(r.NextWord(), nullptr);
    EXPECT_EQ(r.NextWord(), nullptr);
    EXPECT_STREQ(r.NextCommand(), "Second");
    EXPECT_STREQ(r.NextWord(), "/*");
    EXPECT_STREQ(r.NextWord(), "word");
    EXPECT_STREQ(r.NextCommand(), "Third");
    EXPECT_EQ(r.NextWord(), nullptr);
    EXPECT_STREQ(r.NextCommand(), "Last");
    EXPECT_EQ(r.m_line, 15);
    EXPECT_STREQ(r.NextWord(), "1");
    EXPECT_STREQ(r.NextWord(), "2");
    EXPECT_EQ(r.NextWord(), nullptr);
    EXPECT_EQ(r.NextCommand(), nullptr);
    EXPECT_EQ(r.NextWord(), nullptr);
}

TEST(Reader, NextUntil)
{
    Bounded b("a, b,,c::end");
    nqReader& r = b.reader;
    // An empty or null separator gives nullptr without moving the cursor.
    EXPECT_EQ(r.NextUntil(""), nullptr);
    EXPECT_EQ(r.NextUntil(nullptr), nullptr);
    EXPECT_STREQ(r.NextUntil(","), "a");
    EXPECT_STREQ(r.NextUntil(","), " b");
    EXPECT_STREQ(r.NextUntil(","), "");
    // Multi-byte separators are consumed whole, leaving "end".
    EXPECT_STREQ(r.NextUntil("::"), "c");
    // A missing separator gives nullptr and leaves the cursor in place.
    EXPECT_EQ(r.NextUntil("x"), nullptr);
    EXPECT_EQ(memcmp(r.Remaining(), "end", 3), 0); // the block has no terminator: compare its 3 bytes
}

TEST(Reader, NextUntilAtEndOfBoundedBlock)
{
    Bounded b("abc,");
    EXPECT_STREQ(b.reader.NextUntil(","), "abc");
    EXPECT_EQ(b.reader.NextUntil(","), nullptr); // at the end
    Bounded one(",");
    // An empty piece whose separator ends the block gives nullptr, while "abc," above still yields
    // "abc".
    EXPECT_EQ(one.reader.NextUntil(","), nullptr); // cursor + length reaches the end
    Bounded c("ab,c");
    EXPECT_STREQ(c.reader.NextUntil(","), "ab");
    EXPECT_EQ(c.reader.NextUntil("c"), nullptr);
}

TEST(Reader, UnboundedNextUntil)
{
    char text[] = "1,2,3)";
    nqReader r(text);
    EXPECT_STREQ(r.NextUntil(","), "1");
    EXPECT_STREQ(r.NextUntil(","), "2");
    EXPECT_EQ(r.NextUntil(","), nullptr);
    EXPECT_STREQ(r.Remaining(), "3)");
}

TEST(Reader, OverFileAndOpen)
{
    char path[] = "/tmp/nq_reader_testXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char* content = "Hello world\r\nsecond";
    ASSERT_EQ(write(fd, content, strlen(content)), (ssize_t)strlen(content));
    close(fd);
    nqFile f;
    ASSERT_TRUE(f.Open(path));
    EXPECT_EQ(f.GetSize(), (int)strlen(content));
    {
        // m_name is the file's path, and the \r before \n is dropped.
        nqReader r(&f);
        EXPECT_STREQ(r.m_name, path);
        EXPECT_STREQ(r.NextCommand(), "Hello");
        EXPECT_STREQ(r.NextWord(), "world");
        EXPECT_STREQ(r.NextCommand(), "second");
    }
    nqReader owner;
    ASSERT_NE(owner.Open(path), nullptr);
    EXPECT_STREQ(owner.NextLine(), "Hello world");
    unlink(path);
}

// Every byte value, every split point: nothing is read outside the block.
TEST(Reader, ArbitraryBytesStayInside)
{
    std::vector<unsigned char> all(512);
    for (size_t i = 0; i < all.size(); i++) all[i] = (unsigned char)(i * 37 + (i >> 3));
    all[100] = '\n';
    all[200] = '\r';
    all[201] = '\n';
    for (size_t n = 0; n < 300; n += 7)
    {
        Bounded b((const char*)all.data(), n);
        // Both loops end only on nullptr, so every block is read to its end.
        while (b.reader.NextCommand())
            while (b.reader.NextWord()) {}
        Bounded c((const char*)all.data(), n);
        // A zero middle byte would make an empty separator, which NextUntil refuses, so "\n" is
        // used then.
        char sep[2] = {(char)all[n / 2], 0};
        while (c.reader.NextUntil(sep[0] ? sep : "\n")) {}
    }
}
