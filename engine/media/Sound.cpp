// The sound list: named sounds, free indices, loop partners, one-shots.
#include "engine/media/Sound.h"

#include "engine/core/Log.h"
#include "engine/core/File.h"

// Keeps loaded sounds in index slots. Load reads each file once through the driver and files it
// under its name, refilling slots freed by Unload before growing the lists; Play, Stop and Unload
// address those indices. m_sounds and m_partner grow and shrink together, one entry per slot.
// One-shots live apart in m_once and are pruned whenever another starts.
void nqSound::SetDriver(nqSoundDriver* driver)
{
    // Setting the driver already held must return here, or Release would delete it and leave
    // m_driver pointing at freed memory.
    if (driver == m_driver) return;
    Release();
    m_driver = driver;
    m_enabled = driver ? 1 : 0;
}

nqSoundBase* nqSound::Get(int index) const
{
    return index >= 0 && index < m_sounds.Num() ? m_sounds[index] : nullptr;
}

int nqSound::Load(const char* name)
{
    if (!m_enabled || !m_driver || !name || !*name) return -1;
    int index;
    // A name whose sound was unloaded maps to -1, so Get returns null and the file is read again
    // into a fresh slot.
    if (m_names.Lookup(name, index) && Get(index)) return index;
    nqFile* file = nqOpenFile(name, "rb");
    if (!file) return -1;
    nqSoundBase* sound = m_driver->CreateSound(file->m_data, file->m_size);
    delete file;
    if (!sound)
    {
        nqLog(NQ_LOG_ERROR, "Sound %s: not a sound file", name);
        return -1;
    }
    sound->SetVolume(100 * m_masterVolume / 100);
    sound->SetName(name);
    // Freed slots are taken last-freed first: after Unload(2) then Unload(5), the next Load gets
    // index 5.
    if (m_free.Num() > 0)
    {
        index = m_free[m_free.Num() - 1];
        m_free.Resize(m_free.Num() - 1);
        m_sounds[index] = sound;
        m_partner[index] = -1;
    }
    else
    {
        index = m_sounds.Add(sound);
        m_partner.Add(-1);
    }
    m_names.Set(name, index);
    return index;
}

int nqSound::Play(const char* name, int partner, int loop)
{
    int index = Load(name);
    nqSoundBase* sound = Get(index);
    if (!sound) return index;
    sound->Stop();
    sound->SetLoop(loop != 0);
    if (partner == -1)
    {
        m_partner[index] = -1;
        sound->Start(1);
    }
    else
    {
        m_partner[index] = partner;
        sound->Start(0);
    }
    return index;
}

void nqSound::Stop(int index)
{
    if (nqSoundBase* sound = Get(index)) sound->Stop();
}

void nqSound::Unload(int index)
{
    nqSoundBase* sound = Get(index);
    if (!sound) return;
    // The name must stop leading here before the index is handed out again.
    nq::List<NQSTR> names;
    // Keys are gathered first and set after the walk, so the map is not changed while ForEach runs
    // over it.
    m_names.ForEach([&](auto* node) {
        if (node->value == index) names.Add(node->key);
    });
    for (int i = 0; i < names.Num(); i++)
        m_names.Set(names[i].m_text, -1);
    delete sound;
    m_sounds[index] = nullptr;
    m_partner[index] = -1;
    m_free.Add(index);
}

void nqSound::PlayOnce(const char* file, int percent, int loop)
{
    if (!m_driver || !file || !*file) return;
    // Finished one-shots go first, or every click would be kept for good.
    for (int i = m_once.Num() - 1; i >= 0; i--)
        if (!m_once[i]->IsPlaying())
        {
            // The last entry moves into slot i; walking backwards means that entry was already
            // checked.
            delete m_once[i];
            m_once[i] = m_once[m_once.Num() - 1];
            m_once.Resize(m_once.Num() - 1);
        }
    nqFile* data = nqOpenFile(file, "rb");
    if (!data) return;
    nqSoundBase* sound = m_driver->CreateSound(data->m_data, data->m_size);
    delete data;
    if (!sound) return;
    // Master 80 and percent 50 give a volume of 40.
    sound->SetVolume((int)(m_masterVolume * percent * 0.01f));
    sound->SetLoop(loop != 0);
    sound->SetName(file);
    if (!sound->Start(1))
    {
        delete sound;
        return;
    }
    m_once.Add(sound);
}

void nqSound::Release()
{
    m_once.DeleteAll();
    m_sounds.DeleteAll();
    m_free.Free();
    m_partner.Free();
    m_names.Reset();
    // The driver goes only after every sound it created has been deleted.
    delete m_driver;
    m_driver = nullptr;
    m_enabled = 0;
}
