// nqParticle: a particle system. A fixed pool of particles is born on an
// emitter shape around a moving origin, pushed by forces, grown, coloured
// through up to 16 keys and re-born in place while the emission window is
// open; child systems follow the origin. Drawn either as one mesh level
// refilled every frame (camera-facing quads or motion ribbons) or quad by
// quad through the render device. Stored in binary particle files.
//
// Particle file: little-endian chunks id (u32), size (u32), data, where
// size is the byte count of the data. 0x20000 opens a system whose own
// chunks follow up to its end marker 0xFFFFFFFF (no size after it):
// 0x20001 parameters, 0x20100 emitter, 0x20200 force, 0x20000 a child.
// Other chunks are skipped by their size, as are emitters and forces of
// unknown type. Reading never leaves the file, nor an emitter's or force's
// chunk; children nest at most MAX_DEPTH deep; counts above the limits
// below and values that are not finite refuse the whole file with one log
// line naming it.
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/core/Math.h"
#include "engine/core/Str.h"
#include "engine/mesh/Mesh.h"
#include "engine/particle/Emitter.h"
#include "engine/particle/Force.h"

class nqTexture;

// One pool slot (14 words).
struct defParticle
{
    NQVEC3 position;
    NQVEC3 velocity;   // units per second
    uint32_t colour;   // device colour
    float age;         // seconds since birth; negative: not yet born
    float life;        // seconds to live
    float size;        // half-size of its quad
    float mass;
    NQVEC3 previous;   // position before the last step
};

// Chunk ids of particle files.
enum : uint32_t
{
    NQ_CHUNKID_PARTICLE = 0x20000,
    NQ_CHUNKID_PRT_PARAMS = 0x20001,
    NQ_CHUNKID_EMITTER = 0x20100,
    NQ_CHUNKID_FORCE = 0x20200,
    NQ_CHUNKID_END = 0xFFFFFFFFu,
};

// Forces every system applies before its own; not owned, filled by the
// application (nothing in the engine adds to it).
extern nq::List<nqForce*> g_globalForces;

class nqParticle : public nqMesh
{
  public:
    // State bits.
    enum : uint8_t
    {
        PS_ALIVE = 0x01,    // result of the last Update
        PS_LOOP = 0x02,     // the emission window restarts forever
        PS_STOPPED = 0x04,  // no re-births
        PS_ANYALIVE = 0x08, // some particle lived in the last step
    };
    enum : int
    {
        MAX_PARTICLES = 1 << 18, // pool size a file or a text may ask for
        MAX_DEPTH = 16,          // nesting of child systems in a file
        MAX_KEYS = 16,
        PARAM_COUNT = 41,
        // Above this count the quads need 32-bit indices.
        MAX_INDEX16_PARTICLES = 16384,
    };

    typedef void (nqParticle::*Renderer)(const NQVEC3& eye, const NQVEC3& right, const NQVEC3& up);

    Renderer m_renderer;
    uint8_t m_state = 0;
    NQSTR m_fileName;              // the particle file it came from, without folders
    float m_time = 0;              // seconds since Reset
    nqEmitter* m_emitter = nullptr; // owned, may be null
    const NQVEC3* m_positionPtr = nullptr; // null: m_position
    NQVEC3 m_position;

    // ---- parameters (text indices in brackets)
    NQVEC3 m_offset;                // [0] added to the position
    NQVEC3 m_originVelocity;        // [1] initial velocity of the origin drift
    float m_originMass = 1;         // [2]
    float m_spin = 0;               // [3] texture turns per second (radians); 0 = off
    int32_t m_drawMode = 0;         // [4] 0 quads, 1 ribbons
    int32_t m_count = 0;            // [6] pool size
    float m_startDelay = 0;         // [7]
    float m_duration = 1;           // [8] re-births only while time < duration
    float m_speed = 1, m_speedVar = 0;   // [9, 10]
    float m_life = 1, m_lifeVar = 0;     // [11, 12]
    float m_pitch = 90, m_pitchVar = 0;  // [13, 14] degrees
    float m_yaw = 0, m_yawVar = 0;       // [15, 16] degrees
    float m_size = 0.5f, m_sizeVar = 0;  // [17, 18]
    float m_sizeGrowth = 0;              // [19] per second
    float m_mass = 1, m_massVar = 0;     // [20, 21]
    int32_t m_keyCount = 1;         // [24] 1..16
    uint32_t m_keys[MAX_KEYS];      // [25..40] device colours
    int32_t m_blendSrc = 5, m_blendDst = 6; // [22, 23] blend factor numbers 0..15

    NQVEC3 m_originDrift;
    NQVEC3 m_originVel;             // current origin velocity
    NQVEC3 m_worldOrigin;
    float m_spinAngle = 0;
    float m_spinUV[8];
    nq::List<defParticle> m_particles;
    nq::List<nqForce*> m_forces;    // owned
    nqParticle* m_parent = nullptr;
    nq::List<nqParticle*> m_children; // owned

    nqParticle();
    ~nqParticle() override;

    // ---- nqMesh slots
    // Empties the name and deletes the levels, forces, children and emitter.
    void ClearLevels() override;
    // Blend factors, the mesh level with the texture on unit 0, children.
    void Draw() override;
    // Bounds are kept by Update: nothing to do here.
    void ComputeBound() override {}

    // ---- particle slots
    // One level: 4 vertices and 6 indices per particle (position, diffuse,
    // one texture set), the texture coordinates and indices written once.
    virtual void CreateBuffers();
    // Quads (draw mode 0) or ribbons (1) into the level; then children.
    virtual void BuildGeometry(const NQVEC3& eye, const NQMATRIX& basis);
    virtual void BuildQuads(const NQVEC3& eye, const NQMATRIX& basis);
    virtual void BuildRibbons(const NQVEC3& eye, const NQMATRIX& basis);
    // Advances by dt seconds; false once the system and its children died.
    virtual bool Update(float dt, nqParticle* parent);
    // Immediate drawing with basis rows 0 and 1 as right and up.
    virtual void Render(const NQVEC3& eye, const NQMATRIX& basis);
    virtual void Render(const NQVEC3& eye, const NQVEC3& right, const NQVEC3& up);
    virtual void SetDrawMode(int mode);
    virtual void LoadTextures(nqTexture* textures);
    virtual void Reset();
    virtual void SetLoop(bool on);
    virtual void Start();
    virtual void Stop();
    // Owns the emitter from here (deleting the previous one); the same
    // emitter again changes nothing.
    virtual void SetEmitter(nqEmitter* emitter);
    // Follows `position`, or the parent system's world origin when a
    // parent is given; forces act around `position`.
    virtual void AttachPosition(const NQVEC3* position, nqParticle* parent);
    virtual void SetPosition(const NQVEC3& p);
    // Births pool slot i.
    virtual void Emit(int i);
    // A deep copy with its own buffers; its children follow the copy.
    virtual nqParticle* CloneSystem();
    virtual void AddChild(nqParticle* child);
    // Parameters 0..40 as text; null outside. The returned text is valid
    // until the next text call on this system.
    virtual const char* SetParamText(int index, const char* text);
    virtual const char* GetParamText(int index, int* kind);
    virtual void DrawPoints(const NQVEC3& eye, const NQVEC3& right, const NQVEC3& up);
    virtual void DrawLines(const NQVEC3& eye, const NQVEC3& right, const NQVEC3& up);

    // ---- helpers
    // The float of parameter 2, 3 or 7..21; null for other indices.
    float* FloatParam(int index);
    void AddForce(nqForce* force) { if (force) m_forces.Add(force); }
    const NQVEC3& GetPosition() const { return m_positionPtr ? *m_positionPtr : m_position; }
    bool IsAlive() const { return (m_state & PS_ALIVE) != 0; }
    // Parameter names used by tools, in index order (PARAM_COUNT of them).
    static const char* ParamName(int index);
    // Display name of a blend factor, "0 (null)" .. "15 InvBlendFactor".
    static const char* BlendName(int factor);
    // Device colour of a key as written in files (0xAARRGGBB) and back.
    static uint32_t KeyFromFile(uint32_t key);
    static uint32_t KeyToFile(uint32_t key);

  private:
    char m_text[96] = {};
    // The level's vertex bytes, locked, when they hold a quad for every
    // slot; null (and unlocked) otherwise.
    uint8_t* LockQuads();
    void ApplyForces(NQVEC3& p, NQVEC3& v, float mass, float age, float dt);
    void CopyFrom(nqParticle* source);
};

// ---- [SECTION] particle files ---------------------------------------------------
// Reads a particle file through the file layer: null (one log line) for a
// missing, damaged or empty file. The system is named after the file, its
// textures come from `textures` (may be null) and its buffers are made.
nqParticle* LoadParticleFile(const char* path, nqTexture* textures);
// The system stored in `size` bytes, without textures or buffers; `name`
// is used in the log line of a failure. Null for bytes holding no system.
nqParticle* ReadParticleBytes(const uint8_t* data, int size, const char* name);
// The bytes SaveParticleFile writes: every size field holds the true byte
// count. False (one log line, `out` emptied) when a part cannot be written.
bool WriteParticleBytes(nqParticle* system, nq::List<uint8_t>& out);
bool SaveParticleFile(nqParticle* system, const char* path);
