// Levels of detail and welding on million-triangle models (the trigen
// sphere and teapotgen --steps 125), each beside a baseline from the same
// run: ComputeLOD(11) against meshoptimizer's simplifier asked for the
// index count of our level 9 (about 10% of the vertices) with unlimited
// error; Optimize of the unwelded buffer against meshoptimizer's vertex
// remap over the same bytes; the progressive build per triangle from 62,500
// to 4M triangles, in processor and wall time, with its cost over log2 of
// the triangle count and, against the smallest size, its per-triangle
// growth over the growth of log2 n ("cpu_growth_over_log_n" at most 1: it
// grows no faster than n log n), and its peak memory beyond what was
// resident before it, per triangle; the plain reference build at the small
// sizes it finishes in seconds. The error counters are the sampled
// Hausdorff and mean distances relative to the diagonal; a baseline's
// "ratio" and "cpu_ratio" are our wall and processor time over its own,
// both from this run.
// meshoptimizer serves as a baseline here only.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <ctime>
#include <malloc.h>
#include <map>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "engine/core/Reader.h"
#include "engine/mesh/MeshError.h"
#include "engine/mesh/ProgressiveMesh.h"
#include "tests/mesh/ProgressiveReference.h"
#ifdef NQ_HAVE_MESHOPT
#include <meshoptimizer.h>
#endif

namespace
{
double g_result = 0; // keeps the work observable
// Milliseconds a call of ours took, wall and processor, by benchmark and
// model; the baseline after it in the same run reports "ratio" (wall) and
// "cpu_ratio" = ours / its own.
struct Spent
{
    double wall = 0, cpu = 0;
};
std::map<std::string, Spent> g_ours;
// The build's processor time per triangle at the smallest size, which the
// larger sizes are held against.
double g_buildSmallest = 0, g_buildSmallestTriangles = 0;

double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

void ReportRatio(benchmark::State& state, const std::string& ours, Spent baseline, int64_t iterations)
{
    auto it = g_ours.find(ours);
    if (it == g_ours.end()) return;
    if (baseline.wall > 0) state.counters["ratio"] = it->second.wall / (baseline.wall / (double)iterations);
    if (baseline.cpu > 0) state.counters["cpu_ratio"] = it->second.cpu / (baseline.cpu / (double)iterations);
}

// Resident bytes, current or at peak ("VmRSS" or "VmHWM"), from /proc.
long ResidentBytes(const char* field)
{
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    size_t n = strlen(field);
    while (fgets(line, sizeof(line), f))
        if (!strncmp(line, field, n) && line[n] == ':') kb = atol(line + n + 1);
    fclose(f);
    return kb * 1024;
}

// Peak resident memory from Start on, beyond what was resident then: the
// heap is trimmed and the kernel's peak mark reset first, so that memory
// freed earlier neither hides nor adds to it.
struct PeakMemory
{
    long before = 0;
    void Start()
    {
        malloc_trim(0);
        if (FILE* f = fopen("/proc/self/clear_refs", "w"))
        {
            fputs("5", f);
            fclose(f);
        }
        before = ResidentBytes("VmRSS");
    }
    long Extra() const { return ResidentBytes("VmHWM") - before; }
};

// Processor time of all the process's threads: the build prices on two.
double ProcessCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// Adds the wall and processor milliseconds of its scope to `into`.
struct Clock
{
    Spent& into;
    double cpu0 = ProcessCpuSeconds();
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    explicit Clock(Spent& s) : into(s) {}
    ~Clock()
    {
        into.wall += Milliseconds(start);
        into.cpu += (ProcessCpuSeconds() - cpu0) * 1e3;
    }
};

Spent PerIteration(Spent s, int64_t iterations)
{
    return {s.wall / (double)iterations, s.cpu / (double)iterations};
}

struct Model
{
    std::vector<uint8_t> unwelded; // 28-byte vertices, three a triangle
    int unweldedCount = 0;
    std::vector<uint8_t> vertices; // welded
    std::vector<int> indices;
    int count = 0;
    uint32_t format = 0;
};

std::string Tool(const std::string& name) { return std::string(NQ_BINARY_DIR) + "/tools/" + name; }

// Loads (and writes first) a model: "sphere:<triangles>" or "teapot".
const Model& GetModel(const std::string& key)
{
    static std::map<std::string, Model> cache;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    Model& m = cache[key];
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp ? tmp : "/tmp") + "/nq_bench_lod_" + (key == "teapot" ? "teapot" : key.substr(7)) + ".tri";
    std::string cmd = key == "teapot" ? Tool("teapotgen") + " '" + path + "' --steps 125"
                                      : Tool("trigen") + " '" + path + "' --triangles " + key.substr(7);
    if (system((cmd + " >/dev/null").c_str()) != 0) return m;
    gMesh mesh;
    if (!mesh.Load(path.c_str()) || !mesh.m_current) return m;
    nqMeshBase* mb = mesh.m_current;
    m.unweldedCount = mb->m_vertexCount;
    m.unwelded.assign(mb->m_vertices.Data(), mb->m_vertices.Data() + mb->m_vertexBytes);
    mesh.Optimize(nullptr);
    mb = mesh.m_current;
    m.format = mb->m_format;
    m.count = mb->m_vertexCount;
    m.vertices.assign(mb->m_vertices.Data(), mb->m_vertices.Data() + mb->m_vertexBytes);
    for (int i = 0; i < mb->m_indexCount; i++)
        m.indices.push_back(mb->GetIndex(i));
    return m;
}

nqMesh* MakeMesh(const Model& m)
{
    nqMesh* mesh = new nqMesh;
    nqMeshBase* mb = new nqMeshBase;
    mb->Create(m.format | VF_INDEX32, m.count, (int)m.indices.size());
    memcpy(mb->m_vertices.Data(), m.vertices.data(), m.vertices.size());
    for (size_t i = 0; i < m.indices.size(); i++)
        mb->SetIndex((int)i, m.indices[i]);
    mesh->AddLevel(mb);
    return mesh;
}

void ReportError(benchmark::State& state, const Model& m, const uint8_t* v, int stride, int count,
                 const int* idx, int idxCount)
{
    defMeshError e = MeshError(m.vertices.data(), 28, m.count, m.indices.data(), (int)m.indices.size(), v, stride,
                               count, idx, idxCount);
    state.counters["error"] = e.hausdorff;
    state.counters["mean"] = e.mean;
    state.counters["triangles"] = idxCount / 3;
}

// ComputeLOD(11); the counters judge level 9.
void BM_ComputeLOD11(benchmark::State& state, const std::string& key)
{
    const Model& m = GetModel(key);
    if (!m.count) return state.SkipWithError("no model");
    std::unique_ptr<nqMesh> mesh;
    Spent spent;
    long peak = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        mesh.reset(MakeMesh(m));
        PeakMemory memory;
        memory.Start();
        state.ResumeTiming();
        {
            Clock clock(spent);
            mesh->ComputeLOD(11, nullptr);
        }
        peak = memory.Extra();
        g_result += mesh->LevelCount();
    }
    g_ours["lod " + key] = PerIteration(spent, state.iterations());
    // The levels made are kept: this is the build's scratch and its output.
    state.counters["peak_B_per_triangle"] = (double)peak / (double)(m.indices.size() / 3);
    if (mesh->LevelCount() <= 9) return state.SkipWithError("level 9 missing");
    nqMeshBase* l9 = mesh->m_levels[9];
    std::vector<int> idx;
    for (int i = 0; i < l9->m_indexCount; i++)
        idx.push_back(l9->GetIndex(i));
    ReportError(state, m, l9->m_vertices.Data(), l9->m_stride, l9->m_vertexCount, idx.data(), (int)idx.size());
}

#ifdef NQ_HAVE_MESHOPT
void BM_MeshoptSimplify(benchmark::State& state, const std::string& key)
{
    const Model& m = GetModel(key);
    if (!m.count) return state.SkipWithError("no model");
    // The same index count as our level 9.
    std::unique_ptr<nqMesh> mesh(MakeMesh(m));
    mesh->ComputeLOD(11, nullptr);
    size_t target = mesh->LevelCount() > 9 ? (size_t)mesh->m_levels[9]->m_indexCount : m.indices.size() / 10;
    std::vector<unsigned> in(m.indices.begin(), m.indices.end()), out(in.size());
    std::vector<float> positions((size_t)m.count * 3);
    for (int i = 0; i < m.count; i++)
        memcpy(&positions[(size_t)i * 3], m.vertices.data() + (size_t)i * 28, 12);
    size_t got = 0;
    Spent spent;
    for (auto _ : state)
    {
        {
            Clock clock(spent);
            got = meshopt_simplify(out.data(), in.data(), in.size(), positions.data(), (size_t)m.count, 12, target,
                                   FLT_MAX, 0, nullptr);
        }
        g_result += (double)got;
    }
    ReportRatio(state, "lod " + key, spent, state.iterations());
    std::vector<int> idx(out.begin(), out.begin() + (long)got);
    ReportError(state, m, m.vertices.data(), 28, m.count, idx.data(), (int)idx.size());
}

void BM_MeshoptRemap(benchmark::State& state, const std::string& key)
{
    const Model& m = GetModel(key);
    if (!m.count) return state.SkipWithError("no model");
    std::vector<unsigned> remap((size_t)m.unweldedCount);
    Spent spent;
    for (auto _ : state)
    {
        Clock clock(spent);
        g_result += (double)meshopt_generateVertexRemap(remap.data(), nullptr, (size_t)m.unweldedCount,
                                                        m.unwelded.data(), (size_t)m.unweldedCount, 28);
    }
    ReportRatio(state, "weld " + key, spent, state.iterations());
}
#endif

// Optimize of the loader's unwelded buffer (three vertices a triangle).
void BM_Optimize(benchmark::State& state, const std::string& key)
{
    const Model& m = GetModel(key);
    if (!m.count) return state.SkipWithError("no model");
    int n = m.unweldedCount;
    std::unique_ptr<nqMesh> mesh;
    Spent spent;
    for (auto _ : state)
    {
        state.PauseTiming();
        mesh.reset(new nqMesh);
        nqMeshBase* mb = new nqMeshBase;
        mb->Create(VF_POSITION | VF_NORMAL | VF_DIFFUSE | VF_INDEX32, n, n);
        memcpy(mb->m_vertices.Data(), m.unwelded.data(), m.unwelded.size());
        uint32_t* idx = (uint32_t*)mb->m_indices.Data();
        for (int i = 0; i < n; i++)
            idx[i] = (uint32_t)i;
        mesh->AddLevel(mb);
        state.ResumeTiming();
        {
            Clock clock(spent);
            mesh->Optimize(nullptr);
        }
        g_result += mesh->m_current->m_vertexCount;
    }
    g_ours["weld " + key] = PerIteration(spent, state.iterations());
    state.counters["vertices"] = n;
}

// The build alone, per triangle in processor and wall time, and its peak
// memory beyond what was resident before it.
void BM_ProgressiveBuild(benchmark::State& state, const std::string& key)
{
    const Model& m = GetModel(key);
    if (!m.count) return state.SkipWithError("no model");
    Spent spent;
    long peak = 0;
    for (auto _ : state)
    {
        PeakMemory memory;
        memory.Start();
        Clock clock(spent);
        nqProgressiveMesh pm;
        pm.AddVertices(m.vertices.data(), m.count, 28);
        pm.AddFaces(m.indices.data(), (int)m.indices.size(), 4);
        pm.Build();
        g_result += pm.m_orderToVertex[0];
        peak = memory.Extra();
    }
    double cpu = spent.cpu * 1e6, wall = spent.wall * 1e6; // nanoseconds
    double triangles = (double)(m.indices.size() / 3) * (double)state.iterations();
    state.counters["cpu_ns_per_triangle"] = cpu / triangles;
    state.counters["wall_ns_per_triangle"] = wall / triangles;
    state.counters["cpu_ns_per_triangle_log2n"] = cpu / triangles / std::log2((double)(m.indices.size() / 3));
    state.counters["peak_B_per_triangle"] = (double)peak / (double)(m.indices.size() / 3);
    // Against the smallest size, run first: the per-triangle cost's growth
    // over the growth of log2 n (at most 1: no faster than n log n).
    double n = (double)(m.indices.size() / 3);
    if (g_buildSmallest == 0)
    {
        g_buildSmallest = cpu / triangles;
        g_buildSmallestTriangles = n;
    }
    else
    {
        double perTriangle = cpu / triangles / g_buildSmallest;
        double logN = std::log2(n) / std::log2(g_buildSmallestTriangles);
        state.counters["cpu_per_triangle_vs_smallest"] = perTriangle;
        state.counters["log2n_vs_smallest"] = logN;
        state.counters["cpu_growth_over_log_n"] = perTriangle / logN;
    }
}

void BM_ReferenceBuild(benchmark::State& state, const std::string& key)
{
    const Model& m = GetModel(key);
    if (!m.count) return state.SkipWithError("no model");
    std::vector<float> positions((size_t)m.count * 3);
    for (int i = 0; i < m.count; i++)
        memcpy(&positions[(size_t)i * 3], m.vertices.data() + (size_t)i * 28, 12);
    for (auto _ : state)
    {
        pmref::Reference ref;
        ref.Run(positions, m.indices);
        g_result += ref.orderToVertex[0];
    }
    state.counters["ns_per_triangle"] = benchmark::Counter(
        (double)(m.indices.size() / 3) * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// One timed run of fn on the model `key`, printed as fn/key.
#define NQ_LOD_BENCH(fn, key)                                                                                 \
    static benchmark::internal::Benchmark* BENCHMARK_PRIVATE_NAME(fn) =                                        \
        benchmark::RegisterBenchmark((std::string(#fn "/") + key).c_str(), fn, std::string(key))              \
            ->Unit(benchmark::kMillisecond)                                                                    \
            ->Iterations(1)
NQ_LOD_BENCH(BM_ComputeLOD11, "sphere:1000000");
NQ_LOD_BENCH(BM_ComputeLOD11, "teapot");
#ifdef NQ_HAVE_MESHOPT
NQ_LOD_BENCH(BM_MeshoptSimplify, "sphere:1000000");
NQ_LOD_BENCH(BM_MeshoptSimplify, "teapot");
#endif
BENCHMARK_CAPTURE(BM_Optimize, sphere, std::string("sphere:1000000"))->Unit(benchmark::kMillisecond)->Iterations(3);
#ifdef NQ_HAVE_MESHOPT
BENCHMARK_CAPTURE(BM_MeshoptRemap, sphere, std::string("sphere:1000000"))->Unit(benchmark::kMillisecond)->Iterations(3);
#endif
NQ_LOD_BENCH(BM_ProgressiveBuild, "sphere:62500");
NQ_LOD_BENCH(BM_ProgressiveBuild, "sphere:250000");
NQ_LOD_BENCH(BM_ProgressiveBuild, "sphere:1000000");
NQ_LOD_BENCH(BM_ProgressiveBuild, "sphere:4000000");
// Quadratic: past some 60,000 triangles it runs for minutes.
NQ_LOD_BENCH(BM_ReferenceBuild, "sphere:15625");
NQ_LOD_BENCH(BM_ReferenceBuild, "sphere:62500");
