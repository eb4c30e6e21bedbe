// Value parsers shared by every script format.
// ParseInt / ParseFloat read left-to-right expressions of "+ - * /" with no
// precedence; a divisor of 0 adds the operand instead. A null text sets
// nqParseError and yields 0. A real in exponent form ("5e-1", "1E+03") is
// one number: the sign of its exponent is no operator.
#pragma once

#include <cstdint>

// Set by the number parsers when given no text (a missing argument); the
// script readers test and clear it.
extern bool nqParseError;

int ParseInt(const char* text);
float ParseFloat(const char* text);
// ParseFloat's two paths. The fast one takes the bytes [text, end) (no
// terminator needed) and accepts only one plain decimal number filling them
// whose value it can give exactly as the expression path would; false
// leaves *out alone. The expression path takes a non-null terminated text.
bool ParsePlainFloat(const char* text, const char* end, float* out);
// The fast path's scan alone, for callers that find the end of a number
// while reading it: converts the plain number at the start of [text, end)
// and returns where it stops, the first byte that cannot continue it. Null
// (and *out left alone) when what it read is no number the fast path can
// give, as ParsePlainFloat would refuse it.
const char* ScanPlainFloat(const char* text, const char* end, float* out);
float ParseExprFloat(const char* text);
// null: false; "true"/"false" without regard to case; else the integer
// value (standard conversion) is non-zero.
bool ParseBool(const char* text);
// "RGBA(r,g,b,a)", "RGB(r,g,b)" (any case) or an integer; red in the lowest
// byte. A text beginning with RGB/RGBA without "(" reads no components
// (0, alpha 255 for RGB, 0 for RGBA) and sets nqParseError.
uint32_t ParseColor(const char* text);
// "RGBA(%d,%d,%d,%d)" into the shared g_textBuffer (overwritten by the next
// formatting call).
const char* ColorText(uint32_t colour);
// Packs a colour as the render device's MakeColor does.
inline uint32_t nqPackColor(int r, int g, int b, int a)
{
    return (uint32_t)(r & 0xFF) | ((uint32_t)(g & 0xFF) << 8) | ((uint32_t)(b & 0xFF) << 16) |
           ((uint32_t)(a & 0xFF) << 24);
}
