// Particle systems without a device: the step (delay, emission window,
// keys, children), parameters as text, the pool and its buffers, cloning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/particle/Particle.h"

namespace
{
// `count` particles standing still at the origin, living `life` seconds.
std::unique_ptr<nqParticle> Still(int count, float life)
{
    auto s = std::make_unique<nqParticle>();
    s->m_count = count;
    s->m_speed = 0;
    s->m_life = life;
    s->m_duration = 100;
    s->Reset();
    return s;
}
} // namespace

TEST(Particle, StartDelayWaits)
{
    auto s = Still(2, 5);
    s->m_startDelay = 2;
    s->m_speed = 1;
    s->m_pitch = 0; // along +x
    s->Reset();
    EXPECT_TRUE(s->Update(1.5f, nullptr));
    EXPECT_EQ(s->m_particles[0].age, 0);
    EXPECT_EQ(s->m_particles[0].position, NQVEC3());
    EXPECT_TRUE(s->Update(1.0f, nullptr)); // time 2.5: the first step runs
    EXPECT_FLOAT_EQ(s->m_particles[0].age, 1.0f);
    EXPECT_NEAR(s->m_particles[0].position.x, 1.0f, 1e-5f);
}

TEST(Particle, DurationZeroDiesAfterOneGeneration)
{
    auto s = Still(3, 1);
    s->m_duration = 0;
    s->m_keyCount = 2;
    s->m_keys[0] = 0xFF0000FFu;
    s->m_keys[1] = 0x00FF0000u;
    EXPECT_TRUE(s->Update(0.5f, nullptr));
    EXPECT_FALSE(s->Update(0.6f, nullptr));
    EXPECT_FALSE(s->IsAlive());
    for (const defParticle& p : s->m_particles)
    {
        EXPECT_FLOAT_EQ(p.age, 1.1f); // not re-born
        EXPECT_EQ(p.colour, 0x00FF0000u); // a dead particle shows the last key
    }
}

TEST(Particle, LoopRebornAndStop)
{
    auto s = Still(4, 1);
    s->SetLoop(true);
    s->Reset();
    for (const defParticle& p : s->m_particles)
        EXPECT_LE(p.age, 0);
    for (int i = 0; i < 30; i++)
        EXPECT_TRUE(s->Update(0.25f, nullptr));
    s->SetLoop(false);
    s->Stop();
    for (int i = 0; i < 8; i++)
        s->Update(0.25f, nullptr);
    EXPECT_FALSE(s->Update(0.25f, nullptr));
}

TEST(Particle, ColourKeys)
{
    struct Case
    {
        int keys;
        float life, age;
        uint32_t want;
    };
    // Keys: black, 0x80 grey with 0xFF alpha, white.
    const uint32_t k0 = 0x00000000u, k1 = 0xFF808080u, k2 = 0xFFFFFFFFu;
    const Case cases[] = {
        {1, 2, 1.5f, k0},          // one key: always key 0
        {3, 2, 1.0f, k1},          // exactly key 1 at half life
        {3, 2, 0.5f, 0x7F404040u}, // half-way from key 0 to key 1, truncated
        {2, 2, 1.0f, 0x7F404040u}, // two keys: key 0 to key 1 over the life
    };
    for (const Case& c : cases)
    {
        auto s = Still(1, c.life);
        s->m_keyCount = c.keys;
        s->m_keys[0] = k0;
        s->m_keys[1] = k1;
        s->m_keys[2] = k2;
        s->Update(c.age, nullptr);
        EXPECT_EQ(s->m_particles[0].colour, c.want) << c.keys << " keys at age " << c.age;
    }
}

// With sixteen keys, an age just below life can round (K - 1) / life x age
// up to 15: the colour must still come from the keys, not from past them.
TEST(Particle, AgeJustBelowLifeStaysInTheKeys)
{
    float life = 0, age = 0;
    for (int i = 1; i < 100000 && life == 0; i++)
    {
        float l = 0.001f * (float)i;
        float a = nextafterf(l, 0);
        if ((int)(15.0f / l * a) == 15)
        {
            life = l;
            age = a;
        }
    }
    ASSERT_GT(life, 0);
    auto s = Still(1, life);
    s->m_keyCount = 16;
    for (uint32_t& k : s->m_keys)
        k = 0xFFFFFFFFu;
    s->m_blendSrc = 5; // lies right after the keys
    s->Update(age, nullptr);
    EXPECT_EQ(s->m_particles[0].colour, 0xFFFFFFFFu);
}

TEST(Particle, ParamText)
{
    struct Case
    {
        int index;
        const char* text;
        const char* want; // null: refused
        int kind;
    };
    const Case cases[] = {
        {0, "1 2", "1.000 2.000 0.000", 34},
        {3, "0.5", "0.500", 10},
        {4, "5", "1 Line", 28},
        {4, "-3", "0 Point", 28},
        {4, "1 Line", "1 Line", 28},       // the text it gives reads back
        {4, "1-1", "0 Point", 28},         // integers are expressions
        {5, "spark.png", "spark.png", 15},
        {9, "2*3", "6.000", 10},
        {21, "0.25", "0.250", 10},
        {22, "-2", "0 (null)", 28},
        {23, "99", "15 InvBlendFactor", 28},
        {23, "2*3", "6 InvSrcAlpha", 28},
        {23, "5 SrcAlpha", "5 SrcAlpha", 28},
        {24, "0", "1", 29},
        {24, "40", "16", 29},
        {25, "RGBA(255,0,0,255)", "RGBA(255,0,0,255)", 39},
        {26, "rgb(1, 2, 3)", "RGBA(1,2,3,0)", 39},
        {27, "xyz", "RGBA(0,0,0,0)", 39},
        {40, "rgba(9,8,7,6)", "RGBA(9,8,7,6)", 39},
        {41, "1", nullptr, 0},
        {-1, "1", nullptr, 0},
    };
    nqParticle s;
    for (const Case& c : cases)
    {
        const char* got = s.SetParamText(c.index, c.text);
        if (!c.want)
        {
            EXPECT_EQ(got, nullptr) << c.index;
            EXPECT_EQ(s.GetParamText(c.index, nullptr), nullptr) << c.index;
            continue;
        }
        ASSERT_NE(got, nullptr) << c.index;
        EXPECT_STREQ(got, c.want) << c.index << " " << c.text;
        int kind = 0;
        EXPECT_STREQ(s.GetParamText(c.index, &kind), c.want) << c.index;
        EXPECT_EQ(kind, c.kind) << c.index;
    }
    EXPECT_EQ(s.m_drawMode, 0);
    EXPECT_EQ(s.m_blendSrc, 0);
    // Without a device the key keeps the file order: red and blue exchanged.
    EXPECT_EQ(s.m_keys[0], 0xFFFF0000u);
}

TEST(Particle, CountByTextMakesPoolAndBuffers)
{
    nqParticle s;
    EXPECT_STREQ(s.SetParamText(6, "10"), "10");
    EXPECT_EQ(s.m_particles.Num(), 10);
    ASSERT_NE(s.m_current, nullptr);
    EXPECT_EQ(s.m_current->m_vertexCount, 40);
    EXPECT_EQ(s.m_current->m_indexCount, 60);
    EXPECT_EQ(s.m_current->m_stride, 24);
    // Quad 1: indices 4, 5, 6, 5, 7, 6; corner 3 has texture (1, 1).
    const int quad[6] = {0, 1, 2, 1, 3, 2};
    for (int j = 0; j < 6; j++)
        EXPECT_EQ(s.GetIndex(6 + j), 4 + quad[j]);
    float* uv = nullptr;
    s.GetVertex(7, nullptr, nullptr, nullptr, &uv);
    EXPECT_EQ(uv[0], 1.0f);
    EXPECT_EQ(uv[1], 1.0f);

    // Past 16,384 quads 16-bit indices would wrap.
    s.SetParamText(6, "20000");
    EXPECT_TRUE(s.m_current->m_format & VF_INDEX32);
    EXPECT_EQ(s.GetIndex(6 * 19999 + 4), 4 * 19999 + 3);
    EXPECT_STREQ(s.SetParamText(6, "-5"), "0");
}

TEST(Particle, QuadsAndRibbons)
{
    auto s = Still(1, 10);
    s->m_speed = 2;
    s->m_pitch = 0; // along +x
    s->m_size = 0.5f;
    s->Reset();
    s->CreateBuffers();
    // Camera at z = 10 looking down -z: right = x, up = y.
    NQMATRIX basis;
    basis.m[14] = 10;
    s->Update(0.5f, nullptr); // builds quads with the identity basis
    float* p = nullptr;
    s->GetVertex(0, &p);
    EXPECT_NEAR(p[0], 0.5f, 1e-5f);
    EXPECT_NEAR(p[1], -0.5f, 1e-5f);
    s->GetVertex(3, &p);
    EXPECT_NEAR(p[0], 1.5f, 1e-5f);
    EXPECT_NEAR(p[1], 0.5f, 1e-5f);

    // A ribbon runs from the particle along its motion for |velocity|.
    s->SetDrawMode(1);
    s->BuildGeometry(NQVEC3(0, 0, 10), basis);
    const float want[4][2] = {{1, 0.5f}, {1, -0.5f}, {3, 0.5f}, {3, -0.5f}};
    for (int v = 0; v < 4; v++)
    {
        s->GetVertex(v, &p);
        EXPECT_NEAR(p[0], want[v][0], 1e-4f) << v;
        EXPECT_NEAR(fabsf(p[1]), 0.5f, 1e-4f) << v;
        EXPECT_NEAR(p[2], 0, 1e-4f) << v;
    }
    float y0 = 0, y2 = 0;
    s->GetVertex(0, &p);
    y0 = p[1];
    s->GetVertex(2, &p);
    y2 = p[1];
    EXPECT_EQ(y0, y2); // both sides of the ribbon are parallel to the motion
}

TEST(Particle, ChildFollowsParentOrigin)
{
    auto parent = Still(1, 10);
    parent->m_originVelocity = NQVEC3(1, 0, 0);
    parent->SetPosition(NQVEC3(5, 0, 0));
    nqParticle* child = Still(2, 0.1f).release();
    child->m_duration = 100;
    parent->AddChild(child);
    parent->Reset();
    for (int i = 0; i < 4; i++)
        parent->Update(0.25f, nullptr);
    // Origin: 5 + drift of one second at 1 unit/s; births happen there.
    EXPECT_NEAR(parent->m_worldOrigin.x, 6.0f, 1e-5f);
    for (const defParticle& p : child->m_particles)
        EXPECT_NEAR(p.position.x, 6.0f, 0.3f);
    EXPECT_GT(child->m_particles[0].position.x, 5.5f);
}

TEST(Particle, SetEmitterTwiceAndCloneFollowsCopy)
{
    auto s = Still(3, 1);
    nqEmitter* e = g_emitterRegister.Create("Sphere");
    s->SetEmitter(e);
    s->SetEmitter(e); // the same one: kept, not deleted
    ASSERT_EQ(s->m_emitter, e);
    s->Update(2, nullptr);

    s->AddChild(Still(2, 0.1f).release()); // re-born every step
    s->AddForce(g_forceRegister.Create("Acc"));
    nqParticle* copy = s->CloneSystem();
    ASSERT_EQ(copy->m_children.Num(), 1);
    EXPECT_EQ(copy->m_children[0]->m_positionPtr, &copy->m_worldOrigin);
    EXPECT_EQ(copy->m_children[0]->m_parent, copy);
    EXPECT_NE(copy->m_emitter, s->m_emitter);
    EXPECT_EQ(copy->m_forces.Num(), 1);
    EXPECT_EQ(copy->m_particles.Num(), 3);
    ASSERT_NE(copy->m_current, nullptr);
    s.reset(); // the copy must not depend on the source
    copy->SetPosition(NQVEC3(1, 2, 3));
    copy->Update(0.5f, nullptr);
    // Re-born at the copy's origin (which the Acc force pulls down).
    EXPECT_EQ(copy->m_children[0]->m_particles[0].position, copy->m_worldOrigin);
    EXPECT_NEAR(copy->m_worldOrigin.y, 1.75f, 1e-5f);
    delete copy;
}

// The eight spin coordinates at given times: 0.5 + 0.707107 (sin a, cos a,
// sin b, cos b, -sin a, -cos a, -sin b, -cos b), a = spin x angle, b = a +
// pi/2, the angle reduced by two pi once past it.
TEST(Particle, SpinCoordinatesAtGivenTimes)
{
    struct Case
    {
        float spin;
        float steps[2];
        float a; // spin x the reduced angle
    } cases[] = {
        {2.0f, {0.5f, 0}, 1.0f},
        {0.5f, {4.0f, 3.0f}, 0.5f * (7.0f - 6.2831855f)},
        {-1.0f, {1.5f, 0}, -1.5f},
    };
    for (const Case& c : cases)
    {
        auto s = Still(1, 100);
        s->m_spin = c.spin;
        for (float dt : c.steps)
            s->Update(dt, nullptr);
        float b = c.a + 1.5707964f;
        const float want[8] = {sinf(c.a), cosf(c.a), sinf(b), cosf(b), -sinf(c.a), -cosf(c.a), -sinf(b), -cosf(b)};
        for (int i = 0; i < 8; i++)
            EXPECT_NEAR(s->m_spinUV[i], 0.5f + 0.707107f * want[i], 1e-5) << c.spin << " [" << i << "]";
    }
}
