// Helpers shared by the image tests: a temporary directory, file bytes,
// ImageMagick as the reference decoder, and a log recorder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/Log.h"

typedef std::vector<unsigned char> Bytes;

// The file is read in 64 KiB chunks until fread returns 0, so a file that cannot be opened gives
// the same empty result as an empty file.
inline Bytes ReadBytes(const std::string& path)
{
    Bytes out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

inline bool WriteBytes(const std::string& path, const Bytes& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and the result is true only when both the write
    // and the close succeeded.
    return fclose(f) == 0 && ok;
}

inline bool HaveConvert()
{
    // The value is -1 until the first call, then 0 or 1, so the shell probe runs once per process.
    static int s_have = -1;
    if (s_have < 0) s_have = std::system("convert -version >/dev/null 2>&1") == 0;
    return s_have == 1;
}

inline bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A fresh directory under the system's temporary folder, removed afterwards.
class TempDirTest : public ::testing::Test
{
  protected:
    std::string m_dir;

    void SetUp() override
    {
        // mkdtemp rewrites the six X's in place, so the pattern must be a writable array rather
        // than a string literal.
        char pattern[] = "/tmp/nqimgXXXXXX";
        const char* made = mkdtemp(pattern);
        // If this fails, m_dir stays empty and TearDown removes nothing.
        ASSERT_NE(made, nullptr);
        m_dir = made;
    }
    void TearDown() override
    {
        if (!m_dir.empty()) Shell("rm -rf '" + m_dir + "'");
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
};

// Records every log line while alive.
class LogRecorder
{
  public:
    static std::vector<std::string>& Lines()
    {
        // The hook lambda captures nothing, so it reaches the list through this static; nested
        // recorders share one list.
        static std::vector<std::string> s_lines;
        return s_lines;
    }
    LogRecorder()
    {
        Lines().clear();
        m_old = g_logHook;
        g_logHook = [](const nqLogRecord& r) { Lines().push_back(r.text); };
    }
    // The hook saved at construction is put back.
    ~LogRecorder() { g_logHook = m_old; }

  private:
    nqLogHook m_old;
};

inline void PutU16(Bytes& b, size_t at, unsigned v)
{
    // Low byte first, e.g. v = 0x1234 stores 0x34 then 0x12; b must already hold at + 2 bytes.
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}

inline void PutU32(Bytes& b, size_t at, unsigned v)
{
    // Low byte first: 0x01020304 becomes 04 03 02 01; there is no bounds check.
    for (int i = 0; i < 4; i++)
        b[at + i] = (v >> (8 * i)) & 0xFF;
}
