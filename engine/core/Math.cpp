/*
 * Out-of-line vector and matrix helpers: turning angles into a direction, accumulating tangent
 * space, building quad corners, inverting a matrix, building view and projection matrices, and
 * rotating or scaling a matrix in place. The functions share no state and can be called in any
 * order. Each rotation helper sets M to M x R, so with row vectors the new rotation acts after
 * everything M already did.
 */
#include "engine/core/Math.h"

int SphericalDir(NQVEC3& angles, NQVEC3& d)
{
    const float rad = 0.017453292f;
    float pitch = angles.x;
    if (std::isfinite(pitch))
    {
        // fmod keeps the sign of its input, so the loops run at most once. For example, -540
        // becomes -180 and then 180, and 540 becomes 180, which is kept because the range includes
        // 180.
        if (pitch > 180.0f || pitch <= -180.0f)
        {
            // Same result as repeated +-360 without looping on huge values.
            pitch = std::fmod(pitch, 360.0f);
            while (pitch > 180.0f) pitch -= 360.0f;
            while (pitch <= -180.0f) pitch += 360.0f;
        }
    }
    angles.x = pitch;
    float yaw = angles.y, r = angles.z;
    // Truncation means every pitch in [90, 91) or (-91, -90] counts as 90 or -90. A NaN pitch
    // gives 0, so the function returns 1 and a NaN direction.
    long ip = std::isfinite(pitch) ? (long)pitch : 0;
    // At straight up or down, cos would erase the horizontal part. The small factor keeps a tiny
    // x/z component, so the yaw still shows in the direction.
    float k = (ip == 90 || ip == -90) ? 0.001f : std::cos(pitch * rad);
    d = NQVEC3(k * std::cos(yaw * rad) * r, std::sin(pitch * rad) * r, k * std::sin(yaw * rad) * r);
    // A pitch past the vertical flips the up sign. For example, a pitch of 135 truncates to 135
    // and returns -1.
    return (ip >= -90 && ip <= 90) ? 1 : -1;
}

void AddTangentSpace(const NQVEC3& p0, const NQVEC3& p1, const NQVEC3& p2, const float t0[2], const float t1[2],
                     const float t2[2], NQVEC3& tangent, NQVEC3& binormal)
{
    NQVEC3 e1 = p1 - p0, e2 = p2 - p0;
    float du1 = t1[0] - t0[0], dv1 = t1[1] - t0[1];
    float du2 = t2[0] - t0[0], dv2 = t2[1] - t0[1];
    float det = du1 * dv2 - dv1 * du2;
    // When the UV edges are degenerate, the triangle adds nothing, and both accumulators keep the
    // values they had.
    if (std::fabs(det) <= 1e-7f) return;
    tangent += (e1 * dv2 - e2 * dv1) / det;
    binormal += (e2 * du1 - e1 * du2) / det;
}

void SquareCorners(const NQVEC3& m, const NQVEC3& a, const NQVEC3& b, float s, NQVEC3 out[4])
{
    NQVEC3 as = a * s, bs = b * s;
    out[0] = m - bs - as;
    out[1] = m + bs - as;
    out[2] = m + bs + as;
    out[3] = m - bs + as;
}

void RibbonCorners(const NQVEC3& p0, const NQVEC3& p1, float s, const NQVEC3& q, NQVEC3 out[4])
{
    // n is perpendicular to the plane through p0, p1 and q, so the strip's width lies across that
    // plane. If q is collinear with p0 and p1, n is zero, and each corner pair collapses onto p0
    // or p1.
    NQVEC3 n = Normalize(Cross(p1 - p0, q - p0)) * s;
    out[0] = p0 - n;
    out[1] = p0 + n;
    out[2] = p1 + n;
    out[3] = p1 - n;
}

NQMATRIX Inverse(const NQMATRIX& M)
{
    const float* m = M.m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expanding along row 0 of m against column 0 of the cofactors gives the determinant.
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    NQMATRIX R;
    for (int i = 0; i < 16; i++) R.m[i] = inv[i] / det;
    return R;
}

NQMATRIX LookAt(const NQVEC3& eye, const NQVEC3& target, const NQVEC3& up)
{
    // z points from target to eye, so the view looks down -z. If up is parallel to that line, x
    // and y come out zero.
    NQVEC3 z = Normalize(eye - target);
    NQVEC3 x = Normalize(Cross(up, z));
    NQVEC3 y = Normalize(Cross(z, x));
    NQMATRIX M;
    float* m = M.m;
    m[0] = x.x; m[4] = x.y; m[8] = x.z;
    m[1] = y.x; m[5] = y.y; m[9] = y.z;
    m[2] = z.x; m[6] = z.y; m[10] = z.z;
    m[3] = m[7] = m[11] = 0;
    // These three values carry the eye to the origin: eye x M = (0, 0, 0).
    m[12] = -Dot(x, eye);
    m[13] = -Dot(y, eye);
    m[14] = -Dot(z, eye);
    m[15] = 1;
    return M;
}

NQMATRIX Perspective(float fov, float aspect, float zNear, float zFar)
{
    NQMATRIX M;
    M.SetZero();
    float e = 1.0f / std::tan(fov / 2);
    M.m[0] = e / aspect;
    M.m[5] = e;
    // fov is in radians, measured vertically. Depth maps to 0 at z = -zNear and to 1 at z = -zFar.
    // For example, at z = -zNear the depth is (-nf + nf) / (n - f) = 0, divided by w' = n.
    M.m[10] = zFar / (zNear - zFar);
    // w' = -z, which supplies the perspective divide.
    M.m[11] = -1;
    M.m[14] = zNear * zFar / (zNear - zFar);
    return M;
}

NQMATRIX Ortho(float l, float r, float b, float t, float n, float f)
{
    NQMATRIX M;
    M.SetZero();
    M.m[0] = 2 / (r - l);
    M.m[5] = 2 / (t - b);
    M.m[10] = 1 / (f - n);
    // Together with m[0], this maps x = l to -1 and x = r to +1. For example, 2l/(r - l) - (r +
    // l)/(r - l) = -1.
    M.m[12] = -(r + l) / (r - l);
    M.m[13] = -(t + b) / (t - b);
    M.m[14] = (f + n) / (f - n);
    M.m[15] = 1;
    return M;
}

void RotateZ(NQMATRIX& M, float angle)
{
    // A zero angle skips the multiply, leaving M bit-for-bit unchanged.
    if (angle == 0) return;
    NQMATRIX R;
    float co = std::cos(angle), si = std::sin(angle);
    // With row vectors, (1, 0, 0) maps to (cos, sin, 0), so x turns toward y.
    R.m[0] = co; R.m[1] = si;
    R.m[4] = -si; R.m[5] = co;
    M = Multiply(M, R);
}

void RotateXYZ(NQMATRIX& M, float a, float b, float g)
{
    float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sg = std::sin(g), cg = std::cos(g);
    NQMATRIX R;
    R.m[0] = cg * cb; R.m[1] = cb * sg; R.m[2] = -sb;
    R.m[4] = cg * sb * sa - ca * sg; R.m[5] = sg * sb * sa + cg * ca; R.m[6] = cb * sa;
    R.m[8] = cg * ca * sb + sg * sa; R.m[9] = ca * sg * sb - cg * sa; R.m[10] = ca * cb;
    M = Multiply(M, R);
}

void RotateAxis(NQMATRIX& M, const NQVEC3& axis, float angle)
{
    // The axis is used as given. The result is a pure rotation only for a unit-length axis.
    float co = std::cos(angle), si = std::sin(angle), t = 1 - co;
    float x = axis.x, y = axis.y, z = axis.z;
    NQMATRIX R;
    R.m[0] = x * x * t + co; R.m[1] = x * y * t - z * si; R.m[2] = x * z * t + y * si;
    R.m[4] = x * y * t + z * si; R.m[5] = y * y * t + co; R.m[6] = y * z * t - x * si;
    R.m[8] = x * z * t - y * si; R.m[9] = y * z * t + x * si; R.m[10] = z * z * t + co;
    M = Multiply(M, R);
}

void ScaleAxes(NQMATRIX& M, float sx, float sy, float sz)
{
    for (int r = 0; r < 3; r++)
    {
        // Only the upper 3 x 3 is scaled. The translation in m[12..14] keeps its value, which
        // differs from multiplying by a scale matrix afterward.
        M.m[4 * r] *= sx;
        M.m[4 * r + 1] *= sy;
        M.m[4 * r + 2] *= sz;
    }
}
