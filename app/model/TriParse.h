// gTriParser: .TRI text to triangle records, over read-only bytes (a mapped
// file is never written to, and needs no terminator). It reads as the
// engine's reader and value parsers do: lines split at line feeds (a
// carriage return before one dropped, a zero byte ending the line), words
// split at spaces and tabs, comment lines and blocks, missing values as 0,
// numbers as left-to-right expressions; plain numbers are converted where
// they lie. A parser reads consecutive pieces of one text in order; a text
// split at "Triangle" lines is read by several parsers side by side, and
// their records join in file order.
#pragma once

#include <atomic>
#include <cstddef>

#include "app/model/Model.h"
#include "engine/core/List.h"

class gTriParser
{
  public:
    defTriangle* m_first = nullptr; // the records kept, in file order
    defTriangle* m_last = nullptr;
    int m_count = 0;                // triangles kept
    int m_dropped = 0;              // left out: a corner not a finite number
    NQVEC3 m_min, m_max;            // bounds of the kept corners
    bool m_inComment = false;       // inside a "/*" block
    std::atomic<int> m_progress{0}; // m_count as last published (other threads read it)
    gTriangleBlocks m_blocks;

    gTriParser();
    // Reads the lines of [begin, end), which begins at a line start. A last
    // line without a line feed is read only when `last` is set (the end of
    // the whole text; a reader over a zero-terminated text drops it).
    void Read(const char* begin, const char* end, bool last);
    // Finishes the triangle in progress.
    void Finish();

  private:
    // The triangle being read (null when none): m_work, zeroed at its
    // "Triangle" line and copied into m_blocks once finished and kept.
    defTriangle* m_current = nullptr;
    defTriangle m_work;
    int m_state = 0;           // 0 colour line, 1..3 corner 0..2, 4 ignore
    nq::List<char> m_scratch;  // a word given to the expression parsers
    void Line(const char* p, const char* end);
    void Values(const char* p, const char* end);
    int NextInt(const char*& p, const char* end);
    float NextFloat(const char*& p, const char* end);
    void FinishCurrent();
    int Int(const char* word, const char* end);
    float Float(const char* word, const char* end);
    const char* Terminated(const char* word, const char* end);
};

// Where a parser reading from the start of a line at or after `from`
// (inside [begin, end)) may begin on its own: the first later line whose
// first word is "Triangle" (without regard to case); `end` when none.
const char* gNextTriangleLine(const char* from, const char* end);

// False when the .TRI text ends inside a triangle: fewer than its colour
// and three corner lines after the last "Triangle" line, or a last line cut
// short (no line feed and fewer than six values). Such a file was cut or is
// still being written. True for anything it cannot judge (no "Triangle"
// line in the text). `tail` holds the last n bytes of the text (a few
// triangles' worth is enough); `whole` when it is the whole text, else its
// first line may be cut and is not looked at.
bool gTriLastTriangleComplete(const char* tail, size_t n, bool whole);
const size_t kTriTailBytes = 64 * 1024;
