// Input state and frame timer globals.
#include "engine/app/Input.h"

#include <cstdlib>

#include "engine/platform/Platform.h"

nqInputState g_inputState;
nqFrameTimer g_frameTimer;

void nqFrameTimer::Start()
{
    srand(plat::TickCount());
    frequency = plat::QueryFrequency();
    last = plat::QueryCounter();
    frames = 0;
    accumulated = 0.0;
    frameTime = 0.0;
    fps = 0;
}

double nqFrameTimer::Tick()
{
    // The clock is monotonic across processors, so no thread pinning is needed.
    return TickAt(plat::QueryCounter());
}

double nqFrameTimer::TickAt(uint64_t counter)
{
    frameTime = frequency ? (double)(int64_t)(counter - last) / (double)frequency : 0.0;
    frames++;
    accumulated += frameTime;
    if (accumulated >= 1.0)
    {
        fps = frames;
        accumulated -= 1.0;
        frames = 0;
    }
    last = counter;
    return frameTime;
}
