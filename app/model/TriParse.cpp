// .TRI text to triangle records: lines, words, comments and numbers read
// in place; see TriParse.h for the rules it keeps.
#include "app/model/TriParse.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

#include "engine/core/Parse.h"

namespace
{
const float kBig = 3.4028235e38f;

inline bool Blank(char c)
{
    return c == ' ' || c == '\t';
}

// The next word of the line [p, end): spaces and tabs separate words, a zero
// byte ends the line. False at the end of the line.
inline bool NextWord(const char*& p, const char* end, const char*& word, const char*& wordEnd)
{
    while (p < end && Blank(*p))
        p++;
    if (p == end || *p == 0)
    {
        p = end;
        return false;
    }
    word = p;
    while (p < end && !Blank(*p) && *p)
        p++;
    wordEnd = p;
    if (p < end) p = *p ? p + 1 : end;
    return true;
}

// The end of the line starting at p: a line feed, with a carriage return
// directly before it dropped. Null when no line feed follows.
inline const char* LineEnd(const char* p, const char* end, const char** next)
{
    const char* lf = (const char*)memchr(p, '\n', (size_t)(end - p));
    if (!lf) return nullptr;
    *next = lf + 1;
    return lf > p && lf[-1] == '\r' ? lf - 1 : lf;
}

// Where a word ends: a space, a tab, a zero byte or the end of the line.
inline bool WordEnds(const char* p, const char* end)
{
    return p == end || Blank(*p) || *p == 0;
}

// A first byte that no comment marker and no "Triangle" begins with: the
// line can only be a triangle's colour or corner.
inline bool StartsNumber(char c)
{
    return (unsigned)(c - '0') < 10 || c == '-' || c == '+' || c == '.';
}

inline bool IsTriangle(const char* word, const char* end)
{
    return end - word == 8 && strncasecmp(word, "Triangle", 8) == 0;
}
} // namespace

// ---- the parser ---------------------------------------------------------------

gTriParser::gTriParser() : m_min(kBig, kBig, kBig), m_max(-kBig, -kBig, -kBig) {}

void gTriParser::Read(const char* p, const char* end, bool last)
{
    while (p < end)
    {
        const char* next;
        const char* lineEnd = LineEnd(p, end, &next);
        if (!lineEnd)
        {
            if (last) Line(p, end);
            break;
        }
        Line(p, lineEnd);
        p = next;
    }
    m_progress.store(m_count, std::memory_order_relaxed);
}

void gTriParser::Line(const char* p, const char* end)
{
    while (p < end && Blank(*p))
        p++;
    // The common line, a colour or a corner: its numbers are read straight away.
    if (m_current && m_state <= 3 && !m_inComment && p < end && StartsNumber(*p))
    {
        Values(p, end);
        return;
    }
    const char *word, *wordEnd;
    if (!NextWord(p, end, word, wordEnd)) return;
    if (wordEnd - word >= 2)
    {
        if ((word[0] == '\\' && word[1] == '\\') || (word[0] == '/' && word[1] == '/')) return;
        if (word[0] == '/' && word[1] == '*')
        {
            m_inComment = true;
            return;
        }
        if (word[0] == '*' && word[1] == '/')
        {
            m_inComment = false;
            return;
        }
    }
    if (m_inComment) return;
    if (IsTriangle(word, wordEnd))
    {
        if (m_current) FinishCurrent();
        memset(&m_work, 0, sizeof(m_work));
        m_current = &m_work;
        m_state = 0;
        return;
    }
    if (!m_current || m_state > 3) return;
    Values(word, end);
}

// The six values of a colour line (m_state 0) or a corner line, from the
// first word at p on.
void gTriParser::Values(const char* p, const char* end)
{
    if (m_state == 0)
    {
        int c[6];
        for (int& x : c)
            x = NextInt(p, end);
        for (defVertex& v : m_current->v)
        {
            v.color[0] = (uint8_t)c[0];
            v.color[1] = (uint8_t)c[1];
            v.color[2] = (uint8_t)c[2];
            v.color[3] = 255;
            v.color2[0] = (uint8_t)c[3];
            v.color2[1] = (uint8_t)c[4];
            v.color2[2] = (uint8_t)c[5];
        }
    }
    else
    {
        float f[6];
        for (float& x : f)
            x = NextFloat(p, end);
        defVertex& v = m_current->v[m_state - 1];
        v.x = -f[0];
        v.y = f[2];
        v.z = f[1];
        v.nx = -f[3];
        v.ny = f[5];
        v.nz = f[4];
    }
    m_state++;
}

void gTriParser::Finish()
{
    if (m_current) FinishCurrent();
    m_progress.store(m_count, std::memory_order_relaxed);
}

// The face normal is the normalised sum of the corner normals (the sum
// itself when it is zero). A corner that is not a finite number leaves the
// triangle out.
void gTriParser::FinishCurrent()
{
    m_current = nullptr;
    for (const defVertex& v : m_work.v)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        {
            m_dropped++;
            return;
        }
    gFinishTriangle(&m_work);
    for (const defVertex& v : m_work.v)
    {
        m_min = Min(m_min, NQVEC3{v.x, v.y, v.z});
        m_max = Max(m_max, NQVEC3{v.x, v.y, v.z});
    }
    defTriangle* t = m_blocks.Add(m_work);
    if (m_last)
        m_last->next = t;
    else
        m_first = t;
    m_last = t;
    m_count++;
}

// ---- numbers --------------------------------------------------------------------

const char* gTriParser::Terminated(const char* word, const char* end)
{
    int n = (int)(end - word);
    m_scratch.Resize(n + 1);
    memcpy(m_scratch.m_data, word, (size_t)n);
    m_scratch.m_data[n] = 0;
    return m_scratch.m_data;
}

// The next word of the line [p, end) as an integer, 0 when there is none.
// Up to nine digits after an optional sign followed by the word's end are
// read as they are found; any other word is cut out and given to Int.
int gTriParser::NextInt(const char*& p, const char* end)
{
    while (p < end && Blank(*p))
        p++;
    const char* q = p;
    bool neg = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+')) q++;
    const char* digits = q;
    int v = 0;
    for (; q < end && q - digits < 9 && (unsigned)(*q - '0') < 10; q++)
        v = v * 10 + (*q - '0');
    if (q > digits && WordEnds(q, end))
    {
        p = q;
        return neg ? -v : v;
    }
    const char *word, *wordEnd;
    return NextWord(p, end, word, wordEnd) ? Int(word, wordEnd) : 0;
}

// The next word of the line [p, end) as a real, 0.0 when there is none. A
// plain number followed by the word's end is converted as it is found; any
// other word is cut out and given to Float.
float gTriParser::NextFloat(const char*& p, const char* end)
{
    while (p < end && Blank(*p))
        p++;
    float f;
    const char* stop = p < end ? ScanPlainFloat(p, end, &f) : nullptr;
    if (stop && WordEnds(stop, end))
    {
        p = stop;
        return f;
    }
    const char *word, *wordEnd;
    return NextWord(p, end, word, wordEnd) ? Float(word, wordEnd) : 0.0f;
}

// Up to nine digits after an optional sign is the integer itself; anything
// else goes to the expression parser.
int gTriParser::Int(const char* word, const char* end)
{
    const char* p = word;
    bool neg = *p == '-';
    if (*p == '-' || *p == '+') p++;
    if (end - p >= 1 && end - p <= 9)
    {
        int v = 0;
        for (; p < end && (unsigned)(*p - '0') < 10; p++)
            v = v * 10 + (*p - '0');
        if (p == end) return neg ? -v : v;
    }
    return ParseInt(Terminated(word, end));
}

float gTriParser::Float(const char* word, const char* end)
{
    float f;
    if (ParsePlainFloat(word, end, &f)) return f;
    return ParseExprFloat(Terminated(word, end));
}

// ---- splitting ------------------------------------------------------------------

const char* gNextTriangleLine(const char* from, const char* end)
{
    if (from >= end) return end; // nothing to split (an empty file has no buffer at all)
    const char* p = (const char*)memchr(from, '\n', (size_t)(end - from));
    if (!p) return end;
    p++;
    while (p < end)
    {
        const char* next = end;
        const char* lineEnd = LineEnd(p, end, &next);
        if (!lineEnd) return end; // a last line without a line feed stays with the part before it
        const char* q = p;
        const char *word, *wordEnd;
        if (NextWord(q, lineEnd, word, wordEnd) && IsTriangle(word, wordEnd)) return p;
        p = next;
    }
    return end;
}

// ---- the end of a text ---------------------------------------------------------

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The words of the line [p, end), up to `most`.
int Words(const char* p, const char* end, const char** first = nullptr, int most = 6)
{
    int n = 0;
    while (p < end && n < most)
    {
        while (p < end && IsBlank(*p))
            p++;
        if (p == end || !*p) break;
        if (n == 0 && first) *first = p;
        n++;
        while (p < end && !IsBlank(*p) && *p)
            p++;
    }
    return n;
}
} // namespace

bool gTriLastTriangleComplete(const char* tail, size_t n, bool whole)
{
    const char* begin = tail;
    const char* end = begin + n;
    // The tail's lines; its first one may be cut when the tail is not the file.
    std::vector<std::pair<const char*, const char*>> lines;
    const char* p = begin;
    if (!whole)
    {
        const char* lf = (const char*)memchr(p, '\n', n);
        p = lf ? lf + 1 : end;
    }
    while (p < end)
    {
        const char* lf = (const char*)memchr(p, '\n', (size_t)(end - p));
        lines.push_back({p, lf ? lf : end});
        p = lf ? lf + 1 : end;
    }
    // Lines with values after the last "Triangle" line: the colour and three corners.
    int values = 0, lastWords = 0;
    bool found = false;
    for (size_t i = lines.size(); i-- > 0 && !found;)
    {
        const char* word = nullptr;
        int words = Words(lines[i].first, lines[i].second, &word);
        if (words == 0) continue;
        // Comment markers (the text may end one byte into the word).
        if (lines[i].second - word >= 2 && (!strncmp(word, "//", 2) || !strncmp(word, "\\\\", 2) ||
                                            !strncmp(word, "/*", 2) || !strncmp(word, "*/", 2)))
            continue;
        const char* after = word + 8;
        if (lines[i].second - word >= 8 && !strncasecmp(word, "Triangle", 8) &&
            (after == lines[i].second || IsBlank(*after)))
            found = true;
        else if (values++ == 0)
            lastWords = words;
    }
    if (!found) return true;
    bool ended = n > 0 && end[-1] == '\n';
    return values >= 4 && (ended || lastWords >= 6);
}
