// .TRI loading: triangles, colours, the file's axis convention, face
// normals, bounds and centring on the ground plane, then the mesh buffers.
//
// Grammar (lines as the engine's reader splits them; comments and blank
// lines skip):
//   Triangle [ignored words]
//   <r> <g> <b> <r2> <g2> <b2>           colour and second colour (integers)
//   <f1> <f2> <f3> <f4> <f5> <f6>        corner 0: position, normal
//   ... corners 1 and 2 likewise; later lines up to the next Triangle are ignored
// Missing values read as 0. The file's axes map to the model's as
// (-f1, f3, f2), and the same for normals. The text is read in place
// (TriParse.cpp); a large file is split at "Triangle" lines and its parts
// read side by side, their records joined in file order.
#include "app/model/Model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/model/ModelImport.h"
#include "app/model/PointsLines.h"
#include "app/model/TriParse.h"
#include "engine/app/IFace.h"
#include "engine/core/File.h"
#include "engine/core/Log.h"
#include "engine/core/Reader.h"
#include "engine/platform/Platform.h"
#include "engine/render/GLRDev.h"
#include "engine/render/GLRecordMesh.h"
#include "engine/render/RDevBase.h"

namespace
{
const int kFirstBlock = 256; // triangle records in the first array, doubling up to
const int kBlock = (int)(plat::kLargePage / sizeof(defTriangle)); // a large page's worth: small models stay small
const uint32_t kProgressMs = 33;       // progress text at most ~30 times a second
const float kBig = 3.4028235e38f;
const size_t kSlice = 4 << 20;         // bytes of text in memory read between progress checks
const size_t kMinPart = 4 << 20;       // smaller texts are read by one thread
const int kMaxParts = 8;

const int64_t kFileSlice = 256 << 10; // bytes of a file read at a time (stays in cache)
const int64_t kWindow = 64 << 10;     // bytes searched for a "Triangle" line at a split point
const int kLentRun = 64;              // fewest records a run lent to the device holds on average

} // namespace

// Where a load's text comes from: bytes in memory, read in place, or an open
// file read a slice at a time into a buffer of each part's own, so that a
// file cut short under the load reads short (and fails the load) instead of
// faulting as a mapping of it would.
class gTextSource
{
  public:
    virtual ~gTextSource() = default;
    // Where a part may begin on its own: the first "Triangle" line after the
    // line holding `from`; `size` when none is found.
    virtual int64_t NextTriangleLine(int64_t from) = 0;
    // Reads [begin, end), which begins at a line start, in slices that end
    // at line feeds; `between` runs after each. False when the bytes could
    // not all be read.
    virtual bool Read(gTriParser& parser, int64_t begin, int64_t end, bool last, const std::function<void()>& between) = 0;
};

namespace
{
class MemorySource : public gTextSource
{
  public:
    MemorySource(const char* text, int64_t size) : m_text(text), m_end(text + size) {}
    int64_t NextTriangleLine(int64_t from) override { return gNextTriangleLine(m_text + from, m_end) - m_text; }
    bool Read(gTriParser& parser, int64_t begin, int64_t end, bool last, const std::function<void()>& between) override
    {
        const char* p = m_text + begin;
        const char* stop = m_text + end;
        while (p < stop)
        {
            const char* to = stop;
            if ((size_t)(stop - p) > kSlice)
            {
                const char* lf = (const char*)memchr(p + kSlice, '\n', (size_t)(stop - p - kSlice));
                if (lf) to = lf + 1;
            }
            parser.Read(p, to, last && to == stop);
            p = to;
            between();
        }
        return true;
    }

  private:
    const char* m_text;
    const char* m_end;
};

class FileSource : public gTextSource
{
  public:
    FileSource(nqFileView& view, int64_t slice) : m_view(view), m_slice(slice > 0 ? slice : kFileSlice) {}
    int64_t NextTriangleLine(int64_t from) override
    {
        std::vector<char> window((size_t)std::min(kWindow, m_view.m_size - from));
        int64_t got = m_view.Read(from, window.data(), (int64_t)window.size());
        if (got != (int64_t)window.size()) return m_view.m_size; // read again, and failed, by the part
        const char* at = gNextTriangleLine(window.data(), window.data() + got);
        return at < window.data() + got ? from + (at - window.data()) : m_view.m_size;
    }
    bool Read(gTriParser& parser, int64_t begin, int64_t end, bool last, const std::function<void()>& between) override
    {
        // The buffer holds the unread end of the last slice (a line cut by
        // it) before the next; it grows for a line longer than itself.
        std::vector<char> buffer((size_t)std::min(m_slice, end - begin));
        size_t held = 0;
        for (int64_t at = begin; at < end;)
        {
            if (held == buffer.size()) buffer.resize(buffer.size() * 2);
            int64_t want = std::min((int64_t)(buffer.size() - held), end - at);
            if (m_view.Read(at, buffer.data() + held, want) != want) return false;
            at += want;
            held += (size_t)want;
            const char* stop = buffer.data() + held;
            if (at < end)
            {
                const char* lf = (const char*)memrchr(buffer.data(), '\n', held);
                if (!lf) continue;
                stop = lf + 1;
            }
            parser.Read(buffer.data(), stop, last && at == end);
            held -= (size_t)(stop - buffer.data());
            memmove(buffer.data(), stop, held);
            between();
        }
        return true;
    }

  private:
    nqFileView& m_view;
    int64_t m_slice;
};
} // namespace

void gFinishTriangle(defTriangle* t)
{
    float s[3] = {t->v[0].nx + t->v[1].nx + t->v[2].nx, t->v[0].ny + t->v[1].ny + t->v[2].ny,
                  t->v[0].nz + t->v[1].nz + t->v[2].nz};
    float len = sqrtf(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (int i = 0; i < 3; i++)
        t->normal[i] = len > 0 ? s[i] / len : s[i];
}

// ---- records ----------------------------------------------------------------

defTriangle* gTriangleBlocks::Next()
{
    if (m_blocks.Num() == 0 || m_used == m_size)
    {
        m_size = m_size == 0 ? kFirstBlock : std::min(m_size * 2, kBlock);
        defTriangle* block = m_size == kBlock ? (defTriangle*)plat::AllocLarge((size_t)kBlock * sizeof(defTriangle))
                                              : new defTriangle[m_size];
        if (!block) throw std::bad_alloc();
        m_blocks.Add(block);
        m_sizes.Add(m_size);
        m_used = 0;
    }
    return &m_blocks[m_blocks.Num() - 1][m_used++];
}

defTriangle* gTriangleBlocks::New()
{
    defTriangle* t = Next();
    memset(t, 0, sizeof(*t));
    return t;
}

defTriangle* gTriangleBlocks::Add(const defTriangle& from)
{
    defTriangle* t = Next();
    memcpy(t, &from, sizeof(*t));
    return t;
}

void gTriangleBlocks::Free()
{
    for (int i = m_blocks.Num() - 1; i >= 0; i--)
        if (m_sizes[i] == kBlock)
            plat::FreeLarge(m_blocks[i]);
        else
            delete[] m_blocks[i];
    m_blocks.Free();
    m_sizes.Free();
    m_size = 0;
    m_used = 0;
}

void gTriangleBlocks::Take(gTriangleBlocks& other)
{
    for (int i = 0; i < other.m_blocks.Num(); i++)
    {
        m_blocks.Add(other.m_blocks[i]);
        m_sizes.Add(other.m_sizes[i]);
    }
    m_used = m_size; // full: the next New starts a fresh array
    other.m_blocks.Free();
    other.m_sizes.Free();
    other.m_size = other.m_used = 0;
}

// ---- the model ----------------------------------------------------------------

gMesh::~gMesh()
{
    gMesh::ClearLevels();
    m_parts.DeleteAll();
    m_pointLineBuffers.DeleteAll();
}

void gMesh::DropTextures()
{
    m_runs = std::vector<gTextureRun>();
    m_texCorners = std::vector<gTexCorner>();
    m_textureSet.reset();
    m_missingImages = 0;
}

void gMesh::ClearLevels()
{
    // A buffer drawn from the records lets go of them first.
    for (nqMeshBase* level : m_levels)
        if (GLRecordMesh* lent = dynamic_cast<GLRecordMesh*>(level))
            if (lent->Lent()) lent->Release();
    m_records.Free();
    m_first = nullptr;
}

void gMesh::Draw()
{
    // Each buffer is drawn as the first is, through the shader when one is
    // set; a textured one with its texture on unit 0, through the textured
    // shader when there is one.
    nqMeshBase* first = m_current;
    nqShader* shader = m_shader;
    bool atLevel0 = m_levels.Num() == 0 || m_current == m_levels[0];
    for (int i = 0; i <= (atLevel0 ? m_parts.Num() : 0); i++)
    {
        int texture = i < (int)m_bufferTexture.size() ? m_bufferTexture[(size_t)i] : 0;
        if (i > 0) m_current = m_parts[i - 1];
        if (texture && shader && m_texturedShader) m_shader = m_texturedShader;
        if (texture && g_device) g_device->SetTexture(texture, 0);
        m_texture = shader ? 0 : texture;
        nqMesh::Draw();
        m_shader = shader;
        m_texture = 0;
        if (texture && g_device) g_device->SetTexture(0, 0);
    }
    m_current = first;
    // Points and lines in their own colours, without the triangles' shader.
    gDrawPointLineBuffers(m_pointLineBuffers);
}

const char* gOpenFailure(const char* name)
{
    // The name as given, then in each search folder, as the lookup tries them.
    std::vector<std::string> tries{name ? name : ""};
    const nqPath& paths = g_iface.m_paths;
    for (int i = 0; i < paths.Count() && name && name[0] != '/'; i++)
        tries.push_back(std::string(paths.Directory(i)) + name);
    for (const std::string& path : tries)
    {
        struct stat st;
        if (path.empty() || stat(path.c_str(), &st) != 0) continue;
        if (!S_ISREG(st.st_mode)) return "not a file";
        if (access(path.c_str(), R_OK) != 0) return "permission denied";
    }
    return "file not found";
}

bool gMesh::Load(const char* name)
{
    m_world.SetIdentity();
    m_min = {kBig, kBig, kBig};
    m_max = {-kBig, -kBig, -kBig};
    return Reload(name);
}

bool gMesh::Reload(const char* name)
{
    if (!gIsTriFile(name)) return Import(name); // replaces the model only once the file has read
    nqFileView view;
    if (!view.Open(name)) // logged by the lookup; the model stays
    {
        m_error = gOpenFailure(name);
        return false;
    }
    // A file that ends inside its last triangle was cut or is still being
    // written: refused whole, at start-up as under --watch, rather than
    // read with that triangle's corners missing.
    std::vector<char> tail((size_t)std::min<int64_t>(view.m_size, (int64_t)kTriTailBytes));
    int64_t from = view.m_size - (int64_t)tail.size();
    int64_t got = view.Read(from, tail.data(), (int64_t)tail.size());
    if (got >= 0 && !gTriLastTriangleComplete(tail.data(), (size_t)got, from == 0))
    {
        nqLog(NQ_LOG_ERROR,
              "%s ends inside its last triangle (cut, or still being written): not read", name);
        m_error = "the file ends inside its last triangle";
        return false;
    }
    if (view.m_data) return LoadText(view.m_data, (size_t)view.m_size, true);
    FileSource source(view, m_readSlice);
    return LoadSource(source, view.m_size, true, &view, name);
}

bool gMesh::LoadFrom(nqReader& reader)
{
    const char* text = reader.m_cursor;
    size_t size = 0;
    bool bounded = reader.m_size >= 0;
    if (text && bounded)
        size = (size_t)(reader.m_start + reader.m_size - text);
    else if (text)
        size = strlen(text); // a reader over a zero-terminated text drops a last line without line feed
    if (text) reader.m_cursor = (char*)text + size;
    return LoadText(text, size, bounded);
}

// "Loading %d Triangles" with the records read so far, at most ~30 times a
// second (each is a full clear and present of the window).
void gMesh::ShowProgress(const std::vector<std::unique_ptr<gTriParser>>& parsers)
{
    uint32_t now = plat::TickCount();
    if (now - m_progressTick < kProgressMs) return;
    int seen = 0;
    for (const auto& p : parsers)
        seen += p->m_progress.load(std::memory_order_relaxed);
    nqShowMessage("Loading %d Triangles", seen);
    m_progressTick = now;
    m_progressShown = true;
}

bool gMesh::LoadText(const char* text, size_t size, bool lastLine)
{
    if (!text) text = "", size = 0;
    MemorySource source(text, (int64_t)size);
    return LoadSource(source, (int64_t)size, lastLine, nullptr, nullptr);
}

bool gMesh::LoadSource(gTextSource& source, int64_t size, bool lastLine, nqFileView* file, const char* name)
{
    uint64_t t0 = plat::QueryCounter();
    m_progressShown = false;
    m_progressTick = plat::TickCount();

    // Parts begin at "Triangle" lines; the first is read here (with the
    // progress text), the others on their own threads.
    int wanted = m_loadThreads > 0 ? m_loadThreads : (int)std::thread::hardware_concurrency();
    if (m_loadThreads <= 0 && wanted > size / (int64_t)kMinPart) wanted = (int)(size / (int64_t)kMinPart);
    if (wanted > kMaxParts) wanted = kMaxParts;
    if (wanted < 1) wanted = 1;
    std::vector<int64_t> starts = {0};
    for (int k = 1; k < wanted; k++)
    {
        int64_t at = source.NextTriangleLine(size * k / wanted);
        if (at > starts.back() && at < size) starts.push_back(at);
    }
    int parts = (int)starts.size();
    starts.push_back(size);
    if (m_onSplit) m_onSplit();
    std::vector<std::unique_ptr<gTriParser>> parsers;
    for (int k = 0; k < parts; k++)
        parsers.emplace_back(new gTriParser);

    // 1: out of memory, 2: the file could not be read to its end.
    std::vector<char> partFailed((size_t)parts, 0);
    auto readPart = [&](int k, bool progress) {
        try
        {
            std::function<void()> between = [&] {
                if (progress) ShowProgress(parsers);
            };
            if (!source.Read(*parsers[k], starts[k], starts[k + 1], lastLine && k == parts - 1, between))
                partFailed[(size_t)k] = 2;
        }
        catch (const std::bad_alloc&)
        {
            partFailed[(size_t)k] = 1;
        }
    };
    std::vector<std::thread> threads;
    int started = 1;
    for (; started < parts && m_partsOnThreads; started++)
    {
        try
        {
            threads.emplace_back(readPart, started, false);
        }
        catch (const std::system_error&)
        {
            break; // no thread to be had: the rest is read here
        }
    }
    readPart(0, true);
    for (int k = started; k < parts; k++)
        readPart(k, true);
    for (std::thread& t : threads)
        t.join();
    int failed = 0;
    for (char f : partFailed)
        failed = std::max(failed, (int)f);

    // Join in file order. A part whose text begins inside a comment block
    // (its parser assumed otherwise) is read again by the part before it.
    gTriParser* current = parsers[0].get();
    std::vector<gTriParser*> joined;
    try
    {
        for (int k = 1; k <= parts && !failed; k++)
        {
            if (k < parts && current->m_inComment)
            {
                if (!source.Read(*current, starts[k], starts[k + 1], lastLine && k == parts - 1, [] {}))
                    failed = 2;
                continue;
            }
            current->Finish();
            joined.push_back(current);
            if (k < parts) current = parsers[k].get();
        }
    }
    catch (const std::bad_alloc&)
    {
        failed = std::max(failed, 1);
    }
    if (!failed && file && !file->Unchanged()) failed = 2;

    // A load that failed leaves the model as it was.
    m_loadMs = (double)(plat::QueryCounter() - t0) * 1000.0 / (double)plat::QueryFrequency();
    if (failed == 1)
    {
        nqLog(NQ_LOG_ERROR, "Out of memory loading a model of %lld bytes: the model stays", (long long)size);
        m_error = "out of memory";
        return false;
    }
    if (failed == 2)
    {
        nqLog(NQ_LOG_ERROR, "%s changed while it was read: the model stays", name ? name : "The model file");
        m_error = "the file changed while it was read";
        return false;
    }

    m_world.SetIdentity();
    m_min = {kBig, kBig, kBig};
    m_max = {-kBig, -kBig, -kBig};
    ClearLevels();
    m_lineEnds = std::vector<defVertex>(); // a .TRI model is triangles only
    m_points = std::vector<defVertex>();
    DropTextures();
    defTriangle* last = nullptr;
    int kept = 0, dropped = 0;
    for (gTriParser* p : joined)
    {
        dropped += p->m_dropped; // a part of only such triangles too
        if (p->m_count == 0) continue;
        m_records.Take(p->m_blocks);
        if (last)
            last->next = p->m_first;
        else
            m_first = p->m_first;
        last = p->m_last;
        kept += p->m_count;
        m_min = Min(m_min, p->m_min);
        m_max = Max(m_max, p->m_max);
    }
    m_triangles = kept;
    if (dropped > 0)
        nqLog(NQ_LOG_ERROR, "%s%s%d triangles with a corner that is not a finite number left out",
              name ? name : "", name ? ": " : "", dropped);

    PlaceOnGround();
    if (m_progressShown || m_triangles > 0) nqShowMessage("Loading %d Triangles", m_triangles);
    BuildBuffer();
    m_loadMs = (double)(plat::QueryCounter() - t0) * 1000.0 / (double)plat::QueryFrequency();
    m_error = nullptr;
    return true;
}

// Every corner of the model's triangles, lines and points.
template <typename F> static void EachVertex(gMesh& m, F f)
{
    for (defTriangle* t = m.m_first; t; t = t->next)
        for (defVertex& v : t->v)
            f(v);
    for (defVertex& v : m.m_lineEnds)
        f(v);
    for (defVertex& v : m.m_points)
        f(v);
}

void gMesh::PlaceOnGround()
{
    m_shownScale = ShownScale();
    if (HasShape() && m_shownScale == 1)
    {
        // Centre on x and z, lowest point on the ground plane (halves added:
        // no overflow near the float range).
        NQVEC3 offset = {-(m_min.x * 0.5f + m_max.x * 0.5f), -m_min.y, -(m_min.z * 0.5f + m_max.z * 0.5f)};
        auto move = [&offset](defVertex& v) {
            v.x += offset.x;
            v.y += offset.y;
            v.z += offset.z;
        };
        EachVertex(*this, move);
        m_min = m_min + offset;
        m_max = m_max + offset;
    }
    else if (HasShape())
    {
        // Moved and scaled in double: the move of a model near the float
        // limit overflows in float, and a tiny one far from the origin
        // would lose its shape if scaled before it is moved.
        const double s = m_shownScale;
        const double offset[3] = {-((double)m_min.x + m_max.x) / 2, -(double)m_min.y, -((double)m_min.z + m_max.z) / 2};
        auto place = [&](NQVEC3& p) {
            p = {(float)((p.x + offset[0]) * s), (float)((p.y + offset[1]) * s), (float)((p.z + offset[2]) * s)};
        };
        EachVertex(*this, [&](defVertex& v) {
            NQVEC3 p = {v.x, v.y, v.z};
            place(p);
            v.x = p.x, v.y = p.y, v.z = p.z;
        });
        place(m_min);
        place(m_max);
    }
    // Triangles of no size (every corner in one place) fill no pixel: their
    // place is shown as a point.
    if (m_first && m_points.empty() && m_lineEnds.empty() && NoSize()) m_points.push_back(m_first->v[0]);
}

double gMesh::ShownScale() const
{
    // The viewer's camera holds models from 1e-8 to 1e13 units across (its
    // unit from 1e-9 to 1e12): there every distance and its square is a
    // finite float. (Lengths in double: the float difference of two
    // corners near the float limit is infinite.)
    const double kSmallest = 1e-8, kLargest = 1e13;
    if (!HasShape()) return 1;
    double dx = (double)m_max.x - m_min.x, dy = (double)m_max.y - m_min.y, dz = (double)m_max.z - m_min.z;
    double across = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!std::isfinite(across) || across == 0 || (across >= kSmallest && across <= kLargest)) return 1;
    return across > kLargest ? std::pow(10.0, -std::ceil(std::log10(across / kLargest)))
                             : std::pow(10.0, std::ceil(std::log10(kSmallest / across)));
}

// Copies `count` triangles from t on into the buffer (corners' first 28
// bytes: position, normal, colour; index k is k) and returns the triangle
// after them. With `corners` (a textured buffer) each corner takes its
// texture coordinates and its tint in place of the chain's colour.
static const defTriangle* FillBuffer(nqMeshBase* buffer, const defTriangle* t, int count, const gTexCorner* corners)
{
    void* vp = nullptr;
    void* ip = nullptr;
    buffer->Lock(&vp, &ip);
    uint8_t* out = (uint8_t*)vp;
    const int stride = buffer->m_stride, uv = buffer->m_texOffset[0];
    for (int i = 0; i < count && t; i++, t = t->next)
        for (const defVertex& v : t->v)
        {
            if (!out) continue;
            memcpy(out, &v, 28);
            if (corners)
            {
                memcpy(out + 24, corners->tint, 4);
                memcpy(out + uv, &corners->u, 8);
                corners++;
            }
            out += stride;
        }
    int indices = 3 * count;
    if (ip && (buffer->m_format & VF_INDEX32))
        for (int i = 0; i < indices; i++)
            ((uint32_t*)ip)[i] = (uint32_t)i;
    else if (ip)
        for (int i = 0; i < indices; i++)
            ((uint16_t*)ip)[i] = (uint16_t)i;
    buffer->Unlock();
    return t;
}

void gMesh::BuildBuffer()
{
    m_bufferPending = false;
    if (!m_deferBuffer)
    {
        MakeBuffers();
        return;
    }
    // The old model's buffers go now; the new ones when first asked for.
    m_parts.DeleteAll();
    m_pointLineBuffers.DeleteAll();
    m_bufferTexture.clear();
    m_held = 0;
    Create(VF_POSITION | VF_NORMAL | VF_DIFFUSE, 0, 0, 1);
    m_bufferPending = true;
}

void gMesh::EnsureBuffer()
{
    if (!m_bufferPending) return;
    m_bufferPending = false;
    MakeBuffers();
}

bool gMesh::LendRecords()
{
    // Whole runs of records that follow one another in memory; records
    // scattered in small runs would make too many draws.
    GLRDev* dev = dynamic_cast<GLRDev*>(g_device);
    if (!dev || !GLRecordMesh::Available() || !m_runs.empty() || m_partTriangles > 0 || m_triangles <= 0) return false;
    std::vector<GLRecordMesh::Run> runs;
    for (const defTriangle* t = m_first; t; t = t->next)
    {
        GLRecordMesh::Run run = {(const uint8_t*)t, 1};
        for (; t->next == t + 1 && run.records < INT32_MAX; t = t->next)
            run.records++;
        runs.push_back(run);
        if (runs.size() > (size_t)m_triangles / kLentRun + 1) return false;
    }
    GLRecordMesh* lent = new GLRecordMesh(dev);
    lent->m_device = 1;
    lent->m_deviceOnly = true; // should anything read it, the device keeps the bytes made
    if (!lent->Lend(VF_POSITION | VF_NORMAL | VF_DIFFUSE, runs, (int)sizeof(defTriangle), (int)sizeof(defVertex)))
    {
        delete lent;
        return false;
    }
    nqMesh::ClearLevels();
    m_levels.Add(lent);
    m_current = lent;
    m_bufferTexture.push_back(0);
    return true;
}

void gMesh::MakeBuffers()
{
    // Position, normal and colour per corner, three corners per triangle,
    // and texture coordinates in a textured run's buffers. Past 21845
    // triangles 16-bit indices run out; past what one buffer's byte sizes
    // hold, a run goes into several buffers.
    m_parts.DeleteAll();
    m_pointLineBuffers.DeleteAll();
    m_bufferTexture.clear();
    m_held = 0;
    const uint32_t format = VF_POSITION | VF_NORMAL | VF_DIFFUSE;
    const uint32_t textured = format | VFTexCount(1) | VFTexSize(0, VF_TEXSIZE2);
    auto most = [this](uint32_t f) {
        int per = nqMeshBase::MaxVertexCount(f | VF_INDEX32);
        if (nqMeshBase::MaxIndexCount(f | VF_INDEX32) < per) per = nqMeshBase::MaxIndexCount(f | VF_INDEX32);
        per /= 3;
        return m_partTriangles > 0 && m_partTriangles < per ? m_partTriangles : per;
    };
    std::vector<gTextureRun> runs = m_runs;
    if (runs.empty()) runs.push_back({0, m_triangles});
    bool ok = true;
    try
    {
        // Drawn from the records themselves where the device can.
        if (LendRecords())
            runs.clear();
        const defTriangle* t = m_first;
        const gTexCorner* corners = m_texCorners.data();
        int part = 0;
        for (const gTextureRun& run : runs)
            for (int left = run.triangles, per = most(run.texture ? textured : format); ok && (part == 0 || left > 0);
                 part++)
            {
                int count = left < per ? left : per;
                int vertices = 3 * count;
                uint32_t f = run.texture ? textured : format;
                if (vertices > 65535) f |= VF_INDEX32;
                nqMeshBase* buffer = nullptr;
                if (part == 0)
                {
                    Create(f, 0, 0, 1);
                    buffer = m_current;
                }
                else
                {
                    buffer = NewMeshBuffer(true);
                    m_parts.Add(buffer);
                }
                // The records stay the model's own copy: the device keeps the
                // only copy of the buffers' bytes, written where they live.
                buffer->m_deviceOnly = true;
                ok = buffer->Create(f, vertices, vertices);
                m_bufferTexture.push_back(run.texture);
                if (ok && buffer) t = FillBuffer(buffer, t, count, run.texture ? corners : nullptr);
                if (run.texture) corners += 3 * (size_t)count;
                left -= count;
            }
        ok = ok && MakePointLineBuffers();
    }
    catch (const std::bad_alloc&)
    {
        ok = false;
    }
    if (ok)
    {
        m_held = m_triangles;
        return;
    }
    // All or nothing: what was made is given back, and nothing claims to be drawn.
    m_parts.DeleteAll();
    m_pointLineBuffers.DeleteAll();
    m_bufferTexture.clear();
    Create(format, 0, 0, 1);
    nqLog(NQ_LOG_ERROR, "Hardware mode cannot hold %d triangles", m_triangles);
}

// Lines, then points, in buffers of at most kPointLineBuffer vertices each
// (a 10-million-point cloud is ten buffers, none of them huge): position
// and colour per vertex, index k = k.
bool gMesh::MakePointLineBuffers()
{
    const uint32_t format = VF_POSITION | VF_DIFFUSE | VF_INDEX32;
    const int kPointLineBuffer = 1 << 20; // even: lines are not split
    const struct
    {
        const std::vector<defVertex>* vertices;
        int primitive;
    } kinds[] = {{&m_lineEnds, PT_LINELIST}, {&m_points, PT_POINTLIST}};
    for (const auto& k : kinds)
        for (size_t at = 0; at < k.vertices->size(); at += kPointLineBuffer)
        {
            size_t left = k.vertices->size() - at;
            int count = left < (size_t)kPointLineBuffer ? (int)left : kPointLineBuffer;
            nqMeshBase* buffer = NewMeshBuffer(true);
            m_pointLineBuffers.Add(buffer);
            if (!buffer->Create(format, count, count)) return false;
            buffer->SetPrimitive(k.primitive);
            void* vp = nullptr;
            void* ip = nullptr;
            buffer->Lock(&vp, &ip);
            if (!vp || !ip)
            {
                buffer->Unlock();
                return false;
            }
            uint8_t* out = (uint8_t*)vp;
            const defVertex* in = k.vertices->data() + at;
            for (int i = 0; i < count; i++, out += 16)
            {
                memcpy(out, &in[i].x, 12);
                memcpy(out + 12, in[i].color, 4);
                ((uint32_t*)ip)[i] = (uint32_t)i;
            }
            buffer->Unlock();
        }
    return true;
}
