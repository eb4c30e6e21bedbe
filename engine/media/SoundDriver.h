// The sound driver: makes sound objects from file bytes. nqSoundBase is
// what the sound list calls (start, stop, volume, name, loop);
// nqPlatSoundDriver makes them on the platform's mixer and stays silent,
// not failing, when no audio device exists.
#pragma once

#include "engine/core/Str.h"
#include "engine/platform/Platform.h"

class nqSoundBase
{
  public:
    virtual ~nqSoundBase() = default;
    // Starts from the beginning. `single` 1: a sound of its own; 0: the
    // first of a sound and its loop partner. False when it cannot play.
    virtual bool Start(int single) = 0;
    virtual void Stop() = 0;
    // 0-100 per cent.
    virtual void SetVolume(int percent) = 0;
    virtual void SetName(const char* name) = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual bool IsPlaying() = 0;
};

class nqSoundDriver
{
  public:
    virtual ~nqSoundDriver() = default;
    // A new sound (the caller's) from size bytes of a sound file; null when
    // the bytes are no sound the driver can read.
    virtual nqSoundBase* CreateSound(const void* bytes, int size) = 0;
};

class nqPlatSound : public nqSoundBase
{
  public:
    plat::HSOUND m_sound = nullptr; // owned
    NQSTR m_name;
    bool m_loop = false;

    explicit nqPlatSound(plat::HSOUND sound) : m_sound(sound) {}
    ~nqPlatSound() override { plat::SoundDestroy(m_sound); }
    bool Start(int single) override { return plat::SoundStart(m_sound, m_loop); }
    void Stop() override { plat::SoundStop(m_sound); }
    void SetVolume(int percent) override { plat::SoundSetVolume(m_sound, percent); }
    void SetName(const char* name) override { m_name.Set(name); }
    void SetLoop(bool loop) override { m_loop = loop; }
    bool IsPlaying() override { return plat::SoundIsPlaying(m_sound); }
};

class nqPlatSoundDriver : public nqSoundDriver
{
  public:
    // Opens the audio output (the silent one when there is no device). The
    // output is the process's one: keep one driver at a time.
    nqPlatSoundDriver();
    ~nqPlatSoundDriver() override;
    nqSoundBase* CreateSound(const void* bytes, int size) override;
    // True when sounds are not heard.
    bool IsSilent() const { return plat::SoundIsSilent(); }
};
