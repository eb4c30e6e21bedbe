// The mesh data chunk: sizes, byte layout, round trip, and rejection of
// damaged chunks without reading past their end.
#include <gtest/gtest.h>

#include "tests/mesh/MeshTestUtil.h"

using namespace meshtest;

namespace
{
// 100 vertices of format 0x52 (stride 28) and 300 16-bit indices, with
// recognisable bytes.
nqMeshBase* MakeHundred()
{
    // Stride 28 gives 2800 vertex bytes, and 300 16-bit indices give 600 index bytes.
    nqMeshBase* mb = new nqMeshBase;
    mb->Create(0x52, 100, 300);
    for (int i = 0; i < mb->m_vertexBytes; i++)
        mb->m_vertices[i] = (uint8_t)(i * 7 + 1);
    for (int i = 0; i < 300; i++)
        mb->SetIndex(i, (i * 37) % 100);
    return mb;
}

uint32_t U32(const uint8_t* p)
{
    // The top byte is widened to uint32 before the shift, so its high bit does not go through a
    // signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

// The buffer is sized by MeshDataSize, and the cursor must end exactly at its end, so the reported
// size and the bytes written must agree.
std::vector<uint8_t> Write(nqMeshBase* mb)
{
    std::vector<uint8_t> bytes((size_t)MeshDataSize(mb));
    uint8_t* cursor = bytes.data();
    EXPECT_TRUE(WriteMeshData(mb, cursor));
    EXPECT_EQ(cursor, bytes.data() + bytes.size());
    return bytes;
}
} // namespace

TEST(MeshData, WriteSizesAndLayout)
{
    LogRecorder log;
    nqMeshBase* mb = MakeHundred();
    // 3428 = 8 (id and size) + 16 (format, vertex count, index count, vertex byte size) + 2800
    // vertex bytes + 4 (index byte size) + 600 index bytes. The size word holds 3420, which
    // excludes the 8-byte id and size.
    EXPECT_EQ(MeshDataSize(mb), 3428);
    std::vector<uint8_t> bytes = Write(mb);
    ASSERT_EQ(bytes.size(), 3428u);
    EXPECT_EQ(U32(&bytes[0]), 0x10011u);
    EXPECT_EQ(U32(&bytes[4]), 3420u);
    EXPECT_EQ(U32(&bytes[8]), 0x52u);
    EXPECT_EQ(U32(&bytes[12]), 100u);
    EXPECT_EQ(U32(&bytes[16]), 300u);
    EXPECT_EQ(U32(&bytes[20]), 2800u);
    EXPECT_EQ(bytes[24], 1);                  // first vertex byte
    EXPECT_EQ(U32(&bytes[24 + 2800]), 600u); // index byte size
    // Index bytes start at 24 + 2800 + 4; index 1 begins 2 bytes in, and its low byte is 37.
    EXPECT_EQ(bytes[24 + 2804 + 2], 37);     // index 1, low byte
    EXPECT_TRUE(log.Has(NQ_LOG_DATA, "Write Mesh Data (3420)"));
    EXPECT_EQ(log.Count(NQ_LOG_ERROR), 0);
    // WriteMeshData must leave the buffer unlocked once it finishes.
    EXPECT_FALSE(mb->m_state & NQ_MB_LOCKED);
    delete mb;
}

TEST(MeshData, RoundTrip)
{
    // The second format is reached through CloneFormat, so the round trip also covers a wider
    // vertex layout and index width.
    for (uint32_t format : {0x52u, 0x2352u | (1u << 18) | (1u << 20)})
    {
        SCOPED_TRACE(format);
        nqMeshBase* src = MakeHundred();
        if (format != 0x52)
        {
            nqMeshBase* wide = src->CloneFormat(format);
            delete src;
            src = wide;
        }
        std::vector<uint8_t> bytes = Write(src);
        nqMeshBase dst;
        const uint8_t* cursor = bytes.data() + 8; // the caller skips id and size
        ASSERT_TRUE(ReadMeshData(&dst, cursor, bytes.data() + bytes.size()));
        // Reading must consume the chunk exactly, neither stopping short nor going past its end.
        EXPECT_EQ(cursor, bytes.data() + bytes.size());
        EXPECT_EQ(dst.m_format, src->m_format);
        EXPECT_EQ(dst.m_vertexCount, 100);
        EXPECT_EQ(dst.m_indexCount, 300);
        ASSERT_EQ(dst.m_vertexBytes, src->m_vertexBytes);
        ASSERT_EQ(dst.m_indexBytes, src->m_indexBytes);
        EXPECT_EQ(memcmp(dst.m_vertices.Data(), src->m_vertices.Data(), (size_t)src->m_vertexBytes), 0);
        EXPECT_EQ(memcmp(dst.m_indices.Data(), src->m_indices.Data(), (size_t)src->m_indexBytes), 0);
        delete src;
    }
}

// An empty vertex or index buffer makes WriteMeshData log one error naming that buffer and return
// false. The cursor does not move.
TEST(MeshData, WriteFailsWithoutBytes)
{
    const struct
    {
        int vertices, indices;
        const char* message;
    } cases[] = {{0, 3, "Lock Vertex Buffer Failed!!!"}, {3, 0, "Lock Index Buffer Failed!!!"}};
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogRecorder log;
        nqMeshBase mb;
        mb.Create(0x52, c.vertices, c.indices);
        uint8_t out[256] = {};
        uint8_t* cursor = out;
        EXPECT_FALSE(WriteMeshData(&mb, cursor));
        EXPECT_EQ(cursor, out); // nothing written
        EXPECT_TRUE(log.Has(NQ_LOG_ERROR, c.message));
        EXPECT_EQ(log.Count(NQ_LOG_ERROR), 1);
    }
}

TEST(MeshData, ReadRejectsEveryTruncation)
{
    nqMeshBase* src = MakeHundred();
    std::vector<uint8_t> bytes = Write(src);
    // Copy each prefix into its own allocation so that a read past its end
    // would be caught by the address sanitizer.
    for (size_t len = 8; len < bytes.size(); len += (len < 40 ? 1 : 97))
    {
        // Each prefix is shorter than the full chunk, so every read must fail, leave the cursor
        // where it was and leave dst empty. Lengths step by 1 through the header and then by 97.
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + (long)len);
        nqMeshBase dst;
        const uint8_t* start = prefix.data() + 8;
        const uint8_t* cursor = start;
        EXPECT_FALSE(ReadMeshData(&dst, cursor, prefix.data() + prefix.size())) << len;
        EXPECT_EQ(cursor, start);
        EXPECT_EQ(dst.m_vertexCount, 0);
    }
    delete src;
}

// Each case overwrites one 32-bit word of a valid chunk. 101 vertices need 2828 bytes but only
// 2800 are present, and 2772 is 99 * 28. 0x2052 would need 1200 index bytes where only 600 exist,
// and format 0 gives stride 0 for 100 vertices.
TEST(MeshData, ReadRejectsInconsistentSizes)
{
    nqMeshBase* src = MakeHundred();
    const struct
    {
        const char* what;
        size_t offset; // in the whole chunk
        uint32_t value;
    } cases[] = {
        {"vertex count larger than the bytes", 12, 101},
        {"vertex count past 2^31", 12, 0x80000000u},
        {"vertex byte size smaller", 20, 2772},
        {"index count larger", 16, 301},
        {"32-bit indices, same bytes", 8, 0x2052},
        {"index byte size larger", 24 + 2800, 602},
        {"index byte size huge", 24 + 2800, 0xFFFFFFFEu},
        {"no elements but vertices", 8, 0x0},
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogRecorder log;
        std::vector<uint8_t> bytes = Write(src);
        // The value is written in host byte order, which matches the chunk's layout on a
        // little-endian host.
        memcpy(&bytes[c.offset], &c.value, 4);
        nqMeshBase dst;
        const uint8_t* cursor = bytes.data() + 8;
        EXPECT_FALSE(ReadMeshData(&dst, cursor, bytes.data() + bytes.size()));
        // A rejected chunk leaves the cursor at its start and logs exactly one error.
        EXPECT_EQ(cursor, bytes.data() + 8);
        EXPECT_EQ(log.Count(NQ_LOG_ERROR), 1);
    }
    delete src;
}
