// Process-wide input state and frame timer, written by the message manager
// and the message loop and read by anyone.
#pragma once

#include <cstdint>

// Pointer, buttons, keys and wheel as the last window messages left them.
struct nqInputState
{
    int mouseX, mouseY;       // last client position of a mouse move (signed 16-bit)
    uint8_t button[3];        // left, right, middle: 1 while held
    uint8_t buttonDown;       // set by any press, cleared by the next mouse move
    uint8_t buttonUp;         // set by any release, cleared by the next mouse move
    uint8_t mouseMoved;       // set by every mouse move
    uint8_t keyDownEvent, keyUpEvent;
    uint8_t key[256];         // by virtual-key code: 1 while held
    int16_t wheelDelta;       // high word of the last wheel message's wParam
};
extern nqInputState g_inputState;

// Frame rate and frame duration from the monotonic counter.
struct nqFrameTimer
{
    int frames;          // frames counted in the current second
    double accumulated;  // seconds accumulated towards the next second
    uint64_t last;       // counter at the previous tick
    uint64_t frequency;  // counter ticks per second
    double frameTime;    // duration of the last frame in seconds
    int fps;             // frames of the last full second; 0 until one has passed

    // Seeds the random generator from the tick count, reads the counter
    // frequency and the counter, and zeroes the rest.
    void Start();
    // Counts one frame and returns its duration in seconds. The frame rate
    // changes once per accumulated second.
    double Tick();
    // The same with an explicit counter value (for tests and replays).
    double TickAt(uint64_t counter);
};
extern nqFrameTimer g_frameTimer;
