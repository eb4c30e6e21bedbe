// Core utilities against standard baselines measured in the same run:
//   List Add vs std::vector::push_back; nqIMap lookups of 10,000 keys vs
//   std::unordered_map; nqReader line and word splitting (bytes/s);
//   ParseFloat of plain numbers vs strtod.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/List.h"
#include "engine/core/Map.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"

// ---- List --------------------------------------------------------------------
static void BM_ListAdd(benchmark::State& state)
{
    const int n = (int)state.range(0);
    for (auto _ : state)
    {
        // A fresh list each iteration means every pass times the growth from empty plus the list's
        // destruction at the end of the scope.
        nq::List<int> l;
        for (int i = 0; i < n; i++) l.Add(i);
        // Keeping the buffer pointer observable stops the compiler from dropping the filled list
        // as unused.
        benchmark::DoNotOptimize(l.m_data);
    }
    // Items count every added element: for example, 100000 elements over 50 iterations reports
    // 5,000,000 items.
    state.SetItemsProcessed(state.iterations() * n);
}
// The vector baseline below is registered with the same two sizes, so each size pairs one to one.
BENCHMARK(BM_ListAdd)->Arg(1000)->Arg(100000);

static void BM_VectorPushBack(benchmark::State& state)
{
    const int n = (int)state.range(0);
    for (auto _ : state)
    {
        std::vector<int> v;
        for (int i = 0; i < n; i++) v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VectorPushBack)->Arg(1000)->Arg(100000);

// ---- maps --------------------------------------------------------------------
static std::vector<std::string> MakeKeys(int n)
{
    std::vector<std::string> keys;
    char buf[64];
    for (int i = 0; i < n; i++)
    {
        // The index is padded to five digits, so 42 gives "Textures/Effect_00042.png". All keys
        // share the same long prefix and differ only in the digits near the end.
        snprintf(buf, sizeof(buf), "Textures/Effect_%05d.png", i);
        keys.push_back(buf);
    }
    return keys;
}

static void BM_IMapLookup10k(benchmark::State& state)
{
    auto keys = MakeKeys(10000);
    nqIMap<int> m;
    // The map is filled before the timed loop, so only lookups are measured.
    for (int i = 0; i < 10000; i++) m.Set(keys[i].c_str(), i);
    size_t k = 0;
    for (auto _ : state)
    {
        int v;
        // Only Lookup's return value is kept live; the value written into v is never read.
        benchmark::DoNotOptimize(m.Lookup(keys[k].c_str(), &v));
        // k walks through all 10,000 keys in order and wraps to 0, so each key is looked up
        // equally often.
        if (++k == keys.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IMapLookup10k);

static void BM_UnorderedMapLookup10k(benchmark::State& state)
{
    auto keys = MakeKeys(10000);
    std::unordered_map<std::string, int> m;
    for (int i = 0; i < 10000; i++) m[keys[i]] = i;
    size_t k = 0;
    for (auto _ : state)
    {
        // The same per-lookup work as nqIMap's key: a case-folded copy.
        std::string key = keys[k];
        // The copy and the folding run inside the timed loop, so their cost counts against this
        // baseline.
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c += 32;
        benchmark::DoNotOptimize(m.find(key));
        if (++k == keys.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapLookup10k);

static void BM_UnorderedMapLookup10kNoFold(benchmark::State& state)
{
    auto keys = MakeKeys(10000);
    std::unordered_map<std::string, int> m;
    for (int i = 0; i < 10000; i++) m[keys[i]] = i;
    size_t k = 0;
    for (auto _ : state)
    {
        // The stored string is looked up directly, with no copy and no folding, which gives the
        // bare table cost beside the folded variant.
        benchmark::DoNotOptimize(m.find(keys[k]));
        if (++k == keys.size()) k = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapLookup10kNoFold);

// ---- reader ------------------------------------------------------------------
static std::string MakeScript(size_t bytes)
{
    std::string s;
    // The fixed seed makes the script identical in every run and in each benchmark that builds it,
    // so a reader and its baseline see the same bytes.
    std::mt19937 rng(7);
    const char* words[] = {"Window", "Pos", "Size", "Color", "RGBA(255,255,255,255)", "Text", "1.5", "-20", "Button"};
    // The test runs only after a whole line is appended, so the script can overshoot bytes by up
    // to one line.
    while (s.size() < bytes)
    {
        // Each line gets 1 to 6 words, separated at random by a space or a tab.
        int n = 1 + rng() % 6;
        for (int i = 0; i < n; i++)
        {
            if (i) s += (rng() & 1) ? " " : "\t";
            s += words[rng() % 9];
        }
        // About one line in four ends in CRLF, and about one in ten is followed by a remark line.
        s += (rng() % 4 == 0) ? "\r\n" : "\n";
        if (rng() % 10 == 0) s += "// a remark line\n";
    }
    return s;
}

static void BM_ReaderLines(benchmark::State& state)
{
    std::string script = MakeScript(16 << 20);
    // With timing paused, the working copy is restored from script before each pass, so every pass
    // starts from the same bytes whatever the reader does to its buffer.
    std::vector<char> work(script.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        memcpy(work.data(), script.data(), script.size());
        state.ResumeTiming();
        // 16 << 20 is 16 MiB, which fits the int size the reader is given.
        nqReader r(work.data(), (int)work.size());
        size_t lines = 0;
        while (r.NextLine()) lines++;
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)script.size());
}
BENCHMARK(BM_ReaderLines)->Unit(benchmark::kMillisecond);

static void BM_MemchrBaseline(benchmark::State& state)
{
    std::string script = MakeScript(16 << 20);
    for (auto _ : state)
    {
        const char* p = script.data();
        const char* end = p + script.size();
        size_t lines = 0;
        // Each found '\n' moves p just past it, and the loop ends when none remain. The count is
        // the number of LF bytes, so a CRLF line counts once.
        while (const char* lf = (const char*)memchr(p, '\n', end - p))
        {
            p = lf + 1;
            lines++;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)script.size());
}
BENCHMARK(BM_MemchrBaseline)->Unit(benchmark::kMillisecond);

static void BM_ReaderWords(benchmark::State& state)
{
    std::string script = MakeScript(16 << 20);
    std::vector<char> work(script.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        memcpy(work.data(), script.data(), script.size());
        state.ResumeTiming();
        nqReader r(work.data(), (int)work.size());
        size_t words = 0;
        // The call that starts a command counts as one word, and each further NextWord on it adds
        // one.
        while (r.NextCommand())
        {
            words++;
            while (r.NextWord()) words++;
        }
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)script.size());
}
BENCHMARK(BM_ReaderWords)->Unit(benchmark::kMillisecond);

static void BM_StrtokWordsBaseline(benchmark::State& state)
{
    std::string script = MakeScript(16 << 20);
    // The extra byte holds the string's terminating NUL, which is copied too so that strtok_r
    // stops at the end.
    std::vector<char> work(script.size() + 1);
    for (auto _ : state)
    {
        state.PauseTiming();
        memcpy(work.data(), script.data(), script.size() + 1);
        state.ResumeTiming();
        size_t words = 0;
        char* save = nullptr;
        // strtok_r writes NULs over the delimiters in work, which is why the copy is restored
        // before each pass. CR is a delimiter, so CRLF ends split like LF.
        for (char* w = strtok_r(work.data(), " \t\r\n", &save); w; w = strtok_r(nullptr, " \t\r\n", &save)) words++;
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)script.size());
}
BENCHMARK(BM_StrtokWordsBaseline)->Unit(benchmark::kMillisecond);

// ---- ParseFloat ----------------------------------------------------------------
static std::vector<std::string> MakeNumbers()
{
    std::vector<std::string> v;
    std::mt19937 rng(3);
    char buf[32];
    for (int i = 0; i < 4096; i++)
    {
        // rng() % 2000000 / 1000 - 1000 lies in -1000.000 to 999.999: 1234567 gives 1234.567 -
        // 1000, printed as "234.567".
        float f = (float)((double)(rng() % 2000000) / 1000.0 - 1000.0);
        snprintf(buf, sizeof(buf), "%.3f", f);
        v.push_back(buf);
    }
    return v;
}

static void BM_ParseFloatPlain(benchmark::State& state)
{
    auto nums = MakeNumbers();
    size_t k = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ParseFloat(nums[k].c_str()));
        // The mask wraps k from 4095 to 0. This equals % 4096 only because there are exactly 4096
        // numbers.
        k = (k + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseFloatPlain);

static void BM_Strtod(benchmark::State& state)
{
    auto nums = MakeNumbers();
    size_t k = 0;
    for (auto _ : state)
    {
        // The conversion to float is part of the timed work.
        benchmark::DoNotOptimize((float)strtod(nums[k].c_str(), nullptr));
        k = (k + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Strtod);

static void BM_ParseFloatExpression(benchmark::State& state)
{
    // A constant string with operators has no strtod counterpart, so this benchmark stands alone.
    for (auto _ : state) benchmark::DoNotOptimize(ParseFloat("0.5*4+1.25"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseFloatExpression);
