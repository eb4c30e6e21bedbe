// gWatch: the viewer's --watch. Follows the model's file on disk and says
// when to reload it: once a burst of changes (an editor writing in pieces,
// or writing a temporary file and renaming it) has settled.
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
    // Called between frames: true once per settled burst of changes.
    bool Due(uint32_t now);
    const char* Path() const { return m_path.c_str(); }

  private:
    plat::HWATCH m_watch = nullptr;
    std::string m_path;
    bool m_pending = false;
    uint32_t m_last = 0; // tick of the last change seen
};
