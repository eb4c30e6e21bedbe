// nqPath: the search directories. Each entry ends with "/".
// Not synchronised: OpenFile guards Find with the core's lock.
#pragma once

#include <cstddef>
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
    // The most folders one Scan visits (the first included).
    static constexpr int kScanFolders = 2000;
    // Adds directory (ending with "/") and, recursively, depth first and in
    // the order of their names, its subdirectories. Links to directories are
    // not followed; other file systems and the root's proc, sys and dev are
    // not entered; unreadable folders are skipped (one log line counts
    // them). Stops after kScanFolders folders, with a log line and
    // m_scanStopped set: which folders are searched never depends on the
    // machine's speed. `first`: the folders it adds are searched before the
    // name as given (the program's data folder), and before every folder
    // added without it.
    void Scan(const char* directory, bool first = false);
    // Scan of the current working directory + "/".
    void ScanCurrent();
    // Each first directory + name, then the name itself, then each other
    // directory + name: the first that opens for binary reading; the result
    // lives in m_result. Null when none (counted in m_notFound).
    const char* Find(const char* name);
    // Find, then copies the result buffer (cleared on failure) to out
    // (260 characters) in every case.
    const char* FindCopy(const char* name, char* out);
    // Empties the list.
    void Clear()
    {
        m_dirs.DeleteAll();
        m_first = 0;
    }
    int Count() const { return m_dirs.m_count; }
    // The directories added by Scan with `first`: Directory(0) onwards.
    int FirstCount() const { return m_first; }
    // What the last Scan met.
    bool m_scanStopped = false; // a bound was reached: folders are missing
    int m_scanFolders = 0;      // folders visited
    int m_scanUnreadable = 0;   // folders that could not be listed
    int m_notFound = 0;         // names Find did not find
    const char* Directory(int i) const { return m_dirs.m_data[i]->m_text; }

  private:
    int m_first = 0; // the directories searched before the name as given
    uint64_t m_scanDevice = 0;
    // Scans one folder and below; false once a bound is reached.
    bool ScanBounded(const char* directory);
    // Directories [from, to) + name; true with the path in m_result.
    bool FindIn(int from, int to, const char* name, size_t nameLen);
};
