// Forces: what pushes a particle (or a system's drifting origin) once per
// time step. Six kinds, created by type name through g_forceRegister; each
// lists named parameters for an editor and stores itself in a force chunk
// of a particle file as its NUL-terminated type name followed by its
// parameters as little-endian floats in declared order.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Register.h"
#include "engine/particle/Value.h"

class nqForce : public nqValue
{
  public:
    // The owning system's position; null means the world origin.
    const NQVEC3* m_origin = nullptr;

    ~nqForce() override = default;
    virtual const char* GetName() = 0;
    // Acts on a point for dt seconds: changes its velocity v or moves its
    // position p. Every kind but "Acc" does nothing for a mass of 0.
    virtual bool Apply(float dt, NQVEC3& p, NQVEC3& v, float mass, float age) = 0;
    // Name length + 1 + parameter bytes.
    virtual int SaveSize();
    // Name, NUL, parameters; advances the cursor by SaveSize bytes.
    virtual void Save(uint8_t*& cursor);
    // Skips the name and reads the parameters, never past `end`; false
    // (nothing changed) for a chunk that is too short or holds a value
    // that is not finite.
    virtual bool Load(const uint8_t*& cursor, const uint8_t* end);
    // A new force of the same kind and parameters; origin pointer null.
    virtual nqForce* Clone() = 0;
    virtual int Reserved2() { return 0; }

  protected:
    NQVEC3 Origin() const { return m_origin ? *m_origin : NQVEC3(); }
};

class nqForceAcceler : public nqForce
{
  public:
    NQVEC3 m_acc{0, -1, 0};

    const char* GetName() override { return "Acc"; }
    const char* const* GetParamNames(int* count) override;
    // Indices 0, 1, 2 give the x, y and z of the vector, "%3.4f", kind 10.
    const char* GetParamText(int index, int* kind) override;
    bool Apply(float dt, NQVEC3& p, NQVEC3& v, float mass, float age) override;
    nqForce* Clone() override;
    int GetSlots(defParamSlot* slots) override;
};

class nqForcePush : public nqForceAcceler
{
  public:
    float m_force = 10.0f;

    const char* GetName() override { return "Push"; }
    const char* const* GetParamNames(int* count) override;
    const char* GetParamText(int index, int* kind) override { return nqValue::GetParamText(index, kind); }
    bool Apply(float dt, NQVEC3& p, NQVEC3& v, float mass, float age) override;
    nqForce* Clone() override;
    int GetSlots(defParamSlot* slots) override;
};

class nqForceGravity : public nqForce
{
  public:
    NQVEC3 m_pos;
    float m_gforce = 100.0f;

    const char* GetName() override { return "Gravity"; }
    const char* const* GetParamNames(int* count) override;
    bool Apply(float dt, NQVEC3& p, NQVEC3& v, float mass, float age) override;
    nqForce* Clone() override;
    int GetSlots(defParamSlot* slots) override;
};

// Twirl and Rotate share their parameters: a centre, an axis, a strength.
class nqForceAxis : public nqForce
{
  public:
    NQVEC3 m_pos;
    NQVEC3 m_vec{0, 1, 0};
    float m_force = 10.0f;

    const char* const* GetParamNames(int* count) override;
    int GetSlots(defParamSlot* slots) override;
};

class nqForceTwirl : public nqForceAxis
{
  public:
    const char* GetName() override { return "Twirl"; }
    // Strength falls off as 1 / distance from the centre.
    bool Apply(float dt, NQVEC3& p, NQVEC3& v, float mass, float age) override;
    nqForce* Clone() override;
};

class nqForceRotate : public nqForceAxis
{
  public:
    const char* GetName() override { return "Rotate"; }
    // Moves the position around the axis, the same at every distance.
    bool Apply(float dt, NQVEC3& p, NQVEC3& v, float mass, float age) override;
    nqForce* Clone() override;
};

class nqForceWave : public nqForce
{
  public:
    NQVEC3 m_vec{1, 0, 0};
    float m_amplify = 0.05f;
    float m_frequency = 10.0f;

    const char* GetName() override { return "Wave"; }
    const char* const* GetParamNames(int* count) override;
    // Adds Vec x Amplify x sin(Frequency x age) to the position (no dt).
    bool Apply(float dt, NQVEC3& p, NQVEC3& v, float mass, float age) override;
    nqForce* Clone() override;
    int GetSlots(defParamSlot* slots) override;
};

typedef nqForce* (*nqForceFactory)();

// Registers "Acc", "Push", "Gravity", "Twirl", "Rotate", "Wave" in that
// order at construction.
class nqForceRegister : public nqRegister
{
  public:
    nqForceRegister() { AddDefaults(); }
    void AddDefaults() override;
    // A new force with default parameters (owned by the caller), or null
    // for a name that is not registered (exact case).
    nqForce* Create(const char* name);
};
extern nqForceRegister g_forceRegister;
