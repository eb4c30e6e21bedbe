// nqIFace: the engine core object. One global instance (g_iface) holds the
// application window, the search paths, the sine and cosine tables and the
// locks; beside it live the render-device pointer and the pixel-format
// request. Start-up order: Init (window), SetDevice, ScanPaths; Shutdown
// tears everything down in the reverse order of ownership.
#pragma once

#include <mutex>

#include "engine/app/App.h"
#include "engine/core/List.h"
#include "engine/core/Path.h"
#include "engine/media/Sound.h"
#include "engine/media/Video.h"

class nqRDevBase;

// The current render device: null before SetDevice and after Shutdown.
extern nqRDevBase* g_device;
// Pixel-format request read by the device when it makes its context.
extern int g_depthBits;   // 24, or 16 when 16 is asked for
extern int g_stencilBits; // 8 by default

class nqIFace
{
  public:
    std::mutex m_pathLock;   // guards the search-path lookup
    std::mutex m_soundLock;  // reserved for sound
    nqApp m_app;
    nqPath m_paths;
    nqSound m_sound;            // click sounds and the like
    nq::List<nqVideo*> m_videos; // owned: music and video players
    int m_videoVolume = 100;
    int m_soundVolume = 100;
    float m_sin[360];        // entry i: sin(i * 2pi / 359); entry 359 equals entry 0
    float m_cos[360];

    nqIFace();
    virtual ~nqIFace();

    // Stores the pixel-format request and creates the window.
    bool Init(const char* title, int width, int height, int colorBits, bool fullScreen,
              int depthBits, int stencilBits);
    // Makes `device` current and initialises it on the window; on success
    // registers the default font as font 0. The device is owned from here.
    bool SetDevice(nqRDevBase* device);
    // Plays a file found through the search paths (music loops on
    // completion); reuses the player at `index` when there is one.
    nqVideo* PlayVideo(const char* file, int mode, int index);
    // Search paths: the working directory and every folder below it.
    void ScanPaths();
    // The engine's 2D state: pixel coordinates from the top-left, no depth
    // test, alpha blending, no lighting, no culling.
    void Set2D();
    // Releases everything in the fixed shut-down order.
    void Shutdown();
};
extern nqIFace g_iface;

// Formats into the shared text buffer and shows it at once on a cleared
// frame (progress texts while loading), then handles one pending message.
void nqShowMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into the shared text buffer and draws it with font 0 at (x, y).
void nqDrawText(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
