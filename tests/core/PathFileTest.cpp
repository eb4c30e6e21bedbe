// search paths, nqFile, OpenFile and the file-open hook.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/core/File.h"
#include "engine/core/Path.h"
#include "engine/core/Reader.h"
#include "engine/platform/Platform.h"

namespace
{
void WriteFile(const std::string& path, const std::string& content)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

// A temporary tree:
//   root/a.txt            "root"
//   root/sub/a.txt        "sub"
//   root/sub/deep/b.txt   "deep"
//   root/sub/loop -> ..   (symlink loop: must not be followed)
//   root/sub/Mixed.TXT    "mixed"
//   root/other/           (empty)
struct TempTree
{
    std::string root;
    std::string oldCwd;
    TempTree()
    {
        char tmpl[] = "/tmp/nq_path_testXXXXXX";
        root = mkdtemp(tmpl);
        mkdir((root + "/sub").c_str(), 0755);
        mkdir((root + "/sub/deep").c_str(), 0755);
        mkdir((root + "/other").c_str(), 0755);
        WriteFile(root + "/a.txt", "root");
        WriteFile(root + "/sub/a.txt", "sub");
        WriteFile(root + "/sub/deep/b.txt", "deep");
        WriteFile(root + "/sub/Mixed.TXT", "mixed");
        symlink("..", (root + "/sub/loop").c_str());
        symlink(root.c_str(), (root + "/other/up").c_str());
        char cwd[PATH_MAX];
        oldCwd = getcwd(cwd, sizeof(cwd));
        chdir(root.c_str());
    }
    ~TempTree()
    {
        chdir(oldCwd.c_str());
        std::string cmd = "rm -rf '" + root + "'";
        (void)system(cmd.c_str());
    }
};

int g_records = 0;
std::string g_lastText;
int g_lastColour = 0;
void CaptureLog(const nqLogRecord& r)
{
    g_records++;
    g_lastText = r.text;
    g_lastColour = r.colour;
}

std::string Content(nqFile* f)
{
    return f ? std::string((const char*)f->m_data, f->m_size) : std::string("<null>");
}
} // namespace

TEST(Path, AddDirectory)
{
    nqPath p;
    EXPECT_EQ(p.AddDirectory("noseparator"), nullptr);
    EXPECT_STREQ(p.AddDirectory("data\\tex\\file.png"), "data/tex/");
    EXPECT_EQ(p.AddDirectory("DATA/TEX/other"), nullptr); // same without regard to case
    EXPECT_STREQ(p.AddDirectory("/abs/"), "/abs/");
    EXPECT_EQ(p.Count(), 2);
    std::string tooLong(300, 'x');
    tooLong[10] = '/';
    EXPECT_EQ(p.AddDirectory(tooLong.c_str()), nullptr);
    EXPECT_EQ(p.AddDirectory(nullptr), nullptr);
}

TEST(Path, ScanDoesNotFollowLinks)
{
    TempTree t;
    nqPath p;
    p.ScanCurrent();
    // root, sub, sub/deep, other: links are not directories.
    ASSERT_EQ(p.Count(), 4);
    EXPECT_EQ(std::string(p.Directory(0)), t.root + "/");
    bool sawDeep = false;
    for (int i = 0; i < p.Count(); i++)
    {
        std::string d = p.Directory(i);
        EXPECT_EQ(d.back(), '/');
        EXPECT_EQ(d.find("loop"), std::string::npos);
        EXPECT_EQ(d.find("/up/"), std::string::npos);
        if (d == t.root + "/sub/deep/") sawDeep = true;
    }
    EXPECT_TRUE(sawDeep);
    // Depth-first: sub/deep directly after sub.
    for (int i = 0; i + 1 < p.Count(); i++)
    {
        if (std::string(p.Directory(i)) == t.root + "/sub/")
        {
            EXPECT_EQ(std::string(p.Directory(i + 1)), t.root + "/sub/deep/");
        }
    }
}

// A scan stops at its bound with one log line, and never walks into the
// root's system folders.
TEST(Path, ScanIsBounded)
{
    TempTree t;
    for (int i = 0; i < 2100; i++)
        ASSERT_EQ(mkdir((t.root + "/other/f" + std::to_string(i)).c_str(), 0755), 0);
    g_logHook = CaptureLog;
    g_records = 0;
    nqPath p;
    p.ScanCurrent();
    EXPECT_TRUE(p.m_scanStopped);
    EXPECT_LE(p.Count(), 2000);
    EXPECT_EQ(g_records, 1);
    EXPECT_NE(g_lastText.find("stopped after"), std::string::npos) << g_lastText;

    nqPath root;
    root.Scan("/");
    g_logHook = nullptr;
    EXPECT_GT(root.Count(), 1);
    for (int i = 0; i < root.Count(); i++)
    {
        std::string d = root.Directory(i);
        for (const char* system : {"/proc/", "/sys/", "/dev/"})
            EXPECT_NE(d.rfind(system, 0), 0u) << d;
    }
}

// The bound is a count of folders, taken in the order of their names: the
// last folder within it is searched, the next one never is, however busy
// the machine.
TEST(Path, ScanLimitIsACountOfFoldersInNameOrder)
{
    TempTree t;
    // root, other and sub (with sub/deep) come first: 4 folders; then
    // x0000, x0001, ... in that order.
    const int before = 4, last = nqPath::kScanFolders - before - 1;
    for (int i = 0; i <= last + 1; i++)
    {
        char name[32];
        snprintf(name, sizeof(name), "/x%04d", i);
        ASSERT_EQ(mkdir((t.root + name).c_str(), 0755), 0);
    }
    char within[32], beyond[32];
    snprintf(within, sizeof(within), "/x%04d/in.txt", last);
    snprintf(beyond, sizeof(beyond), "/x%04d/out.txt", last + 1);
    WriteFile(t.root + within, "in");
    WriteFile(t.root + beyond, "out");
    for (int run = 0; run < 2; run++)
    {
        nqPath p;
        p.ScanCurrent();
        EXPECT_TRUE(p.m_scanStopped);
        EXPECT_EQ(p.m_scanFolders, nqPath::kScanFolders);
        EXPECT_EQ(p.Count(), nqPath::kScanFolders);
        ASSERT_NE(p.Find("in.txt"), nullptr);
        EXPECT_EQ(std::string(p.m_result), t.root + within);
        EXPECT_EQ(p.Find("out.txt"), nullptr);
        EXPECT_EQ(p.m_notFound, 1);
    }
}

// Folders scanned as the program's data are searched before the name as
// given and before every other folder, whenever they were added; an
// absolute name is only itself.
TEST(Path, DataFolderComesFirst)
{
    TempTree t;
    std::string data = t.root + "/../" + t.root.substr(t.root.rfind('/') + 1) + "_data";
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    WriteFile(data + "/a.txt", "data");
    nqPath p;
    p.ScanCurrent();
    p.Scan((data + "/").c_str(), true);
    char out[NQ_MAX_PATH];
    EXPECT_STREQ(p.FindCopy("a.txt", out), (data + "/a.txt").c_str());
    EXPECT_STREQ(p.Find("b.txt"), (t.root + "/sub/deep/b.txt").c_str());
    EXPECT_STREQ(p.Find((t.root + "/a.txt").c_str()), (t.root + "/a.txt").c_str());
    EXPECT_EQ(p.Find("/b.txt"), nullptr);
    unlink((data + "/a.txt").c_str());
    rmdir(data.c_str());
    p.Clear();
    p.ScanCurrent();
    EXPECT_STREQ(p.Find("a.txt"), "a.txt"); // without a data folder: as given first
}

TEST(Path, FindOrder)
{
    TempTree t;
    nqPath p;
    p.ScanCurrent();
    char out[NQ_MAX_PATH];
    // Working directory first.
    EXPECT_STREQ(p.FindCopy("a.txt", out), "a.txt");
    EXPECT_STREQ(out, "a.txt");
    // Then the scanned directories.
    ASSERT_NE(p.Find("b.txt"), nullptr);
    EXPECT_EQ(std::string(p.m_result), t.root + "/sub/deep/b.txt");
    // A name with a directory part is tried unchanged first, then after directories.
    EXPECT_STREQ(p.Find("deep/b.txt"), (t.root + "/sub/deep/b.txt").c_str());
    EXPECT_STREQ(p.Find("sub/a.txt"), "sub/a.txt");
    // A directory is not a file, even where fopen opens it.
    EXPECT_EQ(p.Find("sub"), nullptr);
    EXPECT_EQ(p.Find("deep"), nullptr);
    nqFile dir;
    EXPECT_FALSE(dir.Open("sub"));
    // Case-insensitive fallback of the platform.
    EXPECT_NE(p.Find("mixed.txt"), nullptr);
    // Failures clear the buffer.
    strcpy(out, "garbage");
    EXPECT_EQ(p.FindCopy("missing.txt", out), nullptr);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(p.Find(""), nullptr);
    EXPECT_EQ(p.Find(nullptr), nullptr);
    // A combination longer than 260 characters is not tried.
    std::string longName(255, 'n');
    EXPECT_EQ(p.Find(longName.c_str()), nullptr);
    std::string tooLong(400, 'n');
    EXPECT_EQ(p.Find(tooLong.c_str()), nullptr);
}

TEST(File, OpenAndTypedReads)
{
    TempTree t;
    unsigned char bytes[] = {0xFE, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0, 0, 0x80, 0x3F, 1, 2, 3};
    WriteFile(t.root + "/bin.dat", std::string((const char*)bytes, sizeof(bytes)));
    nqFile f;
    EXPECT_FALSE(f.Open("nothing.dat"));
    EXPECT_EQ(f.m_data, nullptr);
    ASSERT_TRUE(f.Open("bin.dat"));
    EXPECT_EQ(f.GetSize(), (int)sizeof(bytes));
    EXPECT_EQ(f.m_data[f.m_size], 0);
    EXPECT_STREQ(f.Name(), "bin.dat");
    EXPECT_EQ(f.ReadChar(), (int8_t)-2);
    EXPECT_EQ(f.ReadShort(), 0x1234);
    EXPECT_EQ(f.ReadInt(), 0x12345678);
    EXPECT_EQ(f.ReadFloat(), 1.0f);
    EXPECT_EQ(f.Tell(), 11);
    unsigned char rest[8];
    EXPECT_EQ(f.Read(rest, 8), 3);
    EXPECT_EQ(rest[2], 3);
    EXPECT_EQ(f.Read(rest, 8), 0);
    f.Seek(1, 1);
    EXPECT_EQ(f.ReadUChar(), 0x34);
    f.Seek(2, 2);
    EXPECT_EQ(f.ReadUChar(), 2);
    f.Seek(-3, 0);
    EXPECT_EQ(f.ReadUChar(), 0x3F);
}

TEST(File, OpenFileLogsOnceAndUsesPaths)
{
    TempTree t;
    nqPath p;
    p.ScanCurrent();
    std::mutex lock;
    nqSetSearchPaths(&p, &lock);
    g_logHook = CaptureLog;
    g_records = 0;
    EXPECT_EQ(OpenFile("missing.txt", "rb"), nullptr);
    EXPECT_EQ(g_records, 1);
    EXPECT_EQ(g_lastText, "File not Found:missing.txt");
    EXPECT_EQ(g_lastColour, 255);

    g_records = 0;
    nqFile* f = g_openFileHook("b.txt", "rb");
    EXPECT_EQ(Content(f), "deep");
    EXPECT_EQ(std::string(f->m_path), t.root + "/sub/deep/b.txt");
    delete f;
    f = OpenFile("a.txt", "rb");
    EXPECT_EQ(Content(f), "root");
    delete f;
    EXPECT_EQ(g_records, 0);

    // The fallback hook replaces the log line.
    g_fallbackHook = [](const char*, const char*) -> nqFile* { return nullptr; };
    EXPECT_EQ(OpenFile("missing.txt", "rb"), nullptr);
    EXPECT_EQ(g_records, 0);
    g_fallbackHook = nullptr;

    // No search paths: the name alone.
    nqSetSearchPaths(nullptr, nullptr);
    EXPECT_EQ(OpenFile("b.txt", "rb"), nullptr);
    EXPECT_EQ(g_records, 1);
    f = OpenFile("sub/deep/b.txt", "rb");
    EXPECT_EQ(Content(f), "deep");
    delete f;
    g_logHook = nullptr;
}

TEST(File, ReaderOpenFailure)
{
    g_logHook = CaptureLog;
    g_records = 0;
    nqReader r;
    EXPECT_EQ(r.Open("/nonexistent/dir/x.ui"), nullptr);
    EXPECT_EQ(r.NextLine(), nullptr);
    EXPECT_EQ(g_records, 1);
    g_logHook = nullptr;
}

// Not files: each is refused at once (a pipe without a writer must not
// block the lookup) and reported as not found.
TEST(File, SpecialFilesAreNotFound)
{
    TempTree t;
    ASSERT_EQ(mkfifo("pipe.tri", 0600), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof(addr.sun_path), "%s/sock.tri", t.root.c_str());
    ASSERT_EQ(bind(sock, (sockaddr*)&addr, sizeof(addr)), 0);
    nqPath p;
    p.ScanCurrent();
    std::mutex lock;
    nqSetSearchPaths(&p, &lock);
    g_logHook = CaptureLog;
    for (const char* name : {"pipe.tri", "PIPE.TRI", "sock.tri", "sub", "/dev/null", "/dev/zero"})
    {
        g_records = 0;
        EXPECT_EQ(plat::OpenFile(name, "rb"), nullptr) << name;
        EXPECT_EQ(OpenFile(name, "rb"), nullptr) << name;
        EXPECT_EQ(g_records, 1) << name;
        EXPECT_EQ(g_lastText, std::string("File not Found:") + name);
    }
    g_logHook = nullptr;
    nqSetSearchPaths(nullptr, nullptr);
    close(sock);
}

// A name too long for the search buffer opens as written.
TEST(File, LongPathOpensAsWritten)
{
    TempTree t;
    std::string path = t.root;
    while (path.size() < 300)
    {
        path += "/" + std::string(60, 'd');
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    path += "/model.tri";
    WriteFile(path, "long");
    nqPath p;
    p.ScanCurrent();
    std::mutex lock;
    nqSetSearchPaths(&p, &lock);
    nqFile* f = OpenFile(path.c_str(), "rb");
    EXPECT_EQ(Content(f), "long");
    EXPECT_EQ(std::string(f ? f->Name() : ""), path);
    delete f;
    nqSetSearchPaths(nullptr, nullptr);
}
