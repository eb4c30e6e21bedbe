// Textures and large point clouds, each beside a baseline in the same run:
//   - the first picture of a one-million-triangle OBJ whose material draws
//     with a 1024 x 1024 texture (map_Kd), beside the same file with the
//     texture left out of its material: the viewer run whole (`--frames 1
//     --shaded --mode hardware`), wall and CPU seconds (the program's own),
//     taken in turn, medians and their ratio (textured / plain);
//   - a frame of a ten-million-point cloud in hardware and software mode,
//     beside a frame of a one-million-point cloud in the same mode: ms a
//     frame, ns per point over the difference, and the ratio (needs DISPLAY).
// Files go to $TMPDIR (or /tmp); NQ_BENCH_TRIANGLES changes the model's size.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "app/model/Model.h"
#include "app/model/ModelImport.h"
#include "app/viewer/Viewer.h"
#include "engine/app/IFace.h"
#include "engine/image/Image.h"
#include "engine/render/GLRDev.h"

namespace
{

std::string TempPath(const char* name)
{
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/nq_bench_texture." + name;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// ---- the first picture of a textured model ------------------------------------

std::string g_obj, g_mtl;
long g_triangles = 0;

// A rolling landscape of n triangles with texture coordinates spanning
// the image once, its material in g_mtl and its texture beside it.
bool WriteModel()
{
    if (!g_obj.empty()) return true;
    const char* env = getenv("NQ_BENCH_TRIANGLES");
    long want = env ? atol(env) : 1000000;
    int cells = (int)std::sqrt((double)want / 2);
    if (cells < 1) cells = 1;
    g_triangles = 2L * cells * cells;
    nqImage image;
    if (!image.Create(1024, 1024, 3)) return false;
    for (int y = 0; y < 1024; y++)
        for (int x = 0; x < 1024; x++)
        {
            unsigned char* p = image.m_pixels + ((size_t)y * 1024 + x) * 3;
            p[0] = (unsigned char)(x / 4), p[1] = (unsigned char)(y / 4), p[2] = ((x / 64 + y / 64) & 1) ? 230 : 60;
        }
    if (!image.SavePNG(TempPath("png").c_str())) return false;
    g_obj = TempPath("obj");
    g_mtl = TempPath("mtl");
    FILE* f = fopen(g_obj.c_str(), "w");
    if (!f) return false;
    std::string mtl = g_mtl.substr(g_mtl.rfind('/') + 1);
    fprintf(f, "mtllib %s\nusemtl ground\n", mtl.c_str());
    const float step = 2.0f;
    for (int i = 0; i <= cells; i++)
        for (int k = 0; k <= cells; k++)
            fprintf(f, "v %g %g %g\nvt %g %g\n", i * step, 20.0f * sinf(i * 0.05f) * cosf(k * 0.07f), k * step,
                    (double)i / cells, (double)k / cells);
    for (int i = 0; i < cells; i++)
        for (int k = 0; k < cells; k++)
        {
            int a = i * (cells + 1) + k + 1, b = a + cells + 1;
            fprintf(f, "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, b + 1, b + 1, b, b, a, a, a + 1, a + 1,
                    b + 1, b + 1);
        }
    fclose(f);
    return true;
}

bool WriteMaterial(bool textured)
{
    FILE* f = fopen(g_mtl.c_str(), "w");
    if (!f) return false;
    std::string png = TempPath("png");
    fprintf(f, "newmtl ground\nKd 1 1 1\n");
    if (textured) fprintf(f, "map_Kd %s\n", png.substr(png.rfind('/') + 1).c_str());
    fclose(f);
    return true;
}

double ChildSeconds()
{
    rusage r;
    getrusage(RUSAGE_CHILDREN, &r);
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

// One run of the viewer to its first picture: wall and CPU seconds, or
// false when it failed.
bool FirstPicture(double& wall, double& cpu)
{
    std::string cmd = std::string("cd '") + NQ_SOURCE_DIR + "/data' && SDL_AUDIODRIVER=dummy NQ_NO_MSGBOX=1 '" +
                      NQ_BINARY_DIR + "/vantor-hw1' '" + g_obj + "' --frames 1 --shaded --mode hardware >/dev/null 2>&1";
    double c0 = ChildSeconds();
    auto t0 = std::chrono::steady_clock::now();
    int rc = system(cmd.c_str());
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu = ChildSeconds() - c0;
    return rc == 0;
}

void BM_TexturedFirstPicture(benchmark::State& state)
{
    if (!WriteModel())
    {
        state.SkipWithError("cannot write the model");
        return;
    }
    std::vector<double> wall[2], cpu[2];
    for (auto _ : state)
    {
        double iteration = 0;
        for (int textured = 0; textured < 2; textured++)
        {
            double w = 0, c = 0;
            if (!WriteMaterial(textured != 0) || !FirstPicture(w, c))
            {
                state.SkipWithError("the viewer failed");
                return;
            }
            wall[textured].push_back(w);
            cpu[textured].push_back(c);
            iteration += w;
        }
        state.SetIterationTime(iteration);
    }
    if (wall[0].empty()) return;
    state.counters["triangles"] = (double)g_triangles;
    state.counters["plain_s"] = Median(wall[0]);
    state.counters["textured_s"] = Median(wall[1]);
    state.counters["ratio"] = Median(wall[1]) / Median(wall[0]);
    state.counters["plain_cpu_s"] = Median(cpu[0]);
    state.counters["textured_cpu_s"] = Median(cpu[1]);
    state.counters["cpu_ratio"] = Median(cpu[1]) / Median(cpu[0]);
}
BENCHMARK(BM_TexturedFirstPicture)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);

// ---- a frame of a large point cloud ------------------------------------------------

// The stream the importer's child hands back for a cloud of n points on a
// gently rolling square, coloured by height: read without the library, so
// that the frame, not the import, is measured.
std::vector<char> CloudStream(size_t n)
{
    std::vector<char> s;
    auto put = [&s](const void* p, size_t bytes) { s.insert(s.end(), (const char*)p, (const char*)p + bytes); };
    auto u32 = [&put](uint32_t v) { put(&v, 4); };
    auto u64 = [&put](uint64_t v) { put(&v, 8); };
    u32(0x4D49514E); // "NQIM"
    u32(1);
    u32(3); // a part
    u32(0);
    u64(24 + (uint64_t)n * (12 + 4 + 4));
    for (uint32_t v : {0xFFFFFFFFu, (uint32_t)n, 2u, 0u, 0u, (uint32_t)n})
        u32(v);
    size_t side = (size_t)std::sqrt((double)n) + 1;
    size_t at = s.size();
    s.resize(at + n * 20);
    float* pos = (float*)&s[at];
    uint8_t* colour = (uint8_t*)&s[at + n * 12];
    uint32_t* index = (uint32_t*)&s[at + n * 16];
    for (size_t i = 0; i < n; i++)
    {
        float x = (float)(i % side), z = (float)(i / side), y = 20.0f * sinf(x * 0.01f) * cosf(z * 0.013f);
        pos[3 * i] = x * 0.1f, pos[3 * i + 1] = y, pos[3 * i + 2] = z * 0.1f;
        colour[4 * i] = 255, colour[4 * i + 1] = (uint8_t)(128 + 6 * y), colour[4 * i + 2] = 40, colour[4 * i + 3] = 255;
        index[i] = (uint32_t)i;
    }
    u32(5); // the end
    u32(0);
    u64(8);
    u32(1);
    u32(0);
    return s;
}

bool g_windowTried = false, g_windowOk = false;
size_t g_cloud = 0; // points of the cloud the model holds

bool Window()
{
    if (g_windowTried) return g_windowOk;
    g_windowTried = true;
    if (!getenv("DISPLAY") || !g_iface.Init("Vantor HW1 bench", 800, 600, 32, false, 24, 8)) return false;
    if (!g_iface.SetDevice(new GLRDev())) return false;
    gOptions options;
    options.model = NQ_SOURCE_DIR "/data/TEAPOT.TRI";
    g_windowOk = g_main.Init(options) && g_main.m_model;
    return g_windowOk;
}

bool Cloud(size_t n)
{
    if (g_cloud == n) return true;
    gMeshImport in;
    std::vector<char> stream = CloudStream(n);
    if (!in.ReadStream(stream.data(), stream.size())) return false;
    std::vector<char>().swap(stream);
    if (!g_main.m_model->TakeImport(in, "cloud")) return false;
    g_main.PlaceCameraOnModel();
    g_cloud = n;
    return true;
}

std::map<int, double> g_millionMs; // per mode: a frame of the million-point cloud

void BM_PointCloudFrame(benchmark::State& state)
{
    size_t n = (size_t)state.range(0) * 1000000;
    int software = (int)state.range(1);
    if (!Window() || !Cloud(n))
    {
        state.SkipWithError(g_windowOk ? "the cloud could not be made" : "no display");
        return;
    }
    g_main.SetRenderMode(software);
    for (int i = 0; i < 2; i++) // warm up: the first frames fault in the driver's memory
    {
        g_main.Frame();
        g_device->Present();
    }
    std::vector<double> times;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        g_main.Frame();
        g_device->Present();
        glFinish();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    double ms = Median(times);
    state.counters["points"] = (double)g_main.m_model->Points();
    state.counters["frame_ms"] = ms;
    if (state.range(0) == 1) g_millionMs[software] = ms;
    else if (g_millionMs.count(software))
    {
        double base = g_millionMs[software];
        state.counters["million_ms"] = base;
        state.counters["ratio"] = ms / base;
        state.counters["ns_per_point"] = (ms - base) * 1e6 / (double)(n - 1000000);
    }
}
BENCHMARK(BM_PointCloudFrame)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({10, 0})
    ->Args({10, 1})
    ->ArgNames({"Mpoints", "software"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace
