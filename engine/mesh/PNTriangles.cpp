// nqMesh::CreatePNTriangles: curved point-normal triangles. Each source
// triangle becomes a cubic Bezier patch for positions and a quadratic one
// for normals, both built from the corner positions and normals alone, and
// is sampled on a triangular grid of n + 1 segments per edge.
// Based on: Vlachos, Peters, Boyd, Mitchell, "Curved PN Triangles" (2001).
#include "engine/mesh/Mesh.h"

#include <cstring>

#include "engine/core/Log.h"

namespace
{
inline NQVEC3 LoadVec3(const uint8_t* p)
{
    NQVEC3 v;
    memcpy(&v.x, p, 12);
    return v;
}

inline void StoreVec3(uint8_t* p, const NQVEC3& v)
{
    memcpy(p, &v.x, 12);
}

// Control points of one source triangle.
struct defPatch
{
    NQVEC3 p[3];       // corners P1, P2, P3
    NQVEC3 edge[3][3]; // edge[i][j]: the point next to Pi on the edge towards Pj
    NQVEC3 centre;
    NQVEC3 n[3];       // corner normals
    NQVEC3 edgeN[3][3]; // edgeN[i][j] == edgeN[j][i]: mid-edge normal
};

void BuildPatch(defPatch& patch)
{
    NQVEC3 sum;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
        {
            if (i == j) continue;
            // Pj projected into the tangent plane at Pi, a third of the way.
            NQVEC3 d = patch.p[j] - patch.p[i];
            patch.edge[i][j] = patch.p[i] + (d - patch.n[i] * Dot(d, patch.n[i])) * 0.3333f;
            sum += patch.edge[i][j];
        }
    patch.centre = sum * 0.25f - (patch.p[0] + patch.p[1] + patch.p[2]) * 0.16666667f;

    for (int i = 0; i < 3; i++)
    {
        int j = (i + 1) % 3;
        // The summed normals reflected in the plane across the edge, so that
        // inflections along the edge show in the shading.
        NQVEC3 s = patch.n[i] + patch.n[j];
        NQVEC3 e = Normalize(patch.p[j] - patch.p[i]);
        NQVEC3 h = s - e * (2.0f * Dot(s, e));
        patch.edgeN[i][j] = patch.edgeN[j][i] = Normalize(h);
    }
}

NQVEC3 PatchPosition(const defPatch& patch, const float w[3])
{
    NQVEC3 r = patch.centre * (6.0f * w[0] * w[1] * w[2]);
    for (int i = 0; i < 3; i++)
    {
        r += patch.p[i] * (w[i] * w[i] * w[i]);
        for (int j = 0; j < 3; j++)
            if (j != i) r += patch.edge[i][j] * (3.0f * w[i] * w[i] * w[j]);
    }
    return r;
}

NQVEC3 PatchNormal(const defPatch& patch, const float w[3], bool linear)
{
    NQVEC3 r;
    if (linear)
    {
        for (int i = 0; i < 3; i++)
            r += patch.n[i] * w[i];
        return Normalize(r);
    }
    for (int i = 0; i < 3; i++)
    {
        r += patch.n[i] * (w[i] * w[i]);
        int j = (i + 1) % 3;
        r += patch.edgeN[i][j] * (2.0f * w[i] * w[j]);
    }
    return Normalize(r);
}

// Colour bytes: red, green and blue blended with each term truncated, alpha
// taken from the first corner.
void BlendColor(uint8_t* out, const uint8_t* const c[3], const float w[3])
{
    for (int ch = 0; ch < 3; ch++)
    {
        int v = 0;
        for (int i = 0; i < 3; i++)
            v += (int)((float)c[i][ch] * w[i]);
        out[ch] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    out[3] = c[0][3];
}

void BlendFloats(uint8_t* out, const uint8_t* const c[3], const float w[3], int count)
{
    for (int f = 0; f < count; f++)
    {
        float v = 0;
        for (int i = 0; i < 3; i++)
        {
            float x;
            memcpy(&x, c[i] + 4 * f, 4);
            v += x * w[i];
        }
        memcpy(out + 4 * f, &v, 4);
    }
}
} // namespace

nqMesh* nqMesh::CreatePNTriangles(int n, bool linearNormals)
{
    if (n < 0)
    {
        nqLog(NQ_LOG_ERROR, "nqMesh[%s].CreatePNTriangles(%d) Error!", Name(), n);
        return nullptr;
    }
    nqMesh* mesh = new nqMesh;
    nqMeshBase* out = NewMeshBuffer(true);
    mesh->AddLevel(out);
    nqMeshBase* src = m_current;
    if (!src || !(src->m_format & VF_NORMAL) || !(src->m_format & VF_POSITION)) return mesh;

    const int64_t perVertices = (int64_t)(n + 2) * (n + 3) / 2;
    const int64_t perIndices = 3 * (int64_t)(n + 1) * (n + 1);
    const int64_t triangles = src->m_triangleCount;
    const int64_t vertexCount = triangles * perVertices;
    const int64_t indexCount = triangles * perIndices;
    if (vertexCount > INT32_MAX || indexCount > INT32_MAX)
    {
        nqLog(NQ_LOG_ERROR, "nqMesh[%s].CreatePNTriangles(%d) Size Error!", Name(), n);
        return mesh;
    }
    // Past 65536 vertices 16-bit indices would wrap round.
    uint32_t format = src->m_format;
    if (vertexCount > 65536) format |= VF_INDEX32;
    if (!out->Create(format, (int)vertexCount, (int)indexCount)) return mesh;

    uint8_t *sv = nullptr, *si = nullptr, *dv = nullptr, *di = nullptr;
    src->Lock((void**)&sv, (void**)&si);
    out->Lock((void**)&dv, (void**)&di);
    if (sv && si && dv && di)
    {
        const float s = 1.0f / (float)(n + 1);
        const int stride = src->m_stride;
        for (int64_t t = 0; t < triangles; t++)
        {
            uint8_t* base = dv + (size_t)(t * perVertices) * stride;
            const int firstVertex = (int)(t * perVertices);
            int corner[3] = {src->GetIndex((int)(3 * t)), src->GetIndex((int)(3 * t + 1)),
                             src->GetIndex((int)(3 * t + 2))};
            bool valid = true;
            for (int c : corner)
                if (c < 0 || c >= src->m_vertexCount) valid = false;

            if (!valid)
                // A triangle naming a vertex that is not there becomes a
                // patch of zeroed, degenerate vertices.
                memset(base, 0, (size_t)perVertices * stride);
            else
            {
                const uint8_t* v[3];
                defPatch patch;
                for (int i = 0; i < 3; i++)
                {
                    v[i] = sv + (size_t)corner[i] * stride;
                    patch.p[i] = LoadVec3(v[i] + src->m_posOffset);
                    patch.n[i] = LoadVec3(v[i] + src->m_normalOffset);
                }
                BuildPatch(patch);

                uint8_t* o = base;
                for (int j = 0; j <= n + 1; j++)
                    for (int m = 0; m <= j; m++, o += stride)
                    {
                        float w[3] = {(float)(j - m) * s, 1.0f - (float)j * s, (float)m * s};
                        StoreVec3(o + src->m_posOffset, PatchPosition(patch, w));
                        StoreVec3(o + src->m_normalOffset, PatchNormal(patch, w, linearNormals));
                        const uint8_t* c[3];
                        if (src->m_format & VF_PSIZE)
                        {
                            for (int i = 0; i < 3; i++) c[i] = v[i] + src->m_psizeOffset;
                            BlendFloats(o + src->m_psizeOffset, c, w, 1);
                        }
                        if (src->m_format & VF_DIFFUSE)
                        {
                            for (int i = 0; i < 3; i++) c[i] = v[i] + src->m_diffuseOffset;
                            BlendColor(o + src->m_diffuseOffset, c, w);
                        }
                        if (src->m_format & VF_SPECULAR)
                        {
                            for (int i = 0; i < 3; i++) c[i] = v[i] + src->m_specularOffset;
                            BlendColor(o + src->m_specularOffset, c, w);
                        }
                        for (int set = 0; set < src->m_texCount; set++)
                        {
                            for (int i = 0; i < 3; i++) c[i] = v[i] + src->m_texOffset[set];
                            BlendFloats(o + src->m_texOffset[set], c, w, src->m_texSize[set] / 4);
                        }
                    }
            }

            // Rows r and r + 1 of the grid make 2r + 1 triangles, stepping
            // alternately along the lower (even steps) and upper row.
            int k = (int)(t * perIndices);
            for (int r = 0; r <= n; r++)
            {
                int a = firstVertex + (r + 1) * (r + 2) / 2; // first of row r + 1
                int b = firstVertex + r * (r + 1) / 2;       // first of row r
                for (int step = 0; step < 2 * r + 1; step++)
                {
                    int c = (step % 2 == 0) ? a + 1 : b + 1;
                    out->SetIndex(k++, a);
                    out->SetIndex(k++, b);
                    out->SetIndex(k++, c);
                    if (step % 2 == 0)
                        a = c;
                    else
                        b = c;
                }
            }
        }
    }
    out->Unlock();
    src->Unlock();
    return mesh;
}
