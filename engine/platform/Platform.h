// The platform layer: every service the engine needs from the operating
// system, as plain functions. Above this line the engine speaks in window
// messages, virtual keys and code-page-950 text; below it each backend file
// talks to one library:
//   PlatformSDL.cpp    windows, events -> messages, timers, message boxes,
//                      cursors, clipboard, text input, OpenGL contexts (SDL2)
//   PlatformGLX.cpp    pixel-buffer entry points (GLX 1.3, looked up at run time)
//   PlatformPosix.cpp  clock, files, directory listing, current directory
//   PlatformLog.cpp    log records to the debug window (local datagram socket)
//   PlatformText.cpp   code page 950 <-> UTF-8 / UTF-32 (iconv)
//   PlatformFont.cpp   system fonts: face lookup and glyph rasterising
//                      (fontconfig, FreeType)
//   PlatformMedia.cpp  music and video players (GStreamer playbin)
//   PlatformSound.cpp  sounds made from file bytes (SDL2_mixer)
//   PlatformWatch.cpp  changes to a file on disk (inotify)
//   PlatformChild.cpp  work run in a child process under limits (POSIX)
// No header of any platform library is included here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "engine/platform/WinMsg.h"

typedef struct nqPlatWindow* HWINDOW;  // opaque application window
typedef struct nqPlatCursor* HCURSORP; // opaque cursor
typedef void* HGLCONTEXT;              // opaque OpenGL context

// One window message as the window procedure sees it.
struct nqMessage
{
    HWINDOW hwnd;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

// Timer procedure: (window, WM_TIMER, id, tick count).
typedef void (*nqTimerProc)(HWINDOW, uint32_t, uintptr_t, uint32_t);

struct nqRect
{
    int left, top, right, bottom;
};

namespace plat
{

// ---- [SECTION] start-up -------------------------------------------------
// Initialises the video and event subsystems once; false when no video
// driver can start (no display). Safe to call repeatedly.
bool Init();
// Shuts the library down (all windows must be gone).
void Quit();
// Before Init: windows without any display server. OpenGL contexts are made
// through EGL on an offscreen surface; pictures and frames work, input and
// message boxes do not (messages go to standard error).
void SetHeadless(bool headless);
bool IsHeadless();

// ---- [SECTION] windows --------------------------------------------------
struct WindowDesc
{
    const char* title = nullptr; // code page 950; null: no title
    int width = 800;             // client area
    int height = 600;
    int colorBits = 32;
    int depthBits = 24;   // OpenGL pixel-format request
    int stencilBits = 8;
    bool fullScreen = false;
    bool topmost = false;
    bool resizable = false;
    bool popup = false;   // no frame (custom or desktop style)
    bool hidden = false;  // create without showing
};
// Creates the window, its client area centred on the primary screen, shown
// and focused. Null on failure (the caller shows the message box).
HWINDOW CreateWindow(const WindowDesc& desc);
// Destroys the window; false when it was not a live window.
bool DestroyWindow(HWINDOW w);
bool IsWindow(HWINDOW w);
void SetTitle(HWINDOW w, const char* title);
void GetClientSize(HWINDOW w, int* width, int* height);
void SetClientSize(HWINDOW w, int width, int height);
void GetWindowPos(HWINDOW w, int* x, int* y);
void SetWindowPos(HWINDOW w, int x, int y);
void CentreWindow(HWINDOW w);
void ShowWindow(HWINDOW w, bool show);
void SetTopmost(HWINDOW w, bool topmost);
void SetResizable(HWINDOW w, bool resizable);
void SetBordered(HWINDOW w, bool bordered);
void RaiseWindow(HWINDOW w); // foreground and keyboard focus
// Full screen at width x height x bits; false when the mode cannot be set.
bool SetFullScreen(HWINDOW w, int width, int height, int bits);
void SetWindowed(HWINDOW w);
void GetDesktopSize(int* width, int* height);
int GetDesktopBits();
// Accept or refuse dropped files (WM_DROPFILES).
void AcceptFiles(HWINDOW w, bool accept);

// ---- [SECTION] messages -------------------------------------------------
// Takes the next pending message without waiting; false when none is
// pending. Due timers come out as WM_TIMER. Closing the window by the window
// manager gives WM_CLOSE; PostQuit gives WM_QUIT.
bool PeekMessage(nqMessage* msg);
void PostMessage(HWINDOW w, uint32_t message, WPARAM wParam, LPARAM lParam);
void PostQuit(int code);
// WM_DROPFILES: wParam is a drop handle. index 0xFFFFFFFF returns the number
// of files; otherwise copies the full path of file `index` (code page 950)
// into buf (when buf is not null) and returns its length. DragPath returns
// the whole path; the handle lives until DragFinish or the next drop.
// DragFileName returns it unconverted, as the file system names it: the
// form to open, since code page 950 cannot hold every name (é).
uint32_t DragQueryFile(WPARAM drop, uint32_t index, char* buf, uint32_t size);
const char* DragPath(WPARAM drop, uint32_t index);
const char* DragFileName(WPARAM drop, uint32_t index);
void DragFinish(WPARAM drop);

// ---- [SECTION] timers ---------------------------------------------------
// A window timer: every `ms` milliseconds one WM_TIMER(id, proc) is queued
// (at most one pending per timer). Setting an existing id replaces it.
void SetTimer(HWINDOW w, uintptr_t id, uint32_t ms, nqTimerProc proc);
void KillTimer(HWINDOW w, uintptr_t id);

// ---- [SECTION] message boxes --------------------------------------------
// Shows a modal message box (MB_* flags); with no display it prints
// "title: text" on standard error. Returns IDOK / IDYES / IDNO / IDCANCEL.
int MessageBox(HWINDOW owner, const char* text, const char* title, uint32_t flags);

// ---- [SECTION] cursors --------------------------------------------------
HCURSORP LoadSystemCursor(int id);          // IDC_*; shared, never destroyed
HCURSORP LoadCursorFile(const char* path);  // .cur/.ani/.bmp/.png; null on failure
void DestroyCursor(HCURSORP c);
void SetCursor(HCURSORP c);                 // null hides the pointer
int ShowCursor(bool show);                  // display counter as returned
void ClipCursor(HWINDOW w, const nqRect* r); // null releases the pointer
void GetCursorPos(HWINDOW w, int* x, int* y);// client coordinates

// ---- [SECTION] clipboard and text input -----------------------------------
// Clipboard text in code page 950; the returned text is the caller's (free
// with delete[]); null when the clipboard holds no text.
char* GetClipboardText();
bool SetClipboardText(const char* text);
// Typed text (WM_CHAR of printable characters) and the input method run
// only between StartTextInput and StopTextInput; keys give WM_KEYDOWN and
// control characters (Backspace, Tab, Enter, Esc, Ctrl+letter) always.
// Text input is off after Init. The composition rectangle is in client
// pixels (null: leave it); the last one set is kept for GetTextInputRect.
void StartTextInput(HWINDOW w, const nqRect* composition);
void StopTextInput();
bool IsTextInputActive();
void SetTextInputRect(const nqRect* composition);
// False when no rectangle has been set since Init.
bool GetTextInputRect(nqRect* composition);

// ---- [SECTION] OpenGL ---------------------------------------------------
// Creates a compatibility context for the window with the pixel format of
// its WindowDesc and makes it current; null on failure.
HGLCONTEXT CreateGLContext(HWINDOW w);
bool MakeCurrent(HWINDOW w, HGLCONTEXT ctx);
HGLCONTEXT GetCurrentContext();
void DeleteGLContext(HGLCONTEXT ctx);
void SwapBuffers(HWINDOW w);
void* GetProcAddress(const char* name);
bool SetSwapInterval(int interval);
const char* LastError(); // the library's last error text

// ---- [SECTION] pixel buffers (GLX 1.3) --------------------------------------
// The GLX 1.3 pbuffer entry points, looked up at run time (types stay opaque
// here; PlatformGLX.cpp casts them). Null when missing.
struct PbufferProcs
{
    void* chooseFBConfig;       // glXChooseFBConfig
    void* getFBConfigAttrib;    // glXGetFBConfigAttrib
    void* createPbuffer;        // glXCreatePbuffer
    void* destroyPbuffer;       // glXDestroyPbuffer
    void* queryDrawable;        // glXQueryDrawable
    void* createNewContext;     // glXCreateNewContext
    void* makeContextCurrent;   // glXMakeContextCurrent
    void* getCurrentDisplay;    // glXGetCurrentDisplay
};
// Fills every entry point it finds; true when all were found.
bool GetPbufferProcs(PbufferProcs* procs);

// ---- [SECTION] clock ----------------------------------------------------
uint64_t QueryCounter();   // monotonic counter
uint64_t QueryFrequency(); // counter ticks per second
uint32_t TickCount();      // milliseconds since an arbitrary start

// ---- [SECTION] memory ---------------------------------------------------
// Blocks of kLargePage bytes and more that are filled at once or read at
// random (triangle records, level-of-detail tables): aligned to a large
// page and asked to be backed by large pages where the system offers them,
// which takes one page fault instead of 512 and spares the address cache.
// Uninitialised; null when memory runs out. FreeLarge(null) does nothing.
const size_t kLargePage = 2u << 20;
void* AllocLarge(size_t bytes);
void FreeLarge(void* block);

// ---- [SECTION] files ----------------------------------------------------
// Opens a file (mode as fopen). When the name does not open as written,
// backslashes become slashes and each path component is matched without
// regard to case (the first in byte order wins). A mode that only reads
// opens regular files only, without waiting: a directory, named pipe,
// socket or device yields null.
FILE* OpenFile(const char* name, const char* mode);
// The path of the regular file OpenFile would open for reading (the name,
// else its case-insensitive match), looked at with stat only. False when
// there is none or the path does not fit in size bytes.
bool RegularFilePath(const char* name, char* buf, size_t size);
// Reads up to n bytes at `offset` of a file opened for reading, without
// moving its position (threads may read one file side by side). The count
// read: fewer than asked only where the file ends; -1 on an error.
int64_t ReadAt(FILE* f, int64_t offset, void* to, int64_t n);
// A file's size and last modification time (nanoseconds): a file that is
// being rewritten changes one or the other. False when they cannot be read.
bool FileStamp(FILE* f, int64_t* size, int64_t* modified);
// Directory listing: entries in the order the system returns them, "." and
// ".." included. The callback returns false to stop. False, silently, when
// the folder cannot be opened.
struct DirEntry
{
    const char* name;
    bool isDirectory; // real directories only: a link to a directory is not one
    bool isSystem;    // not a regular file, directory or link (device, socket...)
    uint64_t device;  // the file system holding the entry (0 when unknown)
};
typedef bool (*DirCallback)(const DirEntry& entry, void* user);
bool ListDirectory(const char* dir, DirCallback callback, void* user);
// The file system holding path (a number comparable with DirEntry::device).
bool FileSystemOf(const char* path, uint64_t* device);
// Current directory, with "/" separators and no trailing slash.
bool GetCurrentDir(char* buf, size_t size);
// Folder of the running program, without a trailing slash and with links
// resolved; false when the system cannot tell or it does not fit.
bool GetProgramDir(char* buf, size_t size);
// Resolves "." and ".." and links; false when the path does not exist.
bool RealPath(const char* path, char* buf, size_t size);
// Creates or empties the file `name` (relative) inside `folder` (the
// working directory when empty) for writing, only when it stays there: the
// folder that holds it, links resolved, must be the folder or below it, the
// name itself must not be a link, and it must be a regular file without a
// second hard link, so that no link planted in the folder lets a writer
// overwrite a file elsewhere. Null otherwise, with errno EXDEV (leaves the
// folder), ELOOP (a link), EMLINK (another hard link), EINVAL (not a
// regular file) or the system's reason.
FILE* CreateFileBelow(const char* folder, const char* name);

// ---- [SECTION] log transport -----------------------------------------------
// Socket path of the debug window "NQDebugWin" in the user's private runtime
// directory (created with mode 0700 when missing).
const char* LogSocketPath();
// Sends one record {colour, text} to the debug window; false (silently)
// when nothing listens.
bool LogSend(int32_t colour, const char* text);

// ---- [SECTION] text -----------------------------------------------------
// Code page 950 (a byte with the high bit set leads a two-byte character)
// to UTF-8 and back; return the output length, output zero-terminated and
// cut to fit. Unconvertible characters become '?'.
size_t CP950ToUTF8(const char* in, char* out, size_t outSize);
size_t UTF8ToCP950(const char* in, char* out, size_t outSize);
// One character (1 or 2 bytes of code page 950) to a Unicode code point;
// 0 when it has none.
uint32_t CP950ToCodepoint(const unsigned char* ch);

// ---- [SECTION] fonts ----------------------------------------------------
// A system font found by face name and rasterised with anti-aliasing. The
// height is the character-cell height (ascent + descent) in pixels, as the
// Windows font mapper takes a positive height. Main thread only.
typedef struct nqPlatFont* HFONTP; // opaque font

// Face: code page 950 family name; null or "" takes the system's default
// sans face. A missing face is replaced by the closest installed one; two-
// byte characters the chosen face lacks are taken from other installed
// faces, character by character. Weight 0-1000 (600 and more: bold).
// Null when no face can be opened at all (height < 1 is treated as 1).
HFONTP CreateFont(const char* face, int height, int weight);
void DestroyFont(HFONTP font);

struct FontInfo
{
    const char* family; // UTF-8 family name of the face in use
    const char* file;   // its font file
    int faceIndex;      // face within the file (collections)
    int height;         // cell height in pixels
    int ascent;         // baseline from the top of the cell, pixels
    long charSize;      // FreeType character size, 26.6 pixels at 72 dpi
    bool embolden;      // bold asked of a face that is not bold
};
// The strings live as long as the font. False for a null font.
bool GetFontInfo(HFONTP font, FontInfo* info);

// Advance widths in whole pixels of the single-byte codes first..last
// (widths receives last - first + 1 values). Bytes 0x80-0xFF only lead
// two-byte characters: they, and codes the face has no glyph for, get the
// width of the face's missing-character glyph. False for a null font or a
// range outside 0..255.
bool GetCharWidths(HFONTP font, int first, int last, int* widths);

// Draws one character (1 byte, or 2 bytes of code page 950 when the first
// has its high bit set) white on black into a size x size bitmap of 32-bit
// pixels 0x00RRGGBB, rows top to bottom: the bitmap is cleared, the pen
// starts at its top-left and the baseline lies at the font's ascent; what
// falls outside is cut off. False (bitmap black) for a null font, a null
// bitmap or a character without a code point.
bool DrawChar(HFONTP font, const unsigned char* ch, uint32_t* pixels, int size);
// ---- [SECTION] media players (GStreamer playbin) ----------------------------
// One player plays one file. Audio goes to the default output and video to
// a window of its own; when no output device can be opened the player uses
// silent sinks that still keep time, so playback, completion and looping
// behave as with a device. All calls are made on the window thread.
typedef struct nqPlatMedia* HMEDIA;
enum : int
{
    MEDIA_EVENT_NONE = 0,
    MEDIA_EVENT_COMPLETE = 1, // end of stream
    MEDIA_EVENT_ABORT = 2,    // error: playback cannot go on
};
// Creates an empty player; null when the media library cannot start.
HMEDIA MediaCreate();
// Stops the player and frees it (and its notification timer).
void MediaDestroy(HMEDIA m);
// Loads the file (a file-system path) and waits until it is ready to run;
// false when it cannot be opened or decoded.
bool MediaRender(HMEDIA m, const char* path);
bool MediaRun(HMEDIA m);
// Stops playing; the position is kept until the next seek.
bool MediaStop(HMEDIA m);
// Position and duration in 100-nanosecond units; false when unknown.
bool MediaGetPosition(HMEDIA m, int64_t* position);
bool MediaGetDuration(HMEDIA m, int64_t* duration);
// True when the stream has ended since the last render or seek, or the
// position has reached the duration.
bool MediaAtEnd(HMEDIA m);
bool MediaSeek(HMEDIA m, int64_t position);
// Volume in hundredths of a decibel: 0 full, -10000 silent (clamped).
void MediaSetVolume(HMEDIA m, int hundredthsDb);
// Takes the next completion or abort event off the player's queue
// (MEDIA_EVENT_*); MEDIA_EVENT_NONE when there is none.
int MediaNextEvent(HMEDIA m);
// True while events wait on the queue.
bool MediaEventsPending(HMEDIA m);
bool MediaHasVideo(HMEDIA m);
// True when the player plays into silent sinks (no output device).
bool MediaIsSilent(HMEDIA m);
// After this, the arrival of an event posts `message` (wParam 0, lParam
// the player) to the window, from the window thread. Null stops it.
void MediaSetNotify(HMEDIA m, HWINDOW w, uint32_t message);
// Shows or hides the player's video output.
void MediaShowVideo(HMEDIA m, bool show);

// ---- [SECTION] sounds (SDL2_mixer) --------------------------------------------
// Sounds are decoded whole from file bytes (WAV, OGG, ... as the mixer
// reads them) and played on mixer channels.
typedef struct nqPlatSound* HSOUND;
// Opens the audio output once. When no device opens, the silent dummy
// output is used instead; false only when even that fails, and sounds are
// then made but never heard.
bool SoundInit();
// Frees the mixer (every sound must be destroyed first).
void SoundQuit();
// True when sounds are not heard (dummy output or none).
bool SoundIsSilent();
// A sound from size bytes (copied); null when the bytes are no sound.
HSOUND SoundCreate(const void* bytes, int size);
void SoundDestroy(HSOUND s);
// Starts from the beginning on a free channel; false when none is free.
bool SoundStart(HSOUND s, bool loop);
void SoundStop(HSOUND s);
// 0-100 per cent of full volume.
void SoundSetVolume(HSOUND s, int percent);
bool SoundIsPlaying(HSOUND s);

// ---- [SECTION] watching a file (inotify) ---------------------------------------
// Watches one file through its folder, so that a save which writes another
// name and renames it over the file counts, as do writes, deletion and the
// file coming back. Nothing is delivered by itself: the window thread asks
// between frames.
typedef struct nqPlatWatch* HWATCH;
// Null when the folder cannot be watched (it does not exist, no inotify).
HWATCH WatchFile(const char* path);
void UnwatchFile(HWATCH w);
// What the last event concerning the file since the last call says: 0 none
// (or none concerned it), WATCH_WRITING while a writer works on it (created,
// written, truncated), WATCH_CLOSED when a writer closed it after writing in
// place (it may open it again for the next piece), WATCH_DONE when it was
// replaced whole or went away (renamed over it or away, deleted, its times
// set, events lost). Takes the pending events without waiting.
enum
{
    WATCH_WRITING = 1,
    WATCH_DONE = 2,
    WATCH_CLOSED = 3
};
int FileChanged(HWATCH w);
// The file's size and modification time in nanoseconds; false (both -1)
// when it cannot be seen.
bool FileStamp(const char* path, int64_t* size, int64_t* mtimeNs);

// ---- [SECTION] child processes (POSIX) ----------------------------------------
// Work that may hang, crash or take all memory (a third-party file reader)
// runs in a copy of this process made by fork. The child writes its result
// to a pipe and ends; the parent takes the bytes as they come and waits no
// longer than the time limit, after which the child is killed. The child
// also gets a limit on how much its address space may grow and no core
// file. Nothing of the child's (files, memory, windows) reaches the parent
// but the bytes it wrote.
struct ChildLimits
{
    double seconds = 30;    // wall time from the start
    size_t memoryBytes = 0; // growth of the child's address space; 0: none
};
enum ChildEnd
{
    CHILD_DONE,          // exited with status 0: the bytes are its whole result
    CHILD_FAILED,        // exited with another status (detail)
    CHILD_TIMEOUT,       // still running at the time limit: killed
    CHILD_CRASHED,       // ended by a signal (detail)
    CHILD_OUT_OF_MEMORY, // an allocation failed under the memory limit
    CHILD_REFUSED,       // the parent's taker refused more bytes: killed
    CHILD_NOT_STARTED,   // no process could be made (detail: errno)
};
// In the child: writes the result to fd and returns the exit status.
typedef int (*ChildWork)(int fd, void* user);
// In the parent: takes the next bytes; false refuses them (and ends the child).
typedef bool (*ChildTake)(const void* bytes, size_t size, void* user);
// In the parent, a few times a second while it waits: seconds so far.
typedef void (*ChildWaiting)(double seconds, void* user);
ChildEnd RunChild(ChildWork work, void* workUser, ChildTake take, ChildWaiting waiting, void* user,
                  const ChildLimits& limits, int* detail);
// A line for an end other than CHILD_DONE, as "did not finish within 30 s"
// or "crashed (Segmentation fault)".
const char* ChildEndText(ChildEnd end, int detail, const ChildLimits& limits, char* buf, size_t size);

} // namespace plat
