// nqRegister: a name-to-factory register that remembers registration order.
// Names are owned copies; lookup is case-sensitive. The UI-class register
// (engine/ui/UIRegister.h) derives from it, and so will the particle force
// and emitter registers. Factories are stored untyped; each derived
// register casts them back to its own signature.
// Every register is on one process-wide chain: the engine's shut-down
// empties them all (ClearAll, the last step of nqIFace::Shutdown) and the
// next start-up puts the built-in names back (RestoreAll). A derived
// register names its built-in types in AddDefaults and calls it from its
// constructor.
#pragma once

#include "engine/core/List.h"
#include "engine/core/Map.h"

class nqRegister
{
  public:
    nq::List<char*> m_names; // owned copies, in registration order
    nqMap m_factories;       // name -> factory

    nqRegister();
    nqRegister(const nqRegister&) = delete;
    nqRegister& operator=(const nqRegister&) = delete;
    virtual ~nqRegister();

    // Registers (or replaces) the factory of a name; false for an empty
    // name or a null factory.
    virtual bool Register(const char* name, void* factory);
    // The factory, or null for a null or unknown name.
    virtual void* FindFactory(const char* name);
    int Num() const { return m_names.Num(); }
    const char* GetName(int i) const { return (i >= 0 && i < m_names.Num()) ? m_names[i] : nullptr; }
    // Forgets every name.
    virtual void Clear();
    // Registers the built-in names (none in the base).
    virtual void AddDefaults() {}

    // Every register on the chain: Clear / AddDefaults where empty.
    static void ClearAll();
    static void RestoreAll();

  private:
    nqRegister* m_nextRegister = nullptr;
};
