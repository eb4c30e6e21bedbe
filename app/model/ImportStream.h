// The stream in which an import's scene reaches the viewer's side: written
// by the import library's child process and by the viewer's own readers of
// big mesh formats (MeshRead.h), read and checked by gMeshImport. The
// layout is described beside the child's writer in ModelImport.cpp.
#pragma once

#include <cmath>
#include <cstdint>

namespace gImportStream
{
const uint32_t kMagic = 0x4D49514E; // "NQIM"
const uint32_t kVersion = 1;
enum : uint32_t
{
    TAG_IMAGE = 1,
    TAG_MATERIAL = 2,
    TAG_PART = 3,
    TAG_ERROR = 4,
    TAG_END = 5,
};
const uint32_t PART_NORMALS = 1, PART_COLOURS = 2, PART_UV = 4;
const uint32_t kNone = 0xFFFFFFFFu;

inline uint64_t Padded(uint64_t n)
{
    return (n + 3) & ~(uint64_t)3;
}

// A colour channel of 0 to 1 as a byte.
inline uint8_t ColorByte(float c)
{
    if (!(c > 0)) return 0; // NaN too
    if (c >= 1) return 255;
    return (uint8_t)lroundf(c * 255.0f);
}
// A colour the importer reports outside [0, 1] (Blender's "none" is -1) is
// no colour: the corner or the material takes the plain one instead of
// black.
inline bool ColourInRange(float r, float g, float b)
{
    return r >= 0 && r <= 1 && g >= 0 && g <= 1 && b >= 0 && b <= 1; // NaN fails too
}

} // namespace gImportStream
