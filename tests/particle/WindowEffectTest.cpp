// Effects attached to UI windows: loading from a script, following the
// window, copies, and damaged files that attach nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/particle/Particle.h"
#include "tests/ui/UITestUtil.h"

namespace
{
std::string WriteFile(const char* name, int count)
{
    nqParticle s;
    s.m_count = count;
    s.m_life = 0.5f;
    std::string path = testing::TempDir() + name;
    EXPECT_TRUE(SaveParticleFile(&s, path.c_str()));
    return path;
}
} // namespace

TEST(WindowEffect, AttachFollowAndCopy)
{
    std::string a = WriteFile("fx_a.prt", 4), b = WriteFile("fx_b.prt", 2);
    nqUIMgr mgr;
    uitest::LoadText(mgr, "Object Panel\n{\n\tName P\n\tRectWH 10 20 100 50\n\tParticle 5 6 " + a +
                              "\n\tParticle 50 25 " + b + "\n}\n");
    auto* p = uitest::Get<nqUIPanel>(mgr, "P");
    ASSERT_TRUE(p);
    ASSERT_EQ(p->m_particles.Num(), 2);
    ASSERT_EQ(p->m_connects.Num(), 2);
    // Each system reads its own connection, even after the list grew.
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(&p->m_particles[i]->GetPosition(), &p->m_connects[i].position) << i;
    NQVEC3 want = mgr.ScreenToWorld(p->m_layout.left + 5, p->m_layout.top + 6);
    EXPECT_EQ(p->m_particles[0]->GetPosition(), want);
    EXPECT_TRUE(p->m_particles[0]->m_state & nqParticle::PS_LOOP);
    EXPECT_EQ(p->m_particles[0]->m_particles.Num(), 4);
    // The first generation is born at the window, not at the UI camera's origin.
    mgr.Update(0.001f);
    const nqParticle& fx = *p->m_particles[0];
    ASSERT_GT(Length(want), 1.0f);
    EXPECT_LT(Length(fx.m_worldOrigin - (want + fx.m_offset)), 1e-3f * Length(want));
    for (const defParticle& born : fx.m_particles)
        EXPECT_LT(Length(born.position - want), Length(born.position)) << born.position.x << " " << born.position.y;

    // Switched on: it keeps running while the window updates.
    for (int i = 0; i < 20; i++)
        mgr.Update(0.1f);
    EXPECT_TRUE(p->m_particles[0]->IsAlive());

    // Moving the window moves the effect.
    p->SetPos(200, 100);
    EXPECT_EQ(p->m_particles[0]->GetPosition(), mgr.ScreenToWorld(p->m_layout.left + 5, p->m_layout.top + 6));
    EXPECT_NE(p->m_particles[0]->GetPosition(), want);

    // A copy re-attaches the same files at the same places.
    std::unique_ptr<nqUIObject> copy(p->Clone());
    auto* q = dynamic_cast<nqUIWin*>(copy.get());
    ASSERT_EQ(q->m_particles.Num(), 2);
    EXPECT_EQ(q->m_connects[1].x, 50);
    EXPECT_EQ(&q->m_particles[1]->GetPosition(), &q->m_connects[1].position);
    EXPECT_EQ(q->m_particles[1]->m_particles.Num(), 2);
}

TEST(WindowEffect, DamagedFileAttachesNothing)
{
    std::string bad = testing::TempDir() + "fx_bad.prt";
    FILE* f = fopen(bad.c_str(), "wb");
    const unsigned char bytes[] = {0x00, 0x00, 0x02, 0x00, 0x10, 0, 0, 0, 0x01, 0x00, 0x02};
    fwrite(bytes, 1, sizeof bytes, f);
    fclose(f);
    nqUIMgr mgr;
    uitest::LogRecorder log;
    uitest::LoadText(mgr, "Object Panel\n{\n\tName P\n\tParticle 1 1 " + bad +
                              "\n}\nObject Panel\n{\n\tName After\n}\n");
    auto* p = uitest::Get<nqUIPanel>(mgr, "P");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m_particles.Num(), 0);
    EXPECT_EQ(p->m_connects.Num(), 0);
    EXPECT_TRUE(uitest::Get<nqUIPanel>(mgr, "After")); // the script went on
    int lines = 0;
    for (const std::string& l : log.Get())
        lines += l.find("fx_bad.prt") != std::string::npos;
    EXPECT_EQ(lines, 1);
}
