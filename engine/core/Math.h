// Vector and matrix math. Points are row vectors multiplied on
// the left; NQMATRIX is sixteen floats row by row (element (r, c) = m[4r+c]),
// translation in m[12..14]; A x B applies A first, then B.
#pragma once

#include <cmath>
#include <cstdint>

struct NQVEC3
{
    float x = 0, y = 0, z = 0;
    NQVEC3() = default;
    NQVEC3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    NQVEC3 operator+(const NQVEC3& b) const { return NQVEC3(x + b.x, y + b.y, z + b.z); }
    NQVEC3 operator-(const NQVEC3& b) const { return NQVEC3(x - b.x, y - b.y, z - b.z); }
    NQVEC3 operator-() const { return NQVEC3(-x, -y, -z); }
    NQVEC3 operator*(float s) const { return NQVEC3(x * s, y * s, z * s); }
    NQVEC3 operator/(float s) const { return NQVEC3(x / s, y / s, z / s); }
    NQVEC3& operator+=(const NQVEC3& b) { x += b.x; y += b.y; z += b.z; return *this; }
    NQVEC3& operator-=(const NQVEC3& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }
    NQVEC3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const NQVEC3& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const NQVEC3& b) const { return !(*this == b); }
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
};
inline NQVEC3 operator*(float s, const NQVEC3& v) { return v * s; }

struct NQMATRIX
{
    float m[16];
    // Identity.
    NQMATRIX() { SetIdentity(); }
    explicit NQMATRIX(const float* f)
    {
        for (int i = 0; i < 16; i++) m[i] = f[i];
    }
    void SetIdentity()
    {
        for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    void SetZero()
    {
        for (int i = 0; i < 16; i++) m[i] = 0.0f;
    }
    static NQMATRIX Identity() { return NQMATRIX(); }
    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    float& operator()(int r, int c) { return m[4 * r + c]; }
    float operator()(int r, int c) const { return m[4 * r + c]; }
    bool operator==(const NQMATRIX& b) const
    {
        for (int i = 0; i < 16; i++)
            if (m[i] != b.m[i]) return false;
        return true;
    }
    bool operator!=(const NQMATRIX& b) const { return !(*this == b); }
    inline NQMATRIX operator*(const NQMATRIX& b) const;
    NQMATRIX& operator*=(const NQMATRIX& b) { return *this = *this * b; }
};

struct NQCOLOR
{
    float r = 0, g = 0, b = 0, a = 0;
    NQCOLOR() = default;
    NQCOLOR(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
};

// ---- vectors ---------------------------------------------------------------
inline float Dot(const NQVEC3& a, const NQVEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline NQVEC3 Cross(const NQVEC3& a, const NQVEC3& b)
{
    return NQVEC3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float LengthSq(const NQVEC3& v) { return Dot(v, v); }
inline float Length(const NQVEC3& v) { return std::sqrt(Dot(v, v)); }
// Divides by the length when it is greater than 0; a zero vector stays zero.
inline NQVEC3 Normalize(const NQVEC3& v)
{
    float len = Length(v);
    return len > 0 ? NQVEC3(v.x / len, v.y / len, v.z / len) : v;
}
inline void Normalize(NQVEC3* v) { *v = Normalize(*v); }
inline NQVEC3 Add(const NQVEC3& a, const NQVEC3& b) { return a + b; }
inline NQVEC3 Sub(const NQVEC3& a, const NQVEC3& b) { return a - b; }
inline NQVEC3 Scale(const NQVEC3& a, float s) { return a * s; }
inline NQVEC3 Min(const NQVEC3& a, const NQVEC3& b)
{
    return NQVEC3(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
inline NQVEC3 Max(const NQVEC3& a, const NQVEC3& b)
{
    return NQVEC3(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}
inline NQVEC3 Lerp(const NQVEC3& a, const NQVEC3& b, float t) { return a + (b - a) * t; }

// (x, y, z, 1) x M divided by w'.
inline NQVEC3 TransformCoord(const NQVEC3& p, const NQMATRIX& M)
{
    const float* m = M.m;
    float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    return NQVEC3(x / w, y / w, z / w);
}
// Upper 3 x 3 only.
inline NQVEC3 TransformNormal(const NQVEC3& v, const NQMATRIX& M)
{
    const float* m = M.m;
    return NQVEC3(v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
                  v.x * m[2] + v.y * m[6] + v.z * m[10]);
}
// out = (in[0], in[1], in[2], in[3]) x M, no division. in and out may alias.
inline void Transform4(const NQMATRIX& M, const float in[4], float out[4])
{
    const float* m = M.m;
    float x = in[0], y = in[1], z = in[2], w = in[3];
    out[0] = x * m[0] + y * m[4] + z * m[8] + w * m[12];
    out[1] = x * m[1] + y * m[5] + z * m[9] + w * m[13];
    out[2] = x * m[2] + y * m[6] + z * m[10] + w * m[14];
    out[3] = x * m[3] + y * m[7] + z * m[11] + w * m[15];
}
inline void Transform4(const NQMATRIX& M, float x, float y, float z, float w, float out[4])
{
    float in[4] = {x, y, z, w};
    Transform4(M, in, out);
}
// Normalize((p1 - p0) x (p2 - p1)).
inline NQVEC3 TriangleNormal(const NQVEC3& p0, const NQVEC3& p1, const NQVEC3& p2)
{
    return Normalize(Cross(p1 - p0, p2 - p1));
}
// angles = (pitch, yaw, r) in degrees; pitch is wrapped into (-180, 180] and
// stored back. Returns the up sign (1 or -1).
int SphericalDir(NQVEC3& angles, NQVEC3& direction);
// Accumulates the triangle's tangent and binormal (t0..t2: u, v pairs).
void AddTangentSpace(const NQVEC3& p0, const NQVEC3& p1, const NQVEC3& p2, const float t0[2], const float t1[2],
                     const float t2[2], NQVEC3& tangent, NQVEC3& binormal);
// m - b s - a s, m + b s - a s, m + b s + a s, m - b s + a s.
void SquareCorners(const NQVEC3& m, const NQVEC3& a, const NQVEC3& b, float s, NQVEC3 out[4]);
// Strip along p0 -> p1 facing q: p0 - n s, p0 + n s, p1 + n s, p1 - n s.
void RibbonCorners(const NQVEC3& p0, const NQVEC3& p1, float s, const NQVEC3& q, NQVEC3 out[4]);

// ---- matrices --------------------------------------------------------------
inline NQMATRIX Multiply(const NQMATRIX& A, const NQMATRIX& B)
{
    NQMATRIX R;
    const float* a = A.m;
    const float* b = B.m;
    for (int r = 0; r < 4; r++)
    {
        float a0 = a[4 * r], a1 = a[4 * r + 1], a2 = a[4 * r + 2], a3 = a[4 * r + 3];
        for (int c = 0; c < 4; c++)
            R.m[4 * r + c] = a0 * b[c] + a1 * b[4 + c] + a2 * b[8 + c] + a3 * b[12 + c];
    }
    return R;
}
inline NQMATRIX NQMATRIX::operator*(const NQMATRIX& b) const { return Multiply(*this, b); }
// Adjugate divided element-wise by the determinant; no singularity test.
NQMATRIX Inverse(const NQMATRIX& M);
// Every element x (1 / s).
inline NQMATRIX DivideScalar(const NQMATRIX& M, float s)
{
    NQMATRIX R;
    float k = 1.0f / s;
    for (int i = 0; i < 16; i++) R.m[i] = M.m[i] * k;
    return R;
}
NQMATRIX LookAt(const NQVEC3& eye, const NQVEC3& target, const NQVEC3& up);
NQMATRIX Perspective(float fov, float aspect, float zNear, float zFar);
NQMATRIX Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
// M := M x R; angles in radians.
void RotateZ(NQMATRIX& M, float angle);
void RotateXYZ(NQMATRIX& M, float ax, float ay, float az);
void RotateAxis(NQMATRIX& M, const NQVEC3& axis, float angle);
// Columns 0..2 of rows 0..2 times sx, sy, sz.
void ScaleAxes(NQMATRIX& M, float sx, float sy, float sz);
inline void ScaleAxes(NQMATRIX& M, const NQVEC3& s) { ScaleAxes(M, s.x, s.y, s.z); }

// ---- colours ---------------------------------------------------------------
// Bytes from the lowest (red) x 1/255.
inline NQCOLOR FromPacked(uint32_t c)
{
    const float k = 0.003921569f;
    return NQCOLOR((float)(c & 0xFF) * k, (float)((c >> 8) & 0xFF) * k, (float)((c >> 16) & 0xFF) * k,
                   (float)(c >> 24) * k);
}
inline NQCOLOR Scale(const NQCOLOR& c, float s) { return NQCOLOR(c.r * s, c.g * s, c.b * s, c.a); }
inline NQCOLOR Add(const NQCOLOR& p, const NQCOLOR& q) { return NQCOLOR(p.r + q.r, p.g + q.g, p.b + q.b, p.a); }
inline NQCOLOR Sub(const NQCOLOR& p, const NQCOLOR& q) { return NQCOLOR(p.r - q.r, p.g - q.g, p.b - q.b, p.a); }
