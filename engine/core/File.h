// nqFile: one file loaded whole into memory, and the file-open
// hook through which every Part opens files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/core/Path.h"
#include "engine/core/Str.h"

class nqFile
{
  public:
    int m_size = 0;                // bytes
    uint8_t* m_data = nullptr;     // size + 1 bytes, [size] = 0
    NQSTR m_name;                  // the path it was opened from
    char m_path[NQ_MAX_PATH] = {}; // resolved path (filled by OpenFile)
    uint8_t* m_start = nullptr;
    uint8_t* m_cursor = nullptr;

    nqFile() = default;
    nqFile(const nqFile&) = delete;
    nqFile& operator=(const nqFile&) = delete;
    virtual ~nqFile();

    // Opens the path for binary reading (case-insensitive fallback of the
    // platform) and loads it whole. False leaves the object unchanged.
    virtual bool Open(const char* path);
    virtual int GetSize() { return m_size; }
    // origin 0: cursor += offset; 1: start + offset; 2: start + size - offset.
    virtual void Seek(int offset, int origin);
    // The typed reads do not check the end: the caller keeps within size.
    virtual int8_t ReadChar();
    virtual uint8_t ReadUChar();
    virtual int16_t ReadShort();
    virtual uint16_t ReadUShort();
    virtual int32_t ReadInt();
    virtual uint32_t ReadUInt();
    virtual int32_t ReadLong();
    virtual float ReadFloat();
    virtual double ReadDouble();
    // Copies min(n, bytes left) bytes, advances, returns the count.
    virtual int Read(void* destination, int n);
    virtual int Tell() { return (int)(m_cursor - m_start); }

    const char* Text() const { return (const char*)m_data; }
    const char* Name() const { return m_name.m_text; }
};

// nqFileView: a file's bytes for large inputs read once, without a copy of
// the whole file in memory. With the default file-open hook the file stays
// open and is read piece by piece (Read); otherwise it is loaded whole
// through the hook and m_data holds it (no terminator). A file that shrinks
// under its reader reads short instead of faulting, and Unchanged tells a
// reader whether what it read is still the file.
class nqFileView
{
  public:
    const char* m_data = nullptr; // the whole file when loaded through the hook, else null
    int64_t m_size = 0;           // bytes when opened

    nqFileView() = default;
    nqFileView(const nqFileView&) = delete;
    nqFileView& operator=(const nqFileView&) = delete;
    ~nqFileView() { Close(); }

    // Opens as OpenFile does (search paths, long names, fallback hook, the
    // log line "File not Found:%s"). False when nothing opens.
    bool Open(const char* name);
    void Close();
    // Copies up to n bytes at `offset` and returns the count (fewer where
    // the file now ends; -1 on a read error). Threads may read side by side.
    int64_t Read(int64_t offset, char* to, int64_t n);
    // True while the file keeps the size and modification time it had at Open.
    bool Unchanged();

  private:
    nqFile* m_file = nullptr;   // when loaded through the hook
    FILE* m_stream = nullptr;   // when read piece by piece
    int64_t m_modified = 0;
};

// The file-open hook: (name, mode) -> file or null. g_openFileHook starts as
// OpenFile; g_fallbackHook (null) is tried when the lookup fails.
typedef nqFile* (*nqFileOpenHook)(const char* name, const char* mode);
extern nqFileOpenHook g_openFileHook;
extern nqFileOpenHook g_fallbackHook;

// The default hook: resolves name through the registered search paths
// (under the registered lock) and loads it; a name too long for the search
// (260 characters) is opened as written. On failure: the fallback hook's
// result when one is set, else the red log "File not Found:%s" and null.
nqFile* OpenFile(const char* name, const char* mode);
// Registers the search paths and the lock guarding their lookup (owned by
// the engine core). Null paths: OpenFile tries the name alone.
void nqSetSearchPaths(nqPath* paths, std::mutex* lock);
// The path by which OpenFile finds `name` (the name, then the search
// folders) as it is on disk: a regular file, looked at and not read, for a
// reader of its own (a library that opens files by path). False, with
// nothing logged, when there is none.
bool nqFindFile(const char* name, std::string& path);
// Opens through the hook (null when no hook is set).
inline nqFile* nqOpenFile(const char* name, const char* mode = "rb")
{
    return g_openFileHook ? g_openFileHook(name, mode) : nullptr;
}
