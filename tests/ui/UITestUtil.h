// Shared pieces of the UI tests: a manager without window or device, a
// script loader over a text, a log recorder, real window messages through
// the message manager, and a tree dump for comparisons.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/app/MsgMgr.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/ui/UIButton.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UIMgr.h"
#include "engine/ui/UIPanel.h"

namespace uitest
{
inline std::vector<std::string>& Lines()
{
    static std::vector<std::string> s_lines;
    return s_lines;
}

// Records the text of every log record while alive.
class LogRecorder
{
  public:
    LogRecorder()
    {
        Lines().clear();
        m_old = g_logHook;
        g_logHook = [](const nqLogRecord& r) { Lines().push_back(r.text); };
    }
    ~LogRecorder() { g_logHook = m_old; }
    const std::vector<std::string>& Get() const { return Lines(); }
    void Clear() { Lines().clear(); }

  private:
    nqLogHook m_old;
};

inline void LoadText(nqUIMgr& mgr, const std::string& script, const char* name = "test.ui")
{
    std::vector<char> bytes(script.begin(), script.end());
    bytes.push_back(0);
    nqReader reader(bytes.data(), (int)script.size(), name);
    mgr.Load(reader);
}

inline std::string Dump(nqUIMgr& mgr)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    mgr.DumpTree(f);
    fclose(f);
    std::string out(buffer, size);
    free(buffer);
    return out;
}

inline std::string Saved(nqUIMgr& mgr)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    mgr.Save(f);
    fclose(f);
    std::string out(buffer, size);
    free(buffer);
    return out;
}

// A message as the window procedure hands it on: through the message
// manager's lists to every live UI manager.
inline void Send(uint32_t message, int x, int y, WPARAM wParam = 0)
{
    g_msgMgr.Dispatch(nullptr, message, wParam, MAKELPARAM(x, y));
}
inline void Move(int x, int y) { Send(WM_MOUSEMOVE, x, y); }
inline void Click(int x, int y)
{
    Move(x, y);
    Send(WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    Send(WM_LBUTTONUP, x, y);
}

template <typename T> T* Get(nqUIMgr& mgr, const char* name)
{
    return dynamic_cast<T*>(mgr.FindObject(name));
}
} // namespace uitest
