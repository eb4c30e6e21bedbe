// Device-resident mesh buffers: what CreateMeshBuffer makes, the engine's
// buffer byte count, the arrays a layout enables, and pixels identical to
// drawing the same bytes from client memory.
#include "tests/render/GLTestUtil.h"

#include <cstring>

#include "engine/mesh/MeshBase.h"
#include "engine/render/GLMesh.h"

using namespace gltest;

namespace
{
class GLMeshTest : public DeviceTest
{
  protected:
    // A fan of coloured triangles over the window, 16- or 32-bit indices.
    void Fill(nqMeshBase* mb, uint32_t indexBits)
    {
        const int n = 12;
        ASSERT_TRUE(mb->Create(VF_POSITION | VF_DIFFUSE | indexBits, n + 1, 3 * n));
        void *vp = nullptr, *ip = nullptr;
        mb->Lock(&vp, &ip);
        for (int i = 0; i <= n; i++)
        {
            float* pos = nullptr;
            uint8_t* colour = nullptr;
            mb->GetVertex(i, &pos, nullptr, &colour);
            float a = 6.2831853f * (i - 1) / n;
            pos[0] = i == 0 ? 32.0f : 32.0f + 30.0f * cosf(a);
            pos[1] = i == 0 ? 32.0f : 32.0f + 30.0f * sinf(a);
            pos[2] = 0;
            const uint8_t c[4] = {(uint8_t)(20 * i), (uint8_t)(255 - 15 * i), (uint8_t)(i * 7), 255};
            memcpy(colour, c, 4);
        }
        for (int t = 0; t < n; t++)
        {
            mb->SetIndex(3 * t, 0);
            mb->SetIndex(3 * t + 1, 1 + t);
            mb->SetIndex(3 * t + 2, 1 + (t + 1) % n);
        }
        mb->Unlock();
    }
};
} // namespace

TEST_F(GLMeshTest, DeviceBuffersDrawTheClientArrayPixels)
{
    for (uint32_t bits : {0u, (uint32_t)VF_INDEX32})
    {
        int64_t before = g_bufferBytes;
        nqMeshBase* device = m_dev->CreateMeshBuffer(true);
        nqMeshBase* plain = m_dev->CreateMeshBuffer(false);
        ASSERT_NE(dynamic_cast<GLMesh*>(device), nullptr);
        EXPECT_EQ(device->m_device, 1);
        EXPECT_EQ(dynamic_cast<GLMesh*>(plain), nullptr);
        EXPECT_EQ(plain->m_device, 0);
        Fill(device, bits);
        Fill(plain, bits);
        EXPECT_TRUE(device->m_state & NQ_MB_INDEVICE);
        EXPECT_EQ(g_bufferBytes - before, device->m_vertexBytes + device->m_indexBytes);

        std::vector<unsigned char> expected = Drawn(plain);
        EXPECT_EQ(Drawn(device), expected) << "index bits " << bits;
        EXPECT_NE(Pixel(32, 20).g, 0);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

        delete device;
        delete plain;
        EXPECT_EQ(g_bufferBytes, before);
    }
}

// A buffer that leaves its bytes to the device: written through the
// mappings Lock lends, it keeps no arrays of its own, draws the pixels of
// the same bytes from client memory, and gives them back under Lock. An
// index read outside Lock reads them back for good.
TEST_F(GLMeshTest, DeviceOnlyBuffersKeepNoCopy)
{
    for (uint32_t bits : {0u, (uint32_t)VF_INDEX32})
    {
        int64_t before = g_bufferBytes;
        nqMeshBase* device = m_dev->CreateMeshBuffer(true);
        nqMeshBase* plain = m_dev->CreateMeshBuffer(false);
        GLMesh* mesh = dynamic_cast<GLMesh*>(device);
        ASSERT_NE(mesh, nullptr);
        device->m_deviceOnly = true;
        Fill(device, bits);
        Fill(plain, bits);
        EXPECT_TRUE(mesh->CopyInDevice());
        EXPECT_EQ(device->m_vertices.Data(), nullptr);
        EXPECT_EQ(device->m_indices.Data(), nullptr);
        EXPECT_EQ(g_bufferBytes - before, device->m_vertexBytes + device->m_indexBytes);

        std::vector<unsigned char> expected = Drawn(plain);
        EXPECT_EQ(Drawn(device), expected) << "index bits " << bits;

        void *dv = nullptr, *di = nullptr, *pv = nullptr, *pi = nullptr;
        ASSERT_TRUE(device->Lock(&dv, &di));
        plain->Lock(&pv, &pi);
        ASSERT_NE(dv, nullptr);
        ASSERT_NE(di, nullptr);
        EXPECT_EQ(memcmp(dv, pv, (size_t)plain->m_vertexBytes), 0);
        EXPECT_EQ(memcmp(di, pi, (size_t)plain->m_indexBytes), 0);
        plain->Unlock();
        device->Unlock();
        EXPECT_EQ(device->m_vertices.Data(), nullptr);

        for (int i = 0; i < plain->m_indexCount; i++)
            ASSERT_EQ(device->GetIndex(i), plain->GetIndex(i)) << i;
        EXPECT_FALSE(mesh->CopyInDevice());
        ASSERT_NE(device->m_vertices.Data(), nullptr);
        EXPECT_EQ(memcmp(device->m_vertices.Data(), plain->m_vertices.Data(), (size_t)plain->m_vertexBytes), 0);
        EXPECT_EQ(Drawn(device), expected) << "index bits " << bits;
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

        delete device;
        delete plain;
        EXPECT_EQ(g_bufferBytes, before);
    }
}

TEST_F(GLMeshTest, LayoutDecidesBuffersAndArrays)
{
    // No indices: no index buffer; two texture sets: client units 0 and 1.
    int64_t start = g_bufferBytes;
    GLMesh mesh(m_dev);
    ASSERT_TRUE(mesh.Create(VF_POSITION | VFTexCount(2), 3, 0));
    EXPECT_NE(mesh.m_vertexBuffer, 0u);
    EXPECT_EQ(mesh.m_indexBuffer, 0u);
    mesh.Lock();
    mesh.Unlock();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    mesh.BindArrays();
    for (int unit = 0; unit < 4; unit++)
    {
        g_glClientActiveTexture(GL_TEXTURE0 + unit);
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY), unit < 2) << "unit " << unit;
    }
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    m_dev->DisableClientArrays();
    g_glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Recreating frees the old buffers from the count.
    EXPECT_EQ(g_bufferBytes - start, 3 * 28);
    ASSERT_TRUE(mesh.Create(VF_POSITION, 10, 6));
    EXPECT_EQ(g_bufferBytes - start, 10 * 12 + 6 * 2);
    mesh.Release();
    EXPECT_EQ(g_bufferBytes, start);
}
