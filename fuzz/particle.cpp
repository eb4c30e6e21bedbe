// Fuzz target: particle files from arbitrary bytes. A file that loads is
// run for a few steps (small pools only, to keep each input fast), built
// into quads and written out; what is written must load again and write
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/core/Log.h"
#include "engine/particle/Particle.h"

static void Quiet(const nqLogRecord&)
{
}

static int CountAll(nqParticle* s)
{
    int n = s->m_count;
    for (nqParticle* c : s->m_children)
        n += CountAll(c);
    return n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    g_logHook = Quiet;
    nqRandSeed(1);
    // An exact-size copy: AddressSanitizer sees any read past the block.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size) memcpy(copy.get(), data, size);
    std::unique_ptr<nqParticle> s(ReadParticleBytes(copy.get(), (int)size, "fuzz.prt"));
    if (s)
    {
        if (CountAll(s.get()) <= 4096)
        {
            s->CreateBuffers();
            s->SetLoop(true);
            s->Reset();
            for (int i = 0; i < 3; i++)
                s->Update(0.4f, nullptr);
            s->SetDrawMode(1 - s->m_drawMode);
            s->BuildGeometry(NQVEC3(0, 0, 10), NQMATRIX());
        }
        nq::List<uint8_t> first, second;
        if (WriteParticleBytes(s.get(), first))
        {
            std::unique_ptr<nqParticle> again(ReadParticleBytes(first.Data(), first.Num(), "again.prt"));
            if (!again || !WriteParticleBytes(again.get(), second) || second.Num() != first.Num() ||
                memcmp(first.Data(), second.Data(), (size_t)first.Num()) != 0)
                abort();
        }
    }
    g_logHook = nullptr;
    return 0;
}
