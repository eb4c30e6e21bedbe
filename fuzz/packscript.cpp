// Arbitrary bytes as an image pack script, read through the file-open hook
// from an exact-size heap copy; then every sub-image name the script made is
// looked up again. Image lines name files that do not exist (only the script
// opens), so they take the failure path; no device is needed.
#include <cstdint>
#include <cstring>

#include "engine/core/File.h"
#include "engine/image/Texture.h"

static const uint8_t* s_data;
static size_t s_size;

static nqFile* OpenScript(const char* name, const char* mode)
{
    if (strcmp(name, "fuzz.pack") != 0) return nullptr;
    nqFile* f = new nqFile;
    f->m_data = new uint8_t[s_size + 1];
    if (s_size) memcpy(f->m_data, s_data, s_size);
    f->m_data[s_size] = 0;
    f->m_size = (int)s_size;
    f->m_start = f->m_cursor = f->m_data;
    f->m_name.Set(name);
    return f;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 18)) return 0;
    s_data = data;
    s_size = size;
    g_openFileHook = OpenScript;
    nqTexture mgr;
    mgr.LoadPackScript("fuzz.pack");
    volatile float sink = 0;
    mgr.m_subImages.ForEach([&](nqIMap<int>::defNode* node) {
        float r[4];
        sink += (float)mgr.GetPackImage(node->key.m_text, r, 0) + r[0];
    });
    (void)sink;
    return 0;
}
