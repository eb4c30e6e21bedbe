// trisimplify: the written model loads in the viewer with the count it
// printed, lies within the original, and targets it cannot meet are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <string>
#include <unistd.h>

#include "app/model/Model.h"

namespace
{
// Runs the trisimplify tool through the shell with stderr merged into stdout and returns
// everything it printed. The status is the exit code only when the tool exited normally, otherwise
// -1. The arguments pass through the shell unescaped, so callers wrap paths in single quotes.
std::string RunTool(const std::string& args, int* status)
{
    std::string cmd = std::string(NQ_BINARY_DIR) + "/tools/vantor-hw1-trisimplify " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof(buf), p))
        out += buf;
    int rc = p ? pclose(p) : -1;
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

// Returns the integer after "key=" when the key starts the line or follows a space, or -1 when it
// is absent. Requiring the leading space stops "out" from matching inside a longer key that ends
// in "out". For example, in "in=900 out=400 vertices=210", Field(line, "out") finds " out=" and
// converts "400". Text after the '=' that is not a number gives 0 through atoi.
int Field(const std::string& line, const char* key)
{
    std::string k = std::string(key) + "=";
    size_t at = line.rfind(k, 0) == 0 ? 0 : line.find(" " + k);
    if (at == std::string::npos) return -1;
    return atoi(line.c_str() + line.find('=', at) + 1);
}
} // namespace

TEST(TriSimplify, WritesAModelWithinItsBudget)
{
    const std::string teapot = NQ_SOURCE_DIR "/data/TEAPOT.TRI";
    // The process id in the name keeps parallel test runs from writing to the same file.
    const std::string out = std::string(NQ_BINARY_DIR) + "/simplified_" + std::to_string(getpid()) + ".tri";
    gMesh original;
    ASSERT_TRUE(original.Load(teapot.c_str()));

    struct Case
    {
        std::string args;
        int most; // triangles at most
    } cases[] = {{"--triangles 1000", 1000}, {"--level 3 --levels 8 --error", original.m_triangles}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args);
        int status = -1;
        std::string line = RunTool("'" + teapot + "' '" + out + "' " + c.args, &status);
        ASSERT_EQ(status, 0) << line;
        int written = Field(line, "out");
        // The output must start with "in=<original count> ". The trailing space stops 632 from
        // passing as a prefix of 6320.
        EXPECT_EQ(line.rfind("in=" + std::to_string(original.m_triangles) + " ", 0), 0u) << line;
        EXPECT_GT(written, 0) << line;
        EXPECT_LE(written, c.most);
        EXPECT_LT(written, original.m_triangles);
        EXPECT_GT(Field(line, "vertices"), 3);
        gMesh simplified;
        // Loading the output with the viewer's own loader proves the file is readable, not just
        // that the tool reported success.
        ASSERT_TRUE(simplified.Load(out.c_str()));
        EXPECT_EQ(simplified.m_triangles, written);
        // Re-centred like any model, it cannot outgrow the original.
        NQVEC3 a = original.m_max - original.m_min, b = simplified.m_max - simplified.m_min;
        for (int k = 0; k < 3; k++)
            EXPECT_LE(b[k], a[k] + 1e-3f);
        if (c.args.find("--error") != std::string::npos)
        {
            EXPECT_NE(line.find(" error="), std::string::npos);
        }
    }
    // Deleting the output before the refusal loop lets the access check below prove that a refused
    // run writes no file.
    unlink(out.c_str());

    // Targets it cannot meet are refused with a reason.
    for (const char* bad : {"--triangles 0", "--level 8 --levels 8", "--level 1 --levels 1", ""})
    {
        int status = -1;
        std::string line = RunTool("'" + teapot + "' '" + out + "' " + bad, &status);
        EXPECT_NE(status, 0) << bad;
        EXPECT_FALSE(line.empty()) << bad;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << bad;
    }
}
