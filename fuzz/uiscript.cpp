// UI scripts from arbitrary bytes: the top-level reader, object blocks,
// rows, clones, parameter blocks, events and every widget property table,
// then Save, a second load of what was saved, a few routed mouse messages,
// Update and Draw (headless). Files are never opened: the file-open hook
// refuses every name, and inputs naming the crop tool (which writes files)
// or music (which the media layer opens by path) are skipped.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/File.h"
#include "engine/core/Reader.h"
#include "engine/ui/UIMgr.h"
#include "fuzz/SmallQuarantine.h"

static nqFile* NoFiles(const char*, const char*)
{
    return nullptr;
}

static void Quiet(const nqLogRecord&)
{
}

// Whether the bytes hold the word (lower case letters) in any case. Left
// out of the coverage feedback: the scan of every byte with the library's
// compare, each reported to the fuzzer, took a fifth of the time.
__attribute__((no_sanitize("coverage"))) static bool Names(const uint8_t* data, size_t size, const char* word)
{
    size_t n = strlen(word);
    for (size_t i = 0; i + n <= size; i++)
    {
        size_t k = 0;
        while (k < n && (data[i + k] | 0x20) == (uint8_t)word[k])
            k++;
        if (k == n) return true;
    }
    return false;
}

static void LoadBytes(nqUIMgr& mgr, const char* bytes, size_t size)
{
    // The widgets' own small images (scroll-bar arrows) fit a small atlas;
    // the default 1024 x 1024 one, cleared for every input, would cost more
    // than everything else the input does.
    mgr.SetPackImageSize(64);
    // A small object limit: inputs still reach it and its refusals (rows,
    // clones, nesting) without building, saving and reading back thousands
    // of objects, which made most of the time of an input.
    mgr.m_maxObjects = 64;
    // An exact-size copy: AddressSanitizer sees any read past the block.
    char* copy = new char[size ? size : 1];
    if (size) memcpy(copy, bytes, size);
    nqReader reader(copy, (int)size, "fuzz.ui");
    mgr.Load(reader);
    delete[] copy;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    if (Names(data, size, "crop") || Names(data, size, "music")) return 0;
    g_openFileHook = NoFiles;
    g_fallbackHook = nullptr;
    g_logHook = Quiet;
    // No debug window listens: a failed send per record took a tenth of
    // the time.
    g_logSend = false;

    std::vector<char> saved;
    {
        nqUIMgr mgr;
        LoadBytes(mgr, (const char*)data, size);
        // Mouse over the tree: moves, presses, releases, right clicks.
        const uint32_t messages[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                                     WM_LBUTTONUP, WM_RBUTTONUP, WM_MOUSEMOVE, WM_SIZING};
        for (int i = 0; i < 8; i++)
        {
            int x = size > (size_t)i ? data[i] * 3 : 10, y = size > (size_t)i + 8 ? data[i + 8] * 2 : 10;
            mgr.OnMessage(nullptr, messages[i], 0, MAKELPARAM(x, y));
        }
        mgr.Update(0.05f);
        mgr.Draw();
        char* buffer = nullptr;
        size_t length = 0;
        FILE* f = open_memstream(&buffer, &length);
        mgr.Save(f);
        fclose(f);
        saved.assign(buffer, buffer + length);
        free(buffer);
    }
    {
        nqUIMgr again;
        LoadBytes(again, saved.data(), saved.size());
        again.Clear();
    }
    g_logHook = nullptr;
    g_logSend = true;
    return 0;
}
