// Software rasteriser benchmarks, on the teapot and on a one-million-
// triangle model written by trigen, with the viewer's start-up camera:
//   - a whole shaded frame in software mode against the same frame in
//     hardware mode (the device's own rasteriser), measured in turns in one
//     benchmark: wall and CPU time each, and their ratio (needs DISPLAY);
//   - the rasteriser alone on one thread and on two: the scaling;
//   - set-up in triangles per second beside a walk that only reads the
//     triangle records, and fill in pixels per second beside writing the
//     colour and depth buffers once (the memory-bandwidth floor).
// NQ_BENCH_TRIANGLES changes the size of the large model.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/pipeline/Raster.h"
#include "app/viewer/Viewer.h"
#include "bench/OrbitInput.h"
#include "engine/app/IFace.h"
#include "engine/render/GLRDev.h"

namespace
{

// Model 0: the teapot; model 1: the large one (made on first use).
std::string ModelPath(int which)
{
    if (which == 0) return std::string(NQ_SOURCE_DIR) + "/data/TEAPOT.TRI";
    static std::string path;
    if (!path.empty()) return path;
    const char* tmp = getenv("TMPDIR");
    const char* n = getenv("NQ_BENCH_TRIANGLES");
    path = std::string(tmp ? tmp : "/tmp") + "/nq_bench_raster.tri";
    std::string cmd = std::string(NQ_BINARY_DIR) + "/tools/trigen '" + path + "' --triangles " +
                      (n ? n : "1000000") + " >/dev/null";
    if (system(cmd.c_str()) != 0) path.clear();
    return path;
}

gMesh* Model(int which)
{
    static gMesh* models[2] = {};
    if (!models[which])
    {
        models[which] = new gMesh();
        models[which]->m_deferBuffer = true;
        models[which]->Load(ModelPath(which).c_str());
    }
    return models[which];
}

// The model of the benchmark's first argument; null (the benchmark skipped)
// when it did not load.
gMesh* ModelOrSkip(benchmark::State& state)
{
    gMesh* m = Model((int)state.range(0));
    if (m->m_first) return m;
    state.SkipWithError("model not loaded");
    return nullptr;
}

gPipelineInput Input(const gMesh* m)
{
    return OrbitInput(m, Length(m->m_max - m->m_min) + 5, true, true);
}

double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The one-minute load average (-1 when unknown): every figure here is
// read beside it, since other work on the machine slows both paths.
double LoadAverage()
{
    double load = -1;
    if (FILE* f = fopen("/proc/loadavg", "r"))
    {
        if (fscanf(f, "%lf", &load) != 1) load = -1;
        fclose(f);
    }
    return load;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs a benchmark on the teapot and on the large model, in wall time.
void OnBothModels(benchmark::internal::Benchmark* b)
{
    b->Arg(0)->Arg(1)->ArgName("million")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
}

// ---- whole shaded frames, software against hardware ----------------------------

bool g_windowTried = false, g_windowOk = false;
bool Window()
{
    if (g_windowTried) return g_windowOk;
    g_windowTried = true;
    if (!getenv("DISPLAY") || !g_iface.Init("Vantor HW1 bench", 800, 600, 32, false, 24, 8))
        return false;
    g_windowOk = g_iface.SetDevice(new GLRDev());
    // The shaded model's material (model.shader and what it loads) is found
    // through the search paths, as the viewer finds it in its data folder.
    if (g_windowOk && chdir(NQ_SOURCE_DIR "/data") == 0) g_iface.ScanPaths();
    return g_windowOk;
}

void BM_ShadedFrame(benchmark::State& state)
{
    if (!Window())
    {
        state.SkipWithError("no display");
        return;
    }
    gOptions options;
    std::string path = ModelPath((int)state.range(0));
    options.model = path.c_str();
    options.shaded = true;
    g_main.Shutdown();
    if (!g_main.Init(options))
    {
        state.SkipWithError("model not loaded");
        return;
    }
    // Without its material both paths draw wireframes: a ratio of those
    // would be no shaded figure at all.
    if (!g_main.ModelShader())
    {
        state.SkipWithError("model.shader not found: no shaded frame to time");
        g_main.Shutdown();
        return;
    }
    double wall[2] = {0, 0}, cpu[2] = {0, 0};
    auto frame = [&](int mode, bool timed)
    {
        g_main.SetRenderMode(mode);
        double w0 = WallSeconds(), c0 = CpuSeconds();
        g_main.Frame();
        g_device->Present();
        glFinish();
        if (timed)
        {
            wall[mode] += WallSeconds() - w0;
            cpu[mode] += CpuSeconds() - c0;
        }
    };
    for (int i = 0; i < 3; i++) // warm up: buffers, textures, the driver's memory
    {
        frame(0, false);
        frame(1, false);
    }
    int frames = 0;
    for (auto _ : state)
    {
        frame(gMain::MODE_SOFTWARE, true);
        frame(gMain::MODE_HARDWARE, true);
        frames++;
    }
    state.counters["soft_ms"] = 1e3 * wall[1] / frames;
    state.counters["hard_ms"] = 1e3 * wall[0] / frames;
    state.counters["soft_cpu_ms"] = 1e3 * cpu[1] / frames;
    state.counters["hard_cpu_ms"] = 1e3 * cpu[0] / frames;
    state.counters["soft/hard"] = wall[1] / wall[0];
    state.counters["soft/hard_cpu"] = cpu[1] / cpu[0];
    state.counters["raster_threads"] = g_main.m_raster ? g_main.m_raster->Threads() : 0;
    state.counters["load1"] = LoadAverage();
    state.counters["triangles"] = g_main.m_model->m_triangles;
    g_main.Shutdown();
}
BENCHMARK(BM_ShadedFrame)->Apply(OnBothModels);

// ---- the rasteriser alone --------------------------------------------------------

// One and two threads in turns: wall time of each and the scaling.
void BM_RasterThreads(benchmark::State& state)
{
    gMesh* m = ModelOrSkip(state);
    if (!m) return;
    gPipelineInput in = Input(m);
    gRasterLight light;
    gRaster raster[2];
    raster[0].SetThreads(1);
    raster[1].SetThreads(2);
    double wall[2] = {0, 0}, cpu[2] = {0, 0};
    int frames = 0;
    for (int k = 0; k < 2; k++)
        raster[k].Draw(m->m_first, in, light);
    for (auto _ : state)
    {
        for (int k = 0; k < 2; k++)
        {
            double w0 = WallSeconds(), c0 = CpuSeconds();
            raster[k].Draw(m->m_first, in, light);
            wall[k] += WallSeconds() - w0;
            cpu[k] += CpuSeconds() - c0;
        }
        frames++;
    }
    state.counters["1thread_ms"] = 1e3 * wall[0] / frames;
    state.counters["2threads_ms"] = 1e3 * wall[1] / frames;
    state.counters["2threads_cpu_ms"] = 1e3 * cpu[1] / frames;
    state.counters["scaling"] = wall[0] / wall[1];
    state.counters["1thread_cpu_ms"] = 1e3 * cpu[0] / frames;
    state.counters["load1"] = LoadAverage();
    state.counters["lanes"] = raster[1].Lanes();
}
BENCHMARK(BM_RasterThreads)->Apply(OnBothModels);

// Set-up and fill rates on one thread, each beside its memory floor:
// reading every triangle record once, writing both buffers once.
void BM_RasterRates(benchmark::State& state)
{
    gMesh* m = ModelOrSkip(state);
    if (!m) return;
    gPipelineInput in = Input(m);
    gRaster raster;
    raster.SetThreads(1);
    raster.SetLanes((int)state.range(1));
    raster.Draw(m->m_first, in, gRasterLight());
    int covered = 0;
    for (int y = 0; y < raster.Height(); y++)
        for (int x = 0; x < raster.Width(); x++)
            covered += raster.Colour()[(size_t)y * raster.Stride() + x] != 0;
    std::vector<uint32_t> colour((size_t)raster.Stride() * raster.Height());
    std::vector<float> depth(colour.size());
    double setup = 0, fill = 0, walk = 0, write = 0;
    float sink = 0;
    for (auto _ : state)
    {
        raster.Draw(m->m_first, in, gRasterLight());
        setup += raster.SetupSeconds();
        fill += raster.FillSeconds();
        double w0 = WallSeconds();
        for (const defTriangle* t = m->m_first; t; t = t->next)
            sink += t->v[0].x + t->v[2].z;
        double w1 = WallSeconds();
        std::fill(colour.begin(), colour.end(), 0u);
        std::fill(depth.begin(), depth.end(), 1.0f);
        benchmark::DoNotOptimize(colour.data());
        benchmark::DoNotOptimize(depth.data());
        write += WallSeconds() - w1;
        walk += w1 - w0;
    }
    benchmark::DoNotOptimize(sink);
    const double n = (double)state.iterations();
    state.counters["setup_Mtri/s"] = m->m_triangles * n / setup / 1e6;
    state.counters["read_Mtri/s"] = m->m_triangles * n / walk / 1e6;
    state.counters["fill_Mpx/s"] = covered * n / fill / 1e6;
    state.counters["write_Mpx/s"] = (double)colour.size() * n / write / 1e6;
    state.counters["covered_px"] = covered;
    state.counters["lanes"] = raster.Lanes();
    state.counters["load1"] = LoadAverage();
}
BENCHMARK(BM_RasterRates)
    ->Args({0, 8})
    ->Args({1, 8})
    ->Args({0, 4})
    ->Args({1, 4})
    ->ArgNames({"million", "lanes"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

} // namespace
