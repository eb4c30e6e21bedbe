// NQSTR: the engine's string. An empty string holds no buffer at all: its
// text is null (not ""), its length 0. Set/Insert/Erase keep that rule.
// Text utilities TextSize and CharCount.
#pragma once

#include "engine/core/List.h"

class NQSTR
{
  public:
    nq::List<char> m_buffer; // characters and a terminating zero
    char* m_text = nullptr;  // the buffer's array, null while empty
    int m_length = 0;        // characters without the terminator

    NQSTR() = default;
    NQSTR(const char* text) { Set(text); }
    NQSTR(const NQSTR& other) { Set(other.m_text); }
    NQSTR& operator=(const NQSTR& other)
    {
        Set(other.m_text);
        return *this;
    }
    NQSTR& operator=(const char* text)
    {
        Set(text);
        return *this;
    }
    virtual ~NQSTR() = default;

    // Assignment from a zero-terminated text; null or "" empties the string.
    const char* Set(const char* text);
    // Inserts n bytes before position; nothing when position < 0 or > length
    // (or n <= 0). Returns the text.
    char* Insert(int position, const char* bytes, int n);
    // Removes n characters from position; nothing when position < 0 or
    // position + n > length (or n < 0). Capacity is kept. Returns the text.
    char* Erase(int position, int n);

    const char* Text() const { return m_text; }
    int Length() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }
    // Byte-wise equality (null equals null / empty).
    bool operator==(const NQSTR& other) const;
    bool operator!=(const NQSTR& other) const { return !(*this == other); }
};

// Bytes needed to store text: length + 1 (1 for null).
int TextSize(const char* text);
// Characters of a double-byte-coded text: a byte with the high bit set leads
// a two-byte character; a lead byte followed by the terminator counts as one
// character and ends the count. 0 for null.
int CharCount(const char* text);
