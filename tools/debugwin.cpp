// debugwin: the debug window "NQDebugWin". Receives the engine's log
// records on the private datagram socket the engine sends to, and prints
// each one on the terminal in its colour. A record is one datagram:
// int32 colour (0x00BBGGRR, little-endian) then zero-terminated text in
// code page 950. Only one receiver may run at a time.
#include "engine/platform/Platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

volatile sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

void Usage(FILE* out)
{
    fprintf(out,
            "usage: vantor-hw1-debugwin [--help]\n"
            "Prints the log records of running engine programs in colour.\n"
            "Listens on %s; stop with Ctrl+C.\n",
            plat::LogSocketPath() ? plat::LogSocketPath() : "(no private runtime directory)");
}

// True when a receiver already answers on `path`: a datagram connect
// succeeds only when a socket is bound there and alive.
bool ReceiverAlive(const sockaddr_un& addr)
{
    int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    bool alive = connect(probe, (const sockaddr*)&addr, sizeof(addr)) == 0;
    close(probe);
    return alive;
}

// The text made safe for a terminal: control characters other than tab
// and newline would otherwise let a log line move the cursor or recolour
// the terminal.
void Sanitise(std::string& text)
{
    for (char& c : text)
        if (((unsigned char)c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) c = '?';
}

void PrintRecord(const char* packet, size_t size, bool colour)
{
    if (size < 4) return;
    uint32_t value = (uint8_t)packet[0] | (uint8_t)packet[1] << 8 | (uint8_t)packet[2] << 16 |
                     (uint32_t)(uint8_t)packet[3] << 24;
    std::string raw(packet + 4, size - 4);
    raw.resize(strnlen(raw.c_str(), raw.size())); // up to the zero, if any
    std::string text(raw.size() * 2 + 1, '\0');
    text.resize(plat::CP950ToUTF8(raw.c_str(), &text[0], text.size()));
    Sanitise(text);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (colour)
        printf("\x1b[38;2;%u;%u;%um%s\x1b[0m\n", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF,
               text.c_str());
    else
        printf("%s\n", text.c_str());
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h"))
        {
            Usage(stdout);
            return 0;
        }
        fprintf(stderr, "vantor-hw1-debugwin: unknown option %s\n", argv[i]);
        Usage(stderr);
        return 2;
    }
    const char* path = plat::LogSocketPath();
    if (!path || strlen(path) >= sizeof(sockaddr_un::sun_path))
    {
        fprintf(stderr, "vantor-hw1-debugwin: no private runtime directory for the socket\n");
        return 1;
    }
    sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, path);

    if (ReceiverAlive(addr))
    {
        fprintf(stderr, "vantor-hw1-debugwin: another debug window is already listening on %s\n", path);
        return 1;
    }
    unlink(path); // a socket file left by a receiver that did not exit cleanly
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, (const sockaddr*)&addr, sizeof(addr)) != 0)
    {
        fprintf(stderr, "vantor-hw1-debugwin: cannot listen on %s: %s\n", path, strerror(errno));
        if (fd >= 0) close(fd);
        return 1;
    }
    chmod(path, 0600);

    // No SA_RESTART: the signal must interrupt recv so the loop can end.
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    bool colour = isatty(STDOUT_FILENO) != 0;
    fprintf(stderr, "vantor-hw1-debugwin: listening on %s\n", path);
    char packet[8192];
    while (!g_stop)
    {
        ssize_t n = recv(fd, packet, sizeof(packet), 0);
        if (n < 0)
        {
            if (errno == EINTR) continue;
            fprintf(stderr, "vantor-hw1-debugwin: receive failed: %s\n", strerror(errno));
            break;
        }
        PrintRecord(packet, (size_t)n, colour);
    }
    close(fd);
    unlink(path);
    return 0;
}
