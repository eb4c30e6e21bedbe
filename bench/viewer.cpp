// Viewer benchmarks on a one-million-triangle model written by trigen:
//   - the software pipeline's CPU stage, ns per triangle, beside a
//     straightforward version that transforms every edge's endpoints anew;
//   - loading the model's .TRI text on one and on two threads, from memory
//     and from the file, with and without the hardware buffers, each
//     iteration beside a plain scan of every number on as many threads
//     (processor and wall time of both); a bare line split (the memory-bound floor)
//     and a strtof tokeniser besides;
//   - a whole frame in software mode and in hardware mode, and the software
//     draw in chunks beside one batch of the whole model (needs DISPLAY);
//   - the viewer's peak memory per triangle in both modes, over a
//     one-triangle model, and its first picture of the model in both modes
//     (runs the program; needs DISPLAY).
// The model goes to $TMPDIR (or /tmp); NQ_BENCH_TRIANGLES changes its size.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/model/Model.h"
#include "app/pipeline/Pipeline.h"
#include "app/viewer/Viewer.h"
#include "app/viewer/Heap.h"
#include "bench/OrbitInput.h"
#include "engine/app/IFace.h"
#include "engine/core/Camera.h"
#include "engine/core/Reader.h"
#include "engine/render/GLRDev.h"
#include "tests/viewer/PipelineReference.h"

namespace
{

std::string g_text;     // the model file's bytes
std::string g_path;
gMesh* g_mesh = nullptr;

const std::string& ModelText()
{
    if (!g_text.empty()) return g_text;
    // The viewer's own allocator settings; NQ_BENCH_DEFAULT_HEAP=1 measures without.
    const char* plain = getenv("NQ_BENCH_DEFAULT_HEAP");
    if (!plain || strcmp(plain, "1") != 0) gKeepHeap();
    const char* tmp = getenv("TMPDIR");
    const char* n = getenv("NQ_BENCH_TRIANGLES");
    g_path = std::string(tmp ? tmp : "/tmp") + "/nq_bench_model.tri";
    std::string cmd = std::string(NQ_BINARY_DIR) + "/tools/trigen '" + g_path + "' --triangles " +
                      (n ? n : "1000000") + " >/dev/null";
    if (system(cmd.c_str()) != 0) return g_text;
    FILE* f = fopen(g_path.c_str(), "rb");
    if (!f) return g_text;
    fseek(f, 0, SEEK_END);
    g_text.resize((size_t)ftell(f));
    fseek(f, 0, SEEK_SET);
    if (fread(&g_text[0], 1, g_text.size(), f) != g_text.size()) g_text.clear();
    fclose(f);
    return g_text;
}

gMesh* Model()
{
    if (g_mesh) return g_mesh;
    const std::string& text = ModelText();
    g_mesh = new gMesh();
    g_mesh->LoadText(text.data(), text.size(), true);
    return g_mesh;
}

// The start-up camera of the viewer, looking at the model.
gPipelineInput StartInput(const gMesh* m, bool cull, bool clip)
{
    return OrbitInput(m, Length(m->m_max - m->m_min) + 5, cull, clip);
}

// ---- the pipeline ---------------------------------------------------------

void BM_Pipeline(benchmark::State& state)
{
    gMesh* m = Model();
    gPipelineInput in = StartInput(m, state.range(0) != 0, true);
    nq::List<defVertex> batch;
    // Steady state, as from the second frame on: the batch array is kept.
    int drawn = TransformLines(m->m_first, in, batch);
    for (auto _ : state)
    {
        drawn = TransformLines(m->m_first, in, batch);
        benchmark::DoNotOptimize(batch.m_data);
    }
    state.SetItemsProcessed(state.iterations() * m->m_triangles);
    state.counters["ns_per_tri"] = benchmark::Counter(
        (double)m->m_triangles * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["drawn"] = drawn;
}
BENCHMARK(BM_Pipeline)->Arg(1)->Arg(0)->ArgName("cull")->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Baseline: each edge projects both endpoints itself (the reference the
// tests hold the pipeline to).
void BM_PipelineStraightforward(benchmark::State& state)
{
    gMesh* m = Model();
    gPipelineInput in = StartInput(m, state.range(0) != 0, true);
    std::vector<defVertex> batch;
    batch.reserve(8 * (size_t)m->m_triangles); // steady state: no growth inside the timing
    for (auto _ : state)
    {
        ReferenceLines(m->m_first, in, batch);
        benchmark::DoNotOptimize(batch.data());
    }
    state.SetItemsProcessed(state.iterations() * m->m_triangles);
    state.counters["ns_per_tri"] = benchmark::Counter(
        (double)m->m_triangles * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PipelineStraightforward)->Arg(1)->Arg(0)->ArgName("cull")->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Floor: only walking the records and touching every cache line they use,
// the least any pipeline over this storage can cost.
void BM_PipelineFloorWalk(benchmark::State& state)
{
    gMesh* m = Model();
    for (auto _ : state)
    {
        float sum = 0;
        for (const defTriangle* t = m->m_first; t; t = t->next)
            sum += t->v[0].x + t->v[1].y + t->v[2].z + t->normal[0];
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_tri"] = benchmark::Counter(
        (double)m->m_triangles * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PipelineFloorWalk)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// ---- loading --------------------------------------------------------------

// The loading baseline: a plain scan that skips to the next character that
// can begin a number, converts it with std::from_chars and steps over a
// word that is no number whole (not a byte at a time). On `threads`
// threads, each over its share of the lines, as the load reads them.
double ScanNumbers(const char* p, const char* end)
{
    double sum = 0;
    while (p < end)
    {
        while (p < end && !((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.'))
        {
            // A word of letters ("Triangle", a comment) is passed whole.
            if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || *p == '/')
                while (p < end && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
                    p++;
            else
                p++;
        }
        if (p == end) break;
        float v;
        std::from_chars_result r = std::from_chars(*p == '+' ? p + 1 : p, end, v);
        if (r.ec == std::errc())
            sum += v, p = r.ptr;
        else
            while (p < end && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
                p++;
    }
    return sum;
}

double ScanPass(const std::string& text, int threads)
{
    if (threads < 1) threads = 1;
    std::vector<const char*> cuts{text.data()};
    const char* end = text.data() + text.size();
    for (int t = 1; t < threads; t++)
    {
        const char* c = text.data() + text.size() / threads * t;
        c = std::max(c, cuts.back());
        const char* nl = (const char*)memchr(c, '\n', end - c);
        cuts.push_back(nl ? nl + 1 : end);
    }
    cuts.push_back(end);
    std::vector<double> sums(threads, 0.0);
    std::vector<std::thread> started;
    for (int t = 1; t < threads; t++)
        started.emplace_back([&, t] { sums[t] = ScanNumbers(cuts[t], cuts[t + 1]); });
    sums[0] = ScanNumbers(cuts[0], cuts[1]);
    for (std::thread& th : started)
        th.join();
    double sum = 0;
    for (double v : sums)
        sum += v;
    return sum;
}

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Page faults of the whole process so far (minor and major).
double Faults()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (double)(u.ru_minflt + u.ru_majflt);
}

// Processor time of the whole process, every thread counted.
double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Parsing and placing against the plain scan over the same bytes, each
// with the same number of threads (like by like). Each iteration runs the
// scan and then the load, each timed in processor time (every thread) and
// in wall time, so that both sides meet the same load of the machine and
// are summed alike. threads: parts read side by side (the scan splits its
// lines the same way); buffers: 0 as the viewer loads in software mode
// (the hardware buffers are made on first use), 1 with them made inside
// the load; file: 0 the bytes read in place from memory, 1 the file read
// by name as the viewer reads it. vs_scan_cpu and vs_scan_wall are the
// scan's time over the load's: 1 or more, the load is as fast as the scan.
// With more than one thread the load also runs on one in each iteration:
// speedup is that one-thread wall time over the load's own. load_faults
// counts the page faults of one load (the records' first touches).
void BM_LoadTRI(benchmark::State& state)
{
    const std::string& text = ModelText();
    gMesh mesh;
    const int threads = (int)state.range(0);
    mesh.m_deferBuffer = state.range(1) == 0;
    const bool file = state.range(2) != 0;
    double scanCpu = 0, scanWall = 0, loadCpu = 0, loadWall = 0, oneWall = 0, faults = 0;
    auto load = [&](int n) {
        mesh.m_loadThreads = n;
        if (file)
            mesh.Load(g_path.c_str());
        else
            mesh.LoadText(text.data(), text.size(), true);
        benchmark::DoNotOptimize(mesh.m_first);
    };
    for (auto _ : state)
    {
        double c0 = CpuSeconds(), w0 = Seconds();
        benchmark::DoNotOptimize(ScanPass(text, threads));
        double c1 = CpuSeconds(), w1 = Seconds(), f1 = Faults();
        load(threads);
        double c2 = CpuSeconds(), w2 = Seconds();
        faults += Faults() - f1;
        scanCpu += c1 - c0, scanWall += w1 - w0;
        loadCpu += c2 - c1, loadWall += w2 - w1;
        if (threads > 1)
        {
            double w3 = Seconds();
            load(1);
            oneWall += Seconds() - w3;
        }
    }
    double n = (double)state.iterations();
    state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
    state.counters["triangles"] = mesh.m_triangles;
    state.counters["load_cpu_ms"] = loadCpu / n * 1e3;
    state.counters["load_faults"] = faults / n;
    state.counters["load_wall_ms"] = loadWall / n * 1e3;
    state.counters["scan_cpu_ms"] = scanCpu / n * 1e3;
    state.counters["scan_wall_ms"] = scanWall / n * 1e3;
    state.counters["scan_MBps"] = (double)text.size() / (scanWall / n) / 1e6;
    state.counters["vs_scan_cpu"] = scanCpu / loadCpu;
    state.counters["vs_scan_wall"] = scanWall / loadWall;
    if (threads > 1) state.counters["speedup"] = oneWall / loadWall;
}
BENCHMARK(BM_LoadTRI)
    ->Args({1, 0, 0})
    ->Args({2, 0, 0})
    ->Args({1, 0, 1})
    ->Args({2, 0, 1})
    ->Args({1, 1, 0})
    ->Args({2, 1, 0})
    ->ArgNames({"threads", "buffers", "file"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(4.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Baselines: splitting the lines only, and converting every number with strtof.
void BM_LoadBaselineLines(benchmark::State& state)
{
    const std::string& text = ModelText();
    for (auto _ : state)
    {
        size_t lines = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while ((p = (const char*)memchr(p, '\n', end - p)))
            lines++, p++;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_LoadBaselineLines)->Unit(benchmark::kMillisecond);

void BM_LoadBaselineStrtof(benchmark::State& state)
{
    const std::string& text = ModelText();
    for (auto _ : state)
    {
        double sum = 0;
        const char* p = text.c_str();
        while (*p)
        {
            char* end;
            float v = strtof(p, &end);
            if (end == p)
                p++;
            else
                sum += v, p = end;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_LoadBaselineStrtof)->Unit(benchmark::kMillisecond);

// The loading baseline, as a benchmark of its own, on one thread; and the
// old one, from_chars tried at every byte, for comparison with earlier notes.
void BM_LoadBaselineScan(benchmark::State& state)
{
    const std::string& text = ModelText();
    for (auto _ : state)
        benchmark::DoNotOptimize(ScanPass(text, 1));
    state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_LoadBaselineScan)->Unit(benchmark::kMillisecond);

void BM_LoadBaselineFromCharsEveryByte(benchmark::State& state)
{
    const std::string& text = ModelText();
    for (auto _ : state)
    {
        double sum = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end)
        {
            float v;
            std::from_chars_result r = std::from_chars(p, end, v);
            if (r.ec == std::errc())
                sum += v, p = r.ptr;
            else
                p++;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_LoadBaselineFromCharsEveryByte)->Unit(benchmark::kMillisecond);

// ---- whole frames -------------------------------------------------------------

bool g_windowTried = false, g_windowOk = false;
bool Window()
{
    if (g_windowTried) return g_windowOk;
    g_windowTried = true;
    if (!getenv("DISPLAY") || !g_iface.Init("Vantor HW1 bench", 800, 600, 32, false, 24, 8)) return false;
    if (!g_iface.SetDevice(new GLRDev())) return false;
    ModelText();
    gOptions options;
    options.model = g_path.c_str();
    g_main.Init(options);
    g_windowOk = g_main.m_model && g_main.m_model->m_triangles > 0;
    return g_windowOk;
}

void BM_Frame(benchmark::State& state)
{
    if (!Window())
    {
        state.SkipWithError("no display");
        return;
    }
    g_main.SetRenderMode((int)state.range(0));
    for (int i = 0; i < 3; i++) // warm up: the first frames fault in the driver's memory
    {
        g_main.Frame();
        g_device->Present();
    }
    for (auto _ : state)
    {
        g_main.Frame();
        g_device->Present();
        glFinish();
    }
    state.counters["drawn"] = g_main.m_model->m_drawn;
}
BENCHMARK(BM_Frame)->Arg(1)->Arg(0)->ArgName("software")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The software draw of the model alone: in chunks through a bounded batch
// (the viewer's way), beside one batch of the whole model drawn at once.
void BM_SoftwareDraw(benchmark::State& state)
{
    if (!Window())
    {
        state.SkipWithError("no display");
        return;
    }
    gMesh* m = g_main.m_model;
    gPipelineInput in = StartInput(m, true, true);
    nq::List<defVertex> batch;
    const bool chunked = state.range(0) != 0;
    if (chunked) batch.Reserve(1 << 19);
    g_iface.Set2D();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    auto draw = [&] {
        for (const defTriangle* t = m->m_first; t;)
        {
            if (chunked)
                TransformLinesChunk(t, in, batch);
            else
            {
                TransformLines(t, in, batch);
                t = nullptr;
            }
            if (batch.Num() == 0) continue;
            glVertexPointer(3, GL_FLOAT, sizeof(defVertex), &batch[0].x);
            glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(defVertex), batch[0].color);
            glDrawArrays(GL_LINES, 0, batch.Num());
        }
        glFinish();
    };
    draw(); // the single batch grows to its size outside the timing
    for (auto _ : state)
        draw();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    state.counters["batch_MB"] = (double)batch.m_capacity * sizeof(defVertex) / 1e6;
}
BENCHMARK(BM_SoftwareDraw)->Arg(1)->Arg(0)->ArgName("chunked")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Reads a process's resident-memory high-water mark (VmHWM) in kB, or -1.
long ReadHWM(pid_t pid)
{
    char name[64];
    snprintf(name, sizeof(name), "/proc/%d/status", (int)pid);
    FILE* f = fopen(name, "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof(line), f))
        if (strncmp(line, "VmHWM:", 6) == 0) kb = atol(line + 6);
    fclose(f);
    return kb;
}

// Starts the viewer on a model for `frames` frames in a mode, its output
// dropped; the child's pid, or -1.
pid_t StartViewer(const std::string& model, const char* mode, const char* frames)
{
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(NQ_SOURCE_DIR "/data") != 0) _exit(99);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::string viewer = std::string(NQ_BINARY_DIR) + "/vantor-hw1";
    execl(viewer.c_str(), "vantor-hw1", model.c_str(), "--frames", frames, "--no-cull", "--mode", mode, (char*)nullptr);
    _exit(98);
}

// Peak resident memory of the viewer (3 frames) with a model, in kB. The
// mark is read from the running program rather than from its rusage: a
// child's maximum starts at the size of the process it was forked from
// (this one, which holds a model of its own), while the mark of the
// program's own address space starts afresh at exec.
long PeakKB(const std::string& model, const char* mode)
{
    pid_t pid = StartViewer(model, mode, "3");
    if (pid < 0) return -1;
    // The mark only grows; the last reading before the program ends is its
    // peak to within what the last few milliseconds add (shut-down frees).
    long peak = -1;
    int status = 0;
    for (;;)
    {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return -1;
        // Before exec the mark is this process's: wait for the program's own.
        char exe[64], target[512];
        snprintf(exe, sizeof(exe), "/proc/%d/exe", (int)pid);
        ssize_t n = readlink(exe, target, sizeof(target) - 1);
        if (n > 0)
        {
            target[n] = 0;
            if (strstr(target, "vantor-hw1"))
            {
                long kb = ReadHWM(pid);
                if (kb > peak) peak = kb;
            }
        }
        usleep(2000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return peak;
}

// Bytes per triangle the viewer's peak memory grows by from a one-triangle
// model to the benchmark model, in software and in hardware mode within
// each iteration (the order alternating, so that both meet the same load
// of the machine). A peak depends on how far the driver's drawing threads
// lag behind (they hold the triangles queued for them), so each figure is
// the least over the iterations. hw_over_sw compares the modes.
void BM_PeakMemory(benchmark::State& state)
{
    if (!getenv("DISPLAY") || ModelText().empty())
    {
        state.SkipWithError("no display");
        return;
    }
    std::string one = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/nq_bench_one.tri";
    FILE* f = fopen(one.c_str(), "w");
    if (f)
    {
        fputs("Triangle\n255 255 255 0 0 0\n0 0 0 0 1 0\n10 0 0 0 1 0\n0 0 10 0 1 0\n", f);
        fclose(f);
    }
    const char* modes[2] = {"software", "hardware"};
    long small[2] = {-1, -1}, big[2] = {-1, -1};
    int iteration = 0;
    for (auto _ : state)
    {
        for (int k = 0; k < 2; k++)
        {
            int m = (iteration + k) % 2;
            long s = PeakKB(one, modes[m]), b = PeakKB(g_path, modes[m]);
            if (s < 0 || b < 0)
            {
                unlink(one.c_str());
                state.SkipWithError("the viewer did not run");
                return;
            }
            if (small[m] < 0 || s < small[m]) small[m] = s;
            if (big[m] < 0 || b < big[m]) big[m] = b;
        }
        iteration++;
    }
    unlink(one.c_str());
    double perTri[2];
    for (int m = 0; m < 2; m++)
        perTri[m] = (double)(big[m] - small[m]) * 1024.0 / (double)Model()->m_triangles;
    state.counters["sw_peak_MB"] = (double)big[0] / 1024.0;
    state.counters["hw_peak_MB"] = (double)big[1] / 1024.0;
    state.counters["one_triangle_MB"] = (double)small[0] / 1024.0;
    state.counters["sw_bytes_per_tri"] = perTri[0];
    state.counters["hw_bytes_per_tri"] = perTri[1];
    state.counters["hw_over_sw"] = perTri[1] / perTri[0];
}
BENCHMARK(BM_PeakMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

// The first picture: the viewer started on the model, loaded, one frame
// drawn and shown, and ended, in software and in hardware mode within each
// iteration, the order alternating (both meet the same load of the
// machine, and neither always finds the other's leavings in the caches). Wall
// time from start to exit and the program's processor time (all threads);
// hw_over_sw_cpu and hw_over_sw_wall compare the modes.
void BM_FirstPicture(benchmark::State& state)
{
    if (!getenv("DISPLAY") || ModelText().empty())
    {
        state.SkipWithError("no display");
        return;
    }
    double wall[2] = {0, 0}, cpu[2] = {0, 0};
    int iteration = 0;
    for (auto _ : state)
    {
        for (int k = 0; k < 2; k++)
        {
            int hardware = (iteration + k) % 2;
            double w0 = Seconds();
            pid_t pid = StartViewer(g_path, hardware ? "hardware" : "software", "1");
            int status = 0;
            rusage use;
            if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            {
                state.SkipWithError("the viewer did not run");
                return;
            }
            wall[hardware] += Seconds() - w0;
            cpu[hardware] += (double)(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                             (double)(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
        }
        iteration++;
    }
    double n = (double)state.iterations();
    state.counters["sw_wall_ms"] = wall[0] / n * 1e3;
    state.counters["hw_wall_ms"] = wall[1] / n * 1e3;
    state.counters["sw_cpu_ms"] = cpu[0] / n * 1e3;
    state.counters["hw_cpu_ms"] = cpu[1] / n * 1e3;
    state.counters["hw_over_sw_wall"] = wall[1] / wall[0];
    state.counters["hw_over_sw_cpu"] = cpu[1] / cpu[0];
}
BENCHMARK(BM_FirstPicture)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
