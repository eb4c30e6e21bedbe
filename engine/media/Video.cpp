// nqVideo over the platform's media player: open, play, loop on completion,
// volume curve, notifications, and the engine core's PlayVideo service.
#include "engine/media/Video.h"

#include <cstring>
#include <unistd.h>

#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/app/MsgMgr.h"
#include "engine/core/Path.h"

// Drives one player per nqVideo through the platform media calls. Open creates the player on
// demand and loads a file, and Play runs it. Completion events reach CheckEvents as
// NQ_WM_GRAPHNOTIFY through nqVideoMsgProc or by polling in WaitFor, and in loop mode they lead to
// Rewind. Release frees the player but keeps the file, mode, volume and window, which Rewind and
// Open reuse. s_videos is the list the forwarder walks, and nqPlayVideo points it at the caller's
// list.
static nq::List<nqVideo*>* s_videos = nullptr;

nqVideo::~nqVideo()
{
    Release();
}

bool nqVideo::CreateGraph()
{
    if (m_media) return true;
    m_media = plat::MediaCreate();
    // A new player has nothing loaded until Open renders a file into it.
    m_ready = false;
    return m_media != nullptr;
}

void nqVideo::Release()
{
    Close();
    if (m_media)
    {
        plat::MediaDestroy(m_media);
        m_media = nullptr;
    }
    m_ready = false;
}

bool nqVideo::Open(const char* file)
{
    // Names of 260 characters or more never fitted the player's name buffer.
    if (!file || !*file || strlen(file) >= 260) return false;
    if (!m_media && !CreateGraph()) return false;
    // m_ready follows the render result, so after a failed Open, Play and Rewind do nothing.
    m_ready = plat::MediaRender(m_media, file);
    if (!m_ready) return false;
    // A player made anew (after Release) notifies the same window as before.
    if (m_window) plat::MediaSetNotify(m_media, m_window, NQ_WM_GRAPHNOTIFY);
    m_file.Set(file);
    return true;
}

void nqVideo::Play(int mode)
{
    m_mode = mode;
    if (!m_media || !m_ready) return;
    plat::MediaRun(m_media);
    nqLog(NQ_LOG_PROGRESS, "Play %s", m_file.m_text ? m_file.m_text : "");
}

void nqVideo::Stop()
{
    if (m_media) plat::MediaStop(m_media);
}

void nqVideo::Rewind()
{
    // Only looping videos restart, and only once the player reports its end; other completions are
    // left alone.
    if (!m_mode || !m_media || !m_ready) return;
    if (!plat::MediaAtEnd(m_media)) return;
    if (plat::MediaSeek(m_media, 0))
    {
        plat::MediaSetVolume(m_media, m_volume);
        plat::MediaRun(m_media);
        return;
    }
    // The stream cannot seek: start it again from a fresh player.
    NQSTR file = m_file;
    int mode = m_mode;
    int volume = m_volume;
    Release();
    if (!Open(file.m_text)) return;
    Play(mode);
    m_volume = volume;
    plat::MediaSetVolume(m_media, m_volume);
}

void nqVideo::Close()
{
    if (!m_media) return;
    plat::MediaStop(m_media);
    plat::MediaShowVideo(m_media, false);
}

void nqVideo::SetVolume(int v)
{
    // Outside 0-100 the cube leaves the player's range (and int, for large v).
    if (v < 0) v = 0;
    if (v > 100) v = 100;
    // The cube makes the fall steep near silence and slight near full: v 90 gives (-10)^3 / 100 =
    // -10.
    m_volume = (v - 100) * (v - 100) * (v - 100) / 100;
    if (m_media) plat::MediaSetVolume(m_media, m_volume);
}

int nqVideo::WaitFor(uint32_t message)
{
    for (;;)
    {
        nqMessage msg;
        // Waiting messages are served before the player is polled, so the application keeps
        // handling input while the loop runs.
        if (plat::PeekMessage(&msg))
        {
            if (msg.message == message) return (int)message;
            if (msg.message == NQ_WM_GRAPHNOTIFY)
            {
                if (int flags = CheckEvents()) return flags;
                continue;
            }
            g_iface.m_app.HandleMessage(msg);
            continue;
        }
        // Nothing can arrive for a player that does not exist.
        if (!m_media) return 0;
        // Without a notified window the player is asked directly.
        if (plat::MediaEventsPending(m_media))
        {
            if (int flags = CheckEvents()) return flags;
        }
        else
            usleep(1000);
    }
}

void nqVideo::OnMessage(uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (message != NQ_WM_GRAPHNOTIFY) return;
    if (CheckEvents() & NQ_VIDEO_COMPLETE) Rewind();
}

void nqVideo::SetWindow(HWINDOW window)
{
    m_window = window;
    if (!m_media) return;
    plat::MediaSetNotify(m_media, window, NQ_WM_GRAPHNOTIFY);
    plat::MediaShowVideo(m_media, true);
}

int nqVideo::CheckEvents()
{
    int flags = 0;
    // Stops at the first completion or abort and leaves later events for the next call; any other
    // event is read and skipped.
    while (m_media && !flags)
    {
        int event = plat::MediaNextEvent(m_media);
        if (event == plat::MEDIA_EVENT_NONE) break;
        const char* name = m_file.m_text ? m_file.m_text : "";
        if (event == plat::MEDIA_EVENT_COMPLETE)
        {
            nqLog(NQ_LOG_PROGRESS, "Play %s Complete", name);
            flags |= NQ_VIDEO_COMPLETE;
        }
        else if (event == plat::MEDIA_EVENT_ABORT)
        {
            nqLog(NQ_LOG_ERROR, "Play %s Abort", name);
            flags |= NQ_VIDEO_ABORT;
        }
    }
    return flags;
}

void nqVideoMsgProc(HWINDOW hwnd, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (!s_videos) return;
    // Each video checks the message number itself, so on each notification every video drains its
    // own player.
    for (int i = 0; i < s_videos->Num(); i++)
        if (nqVideo* video = (*s_videos)[i]) video->OnMessage(message, wParam, lParam);
}

void nqSetVideoList(nq::List<nqVideo*>* videos)
{
    s_videos = videos;
}

nqVideo* nqPlayVideo(nq::List<nqVideo*>& videos, nqPath* paths, std::mutex* pathLock,
                     const char* file, int mode, int index, int volume, HWINDOW window)
{
    if (!file || !*file) return nullptr;
    char path[NQ_MAX_PATH] = {};
    const char* found = nullptr;
    // With search paths the resolved copy lands in path; without them the file must be readable as
    // given and fit the buffer.
    if (paths)
    {
        if (pathLock)
        {
            std::lock_guard<std::mutex> guard(*pathLock);
            found = paths->FindCopy(file, path);
        }
        else
            found = paths->FindCopy(file, path);
    }
    else if (access(file, R_OK) == 0 && strlen(file) < sizeof(path))
        found = strcpy(path, file);
    if (!found) return nullptr;

    nqSetVideoList(&videos);
    // The forwarder is added only while the list is empty, that is, before this call adds its
    // first video.
    if (videos.Num() == 0) g_msgMgr.m_all.AddUnique(nqVideoMsgProc);
    nqVideo* video = (index >= 0 && index < videos.Num()) ? videos[index] : nullptr;
    if (!video)
    {
        video = new nqVideo;
        if (index >= 0 && index < videos.Num())
            videos[index] = video;
        else
            videos.Add(video);
    }
    // Release first, so a reused video starts from a new player rather than the one that played
    // its last file.
    video->Release();
    video->Open(path);
    video->SetVolume(volume);
    video->SetWindow(window);
    video->Play(mode);
    return video;
}
