// Work in a child process under limits: whatever the child does (finish,
// fail, hang, crash, eat memory, write without end), the parent gets its
// bytes or a reason, within the time limit, and goes on.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/platform/Platform.h"

namespace
{

int Finish(int fd, void*)
{
    const char text[] = "the result";
    return write(fd, text, sizeof(text) - 1) == (ssize_t)sizeof(text) - 1 ? 0 : 1;
}
int Fail(int, void*)
{
    return 3;
}
int Hang(int, void*)
{
    for (;;)
        pause();
}
int Spin(int, void*)
{
    volatile unsigned long n = 0;
    for (;;)
        n = n + 1;
}
int Crash(int, void*)
{
    // A sanitizer's own handler would catch the signal and exit instead.
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
    return 0;
}
int EatMemory(int, void*)
{
    std::vector<std::vector<char>*> kept;
    for (;;)
        kept.push_back(new std::vector<char>(64 << 20, 1)); // touched: real memory
}
int WriteForever(int fd, void*)
{
    static char block[4096];
    for (;;)
        if (write(fd, block, sizeof(block)) < 0) return 1;
}

TEST(PlatformChild, EveryEndIsReportedAndSurvived)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator dies on its own terms when memory runs out.
    const plat::ChildEnd kMemoryEnd = plat::CHILD_FAILED;
#else
    const plat::ChildEnd kMemoryEnd = plat::CHILD_OUT_OF_MEMORY;
#endif
    const struct
    {
        const char* name;
        plat::ChildWork work;
        plat::ChildEnd end;
        const char* text; // in ChildEndText
        double seconds;   // the limit: ample for those that end by themselves
    } cases[] = {
        {"finish", Finish, plat::CHILD_DONE, "finished", 30},
        {"fail", Fail, plat::CHILD_FAILED, "status 3", 30},
        {"hang", Hang, plat::CHILD_TIMEOUT, "did not finish within 1 s", 1},
        {"spin", Spin, plat::CHILD_TIMEOUT, "did not finish", 1},
        {"crash", Crash, plat::CHILD_CRASHED, "Segmentation fault", 30},
        {"memory", EatMemory, kMemoryEnd, "", 30},
        {"write", WriteForever, plat::CHILD_REFUSED, "more than", 30},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        plat::ChildLimits limits;
        limits.seconds = c.seconds;
        limits.memoryBytes = (size_t)256 << 20;
        std::string got;
        int waited = 0, detail = 0;
        void* both[2] = {&got, &waited};
        plat::ChildEnd end = plat::RunChild(
            c.work, nullptr,
            [](const void* p, size_t n, void* user) {
                std::string& s = *(std::string*)((void**)user)[0];
                s.append((const char*)p, n);
                return s.size() < (1u << 20); // a megabyte at most
            },
            [](double, void* user) { (*(int*)((void**)user)[1])++; }, both, limits, &detail);
        EXPECT_EQ(end, c.end) << detail;
        char text[160];
        EXPECT_NE(strstr(plat::ChildEndText(end, detail, limits, text, sizeof(text)), c.text), nullptr) << text;
        if (end == plat::CHILD_DONE)
        {
            EXPECT_EQ(got, "the result");
        }
        if (end == plat::CHILD_TIMEOUT)
        {
            EXPECT_GT(waited, 0);
        }
    }
}

} // namespace
