// nqVideo: one music or video player over the platform's media player, and
// the message forwarder that hands player notifications to every video of
// the engine core's list. Volume is kept in hundredths of a decibel; a
// looping player (mode non-zero) restarts from the beginning whenever it
// completes. The engine core owns the video list (nqPlayVideo fills it).
#pragma once

#include <mutex>

#include "engine/core/List.h"
#include "engine/core/Str.h"
#include "engine/platform/Platform.h"

class nqPath;

enum : uint32_t
{
    NQ_WM_GRAPHNOTIFY = 1037, // a player has events waiting
};

// Bits returned by CheckEvents.
enum : int
{
    NQ_VIDEO_COMPLETE = 1,
    NQ_VIDEO_ABORT = 2,
};

class nqVideo
{
  public:
    plat::HMEDIA m_media = nullptr; // the player; null when not created
    HWINDOW m_window = nullptr;     // window receiving NQ_WM_GRAPHNOTIFY
    NQSTR m_file;                   // the file last opened
    int m_volume = 0;               // hundredths of a decibel (0 full, -10000 silent)
    int m_mode = 0;                 // non-zero: loop
    bool m_ready = false;           // a file is loaded into the player

    nqVideo() = default;
    nqVideo(const nqVideo&) = delete;
    nqVideo& operator=(const nqVideo&) = delete;
    virtual ~nqVideo();

    // Creates the player; false when the media library is not available.
    virtual bool CreateGraph();
    // Close, then frees the player.
    virtual void Release();
    // Creates the player when there is none and loads the file (a
    // file-system path, under 260 characters); false on any failure. The
    // name is stored only on success.
    virtual bool Open(const char* file);
    // Stores the mode; with a loaded file, runs it and logs "Play %s" in green.
    virtual void Play(int mode);
    virtual void Stop();
    // Loop mode only: at the end of the file seeks to 0 and runs again with
    // the stored volume; when the seek fails, reopens the file and plays.
    virtual void Rewind();
    // Stops and hides the video output, and stops notifications.
    virtual void Close();
    // v in 0-100 (clamped) -> (v - 100)^3 / 100: 100 -> 0, 50 -> -1250, 0 -> -10000.
    virtual void SetVolume(int v);
    // Modal loop: handles window messages until one numbered `message`
    // arrives (returned) or the player reports an event (its flags returned).
    virtual int WaitFor(uint32_t message);
    // NQ_WM_GRAPHNOTIFY: CheckEvents, and Rewind on completion.
    virtual void OnMessage(uint32_t message, WPARAM wParam, LPARAM lParam);
    // Player notifications go to `window` as NQ_WM_GRAPHNOTIFY.
    virtual void SetWindow(HWINDOW window);
    // Drains the player's events up to the first completion ("Play %s
    // Complete", green, bit NQ_VIDEO_COMPLETE) or abort ("Play %s Abort",
    // red, bit NQ_VIDEO_ABORT).
    virtual int CheckEvents();
};

// The message forwarder: registered on the all-messages list while videos
// exist; passes every message to each video of the registered list.
void nqVideoMsgProc(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
// The list the forwarder serves (the engine core's video list); null: none.
void nqSetVideoList(nq::List<nqVideo*>* videos);

// Music through the engine core: resolves file with the search paths
// (under pathLock when given; nothing when not found), registers the forwarder when the list is
// empty, reuses the video at index (else appends a new one, owned by the
// list), then Release, Open, SetVolume(volume), SetWindow(window),
// Play(mode). Returns the video, or null when the file was not found.
nqVideo* nqPlayVideo(nq::List<nqVideo*>& videos, nqPath* paths, std::mutex* pathLock,
                     const char* file, int mode, int index, int volume, HWINDOW window);
