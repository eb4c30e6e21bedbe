// nqLog: coloured log records for the external debug window "NQDebugWin".
// A record is {colour, text}; colours are 0x00BBGGRR values. When no debug
// window runs and no hook is installed the record is dropped silently.
#pragma once

#include <cstdint>

enum : int32_t
{
    NQ_LOG_ERROR = 255,         // errors ("File not Found:%s", "%s Line %d Error!")
    NQ_LOG_PROGRESS = 65280,    // progress and notices
    NQ_LOG_MESH = 51200,        // mesh processing steps
    NQ_LOG_DATA = 39735,        // data writes
    NQ_LOG_SCRIPT = 13132800,   // script loading
};

// One record as it travels to the debug window.
struct nqLogRecord
{
    int32_t colour;
    char text[4090]; // zero-terminated, cut to fit
};

// Receives every record after it was sent; null by default. Tests install
// one to see what the engine logged.
typedef void (*nqLogHook)(const nqLogRecord& record);
extern nqLogHook g_logHook;

// Whether records go to the debug window at all; true by default. With no
// window running each record still costs a failed send to the system; a
// host that only wants the hook and logs at a high rate (a fuzz harness
// reading thousands of broken scripts a second) turns it off.
extern bool g_logSend;

// Formats and sends one record. Nothing for a null or empty format.
void nqLog(int32_t colour, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The shell's shared 4096-byte formatting buffer (nqShowMessage, nqDrawText,
// ColorText); the next formatting call overwrites it.
extern char g_textBuffer[4096];
