// Run-time entry point loading: one pointer per entry point, one capability
// bit per group. Names are looked up through the platform layer
// (plat::GetProcAddress); the pixel-buffer group comes from the GLX 1.3
// pbuffer functions (plat::GetPbufferProcs).
#include "engine/render/GLExt.h"

#include <cstring>

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

uint32_t g_glCaps = 0;
nqSwapIntervalProc g_swapInterval = nullptr;

#define NQ_GL_DEFINE(type, name) type g_##name = nullptr;
NQ_GL_1_2(NQ_GL_DEFINE)
NQ_GL_1_3(NQ_GL_DEFINE)
NQ_GL_1_4(NQ_GL_DEFINE)
NQ_GL_1_5(NQ_GL_DEFINE)
NQ_GL_2_0(NQ_GL_DEFINE)
NQ_GL_2_1(NQ_GL_DEFINE)
NQ_GL_EXT_FBO(NQ_GL_DEFINE)
#undef NQ_GL_DEFINE

// Fetches one entry point; `all` turns false when it is missing.
#define NQ_GL_FETCH(type, name)                                   \
    g_##name = (type)plat::GetProcAddress(#name);                 \
    if (!g_##name) all = false;

namespace
{
void Report(bool all, uint32_t bit, const char* group)
{
    if (all)
    {
        g_glCaps |= bit;
        nqLog(NQ_LOG_PROGRESS, "%s Support!", group);
    }
    else
    {
        nqLog(NQ_LOG_ERROR, "%s not Support!", group);
    }
}

// True when the context's extension list names `name` (whole words only).
bool HasExtension(const char* name)
{
    const char* list = (const char*)glGetString(GL_EXTENSIONS);
    size_t length = strlen(name);
    for (const char* at = list; at && (at = strstr(at, name)); at += length)
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == 0)) return true;
    return false;
}
} // namespace

uint32_t CheckVersions()
{
    bool all;
    g_glCaps = 0;
    nqLog(NQ_LOG_PROGRESS, "Check OpenGL Version...");

    all = true;
    NQ_GL_1_2(NQ_GL_FETCH)
    Report(all, NQ_GLCAP_1_2, "OpenGL_1_2");
    all = true;
    NQ_GL_1_3(NQ_GL_FETCH)
    Report(all, NQ_GLCAP_1_3, "OpenGL_1_3");
    all = true;
    NQ_GL_1_4(NQ_GL_FETCH)
    Report(all, NQ_GLCAP_1_4, "OpenGL_1_4");
    all = true;
    NQ_GL_1_5(NQ_GL_FETCH)
    Report(all, NQ_GLCAP_1_5, "OpenGL_1_5");
    all = true;
    NQ_GL_2_0(NQ_GL_FETCH)
    Report(all, NQ_GLCAP_2_0, "OpenGL_2_0");
    all = true;
    NQ_GL_2_1(NQ_GL_FETCH)
    Report(all, NQ_GLCAP_2_1, "OpenGL_2_1");
    all = true;
    NQ_GL_EXT_FBO(NQ_GL_FETCH)
    Report(all, NQ_GLCAP_FBO, "GL_EXT_framebuffer_object");

    plat::PbufferProcs pbuffer;
    Report(plat::GetPbufferProcs(&pbuffer), NQ_GLCAP_PBUFFER, "GL_PBuffer");
    if ((g_glCaps & NQ_GLCAP_1_5) && HasExtension("GL_AMD_pinned_memory")) g_glCaps |= NQ_GLCAP_PINNED;

    // The window system names its swap-interval entry point in one of these
    // ways; with none of them swaps keep their default pacing.
    g_swapInterval = nullptr;
    if (plat::GetProcAddress("glXSwapIntervalEXT") || plat::GetProcAddress("glXSwapIntervalMESA") ||
        plat::GetProcAddress("glXSwapIntervalSGI"))
        g_swapInterval = plat::SetSwapInterval;
    if (g_swapInterval) g_swapInterval(0);
    return g_glCaps;
}
