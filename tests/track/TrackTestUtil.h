// Helpers of the track tests: a log recorder that keeps colours, and
// readers over exact-size heap copies of script text.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Reader.h"

struct LoggedLine
{
    int colour;
    std::string text;
};

class TrackLog
{
  public:
    static std::vector<LoggedLine>& Lines()
    {
        static std::vector<LoggedLine> s_lines;
        return s_lines;
    }
    TrackLog()
    {
        Lines().clear();
        m_old = g_logHook;
        g_logHook = [](const nqLogRecord& r) { Lines().push_back({r.colour, r.text}); };
    }
    ~TrackLog() { g_logHook = m_old; }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const LoggedLine& l : Lines())
            if (l.text == text) n++;
        return n;
    }

  private:
    nqLogHook m_old;
};

// A bounded reader over a heap copy of exactly the text's bytes.
class ScriptText
{
  public:
    explicit ScriptText(const std::string& text, const char* name = "test.trk")
        : m_bytes(new char[text.size() ? text.size() : 1]), m_reader(Fill(text), (int)text.size(), name)
    {
    }
    ~ScriptText() { delete[] m_bytes; }
    nqReader& Reader() { return m_reader; }

  private:
    char* Fill(const std::string& text)
    {
        memcpy(m_bytes, text.data(), text.size());
        return m_bytes;
    }
    char* m_bytes;
    nqReader m_reader;
};
