// The platform sound driver: sounds on the platform mixer.
#include "engine/media/SoundDriver.h"

#include "engine/core/Log.h"

// Wraps the platform mixer: the constructor opens audio output and the destructor closes it, and
// CreateSound wraps each mixer handle in an nqPlatSound, which destroys the handle in turn.
nqPlatSoundDriver::nqPlatSoundDriver()
{
    plat::SoundInit();
    if (plat::SoundIsSilent()) nqLog(NQ_LOG_PROGRESS, "No sound device: sounds are silent");
}

nqPlatSoundDriver::~nqPlatSoundDriver()
{
    plat::SoundQuit();
}

nqSoundBase* nqPlatSoundDriver::CreateSound(const void* bytes, int size)
{
    plat::HSOUND sound = plat::SoundCreate(bytes, size);
    return sound ? new nqPlatSound(sound) : nullptr;
}
