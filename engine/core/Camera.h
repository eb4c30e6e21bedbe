// Cameras and key timing: nqTrackTime (key times and lookup), nqTrackControl
// (playback with loops), nqCameraTrack (camera keys), nqFrustum and nqCamera
// (orbit and first-person placement, view/projection matrices, world <->
// pixel conversion). A camera is a value type: copies carry every field.
// SetPerspective and SetOrtho push their projection into the render device.
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/core/Math.h"
#include "engine/core/Str.h"

class nqTrackTime
{
  public:
    int m_key = 0;          // current key index
    int m_next = 0;         // next key index
    float m_fraction = 0;   // between the two
    float m_keysPerSecond = 30.0f;
    nq::List<float> m_times; // ascending key times

    virtual ~nqTrackTime() = default;
    // Binary search for the interval holding `time`.
    virtual int FindKey(float time, float* fraction);
    // Uniform keys: index from time x keys per second.
    virtual int KeyAt(float time, float* fraction);
    virtual float FirstTime();
    virtual float LastTime();
    virtual void SetTime(float time);
    virtual void SetKeys(int index, int next, float fraction);
    // Copies the keys from the first at or after `from` to the first at or
    // after `to`, shifted to start at 0. False when nothing is in range.
    virtual bool ExtractRange(nqTrackTime* out, float from, float to);
    virtual void Copy(const nqTrackTime& other);
};

class nqTrackControl : public nqTrackTime
{
  public:
    enum : uint8_t { TRACK_PLAYING = 0x01, TRACK_REST_AT_START = 0x02 };

    uint8_t m_loopMode = 0; // 0 forever, 1 counted loops, other: once
    float m_time = 0, m_start = 0, m_end = 0;
    float m_speed = 1.0f;
    int m_loops = 0;
    uint8_t m_flags = 0;

    virtual void Advance(float seconds);
    virtual bool Start(float start, float end, int loops, float speed);
    virtual void Play(int loops);
    virtual void CopyControl(const nqTrackControl& other);
};

// One camera key; the engine keeps them but never interprets them.
struct defCameraKey
{
    NQVEC3 eye, target;
    float fov;
};

class nqCameraTrack : public nqTrackControl
{
  public:
    nq::List<defCameraKey> m_keys; // as many as key times

    virtual void ClearKeys();
    virtual void ResizeKeys(int n);
};

// Six planes (a, b, c, d): right, left, top, bottom, far, near. A point is
// inside when a*x + b*y + c*z + d > 0 for all six (planes not normalised).
class nqFrustum
{
  public:
    float m_planes[6][4] = {};

    virtual ~nqFrustum() = default;
    void Update(const NQMATRIX& m);
    bool ContainsPoint(const NQVEC3& p) const;
};

class nqCamera : public nqCameraTrack
{
  public:
    NQSTR m_text;
    nqFrustum m_frustum;
    float m_width2D = 0, m_height2D = 0;
    float m_fov = 45.0f, m_aspect = 1.0f, m_far = 5000.0f, m_near = 1.0f;
    float m_tanHalfFov = 0;
    NQMATRIX m_projection, m_projection2D, m_view;
    NQMATRIX m_billboard; // inverse view without translation
    bool m_viewProjValid = false;
    NQMATRIX m_invView, m_viewProj;
    float m_pitch = 0, m_yaw = 0, m_distance = 0; // degrees, degrees, units
    NQVEC3 m_eye = {0, 0, 0}, m_target = {0, 0, 0};
    NQVEC3 m_up = {0, 1, 0};

    ~nqCamera() override = default;

    void SetPerspective(float fovDegrees, float aspect, float zNear, float zFar);
    void SetOrtho(float width, float height, float zNear, float zFar);
    void UpdateOrbit();       // eye from target, pitch, yaw and distance
    void UpdateFirstPerson(); // target from eye, pitch and yaw
    void UpdateView();
    void UpdateFrustum();
    NQVEC3 WorldToScreen(const NQVEC3& p); // (pixel x, pixel y, depth)
    NQVEC3 ScreenToWorld(float x, float y, float depth);

  private:
    void Place(bool orbit);
    const NQMATRIX& ViewProj(); // view x projection, made valid on demand
};
