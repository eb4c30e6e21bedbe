// Particle files: save then load gives the same system and the same bytes;
// damaged files are refused with one log line naming them and the reason.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/particle/Particle.h"
#include "tests/mesh/MeshTestUtil.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// A system with every kind of chunk: emitter, two forces, a child with a
// point list.
std::unique_ptr<nqParticle> Sample()
{
    auto s = std::make_unique<nqParticle>();
    s->SetParamText(0, "0 1 0");
    s->SetParamText(5, "spark.png");
    s->m_count = 12;
    s->m_life = 1.5f;
    s->m_keyCount = 3;
    s->SetParamText(25, "RGBA(255,128,0,255)");
    s->SetEmitter(g_emitterRegister.Create("Sphere"));
    s->AddForce(g_forceRegister.Create("Acc"));
    s->AddForce(g_forceRegister.Create("Twirl"));
    nqParticle* child = new nqParticle();
    child->m_count = 3;
    child->SetDrawMode(1);
    // A points emitter holding one point, so the child writes a point-list chunk.
    auto* points = new nqEmitterPoints();
    points->m_points.Add(NQVEC3(1, 2, 3));
    child->SetEmitter(points);
    s->AddChild(child);
    return s;
}

// EXPECT_TRUE rather than ASSERT lets a failed write mark the test and still return whatever bytes
// were produced. The copy into std::vector lets tests compare whole files with ==.
Bytes Write(nqParticle* s)
{
    nq::List<uint8_t> out;
    EXPECT_TRUE(WriteParticleBytes(s, out));
    return Bytes(out.begin(), out.end());
}

uint32_t U32(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    // memcpy reads four bytes at any offset with no alignment requirement; `at` must leave four
    // bytes inside b.
    memcpy(&v, &b[at], 4);
    return v;
}

void PutU32(Bytes& b, size_t at, uint32_t v)
{
    memcpy(&b[at], &v, 4);
}

nqParticle* Read(const Bytes& b)
{
    // Every file read through here is named "test.prt", which the damaged-file cases expect to
    // find in the error line.
    return ReadParticleBytes(b.data(), (int)b.size(), "test.prt");
}

// A bare system: header, parameters (no texture name), end marker.
Bytes Bare()
{
    nqParticle s;
    s.m_count = 2;
    return Write(&s);
}
// These offsets hold only for the output of Bare. With no texture name, the name is a single
// terminator byte, so kCount = 16 + 37 = 53 and kKeyCount = 53 + 64 = 117.
const size_t kParams = 16;             // the 0x20001 data starts here
const size_t kCount = kParams + 37;    // after 8 floats, draw mode, empty name
const size_t kKeyCount = kCount + 64;  // after the count and 15 floats
} // namespace

TEST(ParticleFile, RoundTripIsExact)
{
    auto s = Sample();
    Bytes bytes = Write(s.get());
    EXPECT_EQ(U32(bytes, 0), 0x20000u);
    // The outer chunk's size counts everything after its own 8-byte header, the trailing end
    // marker included.
    EXPECT_EQ(U32(bytes, 4), bytes.size() - 8); // true byte counts
    EXPECT_EQ(U32(bytes, 8), 0x20001u);
    // The parameter chunk is 36 bytes before the name (8 floats and the draw mode), then
    // "spark.png" with its terminator (10 bytes), then 140 bytes after it.
    EXPECT_EQ(U32(bytes, 12), 12 + 12 + 4 + 4 + 4 + 10 + 140u);
    EXPECT_EQ(U32(bytes, bytes.size() - 4), 0xFFFFFFFFu);

    std::unique_ptr<nqParticle> back(Read(bytes));
    ASSERT_TRUE(back);
    // Writing the loaded system again must reproduce the saved file byte for byte, so no field may
    // be dropped or reordered on either side.
    EXPECT_EQ(Write(back.get()), bytes);
    EXPECT_STREQ(back->GetParamText(5, nullptr), "spark.png");
    EXPECT_STREQ(back->GetParamText(25, nullptr), "RGBA(255,128,0,255)");
    EXPECT_STREQ(back->m_emitter->GetName(), "Sphere");
    ASSERT_EQ(back->m_forces.Num(), 2);
    EXPECT_STREQ(back->m_forces[1]->GetName(), "Twirl");
    ASSERT_EQ(back->m_children.Num(), 1);
    EXPECT_EQ(back->m_children[0]->m_drawMode, 1);
    // On load, a child's position pointer is tied to its parent's world origin, not left at its
    // own.
    EXPECT_EQ(back->m_children[0]->m_positionPtr, &back->m_worldOrigin);

    // Chunks before the system and unknown ones inside it are skipped.
    Bytes prefixed = {0x34, 0x12, 0, 0, 2, 0, 0, 0, 0xAA, 0xBB};
    // The same valid file follows the foreign chunk; its result must match the unprefixed file
    // exactly.
    prefixed.insert(prefixed.end(), bytes.begin(), bytes.end());
    std::unique_ptr<nqParticle> again(Read(prefixed));
    ASSERT_TRUE(again);
    EXPECT_EQ(Write(again.get()), bytes);
}

TEST(ParticleFile, EveryTruncatedPrefixFails)
{
    auto s = Sample();
    Bytes bytes = Write(s.get());
    meshtest::LogRecorder log;
    // Every length from zero to one byte short is tried, so each field boundary in the file is cut
    // at least once.
    for (size_t n = 0; n < bytes.size(); n++)
    {
        // The recorded lines are cleared before each read so that the count of error lines belongs
        // to this prefix alone.
        meshtest::LogRecorder::Lines().clear();
        std::unique_ptr<nqParticle> p(ReadParticleBytes(bytes.data(), (int)n, "cut.prt"));
        ASSERT_FALSE(p) << "prefix of " << n << " bytes";
        ASSERT_EQ(log.Count(NQ_LOG_ERROR), 1) << n;
    }
}

TEST(ParticleFile, DamagedFilesAreRefused)
{
    struct Case
    {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"negative count", [](Bytes& b) { PutU32(b, kCount, 0xFFFFFFFFu); }, "count out of range"},
        {"huge count", [](Bytes& b) { PutU32(b, kCount, 1u << 30); }, "count out of range"},
        {"NaN speed variance", [](Bytes& b) { PutU32(b, kCount + 4 + 12, 0x7FC00000u); }, "not a finite number"},
        {"unterminated texture name",
         [](Bytes& b) {
             // Cutting at kCount - 1 drops the empty name's terminator and everything after it;
             // the trailing 'x' leaves a name that runs to the end of the data.
             b.resize(kCount - 1);
             b.push_back('x');
         },
         "unterminated texture name"},
        {"no system", [](Bytes& b) { PutU32(b, 0, 0xFFFFFFFFu); }, "holds no system"},
        {"chunk size beyond the data",
         [](Bytes& b) {
             Bytes extra = {0x77, 0x77, 0, 0, 0xFF, 0xFF, 0, 0};
             // Inserted at offset 8, right after the outer header, so this chunk is met before the
             // parameters.
             b.insert(b.begin() + 8, extra.begin(), extra.end());
         },
         "beyond the data"},
        {"emitter too short",
         [](Bytes& b) {
             Bytes e = {0x00, 0x01, 0x02, 0x00, 10, 0, 0, 0, 'S', 'p', 'h', 'e', 'r', 'e', 0, 1, 2, 3};
             // Inserted before the last four bytes, that is, ahead of the end marker and still
             // inside the system.
             b.insert(b.end() - 4, e.begin(), e.end());
         },
         "damaged emitter"},
        {"children nested too deep",
         [](Bytes& b) {
             // Bare is split into its 8-byte header, its parameter chunk and its 4-byte end
             // marker. Each of the 20 passes wraps the body as a child of a new parent, giving 21
             // levels of nesting.
             Bytes hdr(b.begin(), b.begin() + 8), params(b.begin() + 8, b.end() - 4), end(b.end() - 4, b.end());
             Bytes body = params;
             body.insert(body.end(), end.begin(), end.end());
             for (int i = 0; i < 20; i++)
             {
                 Bytes outer = params;
                 outer.insert(outer.end(), hdr.begin(), hdr.end());
                 outer.insert(outer.end(), body.begin(), body.end());
                 outer.insert(outer.end(), end.begin(), end.end());
                 body = outer;
             }
             b = hdr;
             b.insert(b.end(), body.begin(), body.end());
         },
         "too deep"},
    };
    for (const Case& c : cases)
    {
        Bytes b = Bare();
        // The undamaged file must load first, so a refusal can only come from the damage applied
        // next.
        ASSERT_TRUE(std::unique_ptr<nqParticle>(Read(b))) << "the bare file loads";
        c.damage(b);
        meshtest::LogRecorder log;
        std::unique_ptr<nqParticle> p(Read(b));
        EXPECT_FALSE(p) << c.what;
        auto& lines = meshtest::LogRecorder::Lines();
        // Each refusal must produce exactly one line, and it must name both the file and the
        // case's reason.
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_NE(lines[0].second.find("test.prt"), std::string::npos) << lines[0].second;
        EXPECT_NE(lines[0].second.find(c.reason), std::string::npos) << c.what << ": " << lines[0].second;
    }
}

// Values out of range are clamped as setting them by text clamps them;
// unknown force names are skipped by their size.
TEST(ParticleFile, ClampsAndSkips)
{
    Bytes b = Bare();
    // The written 40 is read back as 16, the blend source 99 as 15 and draw mode 5 as 1, all
    // without logging an error.
    PutU32(b, kKeyCount, 40);
    PutU32(b, kKeyCount + 4 + 64, 99);          // blend source
    PutU32(b, kParams + 32, 5);                 // draw mode
    Bytes magnet = {0x00, 0x02, 0x02, 0x00, 10, 0, 0, 0, 'M', 'a', 'g', 'n', 'e', 't', 0, 1, 2, 3};
    // The unknown force chunk sits before the end marker; it is passed over by its size, leaving
    // no forces.
    b.insert(b.end() - 4, magnet.begin(), magnet.end());
    meshtest::LogRecorder log;
    std::unique_ptr<nqParticle> p(Read(b));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m_keyCount, 16);
    EXPECT_EQ(p->m_blendSrc, 15);
    EXPECT_EQ(p->m_drawMode, 1);
    EXPECT_EQ(p->m_forces.Num(), 0);
    EXPECT_EQ(log.Count(NQ_LOG_ERROR), 0);
    p->Reset();
    // After clamping, the step reads at most the sixteen stored keys.
    p->Update(0.5f, nullptr); // sixteen keys read, no more
}

TEST(ParticleFile, LoadAndSaveFiles)
{
    meshtest::LogRecorder log;
    // A missing file yields null and exactly one error line.
    EXPECT_EQ(LoadParticleFile("no/such/file.prt", nullptr), nullptr);
    EXPECT_EQ(log.Count(NQ_LOG_ERROR), 1);

    auto s = Sample();
    std::string path = testing::TempDir() + "sample.prt";
    ASSERT_TRUE(SaveParticleFile(s.get(), path.c_str()));
    std::unique_ptr<nqParticle> back(LoadParticleFile(path.c_str(), nullptr));
    ASSERT_TRUE(back);
    // The stored name is the file name without its directory.
    EXPECT_STREQ(back->m_fileName.Text(), "sample.prt");
    ASSERT_NE(back->m_current, nullptr); // buffers made
    // Loading builds buffers: 12 particles at four vertices each gives 48.
    EXPECT_EQ(back->m_current->m_vertexCount, 48);
    // Children get their buffers on load as well.
    ASSERT_NE(back->m_children[0]->m_current, nullptr);

    // A "Mesh" emitter without triangles cannot be written.
    s->SetEmitter(new nqEmitterMesh());
    EXPECT_FALSE(SaveParticleFile(s.get(), path.c_str()));
}
