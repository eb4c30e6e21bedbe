#include "engine/core/Path.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

const char* nqPath::AddDirectory(const char* path)
{
    if (!path) return nullptr;
    size_t len = strlen(path);
    if (len >= NQ_MAX_PATH) return nullptr; // does not fit: never a truncated directory
    char copy[NQ_MAX_PATH];
    int last = -1;
    for (size_t i = 0; i <= len; i++)
    {
        char c = path[i] == '\\' ? '/' : path[i];
        copy[i] = c;
        if (c == '/') last = (int)i;
    }
    if (last < 0) return nullptr;
    copy[last + 1] = 0;
    for (int i = 0; i < m_dirs.m_count; i++)
        if (m_dirs.m_data[i]->m_text && strcasecmp(m_dirs.m_data[i]->m_text, copy) == 0) return nullptr;
    NQSTR* dir = new NQSTR(copy);
    m_dirs.Add(dir);
    return dir->m_text;
}

namespace
{
struct ScanState
{
    nq::List<char*> subdirs; // owned texts (delete[])
    uint64_t device = 0;     // the file system the scan started on
};

// System folders of the root that hold no data of ours.
bool IsSystemFolder(const char* directory, const char* name)
{
    if (strcmp(directory, "/") != 0) return false;
    return strcmp(name, "proc") == 0 || strcmp(name, "sys") == 0 || strcmp(name, "dev") == 0;
}

bool ScanEntry(const plat::DirEntry& e, void* user)
{
    ScanState* s = (ScanState*)user;
    if (!e.name) return true;
    // Mend: the original skipped the first entry unread, taking it to be
    // "."; POSIX listings return no fixed order, so "." and ".." are
    // skipped by name.
    if (strcmp(e.name, ".") == 0 || strcmp(e.name, "..") == 0) return true;
    if (e.isSystem || !e.isDirectory) return true; // links to directories are not directories
    if (s->device && e.device && e.device != s->device) return true; // another file system
    size_t n = strlen(e.name);
    char* copy = new char[n + 1];
    memcpy(copy, e.name, n + 1);
    s->subdirs.Add(copy);
    return true;
}
} // namespace

bool nqPath::ScanBounded(const char* directory)
{
    // A working directory of "/" or of a full home folder holds far more
    // folders than a search list can use.
    if (m_scanFolders >= kScanFolders) return false;
    m_scanFolders++;
    AddDirectory(directory);
    ScanState state;
    state.device = m_scanDevice;
    if (!plat::ListDirectory(directory, ScanEntry, &state))
    {
        m_scanUnreadable++;
        return true;
    }
    // Listings come in no fixed order: by name, the same folders on every run.
    std::sort(state.subdirs.m_data, state.subdirs.m_data + state.subdirs.m_count,
              [](const char* a, const char* b) { return strcmp(a, b) < 0; });
    char sub[NQ_MAX_PATH];
    bool more = true;
    for (int i = 0; i < state.subdirs.m_count && more; i++)
    {
        if (IsSystemFolder(directory, state.subdirs.m_data[i])) continue;
        int n = snprintf(sub, sizeof(sub), "%s%s/", directory, state.subdirs.m_data[i]);
        if (n < 0 || n >= (int)sizeof(sub)) continue; // does not fit: not scanned
        more = ScanBounded(sub);
    }
    state.subdirs.DeleteAll();
    return more;
}

void nqPath::Scan(const char* directory, bool first)
{
    if (!directory || !*directory) return;
    m_scanFolders = 0;
    m_scanUnreadable = 0;
    m_scanDevice = 0;
    plat::FileSystemOf(directory, &m_scanDevice);
    int before = m_dirs.m_count;
    m_scanStopped = !ScanBounded(directory);
    if (first)
    {
        // The new folders move in front of those found without `first`.
        std::rotate(m_dirs.m_data + m_first, m_dirs.m_data + before, m_dirs.m_data + m_dirs.m_count);
        m_first += m_dirs.m_count - before;
    }
    if (m_scanUnreadable > 0)
        nqLog(NQ_LOG_PROGRESS, "Path scan of %s: %d folders could not be read", directory, m_scanUnreadable);
    if (m_scanStopped)
        nqLog(NQ_LOG_PROGRESS, "Path scan of %s stopped after %d folders", directory, m_scanFolders);
}

void nqPath::ScanCurrent()
{
    char dir[NQ_MAX_PATH];
    if (!plat::GetCurrentDir(dir, sizeof(dir) - 1)) return;
    size_t n = strlen(dir);
    if (n == 0 || dir[n - 1] != '/')
    {
        dir[n] = '/';
        dir[n + 1] = 0;
    }
    Scan(dir);
}

// Opens for binary reading (the platform opens regular files only: a
// directory, pipe or device is not a match).
static bool Opens(const char* path)
{
    FILE* f = plat::OpenFile(path, "rb");
    if (!f) return false;
    fclose(f);
    return true;
}

bool nqPath::FindIn(int from, int to, const char* name, size_t nameLen)
{
    for (int i = from; i < to; i++)
    {
        const NQSTR* dir = m_dirs.m_data[i];
        if (!dir->m_text) continue;
        size_t dirLen = (size_t)dir->m_length;
        if (dirLen + nameLen >= NQ_MAX_PATH) continue; // does not fit: not tried
        memcpy(m_result, dir->m_text, dirLen);
        memcpy(m_result + dirLen, name, nameLen + 1);
        if (Opens(m_result)) return true;
    }
    return false;
}

const char* nqPath::Find(const char* name)
{
    m_result[0] = 0;
    if (!name || !*name) return nullptr;
    size_t nameLen = strlen(name);
    // The program's own files come from its data folder, whatever lies in
    // the working directory under the same name.
    bool relative = name[0] != '/';
    if (relative && FindIn(0, m_first, name, nameLen)) return m_result;
    if (nameLen < NQ_MAX_PATH && Opens(name))
    {
        memcpy(m_result, name, nameLen + 1);
        return m_result;
    }
    if (relative && FindIn(m_first, m_dirs.m_count, name, nameLen)) return m_result;
    m_result[0] = 0;
    m_notFound++;
    return nullptr;
}

const char* nqPath::FindCopy(const char* name, char* out)
{
    const char* found = Find(name);
    if (out) memcpy(out, m_result, strlen(m_result) + 1);
    return found ? (out ? out : found) : nullptr;
}
