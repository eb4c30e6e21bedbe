// Sounds on SDL2_mixer: each sound is one chunk decoded from file bytes,
// played on any free mixer channel. When the audio device cannot be opened
// the mixer is opened again on SDL's dummy output, so sounds keep working
// (and keep their channels busy for their length) without being heard. A
// machine without a sound card goes to the servers or the silent output
// without asking ALSA.
#include "engine/platform/Platform.h"

#include <cstring>
#include <unistd.h>

#if NQ_HAVE_MIXER

#include <SDL.h>
#include <SDL_mixer.h>

namespace plat
{
struct nqPlatSound
{
    Mix_Chunk* chunk = nullptr; // null: silent sound (no mixer at all)
    int channel = -1;           // channel of the last start
};
} // namespace plat
using plat::nqPlatSound;

namespace
{

int s_state = 0;      // 0 closed, 1 open on a device, 2 open on the dummy output, -1 failed
const int kChannels = 32;

bool OpenMixer()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(kChannels);
    return true;
}

bool Playing(nqPlatSound* s)
{
    return s && s->chunk && s->channel >= 0 && Mix_Playing(s->channel) &&
           Mix_GetChunk(s->channel) == s->chunk;
}

} // namespace

namespace plat
{

bool SoundInit()
{
    if (s_state != 0) return s_state > 0;
    // Without a sound card the ALSA library prints its failures on standard
    // error: unless the user chose a driver, only the sound servers are
    // tried before the silent output below.
    const char* chosen = SDL_GetHint(SDL_HINT_AUDIODRIVER);
    bool noCard = access("/dev/snd", F_OK) != 0 && !(chosen && *chosen);
    if (noCard) SDL_SetHint(SDL_HINT_AUDIODRIVER, "pulseaudio,pipewire");
    bool opened = OpenMixer();
    if (noCard) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (opened)
    {
        s_state = 1;
        return true;
    }
    // No device: the dummy output consumes the mix in real time, unheard.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    s_state = OpenMixer() ? 2 : -1;
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    return s_state > 0;
}

void SoundQuit()
{
    if (s_state > 0)
    {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    s_state = 0;
}

bool SoundIsSilent()
{
    return s_state != 1;
}

HSOUND SoundCreate(const void* bytes, int size)
{
    if (!bytes || size <= 0) return nullptr;
    nqPlatSound* s = new nqPlatSound;
    if (s_state <= 0) return s; // no mixer: a silent sound, as promised
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, size);
    s->chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr; // the chunk keeps its own copy
    if (!s->chunk)
    {
        delete s;
        return nullptr;
    }
    return s;
}

void SoundDestroy(HSOUND s)
{
    if (!s) return;
    if (s->chunk) Mix_FreeChunk(s->chunk); // halts the channels playing it
    delete s;
}

bool SoundStart(HSOUND s, bool loop)
{
    if (!s) return false;
    if (!s->chunk) return true;
    if (Playing(s)) Mix_HaltChannel(s->channel);
    s->channel = Mix_PlayChannel(-1, s->chunk, loop ? -1 : 0);
    return s->channel >= 0;
}

void SoundStop(HSOUND s)
{
    // The channel may have been taken by another sound since: halt only ours.
    if (Playing(s)) Mix_HaltChannel(s->channel);
    if (s) s->channel = -1;
}

void SoundSetVolume(HSOUND s, int percent)
{
    if (!s || !s->chunk) return;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    Mix_VolumeChunk(s->chunk, percent * MIX_MAX_VOLUME / 100);
}

bool SoundIsPlaying(HSOUND s)
{
    return Playing(s);
}

} // namespace plat

#else // no SDL2_mixer: every sound is silent

namespace plat
{
struct nqPlatSound
{
    int unused = 0;
};
bool SoundInit() { return false; }
void SoundQuit() {}
bool SoundIsSilent() { return true; }
HSOUND SoundCreate(const void* bytes, int size) { return bytes && size > 0 ? new nqPlatSound : nullptr; }
void SoundDestroy(HSOUND s) { delete s; }
bool SoundStart(HSOUND s, bool) { return s != nullptr; }
void SoundStop(HSOUND) {}
void SoundSetVolume(HSOUND, int) {}
bool SoundIsPlaying(HSOUND) { return false; }
} // namespace plat

#endif
