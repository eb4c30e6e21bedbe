// nqTrackScriptMgr: the track groups loaded from track-script files or UI
// scripts, the groups playing, and a callback told of every group that
// stops by itself. The manager owns its groups. LoadTracks reads a
// track-script file: top-level "TrackGroup" blocks, other words skipped.
#pragma once

#include "engine/core/List.h"
#include "engine/track/TrackScriptGroup.h"

class nqTrackScriptGroup;

// Bound callback: proc(target, group). An empty record does nothing.
struct nqTrackCall
{
    void* m_target = nullptr;
    void (*m_proc)(void* target, nqTrackScriptGroup* group) = nullptr;

    void Call(nqTrackScriptGroup* group) const
    {
        if (m_proc) m_proc(m_target, group);
    }
};

class nqTrackScriptMgr
{
  public:
    nq::List<nqTrackScriptGroup*> m_groups; // owned
    nq::List<nqTrackScriptGroup*> m_active; // playing, in play order
    nqTrackCall m_finished;                 // called with each group that stops

    nqTrackScriptMgr() = default;
    nqTrackScriptMgr(const nqTrackScriptMgr&) = delete;
    nqTrackScriptMgr& operator=(const nqTrackScriptMgr&) = delete;
    virtual ~nqTrackScriptMgr() { Clear(); }

    // Deletes every group and empties the active list.
    virtual void Clear();
    // The first group of that name (without regard to case); otherwise
    // logs "TrackScriptGroup:%s not found!" and returns null.
    virtual nqTrackScriptGroup* FindGroup(const char* name);
    // Steps the playing groups; a group that stops leaves the active list
    // (the rest keep their order) and is reported. False when none plays.
    virtual bool Run(float seconds);
    // Restarts the group with loops and plays it (once in the active list).
    virtual void PlayGroup(nqTrackScriptGroup* group, int loops);
    // Out of the group list, not deleted: the caller owns it from here.
    virtual void Forget(const char* name);
    // Out of both lists and deleted.
    virtual void DeleteGroup(const char* name);
    // Not running, out of the active list.
    virtual void StopGroup(nqTrackScriptGroup* group);
    virtual void StopGroupByName(const char* name);
};

// Reads the track-script file into the manager's groups; false when the
// file cannot be opened.
bool LoadTracks(const char* file, nqTrackScriptMgr* mgr);
// The same over a reader already open (a UI script's file, or memory).
void LoadTracks(nqReader& reader, nqTrackScriptMgr* mgr);
