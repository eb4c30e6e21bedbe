// Arbitrary bytes as a GLSL source file cut at its section markers. The
// text is an exact-size heap copy plus the terminator a loaded file has,
// so AddressSanitizer sees any read past it; both sections must lie
// inside the text.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/render/GLShader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    char* text = new char[size + 1];
    if (size) memcpy(text, data, size);
    const char *vertex = nullptr, *fragment = nullptr;
    nqSplitGLSL(text, (int)size, &vertex, &fragment);
    for (const char* s : {vertex, fragment})
        if (s && (s < text || s > text + size || strlen(s) > size)) __builtin_trap();
    delete[] text;
    return 0;
}
