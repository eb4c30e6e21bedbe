// Log transport: each record goes as one datagram to the debug window's
// socket, "NQDebugWin" in the user's private runtime directory. The
// directory is the user's own (mode 0700), so no other user can read the
// log. Nothing listening is not an error: the record is dropped. Any
// thread may send: the path and the socket are made once under a lock, and
// each record is one sendto, which the kernel keeps whole.
#include "engine/platform/Platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// A private directory: $XDG_RUNTIME_DIR when it is ours and 0700, else
// /tmp/nq-<uid> created 0700 (and refused when someone else owns it).
std::string PrivateRuntimeDir()
{
    const char* xdg = getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (xdg && *xdg && stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
        (st.st_mode & 077) == 0)
        return xdg;
    std::string dir = "/tmp/nq-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return std::string();
    if ((st.st_mode & 077) != 0) chmod(dir.c_str(), 0700);
    return dir;
}

std::mutex g_logSetUp; // guards the path's first computation and the socket's creation
std::string g_logPath;
int g_logSocket = -1;

} // namespace

namespace plat
{

// Once set, the path never changes, so the pointer stays good.
const char* LogSocketPath()
{
    std::lock_guard<std::mutex> lock(g_logSetUp);
    if (g_logPath.empty())
    {
        std::string dir = PrivateRuntimeDir();
        if (!dir.empty()) g_logPath = dir + "/NQDebugWin";
    }
    return g_logPath.empty() ? nullptr : g_logPath.c_str();
}

bool LogSend(int32_t colour, const char* text)
{
    const char* path = LogSocketPath();
    if (!path || strlen(path) >= sizeof(sockaddr_un::sun_path)) return false;
    int fd;
    {
        std::lock_guard<std::mutex> lock(g_logSetUp);
        if (g_logSocket < 0) g_logSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        fd = g_logSocket;
    }
    if (fd < 0) return false;
    sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, path);

    // Wire format: int32 colour (little-endian) then the text and its zero.
    char packet[4 + 4096];
    size_t len = strnlen(text, 4089);
    memcpy(packet, &colour, 4);
    memcpy(packet + 4, text, len);
    packet[4 + len] = 0;
    ssize_t sent = sendto(fd, packet, 5 + len, MSG_NOSIGNAL, (sockaddr*)&addr, sizeof(addr));
    return sent == (ssize_t)(5 + len);
}

} // namespace plat
