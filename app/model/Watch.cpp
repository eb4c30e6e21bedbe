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
    m_closed = false;
    m_longestPause = 0;
}

bool gWatch::Due(uint32_t now)
{
    if (!m_watch) return false;
    if (int change = plat::FileChanged(m_watch))
    {
        // A writer back after closing the file: the pause tells how long
        // its next one may be (a pause past the longest settle time is a
        // new save, not a pause). Measured after a reload too, which may
        // have taken a piece for the whole file.
        uint32_t pause = now - m_closedAt;
        if (m_closed && change != plat::WATCH_DONE && pause > m_longestPause &&
            pause < kMaxSettleMs)
            m_longestPause = pause;
        m_closed = change == plat::WATCH_CLOSED;
        if (m_closed) m_closedAt = now;
        // A write in progress waits for its writer to finish.
        m_pending = change != plat::WATCH_WRITING;
        m_settle = kSettleMs;
        if (m_closed)
        {
            uint32_t pauses = m_longestPause < kMaxSettleMs / 2 ? 2 * m_longestPause : kMaxSettleMs;
            m_settle = pauses > kPieceSettleMs ? pauses : kPieceSettleMs;
        }
        m_last = now;
        plat::FileStamp(m_path.c_str(), &m_size, &m_time);
    }
    if (!m_pending || now - m_last < m_settle) return false;
    // Still changing without telling (a writer through another link or
    // another file system): wait a settle time more.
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
    m_longestPause = 0;
    return true;
}
