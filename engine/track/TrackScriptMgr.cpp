// The track manager: groups by name, playing and stopping, and the reader
// of track-script files.
#include "engine/track/TrackScriptMgr.h"

#include <cstring>
#include <strings.h>

#include "engine/core/Log.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"

void nqTrackScriptMgr::Clear()
{
    m_active.Free();
    m_groups.DeleteAll();
}

nqTrackScriptGroup* nqTrackScriptMgr::FindGroup(const char* name)
{
    for (int i = 0; i < m_groups.Num(); i++)
    {
        const char* own = m_groups[i]->m_name.m_text;
        // Null names compare as empty strings, and the first match wins.
        if (strcasecmp(own ? own : "", name ? name : "") == 0) return m_groups[i];
    }
    nqLog(NQ_LOG_ERROR, "TrackScriptGroup:%s not found!", name ? name : "");
    return nullptr;
}

bool nqTrackScriptMgr::Run(float seconds)
{
    for (int i = m_active.Num() - 1; i >= 0; i--)
    {
        nqTrackScriptGroup* group = m_active[i];
        if (group->Run(seconds)) continue;
        // The group leaves the active list before the callback runs, so the callback may play it
        // again. It is then appended above i and is not stepped again in this call.
        m_active.RemoveAt(i);
        m_finished.Call(group);
    }
    return m_active.Num() > 0;
}

void nqTrackScriptMgr::PlayGroup(nqTrackScriptGroup* group, int loops)
{
    if (!group) return;
    group->Restart(loops);
    // Listed twice, a group would step twice as fast.
    m_active.AddUnique(group);
}

void nqTrackScriptMgr::Forget(const char* name)
{
    // A group that is playing stays in the active list and keeps being stepped.
    if (nqTrackScriptGroup* group = FindGroup(name)) m_groups.Remove(group);
}

void nqTrackScriptMgr::DeleteGroup(const char* name)
{
    nqTrackScriptGroup* group = FindGroup(name);
    if (!group) return;
    m_groups.Remove(group);
    m_active.Remove(group);
    // The group is deleted only after it leaves both lists, so no later Run or FindGroup reaches
    // it.
    delete group;
}

void nqTrackScriptMgr::StopGroup(nqTrackScriptGroup* group)
{
    if (!group) return;
    // Clearing bit 0 makes IsRunning false. Its tracks keep their time, and m_finished is not
    // called, because only Run reports a stop.
    group->m_flags &= (uint8_t)~1;
    m_active.Remove(group);
}

void nqTrackScriptMgr::StopGroupByName(const char* name)
{
    if (nqTrackScriptGroup* group = FindGroup(name)) StopGroup(group);
}

void LoadTracks(nqReader& r, nqTrackScriptMgr* mgr)
{
    while (const char* word = r.NextCommand())
    {
        if (strcasecmp(word, "TrackGroup") == 0) // TrackGroup, then its block
        {
            nqTrackScriptGroup* group = new nqTrackScriptGroup;
            // The group is listed before its block is read, so a block cut off by the end of the
            // input is still kept.
            mgr->m_groups.Add(group);
            group->Read(r);
        }
        // other top-level words are skipped
        if (nqParseError)
        {
            nqLog(NQ_LOG_ERROR, "%s Line %d Error!", r.Name() ? r.Name() : "", r.Line());
            nqParseError = false;
        }
    }
}

bool LoadTracks(const char* file, nqTrackScriptMgr* mgr)
{
    if (!mgr) return false;
    nqReader reader;
    // The result is false only when mgr is null or the file fails to open; lines with parse errors
    // are logged and the result is still true.
    if (!reader.Open(file)) return false;
    LoadTracks(reader, mgr);
    return true;
}
