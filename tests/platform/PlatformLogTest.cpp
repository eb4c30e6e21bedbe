// Log transport: records reach a receiver bound at the debug window's
// socket; with no receiver a record is dropped without a word.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

namespace
{

// Points the runtime directory at a fresh private folder before the path is
// first computed (it is kept for the life of the process).
std::string PrivateSocketPath()
{
    static std::string dir;
    if (dir.empty())
    {
        char tmpl[] = "/tmp/nqlogXXXXXX";
        dir = mkdtemp(tmpl); // mode 0700
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    const char* path = plat::LogSocketPath();
    return path ? path : "";
}

int BindReceiver(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, path.c_str());
    unlink(path.c_str());
    if (bind(fd, (sockaddr*)&addr, sizeof(addr)) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TEST(PlatformLog, RecordReachesReceiver)
{
    std::string path = PrivateSocketPath();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(std::string::npos, path.find("/NQDebugWin"));
    int fd = BindReceiver(path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(plat::LogSend(255, "File not Found:\xA4\xA4.TRI"));
    char packet[8192];
    ssize_t n = recv(fd, packet, sizeof(packet), MSG_DONTWAIT);
    close(fd);
    unlink(path.c_str());
    const char text[] = "File not Found:\xA4\xA4.TRI";
    ASSERT_EQ((ssize_t)(4 + sizeof(text)), n); // colour, text, zero
    EXPECT_EQ(0, memcmp(packet, "\xFF\0\0\0", 4)); // little-endian colour
    EXPECT_STREQ(text, packet + 4);
}

TEST(PlatformLog, NoReceiverFailsSilently)
{
    std::string path = PrivateSocketPath();
    ASSERT_FALSE(path.empty());
    // No socket file, then a stale one left by a receiver that died.
    unlink(path.c_str());
    testing::internal::CaptureStderr();
    bool sentNone = plat::LogSend(65280, "nobody listens");
    int fd = BindReceiver(path);
    ASSERT_GE(fd, 0);
    close(fd);
    bool sentStale = plat::LogSend(65280, "nobody listens");
    std::string said = testing::internal::GetCapturedStderr();
    unlink(path.c_str());
    EXPECT_FALSE(sentNone);
    EXPECT_FALSE(sentStale);
    EXPECT_EQ("", said);
}

// Several threads log at once (the level-of-detail builder logs from its
// own): the hook sees each record by itself (it keeps them in a plain
// vector), and what the receiver takes in arrives whole (its queue is
// short, so records it is too slow for are dropped, as with no receiver).
TEST(PlatformLog, ThreadsLogTogether)
{
    std::string path = PrivateSocketPath();
    ASSERT_FALSE(path.empty());
    int fd = BindReceiver(path);
    ASSERT_GE(fd, 0);
    static std::vector<std::string>* seen;
    std::vector<std::string> records;
    seen = &records;
    nqLogHook saved = g_logHook;
    g_logHook = [](const nqLogRecord& r) { seen->push_back(r.text); };
    const int threads = 4, each = 60;
    int received = 0, broken = 0;
    std::thread receiver([&] {
        char packet[8192];
        timeval wait = {0, 200000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        ssize_t n;
        while ((n = recv(fd, packet, sizeof(packet), 0)) > 0)
        {
            received++;
            if (n < 5 || strncmp(packet + 4, "thread ", 7) != 0 || n != (ssize_t)(5 + strlen(packet + 4))) broken++;
        }
    });
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back([t] {
            for (int i = 0; i < each; i++) nqLog(NQ_LOG_PROGRESS, "thread %d record %d", t, i);
        });
    for (std::thread& t : pool) t.join();
    g_logHook = saved;
    receiver.join(); // ends once nothing came for 0.2 s
    close(fd);
    unlink(path.c_str());
    EXPECT_EQ((size_t)(threads * each), records.size());
    EXPECT_GT(received, 0);
    EXPECT_LE(received, threads * each);
    EXPECT_EQ(0, broken);
}

// With sending turned off (a host that only wants the hook) the receiver
// gets nothing while the hook still sees every record; turned back on, the
// next record arrives.
TEST(PlatformLog, SendingOffKeepsTheHook)
{
    std::string path = PrivateSocketPath();
    ASSERT_FALSE(path.empty());
    int fd = BindReceiver(path);
    ASSERT_GE(fd, 0);
    static int hooked;
    hooked = 0;
    nqLogHook saved = g_logHook;
    g_logHook = [](const nqLogRecord&) { hooked++; };
    g_logSend = false;
    nqLog(NQ_LOG_PROGRESS, "kept from the window");
    char packet[8192];
    ssize_t whileOff = recv(fd, packet, sizeof(packet), MSG_DONTWAIT);
    g_logSend = true;
    nqLog(NQ_LOG_PROGRESS, "to the window");
    ssize_t whileOn = recv(fd, packet, sizeof(packet), MSG_DONTWAIT);
    g_logHook = saved;
    close(fd);
    unlink(path.c_str());
    EXPECT_EQ(2, hooked);
    EXPECT_EQ(-1, whileOff);
    ASSERT_EQ((ssize_t)(5 + strlen("to the window")), whileOn);
    EXPECT_STREQ("to the window", packet + 4);
}
