// Mesh files other than .TRI (OBJ, PLY, STL, glTF, OFF and whatever else the
// Open Asset Import Library reads) turned into the viewer's triangle
// records: triangulated, node transforms applied, Y-up axes mapped onto the
// model's, per-vertex colours or the material colour, face normals as the
// .TRI loader makes them.
#pragma once

#include <cstddef>
#include <string>

#include "app/Model.h"

// True when the name ends in ".tri" (any case): such files keep their own
// loader; every other name goes through the import.
bool gIsTriName(const char* name);

// The colour of a model whose file names none.
extern const uint8_t kImportDefaultColor[3];

class gMeshImport
{
  public:
    gMeshImport();
    ~gMeshImport();
    gMeshImport(const gMeshImport&) = delete;
    gMeshImport& operator=(const gMeshImport&) = delete;

    // Reads a file through the file-open hook's lookup. False: m_error says
    // why (nothing found, or the library's own message) and m_found tells
    // whether the file opened at all.
    bool Read(const char* name);
    // Reads bytes already in memory; `hint` is the format's extension.
    bool ReadMemory(const void* bytes, size_t size, const char* hint);

    // Triangles after triangulation, as the library counts them (points and
    // lines not included).
    size_t Triangles() const { return m_triangles; }
    // Points and lines the file holds (faces of one or two corners).
    size_t PointsAndLines() const { return m_pointsAndLines; }

    // Calls sink once per triangle in model axes (positions not centred),
    // skipping triangles with a non-finite corner. Returns the number given.
    typedef void (*Sink)(const defTriangle& t, void* user);
    size_t ForEach(Sink sink, void* user) const;
    // Triangles ForEach skipped for non-finite corners (after a ForEach).
    size_t m_skipped = 0;

    std::string m_error;
    bool m_found = false;

  private:
    struct Impl;
    Impl* m_impl;
    size_t m_triangles = 0;
    size_t m_pointsAndLines = 0;
    bool Finish(bool ok);
};
