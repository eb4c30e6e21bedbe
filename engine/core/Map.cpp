// The maps are templates (Map.h); this unit instantiates the engine's
// instances once so their code is checked with the library.
#include "engine/core/Map.h"

template class nq::nqTextMap<int, true>;
template class nq::nqTextMap<long, true>;
template class nq::nqTextMap<void*, false>;
template class nq::nqVMap<void*>;
