// Key timing, camera placement and the frustum.
#include "engine/core/Camera.h"

#include <cmath>

#include "engine/render/RDevBase.h"

// May be null; SetPerspective and SetOrtho then build their matrices here instead.
extern nqRDevBase* g_device;

// ---- [SECTION] nqTrackTime ------------------------------------------------

int nqTrackTime::FindKey(float time, float* fraction)
{
    *fraction = 0;
    int n = m_times.Num();
    // With fewer than two keys, before the first key, or at or after the last, the result is an
    // end key with fraction 0.
    if (n < 2) return 0;
    if (time <= m_times[0]) return 0;
    if (time >= m_times[n - 1]) return n - 1;
    // For times {0, 1, 2, 4} and time 3, mid 1 gives lo 1 and mid 2 gives lo 2. The loop then
    // stops with hi 3, returning key 2 with fraction (3 - 2) / 2 = 0.5.
    int lo = 0, hi = n - 1; // invariant: t[lo] <= time < t[hi]
    while (hi - lo > 1)
    {
        int mid = (lo + hi) / 2;
        if (m_times[mid] <= time)
            lo = mid;
        else
            hi = mid;
    }
    // Equal neighbouring times make a zero span, and fraction 0 avoids dividing by it.
    float span = m_times[lo + 1] - m_times[lo];
    *fraction = span > 0 ? (time - m_times[lo]) / span : 0.0f;
    return lo;
}

int nqTrackTime::KeyAt(float time, float* fraction)
{
    *fraction = 0;
    int n = m_times.Num();
    if (n == 0) return 0;
    // This assumes evenly spaced keys. At 30 keys per second from time 0, time 0.51 gives a =
    // 15.3, so key 15 with fraction about 0.3.
    float a = (time - m_times[0]) * m_keysPerSecond;
    if (!(a < (float)n)) return n - 1; // also catches NaN
    int i = (int)a;
    if (i < 0) i = 0;
    *fraction = a - (float)i;
    return i;
}

float nqTrackTime::FirstTime()
{
    return m_times.Num() ? m_times[0] : 0.0f;
}

float nqTrackTime::LastTime()
{
    return m_times.Num() ? m_times[m_times.Num() - 1] : 0.0f;
}

void nqTrackTime::SetTime(float time)
{
    float fraction;
    int index = KeyAt(time, &fraction);
    // SetTime uses the uniform lookup, not the binary search. At the last key, next equals index,
    // so blending holds still.
    int next = index < m_times.Num() - 1 ? index + 1 : index;
    SetKeys(index, next, fraction);
}

void nqTrackTime::SetKeys(int index, int next, float fraction)
{
    m_key = index;
    m_next = next;
    m_fraction = fraction;
}

bool nqTrackTime::ExtractRange(nqTrackTime* out, float from, float to)
{
    int n = m_times.Num();
    int first = -1;
    for (int i = 0; i < n; i++)
        if (m_times[i] >= from)
        {
            first = i;
            break;
        }
    if (first < 0) return false;
    // Times {0, 1, 2, 3} with from 0.5 and to 2.5 select keys 1 to 3, so out gets times {0, 1, 2}.
    // With no key at or after `to`, the range runs to the last key. Only the times are written to
    // `out`.
    int last = n - 1;
    for (int i = first; i < n; i++)
        if (m_times[i] >= to)
        {
            last = i;
            break;
        }
    if (last < first) return false;
    out->m_times.Resize(last - first + 1);
    for (int i = first; i <= last; i++)
        out->m_times[i - first] = m_times[i] - m_times[first];
    return true;
}

void nqTrackTime::Copy(const nqTrackTime& other)
{
    m_key = other.m_key;
    m_next = other.m_next;
    m_fraction = other.m_fraction;
    m_keysPerSecond = other.m_keysPerSecond;
    m_times.Copy(other.m_times);
}

// ---- [SECTION] nqTrackControl ---------------------------------------------

void nqTrackControl::Advance(float seconds)
{
    // TRACK_PLAYING is not checked, so the time always moves by speed × seconds. In mode 0 an
    // overshoot wraps to m_start and the excess is dropped: with start 0 and end 2, time 1.9 plus
    // 0.2 gives 2.1, then 0.
    m_time += m_speed * seconds;
    if (m_loopMode == 0)
    {
        if (m_time > m_end) m_time = m_start;
    }
    else if (m_loopMode == 1)
    {
        if (m_time > m_end)
        {
            // Each pass beyond m_end uses one loop. On the last one the track stops and rests at
            // m_start or m_end, chosen by TRACK_REST_AT_START.
            m_loops--;
            if (m_loops <= 0)
            {
                m_flags &= ~TRACK_PLAYING;
                m_time = (m_flags & TRACK_REST_AT_START) ? m_start : m_end;
            }
            else
                m_time = m_start;
        }
    }
    else
        m_flags &= ~TRACK_PLAYING;
    SetTime(m_time);
}

bool nqTrackControl::Start(float start, float end, int loops, float speed)
{
    m_start = m_time = start;
    m_end = end;
    m_loops = loops;
    m_speed = speed;
    m_flags |= TRACK_PLAYING;
    // Positive loops select counted mode; any other value plays forever. The return value says
    // which.
    m_loopMode = loops > 0 ? 1 : 0;
    return loops > 0;
}

void nqTrackControl::Play(int loops)
{
    Start(FirstTime(), LastTime(), loops, 1.0f);
}

void nqTrackControl::CopyControl(const nqTrackControl& other)
{
    Copy(other);
    m_loopMode = other.m_loopMode;
    m_time = other.m_time;
    m_start = other.m_start;
    m_end = other.m_end;
    m_speed = other.m_speed;
    m_loops = other.m_loops;
    m_flags = other.m_flags;
}

// ---- [SECTION] nqCameraTrack ----------------------------------------------

void nqCameraTrack::ClearKeys()
{
    m_times.Free();
    m_keys.Free();
}

void nqCameraTrack::ResizeKeys(int n)
{
    m_times.Resize(n);
    m_keys.Resize(n);
}

// ---- [SECTION] nqFrustum --------------------------------------------------

void nqFrustum::Update(const NQMATRIX& M)
{
    const float* m = M.m;
    // Column k is (m[k], m[4+k], m[8+k], m[12+k]).
    const int cols[6] = {0, 0, 1, 1, 2, 2};
    const float signs[6] = {-1, 1, -1, 1, -1, 1};
    // Each plane is column 3 plus or minus one of columns 0 to 2. Plane 1 is column 3 + column 0,
    // which is the test w + x > 0 on a transformed point.
    for (int p = 0; p < 6; p++)
        for (int r = 0; r < 4; r++)
            m_planes[p][r] = m[4 * r + 3] + signs[p] * m[4 * r + cols[p]];
}

bool nqFrustum::ContainsPoint(const NQVEC3& p) const
{
    for (const auto& pl : m_planes)
        if (pl[0] * p.x + pl[1] * p.y + pl[2] * p.z + pl[3] <= 0) return false;
    return true;
}

// ---- [SECTION] nqCamera ---------------------------------------------------

void nqCamera::SetPerspective(float fovDegrees, float aspect, float zNear, float zFar)
{
    m_fov = fovDegrees;
    m_aspect = aspect;
    m_near = zNear;
    m_far = zFar;
    if (g_device)
    {
        g_device->SetPerspective(fovDegrees, aspect, zNear, zFar);
        // The device's matrix is read back, so the camera holds the same projection the device
        // uses.
        m_projection = g_device->GetProjection();
    }
    else
        m_projection = Perspective(fovDegrees * 0.017453292f, aspect, zNear, zFar);
    // This is the tangent of half the field of view in radians: 90 degrees gives 1. ScreenToWorld
    // scales by it.
    m_tanHalfFov = tanf(fovDegrees * 0.008726646f);
    m_viewProjValid = false;
}

void nqCamera::SetOrtho(float width, float height, float zNear, float zFar)
{
    m_width2D = width;
    m_height2D = height;
    if (g_device)
    {
        g_device->SetOrtho2D(width, height, zNear, zFar);
        m_projection2D = g_device->GetProjection();
    }
    else
        m_projection2D = Ortho(0, width, height, 0, zNear, zFar);
}

void nqCamera::UpdateOrbit()
{
    Place(true);
}

void nqCamera::UpdateFirstPerson()
{
    Place(false);
}

// Orbit: the eye sits at target + d, looking back along it. First person:
// the target sits at eye + d. Pitch is wrapped; up.y flips past the poles.
void nqCamera::Place(bool orbit)
{
    NQVEC3 angles = {m_pitch, m_yaw, m_distance};
    NQVEC3 d;
    m_up.y = (float)SphericalDir(angles, d);
    m_pitch = angles.x;
    if (orbit)
        m_eye = m_target + d;
    else
        m_target = m_eye + d;
    // UpdateView invalidates the cached view-projection, and UpdateFrustum rebuilds it, so the
    // frustum must come last.
    m_view = LookAt(m_eye, m_target, m_up);
    UpdateView();
    UpdateFrustum();
}

void nqCamera::UpdateView()
{
    m_invView = Inverse(m_view);
    m_billboard = m_invView;
    m_billboard.m[12] = m_billboard.m[13] = m_billboard.m[14] = 0;
    m_viewProjValid = false;
}

const NQMATRIX& nqCamera::ViewProj()
{
    // Any code that changes m_view or m_projection must clear m_viewProjValid, or this returns an
    // outdated product.
    if (!m_viewProjValid)
    {
        m_viewProj = Multiply(m_view, m_projection);
        m_viewProjValid = true;
    }
    return m_viewProj;
}

void nqCamera::UpdateFrustum()
{
    m_frustum.Update(ViewProj());
}

NQVEC3 nqCamera::WorldToScreen(const NQVEC3& p)
{
    NQVEC3 q = TransformCoord(p, ViewProj());
    // Maps -1..1 to pixels with y flipped. At 800 pixels wide, x 0 maps to 400, and y 1 maps to
    // row 0.
    return {(q.x + 1.0f) * m_width2D * 0.5f, (1.0f - q.y) * m_height2D * 0.5f, q.z};
}

NQVEC3 nqCamera::ScreenToWorld(float x, float y, float depth)
{
    float t = m_tanHalfFov;
    // Builds a view-space point at `depth` on the ray through the pixel, with the camera looking
    // down -z. The centre pixel gives (0, 0, -depth). The ratio comes from m_aspect, not from the
    // 2D size.
    NQVEC3 v = {(2.0f * x / m_width2D - 1.0f) * m_aspect * t * depth,
                (1.0f - 2.0f * y / m_height2D) * t * depth, -depth};
    return TransformCoord(v, m_invView);
}
