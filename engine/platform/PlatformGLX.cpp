// Pixel-buffer entry points of GLX 1.3, looked up at run time through
// glXGetProcAddressARB so that nothing links against them: a GLX without
// pbuffers (or a non-GLX context) simply reports them missing.
#include <GL/glx.h>

#include "engine/platform/Platform.h"

namespace plat
{

bool GetPbufferProcs(PbufferProcs* procs)
{
    struct Entry
    {
        const char* name;
        void** slot;
    };
    const Entry entries[] = {
        {"glXChooseFBConfig", &procs->chooseFBConfig},
        {"glXGetFBConfigAttrib", &procs->getFBConfigAttrib},
        {"glXCreatePbuffer", &procs->createPbuffer},
        {"glXDestroyPbuffer", &procs->destroyPbuffer},
        {"glXQueryDrawable", &procs->queryDrawable},
        {"glXCreateNewContext", &procs->createNewContext},
        {"glXMakeContextCurrent", &procs->makeContextCurrent},
        {"glXGetCurrentDisplay", &procs->getCurrentDisplay},
    };
    bool all = true;
    for (const Entry& e : entries)
    {
        *e.slot = (void*)glXGetProcAddressARB((const GLubyte*)e.name);
        if (!*e.slot) all = false;
    }
    return all;
}

} // namespace plat
