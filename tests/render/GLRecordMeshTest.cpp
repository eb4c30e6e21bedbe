// Triangle records drawn where they lie: the pixels of the same corners
// made into a buffer of their own, across runs and across the draws a long
// run takes; reading them makes that buffer (corner k of record t is
// vertex 3t + k, indices in order); layouts that do not fit and a device
// without the extension are refused. The viewer's model lends its records
// in hardware mode and takes them back before they are freed.
#include "tests/render/GLTestUtil.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "engine/render/GLExt.h"
#include "engine/render/GLRecordMesh.h"

using namespace gltest;

namespace
{
struct Corner
{
    float pos[3];
    uint8_t colour[4];
    uint8_t unused[8];
};
struct Record // 84 bytes: corners 24 apart, attributes read 12 bytes apart
{
    Corner c[3];
    float extra[3];
};
static_assert(sizeof(Record) == 84, "no padding");

const uint32_t kFormat = VF_POSITION | VF_DIFFUSE;

// Small overlapping triangles of many colours all over the window: a
// triangle drawn out of order shows.
void Scatter(std::vector<Record>& records, int count, uint32_t seed)
{
    records.assign((size_t)count, Record());
    for (Record& r : records)
    {
        float x = (float)(seed % kW), y = (float)((seed / kW) % kH);
        for (int k = 0; k < 3; k++)
        {
            seed = seed * 1664525u + 1013904223u;
            Corner& c = r.c[k];
            c.pos[0] = x + (float)(seed >> 28) - 4.0f;
            c.pos[1] = y + (float)((seed >> 24) & 15) - 4.0f;
            c.pos[2] = 0;
            uint8_t colour[4] = {(uint8_t)(seed >> 8), (uint8_t)(seed >> 16), (uint8_t)seed, 255};
            memcpy(c.colour, colour, 4);
            memset(c.unused, 0xEE, sizeof(c.unused));
        }
        seed = seed * 1664525u + 1013904223u;
    }
}

class GLRecordMeshTest : public DeviceTest
{
};
} // namespace

TEST_F(GLRecordMeshTest, DrawsTheRecordsAsTheirOwnBufferWould)
{
    if (!GLRecordMesh::Available()) GTEST_SKIP() << "the device cannot lend memory";
    // A run longer than one draw takes, and one that starts off a page and
    // off an 8-byte boundary.
    std::vector<Record> a, b;
    Scatter(a, 20000, 1);
    Scatter(b, 501, 2);
    std::vector<uint8_t> shifted(b.size() * sizeof(Record) + 4);
    memcpy(shifted.data() + 4, b.data(), b.size() * sizeof(Record));
    const std::vector<GLRecordMesh::Run> runs = {{(const uint8_t*)a.data(), (int)a.size()},
                                                 {shifted.data() + 4, (int)b.size()}};
    const int triangles = (int)(a.size() + b.size());

    // The same corners in a buffer of their own, indices in order.
    nqMeshBase plain;
    ASSERT_TRUE(plain.Create(kFormat | VF_INDEX32, 3 * triangles, 3 * triangles));
    uint8_t* out = plain.m_vertices.Data();
    for (const std::vector<Record>* records : {&a, &b})
        for (const Record& r : *records)
            for (const Corner& c : r.c)
                memcpy(out, &c, 16), out += 16;
    for (int i = 0; i < 3 * triangles; i++)
        plain.SetIndex(i, i);
    std::vector<unsigned char> expected = Drawn(&plain);

    // Only the small index buffer counts as the device's bytes.
    const int64_t before = g_bufferBytes;
    {
        GLRecordMesh counted(m_dev);
        ASSERT_TRUE(counted.Lend(kFormat, runs, (int)sizeof(Record), (int)sizeof(Corner)));
        EXPECT_GT(g_bufferBytes, before);
        EXPECT_LT(g_bufferBytes - before, 1 << 20);
    }
    EXPECT_EQ(g_bufferBytes, before);

    GLRecordMesh lent(m_dev);
    ASSERT_TRUE(lent.Lend(kFormat, runs, (int)sizeof(Record), (int)sizeof(Corner)));
    EXPECT_TRUE(lent.Lent());
    EXPECT_TRUE(lent.m_state & NQ_MB_INDEVICE);
    EXPECT_EQ(lent.m_format, kFormat | VF_INDEX32);
    EXPECT_EQ(lent.m_vertexCount, 3 * triangles);
    EXPECT_EQ(lent.m_triangleCount, triangles);
    EXPECT_EQ(lent.m_vertices.Data(), nullptr);
    EXPECT_EQ(lent.m_indices.Data(), nullptr);
    EXPECT_EQ(Drawn(&lent), expected);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // Read: the corners and the order become arrays of its own.
    void *vertices = nullptr, *indices = nullptr;
    ASSERT_TRUE(lent.Lock(&vertices, &indices));
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(memcmp(vertices, plain.m_vertices.Data(), (size_t)plain.m_vertexBytes), 0);
    EXPECT_EQ(memcmp(indices, plain.m_indices.Data(), (size_t)plain.m_indexBytes), 0);
    lent.Unlock();
    EXPECT_FALSE(lent.Lent());
    EXPECT_EQ(Drawn(&lent), expected);

    // An index read on its own makes the arrays as well.
    GLRecordMesh read(m_dev);
    ASSERT_TRUE(read.Lend(kFormat, runs, (int)sizeof(Record), (int)sizeof(Corner)));
    EXPECT_EQ(read.GetIndex(3 * triangles - 1), 3 * triangles - 1);
    EXPECT_FALSE(read.Lent());
    float* pos = nullptr;
    read.GetVertex(3 * (int)a.size() + 2, &pos);
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(memcmp(pos, b[0].c[2].pos, 12), 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GLRecordMeshTest, LayoutsThatDoNotFitAreRefused)
{
    std::vector<Record> a;
    Scatter(a, 10, 3);
    const uint8_t* first = (const uint8_t*)a.data();
    const struct
    {
        const char* why;
        const uint8_t* first;
        int recordBytes, cornerBytes;
    } cases[] = {
        {"corner shorter than a vertex", first, 84, 12},
        {"corners past the record", first, 40, 24},
        {"attributes off a float boundary", first, 86, 24},
        {"records off a float boundary", first + 2, 84, 24},
        {"no record size", first, 0, 24},
    };
    GLRecordMesh mesh(m_dev);
    for (const auto& c : cases)
    {
        EXPECT_FALSE(mesh.Lend(kFormat, {{c.first, 10}}, c.recordBytes, c.cornerBytes)) << c.why;
        EXPECT_FALSE(mesh.Lent()) << c.why;
        EXPECT_EQ(mesh.m_vertexCount, 0) << c.why;
    }
    EXPECT_FALSE(mesh.Lend(kFormat, {}, 84, 24)) << "no records";

    const uint32_t caps = g_glCaps;
    g_glCaps &= ~(uint32_t)NQ_GLCAP_PINNED;
    EXPECT_FALSE(GLRecordMesh::Available());
    EXPECT_FALSE(mesh.Lend(kFormat, {{first, 10}}, 84, 24));
    g_glCaps = caps;
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The model in hardware mode draws its records in place, and lets go of
// them before they are freed; without the extension it fills a buffer.
TEST_F(GLRecordMeshTest, ModelLendsItsRecordsInHardwareMode)
{
    if (!GLRecordMesh::Available()) GTEST_SKIP() << "the device cannot lend memory";
    std::string text;
    for (int i = 0; i < 300; i++)
        text += "Triangle\n200 100 50 0 0 0\n" + std::to_string(i % 60) + " 0 0 0 1 0\n1 0 0 0 1 0\n0 0 1 0 1 0\n";
    for (bool pinned : {true, false})
    {
        const uint32_t caps = g_glCaps;
        if (!pinned) g_glCaps &= ~(uint32_t)NQ_GLCAP_PINNED;
        gMesh model;
        ASSERT_TRUE(model.LoadText(text.data(), text.size(), true));
        g_glCaps = caps;
        EXPECT_EQ(model.m_held, 300);
        GLRecordMesh* lent = dynamic_cast<GLRecordMesh*>(model.m_current);
        EXPECT_EQ(lent != nullptr && lent->Lent(), pinned);
        ASSERT_NE(model.m_current, nullptr);
        EXPECT_EQ(model.m_current->m_vertexCount, 900);
        // Corner 1 of the last record, as loading placed it.
        const defTriangle* last = model.m_first;
        while (last->next)
            last = last->next;
        float* pos = nullptr;
        model.m_current->GetVertex(3 * 299 + 1, &pos);
        ASSERT_NE(pos, nullptr);
        EXPECT_EQ(memcmp(pos, &last->v[1].x, 28), 0);
        EXPECT_EQ(lent != nullptr && lent->Lent(), false) << "read: a buffer of its own";
        if (pinned)
        {
            // Read back, then lent again by a reload; freeing the records ends the lending.
            ASSERT_TRUE(model.LoadText(text.data(), text.size(), true));
            lent = dynamic_cast<GLRecordMesh*>(model.m_current);
            ASSERT_NE(lent, nullptr);
            EXPECT_TRUE(lent->Lent());
            model.ClearLevels();
            EXPECT_FALSE(lent->Lent());
            EXPECT_EQ(lent->m_vertexCount, 0);
        }
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
