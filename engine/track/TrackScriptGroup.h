// nqTrackScriptGroup: the tracks of one "TrackGroup" block, played together
// with one loop count. The group owns its tracks; the active list holds
// the tracks still running.
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/core/Str.h"
#include "engine/track/TrackScript.h"

class nqReader;

class nqTrackScriptGroup
{
  public:
    NQSTR m_name;
    uint8_t m_flags = 0;                   // bit 0: running
    nq::List<nqTrackScript*> m_tracks;     // owned, file order
    nq::List<nqTrackScript*> m_active;     // running tracks

    nqTrackScriptGroup() = default;
    nqTrackScriptGroup(const nqTrackScriptGroup&) = delete;
    nqTrackScriptGroup& operator=(const nqTrackScriptGroup&) = delete;
    virtual ~nqTrackScriptGroup() { Clear(); }

    // Reads the group block up to "}" (or the end of the input).
    virtual void Read(nqReader& reader);
    // Deletes the tracks and empties the active list.
    virtual void Clear();
    // Running; every track restarted with loops - 1 (loops when <= 0: 0
    // plays once, negative forever) and active.
    virtual void Restart(int loops);
    // Steps every active track, dropping finished ones; false when none runs.
    virtual bool Run(float seconds);
    // Remaining loops of every active track.
    virtual void SetLoops(int n);

    bool IsRunning() const { return (m_flags & 1) != 0; }
};
