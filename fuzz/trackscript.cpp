// Arbitrary bytes as a track-script file: read into a manager that already
// holds a group, then every group played and stepped. Checks that bad input
// (unknown words, missing values, unbalanced braces, huge numbers, nested
// blocks) only adds groups and never changes the group read before. The
// script is an exact-size heap copy, so AddressSanitizer sees any over-read.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/Reader.h"
#include "engine/track/TrackScriptMgr.h"
#include "engine/track/TrackTarget.h"

namespace
{

const char kKnown[] = "TrackGroup\n{\nName Known\nTrack Win\n{\nMove 0 30 100 0 0\nSetAlpha 15 0.5\n"
                      "Color 0 60 RGBA(0,0,0,0)\n}\n}\n";

// A window that takes whatever the track sets.
class SinkTarget : public nqTrackTarget
{
  public:
    float sum = 0;
    void GetTrackState(defTrackState* s) const override { *s = defTrackState(); }
    void SetRectWH(float l, float t, float w, float h) override { sum += l + t + w + h; }
    void SetPos(float l, float t) override { sum += l + t; }
    void SetWidth(float w) override { sum += w; }
    void SetHeight(float h) override { sum += h; }
    void SetVisible(bool v) override { sum += v; }
    void SetImage(const char* name) override { sum += (float)strlen(name); }
    void SetAlpha(float a) override { sum += a; }
    void FlipW() override { sum += 1; }
    void FlipH() override { sum += 1; }
    void SetRotation(const NQVEC3& r) override { sum += r.x; }
    void SetScale(float x, float y) override { sum += x + y; }
    void SetColor(uint32_t c) override { sum += (float)(c & 0xFF); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    nqTrackScriptMgr mgr;
    {
        char known[sizeof(kKnown)];
        memcpy(known, kKnown, sizeof(kKnown));
        nqReader r(known, (int)sizeof(kKnown) - 1, "known.trk");
        LoadTracks(r, &mgr);
    }
    nqTrackScriptGroup* known = mgr.m_groups[0];

    char* bytes = new char[size ? size : 1];
    if (size) memcpy(bytes, data, size);
    {
        nqReader r(bytes, (int)size, "fuzz.trk");
        LoadTracks(r, &mgr);
    }
    delete[] bytes;

    // What was built before stays as it was.
    if (mgr.m_groups[0] != known || known->m_tracks.Num() != 1 ||
        known->m_tracks[0]->m_commands.Num() != 3 || strcmp(known->m_name.m_text, "Known") != 0)
        abort();

    // Play everything a little: loops from the input's first byte.
    SinkTarget target;
    int loops = size ? (int)(int8_t)data[0] % 4 : 1;
    for (int i = 0; i < mgr.m_groups.Num(); i++)
    {
        nqTrackScriptGroup* group = mgr.m_groups[i];
        for (int k = 0; k < group->m_tracks.Num(); k++)
            group->m_tracks[k]->Bind(&target);
        mgr.PlayGroup(group, loops);
    }
    for (int step = 0; step < 64 && mgr.Run(0.1f); step++)
        for (int i = 0; i < mgr.m_active.Num(); i++)
            for (int k = 0; k < mgr.m_active[i]->m_active.Num(); k++)
                mgr.m_active[i]->m_active[k]->Apply();
    volatile float sink = target.sum;
    (void)sink;
    return 0;
}
