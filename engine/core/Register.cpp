// nqRegister: names in registration order beside a case-sensitive map.
#include "engine/core/Register.h"

#include <cstring>

namespace
{
// Registers are globals: the chain head is constant-initialised, so a
// register constructed before main finds it ready.
nqRegister* s_registers = nullptr;
} // namespace

// Pushes this register onto the head of the process-wide chain, so ClearAll and RestoreAll visit
// registers newest first.
nqRegister::nqRegister()
{
    m_nextRegister = s_registers;
    s_registers = this;
}

nqRegister::~nqRegister()
{
    // Walks the chain by the address of each link, so unlinking the head and unlinking an inner
    // register take the same single assignment.
    for (nqRegister** link = &s_registers; *link; link = &(*link)->m_nextRegister)
        if (*link == this)
        {
            *link = m_nextRegister;
            break;
        }
    m_names.DeleteAll();
}

void nqRegister::ClearAll()
{
    for (nqRegister* r = s_registers; r; r = r->m_nextRegister)
        r->Clear();
}

void nqRegister::RestoreAll()
{
    // Only empty registers get their defaults back; a register that still holds names is left as
    // it is.
    for (nqRegister* r = s_registers; r; r = r->m_nextRegister)
        if (r->Num() == 0) r->AddDefaults();
}

bool nqRegister::Register(const char* name, void* factory)
{
    if (!name || !*name || !factory) return false;
    nqMap::defNode* node = m_factories.Find(name);
    // A new name is copied into m_names once; registering it again only replaces the factory and
    // keeps its place in the order.
    if (!node)
    {
        size_t n = strlen(name) + 1;
        char* copy = new char[n];
        memcpy(copy, name, n);
        m_names.Add(copy);
        node = m_factories.Get(name);
    }
    node->value = factory;
    return true;
}

void* nqRegister::FindFactory(const char* name)
{
    if (!name || !*name) return nullptr;
    void* factory = nullptr;
    m_factories.Lookup(name, &factory);
    return factory;
}

void nqRegister::Clear()
{
    m_names.DeleteAll();
    m_factories.Reset();
}
