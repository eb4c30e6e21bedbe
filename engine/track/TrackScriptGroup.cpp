// Track groups: the "TrackGroup" block reader and group stepping.
#include "engine/track/TrackScriptGroup.h"

#include <cstring>
#include <strings.h>

#include "engine/core/Log.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"

// The group block ends at its own "}". Each "Track" word hands the reader to that track's Read,
// which consumes up to the track's closing "}", so the next word seen here is back at group level.
void nqTrackScriptGroup::Read(nqReader& r)
{
    while (const char* word = r.NextCommand())
    {
        if (strcmp(word, "}") == 0) return;
        if (strcasecmp(word, "Name") == 0) // Name name
            m_name.Set(r.NextWord());
        else if (strcasecmp(word, "Track") == 0) // Track name, then its block
        {
            nqTrackScript* track = new nqTrackScript;
            const char* name = r.NextWord();
            track->m_name.Set(name);
            track->m_target.Set(name);
            // The track joins m_tracks before its block is read, so the group owns and deletes it
            // even when that block is cut off by the end of the input.
            m_tracks.Add(track);
            track->Read(r);
        }
        // anything else, "{" included, is skipped
        if (nqParseError)
        {
            nqLog(NQ_LOG_ERROR, "%s Line %d Error!", r.Name() ? r.Name() : "", r.Line());
            nqParseError = false;
        }
    }
}

void nqTrackScriptGroup::Clear()
{
    m_active.Free();
    m_tracks.DeleteAll();
    m_flags &= (uint8_t)~1;
}

void nqTrackScriptGroup::Restart(int loops)
{
    m_flags |= 1;
    // A group played again while running starts over: each track once.
    m_active.Resize(0);
    for (int i = 0; i < m_tracks.Num(); i++)
    {
        // A loops value of 3 leaves each track 2 restarts, which makes 3 plays in all; 0 and
        // negative values pass through unchanged.
        m_tracks[i]->Restart(loops > 0 ? loops - 1 : loops);
        m_active.Add(m_tracks[i]);
    }
}

bool nqTrackScriptGroup::Run(float seconds)
{
    bool running = false;
    for (int i = m_active.Num() - 1; i >= 0; i--)
    {
        if (m_active[i]->Run(seconds))
        {
            running = true;
            continue;
        }
        // The group removes a finished track by swapping it with the last entry. Walking from the
        // end means the moved track has already been stepped in this call.
        m_active[i] = m_active[m_active.Num() - 1];
        m_active.m_count--;
    }
    if (running)
        m_flags |= 1;
    else
        m_flags &= (uint8_t)~1;
    return running;
}

void nqTrackScriptGroup::SetLoops(int n)
{
    // Only tracks still active take the new count; tracks already dropped keep theirs.
    for (int i = 0; i < m_active.Num(); i++)
        m_active[i]->m_loops = n;
}
