// nqPath: the search directories. Each entry ends with "/".
// Not synchronised: OpenFile guards Find with the core's lock.
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/core/Str.h"

enum
{
    NQ_MAX_PATH = 260
};

class nqPath
{
  public:
    nq::List<NQSTR*> m_dirs;       // owned
    char m_result[NQ_MAX_PATH] = {}; // result buffer of Find

    nqPath() = default;
    nqPath(const nqPath&) = delete;
    nqPath& operator=(const nqPath&) = delete;
    virtual ~nqPath() { Clear(); }

    // Adds the directory part of path ("\" becomes "/", up to and including
    // the last separator) unless an entry equal without regard to case
    // exists. Returns the added text, or null (no separator, duplicate, or a
    // path that does not fit 260 characters).
    const char* AddDirectory(const char* path);
    // Adds directory (ending with "/") and, recursively and depth first, its
    // subdirectories. Links to directories are not followed; other file
    // systems and the root's proc, sys and dev are not entered; unreadable
    // folders are skipped (one log line counts them). Stops after 2000
    // folders or half a second, with a log line and m_scanStopped set.
    void Scan(const char* directory);
    // Scan of the current working directory + "/".
    void ScanCurrent();
    // The name itself, then each directory + name, the first that opens for
    // binary reading; the result lives in m_result. Null when none.
    const char* Find(const char* name);
    // Find, then copies the result buffer (cleared on failure) to out
    // (260 characters) in every case.
    const char* FindCopy(const char* name, char* out);
    // Empties the list.
    void Clear() { m_dirs.DeleteAll(); }
    int Count() const { return m_dirs.m_count; }
    // What the last Scan met.
    bool m_scanStopped = false; // a bound was reached: folders are missing
    int m_scanFolders = 0;      // folders visited
    int m_scanUnreadable = 0;   // folders that could not be listed
    const char* Directory(int i) const { return m_dirs.m_data[i]->m_text; }

  private:
    uint64_t m_scanStart = 0;
    uint64_t m_scanDevice = 0;
    // Scans one folder and below; false once a bound is reached.
    bool ScanBounded(const char* directory);
};
