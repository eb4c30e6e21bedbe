// Import of common mesh formats through the Open Asset Import Library.
//
// The library hands back a scene: a node tree whose nodes carry transforms
// and refer to meshes. Every mesh reached from the root is emitted once per
// reference with the node's accumulated transform applied. The library's
// axes are right-handed with Y up; the model's are the .TRI loader's, in
// which a file's (x, y, z) with Y up becomes (-x, y, -z): the same turn the
// .TRI mapping gives a Z-up file, so both kinds of model stand upright on
// the grid facing the same way.
#include "app/ModelImport.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

const uint8_t kImportDefaultColor[3] = {110, 180, 255}; // the teapot's body

namespace
{
const unsigned kSteps = aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_GenNormals |
                        aiProcess_ValidateDataStructure;
const float kBig = 3.4028235e38f;
const uint32_t kProgressMs = 33;
// Beyond this the corner count no longer fits the mesh buffer's int sizes.
const size_t kMaxTriangles = (size_t)INT_MAX / 3;

uint8_t ColorByte(float c)
{
    if (!(c > 0)) return 0; // NaN too
    if (c >= 1) return 255;
    return (uint8_t)lroundf(c * 255.0f);
}

bool Finite(const aiVector3D& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A material that names no colour of its own: the library gives every file
// without materials a grey one of its own, unnamed or by its default name.
bool DefaultMaterial(const aiMaterial* m)
{
    aiString name;
    if (!m || m->Get(AI_MATKEY_NAME, name) != AI_SUCCESS) return true;
    return name.length == 0 || strcmp(name.C_Str(), AI_DEFAULT_MATERIAL_NAME) == 0;
}

void MaterialColor(const aiScene* scene, const aiMesh* mesh, uint8_t rgb[3])
{
    memcpy(rgb, kImportDefaultColor, 3);
    if (mesh->mMaterialIndex >= scene->mNumMaterials) return;
    const aiMaterial* m = scene->mMaterials[mesh->mMaterialIndex];
    aiColor4D d;
    if (DefaultMaterial(m) || m->Get(AI_MATKEY_COLOR_DIFFUSE, d) != AI_SUCCESS) return;
    rgb[0] = ColorByte(d.r);
    rgb[1] = ColorByte(d.g);
    rgb[2] = ColorByte(d.b);
}

struct Walk
{
    const aiScene* scene;
    gMeshImport::Sink sink;
    void* user;
    size_t given = 0, skipped = 0;
    int depth = 0;

    void Mesh(const aiMesh* mesh, const aiMatrix4x4& m)
    {
        if (!mesh || !mesh->mVertices || !mesh->mFaces) return;
        aiMatrix3x3 nm = aiMatrix3x3(m);
        nm.Inverse().Transpose(); // normals take the inverse transpose
        uint8_t material[3];
        MaterialColor(scene, mesh, material);
        const aiColor4D* colors = mesh->mColors[0];
        for (unsigned f = 0; f < mesh->mNumFaces; f++)
        {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3 || !face.mIndices) continue; // points and lines
            defTriangle t;
            memset(&t, 0, sizeof(t));
            bool finite = true, inRange = true;
            for (int c = 0; c < 3; c++)
            {
                unsigned i = face.mIndices[c];
                if (i >= mesh->mNumVertices)
                {
                    inRange = false;
                    break;
                }
                aiVector3D p = m * mesh->mVertices[i];
                finite = finite && Finite(p);
                aiVector3D n(0, 0, 0);
                if (mesh->mNormals)
                {
                    n = nm * mesh->mNormals[i];
                    float len = n.Length();
                    n = (Finite(n) && len > 0) ? n / len : aiVector3D(0, 0, 0);
                }
                defVertex& v = t.v[c];
                v.x = -p.x;
                v.y = p.y;
                v.z = -p.z;
                v.nx = -n.x;
                v.ny = n.y;
                v.nz = -n.z;
                if (colors)
                {
                    v.color[0] = ColorByte(colors[i].r);
                    v.color[1] = ColorByte(colors[i].g);
                    v.color[2] = ColorByte(colors[i].b);
                }
                else
                    memcpy(v.color, material, 3);
                v.color[3] = 255;
                memcpy(v.color2, v.color, 3);
            }
            if (!inRange) continue;
            if (!finite)
            {
                skipped++;
                continue;
            }
            float s[3] = {t.v[0].nx + t.v[1].nx + t.v[2].nx, t.v[0].ny + t.v[1].ny + t.v[2].ny,
                          t.v[0].nz + t.v[1].nz + t.v[2].nz};
            float len = sqrtf(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
            for (int k = 0; k < 3; k++)
                t.normal[k] = len > 0 ? s[k] / len : s[k];
            sink(t, user);
            given++;
        }
    }

    void Node(const aiNode* node, const aiMatrix4x4& parent)
    {
        // The library refuses cyclic trees; the depth bound keeps a deep
        // one from exhausting the stack all the same.
        if (!node || depth > 256) return;
        aiMatrix4x4 m = parent * node->mTransformation;
        for (unsigned k = 0; k < node->mNumMeshes; k++)
            if (node->mMeshes[k] < scene->mNumMeshes) Mesh(scene->mMeshes[node->mMeshes[k]], m);
        depth++;
        for (unsigned k = 0; k < node->mNumChildren; k++)
            Node(node->mChildren[k], m);
        depth--;
    }
};

} // namespace

struct gMeshImport::Impl
{
    Assimp::Importer importer;
    const aiScene* scene = nullptr;
};

bool gIsTriName(const char* name)
{
    size_t n = name ? strlen(name) : 0;
    return n >= 4 && strcasecmp(name + n - 4, ".tri") == 0;
}

gMeshImport::gMeshImport() : m_impl(new Impl) {}

gMeshImport::~gMeshImport()
{
    delete m_impl;
}

bool gMeshImport::Read(const char* name)
{
    // Found the way every data file is found; the hook logs a miss.
    nqFile* file = nqOpenFile(name);
    m_found = file != nullptr;
    if (!file)
    {
        m_error = std::string("File not Found:") + (name ? name : "");
        return false;
    }
    std::string path = file->m_path[0] ? file->m_path : name;
    delete file;
    m_impl->scene = m_impl->importer.ReadFile(path, kSteps);
    return Finish(m_impl->scene != nullptr);
}

bool gMeshImport::ReadMemory(const void* bytes, size_t size, const char* hint)
{
    m_impl->scene = m_impl->importer.ReadFileFromMemory(bytes, size, kSteps, hint ? hint : "");
    return Finish(m_impl->scene != nullptr);
}

bool gMeshImport::Finish(bool ok)
{
    m_triangles = 0;
    m_pointsAndLines = 0;
    if (!ok)
    {
        m_error = m_impl->importer.GetErrorString();
        return false;
    }
    const aiScene* s = m_impl->scene;
    for (unsigned i = 0; i < s->mNumMeshes; i++)
        if (const aiMesh* mesh = s->mMeshes[i])
            for (unsigned f = 0; f < mesh->mNumFaces; f++)
            {
                m_triangles += mesh->mFaces[f].mNumIndices == 3;
                m_pointsAndLines += mesh->mFaces[f].mNumIndices < 3;
            }
    m_error.clear();
    return true;
}

size_t gMeshImport::ForEach(Sink sink, void* user) const
{
    const aiScene* s = m_impl->scene;
    if (!s || !sink) return 0;
    Walk walk{s, sink, user};
    walk.Node(s->mRootNode, aiMatrix4x4());
    const_cast<gMeshImport*>(this)->m_skipped = walk.skipped;
    return walk.given;
}

// ---- the viewer's model from an imported file ----------------------------------

namespace
{
struct Fill
{
    gMesh* mesh;
    defTriangle* last;
    int count;
    uint32_t lastShown;
};
} // namespace

bool gMesh::Import(const char* name)
{
    uint64_t t0 = plat::QueryCounter();
    gMeshImport in;
    if (!in.Read(name))
    {
        // A miss was logged by the file hook; the library's reasons are ours to log.
        if (!in.m_found)
        {
            m_error = gOpenFailure(name);
            return false;
        }
        nqLog(NQ_LOG_ERROR, "%s: %s", name, in.m_error.c_str());
        m_error = "not a format that can be read";
        return false;
    }
    if (in.Triangles() == 0)
    {
        m_error = in.PointsAndLines() > 0 ? "no triangles: the file holds only points or lines"
                                          : "no triangles in the file";
        nqLog(NQ_LOG_ERROR, "%s: %s", name, m_error);
        return false;
    }
    if (in.Triangles() > kMaxTriangles)
    {
        nqLog(NQ_LOG_ERROR, "%s: %zu triangles is more than a model can hold", name, in.Triangles());
        m_error = "more triangles than a model can hold";
        return false;
    }

    ClearLevels();
    m_world.SetIdentity();
    m_min = {kBig, kBig, kBig};
    m_max = {-kBig, -kBig, -kBig};
    Fill fill{this, nullptr, 0, plat::TickCount()};
    in.ForEach(
        [](const defTriangle& t, void* user) {
            Fill& f = *(Fill*)user;
            gMesh& m = *f.mesh;
            defTriangle* r = m.NewTriangle();
            *r = t;
            if (f.last)
                f.last->next = r;
            else
                m.m_first = r;
            f.last = r;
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
    m_triangles = fill.count;
    if (in.m_skipped)
        nqLog(NQ_LOG_ERROR, "%s: %zu triangles with non-finite corners left out", name, in.m_skipped);

    PlaceOnGround();
    nqShowMessage("Loading %d Triangles", m_triangles);
    BuildBuffer();
    m_loadMs = (double)(plat::QueryCounter() - t0) * 1000.0 / (double)plat::QueryFrequency();
    m_error = nullptr;
    return true;
}
