// Import benchmarks, each beside its baseline in the same run:
//   - loading a one-million-triangle mesh as binary STL and as OBJ through
//     the import path, beside the .TRI loader on the same triangles (the
//     .TRI file is written from the STL by mesh2tri): ms and MB/s;
//   - the software pipeline with the overlay beside the plain one, on the
//     same model and camera (ratio = overlay / plain);
//   - `--headless --frames 1` wall time beside the same run under the
//     X display (when DISPLAY is set).
// Files go to $TMPDIR (or /tmp); NQ_BENCH_TRIANGLES changes the size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/model/Model.h"
#include "app/pipeline/Overlay.h"
#include "bench/OrbitInput.h"
#include "engine/core/Camera.h"

namespace
{

std::string g_stl, g_obj, g_tri;
gMesh* g_model = nullptr;

std::string TempPath(const char* name)
{
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/nq_bench_import." + name;
}

double FileBytes(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (double)st.st_size : 0.0;
}

// A rolling landscape of n triangles (rounded to whole grid cells), Y up.
void WriteFiles()
{
    if (!g_stl.empty()) return;
    const char* env = getenv("NQ_BENCH_TRIANGLES");
    long want = env ? atol(env) : 1000000;
    int cells = (int)std::sqrt((double)want / 2);
    if (cells < 1) cells = 1;
    auto height = [](int i, int k) { return 20.0f * sinf(i * 0.05f) * cosf(k * 0.07f); };
    const float step = 2.0f;
    g_stl = TempPath("stl");
    g_obj = TempPath("obj");
    g_tri = TempPath("tri");

    FILE* f = fopen(g_stl.c_str(), "wb");
    char header[80] = "nq import benchmark";
    fwrite(header, 1, 80, f);
    uint32_t count = (uint32_t)cells * cells * 2;
    fwrite(&count, 4, 1, f);
    for (int i = 0; i < cells; i++)
        for (int k = 0; k < cells; k++)
        {
            float p[4][3] = {{i * step, height(i, k), k * step},
                             {(i + 1) * step, height(i + 1, k), k * step},
                             {(i + 1) * step, height(i + 1, k + 1), (k + 1) * step},
                             {i * step, height(i, k + 1), (k + 1) * step}};
            const int tris[2][3] = {{0, 2, 1}, {0, 3, 2}};
            for (const auto& t : tris)
            {
                float rec[12] = {0, 1, 0};
                for (int c = 0; c < 3; c++)
                    for (int a = 0; a < 3; a++)
                        rec[3 + 3 * c + a] = p[t[c]][a];
                fwrite(rec, 4, 12, f);
                uint16_t attr = 0;
                fwrite(&attr, 2, 1, f);
            }
        }
    fclose(f);

    f = fopen(g_obj.c_str(), "w");
    for (int i = 0; i <= cells; i++)
        for (int k = 0; k <= cells; k++)
            fprintf(f, "v %g %g %g\n", i * step, height(i, k), k * step);
    for (int i = 0; i < cells; i++)
        for (int k = 0; k < cells; k++)
        {
            int a = i * (cells + 1) + k + 1, b = a + cells + 1;
            fprintf(f, "f %d %d %d\nf %d %d %d\n", a, b + 1, b, a, a + 1, b + 1);
        }
    fclose(f);

    std::string cmd = std::string(NQ_BINARY_DIR) + "/tools/vantor-hw1-mesh2tri '" + g_stl + "' '" + g_tri + "' >/dev/null";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "vantor-hw1-mesh2tri failed\n");
}

void Load(benchmark::State& state, const std::string& path)
{
    gMesh mesh;
    for (auto _ : state)
    {
        mesh.Reload(path.c_str());
        benchmark::DoNotOptimize(mesh.m_first);
    }
    double bytes = FileBytes(path);
    state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
    state.counters["triangles"] = mesh.m_triangles;
    state.counters["file_MB"] = bytes / 1e6;
}

void BM_LoadSTL(benchmark::State& state)
{
    WriteFiles();
    Load(state, g_stl);
}
void BM_LoadOBJ(benchmark::State& state)
{
    WriteFiles();
    Load(state, g_obj);
}
void BM_LoadTRIBaseline(benchmark::State& state)
{
    WriteFiles();
    Load(state, g_tri);
}
BENCHMARK(BM_LoadTRIBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadSTL)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadOBJ)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- the overlay's cost ------------------------------------------------------

// Closer than the viewer starts: much is clipped.
gPipelineInput StartInput(const gMesh* m)
{
    return OrbitInput(m, Length(m->m_max - m->m_min) * 0.5f, true, true);
}

double ThreadSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The plain frame and the overlay frame taken in turn, each timed on its
// own (thread CPU time, so that other work on the machine counts as little
// as it can): both see the same conditions, and the medians give the
// figures and their ratio (overlay / plain).
void BM_SoftwareFrame(benchmark::State& state)
{
    WriteFiles();
    if (!g_model)
    {
        g_model = new gMesh();
        g_model->Load(g_stl.c_str());
    }
    gPipelineInput in = StartInput(g_model);
    nq::List<defVertex> plain, batch;
    gOverlay overlay;
    std::vector<double> plainTimes, overlayTimes;
    // In runs of a few frames each way: a frame is mostly timed after one of
    // its own kind, as the viewer runs them.
    const int kRun = 4;
    int frame = 0;
    for (auto _ : state)
    {
        bool on = (frame++ / kRun) % 2 != 0;
        double t0 = ThreadSeconds();
        int drawn = on ? TransformLinesOverlay(g_model->m_first, in, batch, overlay)
                       : TransformLines(g_model->m_first, in, plain);
        double t1 = ThreadSeconds();
        benchmark::DoNotOptimize(drawn);
        (on ? overlayTimes : plainTimes).push_back(t1 - t0);
        state.SetIterationTime(t1 - t0);
    }
    if (plainTimes.empty() || overlayTimes.empty()) return; // a trial run of the framework
    double perTri = 1e9 / g_model->m_triangles;
    double plainNs = Median(plainTimes) * perTri, overlayNs = Median(overlayTimes) * perTri;
    state.counters["plain_ns_per_tri"] = plainNs;
    state.counters["overlay_ns_per_tri"] = overlayNs;
    state.counters["ratio"] = overlayNs / plainNs;
    state.counters["lines"] = batch.Num() / 2;
    state.counters["removed"] = (overlay.culled.Num() + overlay.clipped.Num() + overlay.eye.Num()) / 2;
}
BENCHMARK(BM_SoftwareFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4.0);

// ---- a picture without a display ----------------------------------------------

void RunOnce(benchmark::State& state, const char* env)
{
    std::string cmd = std::string("cd '") + NQ_SOURCE_DIR + "/data' && " + env + " SDL_AUDIODRIVER=dummy NQ_NO_MSGBOX=1 '" +
                      NQ_BINARY_DIR + "/vantor-hw1' --frames 1 >/dev/null 2>&1";
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        int rc = system(cmd.c_str());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (rc != 0) state.SkipWithError("the viewer failed");
    }
}

void BM_OneFrameHeadless(benchmark::State& state)
{
    RunOnce(state, "env -u DISPLAY -u WAYLAND_DISPLAY");
}
void BM_OneFrameXDisplay(benchmark::State& state)
{
    if (!getenv("DISPLAY"))
    {
        state.SkipWithError("no DISPLAY");
        for (auto _ : state)
        {
        }
        return;
    }
    RunOnce(state, "env");
}
BENCHMARK(BM_OneFrameXDisplay)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_OneFrameHeadless)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
