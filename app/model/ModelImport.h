// Mesh files other than .TRI (OBJ, PLY, STL, glTF, OFF and whatever else the
// Open Asset Import Library reads) turned into the viewer's records:
// triangles (triangulated, node transforms applied, the file's up axis
// turned onto the model's, per-vertex colours or the material colour, face
// normals as the .TRI loader makes them), texture coordinates and the
// images materials draw with, points and lines.
//
// The library runs in a child process (plat::RunChild): a file on which it
// hangs, crashes or takes all memory fails that import, not the viewer. The
// child hands back a flat stream of the scene (ImportStream below) that this
// side checks in full before anything is read from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/model/Model.h"

// True when the name ends in ".tri" (any case): such files keep their own
// loader, as do the files gIsTriFile recognises; the rest is imported.
bool gIsTriName(const char* name);
// A .TRI model: by its name, or, when its suffix names no format the
// importer reads (none, or one of its own), by its start: a first word
// "Triangle" or a comment.
bool gIsTriFile(const char* name);

// The colour of a model whose file names none.
extern const uint8_t kImportDefaultColor[3];

// Limits of the child process an import runs in.
struct gImportLimits
{
    double seconds = 0;     // 0: 30 s plus 1 s for every 4 MB of input
    size_t memoryBytes = 0; // 0: half the physical memory
};
extern gImportLimits g_importLimits;

// "+X", "-x", "Z" (= "+Z") ...: false for anything else.
bool gParseUpAxis(const char* text, gUpAxis* axis);
const char* gUpAxisName(gUpAxis axis);

// An image a material draws with: a file (its path resolved against the
// model's folder), or bytes the model file holds: an image file's bytes
// with its format as hint ("png", "jpg"...), or raw pixels (width and
// height > 0, 4 bytes each in blue, green, red, alpha order).
struct gImportImage
{
    std::string path;
    std::string hint;
    const uint8_t* bytes = nullptr; // inside the import's stream
    size_t size = 0;
    int width = 0, height = 0;
};

// Texture coordinates of a triangle's corners (finite: a NaN or infinite
// one is 0) and the image they map.
struct gTriangleTexture
{
    float uv[3][2];
    int image;        // index into Images()
    bool plainColour; // the corners carry the default colour, not the file's
};

class gMeshImport
{
  public:
    gMeshImport();
    ~gMeshImport();
    gMeshImport(const gMeshImport&) = delete;
    gMeshImport& operator=(const gMeshImport&) = delete;

    // Reads a file found as every data file is found (the name, then the
    // search folders; regular files only, checked without reading them).
    // False: m_error says why ("File not Found:<name>", the library's
    // message, or "the importer did not finish ...").
    bool Read(const char* name);
    // Reads bytes in memory; `hint` is the format's extension.
    bool ReadMemory(const void* bytes, size_t size, const char* hint);
    // Takes a stream as the child hands it back (fuzzing, tests): false
    // with m_error set when it is damaged in any way.
    bool ReadStream(const void* bytes, size_t size);

    // What the scene holds, counted over every placement of a mesh.
    size_t Triangles() const { return m_triangles; }
    size_t Lines() const { return m_lines; }
    size_t Points() const { return m_points; }
    const std::vector<gImportImage>& Images() const { return m_images; }
    // Folder of the file read (with its slash), or empty.
    const std::string& Folder() const { return m_folder; }

    // Calls sink once per triangle in model axes (positions not centred),
    // skipping triangles with a non-finite corner. `texture` is null for a
    // triangle without an image or coordinates. Returns the number given.
    typedef void (*Sink)(const defTriangle& t, const gTriangleTexture* texture, void* user);
    size_t ForEach(Sink sink, void* user) const;
    // Calls sink once per point (count 1) and line (count 2) in model axes,
    // skipping those with a non-finite end. Returns the number given.
    typedef void (*VertexSink)(const defVertex* v, int count, void* user);
    size_t ForEachPointAndLine(VertexSink sink, void* user) const;
    // Triangles, lines and points the last ForEach... skipped for
    // non-finite corners.
    mutable size_t m_skipped = 0;

    // Turn applied by ForEach and ForEachPointAndLine.
    gUpAxis m_up = UP_POS_Y;
    // Called a few times a second while the child runs (null: not called).
    void (*m_waiting)(double seconds, void* user) = nullptr;
    void* m_waitingUser = nullptr;

    // STL, PLY and OBJ files read in process where MeshRead.h's readers
    // take them (false: always by the import library, for comparing the two).
    bool m_ownReaders = true;

    std::string m_error;
    // The stream of the last read, as the child (or a reader of MeshRead.h) wrote it.
    const std::vector<char>& Stream() const { return m_stream; }

  private:
    struct Part;
    struct Material;
    std::vector<char> m_stream;
    std::vector<Part> m_parts;
    std::vector<Material> m_materials;
    std::vector<gImportImage> m_images;
    size_t m_triangles = 0, m_lines = 0, m_points = 0;
    std::string m_folder; // of the file read, for image paths
    bool ReadOwn(const char* path);
    bool RunImport(const void* bytes, size_t size, const char* hint, const char* path, double seconds);
    bool Decode();
    // Position (turned) and colour of a part's vertex i; false when the
    // position is not finite.
    bool Vertex(const Part& p, uint32_t i, defVertex& v) const;
};

// The name of the import library's reader for a file of this name's
// extension ("Stanford Polygon Library", ...), empty when it has none.
std::string gImportFormat(const char* name);
// What a user is told when the import of `name` failed for `reason` (the
// library's error text, or how the import child ended): the child's end as
// it is, a file no reader takes as "not a format that can be read", and
// else the format the library read it as with the library's own words.
std::string gImportFailure(const std::string& reason, const char* name);
