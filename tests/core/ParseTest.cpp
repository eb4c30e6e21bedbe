// value parsers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "engine/core/Log.h"
#include "engine/core/Parse.h"

// Expressions are evaluated left to right with no precedence, so "1+2*3" is (1+2)*3 = 9. Division
// by zero keeps the left value (10/0 gives 10) and trailing symbols are ignored. A sum past
// INT_MAX wraps to INT_MIN, an over-long literal clamps to INT_MAX, and INT_MIN / -1 gives
// INT_MAX.
TEST(Parse, IntCases)
{
    struct
    {
        const char* text;
        int expect;
    } cases[] = {
        {"12", 12},   {"3+4", 7},     {"2*3+1", 7},  {"1+2*3", 9}, {"10/0", 10}, {"-5", -5},
        {"2*-3", -9}, {"10/3", 3},    {"", 0},       {"abc", 0},   {"7-2", 5},   {" 8", 8},
        {"1+", 1},    {"+5", 5},      {"2147483647+1", -2147483647 - 1}, {"99999999999", 2147483647},
        {"-2147483648/-1", 2147483647}, {"5)", 5},
    };
    for (auto& c : cases)
    {
        // nqParseError is a global flag, so it is cleared before each case; none of these texts
        // may set it.
        nqParseError = false;
        EXPECT_EQ(ParseInt(c.text), c.expect) << c.text;
        EXPECT_FALSE(nqParseError);
    }
    nqParseError = false;
    // Only null text sets the error flag; empty or non-numeric text quietly gives 0.
    EXPECT_EQ(ParseInt(nullptr), 0);
    EXPECT_TRUE(nqParseError);
    nqParseError = false;
}

// The same left-to-right rules as ParseInt apply. An exponent binds to its own number, so "2*1e-3"
// is 0.002, and a value past the float range becomes infinity.
TEST(Parse, FloatCases)
{
    struct
    {
        const char* text;
        float expect;
    } cases[] = {
        {"0.5*4", 2.0f},  {"2*3+1", 7},      {"1+2*3", 9},   {"10/0", 10},     {"2*-3", -9},
        {"1.5", 1.5f},    {"-0.25", -0.25f}, {"", 0},        {".5", 0.5f},     {"3/2", 1.5f},
        // Exponent form: one number, in operands too.
        {"5e-1", 0.5f},   {"1e+03", 1000},   {"1E3", 1000},  {"1e-3", 0.001f}, {"-2.5E-2", -0.025f},
        {"5.e1", 50},     {"2*1e-3", 0.002f}, {"1e-3+1", 1.001f}, {"1e2-1e1", 90}, {"2*-1e-3", -0.003f},
        {"1e39", INFINITY}, {"-1e39", -INFINITY},
        // No exponent: the sign stays an operator.
        {"e-3", -3},      {"1e-", 1},        {"1e-x", 1},    {"0x1e-1", 29},
    };
    // "e-3" reads as 0 - 3, and "0x1e-1" reads as hex 0x1e (30) minus 1, giving 29.
    for (auto& c : cases)
    {
        nqParseError = false;
        EXPECT_FLOAT_EQ(ParseFloat(c.text), c.expect) << c.text;
        EXPECT_FALSE(nqParseError);
    }
    EXPECT_EQ(ParseFloat(nullptr), 0);
    EXPECT_TRUE(nqParseError);
    nqParseError = false;
    EXPECT_FALSE(std::signbit(ParseFloat("-0"))); // 0 + (-0) = +0
    EXPECT_TRUE(std::isinf(ParseFloat("1e300")));
}

// The fast path must give exactly the float of 0 + (float)strtod, which is
// what the expression path gives for one number.
TEST(Parse, FloatFastPathMatchesStrtod)
{
    // The fixed seed makes the 200,000 generated strings the same on every run.
    std::mt19937_64 rng(12345);
    char buf[64];
    for (int i = 0; i < 200000; i++)
    {
        uint64_t a = rng();
        // Each string gets up to 9 integer digits. When a fraction is written it has 1 to 12
        // digits, and it is always written when there are no integer digits, so every text has a
        // digit.
        int intDigits = (int)(a % 10), fracDigits = (int)((a >> 8) % 12);
        char* p = buf;
        if ((a >> 20) & 1) *p++ = '-';
        for (int k = 0; k < intDigits; k++) *p++ = (char)('0' + rng() % 10);
        if (fracDigits || !intDigits)
        {
            *p++ = '.';
            for (int k = 0; k < fracDigits + 1; k++) *p++ = (char)('0' + rng() % 10);
        }
        // Bit 24 adds an exponent of 0 to 39, positive after "e" or negative after "E-", reaching
        // both ends of the float range.
        if ((a >> 24) & 1) p += sprintf(p, "%s%d", (a >> 25) & 1 ? "e" : "E-", (int)((a >> 26) % 40));
        *p = 0;
        float expect = 0.0f + (float)strtod(buf, nullptr);
        float got = ParseFloat(buf);
        // memcmp compares bit patterns, so +0 and -0 must match exactly, which == would not tell
        // apart.
        ASSERT_EQ(memcmp(&expect, &got, sizeof(float)), 0) << buf;
        float plain = 0, expr = ParseExprFloat(buf);
        // When the plain parser accepts the text up to p, its result must agree bit for bit with
        // the expression parser's.
        if (ParsePlainFloat(buf, p, &plain))
        {
            ASSERT_EQ(memcmp(&plain, &expr, sizeof(float)), 0) << buf;
        }
    }
    // The edge inputs include values that need exact rounding to float (16777217,
    // 9007199254740993), the float maximum, a tiny value, and a lone sign or point.
    const char* edge[] = {"0.1", "0.3", "123456789012345", "1234567890123456789", "0.000000000000000000000001",
                          "16777217", "3.4028235e38", "340282356779733661637539395458142568448", "9007199254740993",
                          "0.30000001192092896", "1.00000005960464477539", "-", "+", ".", "5.", "-.5"};
    for (const char* e : edge)
    {
        float expect = 0.0f + (float)strtod(e, nullptr);
        float got = ParseFloat(e);
        EXPECT_EQ(memcmp(&expect, &got, sizeof(float)), 0) << e;
    }
}

// The scan on its own stops at the first byte that cannot continue the
// number (the caller decides whether the word ends there), and refuses what
// the fast path refuses; what it reads up to its stop, ParsePlainFloat
// gives the same.
TEST(Parse, FloatScanStopsWhereTheNumberEnds)
{
    struct
    {
        const char* text;
        int stop; // -1: refused
        float value;
    } cases[] = {
        {"1.5 2", 3, 1.5f},
        {"-0.25\t7", 5, -0.25f},
        {"1e3x", 3, 1000.0f},
        {"1.5e-3*2", 6, 1.5e-3f},
        {"5..", 2, 5.0f},
        {"000000000000000000001.5", 23, 1.5f},
        {"0.000000000000000000000001", -1, 0},
        {"1234567890123456 ", -1, 0},
        {"1e", -1, 0},
        {"1e+ 2", -1, 0},
        {"1ex", -1, 0},
        {"1e23", -1, 0},
        {".", -1, 0},
        {"- 1", -1, 0},
        {"abc", -1, 0},
    };
    // A refused scan returns null and leaves the output at its sentinel -7. An accepted scan
    // returns its stop byte: "1e3x" stops at offset 3 before the x, and "5.." stops at offset 2
    // after "5.".
    for (const auto& c : cases)
    {
        const char* end = c.text + strlen(c.text);
        float got = -7.0f;
        const char* stop = ScanPlainFloat(c.text, end, &got);
        if (c.stop < 0)
        {
            EXPECT_EQ(stop, nullptr) << c.text;
            EXPECT_EQ(got, -7.0f) << c.text; // left alone
            continue;
        }
        ASSERT_EQ(stop, c.text + c.stop) << c.text;
        EXPECT_EQ(memcmp(&got, &c.value, sizeof(float)), 0) << c.text;
        float plain = 0;
        EXPECT_TRUE(ParsePlainFloat(c.text, stop, &plain)) << c.text;
        EXPECT_EQ(memcmp(&got, &plain, sizeof(float)), 0) << c.text;
        // ParsePlainFloat over the whole text succeeds only when the scan reached the end, so it
        // fails for "1.5 2" but succeeds for "000000000000000000001.5".
        EXPECT_EQ(ParsePlainFloat(c.text, end, &plain), stop == end) << c.text;
    }
}

TEST(Parse, Bool)
{
    // A null text is false. "2" is true and "0+1" is false, so digits are read as a plain number
    // and any nonzero value is true.
    EXPECT_FALSE(ParseBool(nullptr));
    EXPECT_TRUE(ParseBool("TRUE"));
    EXPECT_TRUE(ParseBool("true"));
    EXPECT_FALSE(ParseBool("False"));
    EXPECT_TRUE(ParseBool("2"));
    EXPECT_FALSE(ParseBool("0"));
    EXPECT_FALSE(ParseBool("no"));
    EXPECT_FALSE(ParseBool("0+1")); // standard conversion, not an expression
}

// Channels pack from the low byte up as red, green, blue, alpha, and RGB sets alpha to 255, so
// RGB(255,0,0) is 0xFF0000FF. Each channel is an expression masked to 8 bits: 256 gives 0, 1+1
// gives 2 and -1 gives 255, hence 0xFFFF0200. A bare number is taken as the packed value itself.
TEST(Parse, Color)
{
    struct
    {
        const char* text;
        uint32_t expect;
    } cases[] = {
        {"RGB(255,0,0)", 0xFF0000FFu},       {"rgba(0,0,255,128)", 0x80FF0000u}, {"255", 0x000000FFu},
        {"RGBA(1,2,3,4)", 0x04030201u},      {"Rgb(10, 20, 30)", 0xFF1E140Au},   {"RGB(256,1+1,-1)", 0xFFFF0200u},
        {"-1", 0xFFFFFFFFu},
    };
    for (auto& c : cases)
    {
        nqParseError = false;
        EXPECT_EQ(ParseColor(c.text), c.expect) << c.text;
        EXPECT_FALSE(nqParseError) << c.text;
    }
    // Mend: no "(" reads nothing (and nothing outside the text).
    nqParseError = false;
    // RGB without "(" still supplies alpha 255 and sets the error flag.
    EXPECT_EQ(ParseColor("RGB"), 0xFF000000u);
    EXPECT_TRUE(nqParseError);
    nqParseError = false;
    EXPECT_EQ(ParseColor("RGBA"), 0u);
    nqParseError = false;
    EXPECT_EQ(ParseColor("RGB(1"), 0xFF010000u); // missing commas: red, green 0 (flag set), blue the rest
    EXPECT_TRUE(nqParseError);
    nqParseError = false;
    // Long text (heap copy).
    char longText[400] = "RGBA(1,2,3,";
    // 300 spaces pad the text before the last channel, and the final 9 must still land in alpha.
    memset(longText + 11, ' ', 300);
    strcpy(longText + 311, "9)");
    EXPECT_EQ(ParseColor(longText), 0x09030201u);
}

TEST(Parse, ColorText)
{
    // ColorText writes into the shared g_textBuffer and returns it. The text parses back to the
    // same packed value.
    const char* t = ColorText(0x80FF0001u);
    EXPECT_EQ(t, g_textBuffer);
    EXPECT_STREQ(t, "RGBA(1,0,255,128)");
    EXPECT_EQ(ParseColor(t), 0x80FF0001u);
}
