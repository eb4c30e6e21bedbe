// nqSound: the engine core's sound list. Sounds are loaded by file name
// once and found again by name (without regard to case); one-shot sounds
// (window clicks) are kept until they have finished. Everything goes
// through the sound driver: with none set, every call returns -1 or does
// nothing, so clicks are silent.
#pragma once

#include "engine/core/List.h"
#include "engine/core/Map.h"
#include "engine/media/SoundDriver.h"

class nqSound
{
  public:
    int m_enabled = 0;                 // set with a driver
    int m_masterVolume = 100;          // per cent
    nqSoundDriver* m_driver = nullptr; // owned
    nqIMap<int> m_names;               // file name -> index
    nq::List<nqSoundBase*> m_sounds;   // owned; null in freed slots
    nq::List<int> m_free;              // freed indices, reused first
    nq::List<int> m_partner;           // per sound: loop partner index, -1 none
    nq::List<nqSoundBase*> m_once;     // owned one-shot sounds

    nqSound() = default;
    nqSound(const nqSound&) = delete;
    nqSound& operator=(const nqSound&) = delete;
    virtual ~nqSound() { Release(); }

    // Takes ownership of driver (deleting the one before); enabled when not null.
    void SetDriver(nqSoundDriver* driver);
    // Index of the sound loaded from file name (loading it when new), or -1
    // without driver, when the file is missing or is no sound.
    int Load(const char* name);
    // Load, then stop it, apply loop and start it: alone (partner -1) or
    // with its loop partner stored. The index, or -1.
    int Play(const char* name, int partner, int loop);
    // Stops the sound at index (nothing for an invalid one).
    void Stop(int index);
    // Deletes the sound at index; its index is reused by the next Load.
    void Unload(int index);
    // A sound of its own from file at master x percent / 100, looping when
    // loop is non-zero; kept until it has finished.
    void PlayOnce(const char* file, int percent, int loop);
    // Deletes every sound and the driver.
    void Release();
    // A sound by index, or null.
    nqSoundBase* Get(int index) const;
};
