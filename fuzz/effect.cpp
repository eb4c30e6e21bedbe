// Arbitrary bytes as an effect file, parsed twice into one effect (as a
// reload does) and looked up by parameter name. No device: nothing is
// compiled or uploaded. The file is an exact-size heap copy, so
// AddressSanitizer sees any over-read.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/core/Reader.h"
#include "engine/material/Effect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    nqEffect effect;
    for (int pass = 0; pass < 2; pass++)
    {
        char* bytes = new char[size ? size : 1];
        if (size) memcpy(bytes, data, size);
        nqReader r(bytes, (int)size, "fuzz.fx");
        effect.ClearParams();
        effect.ParseEffect(r);
        delete[] bytes;
    }
    for (int i = 0; i < effect.m_params.Num(); i++)
        if (effect.FindParam(effect.m_params[i]->m_name.m_text) == nullptr) __builtin_trap();
    effect.Bind(); // no device: nothing happens
    return 0;
}
