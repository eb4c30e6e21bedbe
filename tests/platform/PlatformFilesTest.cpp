// File names as the engine's data writes them (any case, backslashes), and
// directory listings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/platform/Platform.h"

namespace
{

// mkdtemp creates a fresh directory with a unique name. The destructor removes it with its
// contents and expects the shell command to succeed.
struct TempDir
{
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/nqplatXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { EXPECT_EQ(0, system(("rm -rf '" + path + "'").c_str())); }
    // An ASSERT inside this void helper returns only from the helper; the calling test goes on.
    void Write(const std::string& name, const char* text)
    {
        FILE* f = fopen((path + "/" + name).c_str(), "wb");
        ASSERT_TRUE(f) << name;
        fputs(text, f);
        fclose(f);
    }
};

// Reads at most 256 bytes, which is enough for the short contents written here, and closes the
// file in every case.
std::string ReadAll(FILE* f)
{
    char buf[256];
    size_t n = fread(buf, 1, sizeof(buf), f);
    fclose(f);
    return std::string(buf, n);
}

} // namespace

TEST(PlatformFiles, OpenFileMatchesCaseAndBackslashes)
{
    TempDir t;
    // Each directory must exist before a file can be written inside it.
    ASSERT_EQ(0, mkdir((t.path + "/Data").c_str(), 0755));
    ASSERT_EQ(0, mkdir((t.path + "/Data/Models").c_str(), 0755));
    t.Write("Data/Models/Teapot.TRI", "teapot");
    // Two names differing only in case: the first in byte order wins.
    t.Write("Data/MAIN.ui", "upper");
    t.Write("Data/main.UI", "lower");
    struct Case
    {
        const char* name;
        const char* content; // null: must not open
    } cases[] = {
        {"/Data/Models/Teapot.TRI", "teapot"},
        {"/data/models/teapot.tri", "teapot"},
        {"\\DATA\\Models\\TEAPOT.tri", "teapot"},
        {"/Data\\\\models/./Teapot.TRI", "teapot"},
        {"/Data/Main.ui", "upper"},   // "MAIN.ui" < "main.UI"
        {"/Data/main.UI", "lower"},   // exact name opens as written
        {"/Data/Models/Teapot.TR", nullptr},
        {"/Dat/Models/Teapot.TRI", nullptr},
    };
    for (const Case& c : cases)
    {
        // Case names begin with a separator and are appended to the temporary directory's path.
        std::string name = t.path + c.name;
        FILE* f = plat::OpenFile(name.c_str(), "rb");
        if (!c.content)
        {
            EXPECT_EQ(nullptr, f) << c.name;
            // A file that opened when it should not have is closed before moving on.
            if (f) fclose(f);
            continue;
        }
        ASSERT_NE(nullptr, f) << c.name;
        EXPECT_EQ(c.content, ReadAll(f)) << c.name;
    }
    // Relative names resolve from the current directory.
    char cwd[4096];
    // The current directory is saved and restored before any assertion on the result, so a failing
    // open never leaves the process in the temporary directory.
    ASSERT_TRUE(plat::GetCurrentDir(cwd, sizeof(cwd)));
    ASSERT_EQ(0, chdir(t.path.c_str()));
    FILE* f = plat::OpenFile("DATA\\MODELS\\teapot.tri", "rb");
    EXPECT_EQ(0, chdir(cwd));
    ASSERT_NE(nullptr, f);
    EXPECT_EQ("teapot", ReadAll(f));
}

TEST(PlatformFiles, ListDirectoryKinds)
{
    TempDir t;
    ASSERT_EQ(0, mkdir((t.path + "/sub").c_str(), 0755));
    t.Write("file.txt", "x");
    // A symbolic link to a directory is expected to be reported as not a directory.
    ASSERT_EQ(0, symlink((t.path + "/sub").c_str(), (t.path + "/linkdir").c_str()));
    // A FIFO is the entry expected to be flagged as a system entry.
    ASSERT_EQ(0, mkfifo((t.path + "/fifo").c_str(), 0600));

    struct Seen
    {
        std::vector<std::string> names;
        std::vector<bool> dirs, system;
    } seen;
    ASSERT_TRUE(plat::ListDirectory(t.path.c_str(), [](const plat::DirEntry& e, void* user) {
        Seen* s = (Seen*)user;
        s->names.push_back(e.name);
        s->dirs.push_back(e.isDirectory);
        s->system.push_back(e.isSystem);
        return true;
    }, &seen));
    ASSERT_EQ(6u, seen.names.size());
    EXPECT_EQ(".", seen.names[0]); // callers skip the first entry
    struct Expect
    {
        const char* name;
        bool dir, system;
    } expect[] = {
        {".", true, false}, {"..", true, false}, {"sub", true, false},
        {"file.txt", false, false}, {"linkdir", false, false}, {"fifo", false, true},
    };
    for (const Expect& e : expect)
    {
        // Apart from "." coming first, entries are found by name, so the order of the others does
        // not matter.
        size_t i = 0;
        while (i < seen.names.size() && seen.names[i] != e.name) ++i;
        ASSERT_LT(i, seen.names.size()) << e.name;
        EXPECT_EQ(e.dir, seen.dirs[i]) << e.name;
        EXPECT_EQ(e.system, seen.system[i]) << e.name;
    }

    // The callback stops the listing.
    int calls = 0;
    // Returning false after the first entry ends the listing, yet ListDirectory still reports
    // success.
    EXPECT_TRUE(plat::ListDirectory(t.path.c_str(), [](const plat::DirEntry&, void* user) {
        ++*(int*)user;
        return false;
    }, &calls));
    EXPECT_EQ(1, calls);
    // A directory that does not exist makes ListDirectory return false.
    EXPECT_FALSE(plat::ListDirectory((t.path + "/missing").c_str(), [](const plat::DirEntry&, void*) {
        return true;
    }, nullptr));
}

TEST(PlatformFiles, CurrentDirHasNoTrailingSlash)
{
    char buf[4096];
    ASSERT_TRUE(plat::GetCurrentDir(buf, sizeof(buf)));
    size_t len = strlen(buf);
    ASSERT_GT(len, 0u);
    EXPECT_EQ('/', buf[0]);
    // Only a current directory of "/" may end in a slash.
    if (len > 1)
    {
        EXPECT_NE('/', buf[len - 1]);
    }
    char tiny[2];
    // A two-byte buffer is expected to be refused rather than filled with a cut-short path.
    EXPECT_FALSE(plat::GetCurrentDir(tiny, sizeof(tiny)));
}
