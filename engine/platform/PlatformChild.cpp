// Work run in a child process under limits: fork, a pipe for the result,
// poll with a deadline, SIGKILL at the deadline, and for the child
// RLIMIT_AS (its size at the fork plus the allowance, so that a process
// that already reserves much address space, as a sanitizer's, keeps
// working), RLIMIT_CORE 0 and an end with its parent.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/platform/Platform.h"

namespace
{
const int kOutOfMemoryStatus = 86; // the child's exit status when new fails
const int kWaitingMs = 250;        // between two calls of the waiting callback

void OutOfMemory()
{
    _exit(kOutOfMemoryStatus);
}

// Bytes of address space the process holds now (0 when unknown).
size_t AddressSpace()
{
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long pages = 0;
    if (fscanf(f, "%lu", &pages) != 1) pages = 0;
    fclose(f);
    return (size_t)pages * (size_t)sysconf(_SC_PAGESIZE);
}

void ChildStart(pid_t parent, const plat::ChildLimits& limits)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1); // the parent is already gone
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL); // a parent that stopped reading ends the child
    // A fault ends the child as the signal does: handlers the parent set
    // (a fuzzer's, a sanitizer's, which report and write files as if the
    // parent had failed) are not the child's.
    const int faults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
    for (int fault : faults)
        signal(fault, SIG_DFL);
    rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    if (limits.memoryBytes > 0)
    {
        size_t now = AddressSpace();
        if (now > 0 && now + limits.memoryBytes > now)
        {
            rlimit as = {(rlim_t)(now + limits.memoryBytes), (rlim_t)(now + limits.memoryBytes)};
            setrlimit(RLIMIT_AS, &as);
        }
    }
    // A backstop for a child whose parent cannot kill it: its processor time.
    rlim_t cpu = (rlim_t)limits.seconds + 5;
    rlimit c = {cpu, cpu + 5};
    setrlimit(RLIMIT_CPU, &c);
    std::set_new_handler(OutOfMemory);
}

double Since(uint64_t start)
{
    return (double)(plat::QueryCounter() - start) / (double)plat::QueryFrequency();
}

// Waits for the child to end: it closed its end of the pipe, so it is on its
// way out; bounded by the deadline all the same. 1: reaped; 0: the deadline
// passed; -1: the system reaped it (SIGCHLD ignored), its status is lost.
int Reap(pid_t pid, int* status, uint64_t start, double seconds)
{
    for (;;)
    {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid) return 1;
        if (r < 0 && errno != EINTR) return -1;
        if (Since(start) > seconds) return 0;
        poll(nullptr, 0, 2);
    }
}

void Kill(pid_t pid)
{
    kill(pid, SIGKILL);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
}

} // namespace

namespace plat
{

ChildEnd RunChild(ChildWork work, void* workUser, ChildTake take, ChildWaiting waiting, void* user,
                  const ChildLimits& limits, int* detail)
{
    int unused = 0;
    if (!detail) detail = &unused;
    *detail = 0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        *detail = errno;
        return CHILD_NOT_STARTED;
    }
    pid_t parent = getpid();
    fflush(nullptr); // nothing buffered is written twice
    pid_t pid = fork();
    if (pid < 0)
    {
        *detail = errno;
        close(fds[0]);
        close(fds[1]);
        return CHILD_NOT_STARTED;
    }
    if (pid == 0)
    {
        close(fds[0]);
        ChildStart(parent, limits);
        int status = work(fds[1], workUser);
        _exit(status); // no exit handlers: the parent's state is not the child's to tear down
    }
    close(fds[1]);

    uint64_t start = QueryCounter();
    double lastWaiting = 0;
    ChildEnd end = CHILD_DONE;
    bool open = true;
    char chunk[1 << 16];
    while (open)
    {
        double elapsed = Since(start);
        if (elapsed >= limits.seconds)
        {
            end = CHILD_TIMEOUT;
            break;
        }
        int timeout = (int)((limits.seconds - elapsed) * 1000.0) + 1;
        if (timeout > kWaitingMs) timeout = kWaitingMs;
        pollfd p = {fds[0], POLLIN, 0};
        int ready = poll(&p, 1, timeout);
        if (ready < 0 && errno != EINTR)
        {
            end = CHILD_CRASHED;
            break;
        }
        if (ready > 0)
        {
            ssize_t n = read(fds[0], chunk, sizeof(chunk));
            if (n == 0) open = false; // every writer closed: the child ended
            else if (n > 0 && take && !take(chunk, (size_t)n, user))
            {
                end = CHILD_REFUSED;
                break;
            }
        }
        if (waiting && Since(start) - lastWaiting >= kWaitingMs / 1000.0)
        {
            lastWaiting = Since(start);
            waiting(lastWaiting, user);
        }
    }
    close(fds[0]);
    if (end != CHILD_DONE)
    {
        Kill(pid);
        return end;
    }
    int status = 0;
    int reaped = Reap(pid, &status, start, limits.seconds);
    if (reaped < 0) return CHILD_DONE; // its status is lost: the bytes must tell
    if (reaped == 0)
    {
        Kill(pid);
        return CHILD_TIMEOUT;
    }
    if (WIFSIGNALED(status))
    {
        *detail = WTERMSIG(status);
        return WTERMSIG(status) == SIGXCPU ? CHILD_TIMEOUT : CHILD_CRASHED;
    }
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 0) return CHILD_DONE;
    *detail = code;
    return code == kOutOfMemoryStatus ? CHILD_OUT_OF_MEMORY : CHILD_FAILED;
}

const char* ChildEndText(ChildEnd end, int detail, const ChildLimits& limits, char* buf, size_t size)
{
    switch (end)
    {
    case CHILD_DONE: snprintf(buf, size, "finished"); break;
    case CHILD_FAILED: snprintf(buf, size, "ended with status %d", detail); break;
    case CHILD_TIMEOUT:
        snprintf(buf, size,
                 detail == SIGXCPU ? "did not finish within %.0f s of processor time"
                                   : "did not finish within %.0f s",
                 detail == SIGXCPU ? limits.seconds + 5 : limits.seconds);
        break;
    case CHILD_CRASHED: snprintf(buf, size, "crashed (%s)", detail > 0 ? strsignal(detail) : "no status"); break;
    case CHILD_OUT_OF_MEMORY:
        snprintf(buf, size, "ran out of memory (limit %zu MB)", limits.memoryBytes >> 20);
        break;
    case CHILD_REFUSED: snprintf(buf, size, "gave more than can be taken"); break;
    case CHILD_NOT_STARTED: snprintf(buf, size, "could not be started (%s)", strerror(detail)); break;
    }
    return buf;
}

} // namespace plat
