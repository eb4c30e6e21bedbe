// UI manager costs. Per frame: Update plus Draw of a bar of ten buttons
// with texts (and the hint panel), drawn through the OpenGL device under
// the current DISPLAY, against the same frame with an empty UI; both end
// with glFinish so that the drawing itself is counted; a variant without
// the button texts shows what the text drawing takes. Headless: Update
// plus Draw without a device (the tree walk alone) against an empty
// tree. Loading: the ten-button script read into a fresh manager against
// reading its commands and words with nqReader alone; a panel holding a
// row of 100, 1,000 and 10,000 buttons shows that loading grows linearly
// with the objects (the fitted complexity is printed). Text: main.ui and a
// panel of 2,000 characters of rich text with glyph quads batched (the
// device's default) against one draw per glyph (the device's per-glyph
// path, kept as the baseline). Widgets: a frame of main.ui with the help
// form, a full console and a filled model list against main.ui alone; a
// memo given 10,000 lines one AddLine at a time against LoadFile of the
// same lines. A frame of 1,000 and 4,000 drawn buttons gives the cost
// of one object per frame ("per_object", in seconds), which sets the
// manager's object limit. Times in microseconds.
//
// Every drawn frame also reports per frame: wall_us, cpu_us (the whole
// process: Mesa's rasterizer threads do most of the drawing, after the
// calling thread has issued it) and allocs (heap allocations once the
// tree is laid out, which must be 0). The empty UI, main.ui and main.ui
// with its widgets run first and in that order: main.ui reports what it
// costs over the empty UI (over_empty_wall_us, over_empty_cpu_us, aim: at
// most 1,000) and the widgets frame its ratio to main.ui alone
// (x_main_wall, x_main_cpu, aim: at most 2); main.ui with its textured
// quads drawn whole (the device draws only their inked part) shows what
// that saves. The bar's fill alone (one
// translucent 800 x 80 panel, 64,000 pixels) shows what blending pixels
// costs the software rasterizer against the empty UI.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <string>
#include <vector>

#include "engine/app/IFace.h"
#include "engine/core/Reader.h"
#include "engine/render/GLRDev.h"
#include "engine/render/RDevBase.h"
#include "engine/ui/UIList.h"
#include "engine/ui/UIMemo.h"
#include "engine/ui/UIMgr.h"
#include "engine/ui/UIPanel.h"
#include "bench/AllocCounter.h"

namespace
{
double Seconds(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Means per frame of one frame benchmark.
struct FrameFigures
{
    double wall = 0, cpu = 0, allocs = 0;
};
FrameFigures s_emptyUI, s_mainUI; // the baselines, measured first in the run

// Runs `frame` as the benchmark's loop after a few frames that lay the tree
// out, and reports the figures of one frame.
template <typename F> FrameFigures MeasureFrames(benchmark::State& state, F frame)
{
    for (int i = 0; i < 3; i++)
        frame();
    const long allocs = g_allocs;
    const double wall = Seconds(CLOCK_MONOTONIC), cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state)
        frame();
    const double n = state.iterations() > 0 ? (double)state.iterations() : 1.0;
    FrameFigures f;
    f.wall = (Seconds(CLOCK_MONOTONIC) - wall) / n * 1e6;
    f.cpu = (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) / n * 1e6;
    f.allocs = (double)(g_allocs - allocs) / n;
    state.counters["wall_us"] = f.wall;
    state.counters["cpu_us"] = f.cpu;
    state.counters["allocs"] = f.allocs;
    return f;
}

// A frame as the viewer draws its UI, finished so that the drawing counts.
void DrawFrame(nqUIMgr& mgr)
{
    g_device->Clear(NQ_CLEAR_COLOR | NQ_CLEAR_DEPTH);
    g_device->BeginScene();
    g_iface.Set2D();
    mgr.Update(1.0f / 60);
    mgr.Draw();
    g_device->EndScene();
    glFinish();
}
std::string TenButtons(bool text = true)
{
    std::string s = "Object Panel\n{\n\tName Bar\n\tAlign Top\n\tHeight 40\n\tBevel Raise\n"
                    "\tObject[10] Button\n\t{\n\t\tName B\n\t\tRectWH 4 4 70 30\n\t\t+X 74\n"
                    "\t\tHint A button\n";
    if (text) s += "\t\tText \"Button\"\n";
    return s + "\t}\n}\n";
}

void Load(nqUIMgr& mgr, const std::string& script)
{
    std::vector<char> bytes(script.begin(), script.end());
    nqReader reader(bytes.data(), (int)bytes.size(), "bench.ui");
    mgr.Load(reader);
}

bool s_deviceTried = false, s_deviceOk = false;
bool Device()
{
    if (s_deviceTried) return s_deviceOk;
    s_deviceTried = true;
    s_deviceOk = g_iface.Init("ui bench", 800, 600, 32, false, 24, 8) && g_iface.SetDevice(new GLRDev());
    return s_deviceOk;
}

FrameFigures Frame(benchmark::State& state, const std::string& script, bool batched = true,
                   const char* richText = nullptr, bool inkOnly = true)
{
    if (!Device())
    {
        state.SkipWithError("no display");
        return FrameFigures();
    }
    GLRDev* dev = static_cast<GLRDev*>(g_device);
    dev->m_textBatching = batched;
    dev->m_inkOnly = inkOnly;
    nqUIMgr mgr;
    Load(mgr, script);
    if (richText)
        if (nqUIPanel* page = dynamic_cast<nqUIPanel*>(mgr.FindObject("Page"))) page->SetRichText(richText);
    // The hint shows over the first button, as while the user points at it.
    mgr.OnMessage(nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    FrameFigures f = MeasureFrames(state, [&] { DrawFrame(mgr); });
    dev->m_textBatching = true;
    dev->m_inkOnly = true;
    return f;
}

void BM_FrameEmptyUI(benchmark::State& state)
{
    s_emptyUI = Frame(state, "");
}

// 2,000 characters on one multi-line panel, a new colour every 50.
std::string RichText2000()
{
    std::string text;
    const char* colours[] = {"\x03\xFF\x40\x40\xFF", "\x03\x40\xFF\x40\xFF", "\x03\xFF\xFF\xFF\xFF"};
    for (int i = 0; i < 2000; i++)
    {
        if (i % 50 == 0) text += colours[(i / 50) % 3];
        text += (char)('a' + i % 26);
        if (i % 80 == 79) text += '\n';
    }
    return text;
}
const char* kPage = "Object Panel\n{\n\tName Page\n\tRectWH 0 0 800 600\n\tMultiLine true\n}\n";
void BM_FrameRichText(benchmark::State& state) { Frame(state, kPage, true, RichText2000().c_str()); }
void BM_FrameRichTextPerGlyph(benchmark::State& state) { Frame(state, kPage, false, RichText2000().c_str()); }
void BM_FrameTenButtons(benchmark::State& state) { Frame(state, TenButtons()); }
// The same buttons without their texts: what the text drawing costs.
void BM_FrameTenButtonsNoText(benchmark::State& state) { Frame(state, TenButtons(false)); }

void Headless(benchmark::State& state, const std::string& script)
{
    nqRDevBase* device = g_device;
    g_device = nullptr; // the walk alone
    {
        nqUIMgr mgr;
        Load(mgr, script);
        for (auto _ : state)
        {
            mgr.Update(1.0f / 60);
            mgr.Draw();
        }
    }
    g_device = device;
}

void BM_HeadlessEmptyUI(benchmark::State& state) { Headless(state, ""); }
void BM_HeadlessTenButtons(benchmark::State& state) { Headless(state, TenButtons()); }

void BM_ReadScriptWordsOnly(benchmark::State& state)
{
    const std::string script = TenButtons();
    std::vector<char> bytes(script.size());
    size_t sink = 0;
    for (auto _ : state)
    {
        memcpy(bytes.data(), script.data(), script.size());
        nqReader reader(bytes.data(), (int)bytes.size(), "bench.ui");
        while (char* word = reader.NextCommand())
        {
            sink += strlen(word);
            while (char* w = reader.NextWord()) sink += strlen(w);
        }
    }
    benchmark::DoNotOptimize(sink);
}

void BM_LoadTenButtons(benchmark::State& state)
{
    nqRDevBase* device = g_device;
    g_device = nullptr;
    const std::string script = TenButtons();
    for (auto _ : state)
    {
        nqUIMgr mgr;
        Load(mgr, script);
        benchmark::DoNotOptimize(mgr.m_root);
    }
    g_device = device;
}
// A panel with a row of n buttons (each a clone of the first, moved along).
std::string ManyButtons(int n)
{
    std::string s = "Object Panel\n{\n\tName Bar\n\tRectWH 0 0 800 600\n"
                    "\tObject[" + std::to_string(n) + "] Button\n\t{\n\t\tName B\n\t\tRectWH 0 0 30 20\n"
                    "\t\t+X 1\n\t\tText \"B\"\n\t}\n}\n";
    return s;
}

void BM_LoadButtonRow(benchmark::State& state)
{
    nqRDevBase* device = g_device;
    g_device = nullptr;
    const std::string script = ManyButtons((int)state.range(0));
    for (auto _ : state)
    {
        nqUIMgr mgr;
        Load(mgr, script);
        benchmark::DoNotOptimize(mgr.m_root);
    }
    state.SetComplexityN(state.range(0));
    g_device = device;
}
} // namespace

// The viewer's own main.ui, read from data/ as the viewer reads it.
std::string MainUI()
{
    std::string path = std::string(NQ_SOURCE_DIR) + "/data/main.ui";
    FILE* f = fopen(path.c_str(), "rb");
    std::string text;
    char buf[4096];
    size_t n;
    while (f && (n = fread(buf, 1, sizeof(buf), f)) > 0)
        text.append(buf, n);
    if (f) fclose(f);
    return text;
}
void BM_FrameBarFill(benchmark::State& state)
{
    const FrameFigures f = Frame(state, "Object Panel\n{\n\tRectWH 0 520 800 80\n\tColor RGBA(12,14,20,190)\n}\n");
    if (s_emptyUI.wall <= 0) return;
    state.counters["over_empty_wall_us"] = f.wall - s_emptyUI.wall;
    state.counters["over_empty_cpu_us"] = f.cpu - s_emptyUI.cpu;
}
void BM_FrameMainUI(benchmark::State& state)
{
    if (chdir(NQ_SOURCE_DIR "/data") != 0) state.SkipWithError("no data folder");
    s_mainUI = Frame(state, MainUI());
    if (s_emptyUI.wall <= 0) return; // the baseline was filtered out
    state.counters["over_empty_wall_us"] = s_mainUI.wall - s_emptyUI.wall;
    state.counters["over_empty_cpu_us"] = s_mainUI.cpu - s_emptyUI.cpu;
}
// main.ui with every textured quad drawn whole, also where its texels'
// alpha is 0 (the light band is mostly such texels): what drawing only the
// inked part saves.
void BM_FrameMainUIWholeQuads(benchmark::State& state)
{
    if (chdir(NQ_SOURCE_DIR "/data") != 0) state.SkipWithError("no data folder");
    const FrameFigures f = Frame(state, MainUI(), true, nullptr, false);
    if (s_emptyUI.wall <= 0) return;
    state.counters["over_empty_wall_us"] = f.wall - s_emptyUI.wall;
    state.counters["over_empty_cpu_us"] = f.cpu - s_emptyUI.cpu;
}
void BM_FrameMainUIPerGlyph(benchmark::State& state)
{
    if (chdir(NQ_SOURCE_DIR "/data") != 0) state.SkipWithError("no data folder");
    Frame(state, MainUI(), false);
}
void BM_LoadMainUI(benchmark::State& state)
{
    if (chdir(NQ_SOURCE_DIR "/data") != 0) state.SkipWithError("no data folder");
    const std::string script = MainUI();
    for (auto _ : state)
    {
        nqUIMgr mgr;
        Load(mgr, script);
        benchmark::DoNotOptimize(&mgr);
    }
}

// main.ui with its widgets open: the help form (its memo reads help.txt),
// the console full and shown, the model list holding a dozen files.
void BM_FrameMainUIWidgets(benchmark::State& state)
{
    if (chdir(NQ_SOURCE_DIR "/data") != 0 || !Device())
    {
        state.SkipWithError("no data folder or display");
        return;
    }
    nqUIMgr mgr;
    Load(mgr, MainUI());
    LoadUI("help.ui", &mgr);
    if (nqUIWin* help = dynamic_cast<nqUIWin*>(mgr.FindObject("HelpForm"))) help->SetVisible(true);
    if (nqUIConsole* console = dynamic_cast<nqUIConsole*>(mgr.FindObject("Console")))
    {
        console->SetVisible(true);
        for (int i = 0; i < 40; i++)
            console->AddLine(("line " + std::to_string(i)).c_str(), nullptr, 0);
        mgr.SetFocus(console->m_edit); // the caret blinks
    }
    if (nqUIList* list = dynamic_cast<nqUIList*>(mgr.FindObject("ModelList")))
        for (int i = 0; i < 12; i++)
        {
            nqUIPanel* item = new nqUIPanel(&mgr);
            item->SetHeight(18);
            item->SetText(("MODEL" + std::to_string(i) + ".TRI").c_str());
            list->AddItem(item);
        }
    const FrameFigures f = MeasureFrames(state, [&] {
        mgr.OnMessage(nullptr, WM_TIMER, NQ_UI_TIMER_ID, 0);
        DrawFrame(mgr);
    });
    if (s_mainUI.wall <= 0) return; // the baseline was filtered out
    state.counters["x_main_wall"] = f.wall / s_mainUI.wall;
    state.counters["x_main_cpu"] = f.cpu / s_mainUI.cpu;
}

// 10,000 memo lines: one AddLine each (the per-line cost must not grow with
// the memo) against LoadFile of the same lines.
const int k_memoLines = 10000;
nqUIMemo* MakeMemo(nqUIMgr& mgr)
{
    Load(mgr, "Object Memo\n{\nName M\nRectWH 0 0 400 300\n}\n");
    return dynamic_cast<nqUIMemo*>(mgr.FindObject("M"));
}
void BM_MemoAddLines(benchmark::State& state)
{
    Device();
    for (auto _ : state)
    {
        nqUIMgr mgr;
        nqUIMemo* memo = MakeMemo(mgr);
        char line[32];
        for (int i = 0; i < k_memoLines; i++)
        {
            snprintf(line, sizeof(line), "memo line %d", i);
            memo->AddLineText(line);
        }
        benchmark::DoNotOptimize(memo->m_scroll->m_max);
    }
}
void BM_MemoLoadFile(benchmark::State& state)
{
    Device();
    std::string path = "/tmp/nq-bench-memo-" + std::to_string(getpid()) + ".txt";
    FILE* f = fopen(path.c_str(), "wb");
    for (int i = 0; f && i < k_memoLines; i++)
        fprintf(f, "memo line %d\n", i);
    if (f) fclose(f);
    for (auto _ : state)
    {
        nqUIMgr mgr;
        nqUIMemo* memo = MakeMemo(mgr);
        memo->LoadFile(path.c_str());
        benchmark::DoNotOptimize(memo->m_scroll->m_max);
    }
    unlink(path.c_str());
}

// A frame of N buttons like the viewer's (a look, a text, a hint) in one
// panel, drawn: what one more object costs a frame, against the empty UI.
// The manager's object limit is set from this figure.
void BM_FrameButtonRow(benchmark::State& state)
{
    std::string s = "Object Panel\n{\n\tName Row\n\tRectWH 0 0 800 600\n\tObject[" +
                    std::to_string(state.range(0)) +
                    "] Button\n\t{\n\t\tName B\n\t\tRectWH 4 4 70 30\n\t\t+X 0.07\n\t\t+Y 0.05\n"
                    "\t\tHint A button\n\t\tText \"Button\"\n\t}\n}\n";
    Frame(state, s);
    state.counters["per_object"] =
        benchmark::Counter((double)state.range(0), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// The baselines first: they run in the order they are registered.
BENCHMARK(BM_FrameEmptyUI)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameBarFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMainUI)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMainUIWidgets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMainUIWholeQuads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameButtonRow)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoAddLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoLoadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameMainUIPerGlyph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameRichText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameRichTextPerGlyph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadMainUI)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameTenButtons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameTenButtonsNoText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessEmptyUI)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeadlessTenButtons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadScriptWordsOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadTenButtons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadButtonRow)->Arg(100)->Arg(1000)->Arg(10000)->Complexity()->Unit(benchmark::kMicrosecond);
