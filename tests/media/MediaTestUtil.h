// Helpers of the media tests: small WAV files written at test time, and a
// log recorder that keeps colours.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/Log.h"

// 16-bit mono PCM at 8000 Hz: a 440 Hz tone of `ms` milliseconds.
inline std::vector<uint8_t> MakeWav(int ms)
{
    // For example, 120 ms gives 8000 x 120 / 1000 = 960 samples, or 1920 data bytes.
    const int rate = 8000, samples = rate * ms / 1000;
    std::vector<uint8_t> b;
    // WAV fields are little-endian, so the low byte is pushed first.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; i++) b.push_back((v >> (8 * i)) & 0xFF); };
    auto u16 = [&](uint32_t v) { for (int i = 0; i < 2; i++) b.push_back((v >> (8 * i)) & 0xFF); };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    tag("RIFF");
    // The 36 covers "WAVE", the 24-byte fmt chunk and the 8-byte data header that follow this
    // field.
    u32(36 + samples * 2);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    // Format 1 is PCM, followed by 1 channel.
    u16(1);
    u16(1);
    u32(rate);
    // The byte rate and block align are 2 bytes per sample for 16-bit mono.
    u32(rate * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(samples * 2);
    for (int i = 0; i < samples; i++)
        u16((uint16_t)(int16_t)(8000 * sin(i * 2 * M_PI * 440 / rate)));
    return b;
}

inline std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = ::testing::TempDir() + name;
    FILE* f = fopen(path.c_str(), "wb");
    // An empty path means the file could not be created.
    if (!f) return "";
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

struct MediaLine
{
    int colour;
    std::string text;
};

class MediaLog
{
  public:
    static std::vector<MediaLine>& Lines()
    {
        // The hook below is a lambda without captures, so it reaches the lines through this static
        // vector.
        static std::vector<MediaLine> s_lines;
        return s_lines;
    }
    MediaLog()
    {
        Lines().clear();
        m_old = g_logHook;
        g_logHook = [](const nqLogRecord& r) { Lines().push_back({r.colour, r.text}); };
    }
    // The earlier hook is restored, so the recorder only covers its own scope.
    ~MediaLog() { g_logHook = m_old; }
    static int Count(const std::string& text, int colour)
    {
        int n = 0;
        for (const MediaLine& l : Lines())
            if (l.text == text && l.colour == colour) n++;
        return n;
    }

  private:
    nqLogHook m_old;
};
