// Forces: what each kind does to a point, parameters as text, the chunk
// bytes and the register.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/particle/Force.h"

namespace
{
std::unique_ptr<nqForce> Make(const char* name)
{
    // The force comes from the register by exact name and is owned by the returned pointer; the
    // register test below shows that wrong case gives null.
    return std::unique_ptr<nqForce>(g_forceRegister.Create(name));
}

void ExpectVec(const NQVEC3& v, float x, float y, float z, const std::string& what)
{
    // A tolerance of 1e-5 per component absorbs float rounding in the hand-computed values.
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
}
} // namespace

// Default parameters throughout, dt = 0.5; expected values by hand.
TEST(Force, ApplyTable)
{
    // Each case applies one 0.5 s step to a point with the given mass and age, starting from zero
    // velocity. It then compares the resulting position and velocity.
    struct Case
    {
        const char* kind;
        NQVEC3 p;
        float mass, age;
        NQVEC3 wantP, wantV;
    };
    // π/20 is the age at which 10 × age = π/2, so the sine term reaches 1.
    const float quarterWave = 3.14159265f / 20; // sin(10 x age) = 1
    const Case cases[] = {
        // Acc ignores the mass, even 0.
        {"Acc", {0, 0, 0}, 0, 0, {0, 0, 0}, {0, -0.5f, 0}},
        // Push: dt x Force / m x Acc.
        {"Push", {0, 0, 0}, 2, 0, {0, 0, 0}, {0, -2.5f, 0}},
        {"Push", {0, 0, 0}, 0, 0, {0, 0, 0}, {0, 0, 0}},
        // Gravity pulls towards Pos with GForce / d^2; nothing on the point itself.
        {"Gravity", {2, 0, 0}, 1, 0, {2, 0, 0}, {-12.5f, 0, 0}},
        {"Gravity", {0, 0, 0}, 1, 0, {0, 0, 0}, {0, 0, 0}},
        {"Gravity", {2, 0, 0}, 0, 0, {2, 0, 0}, {0, 0, 0}},
        // Twirl: sideways velocity falling off as 1 / r.
        {"Twirl", {2, 0, 0}, 1, 0, {2, 0, 0}, {0, 0, 2.5f}},
        {"Twirl", {4, 0, 0}, 1, 0, {4, 0, 0}, {0, 0, 1.25f}},
        // Rotate moves the position, the same at every distance.
        {"Rotate", {2, 0, 0}, 1, 0, {2, 0, 5}, {0, 0, 0}},
        {"Rotate", {4, 0, 0}, 1, 0, {4, 0, 5}, {0, 0, 0}},
        // Wave: Vec x Amplify x sin(Frequency x age), no dt.
        {"Wave", {1, 1, 1}, 1, quarterWave, {1.05f, 1, 1}, {0, 0, 0}},
        {"Wave", {1, 1, 1}, 1, 0, {1, 1, 1}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        auto f = Make(c.kind);
        ASSERT_TRUE(f) << c.kind;
        NQVEC3 p = c.p, v;
        // v starts at zero, so the expected velocity is the change from one step. For example, Acc
        // defaults to (0,-1,0), giving 0.5 × -1 = -0.5. Push with its default force 10 and mass 2
        // gives 0.5 × 10 / 2 × -1 = -2.5. Twirl with its default 10 at r = 2 gives 0.5 × 10 / 2 =
        // 2.5, and half that at r = 4.
        EXPECT_TRUE(f->Apply(0.5f, p, v, c.mass, c.age));
        std::string what = std::string(c.kind) + " mass " + std::to_string(c.mass);
        ExpectVec(p, c.wantP.x, c.wantP.y, c.wantP.z, what + " position");
        ExpectVec(v, c.wantV.x, c.wantV.y, c.wantV.z, what + " velocity");
    }
}

TEST(Force, OriginPointerMovesTheCentre)
{
    auto f = Make("Gravity");
    NQVEC3 origin(2, 0, 0);
    // The centre is read through m_origin. With it at (2,0,0), the point at (2,0,0) sits on the
    // centre and gets no pull. The point at (4,0,0), two units away, gets the same -12.5 as the
    // table's point two units from the default centre.
    f->m_origin = &origin;
    NQVEC3 p(2, 0, 0), v;
    f->Apply(0.5f, p, v, 1, 0);
    ExpectVec(v, 0, 0, 0, "on the moved centre");
    p = NQVEC3(4, 0, 0);
    f->Apply(0.5f, p, v, 1, 0);
    ExpectVec(v, -12.5f, 0, 0, "two units from it");
}

TEST(Force, ParamText)
{
    struct Case
    {
        const char* kind;
        // A non-null name sets the parameter through SetParamByName, whose lookup ignores case
        // ("gforce", "FREQUENCY").
        const char* name; // null: by index
        int index;
        const char* text;
        // A null want means the setter must return null.
        const char* want; // null: refused
    };
    const Case cases[] = {
        {"Twirl", nullptr, 0, "1 2", "1.000 2.000 0.000"}, // z kept
        {"Twirl", nullptr, 2, "2*3", "6.000"},            // floats through ParseFloat
        {"Twirl", nullptr, 3, "1", nullptr},
        {"Gravity", "gforce", 0, "50", "50.000"},
        {"Wave", "FREQUENCY", 0, "4", "4.000"},
        {"Wave", "Speed", 0, "4", nullptr},
        {"Acc", nullptr, 0, "0 -9.5", "0.000 -9.500 0.000"},
    };
    for (const Case& c : cases)
    {
        auto f = Make(c.kind);
        const char* got = c.name ? f->SetParamByName(c.name, c.text) : f->SetParamText(c.index, c.text);
        if (!c.want) EXPECT_EQ(got, nullptr) << c.kind << " " << c.text;
        else
        {
            ASSERT_NE(got, nullptr) << c.kind << " " << c.text;
            EXPECT_STREQ(got, c.want) << c.kind;
        }
    }

    // Reading: vectors kind 34, floats kind 10; Acc gives its components.
    auto acc = Make("Acc");
    int kind = 0;
    // Acc's float parameter reads back with four decimals, unlike the three used for vectors.
    // Index 3 is past its parameters and gives null.
    EXPECT_STREQ(acc->GetParamText(1, &kind), "-1.0000");
    EXPECT_EQ(kind, 10);
    EXPECT_EQ(acc->GetParamText(3, &kind), nullptr);
    auto push = Make("Push");
    EXPECT_STREQ(push->GetParamText(0, &kind), "0.000 -1.000 0.000");
    EXPECT_EQ(kind, 34);
    EXPECT_STREQ(push->GetParamText(1, &kind), "10.000");
    EXPECT_EQ(kind, 10);
    int count = 0;
    const char* const* names = Make("Twirl")->GetParamNames(&count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names[2], "Force");
}

TEST(Force, SaveLoadAndClone)
{
    auto twirl = Make("Twirl");
    twirl->SetParamText(0, "1 2 3");
    twirl->SetParamText(2, "7.5");
    // 34 bytes: "Twirl" with its terminator takes 6, then the parameters follow, with the
    // position's three floats starting at byte 6.
    EXPECT_EQ(twirl->SaveSize(), 34);
    std::vector<uint8_t> bytes(34);
    uint8_t* cursor = bytes.data();
    twirl->Save(cursor);
    EXPECT_EQ(cursor, bytes.data() + 34);
    EXPECT_EQ(memcmp(bytes.data(), "Twirl", 6), 0);
    float pos[3];
    memcpy(pos, &bytes[6], 12);
    EXPECT_EQ(pos[1], 2.0f);

    auto loaded = Make("Twirl");
    const uint8_t* in = bytes.data();
    ASSERT_TRUE(loaded->Load(in, bytes.data() + bytes.size()));
    EXPECT_EQ(in, bytes.data() + 34);
    EXPECT_STREQ(loaded->GetParamText(0, nullptr), "1.000 2.000 3.000");
    EXPECT_STREQ(loaded->GetParamText(2, nullptr), "7.500");

    // A chunk one byte short, or holding NaN, changes nothing.
    auto fresh = Make("Twirl");
    in = bytes.data();
    // One byte short must fail, leave the cursor at the start, and keep the default force of 10.
    EXPECT_FALSE(fresh->Load(in, bytes.data() + 33));
    EXPECT_EQ(in, bytes.data());
    EXPECT_STREQ(fresh->GetParamText(2, nullptr), "10.000");
    std::vector<uint8_t> nan = bytes;
    // The NaN bits overwrite the first position float at byte 6. Load must refuse the chunk even
    // though its length is right.
    uint32_t bits = 0x7FC00000;
    memcpy(&nan[6], &bits, 4);
    in = nan.data();
    EXPECT_FALSE(fresh->Load(in, nan.data() + nan.size()));

    NQVEC3 origin(1, 1, 1);
    twirl->m_origin = &origin;
    // The clone copies the name and parameters but does not share the caller's origin pointer; its
    // m_origin stays null.
    std::unique_ptr<nqForce> copy(twirl->Clone());
    EXPECT_STREQ(copy->GetName(), "Twirl");
    EXPECT_EQ(copy->m_origin, nullptr);
    EXPECT_STREQ(copy->GetParamText(0, nullptr), "1.000 2.000 3.000");
}

TEST(Force, RegisterOrderAndExactNames)
{
    const char* order[] = {"Acc", "Push", "Gravity", "Twirl", "Rotate", "Wave"};
    ASSERT_EQ(g_forceRegister.Num(), 6);
    for (int i = 0; i < 6; i++)
    {
        EXPECT_STREQ(g_forceRegister.GetName(i), order[i]);
        EXPECT_STREQ(Make(order[i])->GetName(), order[i]);
    }
    // Create matches names exactly: "acc" fails where "Acc" works, and an unregistered name also
    // gives null.
    EXPECT_EQ(g_forceRegister.Create("acc"), nullptr);
    EXPECT_EQ(g_forceRegister.Create("Magnet"), nullptr);
}
