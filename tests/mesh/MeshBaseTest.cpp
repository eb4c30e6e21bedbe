// nqMeshBase: layouts from format words, attribute names, index widths,
// empty buffers, copies between layouts.
#include <gtest/gtest.h>

#include "tests/mesh/MeshTestUtil.h"

using namespace meshtest;

namespace
{
// One row of the layout table: what Create and the static format helpers should give for one
// format word, given 4 vertices and 6 indices.
struct LayoutCase
{
    const char* what;
    uint32_t format;
    uint32_t stored; // the format word the layout keeps
    int stride;
    int normal, psize, diffuse, specular; // offsets, 0 when absent
    // Expected byte offset of each texture set; the vector's size is also the expected m_texCount.
    std::vector<int> texOffsets;
    // Expected m_attribs mask, compared whole rather than bit by bit.
    uint32_t attribs;
    int tangentSet;
    // Bytes per index: 2 in every row except the 32-bit one, which has 4; the "empty" row keeps 2.
    int indexSize;
};

// Worked example: the first row's stride 28 is 12 bytes of position at 0, 12 of normal at 12 and 4
// of diffuse at 24. In "three sets", diffuse at 12 ends at 16, set 0 (2 floats) ends at 24, set 1
// (3 floats) at 36, and set 2 (3 floats) at 48. "Fifteen sets" keeps 8 sets of 8 bytes from 12, so
// the stride is 12 + 64 = 76.
const LayoutCase s_layouts[] = {
    // Viewer model: position, normal, diffuse.
    {"pos+normal+diffuse", 0x52, 0x52, 28, 12, 0, 24, 0, {}, 0x00B, 0, 2},
    // Three sets, sets 1 and 2 of 3 floats: UV, tangent, binormal.
    {"three sets", 0x0342 | (1 << 18) | (1 << 20), 0x0342 | (1 << 18) | (1 << 20), 48, 0, 0, 12, 0, {16, 24, 36},
     0x1A9, 1, 2},
    {"every fixed element", 0xF2, 0xF2, 36, 12, 24, 28, 32, {}, 0x01F, 0, 2},
    {"two 2-float sets", 0x212, 0x212, 40, 12, 0, 0, 0, {24, 32}, 0x063, 0, 2},
    {"two sets, second of 3 floats", 0x212 | (1 << 18), 0x212 | (1 << 18), 44, 12, 0, 0, 0, {24, 32}, 0x003, 0, 2},
    {"four 2-float sets", 0x402, 0x402, 44, 0, 0, 0, 0, {12, 20, 28, 36}, 0x1E1, 2, 2},
    {"one 1-float set", 0x102 | (3 << 16), 0x102 | (3 << 16), 16, 0, 0, 0, 0, {12}, 0x001, 0, 2},
    {"one 4-float set", 0x102 | (2 << 16), 0x102 | (2 << 16), 28, 0, 0, 0, 0, {12}, 0x001, 0, 2},
    // Unnamed bits and size codes past the set count are not kept.
    {"ignored bits", 0x52 | 0x1 | 0x4 | 0x8 | 0x1000 | 0x8000 | (1 << 16), 0x52, 28, 12, 0, 24, 0, {}, 0x00B, 0, 2},
    // Set counts above 8 are taken as 8.
    {"fifteen sets", 0xF02, 0x802, 76, 0, 0, 0, 0, {12, 20, 28, 36, 44, 52, 60, 68}, 0x001, 0, 2},
    {"32-bit indices", 0x2012, 0x2012, 24, 12, 0, 0, 0, {}, 0x003, 0, 4},
    {"empty", 0, 0, 0, 0, 0, 0, 0, {}, 0, 0, 2},
};
} // namespace

// Each row is checked against both the created instance and the static FormatStride and
// FormatWord, so the two paths must agree.
TEST(MeshBaseLayout, FormatWordTable)
{
    for (const LayoutCase& c : s_layouts)
    {
        SCOPED_TRACE(c.what);
        nqMeshBase mb;
        // With 4 vertices and 6 indices the expected sizes are 4 * stride and 6 * indexSize bytes,
        // and 6 / 3 = 2 triangles. This holds even for the empty format, whose stride is 0.
        ASSERT_TRUE(mb.Create(c.format, 4, 6));
        EXPECT_EQ(mb.m_format, c.stored);
        EXPECT_EQ(mb.m_stride, c.stride);
        EXPECT_EQ(nqMeshBase::FormatStride(c.format), c.stride);
        EXPECT_EQ(nqMeshBase::FormatWord(c.format), c.stored);
        EXPECT_EQ(mb.m_posOffset, 0);
        EXPECT_EQ(mb.m_normalOffset, c.normal);
        EXPECT_EQ(mb.m_psizeOffset, c.psize);
        EXPECT_EQ(mb.m_diffuseOffset, c.diffuse);
        EXPECT_EQ(mb.m_specularOffset, c.specular);
        // ASSERT stops the row before the loop below, so m_texOffset is never read past
        // m_texCount.
        ASSERT_EQ(mb.m_texCount, (int)c.texOffsets.size());
        for (size_t i = 0; i < c.texOffsets.size(); i++)
            EXPECT_EQ(mb.m_texOffset[i], c.texOffsets[i]) << "set " << i;
        EXPECT_EQ(mb.m_attribs, c.attribs);
        EXPECT_EQ(mb.m_tangentSet, c.tangentSet);
        EXPECT_EQ(mb.m_indexSize, c.indexSize);
        EXPECT_EQ(mb.m_vertexBytes, 4 * c.stride);
        EXPECT_EQ(mb.m_indexBytes, 6 * c.indexSize);
        EXPECT_EQ(mb.m_triangleCount, 2);
    }
}

// The tangent offset is the offset of texture set m_tangentSet: 24 is set 1 in the three-set
// layout (12 + 4 + 8). 28 is where set 2 starts after two 2-float sets (12 + 8 + 8); size codes on
// later sets do not move it.
TEST(MeshBaseLayout, TangentOffsetFollowsTangentSet)
{
    nqMeshBase three, four;
    three.Create(0x0342 | (1 << 18) | (1 << 20), 1, 0);
    four.Create(0x402 | (1 << 20) | (1 << 22), 1, 0);
    EXPECT_EQ(three.GetTangentOffset(), 24);
    EXPECT_EQ(four.GetTangentOffset(), 28);
}

// Going by these rows, names match without regard to case, several names map to one bit, and
// unknown, empty or null names give 0.
TEST(MeshBaseLayout, AttribNames)
{
    const struct
    {
        const char* name;
        uint32_t bit;
    } cases[] = {
        {"Pos", 0x001},     {"normal", 0x002},    {"Diffuse", 0x008},  {"COLOR", 0x008},     {"Specular", 0x010},
        {"UV", 0x020},      {"uv2", 0x040},       {"LMUV", 0x040},     {"Tangent", 0x080},   {"binormal", 0x100},
        {"BoneIndex", 0x200}, {"Weight", 0x400},  {"UV3", 0},          {"", 0},              {nullptr, 0},
    };
    // The null name is streamed as "(null)", so the failure message never reads through a null
    // pointer.
    for (auto& c : cases)
        EXPECT_EQ(AttribBit(c.name), c.bit) << (c.name ? c.name : "(null)");
}

// 65535 is the largest value that fits in 16 bits. 70000 does not, so it shows that the 4-byte
// width keeps the upper bits.
TEST(MeshBaseIndices, WidthFollowsFormat)
{
    const struct
    {
        uint32_t format;
        int size;
        int value;
    } cases[] = {{0x12, 2, 65535}, {0x2012, 4, 70000}};
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        nqMeshBase mb;
        mb.Create(c.format, 3, 3);
        ASSERT_EQ(mb.m_indexBytes, 3 * c.size);
        mb.SetIndex(0, 1);
        mb.SetIndex(1, c.value);
        mb.SetIndex(2, 2);
        EXPECT_EQ(mb.GetIndex(0), 1);
        EXPECT_EQ(mb.GetIndex(1), c.value);
        EXPECT_EQ(mb.GetIndex(2), 2);
        // Little-endian words of the chosen width, back to back.
        const uint8_t* raw = mb.m_indices.Data();
        // Starting from zero lets a 2-byte copy leave the high half clear, so one comparison
        // serves both widths.
        uint32_t second = 0;
        memcpy(&second, raw + c.size, (size_t)c.size);
        EXPECT_EQ(second, (uint32_t)c.value);
        // Only the low byte of the third index is read; the value 2 fits in it at either width.
        EXPECT_EQ(raw[2 * c.size], 2);
    }
}

// Zero counts are a valid Create. Lock then succeeds, hands back null for both buffers and still
// sets the locked bit.
TEST(MeshBaseCreate, EmptyBufferLocksToNull)
{
    nqMeshBase mb;
    ASSERT_TRUE(mb.Create(0x52, 0, 0));
    // Non-null starting values show that Lock writes null into the pointers rather than leaving
    // them as they were.
    void* v = (void*)1;
    void* i = (void*)1;
    EXPECT_TRUE(mb.Lock(&v, &i));
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(i, nullptr);
    EXPECT_TRUE(mb.m_state & NQ_MB_LOCKED);
    mb.Unlock();
    EXPECT_FALSE(mb.m_state & NQ_MB_LOCKED);
    EXPECT_EQ(mb.GetVertex(0), nullptr);
}

TEST(MeshBaseCreate, RecreateReleasesAndRejectsImpossibleSizes)
{
    LogRecorder log;
    nqMeshBase mb;
    // State bits are set in advance to show which of them Create clears.
    mb.m_state = NQ_MB_INDEVICE | NQ_MB_TANGENTS;
    ASSERT_TRUE(mb.Create(0x52, 10, 30));
    EXPECT_EQ(mb.m_state, NQ_MB_TANGENTS); // only the in-device bit is cleared
    // A negative count is refused. Each refused Create logs one error, which gives the count of 2
    // checked below.
    EXPECT_FALSE(mb.Create(0x52, -1, 3));
    EXPECT_FALSE(mb.Create(0x52, 0x7FFFFFFF, 3)); // stride 28: bytes past 2 GiB
    EXPECT_EQ(log.Count(NQ_LOG_ERROR), 2);
    // After the failed calls the buffer is empty: no vertices and no vertex storage, so the
    // 10-vertex buffer made earlier is gone.
    EXPECT_EQ(mb.m_vertexCount, 0);
    EXPECT_EQ(mb.m_vertices.Data(), nullptr);
}

TEST(MeshBaseVertex, GetVertexElementAddresses)
{
    nqMeshBase mb;
    // Offsets follow the table rules: normal at 12, diffuse at 24, set 0 at 28.
    mb.Create(0x0352 | (1 << 18) | (1 << 20), 3, 0); // pos, normal, diffuse, 3 sets
    float *p, *n, *t;
    uint8_t* d;
    // GetVertex returns the start of vertex 2, which is base + 2 * stride, and fills each
    // out-pointer with the address of its element.
    uint8_t* v = mb.GetVertex(2, &p, &n, &d, &t);
    uint8_t* base = mb.m_vertices.Data();
    EXPECT_EQ(v, base + 2 * mb.m_stride);
    EXPECT_EQ((uint8_t*)p, v);
    EXPECT_EQ((uint8_t*)n, v + 12);
    EXPECT_EQ(d, v + 24);
    EXPECT_EQ((uint8_t*)t, v + 28);

    nqMeshBase bare;
    bare.Create(0x02, 2, 0);
    // These start non-null so the test can see GetVertex write null for each element the
    // position-only format lacks. A null position pointer is also accepted.
    uint8_t* dd = (uint8_t*)1;
    float* nn = (float*)1;
    float* tt = (float*)1;
    bare.GetVertex(1, nullptr, &nn, &dd, &tt);
    EXPECT_EQ(nn, nullptr);
    EXPECT_EQ(dd, nullptr);
    EXPECT_EQ(tt, nullptr);
}

// CloneFormat with an unchanged format copies the state bits and gives byte-identical vertex and
// index buffers.
TEST(MeshBaseCopy, CloneKeepsBytes)
{
    nqMeshBase* src = MakeBuffer(0x2052, {{1, 2, 3}, {4, 5, 6}}, {0, 1, 1});
    src->m_state = NQ_MB_TANGENTS;
    nqMeshBase* copy = src->CloneFormat(src->m_format); // same format: a plain clone
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_format, src->m_format);
    EXPECT_EQ(copy->m_state, NQ_MB_TANGENTS);
    ASSERT_EQ(copy->m_vertexBytes, src->m_vertexBytes);
    EXPECT_EQ(memcmp(copy->m_vertices.Data(), src->m_vertices.Data(), (size_t)src->m_vertexBytes), 0);
    EXPECT_EQ(memcmp(copy->m_indices.Data(), src->m_indices.Data(), (size_t)src->m_indexBytes), 0);
    delete copy;
    delete src;
}

TEST(MeshBaseCopy, CloneFormatCopiesSharedElements)
{
    // pos, normal, diffuse, one 3-float set -> pos, diffuse, two sets (set 0
    // shrunk to 2 floats): position, diffuse and the first two floats of
    // set 0 survive.
    nqMeshBase* src = MakeBuffer(0x0152 | (1 << 16), {{1, 2, 3}, {4, 5, 6}}, {0, 1, 0});
    // Normals are filled with 9s that the target format drops. Diffuse differs per vertex, and set
    // 0 gets a third float (7) that must be cut off.
    for (int i = 0; i < 2; i++)
    {
        uint8_t* v = VertexAt(src, i);
        WriteFloats(v + 12, {9, 9, 9});
        uint8_t rgba[4] = {(uint8_t)(10 + i), 20, 30, 40};
        memcpy(v + 24, rgba, 4);
        WriteFloats(v + 28, {0.5f + i, 0.25f, 7});
    }
    // Target stride 32: position 12, diffuse at 12, set 0 at 16 and set 1 at 24. Set 1 has no
    // source, so its bytes are not checked.
    nqMeshBase* out = src->CloneFormat(0x0242);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->m_stride, 12 + 4 + 8 + 8);
    for (int i = 0; i < 2; i++)
    {
        uint8_t* v = VertexAt(out, i);
        EXPECT_VEC3_NEAR(ReadVec3(v), ReadVec3(VertexAt(src, i)), 0);
        // Bytes 12 and 15 are the first and last diffuse bytes, so the colour is copied byte for
        // byte.
        EXPECT_EQ(v[12], 10 + i);
        EXPECT_EQ(v[15], 40);
        float uv[2];
        memcpy(uv, v + 16, 8);
        EXPECT_EQ(uv[0], 0.5f + i);
        EXPECT_EQ(uv[1], 0.25f);
    }
    // Indices are carried over unchanged; the source list was {0, 1, 0}.
    EXPECT_EQ(out->GetIndex(1), 1);
    delete out;
    delete src;
}

TEST(MeshBaseCopy, CloneFormatConvertsIndexWidth)
{
    // Both directions are tested, 16 to 32 bits and 32 to 16. Every index is below 3, so it fits
    // either width.
    for (uint32_t from : {0x12u, 0x2012u})
    {
        SCOPED_TRACE(from);
        nqMeshBase* src = MakeBuffer(from, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {2, 0, 1, 1, 2, 0});
        // XOR flips only the index-width bit and leaves the vertex layout the same.
        nqMeshBase* out = src->CloneFormat(from ^ VF_INDEX32);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->m_indexSize, from & VF_INDEX32 ? 2 : 4);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(out->GetIndex(i), src->GetIndex(i)) << i;
        delete out;
        delete src;
    }
}
