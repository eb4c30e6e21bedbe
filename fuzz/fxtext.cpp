// Fuzz target: particle descriptions (the nqfx text form) from arbitrary
// bytes. A description that reads must write out as text that reads back
// to the same particle file bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/Log.h"
#include "engine/particle/ParticleText.h"

static void Quiet(const nqLogRecord&)
{
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    g_logHook = Quiet;
    std::unique_ptr<nqParticle> s(ParseParticleText((const char*)data, (int)size, "fuzz.fx"));
    if (s)
    {
        nq::List<uint8_t> first, second;
        std::string text = WriteParticleText(s.get());
        std::unique_ptr<nqParticle> again(ParseParticleText(text.data(), (int)text.size(), "again.fx"));
        if (!again) abort();
        if (WriteParticleText(again.get()) != text) abort();
        bool a = WriteParticleBytes(s.get(), first), b = WriteParticleBytes(again.get(), second);
        if (a != b || first.Num() != second.Num() || memcmp(first.Data(), second.Data(), (size_t)first.Num()) != 0)
            abort();
    }
    g_logHook = nullptr;
    return 0;
}
