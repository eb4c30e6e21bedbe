// nqTrackScript: one track of timed commands for one target window. Read
// from a track block, stepped by Run, which computes the new state and
// marks what changed; whoever drew the window applies the marked parts
// (Apply does it for an nqTrackTarget) and clears the marks. Times are
// written in frames (30 a second) and kept in seconds.
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/core/Math.h"
#include "engine/core/Str.h"

class nqReader;
class nqTrackTarget;

// Seconds per frame of a track script.
const float NQ_TRACK_FRAME = 0.033333335f;

enum : uint32_t
{
    NQ_TRACK_SETPOS = 1,
    NQ_TRACK_SETRECT = 2,
    NQ_TRACK_SETWIDTH = 3,
    NQ_TRACK_SETHEIGHT = 4,
    NQ_TRACK_MOVE = 5,
    NQ_TRACK_MOVELERP = 6,
    NQ_TRACK_SETSCALE = 8,
    NQ_TRACK_SCALE = 9,
    NQ_TRACK_SCALELERP = 10,
    NQ_TRACK_IMAGE = 11,
    NQ_TRACK_SETALPHA = 12,
    NQ_TRACK_ALPHA = 13,
    NQ_TRACK_ALPHALERP = 14,
    NQ_TRACK_HIDE = 15,
    NQ_TRACK_SHOW = 16,
    NQ_TRACK_FLIPW = 17,
    NQ_TRACK_FLIPH = 18,
    NQ_TRACK_SETROTATE = 19,
    NQ_TRACK_ROTATE = 20,
    NQ_TRACK_ROTATELERP = 21,
    NQ_TRACK_SETCOLOR = 22,
    NQ_TRACK_COLOR = 23,
    NQ_TRACK_COLORLERP = 24,
};

// Change bits (first byte).
enum : uint8_t
{
    NQ_TRACK_CH_POS = 0x01,
    NQ_TRACK_CH_ROTATE = 0x02,
    NQ_TRACK_CH_SCALE = 0x04,
    NQ_TRACK_CH_SIZE = 0x08,
    NQ_TRACK_CH_IMAGE = 0x10,
    NQ_TRACK_CH_ALPHA = 0x20,
    NQ_TRACK_CH_SHOW = 0x40,
    NQ_TRACK_CH_HIDE = 0x80,
};
// Change bits (second byte).
enum : uint8_t
{
    NQ_TRACK_CH2_FLIPW = 0x01,
    NQ_TRACK_CH2_FLIPH = 0x02,
    NQ_TRACK_CH2_COLOR = 0x04,
};

class nqTrackScript
{
  public:
    struct defCommand
    {
        uint32_t type = 0;
        uint8_t state = 0;       // bit 0: start values captured
        float start = 0, end = 0, duration = 0; // seconds
        float value = 0;         // alpha of the alpha commands
        NQVEC3 position, rotation, scale;
        float width = 0, height = 0;
        NQCOLOR colour;
        float rate = 0;          // per-second factor of the smoothing commands
        float startValues[4] = {};
        char image[260] = {};
    };

    uint8_t m_changes = 0;  // NQ_TRACK_CH_*
    uint8_t m_changes2 = 0; // NQ_TRACK_CH2_*
    NQVEC3 m_position;      // x, y: the window's left and top
    NQVEC3 m_rotation;
    NQVEC3 m_scale;
    float m_width = 0, m_height = 0;
    char m_image[260] = {};
    float m_alpha = 0;
    NQCOLOR m_colour;
    NQSTR m_name;
    NQSTR m_target;                   // target window name
    nqTrackTarget* m_window = nullptr; // bound window (not owned)
    int m_loops = 0;                  // remaining loops; negative: endless
    float m_time = 0, m_endTime = 0;  // seconds
    nq::List<defCommand> m_commands;  // file order
    nq::List<defCommand*> m_active;   // into m_commands

    nqTrackScript() = default;
    nqTrackScript(const nqTrackScript&) = delete;
    nqTrackScript& operator=(const nqTrackScript&) = delete;
    virtual ~nqTrackScript() = default;

    // Reads the track block up to "}" (or the end of the input), then Finish.
    virtual void Read(nqReader& reader);
    // Durations, end time; time 0, image emptied, active list emptied.
    virtual void Finish();
    // Time 0, remaining loops = loops, every command pending again.
    virtual void Restart(int loops);
    // One step of `seconds`; false once the track has finished (last loop
    // done and its last changes reported in the step before).
    virtual bool Run(float seconds);
    virtual void ClearChanges();
    virtual bool HasNoChanges();

    // Binds the window and takes its state as the track's start state.
    void Bind(nqTrackTarget* window);
    // Sets the changed parts on the bound window, then ClearChanges.
    void Apply();

  private:
    bool ReadCommand(const char* word, nqReader& reader);
    void Execute(defCommand& c, float seconds);
};
