// Arbitrary bytes through nqReader (lines; commands and words; NextUntil with
// a separator taken from the input) and the four value parsers, the two
// paths of the real parser held to each other. Every reader works on an
// exact-size heap copy, so AddressSanitizer reports any read outside the
// block.
#include <cstdint>
#include <cstring>

#include "engine/core/Parse.h"
#include "engine/core/Reader.h"

static char* Copy(const uint8_t* data, size_t n, bool terminate)
{
    char* b = new char[n + (terminate ? 1 : 0) + (n == 0 && !terminate ? 1 : 0)];
    if (n) memcpy(b, data, n);
    if (terminate) b[n] = 0;
    return b;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    volatile size_t sink = 0;

    // Bounded: lines.
    {
        char* b = Copy(data, size, false);
        nqReader r(b, (int)size, "fuzz");
        while (char* line = r.NextLine()) sink += strlen(line);
        delete[] b;
    }
    // Bounded: commands and words.
    {
        char* b = Copy(data, size, false);
        nqReader r(b, (int)size, "fuzz");
        while (char* cmd = r.NextCommand())
        {
            sink += strlen(cmd);
            while (char* w = r.NextWord()) sink += strlen(w);
        }
        delete[] b;
    }
    // Bounded and unbounded: NextUntil with a separator from the input
    // (first byte = length 0..3, then the separator bytes).
    if (size >= 1)
    {
        size_t sepLen = data[0] & 3;
        if (1 + sepLen <= size)
        {
            char sep[4] = {};
            memcpy(sep, data + 1, sepLen);
            const uint8_t* rest = data + 1 + sepLen;
            size_t n = size - 1 - sepLen;
            char* b = Copy(rest, n, false);
            nqReader r(b, (int)n, "fuzz");
            while (char* t = r.NextUntil(sep)) sink += strlen(t);
            if (char* line = r.NextLine()) sink += strlen(line);
            delete[] b;
            char* z = Copy(rest, n, true);
            nqReader u(z);
            while (char* t = u.NextUntil(sep)) sink += strlen(t);
            while (char* cmd = u.NextCommand())
                while (char* w = u.NextWord()) sink += strlen(w);
            delete[] z;
        }
    }
    // Unbounded: commands over a zero-terminated copy.
    {
        char* z = Copy(data, size, true);
        nqReader u(z);
        while (char* line = u.NextLine()) sink += strlen(line);
        delete[] z;
    }
    // Parsers on a zero-terminated copy. Whatever number the plain-number
    // path accepts (read from the exact-size copy: no terminator to lean
    // on), the expression path reads to the same float.
    {
        char* b = Copy(data, size, false);
        float plain;
        bool accepted = ParsePlainFloat(b, b + size, &plain);
        delete[] b;
        char* z = Copy(data, size, true);
        if (accepted && strlen(z) == size)
        {
            float expr = ParseExprFloat(z);
            if (memcmp(&plain, &expr, sizeof(float)) != 0) __builtin_trap();
        }
        sink += (size_t)ParseInt(z);
        float f = ParseFloat(z);
        sink += f == f ? 1 : 0;
        sink += ParseBool(z);
        sink += ParseColor(z);
        nqParseError = false;
        delete[] z;
    }
    (void)sink;
    return 0;
}
