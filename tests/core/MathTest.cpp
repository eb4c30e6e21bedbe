// vectors, matrices, colours.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Math.h"

static void ExpectVec(const NQVEC3& v, float x, float y, float z, float eps = 1e-5f)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// Index i of the 16-element array lies on the diagonal when i % 5 == 0, that is at 0, 5, 10 and
// 15.
static void ExpectIdentity(const NQMATRIX& m, float eps)
{
    for (int i = 0; i < 16; i++) EXPECT_NEAR(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f, eps) << "element " << i;
}

TEST(Math, VectorBasics)
{
    NQVEC3 a(1, 2, 3), b(4, 5, 6);
    ExpectVec(a + b, 5, 7, 9);
    ExpectVec(Sub(b, a), 3, 3, 3);
    ExpectVec(a * 2, 2, 4, 6);
    // 1*4 + 2*5 + 3*6 = 32.
    EXPECT_FLOAT_EQ(Dot(a, b), 32);
    ExpectVec(Cross(NQVEC3(1, 0, 0), NQVEC3(0, 1, 0)), 0, 0, 1);
    EXPECT_FLOAT_EQ(Length(NQVEC3(3, 4, 0)), 5);
    ExpectVec(Min(NQVEC3(1, 5, -2), NQVEC3(2, 3, -1)), 1, 3, -2);
    ExpectVec(Max(NQVEC3(1, 5, -2), NQVEC3(2, 3, -1)), 2, 5, -1);
    ExpectVec(Lerp(a, b, 0.5f), 2.5f, 3.5f, 4.5f);
    // A zero vector normalizes to zero instead of being divided by its zero length.
    ExpectVec(Normalize(NQVEC3(0, 0, 0)), 0, 0, 0);
    ExpectVec(Normalize(NQVEC3(0, 3, 4)), 0, 0.6f, 0.8f);
}

TEST(Math, TransformsAndRowVectorConvention)
{
    NQMATRIX t;
    // Translation lives in m[12..14], the bottom row, because vectors are rows multiplied on the
    // left.
    t.m[12] = 5;
    t.m[13] = 6;
    t.m[14] = 7;
    ExpectVec(TransformCoord(NQVEC3(1, 1, 1), t), 6, 7, 8);
    ExpectVec(TransformNormal(NQVEC3(1, 1, 1), t), 1, 1, 1);
    NQMATRIX s;
    s.m[15] = 2;
    // TransformCoord divides by the resulting w: with m[15] = 2, (2,4,6) becomes (1,2,3).
    ExpectVec(TransformCoord(NQVEC3(2, 4, 6), s), 1, 2, 3);
    float out[4];
    // Transform4 with w = 0 ignores the translation, so x stays 1. With w = 1 it adds the
    // translation, so z is 3 + 7 = 10.
    Transform4(t, 1, 2, 3, 0, out);
    EXPECT_FLOAT_EQ(out[0], 1);
    EXPECT_FLOAT_EQ(out[3], 0);
    Transform4(t, 1, 2, 3, 1, out);
    EXPECT_FLOAT_EQ(out[0], 6);
    EXPECT_FLOAT_EQ(out[2], 10);
    // A x B applies A first: translate then scale.
    NQMATRIX sc;
    ScaleAxes(sc, 2, 2, 2);
    // Multiply(t, sc) moves the origin to (5,6,7) and then doubles it to (10,12,14). The reverse
    // order scales first, so only the translation remains.
    ExpectVec(TransformCoord(NQVEC3(0, 0, 0), Multiply(t, sc)), 10, 12, 14);
    ExpectVec(TransformCoord(NQVEC3(0, 0, 0), Multiply(sc, t)), 5, 6, 7);
}

TEST(Math, TriangleNormalAndCorners)
{
    // (b-a) x (c-a) = (1,0,0) x (1,1,0) = (0,0,1).
    ExpectVec(TriangleNormal(NQVEC3(0, 0, 0), NQVEC3(1, 0, 0), NQVEC3(1, 1, 0)), 0, 0, 1);
    NQVEC3 c[4];
    // With half-size 2 along the right (x) and up (y) axes, the corners run (-2,-2), (-2,2),
    // (2,2), (2,-2).
    SquareCorners(NQVEC3(0, 0, 0), NQVEC3(1, 0, 0), NQVEC3(0, 1, 0), 2, c);
    ExpectVec(c[0], -2, -2, 0);
    ExpectVec(c[1], -2, 2, 0);
    ExpectVec(c[2], 2, 2, 0);
    ExpectVec(c[3], 2, -2, 0);
    RibbonCorners(NQVEC3(0, 0, 0), NQVEC3(1, 0, 0), 0.5f, NQVEC3(0, 1, 0), c);
    // n = (1,0,0) x (0,1,0) = (0,0,1)
    ExpectVec(c[0], 0, 0, -0.5f);
    ExpectVec(c[1], 0, 0, 0.5f);
    ExpectVec(c[2], 1, 0, 0.5f);
    ExpectVec(c[3], 1, 0, -0.5f);
}

TEST(Math, InverseTimesMatrixIsIdentity)
{
    NQMATRIX m;
    RotateXYZ(m, 0.3f, -1.1f, 2.0f);
    ScaleAxes(m, 2, 3, 0.5f);
    m.m[12] = 4;
    m.m[13] = -2;
    m.m[14] = 9;
    // Both product orders must give the identity within 1e-5; the perspective inverse is checked
    // within 1e-4.
    ExpectIdentity(Multiply(Inverse(m), m), 1e-5f);
    ExpectIdentity(Multiply(m, Inverse(m)), 1e-5f);
    NQMATRIX p = Perspective(0.8f, 1.5f, 1, 100);
    ExpectIdentity(Multiply(Inverse(p), p), 1e-4f);
    NQMATRIX z;
    z.SetZero();
    // A zero matrix has no inverse, yet Inverse still returns, with entries that are not finite.
    EXPECT_FALSE(std::isfinite(Inverse(z).m[0]));
}

TEST(Math, DivideScalar)
{
    NQMATRIX m;
    // Every element is divided, so the identity gives 0.25 on the diagonal and zeros elsewhere.
    NQMATRIX d = DivideScalar(m, 4);
    EXPECT_FLOAT_EQ(d.m[0], 0.25f);
    EXPECT_FLOAT_EQ(d.m[1], 0);
}

TEST(Math, LookAtIdentityRotation)
{
    // An eye at z = 10 looking at the origin with y up gives an identity rotation and a
    // translation of -10 in m[14].
    NQMATRIX v = LookAt(NQVEC3(0, 0, 10), NQVEC3(0, 0, 0), NQVEC3(0, 1, 0));
    for (int i = 0; i < 16; i++)
    {
        float expect = (i % 5 == 0) ? 1.0f : 0.0f;
        if (i == 14) expect = -10;
        EXPECT_NEAR(v.m[i], expect, 1e-6f) << i;
    }
}

TEST(Math, PerspectiveAndOrtho)
{
    // For a 90° field of view tan(45°) = 1, so m[5] = 1 and m[0] = 1/aspect = 0.5. With near 1 and
    // far 101, m[10] and m[14] both come to 101 / (1 - 101).
    NQMATRIX p = Perspective((float)M_PI / 2, 2, 1, 101);
    EXPECT_NEAR(p.m[0], 0.5f, 1e-6f);
    EXPECT_NEAR(p.m[5], 1, 1e-6f);
    EXPECT_NEAR(p.m[10], 101.0f / -100, 1e-6f);
    EXPECT_EQ(p.m[11], -1);
    EXPECT_NEAR(p.m[14], 101.0f / -100, 1e-6f);
    EXPECT_EQ(p.m[15], 0);
    // Pixel (0,0) maps to (-1,1) and pixel (799,599) to (1,-1), so y runs downward on screen.
    NQMATRIX o = Ortho(0, 799, 599, 0, 0, 1);
    ExpectVec(TransformCoord(NQVEC3(0, 0, 0), o), -1, 1, 1);
    ExpectVec(TransformCoord(NQVEC3(799, 599, 0.5f), o), 1, -1, 1.5f);
}

TEST(Math, Rotations)
{
    NQMATRIX m;
    RotateZ(m, 0);
    ExpectIdentity(m, 0);
    RotateZ(m, (float)M_PI / 2);
    ExpectVec(TransformNormal(NQVEC3(1, 0, 0), m), 0, 1, 0);
    NQMATRIX a;
    RotateAxis(a, NQVEC3(0, 0, 1), (float)M_PI / 2);
    ExpectVec(TransformNormal(NQVEC3(1, 0, 0), a), 0, -1, 0); // opposite sense to RotateZ
    NQMATRIX x;
    RotateXYZ(x, 0, 0, (float)M_PI / 2);
    ExpectVec(TransformNormal(NQVEC3(1, 0, 0), x), 0, 1, 0);
    NQMATRIX y;
    // A quarter turn about y sends the x axis to -z.
    RotateXYZ(y, 0, (float)M_PI / 2, 0);
    ExpectVec(TransformNormal(NQVEC3(1, 0, 0), y), 0, 0, -1);
}

TEST(Math, ScaleAxesKeepsTranslation)
{
    NQMATRIX m;
    m.m[12] = 5;
    // The vector overload scales the diagonal only, leaving m[12] = 5 and m[15] = 1.
    ScaleAxes(m, NQVEC3(2, 2, 2));
    EXPECT_EQ(m.m[12], 5);
    EXPECT_EQ(m.m[13], 0);
    EXPECT_EQ(m.m[0], 2);
    EXPECT_EQ(m.m[15], 1);
}

TEST(Math, SphericalDir)
{
    NQVEC3 ang(90, 30, 1), d;
    // x is an angle in degrees, y a yaw in degrees (30° becomes 0.5236 rad), and z the length. At
    // x = 90 the horizontal part is 0.001 times the yaw direction, not zero.
    EXPECT_EQ(SphericalDir(ang, d), 1);
    float yaw = 30 * 0.017453292f;
    ExpectVec(d, 0.001f * std::cos(yaw), 1, 0.001f * std::sin(yaw));
    NQVEC3 a2(100, 0, 1);
    // Past 90 the function returns -1. An angle of 370 wraps to 10 and -180 wraps to 180, and the
    // wrapped value is written back into the input.
    EXPECT_EQ(SphericalDir(a2, d), -1);
    NQVEC3 a3(370, 0, 2);
    EXPECT_EQ(SphericalDir(a3, d), 1);
    EXPECT_FLOAT_EQ(a3.x, 10);
    NQVEC3 a4(-180, 0, 1);
    SphericalDir(a4, d);
    EXPECT_FLOAT_EQ(a4.x, 180);
    NQVEC3 a5(0, 0, 3);
    SphericalDir(a5, d);
    // At zero angles the direction is +x, scaled by the length 3.
    ExpectVec(d, 3, 0, 0);
}

TEST(Math, TangentSpace)
{
    NQVEC3 t, b;
    float t0[2] = {0, 0}, t1[2] = {1, 0}, t2[2] = {0, 1};
    // UV deltas (1,0) and (0,1) make the tangent the first edge (2,0,0) and the bitangent the
    // second edge (0,3,0).
    AddTangentSpace(NQVEC3(0, 0, 0), NQVEC3(2, 0, 0), NQVEC3(0, 3, 0), t0, t1, t2, t, b);
    ExpectVec(t, 2, 0, 0);
    ExpectVec(b, 0, 3, 0);
    // UVs (1,1) and (2,2) are parallel, so the determinant is 1*2 - 1*2 = 0, and t is left at
    // (2,0,0).
    float d1[2] = {1, 1}, d2[2] = {2, 2};
    AddTangentSpace(NQVEC3(0, 0, 0), NQVEC3(2, 0, 0), NQVEC3(0, 3, 0), t0, d1, d2, t, b); // det 0
    ExpectVec(t, 2, 0, 0);
}

TEST(Math, Colours)
{
    // The packed value 0x80FF007F is read from the low byte up as red 127, green 0, blue 255,
    // alpha 128.
    NQCOLOR c = FromPacked(0x80FF0000u | 0x7F);
    EXPECT_NEAR(c.r, 127 / 255.0f, 1e-6f);
    EXPECT_NEAR(c.g, 0, 1e-6f);
    EXPECT_NEAR(c.b, 1, 1e-6f);
    EXPECT_NEAR(c.a, 128 / 255.0f, 1e-6f);
    // Scale multiplies only the colour channels: g becomes 0.5*2 = 1 while alpha stays 0.7.
    NQCOLOR s = Scale(NQCOLOR(1, 0.5f, 0.25f, 0.7f), 2);
    EXPECT_FLOAT_EQ(s.g, 1);
    EXPECT_FLOAT_EQ(s.a, 0.7f);
    NQCOLOR p(0.1f, 0.2f, 0.3f, 0.4f), q(1, 1, 1, 1);
    // Add and Sub do not clamp (r = 1.1), and both take alpha from the first operand rather than
    // combining the two.
    EXPECT_FLOAT_EQ(Add(p, q).r, 1.1f);
    EXPECT_FLOAT_EQ(Add(p, q).a, 0.4f);
    EXPECT_FLOAT_EQ(Sub(q, p).b, 0.7f);
    EXPECT_FLOAT_EQ(Sub(q, p).a, 1);
}
