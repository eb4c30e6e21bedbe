// Transform gizmo without a render device: the camera and the global input
// state drive handle building, picking and the three kinds of drag. Pointer
// positions come from projecting world points, so expectations allow about
// a pixel of rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/app/IFace.h"
#include "engine/app/Input.h"
#include "engine/ui/Gizmo.h"

namespace
{
const float k_pi = 3.14159265f;
const float k_deg = k_pi / 180.0f;

void ExpectVec(const NQVEC3& v, const NQVEC3& want, float eps, const char* what = "")
{
    EXPECT_NEAR(v.x, want.x, eps) << what;
    EXPECT_NEAR(v.y, want.y, eps) << what;
    EXPECT_NEAR(v.z, want.z, eps) << what;
}

NQVEC3 Row(const NQMATRIX& m, int r) { return NQVEC3(m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]); }

// Change and end notifications recorded as 'c' and 'e'.
void OnChange(void* owner, nqGizmos*) { *(std::string*)owner += 'c'; }
void OnEnd(void* owner, nqGizmos*) { *(std::string*)owner += 'e'; }

class Gizmo : public ::testing::Test
{
  protected:
    nqGizmos m_gizmo;
    std::string m_calls;

    void SetUp() override
    {
        ASSERT_EQ(g_device, nullptr);
        std::memset(&g_inputState, 0, sizeof(g_inputState));
        m_gizmo.m_changeOwner = &m_calls;
        m_gizmo.m_onChange = OnChange;
        m_gizmo.m_endOwner = &m_calls;
        m_gizmo.m_onEnd = OnEnd;
    }
    void TearDown() override { std::memset(&g_inputState, 0, sizeof(g_inputState)); }

    // Orbit camera on an 800 x 600 window, `distance` units from `target`.
    void Look(float pitch, float yaw, float distance, const NQVEC3& target = NQVEC3())
    {
        nqCamera& c = m_gizmo.m_camera;
        c.SetOrtho(800, 600, 0, 1);
        c.SetPerspective(45.0f, 800.0f / 600.0f, 1.0f, 5000.0f);
        c.m_pitch = pitch;
        c.m_yaw = yaw;
        c.m_distance = distance;
        c.m_target = target;
        c.UpdateOrbit();
    }
    // Looking along -z at the origin from (0, 0, 10): screen right is +x.
    void LookFront() { Look(0, 90, 10); }

    void PointAt(const NQVEC3& world)
    {
        NQVEC3 q = m_gizmo.m_camera.WorldToScreen(world);
        g_inputState.mouseX = (int)std::lround(q.x);
        g_inputState.mouseY = (int)std::lround(q.y);
    }
    // A left press at `world`, then a frame.
    void PressAt(const NQVEC3& world)
    {
        PointAt(world);
        g_inputState.button[0] = 1;
        g_inputState.buttonDown = 1;
        m_gizmo.UpdateAndDraw3D();
    }
    // The pointer moves with the left button held, then a frame.
    void DragTo(const NQVEC3& world)
    {
        PointAt(world);
        g_inputState.buttonDown = 0;
        m_gizmo.UpdateAndDraw3D();
    }
    void DragToPixel(int x, int y)
    {
        g_inputState.mouseX = x;
        g_inputState.mouseY = y;
        g_inputState.buttonDown = 0;
        m_gizmo.UpdateAndDraw3D();
    }
    // An idle frame with the pointer away from every handle.
    void IdleFrame()
    {
        g_inputState.mouseX = 0;
        g_inputState.mouseY = 0;
        m_gizmo.UpdateAndDraw3D();
    }
};

// Midpoint of the z ring's chord starting at `deg` (multiples of 15 plus
// 7.5 land mid-segment): the ring runs from +y towards +x as the angle grows.
NQVEC3 ZRingPoint(float deg)
{
    float r = 1.2f * std::cos(7.5f * k_deg);
    return NQVEC3(r * std::sin(deg * k_deg), r * std::cos(deg * k_deg), 0);
}
} // namespace

// ---- handle geometry ---------------------------------------------------------

TEST_F(Gizmo, HandleSizesFollowTheEyeDistance)
{
    Look(20, 60, 10);
    m_gizmo.SetTransform(NQMATRIX());
    const NQVEC3 axes[3] = {NQVEC3(1, 0, 0), NQVEC3(0, 1, 0), NQVEC3(0, 0, 1)};

    // Move: arrows of 1.5, squares of 0.6 on a side starting 0.6 out.
    IdleFrame();
    ASSERT_EQ(m_gizmo.m_segs.Num(), 9);
    EXPECT_NEAR(m_gizmo.m_refDistance, 10.0f, 1e-4f);
    for (int i = 0; i < 3; i++)
    {
        ExpectVec(m_gizmo.m_segs[i].start, NQVEC3(), 1e-5f, "arrow start");
        ExpectVec(m_gizmo.m_segs[i].dir, axes[i] * 1.5f, 1e-4f, "arrow");
    }
    for (int i = 3; i < 9; i++)
        EXPECT_NEAR(Length(m_gizmo.m_segs[i].dir), 0.6f, 1e-4f) << "square side " << i;
    ExpectVec(m_gizmo.m_segs[3].start, NQVEC3(0.6f, 0, 0), 1e-4f, "x-y square");
    ExpectVec(m_gizmo.m_segs[3].end, NQVEC3(0.6f, 0.6f, 0), 1e-4f, "x-y square");
    EXPECT_EQ(m_gizmo.m_texts.Num(), 3);
    EXPECT_EQ(m_gizmo.m_rects.Num(), 1);
    EXPECT_STREQ(m_gizmo.m_texts[1].text, "y");

    // Rotate: three rings of radius 1.2, the camera ring 1.35, axis lines 0.48.
    m_gizmo.m_mode = nqGizmos::MODE_ROTATE;
    IdleFrame();
    ASSERT_EQ(m_gizmo.m_segs.Num(), 99);
    for (int i = 0; i < 96; i++)
    {
        const nqGizmos::defSeg& seg = m_gizmo.m_segs[i];
        float radius = i % 4 == 3 ? 1.35f : 1.2f;
        EXPECT_NEAR(Length(seg.start), radius, 1e-4f) << "segment " << i;
        EXPECT_NEAR(Length(seg.end), radius, 1e-4f) << "segment " << i;
        EXPECT_TRUE(seg.flags & nqGizmos::SEG_PICKABLE);
    }
    // Each axis ring lies across its own axis.
    for (int i = 0; i < 96; i++)
    {
        if (i % 4 == 3) continue;
        EXPECT_NEAR(Dot(m_gizmo.m_segs[i].start, axes[i % 4]), 0, 1e-5f) << "segment " << i;
    }
    for (int i = 0; i < 3; i++)
    {
        const nqGizmos::defSeg& seg = m_gizmo.m_segs[96 + i];
        ExpectVec(seg.dir, axes[i] * 0.48f, 1e-4f, "rotate axis line");
        EXPECT_FALSE(seg.flags & nqGizmos::SEG_PICKABLE);
    }

    // Scale: full-length axes once a pick has reset the factors.
    m_gizmo.m_mode = nqGizmos::MODE_SCALE;
    IdleFrame();
    IdleFrame();
    ASSERT_EQ(m_gizmo.m_segs.Num(), 6);
    for (int i = 0; i < 3; i++) ExpectVec(m_gizmo.m_segs[i].dir, axes[i] * 1.5f, 1e-4f, "scale axis");
    ExpectVec(m_gizmo.m_segs[3].start, NQVEC3(0.75f, 0, 0), 1e-4f, "mid-point triangle");
    ExpectVec(m_gizmo.m_segs[3].end, NQVEC3(0, 0.75f, 0), 1e-4f, "mid-point triangle");
}

TEST_F(Gizmo, FirstScaleFrameDrawsShortAxes)
{
    Look(20, 60, 10);
    m_gizmo.SetTransform(NQMATRIX());
    m_gizmo.m_mode = nqGizmos::MODE_SCALE;
    IdleFrame();
    ASSERT_EQ(m_gizmo.m_segs.Num(), 6);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(Length(m_gizmo.m_segs[i].dir), 0.15f, 1e-5f);
    IdleFrame();
    for (int i = 0; i < 3; i++) EXPECT_NEAR(Length(m_gizmo.m_segs[i].dir), 1.5f, 1e-4f);
}

TEST_F(Gizmo, ArrowHeadsInEveryDirection)
{
    // Along x the first helper axis is parallel to the arrow; the head must
    // not collapse onto the shaft there either.
    const NQVEC3 dirs[] = {NQVEC3(2, 0, 0), NQVEC3(-3, 0, 0), NQVEC3(0, 2, 0), NQVEC3(0, 0, 2),
                           NQVEC3(1, 1, 1), NQVEC3(0.5f, 0, 2)};
    NQVEC3 p(1, 2, 3);
    for (const NQVEC3& v : dirs)
    {
        NQVEC3 pts[10];
        ArrowLines(p, v, 0.5f, pts);
        NQVEC3 tip = p + v, d = Normalize(v);
        ExpectVec(pts[0], p, 1e-6f, "shaft");
        for (int i = 1; i < 10; i += 2) ExpectVec(pts[i], tip, 1e-5f, "line ends at the tip");
        for (int i = 2; i < 10; i += 2)
        {
            NQVEC3 back = pts[i] - tip;
            // 0.5 back along the arrow and 0.5 out to the side.
            EXPECT_NEAR(Dot(back, d), -0.5f, 1e-5f);
            EXPECT_NEAR(Length(back - d * Dot(back, d)), 0.5f, 1e-5f);
        }
    }
    NQVEC3 pts[10];
    ArrowLines(p, NQVEC3(), 0.5f, pts);
    for (const NQVEC3& q : pts) ExpectVec(q, p, 0, "zero arrow stays a point");
}

// ---- move --------------------------------------------------------------------

TEST_F(Gizmo, AxisDragFollowsThePointerAlongTheAxis)
{
    Look(30, 60, 10);
    m_gizmo.SetTransform(NQMATRIX());
    PressAt(NQVEC3(1.0f, 0, 0));
    ASSERT_TRUE(m_gizmo.IsDragging());
    EXPECT_EQ(m_gizmo.m_handle, 1);
    EXPECT_NEAR(m_gizmo.m_dragAnchor.x, 1.0f / 1.5f, 0.02f);

    // The grabbed point (1 unit out) follows the pointer to x = 2.5.
    DragTo(NQVEC3(2.5f, 0, 0));
    EXPECT_NEAR(m_gizmo.m_centre.x, 1.5f, 0.03f);
    EXPECT_EQ(m_gizmo.m_centre.y, 0.0f);
    EXPECT_EQ(m_gizmo.m_centre.z, 0.0f);
    EXPECT_EQ(m_gizmo.m_result.m[12], m_gizmo.m_centre.x);
    EXPECT_NEAR(m_gizmo.m_refDistance, 10.0f, 1e-4f) << "frozen while dragging";
    NQVEC3 grabbed = m_gizmo.m_centre + NQVEC3(1.5f * m_gizmo.m_dragAnchor.x, 0, 0);
    NQVEC3 q = m_gizmo.m_camera.WorldToScreen(grabbed);
    EXPECT_NEAR(q.x, g_inputState.mouseX, 1.0f);
    EXPECT_NEAR(q.y, g_inputState.mouseY, 1.0f);

    // Off the axis the centre still moves along x only.
    DragTo(NQVEC3(2.0f, 1.5f, -1.0f));
    EXPECT_EQ(m_gizmo.m_centre.y, 0.0f);
    EXPECT_EQ(m_gizmo.m_centre.z, 0.0f);
    EXPECT_EQ(m_calls, "cc");

    // The right button puts everything back and ends the drag.
    g_inputState.button[1] = 1;
    m_gizmo.UpdateAndDraw3D();
    EXPECT_FALSE(m_gizmo.IsDragging());
    ExpectVec(m_gizmo.m_centre, NQVEC3(), 0, "centre restored");
    EXPECT_EQ(m_gizmo.m_result, NQMATRIX());
    EXPECT_EQ(m_calls, "ccce");
}

TEST_F(Gizmo, ReleaseEndsTheDragAndKeepsTheResult)
{
    Look(30, 60, 10);
    m_gizmo.SetTransform(NQMATRIX());
    PressAt(NQVEC3(1.0f, 0, 0));
    DragTo(NQVEC3(2.0f, 0, 0));
    g_inputState.button[0] = 0;
    m_gizmo.UpdateAndDraw3D();
    EXPECT_FALSE(m_gizmo.IsDragging());
    EXPECT_NEAR(m_gizmo.m_result.m[12], 1.0f, 0.03f);
    EXPECT_EQ(m_calls, "ce");
}

TEST_F(Gizmo, PlaneSquareDragKeepsTheGrabOffset)
{
    Look(30, 60, 10);
    m_gizmo.SetTransform(NQMATRIX());
    // Middle of the x-z square's edge parallel to z.
    PressAt(NQVEC3(0.6f, 0, 0.3f));
    ASSERT_TRUE(m_gizmo.IsDragging());
    EXPECT_EQ(m_gizmo.m_handle, 7);
    DragTo(NQVEC3(1.6f, 0, 1.3f));
    ExpectVec(m_gizmo.m_centre, NQVEC3(1, 0, 1), 0.03f, "moved in the x-z plane");
}

TEST_F(Gizmo, HoverWithoutPressDoesNotDrag)
{
    Look(30, 60, 10);
    m_gizmo.SetTransform(NQMATRIX());
    PointAt(NQVEC3(1.0f, 0, 0));
    g_inputState.button[0] = 1; // held, but pressed elsewhere
    m_gizmo.UpdateAndDraw3D();
    EXPECT_FALSE(m_gizmo.IsDragging());
    EXPECT_EQ(m_gizmo.m_segs[0].colour, m_gizmo.m_highlight);
    EXPECT_EQ(m_gizmo.m_segs[1].colour, m_gizmo.m_green);
}

// Seen from far, a handle is caught only on its own pixel; the reach the
// owner gives (m_pickPixels) takes it a few pixels beside, and no further:
// the x axis handle above and below its middle, the centre square right of
// its corner.
TEST_F(Gizmo, HandlesReachTheGivenPixels)
{
    Look(0, 90, 1000);
    m_gizmo.SetTransform(NQMATRIX());
    IdleFrame();
    ASSERT_GT(m_gizmo.m_rects.Num(), 0);
    const NQVEC3 mid = m_gizmo.m_camera.WorldToScreen(NQVEC3(80, 0, 0)); // the x handle is 150 long
    const int axisX = (int)std::lround(mid.x), axisY = (int)std::lround(mid.y);
    // Below and left of the centre square no other handle lies.
    const int left = (int)std::ceil(m_gizmo.m_rects[0].left), bottom = (int)std::floor(m_gizmo.m_rects[0].bottom);
    struct
    {
        float reach;
        int x, y;
        int handle; // 0: none
    } cases[] = {
        {0, axisX, axisY, 1},     {0, axisX, axisY + 3, 0},  {4, axisX, axisY + 3, 1},
        {4, axisX, axisY - 4, 1}, {4, axisX, axisY + 6, 0},  {0, left - 3, bottom + 3, 0},
        {4, left - 3, bottom + 3, 4}, {4, left - 6, bottom + 6, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "reach " << c.reach << " at " << c.x << "," << c.y);
        m_gizmo.m_pickPixels = c.reach;
        g_inputState.mouseX = c.x;
        g_inputState.mouseY = c.y;
        g_inputState.button[0] = 1;
        g_inputState.buttonDown = 1;
        m_gizmo.UpdateAndDraw3D();
        EXPECT_EQ(m_gizmo.IsDragging() ? m_gizmo.m_handle : 0, c.handle);
        g_inputState.button[0] = 0;
        g_inputState.buttonDown = 0;
        g_inputState.buttonUp = 1;
        IdleFrame();
        g_inputState.buttonUp = 0;
        ASSERT_FALSE(m_gizmo.IsDragging());
    }
}

// ---- rotate ------------------------------------------------------------------

TEST_F(Gizmo, RingDragAngles)
{
    // The angle between grabbed and current point a maps to 2 asin((1 - cos a) / 2);
    // the sign follows the ring direction, the short way round.
    struct Case
    {
        float from, to, angle;
    };
    const Case cases[] = {
        {37.5f, 127.5f, 60 * k_deg},                                     // quarter turn
        {127.5f, 37.5f, -60 * k_deg},                                    // back again
        {37.5f, 217.5f, 180 * k_deg},                                    // half turn
        {352.5f, 22.5f, 2 * std::asin((1 - std::cos(30 * k_deg)) / 2)},  // across 23 -> 0
        {22.5f, 352.5f, -2 * std::asin((1 - std::cos(30 * k_deg)) / 2)}, // and back
    };
    LookFront();
    for (const Case& c : cases)
    {
        nqGizmos gizmo;
        gizmo.m_camera = m_gizmo.m_camera;
        gizmo.m_mode = nqGizmos::MODE_ROTATE;
        gizmo.SetTransform(NQMATRIX());
        std::memset(&g_inputState, 0, sizeof(g_inputState));
        PointAt(ZRingPoint(c.from));
        g_inputState.button[0] = 1;
        g_inputState.buttonDown = 1;
        gizmo.UpdateAndDraw3D();
        ASSERT_TRUE(gizmo.IsDragging()) << c.from;
        EXPECT_EQ(gizmo.m_handle, 2) << c.from;
        PointAt(ZRingPoint(c.to));
        g_inputState.buttonDown = 0;
        gizmo.UpdateAndDraw3D();

        // y turns towards +x by the angle; z stays; the translation stays 0.
        NQVEC3 y = TransformNormal(NQVEC3(0, 1, 0), gizmo.m_result);
        ExpectVec(y, NQVEC3(std::sin(c.angle), std::cos(c.angle), 0), 0.03f, "y axis");
        ExpectVec(Row(gizmo.m_result, 2), NQVEC3(0, 0, 1), 1e-4f, "z axis");
        ExpectVec(Row(gizmo.m_result, 3), NQVEC3(), 0, "translation");
        // Markers for the grabbed and the current point.
        EXPECT_EQ(gizmo.m_rects.Num(), 3);
        EXPECT_EQ(gizmo.m_segs.Num(), 101);
    }
}

TEST_F(Gizmo, FreeRotationFromTheCentreSquare)
{
    struct Case
    {
        int dx, dy;
        NQVEC3 x, y; // where the x and y axes go
    };
    const float c1 = std::cos(1.0f), s1 = std::sin(1.0f);
    const Case cases[] = {
        {40, 0, NQVEC3(c1, 0, s1), NQVEC3(0, 1, 0)},  // -1 rad about y
        {0, 40, NQVEC3(1, 0, 0), NQVEC3(0, c1, -s1)}, // -1 rad about x
        {0, 0, NQVEC3(1, 0, 0), NQVEC3(0, 1, 0)},
    };
    LookFront();
    m_gizmo.m_mode = nqGizmos::MODE_ROTATE;
    for (const Case& c : cases)
    {
        m_gizmo.SetTransform(NQMATRIX());
        PressAt(NQVEC3());
        ASSERT_TRUE(m_gizmo.IsDragging());
        ASSERT_EQ(m_gizmo.m_handle, 4);
        int x0 = g_inputState.mouseX, y0 = g_inputState.mouseY;
        DragToPixel(x0 + c.dx / 2, y0 + c.dy / 2); // measured from the press, not per frame
        DragToPixel(x0 + c.dx, y0 + c.dy);
        ExpectVec(Row(m_gizmo.m_result, 0), c.x, 1e-5f, "x axis");
        ExpectVec(Row(m_gizmo.m_result, 1), c.y, 1e-5f, "y axis");
        g_inputState.button[0] = 0;
        m_gizmo.UpdateAndDraw3D();
        ASSERT_FALSE(m_gizmo.IsDragging());
    }
}

TEST_F(Gizmo, RotationKeepsTheStartTranslationAndCancels)
{
    NQMATRIX start;
    start.m[0] = 2; // a scaled object keeps its scale under rotation
    start.m[12] = 1;
    start.m[13] = 2;
    start.m[14] = 3;
    Look(0, 90, 10, NQVEC3(1, 2, 3));
    m_gizmo.m_mode = nqGizmos::MODE_ROTATE;
    m_gizmo.SetTransform(start);
    PressAt(NQVEC3(1, 2, 3));
    ASSERT_TRUE(m_gizmo.IsDragging());
    DragToPixel(g_inputState.mouseX + 40, g_inputState.mouseY);
    ExpectVec(Row(m_gizmo.m_result, 0), NQVEC3(2 * std::cos(1.0f), 0, 2 * std::sin(1.0f)), 1e-5f, "scaled x");
    ExpectVec(Row(m_gizmo.m_result, 3), NQVEC3(1, 2, 3), 0, "translation");
    g_inputState.button[1] = 1;
    m_gizmo.UpdateAndDraw3D();
    EXPECT_FALSE(m_gizmo.IsDragging());
    EXPECT_EQ(m_gizmo.m_result, start);
    EXPECT_EQ(m_calls, "cce"); // one drag frame, the restoring change, the end
}

// ---- scale -------------------------------------------------------------------

TEST_F(Gizmo, UniformScaleFollowsVerticalMotion)
{
    struct Case
    {
        int dy;
        float factor;
    };
    // Factors are not limited: below 1 shrinks, 0 flattens, past it mirrors.
    const Case cases[] = {{-50, 1.5f}, {100, 0.0f}, {0, 1.0f}, {150, -0.5f}};
    NQMATRIX start;
    start.m[0] = 0; // quarter turn about z, moved to (1, 2, 3)
    start.m[1] = 1;
    start.m[4] = -1;
    start.m[5] = 0;
    start.m[12] = 1;
    start.m[13] = 2;
    start.m[14] = 3;
    Look(20, 60, 10, NQVEC3(1, 2, 3));
    m_gizmo.m_mode = nqGizmos::MODE_SCALE;
    for (const Case& c : cases)
    {
        m_gizmo.SetTransform(start);
        PressAt(NQVEC3(1, 2, 3));
        ASSERT_TRUE(m_gizmo.IsDragging());
        ASSERT_EQ(m_gizmo.m_handle, 0);
        DragToPixel(g_inputState.mouseX, g_inputState.mouseY + c.dy);
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(m_gizmo.m_scale[i], c.factor) << c.dy;
        ExpectVec(Row(m_gizmo.m_result, 0), NQVEC3(0, c.factor, 0), 1e-6f, "x row");
        ExpectVec(Row(m_gizmo.m_result, 1), NQVEC3(-c.factor, 0, 0), 1e-6f, "y row");
        ExpectVec(Row(m_gizmo.m_result, 2), NQVEC3(0, 0, c.factor), 1e-6f, "z row");
        ExpectVec(Row(m_gizmo.m_result, 3), NQVEC3(1, 2, 3), 0, "translation");
        g_inputState.button[0] = 0;
        m_gizmo.UpdateAndDraw3D();
    }
}

TEST_F(Gizmo, AxisScaleIsTheDistanceRatio)
{
    Look(30, 60, 10);
    m_gizmo.m_mode = nqGizmos::MODE_SCALE;
    m_gizmo.SetTransform(NQMATRIX());
    IdleFrame(); // full-length handles
    PressAt(NQVEC3(0, 1.0f, 0));
    ASSERT_TRUE(m_gizmo.IsDragging());
    ASSERT_EQ(m_gizmo.m_handle, 2);
    DragTo(NQVEC3(0, 2.0f, 0));
    EXPECT_NEAR(m_gizmo.m_scale[1], 2.0f, 0.05f);
    EXPECT_EQ(m_gizmo.m_scale[0], 1.0f);
    EXPECT_EQ(m_gizmo.m_scale[2], 1.0f);
    EXPECT_NEAR(m_gizmo.m_result.m[5], m_gizmo.m_scale[1], 1e-6f);
    // The handle grows with its factor.
    DragTo(NQVEC3(0, 2.0f, 0));
    EXPECT_NEAR(Length(m_gizmo.m_segs[1].dir), 1.5f * m_gizmo.m_scale[1], 1e-4f);
}

TEST_F(Gizmo, ScaleAnchorOnTheCentreKeepsFactorOne)
{
    // Axis handles 1..3 and edge handles 4..6 with an anchor on the centre:
    // no ratio exists, so the factors stay 1 and the result stays finite.
    Look(30, 60, 10);
    m_gizmo.m_mode = nqGizmos::MODE_SCALE;
    for (int handle = 1; handle <= 6; handle++)
    {
        m_gizmo.SetTransform(NQMATRIX());
        IdleFrame();
        m_gizmo.m_flags |= nqGizmos::FLAG_DRAGGING;
        m_gizmo.m_handle = (uint8_t)handle;
        m_gizmo.m_dragAnchor = m_gizmo.m_centre;
        PointAt(NQVEC3(0.7f, 0.9f, 0.4f));
        g_inputState.button[0] = 1;
        m_gizmo.UpdateAndDraw3D();
        ASSERT_TRUE(m_gizmo.IsDragging());
        for (int i = 0; i < 3; i++) EXPECT_EQ(m_gizmo.m_scale[i], 1.0f) << "handle " << handle;
        EXPECT_EQ(m_gizmo.m_result, NQMATRIX()) << "handle " << handle;
        g_inputState.button[0] = 0;
        m_gizmo.UpdateAndDraw3D();
    }
}

TEST_F(Gizmo, ModeSwitchDuringADragIsHarmless)
{
    // The owner may change the mode mid-drag; a move handle number means
    // nothing to the rotate and scale drags and must not index past them.
    Look(30, 60, 10);
    m_gizmo.SetTransform(NQMATRIX());
    PressAt(NQVEC3(0.6f, 0, 0.3f));
    ASSERT_EQ(m_gizmo.m_handle, 7);
    for (uint8_t mode : {nqGizmos::MODE_SCALE, nqGizmos::MODE_ROTATE})
    {
        m_gizmo.m_mode = mode;
        DragTo(NQVEC3(1, 0, 1));
        EXPECT_TRUE(m_gizmo.IsDragging());
        EXPECT_EQ(m_gizmo.m_result, NQMATRIX());
    }
}

// ---- overlay -----------------------------------------------------------------

TEST_F(Gizmo, ModeLetterHotSpots)
{
    struct Case
    {
        int dx, dy; // from the screen anchor
        bool dragging;
        int mode;   // expected after the press
    };
    const Case cases[] = {
        {20, 16, false, 1}, {36, 24, false, 1}, {28, 20, false, 1}, // "R" corners and middle
        {0, 20, false, 0},  {16, 16, false, 0},                     // "M"
        {40, 20, false, 2}, {56, 24, false, 2},                     // "S"
        {37, 20, false, 2}, {28, 25, false, 2}, {28, 15, false, 2}, // gaps: no change
        {28, 20, true, 2},                                          // no change while dragging
    };
    Look(20, 60, 10);
    m_gizmo.SetTransform(NQMATRIX());
    IdleFrame();
    ASSERT_TRUE(m_gizmo.IsVisible());
    for (const Case& c : cases)
    {
        m_gizmo.m_mode = nqGizmos::MODE_SCALE;
        m_gizmo.m_flags = (uint8_t)((m_gizmo.m_flags & ~nqGizmos::FLAG_DRAGGING) |
                                    (c.dragging ? nqGizmos::FLAG_DRAGGING : 0));
        g_inputState.mouseX = (int)m_gizmo.m_screenAnchor[0] + c.dx;
        g_inputState.mouseY = (int)m_gizmo.m_screenAnchor[1] + c.dy;
        g_inputState.buttonDown = 1;
        m_gizmo.DrawOverlay();
        EXPECT_EQ(m_gizmo.m_mode, c.mode) << c.dx << "," << c.dy;
    }
    // Hovering alone selects nothing.
    m_gizmo.m_flags &= (uint8_t)~nqGizmos::FLAG_DRAGGING;
    g_inputState.mouseX = (int)m_gizmo.m_screenAnchor[0] + 28;
    g_inputState.buttonDown = 0;
    m_gizmo.DrawOverlay();
    EXPECT_EQ(m_gizmo.m_mode, nqGizmos::MODE_SCALE);
}

TEST_F(Gizmo, CentreOutOfViewHidesTheOverlay)
{
    LookFront();
    NQMATRIX behind;
    behind.m[14] = 20; // behind the eye at z = 10
    m_gizmo.SetTransform(behind);
    IdleFrame();
    EXPECT_FALSE(m_gizmo.IsVisible());
    EXPECT_EQ(m_gizmo.m_segs.Num(), 9) << "the 3-D handles are still built";
    // Wherever the letters would be, a press there does nothing.
    for (int dx : {0, 28, 48})
    {
        g_inputState.mouseX = (int)m_gizmo.m_screenAnchor[0] + dx;
        g_inputState.mouseY = (int)m_gizmo.m_screenAnchor[1] + 20;
        g_inputState.buttonDown = 1;
        m_gizmo.DrawOverlay();
        EXPECT_EQ(m_gizmo.m_mode, nqGizmos::MODE_MOVE);
    }
    // Back in view the same press works.
    m_gizmo.SetTransform(NQMATRIX());
    IdleFrame();
    EXPECT_TRUE(m_gizmo.IsVisible());
    g_inputState.mouseX = (int)m_gizmo.m_screenAnchor[0] + 28;
    g_inputState.mouseY = (int)m_gizmo.m_screenAnchor[1] + 20;
    g_inputState.buttonDown = 1;
    m_gizmo.DrawOverlay();
    EXPECT_EQ(m_gizmo.m_mode, nqGizmos::MODE_ROTATE);
}
