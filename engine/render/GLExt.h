// OpenGL entry points newer than 1.1, fetched by name once a context is
// current (CheckVersions, called by GLRDev::Init). Each group sets one
// capability bit when every entry point of the group was found; a missing
// entry point stays null. Callers test the bit or the pointer before use.
// Depends on Mesa's GL/gl.h and GL/glext.h for enums and prototype types.
#pragma once

#include <cstdint>

#include <GL/gl.h>
#include <GL/glext.h>

#include "engine/render/GLExtList.h"

enum : uint32_t
{
    NQ_GLCAP_1_2 = 0x1,
    NQ_GLCAP_1_3 = 0x2,
    NQ_GLCAP_1_4 = 0x4,
    NQ_GLCAP_1_5 = 0x8,   // buffer objects: device-resident mesh buffers
    NQ_GLCAP_2_0 = 0x10,  // GLSL programs, glDrawBuffers
    NQ_GLCAP_2_1 = 0x20,
    NQ_GLCAP_FBO = 0x40,  // GL_EXT_framebuffer_object: framebuffer render targets
    NQ_GLCAP_PBUFFER = 0x80,
    NQ_GLCAP_PINNED = 0x100, // GL_AMD_pinned_memory: buffer objects over the program's own memory
};

// Capability bits found by the last CheckVersions.
extern uint32_t g_glCaps;

#define NQ_GL_DECLARE(type, name) extern type g_##name;
NQ_GL_1_2(NQ_GL_DECLARE)
NQ_GL_1_3(NQ_GL_DECLARE)
NQ_GL_1_4(NQ_GL_DECLARE)
NQ_GL_1_5(NQ_GL_DECLARE)
NQ_GL_2_0(NQ_GL_DECLARE)
NQ_GL_2_1(NQ_GL_DECLARE)
NQ_GL_EXT_FBO(NQ_GL_DECLARE)
#undef NQ_GL_DECLARE

// Swap interval of the window's context; null when the window system has
// no swap-interval entry point. True when the interval was taken.
typedef bool (*nqSwapIntervalProc)(int interval);
extern nqSwapIntervalProc g_swapInterval;

// Fetches every group, logs "Check OpenGL Version..." and one "Support!" /
// "not Support!" line per group, looks for the extensions that have a bit
// of their own (quietly: they are optional), and sets the swap interval to 0 so that
// swaps do not wait for the vertical retrace. Returns the capability bits.
uint32_t CheckVersions();

// Multi-texturing helpers that do nothing when the 1.3 entry points are
// missing (a single-unit driver then simply uses unit 0).
inline void nqActiveTexture(GLenum unit)
{
    if (g_glActiveTexture) g_glActiveTexture(unit);
}
inline void nqClientActiveTexture(GLenum unit)
{
    if (g_glClientActiveTexture) g_glClientActiveTexture(unit);
}
