// Import of common mesh formats through the Open Asset Import Library.
//
// [SECTION] the stream between child and viewer
// [SECTION] the child: scene to stream
// [SECTION] the viewer's side: running the child, checking the stream
// [SECTION] records from the stream
// [SECTION] the viewer's model from an imported file
//
// The library hands back a scene: a node tree whose nodes carry transforms
// and refer to meshes. Every mesh reached from the root is written once per
// reference with the node's accumulated transform applied. The library's
// axes are right-handed with Y up; the model's are the .TRI loader's, in
// which a file's (x, y, z) with Y up becomes (-x, y, -z): the same turn the
// .TRI mapping gives a Z-up file, so both kinds of model stand upright on
// the grid facing the same way. Another up axis is first turned onto Y.
#include "app/model/ModelImport.h"
#include "app/model/ImportStream.h"
#include "app/model/MeshRead.h"

#include <assimp/DefaultIOStream.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/app/IFace.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/image/Image.h"
#include "engine/image/Texture.h"
#include "engine/render/RDevBase.h"
#include "engine/platform/Platform.h"

const uint8_t kImportDefaultColor[3] = {110, 180, 255}; // the teapot's body
gImportLimits g_importLimits;

namespace
{
// Texture coordinates are made for materials mapped by a projection
// (spherical, cylindrical, planar, box) rather than by coordinates, as
// other viewers show them. Normals a file lacks are made here, per
// triangle from its winding (gMeshImport::ForEach): the library's own
// step gives a corner shared by several faces the normal of the last one,
// so a mesh read with shared corners (AMF, ...) came out lit and culled
// as if it faced elsewhere.
const unsigned kSteps = aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_GenUVCoords;
const float kBig = 3.4028235e38f;
const uint32_t kProgressMs = 33;
// Beyond this the corner count no longer fits the mesh buffer's int sizes.
const size_t kMaxTriangles = (size_t)INT_MAX / 3;
// How deep the node tree may go. Real scenes (skeletons included) stay far
// below; a file nested deeper is refused rather than walked.
const int kMaxNesting = 10000;

bool Finite3(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

// ---- [SECTION] the stream between child and viewer --------------------------------
//
// Native byte order (both ends are this program), every field and array
// aligned to 4 bytes:
//   header   u32 magic "NQIM", u32 version
//   records  u32 tag, u32 0, u64 payload bytes (a multiple of 4), payload
//     IMAGE     u32 width, u32 height (raw BGRA pixels when both > 0),
//               u32 hint bytes, u32 path bytes, u64 data bytes,
//               hint, path, data (each padded to 4)
//     MATERIAL  u32 flags (1: a colour of its own), u8 red, green, blue, 0,
//               i32 image (-1: none)
//     PART      u32 material (~0: none), u32 vertices, u32 flags (1 normals,
//               2 colours, 4 texture coordinates), u32 triangles, lines,
//               points; f32 positions[3v], normals[3v], u8 colours[4v]
//               (alpha 0: none, the file's was out of range or of alpha 0), f32 uv[2v]
//               (those flagged), u32 corners[3t], ends[2l], points[p]
//     ERROR     u32 bytes, the library's message (padded)
//     END       u32 parts, u32 0: the scene is complete
// Records come as images, materials, parts; nothing follows END.
using namespace gImportStream;

struct gMeshImport::Material
{
    bool hasColour;
    uint8_t rgb[3];
    int image;
};

struct gMeshImport::Part
{
    uint32_t material, vertices, flags, triangles, lines, points;
    const float* position;
    const float* normal;
    const uint8_t* colour;
    const float* uv;
    const uint32_t* index; // corners, then line ends, then points
};

// ---- [SECTION] the child: scene to stream -----------------------------------------

namespace
{

// Buffered writes to the pipe; a failed write ends the child.
class StreamOut
{
  public:
    explicit StreamOut(int fd) : m_fd(fd) { m_buffer.reserve(kFlush); }
    ~StreamOut() { Flush(); }

    void Put(const void* bytes, size_t n)
    {
        const char* p = (const char*)bytes;
        while (n > 0)
        {
            size_t room = kFlush - m_buffer.size();
            size_t take = n < room ? n : room;
            m_buffer.insert(m_buffer.end(), p, p + take);
            p += take;
            n -= take;
            if (m_buffer.size() == kFlush) Flush();
        }
    }
    void U32(uint32_t v) { Put(&v, 4); }
    void U64(uint64_t v) { Put(&v, 8); }
    void Pad(uint64_t n)
    {
        static const char zero[4] = {};
        Put(zero, (size_t)(Padded(n) - n));
    }
    void Record(uint32_t tag, uint64_t bytes)
    {
        U32(tag);
        U32(0);
        U64(bytes);
    }
    void Flush()
    {
        const char* p = m_buffer.data();
        size_t left = m_buffer.size();
        while (left > 0)
        {
            ssize_t n = write(m_fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(1); // the viewer stopped listening
            p += n;
            left -= (size_t)n;
        }
        m_buffer.clear();
    }

  private:
    static const size_t kFlush = 1 << 20;
    int m_fd;
    std::vector<char> m_buffer;
};

// A material that names no colour of its own: the library gives every file
// without materials a grey one of its own, unnamed or by its default name.
bool DefaultMaterial(const aiMaterial* m)
{
    aiString name;
    if (!m || m->Get(AI_MATKEY_NAME, name) != AI_SUCCESS) return true;
    return name.length == 0 || strcmp(name.C_Str(), AI_DEFAULT_MATERIAL_NAME) == 0;
}

struct SceneWriter
{
    const aiScene* scene;
    StreamOut& out;
    std::vector<int> materialImage;   // per material: the image it draws with, or -1
    std::vector<unsigned> materialUV; // per material: its texture coordinate set
    uint32_t parts = 0;
    int depth = 0;

    void Image(unsigned width, unsigned height, const char* hint, const std::string& path, const void* data,
               uint64_t bytes)
    {
        uint64_t hintBytes = strnlen(hint, 8), pathBytes = path.size();
        out.Record(TAG_IMAGE, 24 + Padded(hintBytes) + Padded(pathBytes) + Padded(bytes));
        out.U32(width);
        out.U32(height);
        out.U32((uint32_t)hintBytes);
        out.U32((uint32_t)pathBytes);
        out.U64(bytes);
        out.Put(hint, (size_t)hintBytes);
        out.Pad(hintBytes);
        out.Put(path.data(), (size_t)pathBytes);
        out.Pad(pathBytes);
        out.Put(data, (size_t)bytes);
        out.Pad(bytes);
    }

    // Embedded images first (image k is the file's texture k), then one
    // for each other file a material names.
    void Images()
    {
        for (unsigned k = 0; k < scene->mNumTextures; k++)
        {
            const aiTexture* t = scene->mTextures[k];
            if (!t || !t->pcData)
                Image(0, 0, "", "", nullptr, 0);
            else if (t->mHeight == 0)
                Image(0, 0, t->achFormatHint, "", t->pcData, t->mWidth);
            else
                Image(t->mWidth, t->mHeight, "", "", t->pcData, (uint64_t)t->mWidth * t->mHeight * 4);
        }
        int next = (int)scene->mNumTextures;
        materialImage.assign(scene->mNumMaterials, -1);
        materialUV.assign(scene->mNumMaterials, 0);
        for (unsigned m = 0; m < scene->mNumMaterials; m++)
        {
            const aiMaterial* mat = scene->mMaterials[m];
            if (!mat) continue;
            aiString path;
            unsigned uv = 0;
            bool found = false;
            for (aiTextureType type : {aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR})
                if (!found && mat->GetTextureCount(type) > 0 &&
                    mat->GetTexture(type, 0, &path, nullptr, &uv) == AI_SUCCESS && path.length > 0)
                    found = true;
            if (!found) continue;
            materialUV[m] = uv < AI_MAX_NUMBER_OF_TEXTURECOORDS ? uv : 0;
            std::pair<const aiTexture*, int> embedded = scene->GetEmbeddedTextureAndIndex(path.C_Str());
            if (embedded.first)
                materialImage[m] = embedded.second;
            else
            {
                Image(0, 0, "", path.C_Str(), nullptr, 0);
                materialImage[m] = next++;
            }
        }
    }

    void Materials()
    {
        for (unsigned m = 0; m < scene->mNumMaterials; m++)
        {
            const aiMaterial* mat = scene->mMaterials[m];
            aiColor4D d;
            bool colour = !DefaultMaterial(mat) && mat->Get(AI_MATKEY_COLOR_DIFFUSE, d) == AI_SUCCESS &&
                          ColourInRange(d.r, d.g, d.b);
            out.Record(TAG_MATERIAL, 12);
            out.U32(colour ? 1 : 0);
            uint8_t rgb[4] = {0, 0, 0, 0};
            if (colour) rgb[0] = ColorByte(d.r), rgb[1] = ColorByte(d.g), rgb[2] = ColorByte(d.b);
            out.Put(rgb, 4);
            out.U32((uint32_t)materialImage[m]);
        }
    }

    void Mesh(const aiMesh* mesh, const aiMatrix4x4& m)
    {
        if (!mesh || !mesh->mVertices || !mesh->mFaces) return;
        uint32_t material = mesh->mMaterialIndex < scene->mNumMaterials ? mesh->mMaterialIndex : kNone;
        const aiVector3D* uv = nullptr;
        if (material != kNone && materialImage[material] >= 0)
        {
            unsigned set = materialUV[material];
            uv = mesh->mTextureCoords[set] ? mesh->mTextureCoords[set] : mesh->mTextureCoords[0];
        }
        const aiColor4D* colours = mesh->mColors[0];
        // A mesh of lines or points only keeps its faces as such; in any
        // other a face of three corners is a triangle.
        bool polylines = (mesh->mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON)) == 0;
        uint64_t tris = 0, lines = 0, points = 0;
        for (unsigned f = 0; f < mesh->mNumFaces; f++)
        {
            unsigned n = mesh->mFaces[f].mIndices ? mesh->mFaces[f].mNumIndices : 0;
            if (n == 1) points++;
            else if (n == 2 || (polylines && n > 2)) lines += n - 1;
            else if (n == 3) tris++;
        }
        uint64_t v = mesh->mNumVertices;
        if (tris > 0xFFFFFFFFull || lines > 0xFFFFFFFFull) return;
        uint32_t flags = (mesh->mNormals ? PART_NORMALS : 0) | (colours ? PART_COLOURS : 0) | (uv ? PART_UV : 0);
        uint64_t bytes = 24 + v * 12 + (mesh->mNormals ? v * 12 : 0) + (colours ? v * 4 : 0) + (uv ? v * 8 : 0) +
                         (tris * 3 + lines * 2 + points) * 4;
        out.Record(TAG_PART, bytes);
        for (uint32_t x : {material, (uint32_t)v, flags, (uint32_t)tris, (uint32_t)lines, (uint32_t)points})
            out.U32(x);
        for (unsigned i = 0; i < v; i++)
        {
            aiVector3D p = m * mesh->mVertices[i];
            out.Put(&p, 12);
        }
        if (mesh->mNormals)
        {
            aiMatrix3x3 nm = aiMatrix3x3(m);
            nm.Inverse().Transpose(); // normals take the inverse transpose
            for (unsigned i = 0; i < v; i++)
            {
                aiVector3D n = nm * mesh->mNormals[i];
                out.Put(&n, 12);
            }
        }
        if (colours)
            for (unsigned i = 0; i < v; i++)
            {
                const aiColor4D& k = colours[i];
                // A corner colour of alpha 0 is none either: formats without
                // colours (AMF) come with corners of 0, 0, 0, 0 (black).
                uint8_t c[4] = {ColorByte(k.r), ColorByte(k.g), ColorByte(k.b),
                                (uint8_t)(ColourInRange(k.r, k.g, k.b) && k.a > 0 ? 255 : 0)};
                out.Put(c, 4);
            }
        if (uv)
            for (unsigned i = 0; i < v; i++)
            {
                float t[2] = {uv[i].x, uv[i].y};
                out.Put(t, 8);
            }
        // Indices the library got wrong point at vertex 0 rather than past the end.
        auto index = [&](unsigned i) { out.U32(i < v ? i : 0); };
        // A mirroring transform (a scale of -1, common in files from
        // modelling programs) turns the winding round while the normals
        // keep facing out: the corners are taken the other way round, so
        // that winding and normals agree again.
        const bool mirrored = m.Determinant() < 0;
        for (unsigned f = 0; f < mesh->mNumFaces; f++)
        {
            const aiFace& face = mesh->mFaces[f];
            if (face.mIndices && face.mNumIndices == 3 && !polylines)
                for (int c = 0; c < 3; c++)
                    index(face.mIndices[mirrored && c > 0 ? 3 - c : c]);
        }
        for (unsigned f = 0; f < mesh->mNumFaces; f++)
        {
            const aiFace& face = mesh->mFaces[f];
            unsigned n = face.mIndices ? face.mNumIndices : 0;
            if (n == 2 || (polylines && n > 2))
                for (unsigned k = 0; k + 1 < n; k++)
                {
                    index(face.mIndices[k]);
                    index(face.mIndices[k + 1]);
                }
        }
        for (unsigned f = 0; f < mesh->mNumFaces; f++)
        {
            const aiFace& face = mesh->mFaces[f];
            if (face.mIndices && face.mNumIndices == 1) index(face.mIndices[0]);
        }
        parts++;
    }

    void Node(const aiNode* node, const aiMatrix4x4& parent)
    {
        // Trees deeper than kMaxNesting were refused before the walk; the
        // bound only keeps this recursion inside its stack whatever comes.
        if (!node || depth > kMaxNesting) return;
        aiMatrix4x4 m = parent * node->mTransformation;
        for (unsigned k = 0; k < node->mNumMeshes; k++)
            if (node->mMeshes[k] < scene->mNumMeshes) Mesh(scene->mMeshes[node->mMeshes[k]], m);
        depth++;
        for (unsigned k = 0; k < node->mNumChildren; k++)
            Node(node->mChildren[k], m);
        depth--;
    }
};

struct ChildJob
{
    const void* bytes; // in memory, or
    size_t size;
    const char* hint;
    const char* path;  // a file
};

// A point cloud comes as a mesh of vertices without faces, which the
// library's own check refuses: each vertex becomes a face of one point.
void GivePointsFaces(aiScene* scene)
{
    for (unsigned m = 0; m < scene->mNumMeshes; m++)
    {
        aiMesh* mesh = scene->mMeshes[m];
        if (!mesh || mesh->mNumFaces > 0 || mesh->mNumVertices == 0 || !mesh->mVertices) continue;
        delete[] mesh->mFaces;
        mesh->mFaces = new aiFace[mesh->mNumVertices];
        for (unsigned i = 0; i < mesh->mNumVertices; i++)
        {
            mesh->mFaces[i].mNumIndices = 1;
            mesh->mFaces[i].mIndices = new unsigned[1]{i};
        }
        mesh->mNumFaces = mesh->mNumVertices;
        mesh->mPrimitiveTypes = aiPrimitiveType_POINT;
    }
}

// The library opens the files a model names (an OBJ's MTL, a glTF's
// buffers and images) itself. Through this I/O system it gets regular files
// only: a named pipe, device or folder by such a name is not there, rather
// than a read that waits for a writer until the time limit. The file is
// opened without waiting and looked at before it is handed over.
struct RegularStream : Assimp::DefaultIOStream
{
    RegularStream(FILE* f, const std::string& name) : DefaultIOStream(f, name) {}
};

class RegularFilesOnly : public Assimp::DefaultIOSystem
{
  public:
    bool Exists(const char* file) const override
    {
        struct stat st;
        return file && stat(file, &st) == 0 && S_ISREG(st.st_mode);
    }

    Assimp::IOStream* Open(const char* file, const char* mode) override
    {
        if (!file || !mode || strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+'))
            return nullptr;
        int fd = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return nullptr;
        struct stat st;
        FILE* f = nullptr;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_SETFL, 0) == 0)
            f = fdopen(fd, "rb");
        if (!f)
        {
            close(fd);
            return nullptr;
        }
        return new RegularStream(f, file);
    }
};

// The deepest level of the tree below `root` (the root is level 1), counted
// without recursion; counting stops past `limit`.
int NestingDepth(const aiNode* root, int limit)
{
    int deepest = 0;
    std::vector<std::pair<const aiNode*, int>> todo;
    if (root) todo.push_back({root, 1});
    while (!todo.empty())
    {
        auto [node, level] = todo.back();
        todo.pop_back();
        if (level > deepest) deepest = level;
        if (deepest > limit) break;
        for (unsigned k = 0; k < node->mNumChildren; k++)
            if (node->mChildren[k]) todo.push_back({node->mChildren[k], level + 1});
    }
    return deepest;
}

void WriteError(StreamOut& out, const std::string& error)
{
    out.Record(TAG_ERROR, 4 + Padded(error.size()));
    out.U32((uint32_t)error.size());
    out.Put(error.data(), error.size());
    out.Pad(error.size());
}

void Import(int fd, const ChildJob& job)
{
    Assimp::Importer importer;
    importer.SetIOHandler(new RegularFilesOnly);
    // The scene is read bare and checked before any other step runs, so
    // that a file with indices out of range or a broken tree is refused
    // with the library's reason instead of crashing its later steps. Point
    // clouds get their faces first, as the check wants faces.
    const aiScene* scene = job.path ? importer.ReadFile(job.path, 0)
                                    : importer.ReadFileFromMemory(job.bytes, job.size, 0, job.hint);
    if (scene)
    {
        GivePointsFaces(const_cast<aiScene*>(scene));
        scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure);
    }
    std::string error = scene ? "" : importer.GetErrorString();
    if (scene && NestingDepth(scene->mRootNode, kMaxNesting) > kMaxNesting)
        error = "the scene's nodes are nested more than " + std::to_string(kMaxNesting) + " levels deep";
    else if (scene)
        scene = importer.ApplyPostProcessing(kSteps);
    StreamOut out(fd);
    out.U32(kMagic);
    out.U32(kVersion);
    if (!scene || !error.empty())
    {
        if (error.empty()) error = importer.GetErrorString();
        WriteError(out, error);
        return;
    }
    SceneWriter w{scene, out};
    w.Images();
    w.Materials();
    w.Node(scene->mRootNode, aiMatrix4x4());
    out.Record(TAG_END, 8);
    out.U32(w.parts);
    out.U32(0);
}

// The library reads and checks node trees by recursion, one stack frame
// (about 600 bytes) a level, before anything of ours can look at the
// tree: on the process's 8 MiB stack a file of 100,000 nested nodes
// crashed it. It runs on a thread whose stack holds about 400,000 levels
// (only the pages used are ever touched); a file that goes deeper still
// runs into the guard page below that stack, which is told from any other
// fault and ends the import with a reason instead of a crash.
const size_t kLibraryStack = (size_t)256 << 20;

struct LibraryThread
{
    int fd;
    const ChildJob* job;
};

char* g_stackLow;       // the library thread's stack: its lowest byte
int g_streamFd = -1;    // the pipe to the viewer
char g_exhausted[256];  // the whole stream that says the stack ran out, made beforehand
size_t g_exhaustedBytes;

void MakeExhaustedStream()
{
    static const char kText[] = "the file nests too deeply for the importer (it ran out of stack)";
    uint32_t n = sizeof(kText) - 1;
    uint32_t head[2] = {kMagic, kVersion}, tag[2] = {TAG_ERROR, 0};
    uint64_t bytes = 4 + Padded(n);
    char* p = g_exhausted;
    for (auto [from, size] : {std::pair<const void*, size_t>{head, 8}, {tag, 8}, {&bytes, 8}, {&n, 4}, {kText, n}})
    {
        memcpy(p, from, size);
        p += size;
    }
    memset(p, 0, (size_t)(Padded(n) - n));
    g_exhaustedBytes = (size_t)(p - g_exhausted) + (size_t)(Padded(n) - n);
}

void OnFault(int sig, siginfo_t* info, void*)
{
    char* at = (char*)info->si_addr;
    if (g_stackLow && at < g_stackLow + 4096 && at >= g_stackLow - ((size_t)1 << 20))
    {
        const char* p = g_exhausted;
        size_t left = g_exhaustedBytes;
        while (left > 0)
        {
            ssize_t n = write(g_streamFd, p, left);
            if (n <= 0) break;
            p += n;
            left -= (size_t)n;
        }
        _exit(0);
    }
    // Any other fault ends the child as it would have.
    signal(sig, SIG_DFL);
}

void* RunLibrary(void* user)
{
    const LibraryThread& t = *(const LibraryThread*)user;
    pthread_attr_t attr;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0)
    {
        pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
    }
    // The handler needs a stack of its own: the thread's is the one used up.
    static char handlerStack[64 << 10];
    stack_t alt = {};
    alt.ss_sp = handlerStack;
    alt.ss_size = sizeof(handlerStack);
    if (low && sigaltstack(&alt, nullptr) == 0)
    {
        g_stackLow = (char*)low;
        struct sigaction a = {};
        a.sa_sigaction = OnFault;
        a.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&a.sa_mask);
        sigaction(SIGSEGV, &a, nullptr);
    }
    Import(t.fd, *t.job);
    return nullptr;
}

int ChildImport(int fd, void* user)
{
    const ChildJob& job = *(const ChildJob*)user;
    g_streamFd = fd;
    MakeExhaustedStream();
    LibraryThread t{fd, &job};
    pthread_attr_t attr;
    pthread_t thread;
    bool started = pthread_attr_init(&attr) == 0 && pthread_attr_setstacksize(&attr, kLibraryStack) == 0 &&
                   pthread_create(&thread, &attr, RunLibrary, &t) == 0;
    pthread_attr_destroy(&attr);
    if (!started)
        Import(fd, job); // without the room, as before
    else
        pthread_join(thread, nullptr);
    return 0;
}

} // namespace

// ---- [SECTION] the viewer's side: running the child, checking the stream -----------

namespace
{
size_t HalfTheMemory()
{
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return (size_t)2 << 30;
    return (size_t)pages * (size_t)page / 2;
}

struct Collect
{
    std::vector<char>* stream;
    size_t cap;
    gMeshImport* import;
};

// Reads what the stream holds at `at`, advancing; false past the end.
struct StreamIn
{
    const char* base;
    uint64_t at, end;

    bool Take(uint64_t n, const char** p)
    {
        if (n > end - at) return false;
        *p = base + at;
        at += Padded(n);
        if (at > end) at = end;
        return true;
    }
    bool U32(uint32_t* v)
    {
        const char* p;
        if (!Take(4, &p)) return false;
        memcpy(v, p, 4);
        return true;
    }
    bool U64(uint64_t* v)
    {
        const char* p;
        if (!Take(8, &p)) return false;
        memcpy(v, p, 8);
        return true;
    }
};
} // namespace

bool gIsTriName(const char* name)
{
    size_t n = name ? strlen(name) : 0;
    return n >= 4 && strcasecmp(name + n - 4, ".tri") == 0;
}

bool gIsTriFile(const char* name)
{
    if (gIsTriName(name)) return true;
    if (!name) return false;
    const char* dot = strrchr(name, '.');
    const char* slash = strrchr(name, '/');
    if (dot && (!slash || dot > slash) && dot[1] && Assimp::Importer().IsExtensionSupported(dot)) return false;
    // A .TRI text begins with its first "Triangle" line or with a comment.
    std::string path;
    if (!nqFindFile(name, path)) return false; // the import path says why
    FILE* f = plat::OpenFile(path.c_str(), "rb");
    if (!f) return false;
    char head[256];
    size_t n = fread(head, 1, sizeof(head) - 1, f);
    fclose(f);
    head[n] = 0;
    const char* p = head;
    if ((unsigned char)p[0] == 0xEF && (unsigned char)p[1] == 0xBB && (unsigned char)p[2] == 0xBF) p += 3;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        p++;
    if (strncmp(p, "//", 2) == 0 || strncmp(p, "\\\\", 2) == 0 || strncmp(p, "/*", 2) == 0) return true;
    return strncasecmp(p, "Triangle", 8) == 0 && (p[8] == 0 || strchr(" \t\r\n", p[8]));
}

bool gParseUpAxis(const char* text, gUpAxis* axis)
{
    if (!text) return false;
    bool negative = text[0] == '-';
    if (text[0] == '+' || text[0] == '-') text++;
    if (!text[0] || text[1]) return false;
    switch (text[0])
    {
    case 'x': case 'X': *axis = negative ? UP_NEG_X : UP_POS_X; return true;
    case 'y': case 'Y': *axis = negative ? UP_NEG_Y : UP_POS_Y; return true;
    case 'z': case 'Z': *axis = negative ? UP_NEG_Z : UP_POS_Z; return true;
    default: return false;
    }
}

const char* gUpAxisName(gUpAxis axis)
{
    static const char* const kNames[] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
    return (unsigned)axis < 6 ? kNames[axis] : "+Y";
}

gMeshImport::gMeshImport() = default;
gMeshImport::~gMeshImport() = default;

bool gMeshImport::Read(const char* name)
{
    // Found as every data file is found, but only looked at: the library's
    // own open is the one read of the file.
    std::string path;
    struct stat st;
    if (!nqFindFile(name, path) || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    {
        m_error = std::string("File not Found:") + (name ? name : "");
        nqLog(NQ_LOG_ERROR, "%s", m_error.c_str());
        return false;
    }
    size_t slash = path.rfind('/');
    m_folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    if (m_ownReaders && gOwnMeshFormat(path.c_str()) && ReadOwn(path.c_str())) return true;
    double seconds = g_importLimits.seconds > 0 ? g_importLimits.seconds : 30.0 + (double)st.st_size / (4 << 20);
    return RunImport(nullptr, 0, nullptr, path.c_str(), seconds);
}

// Big meshes in the formats MeshRead.h reads, read in process. False (the
// import library is left to read the file) when the reader declines; for a
// file of a megabyte or more the reason goes to the log. The file is read
// into memory rather than mapped: one cut short while it is read (an
// editor saving it) must not take the viewer down.
const int64_t kSayDeclinedBytes = 1 << 20;
bool gMeshImport::ReadOwn(const char* path)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    {
        bytes.reset(new (std::nothrow) char[(size_t)st.st_size]);
        while (bytes && size < (size_t)st.st_size)
        {
            ssize_t n = pread(fd, bytes.get() + size, (size_t)st.st_size - size, (off_t)size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            size += (size_t)n;
        }
    }
    close(fd);
    if (!bytes || size == 0) return false;
    std::vector<char> stream;
    std::string why;
    bool read = gReadOwnMesh(path, bytes.get(), size, stream, why);
    bytes.reset();
    if (!read)
    {
        // Said where it costs: a big file read the slower way.
        if ((int64_t)size >= kSayDeclinedBytes)
            nqLog(NQ_LOG_PROGRESS, "%s: read by the import library (%s)", path, why.c_str());
        return false;
    }
    m_stream.swap(stream);
    return Decode();
}

bool gMeshImport::ReadMemory(const void* bytes, size_t size, const char* hint)
{
    m_folder.clear();
    double seconds = g_importLimits.seconds > 0 ? g_importLimits.seconds : 30.0 + (double)size / (4 << 20);
    return RunImport(bytes, size, hint ? hint : "", nullptr, seconds);
}

bool gMeshImport::RunImport(const void* bytes, size_t size, const char* hint, const char* path, double seconds)
{
    ChildJob job{bytes, size, hint, path};
    plat::ChildLimits limits;
    limits.seconds = seconds;
    limits.memoryBytes = g_importLimits.memoryBytes > 0 ? g_importLimits.memoryBytes : HalfTheMemory();
    m_stream.clear();
    m_stream.shrink_to_fit();
    Collect collect{&m_stream, limits.memoryBytes, this};
    int detail = 0;
    plat::ChildEnd end = plat::RunChild(
        &ChildImport, &job,
        [](const void* p, size_t n, void* user) {
            Collect& c = *(Collect*)user;
            if (c.stream->size() + n > c.cap) return false;
            try
            {
                c.stream->insert(c.stream->end(), (const char*)p, (const char*)p + n);
            }
            catch (const std::bad_alloc&)
            {
                return false;
            }
            return true;
        },
        [](double s, void* user) {
            gMeshImport* in = ((Collect*)user)->import;
            if (in->m_waiting) in->m_waiting(s, in->m_waitingUser);
        },
        &collect, limits, &detail);
    if (end != plat::CHILD_DONE)
    {
        char text[160];
        m_stream.clear();
        m_error = std::string("the importer ") + plat::ChildEndText(end, detail, limits, text, sizeof(text));
        // The wall-clock limit, or the processor-time backstop behind it.
        if (end == plat::CHILD_TIMEOUT)
            m_error = "the importer did not finish (stopped after " + std::to_string((int)seconds) +
                      (detail == SIGXCPU ? " s and more of processor time)" : " s)");
        m_parts.clear();
        m_triangles = m_lines = m_points = 0;
        return false;
    }
    return Decode();
}

bool gMeshImport::ReadStream(const void* bytes, size_t size)
{
    m_folder.clear();
    m_stream.assign((const char*)bytes, (const char*)bytes + size);
    return Decode();
}

// Every count, length and index is checked here, once: what passes can be
// read without further checks.
bool gMeshImport::Decode()
{
    m_parts.clear();
    m_materials.clear();
    m_images.clear();
    m_triangles = m_lines = m_points = 0;
    auto damaged = [&](const char* what) {
        m_error = std::string("the importer's result is damaged (") + what + ")";
        m_parts.clear();
        m_materials.clear();
        m_images.clear();
        m_triangles = m_lines = m_points = 0;
        return false;
    };
    StreamIn in{m_stream.data(), 0, m_stream.size()};
    uint32_t magic = 0, version = 0;
    if (!in.U32(&magic) || !in.U32(&version) || magic != kMagic || version != kVersion)
        return damaged("no header");
    bool ended = false;
    while (in.at < in.end)
    {
        if (ended) return damaged("bytes after the end");
        uint32_t tag = 0, zero = 0;
        uint64_t bytes = 0;
        if (!in.U32(&tag) || !in.U32(&zero) || !in.U64(&bytes) || bytes > in.end - in.at || bytes % 4)
            return damaged("a record runs past the end");
        StreamIn r{m_stream.data(), in.at, in.at + bytes};
        in.at += bytes;
        switch (tag)
        {
        case TAG_ERROR:
        {
            uint32_t n = 0;
            const char* text;
            if (!r.U32(&n) || !r.Take(n, &text)) return damaged("error");
            m_error.assign(text, n);
            if (m_error.empty()) m_error = "the library gave no reason";
            return false;
        }
        case TAG_IMAGE:
        {
            if (!m_materials.empty() || !m_parts.empty()) return damaged("image out of order");
            uint32_t w = 0, h = 0, hintBytes = 0, pathBytes = 0;
            uint64_t dataBytes = 0;
            const char *hint, *path, *data;
            if (!r.U32(&w) || !r.U32(&h) || !r.U32(&hintBytes) || !r.U32(&pathBytes) || !r.U64(&dataBytes) ||
                !r.Take(hintBytes, &hint) || !r.Take(pathBytes, &path) || !r.Take(dataBytes, &data))
                return damaged("image");
            gImportImage image;
            image.hint.assign(hint, strnlen(hint, hintBytes));
            image.path.assign(path, strnlen(path, pathBytes));
            for (char& c : image.path)
                if (c == '\\') c = '/'; // a path written on another system
            if (!image.path.empty() && image.path[0] != '/') image.path = m_folder + image.path;
            if (w > 0 && h > 0)
            {
                if ((uint64_t)w * h * 4 != dataBytes) return damaged("image size");
                image.width = (int)(w > INT_MAX ? 0 : w);
                image.height = (int)(h > INT_MAX ? 0 : h);
            }
            image.bytes = dataBytes ? (const uint8_t*)data : nullptr;
            image.size = (size_t)dataBytes;
            m_images.push_back(image);
            break;
        }
        case TAG_MATERIAL:
        {
            if (!m_parts.empty()) return damaged("material out of order");
            uint32_t flags = 0, image = 0;
            const char* rgb;
            if (!r.U32(&flags) || !r.Take(4, &rgb) || !r.U32(&image)) return damaged("material");
            int index = (int)image;
            if (index < -1 || index >= (int)m_images.size()) return damaged("material image");
            Material m{(flags & 1) != 0, {(uint8_t)rgb[0], (uint8_t)rgb[1], (uint8_t)rgb[2]}, index};
            m_materials.push_back(m);
            break;
        }
        case TAG_PART:
        {
            Part p;
            uint32_t* fields[] = {&p.material, &p.vertices, &p.flags, &p.triangles, &p.lines, &p.points};
            for (uint32_t* f : fields)
                if (!r.U32(f)) return damaged("part");
            if (p.material != kNone && p.material >= m_materials.size()) return damaged("part material");
            uint64_t v = p.vertices;
            const char *pos, *normal = nullptr, *colour = nullptr, *uv = nullptr, *index;
            uint64_t indices = (uint64_t)p.triangles * 3 + (uint64_t)p.lines * 2 + p.points;
            if (!r.Take(v * 12, &pos) || ((p.flags & PART_NORMALS) && !r.Take(v * 12, &normal)) ||
                ((p.flags & PART_COLOURS) && !r.Take(v * 4, &colour)) || ((p.flags & PART_UV) && !r.Take(v * 8, &uv)) ||
                !r.Take(indices * 4, &index) || r.at != r.end)
                return damaged("part size");
            p.position = (const float*)pos;
            p.normal = (const float*)normal;
            p.colour = (const uint8_t*)colour;
            p.uv = (const float*)uv;
            p.index = (const uint32_t*)index;
            for (uint64_t i = 0; i < indices; i++)
                if (p.index[i] >= p.vertices) return damaged("index");
            m_triangles += p.triangles;
            m_lines += p.lines;
            m_points += p.points;
            m_parts.push_back(p);
            break;
        }
        case TAG_END:
        {
            uint32_t parts = 0;
            if (!r.U32(&parts) || parts != m_parts.size()) return damaged("part count");
            ended = true;
            break;
        }
        default: return damaged("unknown record");
        }
    }
    if (!ended) return damaged("cut short");
    m_error.clear();
    return true;
}

// ---- [SECTION] records from the stream -------------------------------------------

namespace
{
// The file's axes, `up` turned onto Y, then the model's (-x, y, -z).
void ToModel(gUpAxis up, const float* f, float* out)
{
    float x = f[0], y = f[1], z = f[2];
    float t[3];
    switch (up)
    {
    case UP_POS_X: t[0] = -y, t[1] = x, t[2] = z; break;
    case UP_NEG_X: t[0] = y, t[1] = -x, t[2] = z; break;
    case UP_NEG_Y: t[0] = x, t[1] = -y, t[2] = -z; break;
    case UP_POS_Z: t[0] = x, t[1] = z, t[2] = -y; break;
    case UP_NEG_Z: t[0] = x, t[1] = -z, t[2] = y; break;
    default: t[0] = x, t[1] = y, t[2] = z; break;
    }
    out[0] = -t[0];
    out[1] = t[1];
    out[2] = -t[2];
}

float FiniteOrZero(float f)
{
    return std::isfinite(f) ? f : 0.0f;
}

// The corners' normal made from the winding (counter-clockwise seen from
// the front): zero for a triangle of no area.
void FaceNormal(defTriangle& t)
{
    double a[3] = {(double)t.v[1].x - t.v[0].x, (double)t.v[1].y - t.v[0].y, (double)t.v[1].z - t.v[0].z};
    double b[3] = {(double)t.v[2].x - t.v[0].x, (double)t.v[2].y - t.v[0].y, (double)t.v[2].z - t.v[0].z};
    double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    double len = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    bool ok = len > 0 && std::isfinite(len);
    for (defVertex& v : t.v)
    {
        v.nx = ok ? (float)(n[0] / len) : 0.0f;
        v.ny = ok ? (float)(n[1] / len) : 0.0f;
        v.nz = ok ? (float)(n[2] / len) : 0.0f;
    }
}
} // namespace

bool gMeshImport::Vertex(const Part& p, uint32_t i, defVertex& v) const
{
    const Material* m = p.material != kNone ? &m_materials[p.material] : nullptr;
    const uint8_t* plain = m && m->hasColour ? m->rgb : kImportDefaultColor;
    const float* pos = p.position + 3 * (size_t)i;
    ToModel(m_up, pos, &v.x);
    const uint8_t* own = p.colour ? p.colour + 4 * (size_t)i : nullptr;
    memcpy(v.color, own && own[3] ? own : plain, 3);
    v.color[3] = 255;
    memcpy(v.color2, v.color, 3);
    return Finite3(pos);
}

size_t gMeshImport::ForEach(Sink sink, void* user) const
{
    m_skipped = 0;
    if (!sink) return 0;
    size_t given = 0;
    for (const Part& p : m_parts)
    {
        const Material* m = p.material != kNone ? &m_materials[p.material] : nullptr;
        bool textured = p.uv && m && m->image >= 0;
        for (uint32_t k = 0; k < p.triangles; k++)
        {
            defTriangle t;
            memset(&t, 0, sizeof(t));
            gTriangleTexture tex;
            bool finite = true;
            for (int c = 0; c < 3; c++)
            {
                uint32_t i = p.index[3 * (size_t)k + c];
                defVertex& v = t.v[c];
                finite = Vertex(p, i, v) && finite;
                if (p.normal)
                {
                    float n[3];
                    ToModel(m_up, p.normal + 3 * (size_t)i, n);
                    float len = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                    bool ok = Finite3(n) && len > 0 && std::isfinite(len);
                    v.nx = ok ? n[0] / len : 0;
                    v.ny = ok ? n[1] / len : 0;
                    v.nz = ok ? n[2] / len : 0;
                }
                if (textured)
                {
                    tex.uv[c][0] = FiniteOrZero(p.uv[2 * (size_t)i]);
                    tex.uv[c][1] = FiniteOrZero(p.uv[2 * (size_t)i + 1]);
                }
            }
            if (!finite)
            {
                m_skipped++;
                continue;
            }
            if (!p.normal) FaceNormal(t);
            gFinishTriangle(&t);
            tex.image = textured ? m->image : -1;
            tex.plainColour = textured && !p.colour && !m->hasColour;
            sink(t, textured ? &tex : nullptr, user);
            given++;
        }
    }
    return given;
}

size_t gMeshImport::ForEachPointAndLine(VertexSink sink, void* user) const
{
    m_skipped = 0;
    if (!sink) return 0;
    size_t given = 0;
    for (const Part& p : m_parts)
    {
        const uint32_t* ends = p.index + 3 * (size_t)p.triangles;
        uint64_t count = (uint64_t)p.lines * 2 + p.points;
        for (uint64_t k = 0; k < count;)
        {
            defVertex v[2];
            int n = k < (uint64_t)p.lines * 2 ? 2 : 1;
            memset(v, 0, sizeof(v));
            bool finite = Vertex(p, ends[k], v[0]);
            if (n == 2) finite = Vertex(p, ends[k + 1], v[1]) && finite;
            k += n;
            if (!finite)
            {
                m_skipped++;
                continue;
            }
            sink(v, n, user);
            given++;
        }
    }
    return given;
}

// ---- [SECTION] the viewer's model from an imported file ------------------------------

namespace
{
const uint32_t kTextureFlags = NQ_TEX_2D | NQ_TEX_MIPMAP;
const int kCornerSide = 512; // the most of an image kept for the corners' colours

// The extension an image file's bytes call for ("png", "jpg", "bmp",
// "dds"), or null when they do not say (a TGA has no mark of its own).
const char* SniffImage(const uint8_t* b, size_t n)
{
    if (n >= 4 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return "png";
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return "jpg";
    if (n >= 4 && memcmp(b, "DDS ", 4) == 0) return "dds";
    if (n >= 2 && b[0] == 'B' && b[1] == 'M') return "bmp";
    return nullptr;
}

bool EndsWith(const std::string& s, const char* tail)
{
    size_t n = strlen(tail);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// An image of the import as the model shows it, read when a triangle
// first names it.
struct ShownImage
{
    bool tried = false;
    bool shown = false; // read (and made a texture when there is a device)
    int texture = 0;
    nqImage pixels; // for the corners' colours; empty for a DDS
};

// Reads image k of the import: its file (found as every data file is, the
// path resolved against the model's folder), its bytes in the stream, or
// its raw pixels. False, with the reason logged ("File not Found:<path>",
// the image reader's words, the device's limit), when it cannot be shown;
// the triangles then keep their plain colour.
// An image path written on another machine ("Q:/models/earth.jpg",
// "HQ:models/earth.jpg", "C:\\models\\earth.jpg") names nothing here, and
// models are often moved without their folders: the file's own name is
// looked for beside the model, then in the folders below it (breadth first,
// a bounded number of them). False, with nothing logged, when none has it.
bool FindImageFile(const std::string& path, const std::string& folder, std::string& found)
{
    if (nqFindFile(path.c_str(), found)) return true;
    size_t cut = path.find_last_of("/:");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.empty()) return false;
    std::vector<std::string> folders{folder};
    const size_t kMaxFolders = 256;
    for (size_t k = 0; k < folders.size(); k++)
    {
        if (nqFindFile((folders[k] + name).c_str(), found)) return true;
        std::string parent = folders[k]; // a copy: the list grows below
        struct Below
        {
            std::vector<std::string>* folders;
            const std::string* parent;
        } below{&folders, &parent};
        plat::ListDirectory(
            parent.empty() ? "." : parent.c_str(),
            [](const plat::DirEntry& e, void* user) {
                Below& b = *(Below*)user;
                if (!e.isDirectory || e.name[0] == '.') return true;
                if (b.folders->size() >= kMaxFolders) return false;
                b.folders->push_back(*b.parent + e.name + "/");
                return true;
            },
            &below);
    }
    return false;
}

bool ShowImage(const gImportImage& image, int k, const char* model, const std::string& folder, nqTexture& textures,
               ShownImage& out, int& missing)
{
    std::string label = image.path;
    if (label.empty()) label = std::string(model) + "[" + std::to_string(k) + "]";
    if (image.width > 0 && image.height > 0)
    {
        // Raw pixels: blue, green, red, alpha, as the engine keeps them.
        if (!out.pixels.Create(image.width, image.height, 4))
        {
            nqLog(NQ_LOG_ERROR, "%s: an image of %d x %d cannot be held", label.c_str(), image.width, image.height);
            return false;
        }
        memcpy(out.pixels.m_pixels, image.bytes, (size_t)out.pixels.m_size);
    }
    else
    {
        std::unique_ptr<nqFile> file;
        const uint8_t* bytes = image.bytes;
        size_t size = image.size;
        if (!image.path.empty())
        {
            std::string found;
            if (!FindImageFile(image.path, folder, found))
            {
                // Said where the user looks, not only in the log: the model
                // shows without the picture it was made with.
                // The name as the model writes it, without the model's folder.
                const char* written = image.path.c_str();
                if (!folder.empty() && image.path.compare(0, folder.size(), folder) == 0) written += folder.size();
                nqLog(NQ_LOG_ERROR, "File not Found:%s", image.path.c_str());
                fprintf(stderr, "vantor-hw1: %s: texture not found: %s\n", model, written);
                missing++;
                return false;
            }
            file.reset(nqOpenFile(found.c_str(), "rb")); // a miss is logged by the lookup
            if (!file) return false;
            bytes = (const uint8_t*)file->m_data;
            size = file->m_size > 0 ? (size_t)file->m_size : 0;
        }
        // The readers go by the name's extension: the bytes' own mark
        // first (a "photo.jpeg" is read as "photo.jpeg.jpg"), then the
        // file's extension or the model's hint.
        const char* kind = SniffImage(bytes, size);
        if (!kind && image.path.empty() && !image.hint.empty()) kind = image.hint.c_str();
        if (kind && !EndsWith(label, (std::string(".") + kind).c_str())) label += std::string(".") + kind;
        if (!textures.SideAllowed(label.c_str(), bytes, size)) return false;
        if (EndsWith(label, ".dds"))
        {
            out.texture = textures.AddImageFile(label.c_str(), bytes, size, kTextureFlags);
            out.shown = out.texture > 0;
            return out.shown;
        }
        if (!out.pixels.Load(bytes, label.c_str(), size)) return false;
    }
    if (g_device)
    {
        out.texture = textures.AddImage(label.c_str(), out.pixels, kTextureFlags);
        if (!out.texture) return false; // refused by the device, logged
    }
    // The corners need only a glimpse of a large image: a model of many
    // big textures does not hold them all while it loads.
    if (out.pixels.m_width > kCornerSide || out.pixels.m_height > kCornerSide)
    {
        int w = out.pixels.m_width > kCornerSide ? kCornerSide : out.pixels.m_width;
        int h = out.pixels.m_height > kCornerSide ? kCornerSide : out.pixels.m_height;
        nqImage small;
        if (small.Create(w, h, out.pixels.m_bpp))
        {
            const int bpp = out.pixels.m_bpp;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    memcpy(small.m_pixels + ((size_t)y * w + x) * bpp,
                           out.pixels.m_pixels + (((size_t)y * out.pixels.m_height / h) * out.pixels.m_width +
                                                  (size_t)x * out.pixels.m_width / w) * bpp,
                           (size_t)bpp);
            out.pixels = small;
        }
    }
    return true;
}

// The texel a corner maps (the image repeating both ways), times `tint`.
void Texel(const nqImage& image, float u, float v, const uint8_t* tint, uint8_t* rgb)
{
    if (!image.m_pixels) return;
    float fu = u - floorf(u), fv = v - floorf(v);
    // Finite coordinates near the float limit may arrive here as infinite
    // (nudged towards the triangle's middle), and then as NaN: the image's
    // first texel, never a NaN made an int.
    if (!std::isfinite(fu)) fu = 0;
    if (!std::isfinite(fv)) fv = 0;
    int x = (int)(fu * (float)image.m_width), y = (int)(fv * (float)image.m_height);
    x = x < 0 ? 0 : x >= image.m_width ? image.m_width - 1 : x;
    y = y < 0 ? 0 : y >= image.m_height ? image.m_height - 1 : y;
    const uint8_t* p = image.m_pixels + ((size_t)y * (size_t)image.m_width + (size_t)x) * (size_t)image.m_bpp;
    uint8_t r = p[0], g = p[0], b = p[0];
    if (image.m_bpp >= 3) b = p[0], g = p[1], r = p[2];
    rgb[0] = (uint8_t)((r * tint[0] + 127) / 255);
    rgb[1] = (uint8_t)((g * tint[1] + 127) / 255);
    rgb[2] = (uint8_t)((b * tint[2] + 127) / 255);
}

// How far a corner's texel is looked up towards its triangle's middle (a
// share of the way there, `du`, `dv` in texture coordinates): 4 texels,
// at most a quarter of the way and at least a thousandth.
float CornerInset(const nqImage& image, float du, float dv)
{
    float texels = std::max(fabsf(du) * (float)image.m_width, fabsf(dv) * (float)image.m_height);
    if (!(texels > 0) || !std::isfinite(texels)) return 1e-3f;
    return std::min(0.25f, std::max(1e-3f, 4.0f / texels));
}

// Triangles as the import gives them, gathered in groups: those without a
// texture shown, then one group per image.
struct Group
{
    defTriangle* first = nullptr;
    defTriangle* last = nullptr;
    int count = 0;
    std::vector<gTexCorner> corners;
};

struct Fill
{
    gMesh* mesh;
    const gMeshImport* in;
    const char* name;
    std::vector<ShownImage>* images;
    std::vector<Group>* groups;
    nqTexture* textures;
    int count;
    uint32_t lastShown;
};

void ShowWaiting(double seconds, void* name)
{
    nqShowMessage("Importing %s: %d s", (const char*)name, (int)seconds);
}
} // namespace

std::string gImportFormat(const char* name)
{
    const char* dot = name ? strrchr(name, '.') : nullptr;
    if (!dot || strchr(dot, '/')) return "";
    Assimp::Importer importer;
    size_t index = importer.GetImporterIndex(dot);
    const aiImporterDesc* desc = index == (size_t)-1 ? nullptr : importer.GetImporterInfo(index);
    std::string format = desc && desc->mName ? desc->mName : "";
    // "Wavefront Object Importer": the format is what is left.
    const std::string suffix = " Importer";
    if (format.size() > suffix.size() && format.compare(format.size() - suffix.size(), suffix.size(), suffix) == 0)
        format.resize(format.size() - suffix.size());
    return format;
}

std::string gImportFailure(const std::string& reason, const char* name)
{
    // The child's own end (did not finish, crashed, ran out of memory, a
    // damaged result) is said as it is.
    if (reason.compare(0, 13, "the importer ") == 0) return reason;
    std::string format = gImportFormat(name);
    if (reason.find("No suitable reader found") != std::string::npos)
        return format.empty() ? "not a format that can be read (the import library has no reader for it)"
                              : "not a format that can be read (the import library's " + format +
                                    " reader does not take it)";
    std::string why = reason;
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ' || why.back() == '.'))
        why.pop_back();
    return (format.empty() ? std::string("the import library cannot read it")
                           : "a " + format + " file the import library cannot read") +
           (why.empty() ? std::string() : ": " + why);
}

bool gMesh::Import(const char* name)
{
    uint64_t t0 = plat::QueryCounter();
    gMeshImport in;
    in.m_up = m_up;
    in.m_waiting = &ShowWaiting;
    in.m_waitingUser = (void*)name;
    if (!in.Read(name))
    {
        // A miss was logged with the lookup's words; every other reason here.
        if (in.m_error.compare(0, 15, "File not Found:") == 0)
        {
            m_error = gOpenFailure(name);
            return false;
        }
        m_errorText = gImportFailure(in.m_error, name);
        m_error = m_errorText.c_str();
        nqLog(NQ_LOG_ERROR, "cannot load %s: %s", name, m_error);
        if (m_errorText != in.m_error) nqLog(NQ_LOG_ERROR, "the import library said: %s", in.m_error.c_str());
        return false;
    }
    if (!TakeImport(in, name)) return false;
    m_loadMs = (double)(plat::QueryCounter() - t0) * 1000.0 / (double)plat::QueryFrequency();
    return true;
}

bool gMesh::TakeImport(const gMeshImport& in, const char* name)
{
    if (!name) name = "";
    if (in.Triangles() + in.Lines() + in.Points() == 0)
    {
        // The library read it: which reader did says what kind of file it took it for.
        std::string format = gImportFormat(name);
        m_errorText = "no triangles, lines or points in the file";
        if (!format.empty()) m_errorText += " (read as " + format + ")";
        m_error = m_errorText.c_str();
        nqLog(NQ_LOG_ERROR, "cannot load %s: %s", name, m_error);
        return false;
    }
    if (in.Triangles() > kMaxTriangles)
    {
        nqLog(NQ_LOG_ERROR, "cannot load %s: %zu triangles is more than a model can hold", name, in.Triangles());
        m_error = "more triangles than a model can hold";
        return false;
    }
    // Points and lines first: all or nothing, before the model is touched.
    std::vector<defVertex> lineEnds, points;
    try
    {
        lineEnds.reserve(in.Lines() * 2);
        points.reserve(in.Points());
    }
    catch (const std::bad_alloc&)
    {
        nqLog(NQ_LOG_ERROR, "cannot load %s: out of memory for %zu lines and %zu points", name, in.Lines(),
              in.Points());
        m_error = "out of memory";
        return false;
    }
    struct PointsAndLines
    {
        std::vector<defVertex>* ends;
        std::vector<defVertex>* points;
    } pl{&lineEnds, &points};
    in.ForEachPointAndLine(
        [](const defVertex* v, int count, void* user) {
            PointsAndLines& p = *(PointsAndLines*)user;
            if (count == 2)
                p.ends->insert(p.ends->end(), v, v + 2);
            else
                p.points->push_back(v[0]);
        },
        &pl);
    size_t skippedEnds = in.m_skipped;

    ClearLevels();
    DropTextures();
    m_textureSet.reset(new nqTexture);
    m_textureSet->m_maxSide = nqTexture::kModelImageMaxSide;
    m_textureSet->m_use = "model textures";
    m_world.SetIdentity();
    m_min = {kBig, kBig, kBig};
    m_max = {-kBig, -kBig, -kBig};
    std::vector<ShownImage> images(in.Images().size());
    std::vector<Group> groups(in.Images().size() + 1);
    Fill fill{this, &in, name, &images, &groups, m_textureSet.get(), 0, plat::TickCount()};
    in.ForEach(
        [](const defTriangle& t, const gTriangleTexture* tex, void* user) {
            Fill& f = *(Fill*)user;
            gMesh& m = *f.mesh;
            ShownImage* image = nullptr;
            if (tex)
            {
                ShownImage& s = (*f.images)[(size_t)tex->image];
                if (!s.tried)
                {
                    s.tried = true;
                    s.shown = ShowImage(f.in->Images()[(size_t)tex->image], tex->image, f.name, f.in->Folder(),
                                        *f.textures, s, m.m_missingImages);
                    if (!s.shown) s.pixels.Free();
                }
                if (s.shown) image = &s;
            }
            Group& g = (*f.groups)[image ? (size_t)tex->image + 1 : 0];
            defTriangle* r = m.NewTriangle();
            *r = t;
            r->next = nullptr;
            if (g.last)
                g.last->next = r;
            else
                g.first = r;
            g.last = r;
            g.count++;
            // A corner's texel is the one its triangle covers there: looked
            // up a few texels towards the triangle's middle, so that a
            // corner on the image's edge (u = 1) does not take the texel
            // the image repeats to, and a thin frame drawn round the image
            // does not colour a whole face (a box whose faces each show
            // the framed image would be all frame).
            float mid[2] = {0, 0};
            if (image)
                for (int c = 0; c < 3; c++)
                    for (int a = 0; a < 2; a++)
                        mid[a] += tex->uv[c][a] / 3.0f;
            if (image)
                for (int c = 0; c < 3; c++)
                {
                    // The texture times the file's colour; a model that
                    // names none shows the texture as it is.
                    gTexCorner k;
                    k.u = tex->uv[c][0];
                    k.v = 1.0f - tex->uv[c][1]; // the import's v runs up the image
                    static const uint8_t kWhite[4] = {255, 255, 255, 255};
                    memcpy(k.tint, tex->plainColour ? kWhite : r->v[c].color, 4);
                    k.tint[3] = 255;
                    g.corners.push_back(k);
                    const float in = CornerInset(image->pixels, mid[0] - tex->uv[c][0], mid[1] - tex->uv[c][1]);
                    Texel(image->pixels, k.u + (mid[0] - tex->uv[c][0]) * in,
                          1.0f - (tex->uv[c][1] + (mid[1] - tex->uv[c][1]) * in), k.tint, r->v[c].color);
                    memcpy(r->v[c].color2, r->v[c].color, 3);
                }
            for (const defVertex& v : r->v)
            {
                m.m_min = Min(m.m_min, NQVEC3{v.x, v.y, v.z});
                m.m_max = Max(m.m_max, NQVEC3{v.x, v.y, v.z});
            }
            f.count++;
            uint32_t now = plat::TickCount();
            if (now - f.lastShown >= kProgressMs)
            {
                nqShowMessage("Loading %d Triangles", f.count);
                f.lastShown = now;
            }
        },
        &fill);
    // The chain: the groups one after the other, runs and corners with them.
    defTriangle* last = nullptr;
    for (size_t k = 0; k < groups.size(); k++)
    {
        Group& g = groups[k];
        if (g.count == 0) continue;
        if (last)
            last->next = g.first;
        else
            m_first = g.first;
        last = g.last;
        // Without a device an image read still colours the corners, but
        // its run draws as a plain one.
        int texture = k == 0 ? 0 : images[k - 1].texture;
        m_runs.push_back({texture, g.count});
        if (texture && m_texCorners.empty())
            m_texCorners.swap(g.corners);
        else if (texture)
            m_texCorners.insert(m_texCorners.end(), g.corners.begin(), g.corners.end());
        std::vector<gTexCorner>().swap(g.corners);
    }
    if (m_texCorners.empty()) m_runs.clear(); // nothing textured: one plain run
    m_triangles = fill.count;
    if (in.m_skipped)
        nqLog(NQ_LOG_ERROR, "%s: %zu triangles with non-finite corners left out", name, in.m_skipped);
    if (skippedEnds)
        nqLog(NQ_LOG_ERROR, "%s: %zu points or lines with non-finite ends left out", name, skippedEnds);
    m_lineEnds.swap(lineEnds);
    m_points.swap(points);
    for (const std::vector<defVertex>* list : {&m_lineEnds, &m_points})
        for (const defVertex& v : *list)
        {
            m_min = Min(m_min, NQVEC3{v.x, v.y, v.z});
            m_max = Max(m_max, NQVEC3{v.x, v.y, v.z});
        }

    PlaceOnGround();
    nqShowMessage("Loading %d Triangles", m_triangles);
    BuildBuffer();
    m_error = nullptr;
    return true;
}
