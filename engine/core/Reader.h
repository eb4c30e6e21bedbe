// nqReader: lines, command words and separated runs over a memory block.
// A bounded reader (over an nqFile or bytes with a size) never
// reads at or past start + size; an unbounded reader (over a zero-terminated
// text, size -1) never reads past the terminator. NextLine writes
// terminators into the block it has passed, so a reader never rewinds.
#pragma once

#include "engine/core/File.h"
#include "engine/core/List.h"

class nqReader
{
  public:
    nqFile* m_file = nullptr;       // owned (set by Open) or null
    const char* m_name = nullptr;   // file name, for messages
    const char* m_path = nullptr;   // where the file was found (null: not read from a file)
    char* m_start = nullptr;
    char* m_cursor = nullptr;       // the remaining text
    int m_size = -1;                // -1: unbounded (zero-terminated)
    int m_line = 0;                 // lines handed out so far
    nq::List<char> m_lineBuffer;    // a last line without newline
    char* m_word = nullptr;         // NextWord continues here (null: line done)

    nqReader() = default;
    // Over an opened file (not owned).
    explicit nqReader(nqFile* file);
    // Over a zero-terminated text (unbounded); the text is modified.
    explicit nqReader(char* text);
    // Over size bytes (bounded); the bytes are modified.
    nqReader(char* bytes, int size, const char* name = nullptr);
    nqReader(const nqReader&) = delete;
    nqReader& operator=(const nqReader&) = delete;
    virtual ~nqReader();

    // Opens through the file-open hook and owns the file; null on failure.
    nqFile* Open(const char* name, const char* mode = "rb");
    // The next line without its line feed (and a carriage return before
    // it), or null.
    char* NextLine();
    // The first word of the next line that is not empty or a comment, or null.
    char* NextCommand();
    // The next word of the line last returned by NextCommand, or null.
    char* NextWord();
    // The text from the cursor up to separator (whose bytes become zeros),
    // or null.
    char* NextUntil(const char* separator);

    char* Remaining() const { return m_cursor; }
    const char* Name() const { return m_name; }
    int Line() const { return m_line; }

  private:
    bool m_inComment = false;
};
