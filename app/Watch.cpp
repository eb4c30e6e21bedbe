/*
 * Follows a file on disk: Start resolves and watches its path, and Due, polled between frames,
 * latches each change and reports true once the changes have been quiet for kSettleMs.
 */
#include "app/Watch.h"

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
    if (plat::FileChanged(m_watch))
    {
        m_pending = true;
        m_last = now;
    }
    // Unsigned subtraction keeps the wait right when the tick count wraps.
    if (!m_pending || now - m_last < kSettleMs) return false;
    m_pending = false;
    return true;
}
