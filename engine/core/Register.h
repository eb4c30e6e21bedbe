// nqRegister: a name-to-factory register that remembers registration order.
// Names are owned copies; lookup is case-sensitive. The UI-class register
// (engine/ui/UIRegister.h) derives from it, and so will the particle force
// and emitter registers. Factories are stored untyped; each derived
// register casts them back to its own signature.
#pragma once

#include "engine/core/List.h"
#include "engine/core/Map.h"

class nqRegister
{
  public:
    nq::List<char*> m_names; // owned copies, in registration order
    nqMap m_factories;       // name -> factory

    nqRegister() = default;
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
};
