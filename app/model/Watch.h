// gWatch: the viewer's --watch. Follows the model's file on disk and says
// when to reload it: once a writer is finished with it (closed it after
// writing, or renamed a finished file over it) and its size and time have
// then stayed the same for the settle time. A burst of saves reloads once;
// a writer that pauses with the file half written reloads nothing.
#pragma once

#include <cstdint>
#include <string>

#include "engine/platform/Platform.h"

class gWatch
{
  public:
    static const uint32_t kSettleMs = 120; // quiet time after the last change

    ~gWatch() { Stop(); }
    // Watches the file the name opens as through the file-open hook (the
    // path it was found at), or the name itself when it is not there yet.
    bool Start(const char* name);
    void Stop();
    bool Active() const { return m_watch != nullptr; }
    // Called between frames: true once per settled, finished change.
    bool Due(uint32_t now);
    const char* Path() const { return m_path.c_str(); }

    // False when the .TRI text in the file ends inside a triangle: fewer
    // than its colour and three corner lines after the last "Triangle"
    // line, or a last line cut short (no line feed and fewer than six
    // values). Such a file is still being written or was cut; true for
    // anything it cannot judge (no "Triangle" line near the end).
    static bool LastTriangleComplete(const char* path);

  private:
    plat::HWATCH m_watch = nullptr;
    std::string m_path;
    bool m_pending = false;  // a finished change waits for the settle time
    uint32_t m_last = 0;     // tick of the last change seen
    int64_t m_size = -1, m_time = -1; // the file's stamp at m_last
};
