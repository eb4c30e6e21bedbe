/*
 * Hands out pieces of one memory block by writing zero bytes into it in place and moving m_cursor
 * forward, so each call carries on where the last one stopped. m_size picks the mode: 0 or more
 * bounds every search at m_start + m_size, while -1 relies on a terminator. NextCommand draws
 * lines from NextLine and leaves m_word at the rest of that line for NextWord. NextUntil reads
 * from the same cursor, and Open replaces the block and resets the line count, word and comment
 * state.
 */
#include "engine/core/Reader.h"

#include <cstring>

nqReader::nqReader(nqFile* file)
{
    if (!file) return;
    m_start = m_cursor = (char*)file->m_data;
    // A file without data gets size 0 and a null cursor, so every read returns null at once.
    m_size = file->m_data ? file->m_size : 0;
    m_name = file->m_name.m_text;
    m_path = file->m_path;
}

nqReader::nqReader(char* text)
{
    m_start = m_cursor = text;
    m_size = -1;
}

nqReader::nqReader(char* bytes, int size, const char* name)
{
    m_start = m_cursor = bytes;
    m_size = (bytes && size > 0) ? size : 0;
    m_name = name;
}

nqReader::~nqReader()
{
    delete m_file;
}

nqFile* nqReader::Open(const char* name, const char* mode)
{
    nqFile* file = g_openFileHook ? g_openFileHook(name, mode) : nullptr;
    if (!file) return nullptr;
    delete m_file;
    m_file = file;
    m_start = m_cursor = (char*)file->m_data;
    m_size = file->m_data ? file->m_size : 0;
    m_name = file->m_name.m_text;
    m_line = 0;
    m_word = nullptr;
    m_inComment = false;
    return file;
}

char* nqReader::NextLine()
{
    char* line = m_cursor;
    if (!line) return nullptr;
    char* lf;
    if (m_size >= 0)
    {
        char* end = m_start + m_size;
        if (line >= end) return nullptr;
        lf = (char*)memchr(line, '\n', (size_t)(end - line));
        if (!lf)
        {
            // Last line without newline: a zero-terminated copy.
            int n = (int)(end - line);
            // A zero written at end would fall outside the block, so this line is copied instead;
            // the copy stays valid only until the next such line reuses m_lineBuffer.
            m_lineBuffer.Resize(n + 1);
            memcpy(m_lineBuffer.m_data, line, (size_t)n);
            m_lineBuffer.m_data[n] = 0;
            m_cursor = end;
            m_line++;
            return m_lineBuffer.m_data;
        }
    }
    else
    {
        lf = strchr(line, '\n');
        // In unbounded mode a final line with no line feed is not handed out.
        if (!lf) return nullptr;
    }
    *lf = 0;
    // "ab\r\n" becomes "ab".
    if (lf > line && lf[-1] == '\r') lf[-1] = 0;
    m_cursor = lf + 1;
    m_line++;
    return line;
}

static inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Bytes that end a word: the terminator, space and tab.
static const struct StopTable
{
    bool stop[256];
    StopTable() : stop()
    {
        stop[0] = stop[(unsigned char)' '] = stop[(unsigned char)'\t'] = true;
    }
} s_stop;

// Cuts the word starting at or after p; *next is where the following word
// search begins (null at the end of the line).
static char* CutWord(char* p, char** next)
{
    while (IsBlank(*p)) p++;
    if (!*p)
    {
        *next = nullptr;
        return nullptr;
    }
    char* word = p;
    const bool* stop = s_stop.stop;
    // p[0] is known to be a non-blank, non-zero byte, and the checks go byte by byte, so the scan
    // halts at the first stop byte and never reads past the terminator; for "ab cd", p[2] is the
    // space, so p moves 2 to rest on it.
    for (;;)
    {
        // Four bytes a round: most words are longer than a few characters.
        if (stop[(unsigned char)p[1]]) { p += 1; break; }
        if (stop[(unsigned char)p[2]]) { p += 2; break; }
        if (stop[(unsigned char)p[3]]) { p += 3; break; }
        if (stop[(unsigned char)p[4]]) { p += 4; break; }
        p += 4;
    }
    // A space or tab is overwritten so the word ends there; at the terminator the line is
    // finished.
    if (*p)
    {
        *p = 0;
        *next = p + 1;
    }
    else
        *next = nullptr;
    return word;
}

char* nqReader::NextCommand()
{
    for (;;)
    {
        char* line = NextLine();
        if (!line)
        {
            m_word = nullptr;
            return nullptr;
        }
        char* next;
        char* word = CutWord(line, &next);
        if (!word) continue;
        if ((word[0] == '\r' && word[1] == '\n') || word[0] == '\n') continue;
        // Comment markers count only as the start of the line's first word, so "a // b" is still a
        // command whose words include "//".
        if ((word[0] == '\\' && word[1] == '\\') || (word[0] == '/' && word[1] == '/')) continue;
        if (word[0] == '/' && word[1] == '*')
        {
            m_inComment = true;
            continue;
        }
        if (word[0] == '*' && word[1] == '/')
        {
            m_inComment = false;
            continue;
        }
        if (m_inComment) continue;
        m_word = next;
        return word;
    }
}

char* nqReader::NextWord()
{
    if (!m_word) return nullptr;
    char* next;
    char* word = CutWord(m_word, &next);
    m_word = next;
    return word;
}

char* nqReader::NextUntil(const char* separator)
{
    if (!separator || !*separator || !m_cursor) return nullptr;
    size_t n = strlen(separator);
    char* found;
    if (m_size >= 0)
    {
        char* end = m_start + m_size;
        if (m_cursor >= end || (size_t)(end - m_cursor) <= n) return nullptr;
        // Bounded bytes need no terminator, so the search stops at the block end rather than
        // relying on strstr.
        found = (char*)memmem(m_cursor, (size_t)(end - m_cursor), separator, n);
    }
    else
        found = strstr(m_cursor, separator);
    if (!found) return nullptr;
    char* text = m_cursor;
    // Every separator byte becomes zero: with "," over "12,34" this returns "12" and leaves the
    // cursor at "34".
    memset(found, 0, n);
    m_cursor = found + n;
    return text;
}
