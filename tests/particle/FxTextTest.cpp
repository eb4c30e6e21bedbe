// The text form of particle systems: the committed effects compile to
// their files and read back as their sources; floats keep their bits;
// bad lines are refused with one log line naming the line.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/particle/ParticleText.h"
#include "tests/mesh/MeshTestUtil.h"

namespace
{
std::string Slurp(const std::string& path)
{
    // Reads the whole file in binary. A file that cannot be opened gives an empty string, which
    // the caller's assertion catches.
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

nqParticle* Parse(const std::string& text)
{
    // "test.fx" is the name the parser puts at the start of every error line; BadLinesAreRefused
    // checks for it.
    return ParseParticleText(text.data(), (int)text.size(), "test.fx");
}
} // namespace

TEST(FxText, EffectsCompileToTheirFiles)
{
    // Each effect must compile from its .fx source to the committed .prt byte for byte. The .prt
    // must then read back and write out as the exact .fx text.
    for (const char* name : {"sparks", "smoke", "trail", "embers"})
    {
        std::string dir = std::string(NQ_SOURCE_DIR) + "/data/fx/";
        std::string source = Slurp(dir + name + ".fx"), file = Slurp(dir + name + ".prt");
        ASSERT_FALSE(source.empty()) << name;
        std::unique_ptr<nqParticle> s(Parse(source));
        ASSERT_TRUE(s) << name;
        nq::List<uint8_t> bytes;
        ASSERT_TRUE(WriteParticleBytes(s.get(), bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), file) << name << ".fx no longer compiles to " << name << ".prt";
        std::unique_ptr<nqParticle> back(ReadParticleBytes((const uint8_t*)file.data(), (int)file.size(), name));
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(WriteParticleText(back.get()), source) << name;
    }
}

// Every kind of line, values that need all their digits, emitters with
// point and triangle lists, nested children.
TEST(FxText, RoundTripKeepsEveryBit)
{
    // The text is already in the writer's layout, with tab indentation and these number spellings,
    // so writing it back must reproduce it character for character.
    const std::string text = "System\n"
                             "{\n"
                             "\tOffset 0.1 -0 1e-20\n"
                             "\tOriginMass 3.1415927\n"
                             "\tDrawMode Line\n"
                             "\tTexture fx/a b.png\n"
                             "\tCount 70000\n"
                             "\tSpeed 16777216\n"
                             "\tBlendSrc Zero\n"
                             "\tBlendDst InvBlendFactor\n"
                             "\tKeyCount 16\n"
                             "\tKey15 RGBA(1,2,3,4)\n"
                             "\tEmitter Mesh\n"
                             "\t{\n"
                             "\t\tVertex 0 0 0\n"
                             "\t\tVertex 1 0 0\n"
                             "\t\tVertex 0 1 0.5\n"
                             "\t\tTriangle 0 1 2\n"
                             "\t}\n"
                             "\tForce Acc\n"
                             "\t{\n"
                             "\t\tAcc 0 -9.8 0\n"
                             "\t}\n"
                             "\tSystem\n"
                             "\t{\n"
                             "\t\tEmitter Points\n"
                             "\t\t{\n"
                             "\t\t\tPoint 1 2 3\n"
                             "\t\t}\n"
                             "\t\tSystem\n"
                             "\t\t{\n"
                             "\t\t}\n"
                             "\t}\n"
                             "}\n";
    std::unique_ptr<nqParticle> s(Parse(text));
    ASSERT_TRUE(s);
    EXPECT_EQ(WriteParticleText(s.get()), text);
    EXPECT_EQ(s->m_offset.x, 0.1f);
    // "-0" must parse to negative zero; only the sign bit tells it from 0.
    EXPECT_TRUE(std::signbit(s->m_offset.y));
    EXPECT_EQ(s->m_offset.z, 1e-20f);
    EXPECT_EQ(s->m_forces[0]->GetParamText(1, nullptr), std::string("-9.8000"));
    // The text's key is what the screen shows: red stays first.
    EXPECT_STREQ(s->GetParamText(40, nullptr), "RGBA(1,2,3,4)");

    nq::List<uint8_t> bytes, again;
    ASSERT_TRUE(WriteParticleBytes(s.get(), bytes));
    // Text to object to bytes, then back to an object, must give the same text, and writing that
    // object again must give the same bytes.
    std::unique_ptr<nqParticle> back(ReadParticleBytes(bytes.Data(), bytes.Num(), "t"));
    ASSERT_TRUE(back);
    EXPECT_EQ(WriteParticleText(back.get()), text);
    ASSERT_TRUE(WriteParticleBytes(back.get(), again));
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST(FxText, BadLinesAreRefused)
{
    struct Case
    {
        const char* body; // between "System\n{\n" and "}\n"
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"\tSpeed fast\n", 3, "not a number"},
        {"\tSpeed 1 2\n", 3, "wrong number of values"},
        {"\tSpeed nan\n", 3, "not a number"},
        {"\tCount -1\n", 3, "out of range"},
        {"\tCount 99999999\n", 3, "out of range"},
        {"\tKeyCount 17\n", 3, "out of range"},
        {"\tBlendSrc Sixteen\n", 3, "out of range"},
        {"\tDrawMode Ribbon\n", 3, "Point or Line"},
        {"\tKey0 red\n", 3, "RGBA"},
        {"\tColour 1\n", 3, "unknown keyword"},
        {"\tEmitter Cone\n\t{\n\t}\n", 3, "unknown emitter"},
        {"\tForce Acc\n\t{\n\t\tForce 2\n\t}\n", 5, "unknown parameter"},
        {"\tEmitter Mesh\n\t{\n\t\tVertex 0 0 0\n\t\tTriangle 0 0 1\n\t}\n", 7, "past the vertices"},
        {"\tEmitter Line\n", 4, "\"{\" expected"},
    };
    for (const Case& c : cases)
    {
        meshtest::LogRecorder log;
        std::unique_ptr<nqParticle> s(Parse(std::string("System\n{\n") + c.body + "}\n"));
        EXPECT_FALSE(s) << c.body;
        auto& lines = meshtest::LogRecorder::Lines();
        // Each bad input must produce exactly one log line, starting with "test.fx Line N: " and
        // containing the reason.
        ASSERT_EQ(lines.size(), 1u) << c.body;
        std::string want = "test.fx Line " + std::to_string(c.line) + ": ";
        EXPECT_EQ(lines[0].second.rfind(want, 0), 0u) << lines[0].second;
        EXPECT_NE(lines[0].second.find(c.reason), std::string::npos) << lines[0].second;
    }
    // Unclosed and nested too deep.
    std::string deep;
    // Twenty nested opens with no closing braces; it and the unclosed one-level text must each
    // fail with exactly one error.
    for (int i = 0; i < 20; i++)
        deep += "System\n{\n";
    for (const std::string& text : {std::string("System\n{\n\tSpeed 1\n"), deep})
    {
        meshtest::LogRecorder log;
        EXPECT_FALSE(std::unique_ptr<nqParticle>(Parse(text)));
        EXPECT_EQ(log.Count(NQ_LOG_ERROR), 1);
    }
}
