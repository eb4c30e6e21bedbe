// Log front end: formats a record and hands it to the platform's transport
// (a datagram socket the debug-window receiver listens on). Any thread may
// log (the level-of-detail builder does): the hook sees one record at a time.
#include "engine/core/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "engine/platform/Platform.h"

nqLogHook g_logHook = nullptr;
bool g_logSend = true;
char g_textBuffer[4096];

void nqLog(int32_t colour, const char* format, ...)
{
    if (!format || !*format) return;
    nqLogRecord record;
    record.colour = colour;
    va_list args;
    va_start(args, format);
    vsnprintf(record.text, sizeof(record.text), format, args);
    va_end(args);
    if (g_logSend) plat::LogSend(record.colour, record.text);
    static std::recursive_mutex hookLock; // recursive: a hook may log in turn
    std::lock_guard<std::recursive_mutex> lock(hookLock);
    if (g_logHook) g_logHook(record);
}
