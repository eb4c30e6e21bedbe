// List, NQSTR, text utilities and the hash maps.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <new>

#include "engine/core/List.h"
#include "engine/core/Map.h"
#include "engine/core/Str.h"

using nq::List;

// The first Add on an empty list allocates exactly 16 slots and returns the new index. The 17th
// Add doubles the capacity to 32 and returns index 16, so the list grows 16, 32, 64 and so on
// rather than one slot at a time.
TEST(List, FirstAddReserves16ThenDoubles)
{
    List<int> l;
    EXPECT_EQ(l.m_data, nullptr);
    EXPECT_EQ(l.Add(7), 0);
    EXPECT_EQ(l.m_capacity, 16);
    for (int i = 1; i < 16; i++) l.Add(i);
    EXPECT_EQ(l.m_capacity, 16);
    EXPECT_EQ(l.Add(99), 16);
    EXPECT_EQ(l.m_capacity, 32);
    EXPECT_EQ(l.m_count, 17);
    EXPECT_EQ(l[0], 7);
    EXPECT_EQ(l[16], 99);
}

TEST(List, AddOwnElementAcrossGrowth)
{
    List<NQSTR> l;
    l.Add(NQSTR("first"));
    for (int i = 1; i < 16; i++) l.Add(NQSTR("x"));
    // l[0] is a reference into m_data, and this is the 17th Add, which moves the array from 16 to
    // 32 slots. The value must be copied out before the old block is released, or l[16] would be
    // built from released memory.
    l.Add(l[0]); // element of the array itself while it grows
    EXPECT_STREQ(l[16].m_text, "first");
}

// Resize sets the count and grows the capacity to exactly the count asked (5, not 16). Shrinking
// keeps the block, so the capacity stays 5, and resizing to zero releases the block entirely.
TEST(List, ResizeExactAndZeroFrees)
{
    List<int> l;
    l.Resize(5);
    EXPECT_EQ(l.m_capacity, 5);
    EXPECT_EQ(l.m_count, 5);
    l.Resize(3);
    EXPECT_EQ(l.m_capacity, 5);
    EXPECT_EQ(l.m_count, 3);
    l.Resize(0);
    EXPECT_EQ(l.m_data, nullptr);
    EXPECT_EQ(l.m_capacity, 0);
    EXPECT_EQ(l.m_count, 0);
}

TEST(List, ReserveKeepsElementsAndCount)
{
    List<int> l;
    for (int i = 0; i < 4; i++) l.Add(i * 10);
    // Reserve sets the capacity to exactly 100, while the four stored values and the count stay as
    // they were.
    l.Reserve(100);
    EXPECT_EQ(l.m_capacity, 100);
    EXPECT_EQ(l.m_count, 4);
    EXPECT_EQ(l[3], 30);
}

TEST(List, ReserveOverflowIsAllocationFailure)
{
    struct Big
    {
        char b[1024];
    };
    List<Big> l;
    // 4,194,305 x 1024 bytes passes 32 bits: must fail, never wrap to a small block.
    EXPECT_THROW(l.Reserve(4 * 1024 * 1024 + 1), std::bad_alloc);
    // After the failed Reserve the list still has no block and zero capacity.
    EXPECT_EQ(l.m_data, nullptr);
    EXPECT_EQ(l.m_capacity, 0);
    List<double> d;
    // INT_MAX doubles is 17,179,869,176 bytes, far beyond 32 bits, so this request must throw as
    // well.
    EXPECT_THROW(d.Reserve(INT_MAX), std::bad_alloc);
}

TEST(List, AddUniqueRemoveKeepsOrder)
{
    List<int> l;
    l.AddUnique(1);
    l.AddUnique(2);
    // AddUnique skips a value already present, so this third call leaves the count at 2.
    l.AddUnique(1);
    EXPECT_EQ(l.m_count, 2);
    l.Add(3);
    l.Add(4);
    // Remove takes a value, not an index: removing 2 from 1,2,3,4 gives 1,3,4 with the later
    // elements shifted down in order. An absent value such as 42 changes nothing.
    l.Remove(2);
    ASSERT_EQ(l.m_count, 3);
    EXPECT_EQ(l[0], 1);
    EXPECT_EQ(l[1], 3);
    EXPECT_EQ(l[2], 4);
    l.Remove(42);
    EXPECT_EQ(l.m_count, 3);
}

TEST(List, CopyAssigns)
{
    List<int> a, b;
    for (int i = 0; i < 20; i++) a.Add(i);
    // Copy sizes the target to the source count exactly, 20 slots rather than the 32 that twenty
    // Adds would reach.
    b.Copy(a);
    EXPECT_EQ(b.m_count, 20);
    EXPECT_EQ(b.m_capacity, 20);
    EXPECT_EQ(b[19], 19);
}

namespace
{
// g_deleted holds the destructor ids in the order they ran. g_deleteOrder is the next free slot
// and ends as the number of deletions.
int g_deleted[8];
int g_deleteOrder = 0;
struct Owned
{
    int id;
    explicit Owned(int i) : id(i) {}
    virtual ~Owned() { g_deleted[g_deleteOrder++] = id; }
};
} // namespace

TEST(List, DeleteAllLastToFirst)
{
    List<Owned*> l;
    for (int i = 0; i < 3; i++) l.Add(new Owned(i));
    l.Add(nullptr);
    g_deleteOrder = 0;
    // DeleteAll deletes from the last element down and skips the null entry: 4 entries give 3
    // deletions, in the order 2, 1, 0. It then frees the array.
    l.DeleteAll();
    EXPECT_EQ(g_deleteOrder, 3);
    EXPECT_EQ(g_deleted[0], 2);
    EXPECT_EQ(g_deleted[1], 1);
    EXPECT_EQ(g_deleted[2], 0);
    EXPECT_EQ(l.m_data, nullptr);
    EXPECT_EQ(l.m_count, 0);
}

// ---- NQSTR -------------------------------------------------------------------
TEST(Str, EmptyAndNullGiveNullText)
{
    NQSTR s("abc");
    // An empty string and nullptr both leave m_text null with length 0, not pointing at an empty
    // text. nullptr also drops the buffer to capacity 0.
    s.Set("");
    EXPECT_EQ(s.m_text, nullptr);
    EXPECT_EQ(s.m_length, 0);
    s.Set("abc");
    s.Set(nullptr);
    EXPECT_EQ(s.m_text, nullptr);
    EXPECT_EQ(s.m_buffer.m_capacity, 0);
    NQSTR e;
    EXPECT_EQ(e.m_text, nullptr);
}

TEST(Str, SetExactAndKeepsLargerArray)
{
    NQSTR s;
    // The buffer holds the length plus the terminator exactly: "hello" takes 6 bytes. The shorter
    // "hi" reuses those 6, and "longer text" (11 characters) grows the buffer to 12.
    s.Set("hello");
    EXPECT_EQ(s.m_buffer.m_capacity, 6);
    s.Set("hi");
    EXPECT_EQ(s.m_buffer.m_capacity, 6);
    EXPECT_STREQ(s.m_text, "hi");
    EXPECT_EQ(s.m_length, 2);
    s.Set("longer text");
    EXPECT_EQ(s.m_buffer.m_capacity, 12);
}

TEST(Str, SelfAssignmentAndTail)
{
    NQSTR s("abcdef");
    // Both sources point into the string's own buffer, the second at an overlapping tail, so Set
    // must read the bytes before it overwrites them.
    s.Set(s.m_text);
    EXPECT_STREQ(s.m_text, "abcdef");
    s.Set(s.m_text + 2);
    EXPECT_STREQ(s.m_text, "cdef");
    EXPECT_EQ(s.m_length, 4);
    NQSTR t;
    t = s;
    EXPECT_STREQ(t.m_text, "cdef");
}

TEST(Str, Insert)
{
    struct Case
    {
        const char* start;
        int pos;
        const char* bytes;
        int n;
        const char* expect;
    } cases[] = {
        {"abc", 0, "XY", 2, "XYabc"}, {"abc", 1, "XY", 2, "aXYbc"}, {"abc", 3, "XY", 2, "abcXY"},
        {"abc", 4, "XY", 2, "abc"},   {"abc", -1, "XY", 2, "abc"},  {nullptr, 0, "XY", 2, "XY"},
        {nullptr, 1, "XY", 2, nullptr}, {"abc", 1, "XYZ", 0, "abc"},
    };
    // Positions from 0 through the length insert. Position 4 past "abc" and position -1 leave the
    // string unchanged. A null string accepts only position 0, and a count of 0 inserts nothing.
    for (auto& c : cases)
    {
        NQSTR s(c.start);
        s.Insert(c.pos, c.bytes, c.n);
        if (c.expect)
        {
            ASSERT_NE(s.m_text, nullptr);
            EXPECT_STREQ(s.m_text, c.expect);
            EXPECT_EQ(s.m_length, (int)strlen(c.expect));
        }
        else
            EXPECT_EQ(s.m_text, nullptr);
    }
    NQSTR own("abc");
    // "a" + "abc" + "bc" = "aabcbc", so the three source bytes must be taken before the tail
    // moves.
    own.Insert(1, own.m_text, 3); // bytes from its own array
    EXPECT_STREQ(own.m_text, "aabcbc");
}

TEST(Str, Erase)
{
    struct Case
    {
        const char* start;
        int pos, n;
        const char* expect;
    } cases[] = {
        {"abcdef", 2, 5, "abcdef"}, {"abcdef", 0, 6, nullptr}, {"abcdef", 2, 2, "abef"},
        {"abcdef", 4, 2, "abcd"},   {"abcdef", -1, 1, "abcdef"}, {"abcdef", 0, 0, "abcdef"},
    };
    // Erase ignores a range running past the end (2+5 > 6) and a negative position. Erasing all
    // six bytes returns the string to null text with length 0.
    for (auto& c : cases)
    {
        NQSTR s(c.start);
        s.Erase(c.pos, c.n);
        if (c.expect)
        {
            ASSERT_NE(s.m_text, nullptr);
            EXPECT_STREQ(s.m_text, c.expect);
            EXPECT_EQ(s.m_length, (int)strlen(c.expect));
        }
        else
        {
            EXPECT_EQ(s.m_text, nullptr);
            EXPECT_EQ(s.m_length, 0);
        }
    }
    NQSTR k("abcdef");
    // Erasing "bcd" leaves "aef" in the same 7-byte buffer.
    k.Erase(1, 3);
    EXPECT_EQ(k.m_buffer.m_capacity, 7); // not reduced
}

TEST(Str, TextSizeAndCharCount)
{
    // TextSize counts the terminator, so null and "" both give 1 and "abc" gives 4.
    EXPECT_EQ(TextSize(nullptr), 1);
    EXPECT_EQ(TextSize(""), 1);
    EXPECT_EQ(TextSize("abc"), 4);
    EXPECT_EQ(CharCount(nullptr), 0);
    EXPECT_EQ(CharCount("abc"), 3);
    // A byte of 0xA4 opens a two-byte character, so these 4 bytes count as 3 characters.
    EXPECT_EQ(CharCount("a\xA4\xA4" "b"), 3);
    EXPECT_EQ(CharCount("ab\xA4"), 3); // lead byte before the terminator: one character, end
}

// ---- maps --------------------------------------------------------------------
TEST(Map, HashIsSignedTimes33)
{
    // The hash starts at 0 and computes h = h*33 + c, with c taken as a signed char. So "ab" is
    // 97*33+98 = 3299, and 0xFF adds -1, giving 0xFFFFFFFF in unsigned arithmetic.
    EXPECT_EQ(nq::HashText(""), 0u);
    EXPECT_EQ(nq::HashText(nullptr), 0u);
    EXPECT_EQ(nq::HashText("a"), 97u);
    EXPECT_EQ(nq::HashText("ab"), 97u * 33 + 98);
    // A byte with the high bit set counts as negative.
    EXPECT_EQ(nq::HashText("\xFF"), 0xFFFFFFFFu);
    EXPECT_EQ(nq::HashText("a\x80"), 97u * 33 - 128);
}

TEST(Map, IMapFoldsCase)
{
    nqIMap<int> m;
    // Case is folded when a key is stored: the key is kept lower-cased, which is why Find returns
    // "hello" for "hElLo".
    EXPECT_EQ(m.BucketCount(), 17);
    m.Set("Hello", 5);
    int v = 0;
    EXPECT_TRUE(m.Lookup("HELLO", &v));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(m.Lookup("hello", &v));
    EXPECT_EQ(m.Count(), 1);
    EXPECT_STREQ(m.Find("hElLo")->key.m_text, "hello");
    // Null and empty keys find nothing here only because no empty key was stored;
    // EmptyKeyInBucketZero covers the case where one is.
    EXPECT_FALSE(m.Lookup(nullptr, &v));
    EXPECT_FALSE(m.Lookup("", &v));
    EXPECT_FALSE(m.Lookup("nothere", &v));
    EXPECT_EQ(m.Find("nothere"), nullptr);
    EXPECT_EQ(m.Count(), 1);
    const char* key = "MiXeD";
    // Get folds a copy of the key, leaving the caller's text as given.
    m.Get(key);
    EXPECT_STREQ(key, "MiXeD"); // the caller's text is untouched
}

TEST(Map, MapIsCaseSensitive)
{
    nqMap m;
    int a, b;
    // nqMap compares keys byte for byte, so "Key" and "key" are two entries and "KEY" matches
    // neither.
    m.Set("Key", &a);
    m.Set("key", &b);
    void* v = nullptr;
    EXPECT_TRUE(m.Lookup("Key", &v));
    EXPECT_EQ(v, &a);
    EXPECT_TRUE(m.Lookup("key", &v));
    EXPECT_EQ(v, &b);
    EXPECT_FALSE(m.Lookup("KEY", &v));
    EXPECT_EQ(m.Count(), 2);
}

TEST(Map, GetCreatesZeroed)
{
    nqIMap<long> m;
    // Get inserts a missing key with a zero value and returns its node. A later Get with any
    // casing of that key returns the same node.
    auto* n = m.Get("x");
    EXPECT_EQ(n->value, 0);
    n->value = 3;
    EXPECT_EQ(m.Get("X"), n);
    EXPECT_EQ(m.Get("X")->value, 3);
}

TEST(Map, CollidingKeysBothFound)
{
    // "Aa" and "B@": 65*33+97 = 2242 = 66*33+64.
    ASSERT_EQ(nq::HashText("Aa"), nq::HashText("B@"));
    nqMap m;
    int a, b;
    // Equal hashes put both keys in one bucket, so a lookup must compare the key text, not just
    // the hash.
    m.Set("Aa", &a);
    m.Set("B@", &b);
    void* v;
    EXPECT_TRUE(m.Lookup("Aa", &v));
    EXPECT_EQ(v, &a);
    EXPECT_TRUE(m.Lookup("B@", &v));
    EXPECT_EQ(v, &b);
}

TEST(Map, EmptyKeyInBucketZero)
{
    nqIMap<int> m;
    // "" hashes to 0, and 0 % 17 puts it in bucket 0. Find(nullptr) reaches the same node, so null
    // and empty act as one key.
    m.Get("")->value = 9;
    ASSERT_NE(m.m_buckets[0], nullptr);
    EXPECT_EQ(m.m_buckets[0]->nodes[0]->hash, 0u);
    EXPECT_EQ(m.Find(nullptr)->value, 9);
}

TEST(Map, BucketsSortedAndReset)
{
    nqIMap<int> m;
    char key[16];
    for (int i = 0; i < 2000; i++)
    {
        snprintf(key, sizeof(key), "Key%d", i);
        m.Set(key, i);
    }
    EXPECT_EQ(m.Count(), 2000);
    // 2000 keys fill all 17 buckets. Within each bucket, every node's hash modulo 17 equals the
    // bucket index, and hashes never decrease along the list.
    for (int b = 0; b < 17; b++)
    {
        auto* t = m.m_buckets[b];
        ASSERT_NE(t, nullptr);
        for (int i = 0; i < t->nodes.m_count; i++)
        {
            EXPECT_EQ(t->nodes[i]->hash % 17u, (uint32_t)b);
            if (i) { EXPECT_LE(t->nodes[i - 1]->hash, t->nodes[i]->hash); }
        }
    }
    for (int i = 0; i < 2000; i++)
    {
        // Upper-case lookups find the keys stored as "Key%d" because the map folds case.
        snprintf(key, sizeof(key), "KEY%d", i);
        int v = -1;
        ASSERT_TRUE(m.Lookup(key, &v));
        EXPECT_EQ(v, i);
    }
    // Reset with the current bucket count empties the map but keeps 17 buckets. Lookup accepts a
    // null out pointer.
    m.Reset(m.BucketCount());
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.BucketCount(), 17);
    EXPECT_FALSE(m.Lookup("key1", (int*)nullptr));
}

TEST(Map, VMap)
{
    nqVMap<int*> m;
    int x;
    // With a null out pointer, Lookup only reports whether the key is present.
    EXPECT_FALSE(m.Lookup(5u, (int**)nullptr));
    EXPECT_EQ(m.Get(5)->value, nullptr);
    m.Get(5)->value = &x;
    // 22 % 17 = 5, so this key shares bucket 5 with key 5 and is sorted after it. 0xFFFFFFFF % 17
    // = 0, so that key lands in bucket 0.
    m.Get(5 + 17)->value = nullptr;
    m.Get(0xFFFFFFFFu);
    int* v = nullptr;
    EXPECT_TRUE(m.Lookup(5u, &v));
    EXPECT_EQ(v, &x);
    // A stored nullptr value still counts as found.
    EXPECT_TRUE(m.Lookup(22u, &v));
    EXPECT_EQ(v, nullptr);
    EXPECT_TRUE(m.Lookup(0xFFFFFFFFu, &v));
    EXPECT_EQ(m.m_buckets[5]->nodes.m_count, 2);
    EXPECT_EQ(m.m_buckets[5]->nodes[0]->key, 5u);
}
