// nqRegister: names in registration order beside a case-sensitive map.
#include "engine/core/Register.h"

#include <cstring>

nqRegister::~nqRegister()
{
    m_names.DeleteAll();
}

bool nqRegister::Register(const char* name, void* factory)
{
    if (!name || !*name || !factory) return false;
    nqMap::defNode* node = m_factories.Find(name);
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
