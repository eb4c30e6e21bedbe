// Minimal POSIX file services (OpenFile, ListDirectory, GetCurrentDir) so the
// core links and its tests run. PLACEHOLDER written on the `core` branch:
// the platform engineer owns this file and replaces it with the full one.
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/platform/Platform.h"

namespace plat
{

// Resolves one path component by component without regard to case (the
// first match in byte order wins). False when some component is missing.
static bool ResolveCaseless(const char* name, char* out, size_t size)
{
    size_t len = strlen(name);
    if (len + 1 > size || len == 0) return false;
    char path[4096];
    if (len >= sizeof(path)) return false;
    for (size_t i = 0; i <= len; i++) path[i] = name[i] == '\\' ? '/' : name[i];
    size_t o = 0;
    const char* p = path;
    if (*p == '/')
    {
        out[o++] = '/';
        while (*p == '/') p++;
    }
    while (*p)
    {
        const char* end = strchr(p, '/');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        char comp[1024];
        if (n >= sizeof(comp)) return false;
        memcpy(comp, p, n);
        comp[n] = 0;
        out[o] = 0;
        const char* dirName = o ? out : ".";
        char best[1024] = "";
        if (strcmp(comp, ".") == 0 || strcmp(comp, "..") == 0)
            strcpy(best, comp);
        else if (DIR* d = opendir(dirName))
        {
            bool found = false;
            while (dirent* e = readdir(d))
            {
                if (strcasecmp(e->d_name, comp) != 0) continue;
                if (!found || strcmp(e->d_name, best) < 0)
                {
                    strncpy(best, e->d_name, sizeof(best) - 1);
                    best[sizeof(best) - 1] = 0;
                    found = true;
                }
            }
            closedir(d);
            if (!found) return false;
        }
        else
            return false;
        size_t bn = strlen(best);
        if (o + bn + 2 > size) return false;
        memcpy(out + o, best, bn);
        o += bn;
        p += n;
        if (*p == '/')
        {
            out[o++] = '/';
            while (*p == '/') p++;
        }
        out[o] = 0;
    }
    out[o] = 0;
    return true;
}

FILE* OpenFile(const char* name, const char* mode)
{
    if (!name || !*name || !mode) return nullptr;
    FILE* f = fopen(name, mode);
    if (f) return f;
    char resolved[4096];
    if (!ResolveCaseless(name, resolved, sizeof(resolved))) return nullptr;
    return fopen(resolved, mode);
}

bool ListDirectory(const char* dir, DirCallback callback, void* user)
{
    if (!dir || !callback) return false;
    DIR* d = opendir(*dir ? dir : ".");
    if (!d) return false;
    int fd = dirfd(d);
    while (dirent* e = readdir(d))
    {
        DirEntry entry;
        entry.name = e->d_name;
        struct stat st;
        bool ok = fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        entry.isDirectory = ok && S_ISDIR(st.st_mode);
        entry.isSystem = ok && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
        if (!callback(entry, user)) break;
    }
    closedir(d);
    return true;
}

bool GetCurrentDir(char* buf, size_t size)
{
    if (!buf || size == 0) return false;
    return getcwd(buf, size) != nullptr;
}

} // namespace plat
