// The six force kinds, their parameter tables and the force register.
#include "engine/particle/Force.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// The one force register, filled with the six kinds by its constructor at static initialization.
nqForceRegister g_forceRegister;

// ---- [SECTION] shared -----------------------------------------------------------

int nqForce::SaveSize()
{
    // For "Gravity", with four parameter floats, that is 7 + 1 + 16 = 24 bytes.
    return (int)strlen(GetName()) + 1 + ParamBytes();
}

void nqForce::Save(uint8_t*& cursor)
{
    nqChunk::PutName(cursor, GetName());
    SaveParams(cursor);
}

bool nqForce::Load(const uint8_t*& cursor, const uint8_t* end)
{
    // Reads through a local cursor, so a failed name or parameter read leaves the caller's cursor
    // where it was.
    const uint8_t* p = cursor;
    if (!nqChunk::GetName(p, end, 255)) return false;
    if (!LoadParams(p, end)) return false;
    cursor = p;
    return true;
}

namespace
{
// Copies the parameter table only; m_origin keeps its null default until the owning system sets
// it.
template <typename T> nqForce* CloneOf(T* force)
{
    T* copy = new T();
    copy->CopyParams(force);
    return copy;
}
template <typename T> nqForce* Make() { return new T(); }
} // namespace

// ---- [SECTION] Acc and Push -------------------------------------------------------

const char* const* nqForceAcceler::GetParamNames(int* count) { return nqSlotNames(this, count); }

int nqForceAcceler::GetSlots(defParamSlot* slots)
{
    slots[0] = {"Acc", &m_acc.x, 3};
    return 1;
}

const char* nqForceAcceler::GetParamText(int index, int* kind)
{
    // Only the three vector components have text here; any other index gives null. The text lives
    // in m_text and is overwritten by the next call.
    if (index < 0 || index > 2) return nullptr;
    if (kind) *kind = NQ_VALUE_FLOAT;
    snprintf(m_text, sizeof m_text, "%3.4f", m_acc[index]);
    return m_text;
}

bool nqForceAcceler::Apply(float dt, NQVEC3& p, NQVEC3& v, float mass, float age)
{
    // Mass is not used, so Acc also moves particles of mass 0.
    v += m_acc * dt;
    return true;
}

nqForce* nqForceAcceler::Clone() { return CloneOf(this); }

const char* const* nqForcePush::GetParamNames(int* count) { return nqSlotNames(this, count); }

int nqForcePush::GetSlots(defParamSlot* slots)
{
    slots[0] = {"Acc", &m_acc.x, 3};
    slots[1] = {"Force", &m_force, 1};
    return 2;
}

bool nqForcePush::Apply(float dt, NQVEC3& p, NQVEC3& v, float mass, float age)
{
    if (mass == 0) return true;
    // Acceleration scaled by Force / mass: with the default Acc (0,-1,0) and Force 10, a mass of 2
    // and dt 0.1, velocity changes by (0,-0.5,0).
    v += m_acc * (dt * (m_force / mass));
    return true;
}

nqForce* nqForcePush::Clone() { return CloneOf(this); }

// ---- [SECTION] Gravity --------------------------------------------------------------

const char* const* nqForceGravity::GetParamNames(int* count) { return nqSlotNames(this, count); }

int nqForceGravity::GetSlots(defParamSlot* slots)
{
    slots[0] = {"Pos", &m_pos.x, 3};
    slots[1] = {"GForce", &m_gforce, 1};
    return 2;
}

bool nqForceGravity::Apply(float dt, NQVEC3& p, NQVEC3& v, float mass, float age)
{
    if (mass == 0) return true;
    // Pulls towards the centre with strength GForce / distance squared: GForce 100 at distance 10
    // with dt 0.1 adds 0.1 to the speed. Mass is only tested for zero, and a particle exactly at
    // the centre is left alone.
    NQVEC3 d = m_pos + Origin() - p;
    float d2 = LengthSq(d);
    if (d2 != 0) v += Normalize(d) * (dt * (m_gforce / d2));
    return true;
}

nqForce* nqForceGravity::Clone() { return CloneOf(this); }

// ---- [SECTION] Twirl and Rotate -------------------------------------------------------

const char* const* nqForceAxis::GetParamNames(int* count) { return nqSlotNames(this, count); }

int nqForceAxis::GetSlots(defParamSlot* slots)
{
    slots[0] = {"Pos", &m_pos.x, 3};
    slots[1] = {"Vec", &m_vec.x, 3};
    slots[2] = {"Force", &m_force, 1};
    return 3;
}

bool nqForceTwirl::Apply(float dt, NQVEC3& p, NQVEC3& v, float mass, float age)
{
    if (mass == 0) return true;
    NQVEC3 d = p - m_pos - Origin();
    float r = Length(d);
    // The cross product with the axis is tangent to a circle around it; with Force 10, distance 5
    // and dt 0.1, a unit axis at right angles gives a speed change of 0.2.
    if (r != 0) v += Cross(Normalize(d), m_vec) * (dt * (m_force / r));
    return true;
}

nqForce* nqForceTwirl::Clone() { return CloneOf(this); }

bool nqForceRotate::Apply(float dt, NQVEC3& p, NQVEC3& v, float mass, float age)
{
    if (mass == 0) return true;
    NQVEC3 d = Normalize(p - m_pos - Origin());
    // Changes the position rather than the velocity, by a step that does not depend on distance.
    p += Cross(d, m_vec) * (dt * m_force);
    return true;
}

nqForce* nqForceRotate::Clone() { return CloneOf(this); }

// ---- [SECTION] Wave -------------------------------------------------------------------

const char* const* nqForceWave::GetParamNames(int* count) { return nqSlotNames(this, count); }

int nqForceWave::GetSlots(defParamSlot* slots)
{
    slots[0] = {"Vec", &m_vec.x, 3};
    slots[1] = {"Amplify", &m_amplify, 1};
    slots[2] = {"Frequency", &m_frequency, 1};
    return 3;
}

bool nqForceWave::Apply(float dt, NQVEC3& p, NQVEC3& v, float mass, float age)
{
    if (mass == 0) return true;
    // dt is not used, so the offset for the current age is added once per call whatever the step's
    // length.
    p += m_vec * (m_amplify * sinf(m_frequency * age));
    return true;
}

nqForce* nqForceWave::Clone() { return CloneOf(this); }

// ---- [SECTION] register ---------------------------------------------------------------

void nqForceRegister::AddDefaults()
{
    // The names must match each kind's GetName, since forces are stored under that name and
    // created from it.
    Register("Acc", (void*)&Make<nqForceAcceler>);
    Register("Push", (void*)&Make<nqForcePush>);
    Register("Gravity", (void*)&Make<nqForceGravity>);
    Register("Twirl", (void*)&Make<nqForceTwirl>);
    Register("Rotate", (void*)&Make<nqForceRotate>);
    Register("Wave", (void*)&Make<nqForceWave>);
}

nqForce* nqForceRegister::Create(const char* name)
{
    // Null for an unregistered name; otherwise a new force the caller owns.
    nqForceFactory factory = (nqForceFactory)FindFactory(name);
    return factory ? factory() : nullptr;
}
