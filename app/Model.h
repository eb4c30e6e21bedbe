// gMesh: the viewer's model. A .TRI file becomes a chain of triangle
// records (walked by the software pipeline) and one vertex/index buffer of
// the engine's mesh class (drawn by the hardware path). Records are
// allocated in large blocks so that the chain lies contiguously in memory
// and the per-frame walk streams through it.
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/core/Math.h"
#include "engine/mesh/Mesh.h"

class nqReader;

// 32 bytes: a triangle corner here, a line vertex in the software pipeline.
struct defVertex
{
    float x, y, z;
    float nx, ny, nz;
    uint8_t color[4];  // red, green, blue, alpha
    uint8_t color2[4]; // red, green, blue, unused
};
static_assert(sizeof(defVertex) == 32, "defVertex is a 32-byte record");

struct defTriangle
{
    defVertex v[3];
    float normal[3];   // average of the corner normals, normalised
    defTriangle* next; // null at the end
};

// Face normal of a record from its corner normals, as loading makes it.
void gFinishTriangle(defTriangle* t);

class gMesh : public nqMesh
{
  public:
    defTriangle* m_first = nullptr; // owned, through m_blocks
    NQMATRIX m_world;
    NQVEC3 m_min = {0, 0, 0}, m_max = {0, 0, 0};
    int m_triangles = 0;
    int m_drawn = 0; // written by the drawing paths

    ~gMesh() override;
    // Deletes the triangle records only; buffers, counts and bounds stay.
    void ClearLevels() override;

    // Loads a .TRI file through the file-open hook. A file that cannot be
    // opened changes nothing and returns false.
    bool Load(const char* name);
    // Replaces the model with a file, but only once the file has opened:
    // a missing file keeps the model on screen.
    bool Reload(const char* name);
    // Any other mesh format (see ModelImport.h); Load and Reload come here
    // for names that do not end in .tri. A file that cannot be read keeps
    // the model as it was.
    bool Import(const char* name);
    // The same from a reader over memory (tests, fuzzing, benchmarks).
    bool LoadFrom(nqReader& reader);

    // Loading time of the last load in milliseconds.
    double m_loadMs = 0;

  private:
    nq::List<defTriangle*> m_blocks; // owned arrays of records, growing in size
    int m_blockSize = 0;             // records in the last block
    int m_blockUsed = 0;             // records used in the last block
    defTriangle* NewTriangle();
    void BuildBuffer();
    void PlaceOnGround(); // centred on x and z, lowest point at y = 0
};
