// Track scripts: the track block reader and one step of a track.
// Bad input never stops the reader: unknown words are skipped, missing
// numbers read as 0 and the line is reported as "%s Line %d Error!".
#include "engine/track/TrackScript.h"

#include <cstring>
#include <strings.h>

#include "engine/core/Log.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/track/TrackTarget.h"

// ---- [SECTION] reading ---------------------------------------------------

namespace
{

struct defWord
{
    const char* word;
    uint32_t type;
};

const defWord s_words[] = {
    {"SetPos", NQ_TRACK_SETPOS},       {"SetRect", NQ_TRACK_SETRECT},
    {"SetWidth", NQ_TRACK_SETWIDTH},   {"SetHeight", NQ_TRACK_SETHEIGHT},
    {"Move", NQ_TRACK_MOVE},           {"MoveLerp", NQ_TRACK_MOVELERP},
    {"SetScale", NQ_TRACK_SETSCALE},   {"Scale", NQ_TRACK_SCALE},
    {"ScaleLerp", NQ_TRACK_SCALELERP}, {"Image", NQ_TRACK_IMAGE},
    {"SetAlpha", NQ_TRACK_SETALPHA},   {"Alpha", NQ_TRACK_ALPHA},
    {"AlphaLerp", NQ_TRACK_ALPHALERP}, {"Hide", NQ_TRACK_HIDE},
    {"Show", NQ_TRACK_SHOW},           {"FlipW", NQ_TRACK_FLIPW},
    {"FlipH", NQ_TRACK_FLIPH},         {"SetRotate", NQ_TRACK_SETROTATE},
    {"Rotate", NQ_TRACK_ROTATE},       {"RotateLerp", NQ_TRACK_ROTATELERP},
    {"SetColor", NQ_TRACK_SETCOLOR},   {"Color", NQ_TRACK_COLOR},
    {"ColorLerp", NQ_TRACK_COLORLERP},
};

float Number(nqReader& r)
{
    return ParseFloat(r.NextWord());
}

float Time(nqReader& r)
{
    return ParseFloat(r.NextWord()) * NQ_TRACK_FRAME;
}

NQVEC3 Vector(nqReader& r)
{
    NQVEC3 v;
    v.x = Number(r);
    v.y = Number(r);
    v.z = Number(r);
    return v;
}

NQCOLOR Colour(nqReader& r)
{
    uint32_t c = ParseColor(r.NextWord());
    const float k = 1.0f / 255.0f;
    return NQCOLOR((c & 0xFF) * k, ((c >> 8) & 0xFF) * k, ((c >> 16) & 0xFF) * k, (c >> 24) * k);
}

void CopyName(char* out, const char* name)
{
    size_t n = name ? strlen(name) : 0;
    if (n > 259) n = 259;
    if (n) memcpy(out, name, n);
    out[n] = 0;
}

// After each line: a missing number was reported by the parsers.
void CheckLine(nqReader& r)
{
    if (!nqParseError) return;
    nqLog(NQ_LOG_ERROR, "%s Line %d Error!", r.Name() ? r.Name() : "", r.Line());
    nqParseError = false;
}

} // namespace

bool nqTrackScript::ReadCommand(const char* word, nqReader& r)
{
    uint32_t type = 0;
    for (const defWord& w : s_words)
        if (strcasecmp(word, w.word) == 0) type = w.type;
    if (!type) return false;

    defCommand c;
    c.type = type;
    switch (type)
    {
    case NQ_TRACK_SETPOS: // SetPos t x y z
    case NQ_TRACK_SETSCALE: // SetScale t x y z
    case NQ_TRACK_SETROTATE: // SetRotate t x y z
    {
        c.start = c.end = Time(r);
        NQVEC3 v = Vector(r);
        (type == NQ_TRACK_SETPOS ? c.position : type == NQ_TRACK_SETSCALE ? c.scale : c.rotation) = v;
        break;
    }
    case NQ_TRACK_MOVE: // Move t1 t2 x y z
    case NQ_TRACK_SCALE: // Scale t1 t2 x y z
    case NQ_TRACK_ROTATE: // Rotate t1 t2 x y z
    {
        c.start = Time(r);
        c.end = Time(r);
        NQVEC3 v = Vector(r);
        (type == NQ_TRACK_MOVE ? c.position : type == NQ_TRACK_SCALE ? c.scale : c.rotation) = v;
        break;
    }
    case NQ_TRACK_SETRECT: // SetRect t x y w h
        c.start = c.end = Time(r);
        c.position.x = Number(r);
        c.position.y = Number(r);
        c.width = Number(r);
        c.height = Number(r);
        break;
    case NQ_TRACK_SETWIDTH: // SetWidth t w  (ends at 0: done in its first step)
        c.start = Time(r);
        c.width = Number(r);
        break;
    case NQ_TRACK_SETHEIGHT: // SetHeight t h
        c.start = Time(r);
        c.height = Number(r);
        break;
    case NQ_TRACK_MOVELERP: // MoveLerp t1 t2 x y r
    case NQ_TRACK_SCALELERP: // ScaleLerp t1 t2 x y r
    {
        c.start = Time(r);
        c.end = Time(r);
        NQVEC3 v;
        v.x = Number(r);
        v.y = Number(r);
        (type == NQ_TRACK_MOVELERP ? c.position : c.scale) = v;
        c.rate = Number(r);
        break;
    }
    case NQ_TRACK_ROTATELERP: // RotateLerp t1 t2 x r
        c.start = Time(r);
        c.end = Time(r);
        c.rotation.x = Number(r);
        c.rate = Number(r);
        break;
    case NQ_TRACK_IMAGE: // Image t name
        c.start = c.end = Time(r);
        CopyName(c.image, r.NextWord());
        break;
    case NQ_TRACK_SETALPHA: // SetAlpha t a
        c.start = c.end = Time(r);
        c.value = Number(r);
        break;
    case NQ_TRACK_ALPHA: // Alpha t1 t2 a
        c.start = Time(r);
        c.end = Time(r);
        c.value = Number(r);
        break;
    case NQ_TRACK_ALPHALERP: // AlphaLerp t1 t2 a r
        c.start = Time(r);
        c.end = Time(r);
        c.value = Number(r);
        c.rate = Number(r);
        break;
    case NQ_TRACK_HIDE: // Hide t
    case NQ_TRACK_SHOW: // Show t
    case NQ_TRACK_FLIPW: // FlipW t
    case NQ_TRACK_FLIPH: // FlipH t
        c.start = c.end = Time(r);
        break;
    case NQ_TRACK_SETCOLOR: // SetColor t colour
        c.start = c.end = Time(r);
        c.colour = Colour(r);
        break;
    case NQ_TRACK_COLOR: // Color t1 t2 colour
        c.start = Time(r);
        c.end = Time(r);
        c.colour = Colour(r);
        break;
    case NQ_TRACK_COLORLERP: // ColorLerp t1 t2 colour r
        c.start = Time(r);
        c.end = Time(r);
        c.colour = Colour(r);
        c.rate = Number(r);
        break;
    }
    m_commands.Add(c);
    return true;
}

void nqTrackScript::Read(nqReader& r)
{
    while (const char* word = r.NextCommand())
    {
        if (strcmp(word, "}") == 0)
        {
            Finish();
            return;
        }
        if (strcasecmp(word, "Name") == 0) // Name name
            m_name.Set(r.NextWord());
        else if (strcasecmp(word, "Object") == 0) // Object window-name
            m_target.Set(r.NextWord());
        else
            ReadCommand(word, r); // anything else, "{" included, is skipped
        CheckLine(r);
    }
    // A block cut off by the end of the input is finished all the same: an
    // unfinished track has no durations to interpolate with.
    Finish();
}

void nqTrackScript::Finish()
{
    m_endTime = 0;
    for (defCommand& c : m_commands)
    {
        c.duration = c.end - c.start;
        if (c.end > m_endTime) m_endTime = c.end;
    }
    m_time = 0;
    m_image[0] = 0;
    m_active.Free();
    m_active.Reserve(m_commands.Num());
}

// ---- [SECTION] stepping ----------------------------------------------------

void nqTrackScript::Restart(int loops)
{
    m_time = 0;
    m_loops = loops;
    m_active.Resize(0);
    if (m_active.m_capacity < m_commands.Num()) m_active.Reserve(m_commands.Num());
    // Last command first: the walk from the end of the list meets the first
    // command of the file first.
    for (int i = m_commands.Num() - 1; i >= 0; i--)
    {
        m_commands[i].state = 0;
        m_active.Add(&m_commands[i]);
    }
}

namespace
{

// Interpolation towards target from the start values captured at the
// command's first step; exactly the target once the end time is reached.
float Lerp(float start, float target, float t)
{
    return start + (target - start) * t;
}

} // namespace

void nqTrackScript::Execute(defCommand& c, float seconds)
{
    float* s = c.startValues;
    const bool first = !(c.state & 1);
    c.state |= 1;
    // Share of the way from start to end; 1 from the step that reaches the end.
    const float t = c.end > m_time && c.duration > 0 ? (m_time - c.start) / c.duration : 1.0f;
    const float k = c.rate * seconds;
    switch (c.type)
    {
    case NQ_TRACK_SETPOS:
        m_position = c.position;
        m_changes |= NQ_TRACK_CH_POS;
        break;
    case NQ_TRACK_SETSCALE:
        m_scale = c.scale;
        m_changes |= NQ_TRACK_CH_SCALE;
        break;
    case NQ_TRACK_SETROTATE:
        m_rotation = c.rotation;
        m_changes |= NQ_TRACK_CH_ROTATE;
        break;
    case NQ_TRACK_SETRECT:
        m_position = NQVEC3(c.position.x, c.position.y, 0);
        m_width = c.width;
        m_height = c.height;
        m_changes |= NQ_TRACK_CH_POS | NQ_TRACK_CH_SIZE;
        break;
    case NQ_TRACK_SETWIDTH:
        m_width = c.width;
        m_changes |= NQ_TRACK_CH_SIZE;
        break;
    case NQ_TRACK_SETHEIGHT:
        m_height = c.height;
        m_changes |= NQ_TRACK_CH_SIZE;
        break;
    case NQ_TRACK_MOVE:
    case NQ_TRACK_SCALE:
    case NQ_TRACK_ROTATE:
    {
        NQVEC3& v = c.type == NQ_TRACK_MOVE ? m_position : c.type == NQ_TRACK_SCALE ? m_scale : m_rotation;
        const NQVEC3& target = c.type == NQ_TRACK_MOVE ? c.position : c.type == NQ_TRACK_SCALE ? c.scale : c.rotation;
        if (first)
        {
            s[0] = v.x;
            s[1] = v.y;
            s[2] = v.z;
        }
        v = NQVEC3(Lerp(s[0], target.x, t), Lerp(s[1], target.y, t), Lerp(s[2], target.z, t));
        m_changes |= c.type == NQ_TRACK_MOVE ? NQ_TRACK_CH_POS : c.type == NQ_TRACK_SCALE ? NQ_TRACK_CH_SCALE : NQ_TRACK_CH_ROTATE;
        break;
    }
    case NQ_TRACK_MOVELERP:
        m_position += (NQVEC3(c.position.x, c.position.y, 0) - m_position) * k;
        m_changes |= NQ_TRACK_CH_POS;
        break;
    case NQ_TRACK_SCALELERP:
        m_scale += (NQVEC3(c.scale.x, c.scale.y, 0) - m_scale) * k;
        m_changes |= NQ_TRACK_CH_SCALE;
        break;
    case NQ_TRACK_ROTATELERP:
        m_rotation.x += (c.rotation.x - m_rotation.x) * k;
        m_changes |= NQ_TRACK_CH_ROTATE;
        break;
    case NQ_TRACK_IMAGE:
        memcpy(m_image, c.image, sizeof(m_image));
        m_changes |= NQ_TRACK_CH_IMAGE;
        break;
    case NQ_TRACK_SETALPHA:
        m_alpha = c.value;
        m_changes |= NQ_TRACK_CH_ALPHA;
        break;
    case NQ_TRACK_ALPHA:
        if (first) s[0] = m_alpha;
        m_alpha = Lerp(s[0], c.value, t);
        m_changes |= NQ_TRACK_CH_ALPHA;
        break;
    case NQ_TRACK_ALPHALERP:
        m_alpha += (c.value - m_alpha) * k;
        m_changes |= NQ_TRACK_CH_ALPHA;
        break;
    case NQ_TRACK_HIDE:
        m_changes |= NQ_TRACK_CH_HIDE;
        break;
    case NQ_TRACK_SHOW:
        m_changes |= NQ_TRACK_CH_SHOW;
        break;
    case NQ_TRACK_FLIPW:
        m_changes2 |= NQ_TRACK_CH2_FLIPW;
        break;
    case NQ_TRACK_FLIPH:
        m_changes2 |= NQ_TRACK_CH2_FLIPH;
        break;
    case NQ_TRACK_SETCOLOR:
        m_colour = c.colour;
        m_changes2 |= NQ_TRACK_CH2_COLOR;
        break;
    case NQ_TRACK_COLOR:
        if (first)
        {
            s[0] = m_colour.r;
            s[1] = m_colour.g;
            s[2] = m_colour.b;
            s[3] = m_colour.a;
        }
        m_colour.r = Lerp(s[0], c.colour.r, t);
        m_colour.g = Lerp(s[1], c.colour.g, t);
        m_colour.b = Lerp(s[2], c.colour.b, t);
        // Alpha holds its start value and jumps to the target at the end.
        m_colour.a = t >= 1.0f ? c.colour.a : s[3];
        m_changes2 |= NQ_TRACK_CH2_COLOR;
        break;
    case NQ_TRACK_COLORLERP:
        m_colour.r += (c.colour.r - m_colour.r) * k;
        m_colour.g += (c.colour.g - m_colour.g) * k;
        m_colour.b += (c.colour.b - m_colour.b) * k;
        m_changes2 |= NQ_TRACK_CH2_COLOR;
        break;
    }
}

bool nqTrackScript::Run(float seconds)
{
    for (int i = m_active.Num() - 1; i >= 0; i--)
    {
        defCommand* c = m_active[i];
        if (c->start > m_time) continue;
        Execute(*c, seconds);
        if (c->end < m_time)
        {
            // The last one has been walked already: it may take this place.
            m_active[i] = m_active[m_active.Num() - 1];
            m_active.m_count--;
        }
    }
    m_time += seconds;
    if (m_time > m_endTime && m_active.Num() == 0)
    {
        if (m_loops > 0)
        {
            Restart(m_loops - 1);
            return true;
        }
        if (m_loops < 0)
        {
            Restart(m_loops);
            return true;
        }
        return !HasNoChanges();
    }
    return true;
}

void nqTrackScript::ClearChanges()
{
    m_changes = 0;
    m_changes2 = 0;
}

bool nqTrackScript::HasNoChanges()
{
    return m_changes == 0 && m_changes2 == 0;
}

// ---- [SECTION] the bound window ---------------------------------------------

void nqTrackScript::Bind(nqTrackTarget* window)
{
    m_window = window;
    if (!window) return;
    defTrackState state;
    window->GetTrackState(&state);
    m_position = NQVEC3(state.left, state.top, 0);
    m_width = state.width;
    m_height = state.height;
    m_alpha = state.alpha;
    m_rotation = state.rotation;
    m_scale = NQVEC3(state.scaleX, state.scaleY, m_scale.z);
    const float k = 1.0f / 255.0f;
    uint32_t c = state.colour;
    m_colour = NQCOLOR((c & 0xFF) * k, ((c >> 8) & 0xFF) * k, ((c >> 16) & 0xFF) * k, (c >> 24) * k);
}

namespace
{

uint32_t Channel(float f)
{
    // Truncated, and kept to one byte for values outside 0-1.
    float v = f * 255.0f;
    if (!(v > 0)) return 0;
    if (v > 255) return 255;
    return (uint32_t)v;
}

} // namespace

void nqTrackScript::Apply()
{
    nqTrackTarget* w = m_window;
    if (w)
    {
        const bool pos = m_changes & NQ_TRACK_CH_POS, size = m_changes & NQ_TRACK_CH_SIZE;
        if (pos && size)
            w->SetRectWH(m_position.x, m_position.y, m_width, m_height);
        else if (pos)
            w->SetPos(m_position.x, m_position.y);
        else if (size)
        {
            w->SetWidth(m_width);
            w->SetHeight(m_height);
        }
        if (m_changes & NQ_TRACK_CH_HIDE)
            w->SetVisible(false);
        else if (m_changes & NQ_TRACK_CH_SHOW)
            w->SetVisible(true);
        if (m_changes & NQ_TRACK_CH_IMAGE) w->SetImage(m_image);
        if (m_changes & NQ_TRACK_CH_ALPHA) w->SetAlpha(m_alpha);
        if (m_changes2 & NQ_TRACK_CH2_FLIPW) w->FlipW();
        if (m_changes2 & NQ_TRACK_CH2_FLIPH) w->FlipH();
        if (m_changes & NQ_TRACK_CH_ROTATE) w->SetRotation(m_rotation);
        if (m_changes & NQ_TRACK_CH_SCALE) w->SetScale(m_scale.x, m_scale.y);
        if (m_changes2 & NQ_TRACK_CH2_COLOR)
            w->SetColor(Channel(m_colour.r) | Channel(m_colour.g) << 8 | Channel(m_colour.b) << 16 |
                        Channel(m_colour.a) << 24);
    }
    ClearChanges();
}
