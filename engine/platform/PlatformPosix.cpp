// Clock, files, directory listing and current directory on POSIX.
// Data written for the engine names files without regard to case and may
// use backslashes, so OpenFile retries a name that does not open as written
// by matching each path component case-insensitively (ASCII letters only;
// other bytes must match exactly).
#include "engine/platform/Platform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

bool SameIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
    {
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca < 0x80) ca = (unsigned char)tolower(ca);
        if (cb < 0x80) cb = (unsigned char)tolower(cb);
        if (ca != cb) return false;
    }
    return *a == *b;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` matching `name` without regard to case; when several
// do, the first in byte order, so the choice does not depend on the order
// the file system happens to return. Empty when none matches.
std::string MatchComponent(const std::string& dir, const std::string& name)
{
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return std::string();
    std::string best;
    while (dirent* e = readdir(d))
    {
        if (SameIgnoringCase(e->d_name, name.c_str()) && (best.empty() || strcmp(e->d_name, best.c_str()) < 0))
            best = e->d_name;
    }
    closedir(d);
    return best;
}

// Resolves `name` one component at a time; empty when some component has no
// match. With `create`, a last component that matches nothing is kept as
// written so a new file can be made in the resolved folder.
std::string ResolvePath(const char* name, bool create)
{
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string out;
    size_t pos = 0;
    if (!path.empty() && path[0] == '/')
    {
        out = "/";
        pos = 1;
    }
    while (pos <= path.size())
    {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string comp = path.substr(pos, end - pos);
        bool last = end == path.size();
        pos = end + 1;
        if (comp.empty()) continue; // doubled or trailing slash
        std::string dir = out;
        std::string candidate = dir + comp;
        if (comp == "." || comp == ".." || Exists(candidate))
            out = candidate;
        else
        {
            std::string match = MatchComponent(dir, comp);
            if (match.empty())
            {
                if (!(last && create)) return std::string();
                out = candidate;
            }
            else
                out = dir + match;
        }
        if (!last) out += '/';
    }
    return out;
}

// Opens for reading only what is a regular file. The open does not wait:
// a named pipe without a writer (or a device) would block a plain fopen.
FILE* OpenRegular(const char* name, const char* mode)
{
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0)
    {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

} // namespace

namespace plat
{

// ---- [SECTION] clock ----------------------------------------------------

void* AllocLarge(size_t bytes)
{
    size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    if (rounded < bytes) return nullptr; // too large to round
    void* block = aligned_alloc(kLargePage, rounded ? rounded : kLargePage);
#ifdef MADV_HUGEPAGE
    if (block) madvise(block, rounded, MADV_HUGEPAGE); // a hint: without it, ordinary pages
#endif
    return block;
}

void FreeLarge(void* block) { free(block); }

uint64_t QueryCounter()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

uint64_t QueryFrequency()
{
    return 1000000000ull;
}

uint32_t TickCount()
{
    return (uint32_t)(QueryCounter() / 1000000ull);
}

// ---- [SECTION] files ----------------------------------------------------

FILE* OpenFile(const char* name, const char* mode)
{
    if (!name || !*name || !mode) return nullptr;
    bool create = strpbrk(mode, "wa+") != nullptr;
    FILE* (*openOne)(const char*, const char*) = create ? fopen : OpenRegular;
    if (FILE* f = openOne(name, mode)) return f;
    std::string resolved = ResolvePath(name, create);
    if (resolved.empty() || resolved == name) return nullptr;
    return openOne(resolved.c_str(), mode);
}

bool RegularFilePath(const char* name, char* buf, size_t size)
{
    if (!name || !*name || !buf || size == 0) return false;
    struct stat st;
    std::string path = name;
    if (stat(name, &st) != 0 || !S_ISREG(st.st_mode))
    {
        path = ResolvePath(name, false);
        if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    }
    if (path.size() >= size) return false;
    memcpy(buf, path.c_str(), path.size() + 1);
    return true;
}

int64_t ReadAt(FILE* f, int64_t offset, void* to, int64_t n)
{
    int fd = fileno(f);
    int64_t done = 0;
    while (done < n)
    {
        ssize_t got = pread(fd, (char*)to + done, (size_t)(n - done), (off_t)(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += got;
    }
    return done;
}

bool FileStamp(FILE* f, int64_t* size, int64_t* modified)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return false;
    *size = (int64_t)st.st_size;
    *modified = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool ListDirectory(const char* dir, DirCallback callback, void* user)
{
    if (!dir || !callback) return false;
    DIR* d = opendir(*dir ? dir : ".");
    if (!d) return false; // the caller says what it makes of an unreadable folder
    // Read everything first: callers skip the first entry expecting it to
    // be ".", which readdir does not promise, so "." is moved to the front.
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) names.push_back(e->d_name);
    auto dot = std::find(names.begin(), names.end(), ".");
    if (dot != names.end()) std::rotate(names.begin(), dot, dot + 1);

    int fd = dirfd(d);
    for (const std::string& name : names)
    {
        struct stat st;
        DirEntry entry;
        entry.name = name.c_str();
        entry.isDirectory = false;
        entry.isSystem = false;
        entry.device = 0;
        // lstat semantics: a link to a folder is not walked into, so a link
        // loop cannot make a recursive scan run forever.
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        {
            entry.isDirectory = S_ISDIR(st.st_mode);
            entry.device = (uint64_t)st.st_dev;
            entry.isSystem = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
        }
        if (!callback(entry, user)) break;
    }
    closedir(d);
    return true;
}

bool GetProgramDir(char* buf, size_t size)
{
    if (!buf || size == 0) return false;
    buf[0] = 0;
    char exe[PATH_MAX];
    if (!realpath("/proc/self/exe", exe)) return false;
    char* slash = strrchr(exe, '/');
    if (!slash) return false;
    *slash = 0;
    size_t len = strlen(exe);
    if (len + 1 > size) return false;
    memcpy(buf, exe, len + 1);
    return true;
}

bool RealPath(const char* path, char* buf, size_t size)
{
    if (!path || !buf || size == 0) return false;
    buf[0] = 0;
    char full[PATH_MAX];
    if (!realpath(path, full)) return false;
    size_t len = strlen(full);
    if (len + 1 > size) return false;
    memcpy(buf, full, len + 1);
    return true;
}

FILE* CreateFileBelow(const char* folder, const char* name)
{
    if (!name || !*name || *name == '/')
    {
        errno = EXDEV;
        return nullptr;
    }
    std::string dir = folder && *folder ? folder : ".";
    char root[PATH_MAX], parent[PATH_MAX];
    if (!realpath(dir.c_str(), root)) return nullptr;
    std::string full = dir + "/" + name;
    size_t slash = full.rfind('/');
    std::string base = full.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
    {
        errno = EINVAL;
        return nullptr;
    }
    if (!realpath(full.substr(0, slash).c_str(), parent)) return nullptr;
    size_t rootLen = strlen(root);
    bool inside =
        strncmp(parent, root, rootLen) == 0 &&
        (parent[rootLen] == 0 || parent[rootLen] == '/' || (rootLen == 1 && root[0] == '/'));
    if (!inside)
    {
        errno = EXDEV;
        return nullptr;
    }
    int dirFd = open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return nullptr;
    // Not truncated on open: a hard link or a pipe is refused before a byte
    // of it changes, and a pipe without a reader does not block.
    int fd =
        openat(dirFd, base.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    int err = errno;
    close(dirFd);
    if (fd < 0)
    {
        errno = err == ENXIO ? EINVAL : err;
        return nullptr;
    }
    struct stat st;
    err = fstat(fd, &st) != 0    ? errno
          : !S_ISREG(st.st_mode) ? EINVAL
          : st.st_nlink > 1      ? EMLINK
                                 : 0;
    if (!err && (ftruncate(fd, 0) != 0 || fcntl(fd, F_SETFL, 0) != 0)) err = errno;
    FILE* f = err ? nullptr : fdopen(fd, "wb");
    if (!f)
    {
        if (!err) err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

bool FileSystemOf(const char* path, uint64_t* device)
{
    struct stat st;
    if (!path || !device || stat(*path ? path : ".", &st) != 0) return false;
    *device = (uint64_t)st.st_dev;
    return true;
}

bool GetCurrentDir(char* buf, size_t size)
{
    if (!buf || size == 0) return false;
    if (!getcwd(buf, size))
    {
        buf[0] = 0;
        return false;
    }
    size_t len = strlen(buf);
    if (len > 1 && buf[len - 1] == '/') buf[len - 1] = 0;
    return true;
}

} // namespace plat
