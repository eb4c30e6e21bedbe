// gWatch: the viewer's --watch. Follows the model's file on disk and says
// when to reload it: once a writer is finished with it and its size and
// time have then stayed the same for the settle time. A finished file
// renamed over the model (as editors save) settles in kSettleMs. A writer
// that closes the file after writing in place may come back with the next
// piece (a shell writing it step by step, an editor saving in pieces), so
// a close settles in kPieceSettleMs, and once a writer has come back after
// a pause, in twice its longest pause (up to kMaxSettleMs). A burst of
// saves reloads once; a writer that pauses with the file open reloads
// nothing. A writer that pauses longer than that between closed pieces can
// still be taken for finished: the .TRI reader refuses a file that ends
// inside a triangle, but one that ends between triangles loads.
#pragma once

#include <cstdint>
#include <string>

#include "engine/platform/Platform.h"

class gWatch
{
  public:
    static const uint32_t kSettleMs = 120;       // quiet time after a whole file replaced the model
    static const uint32_t kPieceSettleMs = 1000; // after a writer closed it, writing in place
    static const uint32_t kMaxSettleMs = 5000;   // the most a writer's pauses lengthen it to

    ~gWatch() { Stop(); }
    // Watches the file the name opens as through the file-open hook (the
    // path it was found at), or the name itself when it is not there yet.
    bool Start(const char* name);
    void Stop();
    bool Active() const { return m_watch != nullptr; }
    // Called between frames: true once per settled, finished change.
    bool Due(uint32_t now);
    const char* Path() const { return m_path.c_str(); }

  private:
    plat::HWATCH m_watch = nullptr;
    std::string m_path;
    bool m_pending = false;  // a finished change waits for the settle time
    uint32_t m_settle = 0;   // the quiet time it waits for
    uint32_t m_last = 0;     // tick of the last change seen
    int64_t m_size = -1, m_time = -1; // the file's stamp at m_last
    bool m_closed = false;            // the last change was a writer closing the file
    uint32_t m_closedAt = 0;          // tick of that close
    // The longest pause between a close and the writer's next piece since
    // the last reload.
    uint32_t m_longestPause = 0;
};
