/*
 * Loads whole files into memory for typed reads at a cursor, resolving names through the search
 * paths and lock borrowed via nqSetSearchPaths. OpenFile resolves a name into the new nqFile's
 * m_path and loads it; on failure it hands the original name to g_fallbackHook or logs it.
 * nqFileView reads straight from an open stream while g_openFileHook is still OpenFile, and
 * otherwise uses a loaded nqFile. Unchanged compares the file's stamp with the one recorded at
 * open.
 */
#include "engine/core/File.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

nqFileOpenHook g_openFileHook = OpenFile;
nqFileOpenHook g_fallbackHook = nullptr;

static nqPath* s_paths = nullptr;
static std::mutex* s_pathLock = nullptr;

void nqSetSearchPaths(nqPath* paths, std::mutex* lock)
{
    s_paths = paths;
    s_pathLock = lock;
}

nqFile::~nqFile()
{
    delete[] m_data;
}

bool nqFile::Open(const char* path)
{
    if (!path || !*path) return false;
    FILE* f = plat::OpenFile(path, "rb"); // regular files only
    if (!f) return false;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    // The cap keeps size + 1 within int. An empty file gets a one-byte buffer holding only the
    // terminator.
    if (size < 0 || size > 0x7FFFFFFE || fseek(f, 0, SEEK_SET) != 0)
    {
        fclose(f);
        return false;
    }
    // The old buffer is freed only once the new file has opened and been sized, so an early
    // failure keeps the previous contents.
    delete[] m_data;
    m_data = new (std::nothrow) uint8_t[(size_t)size + 1];
    if (!m_data)
    {
        m_size = 0;
        m_start = m_cursor = nullptr;
        fclose(f);
        return false;
    }
    size_t got = size ? fread(m_data, 1, (size_t)size, f) : 0;
    m_size = (int)got; // a file that shrank while read keeps what was read
    m_data[m_size] = 0;
    m_start = m_cursor = m_data;
    m_name.Set(path);
    fclose(f);
    return true;
}

// Origin 0 moves from the cursor, 1 from the start, and 2 back from the end: Seek(4, 2) lands 4
// bytes before the end. Callers must keep the cursor inside the data.
void nqFile::Seek(int offset, int origin)
{
    switch (origin)
    {
    case 0: m_cursor += offset; break;
    case 1: m_cursor = m_start + offset; break;
    case 2: m_cursor = m_start + m_size - offset; break;
    }
}

// memcpy permits unaligned reads. The caller makes sure sizeof(T) bytes remain.
template <typename T> static inline T Take(uint8_t*& cursor)
{
    T v;
    memcpy(&v, cursor, sizeof(T)); // little-endian host
    cursor += sizeof(T);
    return v;
}

int8_t nqFile::ReadChar() { return Take<int8_t>(m_cursor); }
uint8_t nqFile::ReadUChar() { return Take<uint8_t>(m_cursor); }
int16_t nqFile::ReadShort() { return Take<int16_t>(m_cursor); }
uint16_t nqFile::ReadUShort() { return Take<uint16_t>(m_cursor); }
int32_t nqFile::ReadInt() { return Take<int32_t>(m_cursor); }
uint32_t nqFile::ReadUInt() { return Take<uint32_t>(m_cursor); }
int32_t nqFile::ReadLong() { return Take<int32_t>(m_cursor); }
float nqFile::ReadFloat() { return Take<float>(m_cursor); }
double nqFile::ReadDouble() { return Take<double>(m_cursor); }

int nqFile::Read(void* destination, int n)
{
    if (n <= 0 || !m_cursor) return 0;
    // Copies at most what remains: with 10 bytes left, n = 16 copies 10.
    long left = (long)(m_start + m_size - m_cursor);
    if (left <= 0) return 0;
    if (n > left) n = (int)left;
    memcpy(destination, m_cursor, (size_t)n);
    m_cursor += n;
    return n;
}

// The path `name` opens by: within the search paths (under their lock) when
// it fits their 260-character buffer, else as written, at any length the
// system allows. The result is copied to `out` when it fits; null when
// nothing opens.
static const char* FindPath(const char* name, char* out)
{
    out[0] = 0;
    if (!name || !*name) return nullptr;
    size_t n = strlen(name);
    // Names too long for the search buffer are only checked for opening and returned as given,
    // leaving `out` empty.
    if (n >= NQ_MAX_PATH)
    {
        FILE* f = plat::OpenFile(name, "rb");
        if (!f) return nullptr;
        fclose(f);
        return name;
    }
    if (!s_paths)
    {
        memcpy(out, name, n + 1);
        return out;
    }
    if (!s_pathLock) return s_paths->FindCopy(name, out);
    std::lock_guard<std::mutex> guard(*s_pathLock);
    return s_paths->FindCopy(name, out);
}

nqFile* OpenFile(const char* name, const char* mode)
{
    nqFile* file = new nqFile;
    const char* path = FindPath(name, file->m_path);
    if (path && file->Open(path)) return file;
    delete file;
    // The fallback gets the name as requested, not a resolved path. When a fallback exists,
    // nothing is logged here.
    if (g_fallbackHook) return g_fallbackHook(name, mode);
    nqLog(NQ_LOG_ERROR, "File not Found:%s", name ? name : "");
    return nullptr;
}

bool nqFindFile(const char* name, std::string& path)
{
    char found[NQ_MAX_PATH];
    const char* at = FindPath(name, found);
    char real[4096];
    // Succeeds only when plat::RegularFilePath accepts the resolved path into the 4096-byte
    // buffer.
    if (!at || !plat::RegularFilePath(at, real, sizeof(real))) return false;
    path = real;
    return true;
}

bool nqFileView::Open(const char* name)
{
    Close();
    if (g_openFileHook == OpenFile)
    {
        char resolved[NQ_MAX_PATH];
        const char* path = FindPath(name, resolved);
        if (path && (m_stream = plat::OpenFile(path, "rb")))
        {
            // Unchanged later compares the size and stamp recorded here. If they cannot be read,
            // the stream is closed and the loaded copy is tried.
            if (plat::FileStamp(m_stream, &m_size, &m_modified)) return true;
            Close();
        }
    }
    m_file = nqOpenFile(name, "rb");
    if (!m_file) return false;
    m_data = (const char*)m_file->m_data;
    m_size = m_file->m_size;
    return true;
}

void nqFileView::Close()
{
    if (m_stream) fclose(m_stream);
    m_stream = nullptr;
    delete m_file;
    m_file = nullptr;
    m_data = nullptr;
    m_size = 0;
}

int64_t nqFileView::Read(int64_t offset, char* to, int64_t n)
{
    if (offset < 0 || n < 0) return -1;
    if (m_stream) return plat::ReadAt(m_stream, offset, to, n);
    if (!m_data || offset >= m_size) return 0;
    // Reads from memory stop at the end: size 100, offset 90 and n 20 copy 10.
    if (n > m_size - offset) n = m_size - offset;
    memcpy(to, m_data + offset, (size_t)n);
    return n;
}

bool nqFileView::Unchanged()
{
    if (!m_stream) return true; // a copy in memory cannot change
    int64_t size, modified;
    return plat::FileStamp(m_stream, &size, &modified) && size == m_size && modified == m_modified;
}
