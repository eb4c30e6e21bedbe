// nqUIRegister: the UI-class register. Widgets are created by type name
// ("Panel", "Button", ...) through factories that take the manager and
// return a new object owned by the caller. The plain window ("Win") is not
// registered: scripts cannot create it by type.
#pragma once

#include "engine/core/Register.h"

class nqUIMgr;
class nqUIObject;

typedef nqUIObject* (*nqUIFactory)(nqUIMgr* mgr);

class nqUIRegister : public nqRegister
{
  public:
    nqUIRegister() { AddDefaults(); }
    // Registers the widgets of the engine, in their fixed order.
    void AddDefaults() override;
    bool Add(const char* name, nqUIFactory factory) { return Register(name, (void*)factory); }
    nqUIFactory Get(const char* name) { return (nqUIFactory)FindFactory(name); }
};
extern nqUIRegister g_uiRegister;
