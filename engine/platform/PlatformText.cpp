// Text conversion at the edges of the engine: code page 950 (Big5 with the
// usual vendor additions) to UTF-8 / UTF-32 and back, through iconv. The
// iconv handles are opened once and kept; a mutex guards them because a
// handle carries shift state and is not safe to share between threads.
// Characters with no counterpart become '?'; output is cut to fit, never in
// the middle of a character.
#include "engine/platform/Platform.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>

namespace
{

std::mutex g_textLock;
iconv_t g_toUTF8 = (iconv_t)-1;
iconv_t g_toCP950 = (iconv_t)-1;
iconv_t g_toUTF32 = (iconv_t)-1;

iconv_t Handle(iconv_t* slot, const char* to, const char* from)
{
    if (*slot == (iconv_t)-1)
    {
        *slot = iconv_open(to, from);
        if (*slot == (iconv_t)-1) fprintf(stderr, "iconv: no conversion from %s to %s\n", from, to);
    }
    return *slot;
}

// Byte length of the input character at p, so an unconvertible one can be
// stepped over as a whole.
size_t CP950CharSize(const unsigned char* p)
{
    return (p[0] >= 0x80 && p[1] != 0) ? 2 : 1;
}

size_t UTF8CharSize(const unsigned char* p)
{
    size_t n = p[0] < 0x80 ? 1 : p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 1;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return i; // truncated sequence: skip what is there
    return n;
}

// Converts zero-terminated `in`; bad characters become '?'. Returns the
// number of bytes written (the terminating zero not counted).
size_t Convert(iconv_t cd, size_t (*charSize)(const unsigned char*), const char* in, char* out,
               size_t outSize)
{
    if (!out || outSize == 0) return 0;
    out[0] = 0;
    if (!in || cd == (iconv_t)-1) return 0;
    std::lock_guard<std::mutex> lock(g_textLock);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    size_t srcLeft = strlen(in);
    char* dst = out;
    size_t dstLeft = outSize - 1; // room for the zero
    while (srcLeft > 0)
    {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != (size_t)-1) break;
        if (errno == E2BIG) break; // output full: cut at a character boundary
        // EILSEQ (no such character) or EINVAL (cut short at the end).
        if (dstLeft == 0) break;
        *dst++ = '?';
        --dstLeft;
        size_t skip = charSize((const unsigned char*)src);
        if (skip > srcLeft) skip = srcLeft;
        src += skip;
        srcLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    *dst = 0;
    return (size_t)(dst - out);
}

} // namespace

namespace plat
{

size_t CP950ToUTF8(const char* in, char* out, size_t outSize)
{
    return Convert(Handle(&g_toUTF8, "UTF-8", "CP950"), CP950CharSize, in, out, outSize);
}

size_t UTF8ToCP950(const char* in, char* out, size_t outSize)
{
    return Convert(Handle(&g_toCP950, "CP950", "UTF-8"), UTF8CharSize, in, out, outSize);
}

uint32_t CP950ToCodepoint(const unsigned char* ch)
{
    if (!ch || ch[0] == 0) return 0;
    if (ch[0] < 0x80) return ch[0];
    if (ch[1] == 0) return 0; // lead byte without its trail byte
    std::lock_guard<std::mutex> lock(g_textLock);
    iconv_t cd = Handle(&g_toUTF32, "UTF-32LE", "CP950");
    if (cd == (iconv_t)-1) return 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {(char)ch[0], (char)ch[1]};
    unsigned char out[8];
    char* src = in;
    size_t srcLeft = 2;
    char* dst = (char*)out;
    size_t dstLeft = sizeof(out);
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == (size_t)-1 || dst - (char*)out != 4) return 0;
    return out[0] | (out[1] << 8) | (out[2] << 16) | ((uint32_t)out[3] << 24);
}

} // namespace plat
