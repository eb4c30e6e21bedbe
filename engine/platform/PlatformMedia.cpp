// Media players on GStreamer's playbin: one pipeline per player, events
// (end of stream, error) taken from its bus without a GLib main loop.
// The bus's sync handler only raises a flag (it runs on a streaming
// thread); a layer timer on the notified window turns that flag into the
// window message, so the engine sees player events on the window thread.
// Limits: video plays in a window of the video sink's own (not inside the
// application window); hiding it is not supported.
#include "engine/platform/Platform.h"

#if NQ_HAVE_GST

#include <gst/gst.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace plat
{
struct nqPlatMedia
{
    GstElement* playbin = nullptr;
    GstBus* bus = nullptr;
    std::atomic<bool> pending{false}; // an event waits on the bus
    std::atomic<bool> ended{false};   // end of stream since the last render/seek
    bool posted = false;              // the notification for `pending` is queued
    bool silent = false;
    bool hasVideo = false;
    HWINDOW notifyWindow = nullptr;
    uint32_t notifyMessage = 0;
};
} // namespace plat
using plat::nqPlatMedia;

namespace
{

// Timer of the notified windows: 'NQ' and the notification message number.
const uintptr_t kNotifyTimer = 0x4E510000u | 1037u;
const uint32_t kNotifyMs = 20;
std::vector<nqPlatMedia*> s_notified;

bool StartLibrary()
{
    static int s_state = 0; // 0 untried, 1 running, -1 failed
    if (s_state == 0)
    {
        GError* error = nullptr;
        s_state = gst_init_check(nullptr, nullptr, &error) ? 1 : -1;
        if (error)
        {
            fprintf(stderr, "Platform: media start failed: %s\n", error->message);
            g_error_free(error);
        }
    }
    return s_state == 1;
}

// The automatic sink when it can open its device, else a fake sink that
// still waits for each buffer's time (so completion comes when it would
// with a device).
GstElement* MakeSink(const char* automatic, bool* silent)
{
    GstElement* sink = automatic ? gst_element_factory_make(automatic, nullptr) : nullptr;
    if (sink)
    {
        gst_object_ref_sink(sink);
        GstStateChangeReturn r = gst_element_set_state(sink, GST_STATE_READY);
        gst_element_set_state(sink, GST_STATE_NULL);
        if (r != GST_STATE_CHANGE_FAILURE) return sink;
        gst_object_unref(sink);
    }
    sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink) return nullptr;
    gst_object_ref_sink(sink);
    g_object_set(sink, "sync", TRUE, nullptr);
    if (silent) *silent = true;
    return sink;
}

GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer user)
{
    nqPlatMedia* m = (nqPlatMedia*)user;
    GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_EOS) m->ended = true;
    if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) m->pending = true;
    return GST_BUS_PASS;
}

void OnNotifyTimer(HWINDOW w, uint32_t, uintptr_t, uint32_t)
{
    for (nqPlatMedia* m : s_notified)
        if (m->notifyWindow == w && m->pending && !m->posted)
        {
            m->posted = true;
            plat::PostMessage(w, m->notifyMessage, 0, (LPARAM)(uintptr_t)m);
        }
}

void StopNotify(nqPlatMedia* m)
{
    HWINDOW w = m->notifyWindow;
    if (!w) return;
    m->notifyWindow = nullptr;
    for (size_t i = 0; i < s_notified.size(); i++)
        if (s_notified[i] == m)
        {
            s_notified.erase(s_notified.begin() + (long)i);
            break;
        }
    for (nqPlatMedia* other : s_notified)
        if (other->notifyWindow == w) return; // the timer still serves others
    plat::KillTimer(w, kNotifyTimer);
}

bool HasDisplay()
{
    return getenv("DISPLAY") || getenv("WAYLAND_DISPLAY");
}

} // namespace

namespace plat
{

HMEDIA MediaCreate()
{
    if (!StartLibrary()) return nullptr;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) return nullptr;
    nqPlatMedia* m = new nqPlatMedia;
    m->playbin = (GstElement*)gst_object_ref_sink(playbin);
    GstElement* audio = MakeSink("autoaudiosink", &m->silent);
    // Without a display the video sink could never open: go silent at once.
    GstElement* video = MakeSink(HasDisplay() ? "autovideosink" : nullptr, nullptr);
    if (audio) g_object_set(m->playbin, "audio-sink", audio, nullptr);
    if (video) g_object_set(m->playbin, "video-sink", video, nullptr);
    if (audio) gst_object_unref(audio);
    if (video) gst_object_unref(video);
    m->bus = gst_element_get_bus(m->playbin);
    gst_bus_set_sync_handler(m->bus, OnBusMessage, m, nullptr);
    return m;
}

void MediaDestroy(HMEDIA m)
{
    if (!m) return;
    StopNotify(m);
    gst_element_set_state(m->playbin, GST_STATE_NULL);
    gst_bus_set_sync_handler(m->bus, nullptr, nullptr, nullptr);
    gst_object_unref(m->bus);
    gst_object_unref(m->playbin);
    delete m;
}

bool MediaRender(HMEDIA m, const char* path)
{
    if (!m || !path || !*path) return false;
    gst_element_set_state(m->playbin, GST_STATE_NULL);
    gst_bus_set_flushing(m->bus, TRUE); // forget the events of the last file
    gst_bus_set_flushing(m->bus, FALSE);
    m->pending = false;
    m->posted = false;
    m->ended = false;
    m->hasVideo = false;
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(path, &error);
    if (!uri)
    {
        if (error) g_error_free(error);
        return false;
    }
    g_object_set(m->playbin, "uri", uri, nullptr);
    g_free(uri);
    // Pausing prerolls: the file is opened, typed and decoded up to its first
    // frame, which is where a missing or undecodable file fails.
    bool ok = gst_element_set_state(m->playbin, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE &&
              gst_element_get_state(m->playbin, nullptr, nullptr, 10 * GST_SECOND) ==
                  GST_STATE_CHANGE_SUCCESS;
    if (!ok)
    {
        gst_element_set_state(m->playbin, GST_STATE_NULL);
        gst_bus_set_flushing(m->bus, TRUE);
        gst_bus_set_flushing(m->bus, FALSE);
        m->pending = false;
        m->ended = false;
        return false;
    }
    gint videos = 0;
    g_object_get(m->playbin, "n-video", &videos, nullptr);
    m->hasVideo = videos > 0;
    return true;
}

bool MediaRun(HMEDIA m)
{
    return m && gst_element_set_state(m->playbin, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

bool MediaStop(HMEDIA m)
{
    return m && gst_element_set_state(m->playbin, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

bool MediaGetPosition(HMEDIA m, int64_t* position)
{
    gint64 ns = 0;
    if (!m || !gst_element_query_position(m->playbin, GST_FORMAT_TIME, &ns) || ns < 0) return false;
    if (position) *position = ns / 100;
    return true;
}

bool MediaGetDuration(HMEDIA m, int64_t* duration)
{
    gint64 ns = 0;
    if (!m || !gst_element_query_duration(m->playbin, GST_FORMAT_TIME, &ns) || ns < 0) return false;
    if (duration) *duration = ns / 100;
    return true;
}

bool MediaAtEnd(HMEDIA m)
{
    if (!m) return false;
    if (m->ended) return true;
    int64_t position, duration;
    return MediaGetPosition(m, &position) && MediaGetDuration(m, &duration) && duration > 0 &&
           position >= duration;
}

bool MediaSeek(HMEDIA m, int64_t position)
{
    if (!m || position < 0) return false;
    if (!gst_element_seek_simple(m->playbin, GST_FORMAT_TIME,
                                 (GstSeekFlags)(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                 position * 100))
        return false;
    m->ended = false;
    return true;
}

void MediaSetVolume(HMEDIA m, int hundredthsDb)
{
    if (!m) return;
    if (hundredthsDb > 0) hundredthsDb = 0;
    // -100 dB is the silent end of the scale, not a very quiet sound.
    double linear = hundredthsDb <= -10000 ? 0.0 : pow(10.0, hundredthsDb / 2000.0);
    g_object_set(m->playbin, "volume", linear, nullptr);
}

int MediaNextEvent(HMEDIA m)
{
    if (!m) return MEDIA_EVENT_NONE;
    m->posted = false; // events left over after this one are notified again
    const GstMessageType types = (GstMessageType)(GST_MESSAGE_EOS | GST_MESSAGE_ERROR);
    GstMessage* message = gst_bus_pop_filtered(m->bus, types);
    if (!message)
    {
        // Clear first, then look again: an event that arrived in between
        // raises the flag anew and is not lost.
        m->pending = false;
        message = gst_bus_pop_filtered(m->bus, types);
        if (!message) return MEDIA_EVENT_NONE;
    }
    int event = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS ? MEDIA_EVENT_COMPLETE : MEDIA_EVENT_ABORT;
    gst_message_unref(message);
    return event;
}

bool MediaEventsPending(HMEDIA m)
{
    return m && m->pending;
}

bool MediaHasVideo(HMEDIA m)
{
    return m && m->hasVideo;
}

bool MediaIsSilent(HMEDIA m)
{
    return m && m->silent;
}

void MediaSetNotify(HMEDIA m, HWINDOW w, uint32_t message)
{
    if (!m) return;
    StopNotify(m);
    if (!w) return;
    m->notifyWindow = w;
    m->notifyMessage = message;
    m->posted = false;
    s_notified.push_back(m);
    plat::SetTimer(w, kNotifyTimer, kNotifyMs, OnNotifyTimer);
}

void MediaShowVideo(HMEDIA m, bool show)
{
    // The video sink's own window cannot be hidden through playbin.
}

} // namespace plat

#else // no GStreamer: players cannot be made, so nothing plays

namespace plat
{
HMEDIA MediaCreate() { return nullptr; }
void MediaDestroy(HMEDIA) {}
bool MediaRender(HMEDIA, const char*) { return false; }
bool MediaRun(HMEDIA) { return false; }
bool MediaStop(HMEDIA) { return false; }
bool MediaGetPosition(HMEDIA, int64_t*) { return false; }
bool MediaGetDuration(HMEDIA, int64_t*) { return false; }
bool MediaAtEnd(HMEDIA) { return false; }
bool MediaSeek(HMEDIA, int64_t) { return false; }
void MediaSetVolume(HMEDIA, int) {}
int MediaNextEvent(HMEDIA) { return MEDIA_EVENT_NONE; }
bool MediaEventsPending(HMEDIA) { return false; }
bool MediaHasVideo(HMEDIA) { return false; }
bool MediaIsSilent(HMEDIA) { return true; }
void MediaSetNotify(HMEDIA, HWINDOW, uint32_t) {}
void MediaShowVideo(HMEDIA, bool) {}
} // namespace plat

#endif
