// Arbitrary bytes as a shader script: read into a manager that already
// holds a shader, then every pass stepped with large, negative and
// ordinary times (not resolved: names from the input open no files). Checks that bad
// input (unknown words, missing values, stray braces, huge numbers) only
// adds shaders and leaves the one read before as it was. The script is an
// exact-size heap copy, so AddressSanitizer sees any over-read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/core/Reader.h"
#include "engine/material/ShaderMgr.h"

namespace
{
const char kKnown[] = "Shader known\n{\n NoCull\n {\n  Blend SrcAlpha InvSrcAlpha\n  tcMod Scroll 1 0\n"
                      "  RGBGen Wave Sin 0.5 0.5 0 1\n }\n}\n";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    nqShaderMgr mgr;
    {
        char known[sizeof(kKnown)];
        memcpy(known, kKnown, sizeof(kKnown));
        nqReader r(known, (int)sizeof(kKnown) - 1, "known.shader");
        LoadScript(r, &mgr);
    }
    nqShader* known = mgr.m_shaders[0];

    char* bytes = new char[size ? size : 1];
    if (size) memcpy(bytes, data, size);
    {
        nqReader r(bytes, (int)size, "fuzz.shader");
        LoadScript(r, &mgr);
    }
    delete[] bytes;

    if (mgr.m_shaders[0] != known || known->m_passes.Num() != 1 || known->m_flags != NQ_SHADER_NOCULL ||
        known->m_passes[0]->m_blendSrc != 5)
        abort();

    for (float dt : {0.016f, 1e30f, -1e30f, 0.5f})
        for (int i = 0; i < mgr.m_shaders.Num(); i++)
            for (int p = 0; p < mgr.m_shaders[i]->m_passes.Num(); p++)
                mgr.m_shaders[i]->m_passes[p]->Update(dt, mgr.m_shaders[i]);
    return 0;
}
