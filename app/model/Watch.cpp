#include "app/model/Watch.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

#include "engine/core/File.h"
#include "engine/core/Log.h"

bool gWatch::Start(const char* name)
{
    Stop();
    if (!name || !*name) return false;
    m_path = name;
    if (nqFile* file = nqOpenFile(name))
    {
        if (file->m_path[0]) m_path = file->m_path;
        delete file;
    }
    m_watch = plat::WatchFile(m_path.c_str());
    if (!m_watch) nqLog(NQ_LOG_ERROR, "Cannot watch %s", m_path.c_str());
    return m_watch != nullptr;
}

void gWatch::Stop()
{
    plat::UnwatchFile(m_watch);
    m_watch = nullptr;
    m_pending = false;
}

bool gWatch::Due(uint32_t now)
{
    if (!m_watch) return false;
    if (int change = plat::FileChanged(m_watch))
    {
        // A write in progress waits for its writer to finish.
        m_pending = change == plat::WATCH_DONE;
        m_last = now;
        plat::FileStamp(m_path.c_str(), &m_size, &m_time);
    }
    if (!m_pending || now - m_last < kSettleMs) return false;
    // Still changing without telling (a writer that reopened it, another
    // file system): wait a settle time more.
    int64_t size, time;
    plat::FileStamp(m_path.c_str(), &size, &time);
    if (size != m_size || time != m_time)
    {
        m_size = size;
        m_time = time;
        m_last = now;
        return false;
    }
    m_pending = false;
    return true;
}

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

bool gWatch::LastTriangleComplete(const char* path)
{
    // A triangle is a few hundred bytes: the end of the file holds the last one.
    const long kTail = 64 * 1024;
    FILE* f = fopen(path, "rb");
    if (!f) return true; // the reload itself says what is wrong
    std::vector<char> text(kTail);
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    if (size < 0)
    {
        fclose(f);
        return true;
    }
    long from = size > kTail ? size - kTail : 0;
    fseek(f, from, SEEK_SET);
    size_t n = fread(text.data(), 1, (size_t)(size - from), f);
    fclose(f);
    text.resize(n);
    const char* begin = text.data();
    const char* end = begin + n;
    // The tail's lines; its first one may be cut when the tail is not the file.
    std::vector<std::pair<const char*, const char*>> lines;
    const char* p = begin;
    if (from > 0)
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
        if (!strncmp(word, "//", 2) || !strncmp(word, "\\\\", 2) || !strncmp(word, "/*", 2) || !strncmp(word, "*/", 2))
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
