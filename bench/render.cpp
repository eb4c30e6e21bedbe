// Frame-loop overhead of the render device: the engine's Clear + Present
// loop against a bare SDL2 clear-and-swap loop in the same window size,
// both under the current DISPLAY. Each prints frames per second; the
// device should reach at least 90% of the bare loop.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <GL/gl.h>

#include "engine/platform/Platform.h"
#include "engine/render/GLRDev.h"

namespace
{
const int kW = 800, kH = 600;

void BM_BareSDLClearSwap(benchmark::State& state)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        state.SkipWithError("no display");
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kW, kH, SDL_WINDOW_OPENGL);
    SDL_GLContext ctx = SDL_GL_CreateContext(w);
    SDL_GL_SetSwapInterval(0);
    for (auto _ : state)
    {
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(w);
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(w);
}

void BM_DeviceClearPresent(benchmark::State& state)
{
    if (!plat::Init())
    {
        state.SkipWithError("no display");
        return;
    }
    plat::WindowDesc desc;
    desc.title = "device";
    desc.width = kW;
    desc.height = kH;
    HWINDOW w = plat::CreateWindow(desc);
    GLRDev* dev = new GLRDev();
    if (!w || !dev->Init(w))
    {
        state.SkipWithError("device init failed");
        delete dev;
        return;
    }
    for (auto _ : state)
    {
        dev->Clear(NQ_CLEAR_COLOR | NQ_CLEAR_DEPTH);
        dev->BeginScene();
        dev->EndScene();
        dev->Present();
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    delete dev;
    plat::DestroyWindow(w);
}
} // namespace

// The baseline first, so both lines print side by side.
BENCHMARK(BM_BareSDLClearSwap)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DeviceClearPresent)->UseRealTime()->MinTime(2.0);
