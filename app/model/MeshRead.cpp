// STL and PLY, binary and ASCII, and OBJ read in process (see MeshRead.h).
//
// [SECTION] the stream
// [SECTION] binary STL
// [SECTION] text numbers
// [SECTION] ASCII STL
// [SECTION] PLY
// [SECTION] OBJ
//
// What the import library makes of these files, and so what is written
// here: an STL is one mesh of three vertices a facet, each carrying the
// facet's normal; a PLY is one mesh of the file's vertices and faces. Normals
// a file lacks are left out, as the child leaves them out: the viewer makes
// them per triangle from its winding. Colour bytes go through 0..1 and back,
// and a colour outside 0..1 is no colour (alpha 0). The child
// then applies the root's transform, the identity, whose sums turn a
// coordinate of -0 into +0; positions here are given the same sums.
#include "app/model/MeshRead.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <strings.h>
#include <thread>
#include <type_traits>

#include "app/model/ImportStream.h"

using namespace gImportStream;

namespace
{
// Below this many items one thread does it all.
const size_t kMinPerThread = 1 << 16;

// Calls job(k) for k in [0, count), each on a thread of its own (k = 0 on
// the caller's).
void OnThreads(size_t count, const std::function<void(size_t)>& job)
{
    std::vector<std::thread> started;
    for (size_t k = 1; k < count; k++)
    {
        try
        {
            started.emplace_back(job, k);
        }
        catch (...)
        {
            job(k); // no thread to be had: done here
        }
    }
    if (count > 0) job(0);
    for (std::thread& t : started)
        t.join();
}

// Calls job(begin, end) over [0, count) in slices, one a processor.
void ForSlices(size_t count, const std::function<void(size_t, size_t)>& job)
{
    size_t threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min(threads, std::max<size_t>(1, count / kMinPerThread));
    size_t per = (count + threads - 1) / threads;
    OnThreads(threads, [&](size_t t) { job(std::min(count, t * per), std::min(count, t * per + per)); });
}

// ---- [SECTION] the stream -----------------------------------------------------------

// A position as the child writes it: through the root's identity transform.
inline void Place(const float* in, float* out)
{
    float x = in[0], y = in[1], z = in[2];
    out[0] = 1.0f * x + 0.0f * y + 0.0f * z + 0.0f;
    out[1] = 0.0f * x + 1.0f * y + 0.0f * z + 0.0f;
    out[2] = 0.0f * x + 0.0f * y + 1.0f * z + 0.0f;
}

// A normal as the child writes it: through the identity's inverse
// transpose, whose zeros are -0 off the diagonal below and +0 above.
inline void Turn(const float* in, float* out)
{
    float x = in[0], y = in[1], z = in[2];
    out[0] = 1.0f * x + -0.0f * y + 0.0f * z;
    out[1] = -0.0f * x + 1.0f * y + -0.0f * z;
    out[2] = 0.0f * x + -0.0f * y + 1.0f * z;
}

// One part with the library's default material: header, material and part
// record heads written, the arrays left for the reader to fill in place.
struct PartStream
{
    float* position = nullptr;
    float* normal = nullptr;
    uint8_t* colour = nullptr;
    uint32_t* index = nullptr;

    bool Begin(std::vector<char>& s, uint64_t vertices, uint32_t flags, uint64_t triangles, uint64_t points)
    {
        if (vertices > 0xFFFFFFFFull || triangles > 0xFFFFFFFFull || points > 0xFFFFFFFFull) return false;
        uint64_t part = 24 + vertices * 12 + ((flags & PART_NORMALS) ? vertices * 12 : 0) +
                        ((flags & PART_COLOURS) ? vertices * 4 : 0) + (triangles * 3 + points) * 4;
        uint64_t total = 8 + 16 + 12 + 16 + part + 16 + 8;
        try
        {
            s.resize((size_t)total);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        char* p = s.data();
        auto u32 = [&](uint32_t v) { memcpy(p, &v, 4), p += 4; };
        auto record = [&](uint32_t tag, uint64_t bytes) {
            u32(tag);
            u32(0);
            memcpy(p, &bytes, 8), p += 8;
        };
        u32(kMagic);
        u32(kVersion);
        record(TAG_MATERIAL, 12);
        u32(0);
        u32(0);
        u32(kNone);
        record(TAG_PART, part);
        for (uint64_t x : {(uint64_t)0, vertices, (uint64_t)flags, triangles, (uint64_t)0, points})
            u32((uint32_t)x);
        position = (float*)p, p += vertices * 12;
        if (flags & PART_NORMALS) normal = (float*)p, p += vertices * 12;
        if (flags & PART_COLOURS) colour = (uint8_t*)p, p += vertices * 4;
        index = (uint32_t*)p, p += (triangles * 3 + points) * 4;
        record(TAG_END, 8);
        u32(1);
        u32(0);
        return true;
    }

    // STL facet f: three vertices of their own, each with the facet's normal.
    void Facet(size_t f, const float* facetNormal, const float* corners) const
    {
        float turned[3];
        Turn(facetNormal, turned);
        for (int c = 0; c < 3; c++)
        {
            size_t v = f * 3 + c;
            Place(corners + 3 * c, position + 3 * v);
            memcpy(normal + 3 * v, turned, 12);
            index[v] = (uint32_t)v;
        }
    }
};

bool Ends(const char* name, const char* ext)
{
    size_t n = strlen(name), e = strlen(ext);
    const char* slash = strrchr(name, '/');
    return n > e && strcasecmp(name + n - e, ext) == 0 && (!slash || slash < name + n - e);
}

// ---- [SECTION] binary STL -----------------------------------------------------------

// An 80-byte header, a u32 facet count, then per facet the normal and three
// corners (12 floats) and a u16 of attributes: exactly 84 + 50 n bytes, as
// the library tells binary from ASCII.
bool ReadBinarySTL(const char* bytes, size_t size, std::vector<char>& stream, std::string& why)
{
    if (size < 84)
    {
        why = "too short for a binary STL";
        return false;
    }
    uint32_t n;
    memcpy(&n, bytes + 80, 4);
    if (n == 0 || size != 84 + (uint64_t)n * 50)
    {
        why = "not a binary STL (size and facet count disagree)";
        return false;
    }
    // A colour in the header or on a facet: the library reads those.
    for (size_t k = 0; k + 6 <= 80; k++)
        if (memcmp(bytes + k, "COLOR=", 6) == 0)
        {
            why = "a colour in the header";
            return false;
        }
    const char* facets = bytes + 84;
    for (uint32_t f = 0; f < n; f++)
        if (((uint8_t)facets[(size_t)f * 50 + 49] & 0x80) != 0)
        {
            why = "facets with colours";
            return false;
        }
    PartStream part;
    if (!part.Begin(stream, (uint64_t)n * 3, PART_NORMALS, n, 0))
    {
        why = "too large";
        return false;
    }
    ForSlices(n, [&](size_t begin, size_t end) {
        for (size_t f = begin; f < end; f++)
        {
            float rec[12];
            memcpy(rec, facets + f * 50, 48);
            part.Facet(f, rec, rec + 3);
        }
    });
    return true;
}

// ---- [SECTION] text numbers --------------------------------------------------------

// A number of a text format read as the import library reads it, so that
// both give the same float: the whole part as an integer, up to 15
// decimals as an integer times a power of ten in double, the exponent as a
// power of ten in `Real`. Null (the file is declined) for what the library
// reads otherwise or refuses: no digits, "nan" or "inf", a decimal comma,
// a whole part or exponent beyond 64 bits, an exponent without digits.
template <typename Real> const char* TextNumber(const char* p, const char* end, Real& out)
{
    static const double kTenths[16] = {0.0,  1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                       1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};
    auto digit = [end](const char* q) { return q < end && *q >= '0' && *q <= '9'; };
    // Digits as an integer; `most` > 0 counts at most that many and skips
    // the rest. False on overflow.
    auto whole = [&](uint64_t& value, unsigned most, unsigned* counted) {
        value = 0;
        unsigned n = 0;
        for (; digit(p); p++)
        {
            if (most && n == most) continue;
            uint64_t next = value * 10 + (uint64_t)(*p - '0');
            if (next < value || value > UINT64_MAX / 10) return false;
            value = next;
            n++;
        }
        if (counted) *counted = n;
        return true;
    };
    bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) p++;
    if (!digit(p) && !(p < end && *p == '.' && digit(p + 1))) return nullptr;
    Real f = 0;
    uint64_t v;
    if (*p != '.')
    {
        if (!whole(v, 0, nullptr)) return nullptr;
        f = static_cast<Real>(v);
    }
    if (p < end && *p == ',') return nullptr;
    if (p < end && *p == '.' && digit(p + 1))
    {
        p++;
        unsigned decimals = 0;
        if (!whole(v, 15, &decimals)) return nullptr;
        double fraction = static_cast<double>(v) * kTenths[decimals];
        f += static_cast<Real>(fraction);
    }
    else if (p < end && *p == '.')
        p++;
    if (p < end && (*p == 'e' || *p == 'E'))
    {
        p++;
        bool down = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) p++;
        if (!digit(p) || !whole(v, 0, nullptr)) return nullptr;
        Real e = static_cast<Real>(v);
        if (down) e = -e;
        f *= std::pow(static_cast<Real>(10.0), e);
    }
    out = negative ? -f : f;
    return p;
}

bool Space(char c)
{
    return c == ' ' || c == '\t';
}

bool SpaceOrLineEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// ---- [SECTION] ASCII STL ------------------------------------------------------------

// Facets read from a stretch of an ASCII STL: three corners each, and the
// facet's normal once.
struct StlFacets
{
    std::vector<float> corners; // 9 a facet
    std::vector<float> normals; // 3 a facet
    bool ended = false;         // reached "endsolid"
};

// The words of a solid from p to end, as the import library reads them:
// "facet normal X Y Z" begins a facet, "vertex X Y Z" is its next corner,
// a word beginning "endsolid" ends the solid (and its line), any other
// word ("outer", "loop", "endloop", "endfacet", the solid's name) is
// passed over. Returns where it stopped, or null to decline: a facet
// without "normal" or with other than three corners, a number the
// library reads otherwise, a NUL byte.
const char* ReadStlWords(const char* p, const char* end, StlFacets& out)
{
    int corners = 3;
    auto word = [&](const char* w, size_t n) {
        return (size_t)(end - p) > n && memcmp(p, w, n) == 0 && SpaceOrLineEnd(p[n]);
    };
    auto numbers = [&](std::vector<float>& to) {
        for (int a = 0; a < 3; a++)
        {
            while (p < end && Space(*p))
                p++;
            float f;
            p = TextNumber(p, end, f);
            if (!p || (p < end && !SpaceOrLineEnd(*p))) return false;
            to.push_back(f);
        }
        return true;
    };
    for (;;)
    {
        while (p < end && SpaceOrLineEnd(*p) && *p != '\f')
            p++;
        if (p == end) return corners == 3 ? p : nullptr;
        if (*p == '\0' || *p == '\f') return nullptr;
        if (word("facet", 5))
        {
            if (corners != 3) return nullptr;
            corners = 0;
            p += 5;
            while (p < end && Space(*p))
                p++;
            if (!word("normal", 6)) return nullptr;
            p += 6;
            if (!numbers(out.normals)) return nullptr;
        }
        else if (word("vertex", 6))
        {
            if (corners >= 3) return nullptr;
            p += 6;
            if (!numbers(out.corners)) return nullptr;
            corners++;
        }
        else if ((size_t)(end - p) >= 8 && memcmp(p, "endsolid", 8) == 0)
        {
            if (corners != 3) return nullptr;
            while (p < end && *p != '\n' && *p != '\r' && *p != '\0' && *p != '\f')
                p++;
            out.ended = true;
            return p;
        }
        else
            while (p < end && !SpaceOrLineEnd(*p) && *p != '\0')
                p++;
    }
}

// Where the line after `from` that begins with the word "facet" starts
// (end when there is none).
// Past "solid" and the solid's name (the word after it on its line).
const char* PastSolid(const char* p, const char* end)
{
    p += 5;
    while (p < end && Space(*p))
        p++;
    while (p < end && !SpaceOrLineEnd(*p) && *p != '\0')
        p++;
    return p;
}

const char* NextFacetLine(const char* from, const char* end)
{
    for (const char* p = from; p < end;)
    {
        const char* nl = (const char*)memchr(p, '\n', (size_t)(end - p));
        if (!nl) return end;
        const char* q = nl + 1;
        while (q < end && Space(*q))
            q++;
        if ((size_t)(end - q) > 5 && memcmp(q, "facet", 5) == 0 && SpaceOrLineEnd(q[5])) return nl + 1;
        p = nl + 1;
    }
    return end;
}

// One or more solids ("solid NAME" ... "endsolid"), as one part of every
// facet in file order (the library's meshes, one a solid, follow each
// other the same way). A big single solid is read in stretches side by
// side, cut where a line begins a facet.
bool ReadAsciiSTL(const char* bytes, size_t size, std::vector<char>& stream, std::string& why)
{
    const char* end = bytes + size;
    const char* p = bytes;
    while (p < end && Space(*p))
        p++;
    if ((size_t)(end - p) <= 5 || memcmp(p, "solid", 5) != 0)
    {
        why = "neither binary nor ASCII STL";
        return false;
    }
    // Stretches: the first from the start, the others from a facet line on.
    size_t threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min(threads, std::max<size_t>(1, size / (kMinPerThread * 64)));
    std::vector<const char*> cuts{p};
    for (size_t t = 1; t < threads; t++)
    {
        const char* c = NextFacetLine(std::max(cuts.back(), bytes + size / threads * t), end);
        if (c < end) cuts.push_back(c);
    }
    cuts.push_back(end);
    std::vector<StlFacets> parts(cuts.size() - 1);
    std::vector<const char*> stops(parts.size());
    OnThreads(parts.size(), [&](size_t k) {
        const char* from = k == 0 ? PastSolid(cuts[0], end) : cuts[k];
        try
        {
            parts[k].corners.reserve((size_t)(cuts[k + 1] - cuts[k]) / 250 * 9);
            parts[k].normals.reserve((size_t)(cuts[k + 1] - cuts[k]) / 250 * 3);
            stops[k] = ReadStlWords(from, cuts[k + 1], parts[k]);
        }
        catch (const std::bad_alloc&)
        {
            stops[k] = nullptr;
        }
    });
    // Only the last stretch may end its solid; after it come spaces or
    // further solids, read here one after the other.
    for (size_t k = 0; k < parts.size(); k++)
        if (!stops[k] || (parts[k].ended && k + 1 < parts.size()) || (!parts[k].ended && k + 1 == parts.size()))
        {
            why = "not an ASCII STL read here";
            return false;
        }
    const char* q = stops.back();
    for (;;)
    {
        while (q < end && SpaceOrLineEnd(*q) && *q != '\f')
            q++;
        if (q == end) break;
        if ((size_t)(end - q) <= 5 || memcmp(q, "solid", 5) != 0)
        {
            why = "something after the last solid";
            return false;
        }
        parts.emplace_back();
        q = ReadStlWords(PastSolid(q, end), end, parts.back());
        if (!q || !parts.back().ended || parts.back().normals.empty())
        {
            why = "a solid read otherwise by the library";
            return false;
        }
    }
    uint64_t facets = 0;
    for (const StlFacets& f : parts)
        facets += f.normals.size() / 3;
    if (facets == 0 || parts[0].normals.empty())
    {
        why = "a solid without facets";
        return false;
    }
    PartStream part;
    if (!part.Begin(stream, facets * 3, PART_NORMALS, facets, 0))
    {
        why = "too large";
        return false;
    }
    std::vector<size_t> first(parts.size() + 1, 0);
    for (size_t k = 0; k < parts.size(); k++)
        first[k + 1] = first[k] + parts[k].normals.size() / 3;
    OnThreads(parts.size(), [&](size_t k) {
        const StlFacets& f = parts[k];
        for (size_t i = 0; i < f.normals.size() / 3; i++)
            part.Facet(first[k] + i, &f.normals[3 * i], &f.corners[9 * i]);
    });
    return true;
}

// ---- [SECTION] PLY -----------------------------------------------------------------

enum PlyType
{
    PLY_NONE,
    PLY_I8,
    PLY_U8,
    PLY_I16,
    PLY_U16,
    PLY_I32,
    PLY_U32,
    PLY_F32,
    PLY_F64,
};

PlyType ParsePlyType(const std::string& t)
{
    static const struct
    {
        const char* name;
        PlyType type;
    } kTypes[] = {{"char", PLY_I8},   {"int8", PLY_I8},     {"uchar", PLY_U8},   {"uint8", PLY_U8},
                  {"short", PLY_I16}, {"int16", PLY_I16},   {"ushort", PLY_U16}, {"uint16", PLY_U16},
                  {"int", PLY_I32},   {"int32", PLY_I32},   {"uint", PLY_U32},   {"uint32", PLY_U32},
                  {"float", PLY_F32}, {"float32", PLY_F32}, {"double", PLY_F64}, {"float64", PLY_F64}};
    for (const auto& k : kTypes)
        if (t == k.name) return k.type;
    return PLY_NONE;
}

int PlySize(PlyType t)
{
    static const int kSizes[] = {0, 1, 1, 2, 2, 4, 4, 4, 8};
    return kSizes[t];
}

template <typename T> bool PlyWhole(const char* p, uint64_t* out)
{
    T v;
    memcpy(&v, p, sizeof(v));
    *out = (uint64_t)v;
    return !std::is_signed<T>::value || (int64_t)v >= 0;
}

// An unsigned count or index of a list; false for a negative one.
bool PlyIndex(const char* p, PlyType t, uint64_t* out)
{
    switch (t)
    {
    case PLY_U8:
        return PlyWhole<uint8_t>(p, out);
    case PLY_I8:
        return PlyWhole<int8_t>(p, out);
    case PLY_U16:
        return PlyWhole<uint16_t>(p, out);
    case PLY_I16:
        return PlyWhole<int16_t>(p, out);
    case PLY_U32:
        return PlyWhole<uint32_t>(p, out);
    case PLY_I32:
        return PlyWhole<int32_t>(p, out);
    default:
        return false;
    }
}

float PlyFloat(const char* p, PlyType t)
{
    if (t == PLY_F64)
    {
        double d;
        memcpy(&d, p, 8);
        return (float)d;
    }
    float f;
    memcpy(&f, p, 4);
    return f;
}

struct PlyHeader
{
    uint64_t vertices = 0, faces = 0;
    bool hasFaces = false;
    int stride = 0;            // bytes of a vertex
    int pos[3] = {-1, -1, -1}; // offsets of x, y, z
    PlyType posType[3] = {};
    int normal[3] = {-1, -1, -1}; // nx, ny, nz (floats)
    PlyType normalType[3] = {};
    int colour[3] = {-1, -1, -1}; // red, green, blue (bytes)
    int alpha = -1;               // a byte; only 0 counts (no colour)
    PlyType countType = PLY_NONE, indexType = PLY_NONE;
    size_t dataAt = 0;
    bool ascii = false;
    // Each vertex property in order: its type and role (0-2 position, 3-5
    // normal, 6-8 colour, 9 alpha).
    std::vector<PlyType> types;
    std::vector<int> roles;
};

// The header of an ASCII or little-endian binary PLY whose elements are "vertex"
// (positions, optionally normals and byte colours) and optionally "face"
// (one list of corners). False with `why` for anything else.
bool ParsePlyHeader(const char* bytes, size_t size, PlyHeader& h, std::string& why)
{
    const char* end = (const char*)memmem(bytes, std::min<size_t>(size, 1 << 16), "end_header", 10);
    if (size < 4 || memcmp(bytes, "ply", 3) != 0 || (bytes[3] != '\n' && bytes[3] != '\r') || !end)
    {
        why = "not a PLY header";
        return false;
    }
    const char* after = end + 10;
    if (after < bytes + size && *after == '\r') after++;
    if (after >= bytes + size || *after != '\n')
    {
        why = "no line end after the header";
        return false;
    }
    h.dataAt = (size_t)(after + 1 - bytes);
    std::string text(bytes, end);
    size_t at = 0;
    int element = -1; // 0 vertex, 1 face
    bool format = false;
    while (at < text.size())
    {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(at, eol - at);
        at = eol + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> w;
        for (size_t k = 0; k < line.size();)
        {
            while (k < line.size() && (line[k] == ' ' || line[k] == '\t'))
                k++;
            size_t b = k;
            while (k < line.size() && line[k] != ' ' && line[k] != '\t')
                k++;
            if (k > b) w.push_back(line.substr(b, k - b));
        }
        if (w.empty() || w[0] == "ply" || w[0] == "comment" || w[0] == "obj_info") continue;
        if (w[0] == "format")
        {
            if (w.size() < 2 || (w[1] != "binary_little_endian" && w[1] != "ascii"))
            {
                why = "big-endian binary";
                return false;
            }
            h.ascii = w[1] == "ascii";
            format = true;
        }
        else if (w[0] == "element" && w.size() == 3)
        {
            char* stop = nullptr;
            unsigned long long count = strtoull(w[2].c_str(), &stop, 10);
            if (!stop || *stop || w[2][0] == '-')
            {
                why = "an element count that is not a number";
                return false;
            }
            if (w[1] == "vertex" && element == -1)
                element = 0, h.vertices = count;
            else if (w[1] == "face" && element == 0)
                element = 1, h.faces = count, h.hasFaces = true;
            else
            {
                why = "an element other than vertex and face: " + w[1];
                return false;
            }
        }
        else if (w[0] == "property" && element == 0 && w.size() == 3)
        {
            PlyType t = ParsePlyType(w[1]);
            if (t == PLY_NONE)
            {
                why = "a vertex property of type " + w[1];
                return false;
            }
            static const char* const kPos[] = {"x", "y", "z"};
            static const char* const kNormal[] = {"nx", "ny", "nz"};
            static const char* const kColour[] = {"red", "green", "blue"};
            int role = -1;
            for (int a = 0; a < 3; a++)
            {
                if (w[2] == kPos[a] && (t == PLY_F32 || t == PLY_F64) && h.pos[a] < 0)
                    h.pos[a] = h.stride, h.posType[a] = t, role = a;
                if (w[2] == kNormal[a] && (t == PLY_F32 || t == PLY_F64) && h.normal[a] < 0)
                    h.normal[a] = h.stride, h.normalType[a] = t, role = 3 + a;
                if (w[2] == kColour[a] && t == PLY_U8 && h.colour[a] < 0) h.colour[a] = h.stride, role = 6 + a;
            }
            if (w[2] == "alpha" && t == PLY_U8 && h.alpha < 0) h.alpha = h.stride, role = 9;
            bool known = role >= 0;
            h.types.push_back(t);
            h.roles.push_back(role);
            if (!known)
            {
                why = "a vertex property " + w[1] + " " + w[2];
                return false;
            }
            h.stride += PlySize(t);
        }
        else if (w[0] == "property" && element == 1 && w.size() == 5 && w[1] == "list" &&
                 (w[4] == "vertex_indices" || w[4] == "vertex_index") && h.countType == PLY_NONE)
        {
            h.countType = ParsePlyType(w[2]);
            h.indexType = ParsePlyType(w[3]);
            uint64_t probe;
            char zero[8] = {};
            if (!PlyIndex(zero, h.countType, &probe) || !PlyIndex(zero, h.indexType, &probe))
            {
                why = "a face list of types " + w[2] + " " + w[3];
                return false;
            }
        }
        else
        {
            why = "a header line \"" + line + "\"";
            return false;
        }
    }
    if (!format || element < 0 || h.vertices == 0 || h.pos[0] < 0 || h.pos[1] < 0 || h.pos[2] < 0)
    {
        why = "no vertices with x, y and z";
        return false;
    }
    bool normals = h.normal[0] >= 0, colours = h.colour[0] >= 0;
    for (int a = 1; a < 3; a++)
        if ((h.normal[a] >= 0) != normals || (h.colour[a] >= 0) != colours)
        {
            why = "normals or colours of fewer than three parts";
            return false;
        }
    if (h.hasFaces && h.countType == PLY_NONE)
    {
        why = "faces without a list of corners";
        return false;
    }
    return true;
}

// A whole number of an ASCII PLY (a count, an index, a colour byte): digits
// only. Null for anything else.
const char* TextWhole(const char* p, const char* end, uint64_t& out)
{
    const char* from = p;
    out = 0;
    while (p < end && *p >= '0' && *p <= '9' && p - from < 10)
        out = out * 10 + (uint64_t)(*p++ - '0');
    return p > from && !(p < end && *p >= '0' && *p <= '9') ? p : nullptr;
}

// The data of an ASCII PLY: one line a vertex, then one a face, each of
// exactly its properties (spaces or tabs between, "\n" or "\r\n" after),
// nothing but line ends after the last. False on anything else.
bool ReadPlyText(const PlyHeader& h, const char* p, const char* end, bool points,
                 const std::function<void(size_t, const float*, const float*, const uint8_t*)>& vertex,
                 const std::function<bool(size_t, const uint64_t*)>& face)
{
    auto lineEnd = [&]() {
        while (p < end && Space(*p))
            p++;
        if (p < end && *p == '\r') p++;
        if (p < end && *p != '\n') return false;
        if (p < end) p++;
        return true;
    };
    for (uint64_t i = 0; i < h.vertices; i++)
    {
        float value[9] = {};
        uint8_t colour[4] = {0, 0, 0, 255};
        for (size_t k = 0; k < h.types.size(); k++)
        {
            while (p < end && Space(*p))
                p++;
            PlyType t = h.types[k];
            int role = h.roles[k];
            if (t == PLY_U8)
            {
                uint64_t v;
                p = TextWhole(p, end, v);
                if (!p || v > 255) return false;
                if (role >= 6 && role <= 9) colour[role - 6] = (uint8_t)v;
            }
            else if (t == PLY_F64)
            {
                double d;
                p = TextNumber(p, end, d);
                if (!p) return false;
                value[role] = (float)d;
            }
            else
            {
                p = TextNumber(p, end, value[role]);
                if (!p) return false;
            }
            if (p < end && !SpaceOrLineEnd(*p)) return false;
        }
        if (!lineEnd()) return false;
        vertex((size_t)i, value, value + 3, colour);
    }
    if (!points)
        for (uint64_t f = 0; f < h.faces; f++)
        {
            uint64_t count, corners[3];
            while (p < end && Space(*p))
                p++;
            p = TextWhole(p, end, count);
            if (!p || count != 3) return false;
            for (uint64_t& c : corners)
            {
                while (p < end && Space(*p))
                    p++;
                p = TextWhole(p, end, c);
                if (!p || (p < end && !SpaceOrLineEnd(*p))) return false;
            }
            if (!lineEnd() || !face((size_t)f, corners)) return false;
        }
    while (p < end && (*p == '\n' || *p == '\r' || Space(*p)))
        p++;
    return p == end;
}

bool ReadPLY(const char* bytes, size_t size, std::vector<char>& stream, std::string& why)
{
    PlyHeader h;
    if (!ParsePlyHeader(bytes, size, h, why)) return false;
    uint64_t vertexBytes = h.ascii ? 0 : h.vertices * (uint64_t)h.stride;
    if (h.vertices > 0xFFFFFFFFull || vertexBytes > size - h.dataAt)
    {
        why = "vertices run past the end";
        return false;
    }
    const char* vertexData = bytes + h.dataAt;
    const char* faceData = vertexData + vertexBytes;
    size_t faceBytes = size - h.dataAt - (size_t)vertexBytes;
    bool points = !h.hasFaces || h.faces == 0;
    int cs = PlySize(h.countType), is = PlySize(h.indexType);
    size_t each = (size_t)cs + 3 * (size_t)is;
    if (!points && !h.ascii && (h.faces > faceBytes / each || h.faces * each != faceBytes))
    {
        why = "faces other than triangles, or a size that does not match";
        return false;
    }
    uint32_t flags = (h.colour[0] >= 0 ? PART_COLOURS : 0) | (h.normal[0] >= 0 ? PART_NORMALS : 0);
    PartStream part;
    if (!part.Begin(stream, h.vertices, flags, points ? 0 : h.faces, points ? h.vertices : 0))
    {
        why = "too large";
        return false;
    }
    // The byte a colour channel comes back as after the library's 0..1.
    uint8_t channel[256];
    for (int c = 0; c < 256; c++)
        channel[c] = ColorByte((float)c / 255.0f);
    auto vertex = [&](size_t i, const float* p, const float* n, const uint8_t* c) {
        Place(p, part.position + 3 * i);
        if (part.normal) Turn(n, part.normal + 3 * i);
        if (part.colour)
        {
            for (int a = 0; a < 3; a++)
                part.colour[4 * i + a] = channel[c[a]];
            part.colour[4 * i + 3] = c[3] > 0 ? 255 : 0; // alpha 0 is no colour
        }
        if (points) part.index[i] = (uint32_t)i;
    };
    auto face = [&](size_t f, const uint64_t* corners) {
        for (int c = 0; c < 3; c++)
        {
            if (corners[c] >= h.vertices) return false;
            part.index[3 * f + c] = (uint32_t)corners[c];
        }
        return true;
    };
    bool bad = false;
    if (h.ascii)
        bad = !ReadPlyText(h, vertexData, bytes + size, points, vertex, face);
    else
    {
        ForSlices((size_t)h.vertices, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; i++)
            {
                const char* v = vertexData + i * (size_t)h.stride;
                float p[3], n[3] = {};
                uint8_t c[4] = {0, 0, 0, 255};
                for (int a = 0; a < 3; a++)
                {
                    p[a] = PlyFloat(v + h.pos[a], h.posType[a]);
                    if (h.normal[0] >= 0) n[a] = PlyFloat(v + h.normal[a], h.normalType[a]);
                    if (h.colour[0] >= 0) c[a] = (uint8_t)v[h.colour[a]];
                }
                if (h.alpha >= 0) c[3] = (uint8_t)v[h.alpha];
                vertex(i, p, n, c);
            }
        });
        std::atomic<bool> wrong{false};
        if (!points)
            ForSlices((size_t)h.faces, [&](size_t begin, size_t end) {
                for (size_t f = begin; f < end && !wrong.load(std::memory_order_relaxed); f++)
                {
                    const char* p = faceData + f * each;
                    uint64_t count = 0, corners[3];
                    bool ok = PlyIndex(p, h.countType, &count) && count == 3;
                    for (int c = 0; c < 3 && ok; c++)
                        ok = PlyIndex(p + cs + c * is, h.indexType, &corners[c]);
                    if (!ok || !face(f, corners)) wrong = true;
                }
            });
        bad = wrong;
    }
    if (bad)
    {
        stream.clear();
        why = "a face that is not a triangle or names a vertex out of range, or data read otherwise";
        return false;
    }
    return true;
}
// ---- [SECTION] OBJ ------------------------------------------------------------------

// A Wavefront OBJ of vertices ("v X Y Z", or with a colour "v X Y Z R G
// B"), normals ("vn"), texture coordinates ("vt", not shown without a
// material's image) and triangles ("f A B C", corners as "v", "v/t",
// "v//n" or "v/t/n", counted from 1 or back from the last with -1), with
// comment lines, "s" lines and a "g" or "o" line before the first face.
// As the library makes it: one mesh, three vertices of their own a face,
// the file's normals or else each face's own. Anything else (materials,
// polygons, points, lines, more groups, continued lines, mixed colours or
// normals) is declined.
bool ReadOBJ(const char* bytes, size_t size, std::vector<char>& stream, std::string& why)
{
    const char* p = bytes;
    const char* end = bytes + size;
    std::vector<float> positions, colours, normals;
    std::vector<uint32_t> corners; // position, normal (~0: none) a corner
    size_t texcoords = 0;
    int vertexColours = -1;        // unknown, no, yes
    int faceNormals = -1;
    auto decline = [&](const char* reason) {
        why = reason;
        return false;
    };
    auto skipSpace = [&]() {
        while (p < end && Space(*p))
            p++;
    };
    auto atLineEnd = [&]() { return p == end || *p == '\n' || *p == '\r'; };
    // Up to `most` numbers to the line's end; their count, or -1.
    auto numbers = [&](float* out, int most) {
        int n = 0;
        for (;;)
        {
            skipSpace();
            if (atLineEnd()) return n;
            // The library counts a line's numbers by their first
            // character, and a bare point is not one of its.
            if (n == most || *p == '.') return -1;
            p = TextNumber(p, end, out[n++]);
            if (!p || !(atLineEnd() || Space(*p))) return -1;
        }
    };
    // A corner's index: from 1, or back from the end with a minus.
    auto index = [&](size_t count, uint32_t& out) {
        bool back = p < end && *p == '-';
        if (back) p++;
        uint64_t v;
        p = TextWhole(p, end, v);
        if (!p || v == 0 || v > count) return false;
        out = (uint32_t)(back ? count - v : v - 1);
        return true;
    };
    try
    {
        positions.reserve(size / 40 * 3);
        corners.reserve(size / 40 * 6);
        while (p < end)
        {
            skipSpace();
            const char* word = p;
            while (p < end && !SpaceOrLineEnd(*p) && *p != '\0')
                p++;
            size_t n = (size_t)(p - word);
            auto is = [&](const char* w) { return strlen(w) == n && memcmp(word, w, n) == 0; };
            if (n == 0 || *word == '#' || is("s") || ((is("g") || is("o")) && corners.empty()) || is("vt"))
            {
                texcoords += is("vt");
                // A line passed over (a comment may hold anything but a
                // continued line).
                const char* eol = (const char*)memchr(p, '\n', (size_t)(end - p));
                const char* stop = eol ? eol : end;
                if (stop > word && stop[-1] == '\\') return decline("a continued line");
                if (memchr(word, '\0', (size_t)(stop - word))) return decline("a NUL byte");
                p = stop;
            }
            else if (is("v"))
            {
                float v[6];
                int got = numbers(v, 6);
                if (got != 3 && got != 6) return decline("a vertex of other than 3 or 6 numbers");
                int coloured = got == 6;
                if (vertexColours >= 0 && vertexColours != coloured) return decline("colours on some vertices only");
                vertexColours = coloured;
                positions.insert(positions.end(), v, v + 3);
                if (coloured) colours.insert(colours.end(), v + 3, v + 6);
            }
            else if (is("vn"))
            {
                float v[3];
                if (numbers(v, 3) != 3) return decline("a normal of other than 3 numbers");
                normals.insert(normals.end(), v, v + 3);
            }
            else if (is("f"))
            {
                for (int c = 0; c < 3; c++)
                {
                    skipSpace();
                    uint32_t pos, normal = kNone, skip;
                    if (!index(positions.size() / 3, pos)) return decline("a corner out of range or not a number");
                    if (p < end && *p == '/')
                    {
                        p++;
                        if (p < end && *p != '/' && !index(texcoords, skip)) return decline("a texture index");
                        if (p < end && *p == '/')
                        {
                            p++;
                            if (!index(normals.size() / 3, normal)) return decline("a normal out of range");
                        }
                    }
                    if (p < end && !SpaceOrLineEnd(*p)) return decline("a corner read otherwise");
                    int has = normal != kNone;
                    if (faceNormals >= 0 && faceNormals != has) return decline("normals on some corners only");
                    faceNormals = has;
                    corners.push_back(pos);
                    corners.push_back(normal);
                }
                skipSpace();
                if (!atLineEnd()) return decline("a face of other than three corners");
            }
            else
                return decline("a line the import library reads (materials, polygons, points, lines, groups)");
            skipSpace();
            if (p < end && *p == '\r') p++;
            if (p < end && *p != '\n') return decline("more on a line than read here");
            if (p < end) p++;
        }
    }
    catch (const std::bad_alloc&)
    {
        return decline("too large");
    }
    size_t faces = corners.size() / 6;
    if (faces == 0) return decline("no faces");
    uint32_t flags = (faceNormals == 1 ? PART_NORMALS : 0) | (vertexColours == 1 ? PART_COLOURS : 0);
    PartStream part;
    if (!part.Begin(stream, faces * 3, flags, faces, 0)) return decline("too large");
    ForSlices(faces, [&](size_t begin, size_t last) {
        for (size_t f = begin; f < last; f++)
        {
            for (int c = 0; c < 3; c++)
            {
                size_t v = 3 * f + c;
                uint32_t pos = corners[2 * v], normal = corners[2 * v + 1];
                Place(&positions[3 * (size_t)pos], part.position + 3 * v);
                if (normal != kNone) Turn(&normals[3 * (size_t)normal], part.normal + 3 * v);
                if (part.colour)
                {
                    const float* k = &colours[3 * (size_t)pos];
                    for (int a = 0; a < 3; a++)
                        part.colour[4 * v + a] = ColorByte(k[a]);
                    part.colour[4 * v + 3] = ColourInRange(k[0], k[1], k[2]) ? 255 : 0;
                }
                part.index[v] = (uint32_t)v;
            }
        }
    });
    return true;
}
} // namespace

bool gOwnMeshFormat(const char* name)
{
    return name && (Ends(name, ".stl") || Ends(name, ".ply") || Ends(name, ".obj"));
}

bool gReadOwnMesh(const char* name, const char* bytes, size_t size, std::vector<char>& stream, std::string& why)
{
    stream.clear();
    bool read = false;
    if (!bytes || !name)
        why = "nothing to read";
    else if (Ends(name, ".stl"))
    {
        // Binary when the size says so, as the library tells them apart.
        uint32_t n = 0;
        if (size >= 84) memcpy(&n, bytes + 80, 4);
        read = size >= 84 && size == 84 + (uint64_t)n * 50 ? ReadBinarySTL(bytes, size, stream, why)
                                                           : ReadAsciiSTL(bytes, size, stream, why);
    }
    else if (Ends(name, ".ply"))
        read = ReadPLY(bytes, size, stream, why);
    else if (Ends(name, ".obj"))
        read = ReadOBJ(bytes, size, stream, why);
    else
        why = "not a format read here";
    if (!read) std::vector<char>().swap(stream);
    return read;
}
