// nqGizmos: the on-screen move / rotate / scale manipulator. Every frame it
// rebuilds its handles as world-space line segments around a centre, picks
// them with a ray from the pointer (global input state) and turns drags into
// a result transform that the owner copies onto its object. A 2-D overlay
// adds the centre square, the axis labels and the "M" "R" "S" mode letters.
// Drawing goes through g_device and is skipped without one; picking and
// dragging still run, so the logic works headless.
#pragma once

#include <cstdint>

#include "engine/core/Camera.h"
#include "engine/core/List.h"
#include "engine/core/Math.h"

class nqGizmos;

// Change and end notifications; `owner` is the pointer stored beside the
// function. Called only when both are non-null.
typedef void (*nqGizmoFunc)(void* owner, nqGizmos* gizmo);

class nqGizmos
{
  public:
    enum : uint8_t { MODE_MOVE = 0, MODE_ROTATE = 1, MODE_SCALE = 2 };
    enum : uint8_t { FLAG_DRAGGING = 0x01, FLAG_VISIBLE = 0x02 };
    enum : uint32_t { SEG_PICKABLE = 0x01 };

    // One drawn line; `dir` = end - start.
    struct defSeg
    {
        NQVEC3 start, end, dir;
        uint32_t colour;
        uint32_t flags; // SEG_PICKABLE
    };
    // A screen rectangle around a projected point (pixels).
    struct defRect
    {
        float x, y, depth;
        float left, top, right, bottom;
        uint32_t colour;
    };
    // A label at a projected point.
    struct defText
    {
        float x, y, depth;
        uint32_t colour;
        char text[32];
    };

    void* m_changeOwner = nullptr;
    nqGizmoFunc m_onChange = nullptr;
    void* m_endOwner = nullptr;
    nqGizmoFunc m_onEnd = nullptr;

    // Device colours; m_red == 0 means the set is not made yet.
    uint32_t m_red = 0, m_green = 0, m_blue = 0, m_highlight = 0;
    uint32_t m_normal = 0, m_dragColour = 0, m_marker = 0, m_selectedMode = 0;

    float m_size = 0.15f;       // handle length as a fraction of the eye distance
    // Extra reach of the handles when picking, in pixels (0: none): a handle
    // one pixel wide is hard to catch among a model's lines.
    float m_pickPixels = 0;
    float m_refDistance = 0;    // eye to centre; frozen while dragging
    NQMATRIX m_start;           // transform given by SetTransform; fixed during a drag
    NQMATRIX m_result;          // what the drags produce; the owner reads it while dragging
    NQMATRIX m_frame;           // rows 0..2: directions of the x, y, z handles
    float m_screenAnchor[3] = {0, 0, 0}; // min of the projected handle ends; places the letters
    NQVEC3 m_rayOrigin, m_rayDir;
    NQVEC3 m_dragAnchor;        // per handle: axis parameter, plane offset, pointer or grabbed point
    NQVEC3 m_dragStartCentre;   // centre as PickMove last saw it
    float m_ringAtPick = 0;     // ring position (segment + fraction) grabbed by PickRotate
    NQVEC3 m_centre;
    float m_scale[3] = {0, 0, 0}; // reset to 1 by every PickScale
    uint8_t m_mode = MODE_MOVE;
    uint8_t m_handle = 0;       // the handle a drag follows (meaning per mode)
    uint8_t m_flags = 0;
    nqCamera m_camera;          // the owner copies its camera here every frame

    // Rebuilt every frame.
    nq::List<defSeg> m_segs;
    nq::List<defRect> m_rects;
    nq::List<defText> m_texts;

    virtual ~nqGizmos();
    // Once per frame inside the 3-D pass: ray, handles, pick or drag, lines.
    virtual void UpdateAndDraw3D();
    // The two halves of UpdateAndDraw3D, for an owner that draws the
    // handles later in the frame (over a filled model).
    void Update3D();
    void Draw3D();
    // In the 2-D pass: centre square, labels and mode letters; clicking a
    // letter selects that mode. Nothing when the centre is out of view.
    virtual void DrawOverlay();
    virtual void BuildMoveHandles();
    virtual void BuildRotateHandles();
    virtual void BuildScaleHandles();
    // True when a handle lies under the pointer; a press starts a drag.
    virtual bool PickMove();
    virtual bool PickRotate();
    virtual bool PickScale();
    virtual void DragMove();
    virtual void DragRotate();
    virtual void DragScale();
    // Start and result transform = m; the centre is its translation row.
    // Not to be called while dragging.
    virtual void SetTransform(const NQMATRIX& m);

    bool IsDragging() const { return (m_flags & FLAG_DRAGGING) != 0; }
    bool IsVisible() const { return (m_flags & FLAG_VISIBLE) != 0; }
    float HandleLength() const { return m_refDistance * m_size; }

    // ---- helpers used by the operations above
    void MakeColours();
    void UpdateRay();
    // Nearest pickable segment within the hit threshold, or -1; `param`
    // receives the segment parameter of the closest point.
    int PickSegment(float* param);
    bool PointerOnRect(const defRect& r) const;
    // Ray meets the plane through the centre with normal n; false when the
    // ray runs parallel to it.
    bool RayPlane(const NQVEC3& n, NQVEC3* hit) const;
    // Squared distance between the picking ray (as a line) and segment i,
    // with the segment parameter limited to [0, 1].
    float RaySegmentDistSq(const defSeg& seg, float* param) const;
    // Parameter u of the point of the line a + u * d closest to the ray.
    float RayLineParam(const NQVEC3& a, const NQVEC3& d) const;
    void AddSeg(const NQVEC3& a, const NQVEC3& b, uint32_t colour, uint32_t flags);
    void AddRect(const NQVEC3& world, float half, uint32_t colour);
    void AddText(const NQVEC3& world, uint32_t colour, const char* text);
    void Changed();
    void Ended();
};

// Ten points, pairwise the five lines of an arrow from p along v with a head
// of size s: the shaft, then four head lines ending at p + v.
void ArrowLines(const NQVEC3& p, const NQVEC3& v, float s, NQVEC3 out[10]);
// Draws that arrow in the current colour through g_device.
void DrawArrow(const NQVEC3& p, const NQVEC3& v, float s);
