// nqGizmos: handle building, ray picking, move / rotate / scale drags and the
// 2-D overlay. Depends on the camera for projection and the picking ray, on
// g_inputState for the pointer and on g_device for drawing (skipped when
// there is none). Handles follow the world axes; the hit threshold grows with
// the eye distance so that picking feels the same at every zoom.
//
// [SECTION] helpers  [SECTION] frame  [SECTION] handles  [SECTION] picking
// [SECTION] move  [SECTION] rotate  [SECTION] scale  [SECTION] overlay
#include "engine/ui/Gizmo.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/app/IFace.h"
#include "engine/app/Input.h"
#include "engine/render/RDevBase.h"

// ---- [SECTION] helpers -------------------------------------------------------

namespace
{
const float k_parallelDet = 0.00001f;    // closest-point solve gives up below this
const float k_parallelPlane = 0.0000001f; // ray-plane intersection gives up below this
const float k_hitRatio = 0.001f;          // squared distance / eye distance for a hit
const int k_ringSteps = 24;               // 15 degree ring segments
const float k_ringStep = 0.2617994f;

NQVEC3 Row(const NQMATRIX& m, int r) { return NQVEC3(m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]); }

void SetTranslation(NQMATRIX& m, const NQVEC3& t)
{
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
}

// Pixel positions come from projections that can be infinite for points in
// the eye plane; converting those to int would be undefined.
int ToPixel(float v)
{
    if (!(v > -1e9f && v < 1e9f)) return -1000000000;
    return (int)v;
}

void DrawSegment(const NQVEC3& a, const NQVEC3& b)
{
    NQVEC3 points[2] = {a, b};
    g_device->DrawLineStripWidth(points, 2, 0, 1.0f);
}

void DrawLabel(float x, float y, const char* text)
{
    // A device without its default font would index past the font list.
    if (g_device->GetFont(0)) g_device->DrawText(0, (float)ToPixel(x), (float)ToPixel(y), text);
}
} // namespace

void ArrowLines(const NQVEC3& p, const NQVEC3& v, float s, NQVEC3 out[10])
{
    NQVEC3 e = p + v;
    NQVEC3 d = Normalize(v);
    NQVEC3 b = e - d * s;
    NQVEC3 k = std::fabs(d.x * d.z) < 0.0001f ? NQVEC3(1, 0, 0) : NQVEC3(0, 1, 0);
    NQVEC3 c = Cross(k, d);
    // An arrow along x would have a zero cross product with (1, 0, 0) and
    // lose its head; take the other helper axis then.
    if (LengthSq(c) < 1e-12f) c = Cross(NQVEC3(0, 1, 0), d);
    NQVEC3 a1 = Normalize(c);
    NQVEC3 a2 = Normalize(Cross(a1, d));
    out[0] = p;
    out[1] = e;
    out[2] = b + a1 * s;
    out[4] = b - a1 * s;
    out[6] = b + a2 * s;
    out[8] = b - a2 * s;
    out[3] = out[5] = out[7] = out[9] = e;
}

void DrawArrow(const NQVEC3& p, const NQVEC3& v, float s)
{
    if (!g_device) return;
    NQVEC3 lines[10];
    ArrowLines(p, v, s, lines);
    for (int i = 0; i < 10; i += 2)
        g_device->DrawLineStripWidth(&lines[i], 2, 0, 1.0f);
}

nqGizmos::~nqGizmos()
{
    m_segs.Free();
    m_rects.Free();
    m_texts.Free();
}

void nqGizmos::MakeColours()
{
    // Without a device the colours are packed the way the device packs them
    // (red in the lowest byte), so that headless runs see the same values.
    auto make = [](int r, int g, int b) -> uint32_t {
        if (g_device) return g_device->MakeColor(r, g, b, 255);
        return (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)b << 16) | (255u << 24);
    };
    m_red = make(255, 0, 0);
    m_green = make(0, 255, 0);
    m_blue = make(0, 0, 255);
    m_highlight = make(255, 255, 0);
    m_normal = make(150, 150, 150);
    m_dragColour = make(0, 155, 155);
    m_marker = make(0, 255, 255);
    m_selectedMode = make(0, 200, 0);
}

void nqGizmos::AddSeg(const NQVEC3& a, const NQVEC3& b, uint32_t colour, uint32_t flags)
{
    defSeg seg;
    seg.start = a;
    seg.end = b;
    seg.dir = b - a;
    seg.colour = colour;
    seg.flags = flags;
    m_segs.Add(seg);
}

void nqGizmos::AddRect(const NQVEC3& world, float half, uint32_t colour)
{
    NQVEC3 q = m_camera.WorldToScreen(world);
    defRect r;
    r.x = q.x;
    r.y = q.y;
    r.depth = q.z;
    r.left = q.x - half;
    r.top = q.y - half;
    r.right = q.x + half;
    r.bottom = q.y + half;
    r.colour = colour;
    m_rects.Add(r);
}

void nqGizmos::AddText(const NQVEC3& world, uint32_t colour, const char* text)
{
    NQVEC3 q = m_camera.WorldToScreen(world);
    defText t;
    t.x = q.x;
    t.y = q.y;
    t.depth = q.z;
    t.colour = colour;
    std::strncpy(t.text, text, sizeof(t.text) - 1);
    t.text[sizeof(t.text) - 1] = 0;
    m_texts.Add(t);
}

void nqGizmos::Changed()
{
    if (m_changeOwner && m_onChange) m_onChange(m_changeOwner, this);
}

void nqGizmos::Ended()
{
    if (m_endOwner && m_onEnd) m_onEnd(m_endOwner, this);
}

void nqGizmos::SetTransform(const NQMATRIX& m)
{
    m_start = m;
    m_result = m;
    m_centre = NQVEC3(m.m[12], m.m[13], m.m[14]);
}

// ---- [SECTION] frame ---------------------------------------------------------

void nqGizmos::UpdateRay()
{
    const nqInputState& in = g_inputState;
    m_rayOrigin = m_camera.m_eye;
    m_rayDir = Normalize(m_camera.ScreenToWorld((float)in.mouseX, (float)in.mouseY, 1.0f) - m_rayOrigin);
    if (!IsDragging()) m_refDistance = Length(m_centre - m_camera.m_eye);

    float len = HandleLength();
    m_screenAnchor[0] = m_screenAnchor[1] = m_screenAnchor[2] = FLT_MAX;
    for (int i = 0; i < 3; i++)
    {
        NQVEC3 q = m_camera.WorldToScreen(m_centre + Row(m_frame, i) * len);
        for (int c = 0; c < 3; c++)
            if (q[c] < m_screenAnchor[c]) m_screenAnchor[c] = q[c];
    }
}

void nqGizmos::UpdateAndDraw3D()
{
    Update3D();
    Draw3D();
}

void nqGizmos::Update3D()
{
    if (m_red == 0) MakeColours();
    if (m_camera.m_frustum.ContainsPoint(m_centre))
        m_flags |= FLAG_VISIBLE;
    else
        m_flags &= (uint8_t)~FLAG_VISIBLE;
    UpdateRay();

    m_segs.m_count = 0; // keep the arrays: this runs every frame
    m_rects.m_count = 0;
    m_texts.m_count = 0;
    switch (m_mode)
    {
    case MODE_MOVE:
        BuildMoveHandles();
        if (IsDragging()) DragMove();
        else PickMove();
        break;
    case MODE_ROTATE:
        BuildRotateHandles();
        if (IsDragging()) DragRotate();
        else PickRotate();
        break;
    case MODE_SCALE:
        BuildScaleHandles();
        if (IsDragging()) DragScale();
        else PickScale();
        break;
    default:
        break;
    }
}

void nqGizmos::Draw3D()
{
    if (!g_device) return;
    g_device->SetTexture(0, 0);
    if (IsDragging())
    {
        g_device->SetColor(m_dragColour);
        DrawArrow(m_dragStartCentre, m_centre - m_dragStartCentre, 0.5f);
    }
    // Handles are drawn even when the centre is out of view: parts of them
    // may still be on screen.
    for (const defSeg& seg : m_segs)
    {
        g_device->SetColor(seg.colour);
        DrawSegment(seg.start, seg.end);
    }
}

// ---- [SECTION] handles -------------------------------------------------------

void nqGizmos::BuildMoveHandles()
{
    const NQVEC3& o = m_centre;
    float len = HandleLength();
    NQVEC3 axis[3] = {Row(m_frame, 0), Row(m_frame, 1), Row(m_frame, 2)};
    uint32_t colour[3] = {m_red, m_green, m_blue};
    for (int i = 0; i < 3; i++)
    {
        NQVEC3 end = o + axis[i] * len;
        AddSeg(o, end, colour[i], SEG_PICKABLE);
        AddText(end, colour[i], i == 0 ? "x" : i == 1 ? "y" : "z");
    }
    // Plane squares: 3 and 6 outline x-y, 4 and 7 y-z, 5 and 8 x-z.
    NQVEC3 p0 = o + axis[0] * (0.4f * len);
    NQVEC3 p1 = o + axis[1] * (0.4f * len);
    NQVEC3 p2 = o + axis[2] * (0.4f * len);
    NQVEC3 q01 = p0 + p1 - o, q12 = p1 + p2 - o, q02 = p0 + p2 - o;
    AddSeg(p0, q01, m_normal, SEG_PICKABLE);
    AddSeg(p1, q12, m_normal, SEG_PICKABLE);
    AddSeg(p2, q02, m_normal, SEG_PICKABLE);
    AddSeg(p1, q01, m_normal, SEG_PICKABLE);
    AddSeg(p2, q12, m_normal, SEG_PICKABLE);
    AddSeg(p0, q02, m_normal, SEG_PICKABLE);
    AddRect(o, 5.0f, m_normal);
}

void nqGizmos::BuildRotateHandles()
{
    const NQVEC3& o = m_centre;
    float len = HandleLength();
    NQVEC3 x = Row(m_frame, 0), y = Row(m_frame, 1), z = Row(m_frame, 2);
    NQVEC3 xr = x * (0.8f * len), yr = y * (0.8f * len), zr = z * (0.8f * len);
    NQVEC3 ur = Row(m_camera.m_billboard, 1) * (0.9f * len);
    NQVEC3 rr = Row(m_camera.m_billboard, 0) * (0.9f * len);

    // Segment 4k + ring runs from step k to step k + 1 of that ring.
    NQVEC3 ring[4][k_ringSteps];
    for (int k = 0; k < k_ringSteps; k++)
    {
        float s = std::sin(k * k_ringStep), c = std::cos(k * k_ringStep);
        ring[0][k] = o + yr * s + zr * c;
        ring[1][k] = o + zr * s + xr * c;
        ring[2][k] = o + xr * s + yr * c;
        ring[3][k] = o + ur * c + rr * s;
    }
    uint32_t colour[4] = {m_red, m_green, m_blue, m_normal};
    for (int k = 0; k < k_ringSteps; k++)
        for (int r = 0; r < 4; r++)
            AddSeg(ring[r][k], ring[r][(k + 1) % k_ringSteps], colour[r], SEG_PICKABLE);

    NQVEC3 axis[3] = {x, y, z};
    for (int i = 0; i < 3; i++)
    {
        NQVEC3 end = o + axis[i] * (0.32f * len);
        AddSeg(o, end, colour[i], 0);
        AddText(end, colour[i], i == 0 ? "x" : i == 1 ? "y" : "z");
    }
    AddRect(o, 5.0f, m_normal);
}

void nqGizmos::BuildScaleHandles()
{
    const NQVEC3& o = m_centre;
    float len = HandleLength();
    uint32_t colour[3] = {m_red, m_green, m_blue};
    NQVEC3 mid[3];
    for (int i = 0; i < 3; i++)
    {
        // A collapsed factor still leaves a handle to grab.
        float f = m_scale[i] > 0.1f ? m_scale[i] : 0.1f;
        NQVEC3 axis = Row(m_frame, i);
        NQVEC3 end = o + axis * (f * len);
        AddSeg(o, end, colour[i], SEG_PICKABLE);
        AddText(end, colour[i], i == 0 ? "x" : i == 1 ? "y" : "z");
        mid[i] = o + axis * (0.5f * f * len);
    }
    AddSeg(mid[0], mid[1], m_normal, SEG_PICKABLE);
    AddSeg(mid[1], mid[2], m_normal, SEG_PICKABLE);
    AddSeg(mid[2], mid[0], m_normal, SEG_PICKABLE);
    AddRect(o, 5.0f, m_normal);
}

// ---- [SECTION] picking -------------------------------------------------------

bool nqGizmos::PointerOnRect(const defRect& r) const
{
    float x = (float)g_inputState.mouseX, y = (float)g_inputState.mouseY, e = m_pickPixels;
    return x >= r.left - e && x <= r.right + e && y >= r.top - e && y <= r.bottom + e;
}

float nqGizmos::RaySegmentDistSq(const defSeg& seg, float* param) const
{
    const NQVEC3& e = seg.dir;
    const NQVEC3& d = m_rayDir;
    NQVEC3 w0 = seg.start - m_rayOrigin;
    float a = Dot(e, e), b = Dot(e, d), c = Dot(d, d), de = Dot(e, w0), dd = Dot(d, w0);
    float det = a * c - b * b;
    float s = std::fabs(det) < k_parallelDet ? 0.0f : (b * dd - c * de) / det;
    if (s < 0) s = 0;
    if (s > 1) s = 1;
    NQVEC3 p = seg.start + e * s;
    float t = c > 0 ? Dot(d, p - m_rayOrigin) / c : 0.0f;
    if (param) *param = s;
    return LengthSq(p - (m_rayOrigin + d * t));
}

float nqGizmos::RayLineParam(const NQVEC3& a, const NQVEC3& e) const
{
    const NQVEC3& d = m_rayDir;
    NQVEC3 w0 = a - m_rayOrigin;
    float ee = Dot(e, e), b = Dot(e, d), c = Dot(d, d), de = Dot(e, w0), dd = Dot(d, w0);
    float det = ee * c - b * b;
    if (std::fabs(det) >= k_parallelDet) return (b * dd - c * de) / det;
    // Nearly parallel: the point of the line nearest the ray's origin.
    return ee > 0 ? -de / ee : 0.0f;
}

bool nqGizmos::RayPlane(const NQVEC3& n, NQVEC3* hit) const
{
    float den = Dot(n, m_rayDir);
    if (std::fabs(den) < k_parallelPlane) return false;
    float t = Dot(n, m_centre - m_rayOrigin) / den;
    *hit = m_rayOrigin + m_rayDir * t;
    return true;
}

int nqGizmos::PickSegment(float* param)
{
    int best = -1;
    float bestDist = FLT_MAX, bestParam = 0;
    for (int i = 0; i < m_segs.Num(); i++)
    {
        if (!(m_segs[i].flags & SEG_PICKABLE)) continue;
        float s;
        float dist = RaySegmentDistSq(m_segs[i], &s);
        if (dist < bestDist) // strict: the first of equals wins
        {
            best = i;
            bestDist = dist;
            bestParam = s;
        }
    }
    // Written as a product so that a centre at the eye (distance 0) gives
    // no hit instead of a division by zero.
    // m_pickPixels as a distance at the gizmo's centre.
    float reach = m_camera.m_height2D > 0
                      ? m_pickPixels * 2.0f * m_refDistance * m_camera.m_tanHalfFov / m_camera.m_height2D
                      : 0.0f;
    if (best < 0 || !(bestDist < k_hitRatio * m_refDistance || bestDist < reach * reach)) return -1;
    m_segs[best].colour = m_highlight;
    *param = bestParam;
    return best;
}

// ---- [SECTION] move ----------------------------------------------------------
// Handles: 1..3 axis x, y, z; 4 centre square (camera plane); 5 x-y, 6 y-z,
// 7 x-z plane square.

namespace
{
// Plane normal of move square q (0 x-y, 1 y-z, 2 x-z) as a handle-frame row.
const int k_moveSquareNormal[3] = {2, 0, 1};
}

bool nqGizmos::PickMove()
{
    const nqInputState& in = g_inputState;
    bool pressed = in.button[0] && in.buttonDown;
    m_dragStartCentre = m_centre;

    if (m_rects.Num() > 0 && PointerOnRect(m_rects[0]))
    {
        m_rects[0].colour = m_highlight;
        if (pressed)
        {
            m_flags |= FLAG_DRAGGING;
            m_handle = 4;
        }
        return true;
    }
    float s;
    int i = PickSegment(&s);
    if (i < 0) return false;
    if (i < 3)
    {
        m_dragAnchor.x = s;
        if (pressed)
        {
            m_flags |= FLAG_DRAGGING;
            m_handle = (uint8_t)(i + 1);
        }
        return true;
    }
    int square = (i - 3) % 3;
    m_segs[3 + square].colour = m_highlight;
    m_segs[6 + square].colour = m_highlight;
    // Keep the offset between the grabbed point and the centre, so that the
    // square does not jump to the pointer.
    NQVEC3 hit;
    if (RayPlane(Row(m_frame, k_moveSquareNormal[square]), &hit)) m_dragAnchor = m_centre - hit;
    if (pressed)
    {
        m_flags |= FLAG_DRAGGING;
        m_handle = (uint8_t)(5 + square);
    }
    return true;
}

void nqGizmos::DragMove()
{
    const nqInputState& in = g_inputState;
    if (in.button[1])
    {
        m_flags &= (uint8_t)~FLAG_DRAGGING;
        m_centre = m_dragStartCentre;
        m_result = m_start;
        Changed();
    }
    else if (!in.button[0])
        m_flags &= (uint8_t)~FLAG_DRAGGING;

    if (!IsDragging())
    {
        Ended();
        return;
    }

    NQVEC3 hit;
    if (m_handle >= 1 && m_handle <= 3 && m_segs.Num() >= 3)
    {
        defSeg& seg = m_segs[m_handle - 1];
        seg.colour = m_highlight;
        // Shift by the grabbed parameter so that the grabbed point, not the
        // arrow's base, follows the pointer.
        float u = RayLineParam(seg.start, seg.dir);
        m_centre = seg.start + seg.dir * (u - m_dragAnchor.x);
    }
    else if (m_handle == 4 && m_rects.Num() > 0)
    {
        m_rects[0].colour = m_highlight;
        if (RayPlane(Row(m_camera.m_billboard, 2), &hit)) m_centre = hit;
    }
    else if (m_handle >= 5 && m_handle <= 7 && m_segs.Num() >= 9)
    {
        int square = m_handle - 5;
        m_segs[3 + square].colour = m_highlight;
        m_segs[6 + square].colour = m_highlight;
        if (RayPlane(Row(m_frame, k_moveSquareNormal[square]), &hit)) m_centre = hit + m_dragAnchor;
    }
    else
        return; // a handle of another mode: the owner switched modes mid-drag
    SetTranslation(m_result, m_centre);
    Changed();
}

// ---- [SECTION] rotate --------------------------------------------------------
// Handles: 0..2 rings about x, y, z; 3 ring about the viewing axis; 4 free
// rotation from the centre square.

bool nqGizmos::PickRotate()
{
    const nqInputState& in = g_inputState;
    if (m_rects.Num() > 0 && PointerOnRect(m_rects[0]))
    {
        m_rects[0].colour = m_highlight;
        if (in.buttonDown)
        {
            m_dragAnchor = NQVEC3((float)in.mouseX, (float)in.mouseY, 0);
            m_flags |= FLAG_DRAGGING;
            m_handle = 4;
        }
        return true;
    }
    float s;
    int i = PickSegment(&s);
    if (i < 0) return false;
    int ring = i % 4;
    m_ringAtPick = (float)(i / 4) + s;
    m_dragAnchor = m_segs[i].start + m_segs[i].dir * s;
    for (int k = 0; k < k_ringSteps; k++)
        m_segs[4 * k + ring].colour = m_highlight;
    if (in.button[0] && in.buttonDown)
    {
        m_flags |= FLAG_DRAGGING;
        m_handle = (uint8_t)ring;
    }
    return true;
}

void nqGizmos::DragRotate()
{
    const nqInputState& in = g_inputState;
    if (in.button[1])
    {
        m_flags &= (uint8_t)~FLAG_DRAGGING;
        m_result = m_start;
        Changed();
    }
    else if (!in.button[0])
        m_flags &= (uint8_t)~FLAG_DRAGGING;

    if (!IsDragging())
    {
        Ended();
        return;
    }

    NQMATRIX rot;
    if (m_handle == 4)
    {
        // Measured from where the drag began, so the rotation does not drift.
        RotateXYZ(rot, (m_dragAnchor.y - (float)in.mouseY) * 0.025f, (m_dragAnchor.x - (float)in.mouseX) * 0.025f, 0);
    }
    else if (m_handle <= 3 && m_segs.Num() >= 4 * k_ringSteps)
    {
        int ring = m_handle;
        float bestDist = FLT_MAX, position = 0;
        NQVEC3 p;
        for (int k = 0; k < k_ringSteps; k++)
        {
            defSeg& seg = m_segs[4 * k + ring];
            seg.colour = m_highlight;
            float s;
            float dist = RaySegmentDistSq(seg, &s);
            if (dist < bestDist)
            {
                bestDist = dist;
                position = (float)k + s;
                p = seg.start + seg.dir * s;
            }
        }
        NQVEC3 anchor = m_dragAnchor, o = m_centre;
        AddRect(anchor, 3.0f, m_dragColour);
        AddSeg(o, anchor, m_dragColour, 0);
        AddRect(p, 3.0f, m_marker);
        AddSeg(o, p, m_marker, 0);

        NQVEC3 f = Normalize(anchor - o), g = Normalize(p - o);
        // Rounding can push the cosine of unit vectors past -1; asin would
        // then return NaN and poison the transform.
        float x = (1.0f - Dot(f, g)) * 0.5f;
        if (x > 1.0f) x = 1.0f;
        if (x < -1.0f) x = -1.0f;
        float angle = 2.0f * std::asin(x);
        // Ring positions wrap at 24: the shorter way round gives the sign.
        float delta = position - m_ringAtPick;
        if (delta > 12.0f) delta -= 24.0f;
        else if (delta < -12.0f) delta += 24.0f;
        if (delta < 0) angle = -angle;
        NQVEC3 axis = ring < 3 ? Row(m_frame, ring) : Row(m_camera.m_billboard, 2);
        RotateAxis(rot, axis, angle);
    }
    else
        return; // a handle of another mode: the owner switched modes mid-drag

    NQMATRIX base = m_start;
    SetTranslation(base, NQVEC3(0, 0, 0));
    m_result = Multiply(base, rot);
    SetTranslation(m_result, Row(m_start, 3));
    Changed();
}

// ---- [SECTION] scale ---------------------------------------------------------
// Handles: 0 uniform (centre square, vertical pointer motion); 1..3 axis x,
// y, z; 4 x-y edge, 5 y-z edge, 6 z-x edge.

namespace
{
// Plane normal (handle-frame row) and the two scaled axes of edges 4, 5, 6.
// The y-z edge uses the plane across y and the z-x edge the plane across x.
const int k_scaleEdgeNormal[3] = {2, 1, 0};
const int k_scaleEdgeAxes[3][2] = {{0, 1}, {1, 2}, {2, 0}};
}

bool nqGizmos::PickScale()
{
    const nqInputState& in = g_inputState;
    bool pressed = in.button[0] && in.buttonDown;
    m_scale[0] = m_scale[1] = m_scale[2] = 1.0f;

    if (m_rects.Num() > 0 && PointerOnRect(m_rects[0]))
    {
        m_rects[0].colour = m_highlight;
        for (int i = 3; i < 6 && i < m_segs.Num(); i++)
            m_segs[i].colour = m_highlight;
        if (pressed)
        {
            m_dragAnchor = NQVEC3((float)in.mouseX, (float)in.mouseY, 0);
            m_flags |= FLAG_DRAGGING;
            m_handle = 0;
        }
        return true;
    }
    float s;
    int i = PickSegment(&s);
    if (i < 0) return false;
    m_dragAnchor = m_segs[i].start + m_segs[i].dir * s;
    if (i >= 3)
    {
        NQVEC3 hit;
        if (RayPlane(Row(m_frame, k_scaleEdgeNormal[i - 3]), &hit)) m_dragAnchor = hit;
    }
    if (pressed)
    {
        m_flags |= FLAG_DRAGGING;
        m_handle = (uint8_t)(i + 1);
    }
    return true;
}

void nqGizmos::DragScale()
{
    const nqInputState& in = g_inputState;
    if (in.button[1])
    {
        m_result = m_start;
        Changed();
        m_flags &= (uint8_t)~FLAG_DRAGGING;
    }
    else if (!in.button[0])
        m_flags &= (uint8_t)~FLAG_DRAGGING;

    if (!IsDragging())
    {
        Ended();
        return;
    }

    // An anchor on the centre has no ratio; that factor stays at 1.
    float anchorDist = Length(m_dragAnchor - m_centre);
    if (m_handle == 0 && m_segs.Num() >= 6)
    {
        for (int i = 3; i < 6; i++)
            m_segs[i].colour = m_highlight;
        float f = (m_dragAnchor.y - (float)in.mouseY) * 0.01f + 1.0f;
        m_scale[0] = m_scale[1] = m_scale[2] = f;
    }
    else if (m_handle >= 1 && m_handle <= 3 && m_segs.Num() >= 3)
    {
        int axis = m_handle - 1;
        defSeg& seg = m_segs[axis];
        seg.colour = m_highlight;
        NQVEC3 p = seg.start + seg.dir * RayLineParam(seg.start, seg.dir);
        m_scale[axis] = anchorDist > 0 ? Length(p - m_centre) / anchorDist : 1.0f;
    }
    else if (m_handle >= 4 && m_handle <= 6 && m_segs.Num() >= 6)
    {
        int edge = m_handle - 4;
        m_segs[3 + edge].colour = m_highlight;
        NQVEC3 hit;
        if (RayPlane(Row(m_frame, k_scaleEdgeNormal[edge]), &hit))
        {
            float r = anchorDist > 0 ? Length(hit - m_centre) / anchorDist : 1.0f;
            m_scale[k_scaleEdgeAxes[edge][0]] = r;
            m_scale[k_scaleEdgeAxes[edge][1]] = r;
        }
    }
    else
        return; // a handle of another mode: the owner switched modes mid-drag

    NQMATRIX base = m_start;
    SetTranslation(base, NQVEC3(0, 0, 0));
    NQMATRIX scale;
    ScaleAxes(scale, m_scale[0], m_scale[1], m_scale[2]);
    m_result = Multiply(base, scale);
    SetTranslation(m_result, Row(m_start, 3));
    Changed();
}

// ---- [SECTION] overlay -------------------------------------------------------

void nqGizmos::DrawOverlay()
{
    if (!IsVisible()) return;
    const nqInputState& in = g_inputState;
    if (g_device)
    {
        g_device->SetTexture(0, 0);
        for (const defRect& r : m_rects)
        {
            g_device->SetColor(r.colour);
            g_device->DrawRect(r.left, r.top, r.right, r.bottom);
        }
        for (const defText& t : m_texts)
        {
            g_device->SetColor(t.colour);
            DrawLabel(t.x, t.y, t.text);
        }
    }

    // Mode letters below the handles: 16 x 8 pixel hot spots, 20 apart.
    static const char* const s_letters[3] = {"M", "R", "S"};
    int x0 = ToPixel(m_screenAnchor[0]);
    int y0 = ToPixel(m_screenAnchor[1]) + 16;
    for (int i = 0; i < 3; i++)
    {
        int x = x0 + 20 * i;
        uint32_t colour;
        if (in.mouseX >= x && in.mouseX <= x + 16 && in.mouseY >= y0 && in.mouseY <= y0 + 8)
        {
            colour = m_highlight;
            if (!IsDragging() && in.buttonDown) m_mode = (uint8_t)i;
        }
        else
            colour = i == m_mode ? m_selectedMode : m_normal;
        if (g_device)
        {
            g_device->SetColor(colour);
            DrawLabel((float)x, (float)y0, s_letters[i]);
        }
    }
}
