// Helpers shared by the mesh tests: buffers built from position lists, a
// log recorder, and element access by offset.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/mesh/Mesh.h"

namespace meshtest
{
// Records every log line while alive.
struct LogRecorder
{
    // All recorders share this one function-local list, and it outlives any single recorder. Each
    // constructor empties it, so Has and Count see only the lines logged since the newest recorder
    // started.
    static std::vector<std::pair<int, std::string>>& Lines()
    {
        static std::vector<std::pair<int, std::string>> s_lines;
        return s_lines;
    }
    // Keeps each record's colour and text, in the order they arrive.
    static void Hook(const nqLogRecord& r) { Lines().push_back({r.colour, r.text}); }
    LogRecorder()
    {
        Lines().clear();
        // Installing the hook replaces whatever hook was set before. The destructor then clears it
        // to null rather than restoring the earlier one.
        g_logHook = Hook;
    }
    ~LogRecorder() { g_logHook = nullptr; }
    // A line matches only when its colour and its whole text are both equal.
    bool Has(int colour, const std::string& text) const
    {
        for (auto& l : Lines())
            if (l.first == colour && l.second == text) return true;
        return false;
    }
    // Counts the lines of one colour, for example every error line since construction.
    int Count(int colour) const
    {
        int n = 0;
        for (auto& l : Lines())
            if (l.first == colour) n++;
        return n;
    }
};

// Copies 12 bytes starting at x. This relies on x, y and z being three consecutive floats, and the
// copy reads vertex data that may not be aligned.
inline NQVEC3 ReadVec3(const uint8_t* p)
{
    NQVEC3 v;
    memcpy(&v.x, p, 12);
    return v;
}

// Writes the floats back to back from p, with no bound on the destination.
inline void WriteFloats(uint8_t* p, std::initializer_list<float> f)
{
    memcpy(p, f.begin(), f.size() * sizeof(float));
}

// A buffer in `format` whose vertices have the given positions (other
// elements zeroed) and the given indices.
inline nqMeshBase* MakeBuffer(uint32_t format, const std::vector<NQVEC3>& positions, const std::vector<int>& indices)
{
    // The caller owns the returned buffer. Lock fills only the vertex pointer here; indices go
    // through SetIndex, so they follow the buffer's own index width.
    nqMeshBase* mb = new nqMeshBase;
    mb->Create(format, (int)positions.size(), (int)indices.size());
    uint8_t* v = nullptr;
    mb->Lock((void**)&v, nullptr);
    // Zeroing the whole vertex block is what leaves normals, colours and texture sets at zero.
    // Positions are then written at offset 0 of each stride-sized vertex.
    if (v) memset(v, 0, (size_t)mb->m_vertexBytes);
    for (size_t i = 0; i < positions.size(); i++)
        memcpy(v + i * mb->m_stride, &positions[i].x, 12);
    for (size_t i = 0; i < indices.size(); i++)
        mb->SetIndex((int)i, indices[i]);
    mb->Unlock();
    return mb;
}

// Byte address of vertex i. For stride 28 and i = 3 this is 84 bytes in. The size_t cast keeps the
// product from overflowing int.
inline uint8_t* VertexAt(nqMeshBase* mb, int i)
{
    return mb->m_vertices.Data() + (size_t)i * mb->m_stride;
}

inline NQVEC3 NormalOf(nqMeshBase* mb, int i)
{
    return ReadVec3(VertexAt(mb, i) + mb->m_normalOffset);
}

// Reads 12 bytes at the set's offset, whatever the set's width.
inline NQVEC3 TexSetOf(nqMeshBase* mb, int i, int set)
{
    return ReadVec3(VertexAt(mb, i) + mb->m_texOffset[set]);
}

// Component-wise |a - b| <= eps, reported with both vectors.
inline ::testing::AssertionResult Vec3Near(const char* ea, const char* eb, const char*, const NQVEC3& a,
                                           const NQVEC3& b, float eps)
{
    // Each component must lie within eps, inclusive, so an eps of 0 demands exact equality. The
    // third name, the eps expression text, is not used.
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ea << " = (" << a.x << ", " << a.y << ", " << a.z << ") but " << eb
                                         << " = (" << b.x << ", " << b.y << ", " << b.z << "), eps " << eps;
}
} // namespace meshtest

#define EXPECT_VEC3_NEAR(a, b, eps) EXPECT_PRED_FORMAT3(meshtest::Vec3Near, a, b, eps)
