// nqValue: named parameters readable and writable as text, shared by forces
// and emitters, plus the one random source of the particle code and the
// little-endian cursor helpers their file chunks are written with.
// A parameter is one float or a vector of three; derived classes list
// their parameters as slots and the base does the text and byte work.
#pragma once

#include <cstdint>

#include "engine/core/Math.h"

// ---- [SECTION] random numbers ----------------------------------------------
// One generator for emitters and particle systems, so that a test can seed
// it and replay a run. Not thread-safe (particles live on the render thread).
void nqRandSeed(uint32_t seed);
// A random integer in 0 .. 0x7FFFFFFF.
int nqRand();
// r = (random mod 32766) / 32767, in [0, 1).
inline float nqRandUnit() { return (float)(nqRand() % 32766) / 32767.0f; }
// s = 2r - 1, in [-1, 1).
inline float nqRandSigned() { return 2.0f * nqRandUnit() - 1.0f; }
// Integer part of (random mod 32766) x n / 32767, in 0 .. n - 1 for n > 0.
// Computed wide: n may be any count up to INT32_MAX.
inline int nqRandIndex(int n) { return (int)((int64_t)(nqRand() % 32766) * n / 32767); }

// ---- [SECTION] value kinds ---------------------------------------------------
// What GetParamText says a parameter is, for an editor.
enum
{
    NQ_VALUE_INT = 4,
    NQ_VALUE_FLOAT = 10,
    NQ_VALUE_TEXT = 15,
    NQ_VALUE_ENUM = 28,
    NQ_VALUE_RANGE = 29,
    NQ_VALUE_VEC3 = 34,
    NQ_VALUE_COLOR = 39,
};

// A parameter: its name, where its floats live, and 1 or 3 floats.
struct defParamSlot
{
    const char* name;
    float* value;
    int floats;
};

class nqValue
{
  public:
    virtual ~nqValue() = default;
    // The parameter names in index order; count receives how many.
    virtual const char* const* GetParamNames(int* count);
    // Stores the text into parameter `index` and returns the text of the
    // stored value (valid until the next text call on this object); null
    // for an index outside the table. Vectors read up to three blank-
    // separated floats, missing ones keeping their value; floats go
    // through ParseFloat.
    virtual const char* SetParamText(int index, const char* text);
    // SetParamText of the parameter named `name` (any case); null when
    // there is none.
    virtual const char* SetParamByName(const char* name, const char* text);
    // Vectors "%3.3f %3.3f %3.3f" (kind 34), floats "%3.3f" (kind 10);
    // null for an index outside the table.
    virtual const char* GetParamText(int index, int* kind);
    virtual int Reserved0() { return 0; }
    virtual int Reserved1() { return 0; }

    // The parameter slots in index order (at most 8); returns the count.
    virtual int GetSlots(defParamSlot* slots) { return 0; }
    // Bytes the parameters take in a file: 4 per float.
    int ParamBytes();
    // Writes / reads the parameters as little-endian floats in slot order.
    // Reading stays before `end` and refuses values that are not finite.
    void SaveParams(uint8_t*& cursor);
    bool LoadParams(const uint8_t*& cursor, const uint8_t* end);
    // Copies every parameter of `source`, an object of the same kind.
    void CopyParams(nqValue* source);

  protected:
    char m_text[96] = {};
};

// The names of a kind's parameters, read once from its slot table (the one
// table a kind keeps) and kept for the program's life.
template <typename T> const char* const* nqSlotNames(T* self, int* count)
{
    struct defNames
    {
        const char* names[8];
        int count;
    };
    static const defNames table = [self] {
        defNames t{};
        defParamSlot slots[8];
        t.count = self->T::GetSlots(slots);
        for (int i = 0; i < t.count; i++)
            t.names[i] = slots[i].name;
        return t;
    }();
    if (count) *count = table.count;
    return table.names;
}

// ---- [SECTION] chunk cursor helpers ---------------------------------------------
namespace nqChunk
{
void PutU32(uint8_t*& cursor, uint32_t value);
void PutFloat(uint8_t*& cursor, float value);
// Copies the text and its NUL.
void PutName(uint8_t*& cursor, const char* name);
// False (cursor kept) when fewer than 4 bytes remain before `end`.
bool GetU32(const uint8_t*& cursor, const uint8_t* end, uint32_t& value);
// As GetU32; also false for a value that is not finite.
bool GetFloat(const uint8_t*& cursor, const uint8_t* end, float& value);
// The NUL-terminated text at the cursor; null when no NUL comes before
// `end` or the text is longer than maxLength. The cursor moves past the NUL.
const char* GetName(const uint8_t*& cursor, const uint8_t* end, int maxLength);
} // namespace nqChunk
