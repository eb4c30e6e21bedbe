// File watching on inotify. The folder is watched rather than the file:
// editors that save through a temporary file and a rename replace the file's
// inode, which a watch on the file itself would lose. Writes in progress are
// told apart from finished ones, so that a half-written file is not read.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/platform/Platform.h"

namespace plat
{

struct nqPlatWatch
{
    int fd = -1;
    std::string name; // the file's name within the folder
};

HWATCH WatchFile(const char* path)
{
    if (!path || !*path) return nullptr;
    std::string full = path;
    size_t slash = full.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
    std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    if (name.empty()) return nullptr;
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    const uint32_t mask = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                          IN_ATTRIB;
    if (inotify_add_watch(fd, dir.c_str(), mask) < 0)
    {
        close(fd);
        return nullptr;
    }
    nqPlatWatch* w = new nqPlatWatch;
    w->fd = fd;
    w->name = name;
    return w;
}

void UnwatchFile(HWATCH w)
{
    if (!w) return;
    close(w->fd);
    delete w;
}

int FileChanged(HWATCH w)
{
    if (!w) return 0;
    int changed = 0;
    const uint32_t done = IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;
    alignas(struct inotify_event) char buf[4096];
    for (;;)
    {
        ssize_t n = read(w->fd, buf, sizeof(buf));
        if (n <= 0) break; // EAGAIN: nothing more pending
        for (ssize_t at = 0; at + (ssize_t)sizeof(struct inotify_event) <= n;)
        {
            const struct inotify_event* e = (const struct inotify_event*)(buf + at);
            // Events come in order: the last one tells whether a writer is
            // still at work. Lost events are taken as a finished write.
            if (e->mask & IN_Q_OVERFLOW) changed = WATCH_DONE;
            else if (e->len && w->name == e->name)
                changed = (e->mask & done)             ? WATCH_DONE
                          : (e->mask & IN_CLOSE_WRITE) ? WATCH_CLOSED
                                                       : WATCH_WRITING;
            at += (ssize_t)sizeof(struct inotify_event) + e->len;
        }
    }
    return changed;
}

bool FileStamp(const char* path, int64_t* size, int64_t* mtimeNs)
{
    struct stat st;
    if (!path || stat(path, &st) != 0)
    {
        *size = *mtimeNs = -1;
        return false;
    }
    *size = (int64_t)st.st_size;
    *mtimeNs = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

} // namespace plat
