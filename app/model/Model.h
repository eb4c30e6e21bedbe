// gMesh: the viewer's model. A .TRI file becomes a chain of triangle
// records (walked by the software pipeline) and vertex/index buffers of the
// engine's mesh class (drawn by the hardware path). Records are allocated
// in large blocks so that the chain lies contiguously in memory and the
// per-frame walk streams through it. Where the device can, the hardware
// path draws an untextured model's records in place (GLRecordMesh, level
// 0), and its buffer bytes are made only when something reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/List.h"
#include "engine/core/Math.h"
#include "engine/image/Texture.h"
#include "engine/mesh/Mesh.h"

class nqFileView;
class gMeshImport;
class nqReader;
class gTriParser;
class gTextSource;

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

// Face normal of a record from its corner normals, as loading makes it:
// their sum normalised (the sum itself when it is zero).
void gFinishTriangle(defTriangle* t);

// Triangle records in arrays that start small and double up to a cap, so
// that a chain lies contiguously in memory and small models stay small.
// Arrays at the cap fill one large page each (plat::AllocLarge): a big
// model's records cost a page fault per 2 MiB rather than per 4 KiB.
class gTriangleBlocks
{
  public:
    gTriangleBlocks() = default;
    gTriangleBlocks(const gTriangleBlocks&) = delete;
    gTriangleBlocks& operator=(const gTriangleBlocks&) = delete;
    ~gTriangleBlocks() { Free(); }

    // A zeroed record.
    defTriangle* New();
    // A record holding a byte copy of t (padding too).
    defTriangle* Add(const defTriangle& t);
    void Free();
    // Appends the other's arrays after these (the other ends empty); New
    // goes on in a fresh array.
    void Take(gTriangleBlocks& other);

  private:
    nq::List<defTriangle*> m_blocks; // owned arrays: those of kBlock records from AllocLarge
    nq::List<int> m_sizes;           // records in each array
    defTriangle* Next();             // the next unused record, as it lies
    int m_size = 0;                  // records in the last array
    int m_used = 0;                  // records used in the last array
};

// Why a model file did not open through the search folders: "file not
// found", "permission denied" or "not a file".
const char* gOpenFailure(const char* name);
// Which of an imported file's axes points up: the model is turned so that
// it points up the screen (+Y, the import library's own convention, by
// default).
enum gUpAxis
{
    UP_POS_X,
    UP_NEG_X,
    UP_POS_Y,
    UP_NEG_Y,
    UP_POS_Z,
    UP_NEG_Z,
};

// A texture corner of an imported triangle: where it samples (u right, v
// down from the image's top; any value, the image repeats) and the colour
// the texture is multiplied by (the material's or the file's).
struct gTexCorner
{
    float u, v;
    uint8_t tint[4];
};

// Triangles of the chain that draw with one texture (0: none), in order.
struct gTextureRun
{
    int texture;
    int triangles;
};

class gMesh : public nqMesh
{
  public:
    defTriangle* m_first = nullptr; // owned, through m_records
    NQMATRIX m_world;
    NQVEC3 m_min = {0, 0, 0}, m_max = {0, 0, 0};
    int m_triangles = 0;
    int m_drawn = 0; // written by the drawing paths
    // Triangles the hardware buffers hold: all of them, or 0 when they
    // cannot be made (too large for memory or the device).
    int m_held = 0;
    // Most triangles one buffer takes; 0: as many as nqMeshBase allows. A
    // model beyond it is split over several buffers.
    int m_partTriangles = 0;
    // Buffers after the first (the current level), in chain order: owned.
    nq::List<nqMeshBase*> m_parts;
    // Parts of the text read side by side; 0: one per processor for texts
    // of some megabytes, one for smaller ones.
    int m_loadThreads = 0;
    // False: the parts are split and joined as above but read one after the
    // other on the calling thread (for checks of the split itself on many
    // tiny texts, where starting the threads cost more than the reading).
    bool m_partsOnThreads = true;
    // Hardware buffers made when first asked for (EnsureBuffer) rather than
    // at load: a viewer that stays in software mode never holds them.
    bool m_deferBuffer = false;
    // Why the last load failed ("file not found", "permission denied", "no
    // triangles in the file", "not a format that can be read", ...), or null.
    const char* m_error = nullptr;
    // The text m_error points to when the reason is the import library's
    // own or names the file's format.
    std::string m_errorText;
    // Image files the model names that were found neither where it says nor
    // by their name beside it or in the folders below it.
    int m_missingImages = 0;

    ~gMesh() override;
    // Deletes the triangle records only; buffers, counts and bounds stay.
    void ClearLevels() override;
    // Every buffer of the model.
    void Draw() override;

    // Loads a .TRI file in place of what the model held; the file is read
    // a slice at a time. A file that cannot be opened changes nothing but
    // the world matrix and bounds, and returns false; a load that fails
    // (out of memory, or a file that changes while it is read: one log
    // line) leaves the model as it was.
    bool Load(const char* name);
    // Replaces the model with a file, but only once the file has opened:
    // a missing file keeps the model on screen.
    bool Reload(const char* name);
    // Any other mesh format (see ModelImport.h); Load and Reload come here
    // for names that do not end in .tri. A file that cannot be read keeps
    // the model as it was.
    bool Import(const char* name);
    // The same from a reader over memory (tests, fuzzing, benchmarks); the
    // triangles read replace those the model held. The reader ends consumed.
    bool LoadFrom(nqReader& reader);
    // The same from the bytes [text, text + size), read in place. A last
    // line without a line feed counts when `lastLine` is set. False only
    // when memory ran out.
    bool LoadText(const char* text, size_t size, bool lastLine);

    // Makes the hardware buffers of a deferred load (m_held then says
    // whether they hold the model); does nothing when they are made.
    void EnsureBuffer();

    // Loading time of the last load in milliseconds.
    double m_loadMs = 0;
    // What the model's corners were multiplied by at load: a power of ten
    // that brings a model beyond the sizes a float camera holds (1e30
    // across, or 1e-20) within them; 1 for every other model.
    double m_shownScale = 1;
    // Bytes of a file read at a time; 0: the default (tests make it small).
    int64_t m_readSlice = 0;
    // Runs, when set, once the text is split into parts and before they
    // are read (tests change the file there).
    std::function<void()> m_onSplit;

    // Imported files: their up axis, and what they hold besides triangles
    // (a point cloud, a line drawing), in model axes and placed with the
    // triangles: two ends per line, one vertex per point.
    gUpAxis m_up = UP_POS_Y;
    std::vector<defVertex> m_lineEnds;
    std::vector<defVertex> m_points;
    size_t Lines() const { return m_lineEnds.size() / 2; }
    size_t Points() const { return m_points.size(); }
    // Anything to show: triangles, lines or points.
    bool HasShape() const { return m_triangles > 0 || !m_lineEnds.empty() || !m_points.empty(); }
    // Every corner in one place (one point, or triangles of no size).
    bool NoSize() const
    {
        return HasShape() && m_min.x == m_max.x && m_min.y == m_max.y && m_min.z == m_max.z;
    }
    // Hardware mode's points and lines, drawn after the triangles without
    // a shader; made with the triangles' buffers.
    nq::List<nqMeshBase*> m_pointLineBuffers;

    // Imported files' textures. The chain holds the triangles without one
    // first, then those of each texture (corners coloured by the texel
    // they map, for the software path); m_runs says where each begins (no
    // runs: none has a texture) and m_texCorners gives the textured ones'
    // corners, three a triangle in chain order. Hardware mode draws the
    // textured runs' buffers through m_texturedShader when m_shader is set,
    // and with the texture on unit 0 when it is not.
    std::vector<gTextureRun> m_runs;
    std::vector<gTexCorner> m_texCorners;
    nqShader* m_texturedShader = nullptr; // not owned
    // The texture of each buffer: level 0 (and every coarser level made
    // from it), then m_parts in order.
    std::vector<int> m_bufferTexture;
    // The textured triangles' count.
    size_t TexturedTriangles() const { return m_texCorners.size() / 3; }
    // The model from an import already read (Import reads the file first):
    // false, with m_error set and the model as it was, when it holds
    // nothing to show or too much.
    bool TakeImport(const gMeshImport& in, const char* name);

  private:
    gTriangleBlocks m_records;
    defTriangle* NewTriangle() { return m_records.New(); }
    void PlaceOnGround(); // centred on x and z, lowest point at y = 0, within the sizes shown
    double ShownScale() const; // the m_shownScale the bounds ask for
    uint32_t m_progressTick = 0;
    bool m_progressShown = false;
    bool LoadSource(gTextSource& source, int64_t size, bool lastLine, nqFileView* file, const char* name);
    void ShowProgress(const std::vector<std::unique_ptr<gTriParser>>& parsers);
    bool m_bufferPending = false; // a deferred load's buffers are still to be made
    std::unique_ptr<nqTexture> m_textureSet; // the textures the runs name
    void DropTextures();
    void BuildBuffer();
    void MakeBuffers();
    // Level 0 drawn from the records in place (no copy of the corners),
    // where the device can lend them; false when it cannot.
    bool LendRecords();
    bool MakePointLineBuffers();
};
