#include "engine/core/Parse.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/core/Log.h"
#include "engine/core/Reader.h"

bool nqParseError = false;

// ---- conversions -----------------------------------------------------------
// Standard integer conversion (atoi), saturating at the int range.
static int ConvInt(const char* s)
{
    long long v = strtoll(s, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

// double -> float as the hardware rounds, without undefined behaviour for
// values past the float range.
static inline float ToFloat(double d)
{
    if (d >= 0x1.ffffffp+127) return HUGE_VALF;
    if (d <= -0x1.ffffffp+127) return -HUGE_VALF;
    return (float)d;
}

// Standard floating conversion (atof) taken to float.
static float ConvFloat(const char* s)
{
    return ToFloat(strtod(s, nullptr));
}

static inline bool IsOp(char c)
{
    return c == '+' || c == '-' || c == '*' || c == '/';
}

static int ApplyInt(int value, char op, int x)
{
    uint32_t a = (uint32_t)value, b = (uint32_t)x;
    switch (op)
    {
    case '+': return (int)(a + b);
    case '-': return (int)(a - b);
    case '*': return (int)(uint32_t)((uint64_t)a * b);
    default:
        if (x == 0) return (int)(a + b);
        if (value == INT_MIN && x == -1) return INT_MIN; // the quotient wraps; kept defined
        return value / x;
    }
}

static float ApplyFloat(float value, char op, float x)
{
    switch (op)
    {
    case '+': return value + x;
    case '-': return value - x;
    case '*': return value * x;
    default: return x == 0 ? value + x : value / x;
    }
}

// ---- the expression walk ---------------------------------------------------------
// Operands joined by + - * /, evaluated strictly left to right. The first
// character never acts as an operator, so a leading sign belongs to the
// first number; an operator also starts the next operand, sign included.
// For reals, the sign of an exponent ("5e-1", "1E+03": e or E directly after
// the mantissa, then digits) belongs to the number: it is an operator only
// when the standard conversion of the operand stops before it.
static inline bool ExponentSign(const char* operand, const char* p)
{
    if (p - operand < 2 || (p[-1] != 'e' && p[-1] != 'E') || (unsigned)(p[1] - '0') >= 10) return false;
    char* end = nullptr;
    strtod(operand, &end);
    return end > p;
}

template <typename T, T (*Conv)(const char*), T (*Apply)(T, char, T), bool Exponent>
static T ParseExpr(const char* text)
{
    T value = 0;
    char pending = '+';
    const char* operand = text;
    char prev = 0;
    if (text[0])
        for (const char* p = text + 1; *p; p++)
        {
            if (prev)
            {
                value = Apply(value, pending, Conv(operand));
                operand = p;
                pending = prev;
            }
            prev = IsOp(*p) && !(Exponent && (*p == '-' || *p == '+') && ExponentSign(operand, p)) ? *p : 0;
        }
    return Apply(value, pending, Conv(operand));
}

// ---- ParseInt ----------------------------------------------------------------
int ParseInt(const char* text)
{
    if (!text)
    {
        nqParseError = true;
        return 0;
    }
    return ParseExpr<int, ConvInt, ApplyInt, false>(text);
}

// ---- ParseFloat --------------------------------------------------------------
static const double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Plain decimal numbers "[+-]digits[.digits][(e|E)[+-]digits]" at the
// start of [s, end), with at most 15 significant digits and a decimal
// exponent within +-22: exactly w x 10^k or w / 10^k with w < 2^53, so one
// correctly rounded operation gives strtod's double (Clinger's fast path),
// and the float is the same. The scan stops at the first byte that cannot
// continue the number.
const char* ScanPlainFloat(const char* s, const char* end, float* out)
{
    const char* p = s;
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+'))
    {
        neg = *p == '-';
        p++;
    }
    // Leading zeros are no significant digits, in the fraction too while
    // no other digit came before them. w may wrap past 19 digits; such a
    // number is refused below anyway.
    const char* first = p;
    while (p < end && *p == '0')
        p++;
    const char* significant = p;
    uint64_t w = 0;
    while (p < end && (unsigned)(*p - '0') < 10)
        w = w * 10 + (uint64_t)(*p++ - '0');
    ptrdiff_t digits = p - significant;
    bool any = p > first;
    ptrdiff_t frac = 0;
    if (p < end && *p == '.')
    {
        const char* fraction = ++p;
        if (digits == 0)
            while (p < end && *p == '0')
                p++;
        significant = p;
        while (p < end && (unsigned)(*p - '0') < 10)
            w = w * 10 + (uint64_t)(*p++ - '0');
        digits += p - significant;
        frac = p - fraction;
        any = any || frac > 0;
    }
    if (!any || digits > 15 || frac > 22) return nullptr;
    int exponent = -(int)frac;
    if (p < end && (*p == 'e' || *p == 'E'))
    {
        p++;
        bool negExp = false;
        if (p < end && (*p == '-' || *p == '+'))
        {
            negExp = *p == '-';
            p++;
        }
        if (p == end || (unsigned)(*p - '0') >= 10) return nullptr; // an exponent needs a digit
        int e = 0;
        while (p < end && (unsigned)(*p - '0') < 10)
        {
            if (e > 1000) return nullptr;
            e = e * 10 + (*p - '0');
            p++;
        }
        exponent += negExp ? -e : e;
    }
    if (exponent < -22 || exponent > 22) return nullptr;
    double d = exponent < 0 ? (double)w / kPow10[-exponent] : (double)w * kPow10[exponent];
    if (neg) d = -d;
    *out = 0.0f + (float)d; // value = 0 + operand, as the expression path does
    return p;
}

bool ParsePlainFloat(const char* s, const char* end, float* out)
{
    float f;
    const char* stop = ScanPlainFloat(s, end, &f);
    if (!stop || stop != end) return false;
    *out = f;
    return true;
}

float ParseFloat(const char* text)
{
    if (!text)
    {
        nqParseError = true;
        return 0;
    }
    float f;
    if (ParsePlainFloat(text, text + strlen(text), &f)) return f;
    return ParseExprFloat(text);
}

float ParseExprFloat(const char* text)
{
    return ParseExpr<float, ConvFloat, ApplyFloat, true>(text);
}

// ---- ParseBool ---------------------------------------------------------------
bool ParseBool(const char* text)
{
    if (!text) return false;
    if (strcasecmp(text, "true") == 0) return true;
    if (strcasecmp(text, "false") == 0) return false;
    return ConvInt(text) != 0;
}

// ---- ParseColor --------------------------------------------------------------
uint32_t ParseColor(const char* text)
{
    if (!text)
    {
        nqParseError = true;
        return 0;
    }
    bool rgba = strncasecmp(text, "RGBA", 4) == 0;
    bool rgb = !rgba && strncasecmp(text, "RGB", 3) == 0;
    if (!rgba && !rgb) return (uint32_t)ParseInt(text);

    // The reader writes zeros into its text: work on a copy.
    const char* open = strchr(text, '(');
    const char* from = open ? open + 1 : text + strlen(text); // no "(": nothing to read
    size_t n = strlen(from);
    char local[128];
    char* copy = n < sizeof(local) ? local : new char[n + 1];
    memcpy(copy, from, n + 1);
    nqReader reader(copy);
    int r = ParseInt(reader.NextUntil(","));
    int g = ParseInt(reader.NextUntil(","));
    int b, a;
    if (rgba)
    {
        b = ParseInt(reader.NextUntil(","));
        a = open ? ParseInt(reader.Remaining()) : 0;
    }
    else
    {
        b = open ? ParseInt(reader.Remaining()) : 0;
        a = 255;
    }
    if (copy != local) delete[] copy;
    return nqPackColor(r, g, b, a);
}

const char* ColorText(uint32_t c)
{
    snprintf(g_textBuffer, sizeof(g_textBuffer), "RGBA(%d,%d,%d,%d)", (int)(c & 0xFF), (int)((c >> 8) & 0xFF),
             (int)((c >> 16) & 0xFF), (int)(c >> 24));
    return g_textBuffer;
}
