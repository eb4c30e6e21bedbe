// nqValue: parameter text and bytes from the slot table; the particle
// random source; little-endian chunk cursor helpers.
#include "engine/particle/Value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/core/Parse.h"

// ---- [SECTION] random numbers ----------------------------------------------

namespace
{
// The state must never be zero, because xorshift maps zero to zero forever.
uint32_t s_randState = 0x2545F491u;
} // namespace

void nqRandSeed(uint32_t seed)
{
    // A zero seed would stop the generator, so it is replaced with the start state.
    s_randState = seed ? seed : 0x2545F491u;
}

int nqRand()
{
    // xorshift32: cheap, full period over non-zero states.
    uint32_t x = s_randState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s_randState = x;
    // Dropping the lowest bit keeps the result non-negative, in the range 0 to 0x7FFFFFFF.
    return (int)(x >> 1);
}

// ---- [SECTION] parameters as text ----------------------------------------------

const char* const* nqValue::GetParamNames(int* count)
{
    // Derived classes keep their own static name tables.
    if (count) *count = 0;
    // With null and a count of 0, SetParamByName on a base object finds no name and returns null.
    return nullptr;
}

const char* nqValue::SetParamText(int index, const char* text)
{
    defParamSlot slots[8];
    // The slots point into this object's own floats, so writing through them changes the
    // parameter.
    int n = GetSlots(slots);
    if (index < 0 || index >= n) return nullptr;
    defParamSlot& s = slots[index];
    if (!text) text = "";
    if (s.floats == 3)
    {
        // Up to three blank-separated floats; missing ones keep their value.
        const char* p = text;
        // Parsing stops at the first text that is not a number. A value that is not finite is
        // skipped, but parsing moves past it. For example, "1 2" applied to (5,6,7) gives (1,2,7)
        // and the text "1.000 2.000 7.000".
        for (int i = 0; i < 3; i++)
        {
            char* next = nullptr;
            float f = strtof(p, &next);
            if (next == p) break;
            if (std::isfinite(f)) s.value[i] = f;
            p = next;
        }
        snprintf(m_text, sizeof m_text, "%3.3f %3.3f %3.3f", s.value[0], s.value[1], s.value[2]);
        return m_text;
    }
    float f = ParseFloat(text);
    // The global parse flag is cleared, so a bad number here does not leave it raised for later
    // callers.
    nqParseError = false;
    if (std::isfinite(f)) s.value[0] = f;
    snprintf(m_text, sizeof m_text, "%3.3f", s.value[0]);
    return m_text;
}

const char* nqValue::SetParamByName(const char* name, const char* text)
{
    if (!name) return nullptr;
    int n = 0;
    const char* const* names = GetParamNames(&n);
    // Names match in any case; the first match is used.
    for (int i = 0; names && i < n; i++)
        if (strcasecmp(names[i], name) == 0) return SetParamText(i, text);
    return nullptr;
}

const char* nqValue::GetParamText(int index, int* kind)
{
    defParamSlot slots[8];
    int n = GetSlots(slots);
    if (index < 0 || index >= n) return nullptr;
    const defParamSlot& s = slots[index];
    if (s.floats == 3)
    {
        if (kind) *kind = NQ_VALUE_VEC3;
        snprintf(m_text, sizeof m_text, "%3.3f %3.3f %3.3f", s.value[0], s.value[1], s.value[2]);
    }
    else
    {
        if (kind) *kind = NQ_VALUE_FLOAT;
        snprintf(m_text, sizeof m_text, "%3.3f", s.value[0]);
    }
    return m_text;
}

// ---- [SECTION] parameters as bytes ----------------------------------------------

int nqValue::ParamBytes()
{
    defParamSlot slots[8];
    // For example, one vector slot and two float slots give 4 × (3 + 1 + 1) = 20.
    int n = GetSlots(slots), bytes = 0;
    for (int i = 0; i < n; i++)
        bytes += 4 * slots[i].floats;
    return bytes;
}

// The caller provides ParamBytes() bytes at the cursor; the cursor ends just past them.
void nqValue::SaveParams(uint8_t*& cursor)
{
    defParamSlot slots[8];
    int n = GetSlots(slots);
    for (int i = 0; i < n; i++)
        for (int k = 0; k < slots[i].floats; k++)
            nqChunk::PutFloat(cursor, slots[i].value[k]);
}

bool nqValue::LoadParams(const uint8_t*& cursor, const uint8_t* end)
{
    defParamSlot slots[8];
    int n = GetSlots(slots);
    const uint8_t* p = cursor;
    // The array fits the largest table GetSlots fills: 8 slots of up to 3 floats.
    float values[8][3];
    // Read everything first: a short or damaged chunk changes nothing.
    for (int i = 0; i < n; i++)
        for (int k = 0; k < slots[i].floats; k++)
            if (!nqChunk::GetFloat(p, end, values[i][k])) return false;
    for (int i = 0; i < n; i++)
        for (int k = 0; k < slots[i].floats; k++)
            slots[i].value[k] = values[i][k];
    // The cursor moves only when every float has been read.
    cursor = p;
    return true;
}

void nqValue::CopyParams(nqValue* source)
{
    defParamSlot from[8], to[8];
    int n = source->GetSlots(from);
    // If the slot counts differ, nothing is copied.
    if (GetSlots(to) != n) return;
    for (int i = 0; i < n; i++)
        memcpy(to[i].value, from[i].value, sizeof(float) * from[i].floats);
}

// ---- [SECTION] chunk cursor helpers ---------------------------------------------

namespace nqChunk
{
void PutU32(uint8_t*& cursor, uint32_t value)
{
    // The bytes are stored low first whatever the host order, so 0x11223344 becomes 44 33 22 11.
    cursor[0] = (uint8_t)value;
    cursor[1] = (uint8_t)(value >> 8);
    cursor[2] = (uint8_t)(value >> 16);
    cursor[3] = (uint8_t)(value >> 24);
    cursor += 4;
}

void PutFloat(uint8_t*& cursor, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    PutU32(cursor, bits);
}

void PutName(uint8_t*& cursor, const char* name)
{
    // The NUL is copied too. The caller must provide strlen + 1 bytes.
    size_t n = strlen(name) + 1;
    memcpy(cursor, name, n);
    cursor += n;
}

bool GetU32(const uint8_t*& cursor, const uint8_t* end, uint32_t& value)
{
    if (end - cursor < 4) return false;
    // The last byte is widened before the shift, so a byte of 0x80 or more is not shifted into the
    // sign of an int.
    value = cursor[0] | (cursor[1] << 8) | (cursor[2] << 16) | ((uint32_t)cursor[3] << 24);
    cursor += 4;
    return true;
}

bool GetFloat(const uint8_t*& cursor, const uint8_t* end, float& value)
{
    // Working on a copy leaves the cursor in place when the value is rejected as not finite.
    const uint8_t* p = cursor;
    uint32_t bits;
    if (!GetU32(p, end, bits)) return false;
    float f;
    memcpy(&f, &bits, 4);
    if (!std::isfinite(f)) return false;
    value = f;
    cursor = p;
    return true;
}

const char* GetName(const uint8_t*& cursor, const uint8_t* end, int maxLength)
{
    size_t room = (size_t)(end - cursor);
    // The search never reads past `end`. With no bytes left it finds no NUL and returns null.
    const void* nul = memchr(cursor, 0, room);
    if (!nul) return nullptr;
    const char* name = (const char*)cursor;
    size_t length = (const uint8_t*)nul - cursor;
    // For example, "ab" with its NUL and a maxLength of 2 is accepted and the cursor moves 3
    // bytes. The returned text points into the chunk, not into a copy.
    if ((long)length > maxLength) return nullptr;
    cursor += length + 1;
    return name;
}
} // namespace nqChunk
