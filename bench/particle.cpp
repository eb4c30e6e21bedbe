// Particle system costs, on one core. Per frame: Update plus BuildQuads
// for 1,000 and 100,000 particles (an "Acc" force, four colour keys, lives
// short enough that about a tenth are re-born each frame), in particles
// per second, beside a plain struct-of-arrays loop written here that does
// the same arithmetic (births included) and writes the same vertices
// (positions and colours; texture coordinates are written once). Heap
// allocations per frame after the first are counted and reported. With a
// display: a frame of main.ui (Update and Draw through the OpenGL device)
// with its bar effect against the same script without it, in microseconds.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/app/IFace.h"
#include "engine/core/Reader.h"
#include "engine/particle/Particle.h"
#include "engine/render/GLRDev.h"
#include "engine/ui/UIMgr.h"

#include "bench/AllocCounter.h"

namespace
{
const float kDt = 1.0f / 60;
const uint32_t kKeys[4] = {0xFFFFFFFFu, 0xC0FFA040u, 0x80FF4000u, 0x00400000u};

nqParticle* MakeSystem(int count)
{
    nqRandSeed(42);
    nqParticle* s = new nqParticle();
    s->m_count = count;
    s->m_speed = 2;
    s->m_speedVar = 1;
    s->m_life = 0.15f;
    s->m_lifeVar = 0.05f;
    s->m_pitch = 60;
    s->m_pitchVar = 60;
    s->m_yawVar = 360;
    s->m_duration = 1e9f;
    s->m_keyCount = 4;
    memcpy(s->m_keys, kKeys, sizeof kKeys);
    s->AddForce(g_forceRegister.Create("Acc"));
    s->SetLoop(true);
    s->Reset();
    s->CreateBuffers();
    return s;
}

void BM_System(benchmark::State& state)
{
    nqParticle* s = MakeSystem((int)state.range(0));
    s->Update(kDt, nullptr); // first frame
    long before = g_allocs;
    long frames = 0;
    for (auto _ : state)
    {
        s->Update(kDt, nullptr); // Update builds the quads: the mesh has a level
        benchmark::ClobberMemory();
        frames++;
    }
    state.counters["allocs/frame"] = (double)(g_allocs - before) / (double)(frames ? frames : 1);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    delete s;
}
BENCHMARK(BM_System)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same work as plain arrays: step, births, the force, the keys and the
// quad corners with the same formulas.
struct Soa
{
    std::vector<float> px, py, pz, vx, vy, vz, age, life, size;
    std::vector<uint32_t> colour;
    std::vector<uint8_t> vertices; // stride 24, texture coordinates untouched
};

void Birth(Soa& a, int i)
{
    const float rad = 0.017453292f;
    a.px[i] = a.py[i] = a.pz[i] = 0;
    a.size[i] = 0.5f + (nqRandUnit() - 0.5f) * 0;
    float mass = 1 + (nqRandUnit() - 0.5f) * 0;
    (void)mass;
    float pitch = 60 + (nqRandUnit() - 0.5f) * 60, yaw = 0 + (nqRandUnit() - 0.5f) * 360;
    float cp = std::cos(pitch * rad), speed = 2 + (nqRandUnit() - 0.5f) * 1;
    a.vx[i] = cp * std::cos(yaw * rad) * speed;
    a.vy[i] = std::sin(pitch * rad) * speed;
    a.vz[i] = cp * std::sin(yaw * rad) * speed;
    a.life[i] = 0.15f + nqRandUnit() * 0.05f;
    a.age[i] = 0;
}

void BM_PlainArrays(benchmark::State& state)
{
    int n = (int)state.range(0);
    nqRandSeed(42);
    Soa a;
    for (auto* v : {&a.px, &a.py, &a.pz, &a.vx, &a.vy, &a.vz, &a.age, &a.life, &a.size})
        v->resize(n);
    a.colour.resize(n);
    a.vertices.resize((size_t)n * 4 * 24);
    for (int i = 0; i < n; i++)
        Birth(a, i);
    const float R[3] = {1, 0, 0}, U[3] = {0, 1, 0};
    for (auto _ : state)
    {
        uint8_t* out = a.vertices.data();
        for (int i = 0; i < n; i++, out += 96)
        {
            a.age[i] += kDt;
            a.px[i] += a.vx[i] * kDt;
            a.py[i] += a.vy[i] * kDt;
            a.pz[i] += a.vz[i] * kDt;
            if (a.age[i] >= a.life[i]) Birth(a, i);
            a.vy[i] += -1 * kDt;
            float t = 3 / a.life[i] * a.age[i];
            int k = (int)t;
            if (k > 2) k = 2;
            float f = t - (float)k;
            uint32_t c = 0;
            for (int shift = 0; shift < 32; shift += 8)
            {
                int c0 = (int)((kKeys[k] >> shift) & 0xFF), c1 = (int)((kKeys[k + 1] >> shift) & 0xFF);
                c |= (uint32_t)((int)((float)c0 + (float)(c1 - c0) * f) & 0xFF) << shift;
            }
            a.colour[i] = c;
            float s = a.size[i];
            float corner[4][3];
            for (int v = 0; v < 4; v++)
            {
                float sr = (v & 1) ? s : -s, su = (v & 2) ? s : -s;
                corner[v][0] = a.px[i] + R[0] * sr + U[0] * su;
                corner[v][1] = a.py[i] + R[1] * sr + U[1] * su;
                corner[v][2] = a.pz[i] + R[2] * sr + U[2] * su;
                memcpy(out + v * 24, corner[v], 12);
                memcpy(out + v * 24 + 12, &c, 4);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainArrays)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// ---- a UI frame with and without main.ui's effect ----------------------------------
bool s_deviceTried = false, s_deviceOk = false;
bool Device()
{
    if (s_deviceTried) return s_deviceOk;
    s_deviceTried = true;
    if (chdir(NQ_SOURCE_DIR "/data") != 0) return false;
    g_iface.ScanPaths();
    s_deviceOk = g_iface.Init("particle bench", 800, 600, 32, false, 24, 8) && g_iface.SetDevice(new GLRDev());
    return s_deviceOk;
}

std::string MainUI(bool effect)
{
    std::ifstream in(NQ_SOURCE_DIR "/data/main.ui");
    std::stringstream all;
    all << in.rdbuf();
    std::string s = all.str(), out, line;
    std::istringstream lines(s);
    while (std::getline(lines, line))
        if (effect || line.find("Particle ") == std::string::npos) out += line + "\n";
    return out;
}

void UIFrame(benchmark::State& state, bool effect)
{
    if (!Device())
    {
        state.SkipWithError("no display");
        return;
    }
    nqUIMgr mgr;
    std::string script = MainUI(effect);
    nqReader reader(&script[0], (int)script.size(), "main.ui");
    mgr.Load(reader);
    for (int i = 0; i < 30; i++)
    {
        // The bar slides in; textures and driver state settle.
        mgr.Update(kDt);
        g_iface.Set2D();
        mgr.Draw();
    }
    glFinish();
    for (auto _ : state)
    {
        mgr.Update(kDt);
        g_iface.Set2D();
        mgr.Draw();
        glFinish();
    }
}
void BM_MainUIFrameWithEffect(benchmark::State& state) { UIFrame(state, true); }
void BM_MainUIFrameWithoutEffect(benchmark::State& state) { UIFrame(state, false); }
BENCHMARK(BM_MainUIFrameWithEffect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainUIFrameWithoutEffect)->Unit(benchmark::kMicrosecond);
} // namespace
