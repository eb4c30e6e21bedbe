// Materials and device buffers, each beside a baseline from the same run:
// - a steady-state wireframe frame of a one-million-triangle model from
//   buffer objects against client arrays (aim: not slower);
// - one GLSL pass on a small mesh (ApplyPass, Bind of eight uniforms, draw,
//   EndPass) against the same OpenGL calls issued directly (aim: within
//   1.5x);
// - LoadScript of a large generated shader script in MB/s against the
//   reader's own line and word splitting of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/app/IFace.h"
#include "engine/core/Reader.h"
#include "engine/material/ShaderMgr.h"
#include "engine/mesh/MeshBase.h"
#include "engine/platform/Platform.h"
#include "engine/render/GLMesh.h"
#include "engine/render/GLRDev.h"
#include "engine/render/GLShader.h"

namespace
{
// One window and device for every benchmark that draws.
struct Device
{
    HWINDOW window = nullptr;
    GLRDev* dev = nullptr;
    bool ok = false;
    Device()
    {
        // When plat::Init fails the constructor returns here, leaving window and dev null, ok
        // false and g_device untouched.
        if (!plat::Init()) return;
        plat::WindowDesc desc;
        desc.title = "material bench";
        desc.width = 800;
        desc.height = 600;
        window = plat::CreateWindow(desc);
        dev = new GLRDev();
        // The && short-circuits, so dev->Init is never called when CreateWindow returned null. ok
        // is then false even though dev was allocated.
        ok = window && dev->Init(window);
        // g_device is set even when Init failed. The benchmarks below decide whether to run from
        // ok alone.
        g_device = dev;
    }
};
Device& Dev()
{
    // The static is constructed on the first call, so the window opens only when a drawing
    // benchmark first runs, and every later one reuses it. The script benchmarks never call Dev
    // and need no display.
    static Device d;
    return d;
}

// A grid of 708 x 708 quads: 1 002 528 triangles, position, normal, colour.
void FillGrid(nqMeshBase* mb, int n)
{
    // For n = 708 this is 709 × 709 = 502 681 vertices and 708 × 708 × 6 = 3 007 584 indices.
    int verts = (n + 1) * (n + 1);
    // VF_INDEX32 is requested because 502 681 vertices are more than a 16-bit index can address
    // (65 535).
    mb->Create(VF_POSITION | VF_NORMAL | VF_DIFFUSE | VF_INDEX32, verts, n * n * 6);
    void *vp = nullptr, *ip = nullptr;
    // Every GetVertex call and index write below happens between this Lock and the Unlock at the
    // end.
    mb->Lock(&vp, &ip);
    for (int y = 0; y <= n; y++)
        for (int x = 0; x <= n; x++)
        {
            float *p = nullptr, *nor = nullptr;
            uint8_t* c = nullptr;
            mb->GetVertex(y * (n + 1) + x, &p, &nor, &c);
            // Positions span -1 to 1 on both axes: x = 0 gives -1 and x = n gives 1.
            p[0] = -1 + 2.0f * x / n;
            p[1] = -1 + 2.0f * y / n;
            p[2] = 0;
            nor[0] = nor[1] = 0;
            nor[2] = 1;
            // The casts keep only the low 8 bits, so the red and green ramps wrap every 256
            // columns and rows.
            c[0] = (uint8_t)x;
            c[1] = (uint8_t)y;
            c[2] = 200;
            c[3] = 255;
        }
    uint32_t* idx = (uint32_t*)ip;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++)
        {
            // a is the cell's corner, b the next column, c the next row and d the diagonal. For n
            // = 8 at x = y = 0: a = 0, b = 1, c = 9, d = 10, giving triangles (0,1,9) and
            // (1,10,9).
            uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            uint32_t q[6] = {a, b, c, b, d, c};
            for (uint32_t v : q)
                *idx++ = v;
        }
    mb->Unlock();
}

// The device flag is passed to CreateMeshBuffer. The two wrappers below call with false (client
// arrays) and true (buffer objects); all else is identical.
void FrameOf(benchmark::State& state, bool device)
{
    Device& d = Dev();
    if (!d.ok)
    {
        state.SkipWithError("no display");
        return;
    }
    nqMeshBase* mb = d.dev->CreateMeshBuffer(device);
    FillGrid(mb, 708);
    // Wireframe is set before the timed loop and solid restored after it, so later benchmarks on
    // the shared device draw filled.
    d.dev->SetFillMode(NQ_FILL_LINE);
    for (auto _ : state)
    {
        d.dev->Clear(NQ_CLEAR_COLOR | NQ_CLEAR_DEPTH);
        d.dev->DrawMeshBuffer(mb);
        // glFinish inside the loop makes each iteration include the GPU completing the frame, not
        // only command submission.
        glFinish();
    }
    d.dev->SetFillMode(NQ_FILL_SOLID);
    state.counters["triangles"] = mb->m_triangleCount;
    delete mb;
}

void BM_Frame1M_ClientArrays(benchmark::State& state)
{
    FrameOf(state, false);
}
void BM_Frame1M_BufferObjects(benchmark::State& state)
{
    FrameOf(state, true);
}

// ---- one GLSL pass ------------------------------------------------------------
const char kSource[] = "[Vertex]\n#version 120\nuniform mat4 wvp; uniform mat4 world;\n"
                       "void main() { gl_Position = wvp * world * gl_Vertex; }\n"
                       "[Fragment]\n#version 120\nuniform vec4 a; uniform vec4 b; uniform float c;\n"
                       "uniform float d; uniform float t; uniform int w; uniform int h;\n"
                       "void main() { gl_FragColor = a + b * c * d * t + vec4(float(w + h)); }\n";
// The constants a, b, c and d plus the aliased wvp, world, t and w are the same eight uniforms
// BM_GLSLPass_DirectCalls sets by hand.
const char kEffect[] = "SetVec4 a 0.1 0.2 0.3 1\nSetVec4 b 0.5 0.5 0.5 1\nSet c 0.5\nSet d 0.25\n"
                       "Alias wvp WorldViewProjection\nAlias world World\nAlias t Time\nAlias w ScrW\n";

std::string TempFile(const char* name, const char* text)
{
    // The process id in the name keeps two concurrent runs from overwriting each other's files.
    std::string path = std::string("/tmp/nqbench_") + std::to_string(getpid()) + "_" + name;
    FILE* f = fopen(path.c_str(), "wb");
    fputs(text, f);
    fclose(f);
    return path;
}

void BM_GLSLPass_DirectCalls(benchmark::State& state)
{
    Device& d = Dev();
    if (!d.ok)
    {
        state.SkipWithError("no display");
        return;
    }
    std::string glsl = TempFile("pass.glsl", kSource);
    // CreateProgram takes the file path and returns an id. GetProgram(id) exposes the GL program
    // handle that the direct calls use.
    int id = d.dev->CreateProgram(glsl.c_str());
    GLuint program = d.dev->GetProgram(id)->m_program;
    nqMeshBase* mb = d.dev->CreateMeshBuffer(true);
    FillGrid(mb, 8);
    // The cast gives access to the GLMesh members BindArrays and DrawElements.
    GLMesh* mesh = (GLMesh*)mb;
    NQMATRIX m;
    const float a[4] = {0.1f, 0.2f, 0.3f, 1}, b[4] = {0.5f, 0.5f, 0.5f, 1};
    // Arrays are bound once, outside the loop, in both GLSL benchmarks, so only program, uniform
    // and draw work is timed. DisableClientArrays undoes the binding afterwards.
    mesh->BindArrays();
    for (auto _ : state)
    {
        g_glUseProgram(program);
        // Each uniform location is looked up on every iteration, and that lookup cost is part of
        // the baseline.
        g_glUniform4fv(g_glGetUniformLocation(program, "a"), 1, a);
        g_glUniform4fv(g_glGetUniformLocation(program, "b"), 1, b);
        g_glUniform1f(g_glGetUniformLocation(program, "c"), 0.5f);
        g_glUniform1f(g_glGetUniformLocation(program, "d"), 0.25f);
        g_glUniformMatrix4fv(g_glGetUniformLocation(program, "wvp"), 1, GL_FALSE, m.m);
        g_glUniformMatrix4fv(g_glGetUniformLocation(program, "world"), 1, GL_FALSE, m.m);
        g_glUniform1f(g_glGetUniformLocation(program, "t"), 1.0f);
        g_glUniform1i(g_glGetUniformLocation(program, "w"), 800);
        mesh->DrawElements();
        g_glUseProgram(0);
    }
    // Unlike the frame benchmarks, glFinish comes after the loop, so individual iterations are not
    // waited on.
    glFinish();
    d.dev->DisableClientArrays();
    delete mb;
    d.dev->ReleaseProgram(id);
    remove(glsl.c_str());
}

void BM_GLSLPass_ApplyPass(benchmark::State& state)
{
    Device& d = Dev();
    if (!d.ok)
    {
        state.SkipWithError("no display");
        return;
    }
    std::string glsl = TempFile("pass.glsl", kSource);
    // The effect file is a "GLSL <path>" line naming the program file, followed by kEffect.
    std::string fx = TempFile("pass.fx", (std::string("GLSL ") + glsl + "\n" + kEffect).c_str());
    nqShaderMgr mgr;
    // The script declares shader s with one pass whose NQHL line points at the effect file.
    std::string script = "Shader s\n{\n {\n  NQHL " + fx + "\n }\n}\n";
    nqReader reader(&script[0], (int)script.size(), "bench.shader");
    LoadScript(reader, &mgr);
    nqShader* shader = mgr.FindShader("s");
    // ResolveShader runs before m_passes[0] is read.
    mgr.ResolveShader(shader);
    nqShaderPass* pass = shader->m_passes[0];
    nqMeshBase* mb = d.dev->CreateMeshBuffer(true);
    FillGrid(mb, 8);
    GLMesh* mesh = (GLMesh*)mb;
    mesh->BindArrays();
    for (auto _ : state)
    {
        d.dev->ApplyPass(shader, pass);
        mesh->DrawElements();
        d.dev->EndPass(pass);
    }
    glFinish();
    d.dev->DisableClientArrays();
    delete mb;
    remove(glsl.c_str());
    remove(fx.c_str());
}

// ---- script reading -------------------------------------------------------------
std::string BigScript()
{
    std::string s;
    // 4u << 20 is 4 194 304 bytes. The loop stops at the first record that reaches it. Shader
    // names are unique, while texture names cycle through 50.
    for (int i = 0; s.size() < (4u << 20); i++)
    {
        s += "Shader s" + std::to_string(i) + "\n{\n\tNoCull\n\t{\n\t\tMap tex" + std::to_string(i % 50) +
             ".png\n\t\tBlend SrcAlpha InvSrcAlpha\n\t\ttcMod Scroll 0.1 0\n\t\ttcMod Rotate 0.5\n"
             "\t\tRGBGen Wave Sin 0.5 0.5 0 0.25\n\t\tAlpha Greater 0.5\n\t\tDiffuse 1 0.5 0.25 1\n\t}\n}\n";
    }
    return s;
}

void BM_Script_ReaderSplitting(benchmark::State& state)
{
    const std::string text = BigScript();
    std::vector<char> bytes;
    size_t words = 0;
    for (auto _ : state)
    {
        // Both script benchmarks copy the bytes afresh inside the timed loop, so each pass parses
        // identical input and both pay the same copy cost.
        bytes.assign(text.begin(), text.end());
        nqReader r(bytes.data(), (int)bytes.size(), "big.shader");
        while (r.NextCommand())
            while (r.NextWord())
                words++;
    }
    benchmark::DoNotOptimize(words);
    // The byte count is what the MB/s figure is computed from: iterations × script size.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void BM_Script_LoadScript(benchmark::State& state)
{
    const std::string text = BigScript();
    std::vector<char> bytes;
    for (auto _ : state)
    {
        // A fresh manager each iteration means every load starts with no shaders. Its construction
        // and destruction are timed too.
        nqShaderMgr mgr;
        bytes.assign(text.begin(), text.end());
        nqReader r(bytes.data(), (int)bytes.size(), "big.shader");
        LoadScript(r, &mgr);
        benchmark::DoNotOptimize(mgr.m_shaders.Num());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
} // namespace

// Each baseline first, so the pairs print side by side.
BENCHMARK(BM_Frame1M_ClientArrays)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
// UseRealTime is used because time spent waiting on the GPU does not show in CPU time.
BENCHMARK(BM_Frame1M_BufferObjects)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_GLSLPass_DirectCalls)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GLSLPass_ApplyPass)->UseRealTime()->Unit(benchmark::kMicrosecond);
// The script benchmarks use the default CPU time.
BENCHMARK(BM_Script_ReaderSplitting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_LoadScript)->Unit(benchmark::kMillisecond);
