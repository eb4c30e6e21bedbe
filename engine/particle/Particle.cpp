// nqParticle: pool, births, the per-frame step, geometry for both draw
// paths, parameters as text, cloning. Files are read and written in
// ParticleFile.cpp.
//
// [SECTION] construction and ownership
// [SECTION] births and the step
// [SECTION] geometry and drawing
// [SECTION] parameters as text
#include "engine/particle/Particle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "engine/core/Parse.h"
#include "engine/app/IFace.h"
#include "engine/image/Texture.h"
#include "engine/render/RDevBase.h"

// Forces applied to every system before its own; Update points their origin at each system in turn
// as it steps.
nq::List<nqForce*> g_globalForces;

namespace
{
// The largest finite float, used to seed the bounds so the first particle sets them.
const float kBigFloat = 3.4028235e38f;
const uint32_t kFormat = VF_POSITION | VF_DIFFUSE | VFTexCount(1); // 0x142
// These must agree with kFormat; the texture coordinate offset is not fixed here but read from the
// mesh level at run time.
const int kStride = 24;          // position 12, diffuse 4, texture 8
const int kDiffuseOffset = 12;

// Exchanges the first and third byte (red and blue).
uint32_t SwapRedBlue(uint32_t c)
{
    // For 0x11223344 the result is 0x11443322: the second and fourth bytes stay put.
    return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Per-byte blend of two colours, f in [0, 1]; each channel truncated.
uint32_t LerpColour(uint32_t a, uint32_t b, float f)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        int ca = (int)((a >> shift) & 0xFF), cb = (int)((b >> shift) & 0xFF);
        // Each channel is interpolated as a float and truncated: channels 0 and 255 at f = 0.5
        // give 127.
        int c = (int)((float)ca + (float)(cb - ca) * f);
        out |= (uint32_t)(c & 0xFF) << shift;
    }
    return out;
}

// Writes the four corners of one quad: position and colour of each vertex.
inline void PutQuad(uint8_t* v, const NQVEC3 corners[4], uint32_t colour)
{
    // Only position and colour are written; the texture coordinates stay as CreateBuffers left
    // them.
    for (int c = 0; c < 4; c++, v += kStride)
    {
        memcpy(v, &corners[c].x, 12);
        memcpy(v + kDiffuseOffset, &colour, 4);
    }
}

// The floats of parameters 7..21, in index order.
float nqParticle::* const s_floatParams[15] = {
    &nqParticle::m_startDelay, &nqParticle::m_duration, &nqParticle::m_speed,  &nqParticle::m_speedVar,
    &nqParticle::m_life,       &nqParticle::m_lifeVar,  &nqParticle::m_pitch,  &nqParticle::m_pitchVar,
    &nqParticle::m_yaw,        &nqParticle::m_yawVar,   &nqParticle::m_size,   &nqParticle::m_sizeVar,
    &nqParticle::m_sizeGrowth, &nqParticle::m_mass,     &nqParticle::m_massVar,
};

// Parameter index to name: 0-1 vectors, 2-3 and 7-21 floats, 4 draw mode, 5 texture, 6 count,
// 22-23 blend factors, 24 key count, 25-40 the sixteen colour keys. SetParamText, GetParamText and
// FloatParam depend on this order.
const char* const s_paramNames[nqParticle::PARAM_COUNT] = {
    "Offset", "OriginVelocity", "OriginMass", "Spin", "DrawMode", "Texture", "Count", "StartDelay",
    "Duration", "Speed", "SpeedVar", "Life", "LifeVar", "Pitch", "PitchVar", "Yaw", "YawVar", "Size",
    "SizeVar", "SizeGrowth", "Mass", "MassVar", "BlendSrc", "BlendDst", "KeyCount", "Key0", "Key1",
    "Key2", "Key3", "Key4", "Key5", "Key6", "Key7", "Key8", "Key9", "Key10", "Key11", "Key12", "Key13",
    "Key14", "Key15",
};

// Indexed by the blend factor value itself; BlendName clamps to 0..15 first.
const char* const s_blendNames[16] = {
    "0 (null)", "1 Zero", "2 One", "3 SrcColor", "4 InvSrcColor", "5 SrcAlpha", "6 InvSrcAlpha", "7 DstAlpha",
    "8 InvDstAlpha", "9 DstColor", "10 InvDstColor", "11 SrcAlphaSaturate", "12 BothSrcAlpha",
    "13 BothInvSrcAlpha", "14 BlendFactor", "15 InvBlendFactor",
};
} // namespace

// ---- [SECTION] construction and ownership ----------------------------------------

nqParticle::nqParticle()
{
    // Every key starts with all four bytes at 255.
    for (uint32_t& k : m_keys)
        k = 0xFFFFFFFFu;
    for (int i = 0; i < 8; i++)
        m_spinUV[i] = 0;
    // Setting the draw mode also installs the matching immediate-mode renderer, which Render calls
    // through a member pointer.
    SetDrawMode(0);
}

nqParticle::~nqParticle()
{
    // The qualified call runs this class's cleanup, releasing forces, children and emitter before
    // the mesh levels.
    nqParticle::ClearLevels();
}

void nqParticle::ClearLevels()
{
    m_fileName.Set(nullptr);
    // The system owns its forces, children and emitter, and all are deleted here.
    m_forces.DeleteAll();
    m_children.DeleteAll();
    delete m_emitter;
    m_emitter = nullptr;
    nqMesh::ClearLevels();
}

void nqParticle::SetEmitter(nqEmitter* emitter)
{
    // Takes ownership; passing the current emitter again does nothing, so it is not deleted while
    // still in use.
    if (emitter == m_emitter) return;
    delete m_emitter;
    m_emitter = emitter;
}

void nqParticle::AttachPosition(const NQVEC3* position, nqParticle* parent)
{
    // A child follows its parent's world origin instead of the given pointer; its own children are
    // re-attached to this system's world origin in turn, down the whole tree.
    m_positionPtr = parent ? &parent->m_worldOrigin : position;
    for (nqForce* f : m_forces)
        f->m_origin = position;
    for (nqParticle* c : m_children)
        c->AttachPosition(&m_worldOrigin, this);
}

void nqParticle::SetPosition(const NQVEC3& p)
{
    m_position = p;
    m_positionPtr = nullptr;
}

void nqParticle::AddChild(nqParticle* child)
{
    // The parent takes ownership, so the child is deleted in the parent's ClearLevels; null and
    // the system itself are ignored.
    if (!child || child == this) return;
    child->AttachPosition(&m_worldOrigin, this);
    child->m_parent = this;
    m_children.Add(child);
}

void nqParticle::SetLoop(bool on)
{
    // Loop, start and stop all spread to every descendant.
    if (on) m_state |= PS_LOOP;
    else m_state &= (uint8_t)~PS_LOOP;
    for (nqParticle* c : m_children)
        c->SetLoop(on);
}

void nqParticle::Start()
{
    m_state &= (uint8_t)~PS_STOPPED;
    for (nqParticle* c : m_children)
        c->Start();
}

void nqParticle::Stop()
{
    m_state |= PS_STOPPED;
    for (nqParticle* c : m_children)
        c->Stop();
}

void nqParticle::CopyFrom(nqParticle* s)
{
    m_state = s->m_state;
    m_fileName = s->m_fileName;
    m_name = s->m_name;
    m_time = s->m_time;
    // The emitter and the forces are cloned so the copy owns its own; the texture handle and the
    // followed position pointer are shared, and children are not copied here.
    m_emitter = s->m_emitter ? s->m_emitter->Clone() : nullptr;
    m_position = s->m_position;
    m_positionPtr = s->m_positionPtr;
    m_offset = s->m_offset;
    m_originVelocity = s->m_originVelocity;
    m_originMass = s->m_originMass;
    m_spin = s->m_spin;
    m_count = s->m_count;
    for (int i = 0; i < 15; i++)
        this->*s_floatParams[i] = s->*s_floatParams[i];
    m_keyCount = s->m_keyCount;
    memcpy(m_keys, s->m_keys, sizeof m_keys);
    m_blendSrc = s->m_blendSrc;
    m_blendDst = s->m_blendDst;
    m_originDrift = s->m_originDrift;
    m_originVel = s->m_originVel;
    m_worldOrigin = s->m_worldOrigin;
    m_spinAngle = s->m_spinAngle;
    memcpy(m_spinUV, s->m_spinUV, sizeof m_spinUV);
    // Goes through SetDrawMode so the renderer pointer matches the copied mode.
    SetDrawMode(s->m_drawMode);
    m_textureName = s->m_textureName;
    m_texture = s->m_texture;
    m_boundMin = s->m_boundMin;
    m_boundMax = s->m_boundMax;
    m_particles = s->m_particles;
    // Cloned forces start with a null origin; Update points them at this system's position on its
    // next step.
    for (nqForce* f : s->m_forces)
        m_forces.Add(f->Clone());
}

nqParticle* nqParticle::CloneSystem()
{
    nqParticle* copy = new nqParticle();
    copy->CopyFrom(this);
    // Children follow the copy, not this system (which may go first).
    for (nqParticle* c : m_children)
        copy->AddChild(c->CloneSystem());
    // Sizes the copy's buffers for its particle count and writes texture coordinates and indices,
    // for the copy and each cloned child.
    copy->CreateBuffers();
    return copy;
}

// ---- [SECTION] births and the step --------------------------------------------------

void nqParticle::Emit(int i)
{
    defParticle& p = m_particles[i];
    // Without an emitter every particle is born at the world origin.
    if (m_emitter) m_emitter->Sample(p.position, m_worldOrigin);
    else p.position = m_worldOrigin;
    p.previous = p.position;
    // Each varied value is base + (draw - 0.5) x Var, centred on the base: Size 1, SizeVar 0.4 and
    // a draw of 0.75 give 1.1.
    p.size = m_size + (nqRandUnit() - 0.5f) * m_sizeVar;
    p.mass = m_mass + (nqRandUnit() - 0.5f) * m_massVar;
    NQVEC3 angles(m_pitch + (nqRandUnit() - 0.5f) * m_pitchVar, m_yaw + (nqRandUnit() - 0.5f) * m_yawVar, 1);
    NQVEC3 dir;
    SphericalDir(angles, dir);
    p.velocity = dir * (m_speed + (nqRandUnit() - 0.5f) * m_speedVar);
    // Life varies upwards only, from Life to Life + LifeVar.
    p.life = m_life + nqRandUnit() * m_lifeVar;
    p.age = 0;
    // A negative start delay places the particle back along its path: a delay of -2 with velocity
    // (0,1,0) moves it by (0,-2,0).
    if (m_startDelay < 0) p.position += p.velocity * m_startDelay;
}

void nqParticle::Reset()
{
    m_time = 0;
    m_spinAngle = 0;
    m_particles.Resize(m_count);
    // Zeroing first leaves the fields Emit does not set, such as colour, at zero.
    if (m_count > 0) memset((void*)m_particles.Data(), 0, sizeof(defParticle) * (size_t)m_count);
    m_originDrift = NQVEC3();
    m_worldOrigin = GetPosition() + m_offset;
    m_originVel = m_originVelocity;
    for (int i = 0; i < m_count; i++)
        Emit(i);
    // Looping systems stagger births: each particle waits up to LifeVar seconds with a negative
    // age, while Update skips it and drawing collapses it.
    if (m_state & PS_LOOP)
        for (defParticle& p : m_particles)
            p.age = -nqRandUnit() * m_lifeVar;
    for (nqParticle* c : m_children)
        c->Reset();
}

void nqParticle::ApplyForces(NQVEC3& p, NQVEC3& v, float mass, float age, float dt)
{
    // Global forces act first, then the system's own, so forces that move the position see the
    // earlier forces' result.
    for (nqForce* f : g_globalForces)
        f->Apply(dt, p, v, mass, age);
    for (nqForce* f : m_forces)
        f->Apply(dt, p, v, mass, age);
}

bool nqParticle::Update(float dt, nqParticle* parent)
{
    m_time += dt;
    // Before StartDelay nothing moves and the system still reports itself alive.
    if (m_time < m_startDelay) return true;
    // A looping system wraps its clock back to StartDelay once Duration is reached, which also
    // re-enables rebirth below.
    if ((m_state & PS_LOOP) && m_time >= m_duration) m_time = m_startDelay;
    // PS_ALIVE is reset each step: looping systems stay alive, others only if a particle or a
    // child turns out alive below.
    m_state = (uint8_t)((m_state & ~PS_ALIVE) | ((m_state & PS_LOOP) ? PS_ALIVE : 0));

    const NQVEC3& position = GetPosition();
    bool forces = m_forces.Num() > 0 || g_globalForces.Num() > 0;
    if (forces)
    {
        // The forces may be shared with other systems, so their origin is repointed at this
        // system's position every step.
        for (nqForce* f : g_globalForces)
            f->m_origin = &position;
        for (nqForce* f : m_forces)
            f->m_origin = &position;
        // The origin drift is moved by the same forces as a particle of mass OriginMass whose age
        // is the system clock.
        ApplyForces(m_originDrift, m_originVel, m_originMass, m_time, dt);
    }
    m_originDrift += m_originVel * dt;
    m_worldOrigin = m_offset + m_originDrift + position;

    if (m_spin != 0)
    {
        m_spinAngle += dt;
        while (m_spinAngle > 6.2831855f)
            m_spinAngle -= 6.2831855f;
        float a = m_spinAngle * m_spin, b = a + 1.5707964f;
        float sa = sinf(a), ca = cosf(a), sb = sinf(b), cb = cosf(b);
        // Each UV corner sits at 0.5 plus 0.707 times a sine or cosine, a quarter turn apart;
        // 0.707 is half the unit square's diagonal, so the corners turn on the circle through the
        // square's corners.
        const float k = 0.707107f;
        float uv[8] = {sa, ca, sb, cb, -sa, -ca, -sb, -cb};
        for (int i = 0; i < 8; i++)
            m_spinUV[i] = 0.5f + k * uv[i];
    }

    // lo and hi start inverted so any particle position replaces them.
    NQVEC3 lo(kBigFloat, kBigFloat, kBigFloat), hi(-kBigFloat, -kBigFloat, -kBigFloat);
    m_state &= (uint8_t)~PS_ANYALIVE;
    float largest = 0;
    // Dead particles are reborn only before Duration and while the system is not stopped.
    bool rebirth = m_time < m_duration && !(m_state & PS_STOPPED);
    // At least one key is always used, even for a KeyCount of 0.
    int keys = ClampInt(m_keyCount, 1, MAX_KEYS);
    uint32_t lastKey = m_keys[keys - 1];
    int count = m_particles.Num();
    defParticle* particles = m_particles.Data();
    for (int i = 0; i < count; i++)
    {
        defParticle& p = particles[i];
        p.age += dt;
        // Particles not yet born keep their place and are left out of the bounds.
        if (p.age < 0) continue;
        p.previous = p.position;
        p.position += p.velocity * dt;
        // A reborn particle has age 0, so it counts as alive below in the same step.
        if (p.age >= p.life && rebirth) Emit(i);
        if (p.life > p.age)
        {
            m_state |= PS_ANYALIVE | PS_ALIVE;
            if (m_sizeGrowth != 0) p.size += dt * m_sizeGrowth;
            if (forces) ApplyForces(p.position, p.velocity, p.mass, p.age, dt);
            if (keys == 1) p.colour = m_keys[0];
            else
            {
                // t spans 0 to keys - 1 over the life: with 4 keys, life 3 and age 1.5, t = 1.5,
                // so k = 1 and the colour is halfway between keys 1 and 2.
                float t = (float)(keys - 1) / p.life * p.age;
                // A life of a few denormals gives inf x 0 at birth.
                if (!(t > 0)) t = 0;
                // An age a hair below life can round t up to keys - 1.
                int k = t < (float)(keys - 2) ? (int)t : keys - 2;
                float f = t - (float)k;
                p.colour = LerpColour(m_keys[k], m_keys[k + 1], f > 1 ? 1 : f);
            }
        }
        else
            p.colour = lastKey;
        lo = Min(lo, p.position);
        hi = Max(hi, p.position);
        if (p.size > largest) largest = p.size;
    }
    // Widening by the largest size keeps every quad, which reaches up to its size from its centre,
    // inside the bounds.
    NQVEC3 widen(largest, largest, largest);
    m_boundMin = lo - widen;
    m_boundMax = hi + widen;

    for (nqParticle* c : m_children)
    {
        // Only children that report alive widen the bounds or keep this system alive.
        if (!c->Update(dt, this)) continue;
        m_state |= PS_ALIVE;
        m_boundMin = Min(m_boundMin, c->m_boundMin);
        m_boundMax = Max(m_boundMax, c->m_boundMax);
    }

    if (m_current)
    {
        // Without a device the identity basis is used; the eye is the inverse view's translation
        // and its first two rows give the right and up axes.
        NQMATRIX basis = g_device ? g_device->GetInvView() : NQMATRIX();
        BuildGeometry(NQVEC3(basis.m[12], basis.m[13], basis.m[14]), basis);
    }
    return (m_state & PS_ALIVE) != 0;
}

// ---- [SECTION] geometry and drawing ------------------------------------------------

void nqParticle::CreateBuffers()
{
    int n = m_count;
    // 16-bit indices reach only 65,536 vertices: 16,384 quads.
    uint32_t format = n > MAX_INDEX16_PARTICLES ? (kFormat | VF_INDEX32) : kFormat;
    // Four vertices and six indices per particle.
    Create(format, 4 * n, 6 * n, 1);
    uint8_t* v = nullptr;
    if (n > 0 && m_current && Lock((void**)&v, nullptr) && v)
    {
        static const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        // Two triangles per quad, 0-1-2 and 1-3-2, over the corner order of uv; PutQuad's callers
        // write corners in that same order.
        static const int quad[6] = {0, 1, 2, 1, 3, 2};
        // Texture coordinates are written only here; later steps rewrite just positions and
        // colours.
        int texOffset = m_current->m_texOffset[0];
        for (int k = 0; k < n; k++)
        {
            for (int c = 0; c < 4; c++)
                memcpy(v + (size_t)(4 * k + c) * kStride + texOffset, uv[c], 8);
            for (int j = 0; j < 6; j++)
                SetIndex(6 * k + j, 4 * k + quad[j]);
        }
        Unlock();
    }
    for (nqParticle* c : m_children)
        c->CreateBuffers();
}

uint8_t* nqParticle::LockQuads()
{
    uint8_t* v = nullptr;
    if (!m_current) return nullptr;
    // Refuses when the buffer holds fewer than four vertices per particle, as after a count change
    // not followed by CreateBuffers; Unlock runs on that path too.
    if (m_current->m_vertexCount < 4 * m_particles.Num() || !Lock((void**)&v, nullptr) || !v)
    {
        Unlock();
        return nullptr;
    }
    return v;
}

void nqParticle::BuildGeometry(const NQVEC3& eye, const NQMATRIX& basis)
{
    // Draw mode 1 builds ribbons, any other value camera-facing squares.
    if (m_drawMode == 1) BuildRibbons(eye, basis);
    else BuildQuads(eye, basis);
    for (nqParticle* c : m_children)
        if (c->m_current) c->BuildGeometry(eye, basis);
}

void nqParticle::BuildQuads(const NQVEC3& eye, const NQMATRIX& basis)
{
    uint8_t* v = LockQuads();
    if (!v) return;
    int n = m_particles.Num();
    NQVEC3 R(basis.m[0], basis.m[1], basis.m[2]), U(basis.m[4], basis.m[5], basis.m[6]);
    const defParticle* particles = m_particles.Data();
    for (int k = 0; k < n; k++, v += 4 * kStride)
    {
        const defParticle& p = particles[k];
        // Unborn slots collapse to a point: the immediate path skips them too.
        float s = p.age < 0 ? 0.0f : p.size;
        NQVEC3 r = R * s, u = U * s;
        NQVEC3 corners[4] = {p.position - r - u, p.position + r - u, p.position - r + u, p.position + r + u};
        PutQuad(v, corners, p.colour);
    }
    Unlock();
}

void nqParticle::BuildRibbons(const NQVEC3& eye, const NQMATRIX& basis)
{
    uint8_t* v = LockQuads();
    if (!v) return;
    int n = m_particles.Num();
    NQVEC3 R(basis.m[0], basis.m[1], basis.m[2]), U(basis.m[4], basis.m[5], basis.m[6]);
    const defParticle* particles = m_particles.Data();
    for (int k = 0; k < n; k++, v += 4 * kStride)
    {
        const defParticle& p = particles[k];
        float s = p.age < 0 ? 0.0f : p.size;
        NQVEC3 motion = p.position - p.previous;
        // Movement under 0.0001 on every axis counts as none, and the direction falls back to the
        // velocity.
        bool moved = fabsf(motion.x) > 0.0001f || fabsf(motion.y) > 0.0001f || fabsf(motion.z) > 0.0001f;
        NQVEC3 d = Normalize(moved ? motion : p.velocity);
        NQVEC3 e = Normalize(eye - p.position);
        NQVEC3 corners[4];
        // When the direction lies within about 26 degrees of the view line (|cos| > 0.9), a ribbon
        // would be nearly edge-on, so a camera-facing square is built instead.
        if (fabsf(Dot(d, e)) > 0.9f)
        {
            NQVEC3 r = R * s, u = U * s;
            corners[0] = p.position - r - u;
            corners[1] = p.position + r - u;
            corners[2] = p.position - r + u;
            corners[3] = p.position + r + u;
        }
        else
        {
            // The ribbon runs from the particle to one second of its velocity ahead and is Size
            // wide on each side, across both the motion and the view direction.
            NQVEC3 E = p.position + d * Length(p.velocity);
            NQVEC3 nrm = Normalize(Cross(d, e)) * s;
            corners[0] = p.position - nrm;
            corners[1] = p.position + nrm;
            corners[2] = E - nrm;
            corners[3] = E + nrm;
        }
        PutQuad(v, corners, p.colour);
    }
    Unlock();
}

void nqParticle::Draw()
{
    // Blend state is set per system before its mesh draws, so each child can use its own.
    if (g_device) g_device->SetBlendFunc(m_blendSrc, m_blendDst);
    nqMesh::Draw();
    for (nqParticle* c : m_children)
        c->Draw();
}

void nqParticle::Render(const NQVEC3& eye, const NQMATRIX& basis)
{
    Render(eye, NQVEC3(basis.m[0], basis.m[1], basis.m[2]), NQVEC3(basis.m[4], basis.m[5], basis.m[6]));
}

void nqParticle::Render(const NQVEC3& eye, const NQVEC3& right, const NQVEC3& up)
{
    // The immediate path needs a device; each system sets its blend, draws through the renderer
    // chosen by SetDrawMode, then its children draw.
    if (!g_device) return;
    g_device->SetBlendFunc(m_blendSrc, m_blendDst);
    (this->*m_renderer)(eye, right, up);
    for (nqParticle* c : m_children)
        c->Render(eye, right, up);
}

void nqParticle::SetDrawMode(int mode)
{
    m_drawMode = ClampInt(mode, 0, 1);
    m_renderer = m_drawMode == 1 ? &nqParticle::DrawLines : &nqParticle::DrawPoints;
}

void nqParticle::DrawPoints(const NQVEC3& eye, const NQVEC3& right, const NQVEC3& up)
{
    g_device->SetTexture(m_texture, 0);
    // A spinning system turns the texture of every quad through the spin UVs and restores the
    // default afterwards.
    if (m_spin != 0) g_device->SetQuadUV(m_spinUV, 0);
    for (const defParticle& p : m_particles)
    {
        if (p.age < 0) continue;
        NQVEC3 r = right * p.size, u = up * p.size;
        // Here the corners go round the quad in order, unlike the buffer path's corner order.
        NQVEC3 corners[4] = {p.position - r - u, p.position + r - u, p.position + r + u, p.position - r + u};
        g_device->DrawQuad(corners, p.colour);
    }
    if (m_spin != 0) g_device->ResetQuadUV(0);
}

void nqParticle::DrawLines(const NQVEC3& eye, const NQVEC3& right, const NQVEC3& up)
{
    g_device->SetTexture(m_texture, 0);
    for (const defParticle& p : m_particles)
    {
        if (p.age < 0) continue;
        NQVEC3 corners[4];
        RibbonCorners(p.position, p.position + p.velocity, p.size, eye, corners);
        g_device->DrawQuad(corners, p.colour);
    }
}

void nqParticle::LoadTextures(nqTexture* textures)
{
    if (textures && m_textureName.Text())
    {
        int texture = textures->LoadImage(m_textureName.Text(), NQ_TEX_MIPMAP | NQ_TEX_COMPRESS | NQ_TEX_2D);
        // Zero or negative results are stored as 0, no texture.
        m_texture = texture > 0 ? texture : 0;
    }
    for (nqParticle* c : m_children)
        c->LoadTextures(textures);
}

// ---- [SECTION] parameters as text ---------------------------------------------------

float* nqParticle::FloatParam(int index)
{
    if (index == 2) return &m_originMass;
    if (index == 3) return &m_spin;
    // Parameters 7..21 map onto s_floatParams in order; any non-float index gives null, so callers
    // use it only in float branches.
    if (index >= 7 && index <= 21) return &(this->*s_floatParams[index - 7]);
    return nullptr;
}

const char* nqParticle::ParamName(int index)
{
    return index >= 0 && index < PARAM_COUNT ? s_paramNames[index] : nullptr;
}

const char* nqParticle::BlendName(int factor)
{
    return s_blendNames[ClampInt(factor, 0, 15)];
}

uint32_t nqParticle::KeyFromFile(uint32_t key)
{
    // Without a device the key passes unchanged.
    return g_device ? g_device->SwapRB(key) : key;
}

uint32_t nqParticle::KeyToFile(uint32_t key)
{
    // Swapping red and blue is its own inverse.
    return g_device ? g_device->SwapRB(key) : key;
}

const char* nqParticle::SetParamText(int index, const char* text)
{
    if (index < 0 || index >= PARAM_COUNT) return nullptr;
    // A null text is read as empty.
    if (!text) text = "";
    if (index <= 1)
    {
        NQVEC3& v = index == 0 ? m_offset : m_originVelocity;
        const char* p = text;
        // Up to three numbers are read; parsing stops at the first non-number and a non-finite
        // value keeps the old component, so "1 2" sets x and y and leaves z.
        for (int i = 0; i < 3; i++)
        {
            char* next = nullptr;
            float f = strtof(p, &next);
            if (next == p) break;
            if (std::isfinite(f)) v[i] = f;
            p = next;
        }
    }
    else if (index == 4)
        SetDrawMode(ParseInt(text));
    else if (index == 5)
        m_textureName.Set(text);
    else if (index == 6)
    {
        // The count is clamped, then the pool is reset and the buffers rebuilt so both match it,
        // as LockQuads requires.
        m_count = ClampInt(ParseInt(text), 0, MAX_PARTICLES);
        Reset();
        CreateBuffers();
    }
    else if (index == 22 || index == 23)
        (index == 22 ? m_blendSrc : m_blendDst) = ClampInt(ParseInt(text), 0, 15);
    else if (index == 24)
        m_keyCount = ClampInt(ParseInt(text), 1, MAX_KEYS);
    else if (index >= 25)
    {
        uint32_t value = 0;
        // Text without '(' is read as an integer. Text starting with RGB in any case, so RGBA too,
        // holds up to four comma-separated bytes with red in the low byte, and missing ones stay
        // 0. A parenthesis without that prefix gives 0.
        const char* paren = strchr(text, '(');
        if (!paren)
            value = (uint32_t)ParseInt(text);
        else if (strncasecmp(text, "RGB", 3) == 0)
        {
            int bytes[4] = {0, 0, 0, 0};
            const char* p = paren + 1;
            for (int i = 0; i < 4; i++)
            {
                char* next = nullptr;
                long b = strtol(p, &next, 10);
                if (next == p) break;
                bytes[i] = (int)b;
                p = next;
                while (*p == ' ' || *p == '\t') p++;
                if (*p != ',') break;
                p++;
            }
            value = (uint32_t)(bytes[0] & 0xFF) | (uint32_t)(bytes[1] & 0xFF) << 8 |
                    (uint32_t)(bytes[2] & 0xFF) << 16 | (uint32_t)(bytes[3] & 0xFF) << 24;
        }
        // "RGBA(255,128,0,255)" gives 0xFF0080FF, which becomes 0xFFFF8000 before KeyFromFile.
        m_keys[index - 25] = KeyFromFile(SwapRedBlue(value));
    }
    else
    {
        float f = ParseFloat(text);
        // A non-finite value is ignored and the old one kept.
        if (std::isfinite(f)) *FloatParam(index) = f;
    }
    nqParseError = false;
    int kind;
    // Returns the stored value as text, so a clamped or ignored input shows what was actually
    // kept.
    return GetParamText(index, &kind);
}

const char* nqParticle::GetParamText(int index, int* kind)
{
    if (index < 0 || index >= PARAM_COUNT) return nullptr;
    int k = NQ_VALUE_FLOAT;
    if (index <= 1)
    {
        const NQVEC3& v = index == 0 ? m_offset : m_originVelocity;
        k = NQ_VALUE_VEC3;
        snprintf(m_text, sizeof m_text, "%3.3f %3.3f %3.3f", v.x, v.y, v.z);
    }
    else if (index == 4)
    {
        k = NQ_VALUE_ENUM;
        snprintf(m_text, sizeof m_text, "%s", m_drawMode == 1 ? "1 Line" : "0 Point");
    }
    else if (index == 5)
    {
        k = NQ_VALUE_TEXT;
        snprintf(m_text, sizeof m_text, "%s", m_textureName.Text() ? m_textureName.Text() : "");
    }
    else if (index == 6)
    {
        k = NQ_VALUE_INT;
        snprintf(m_text, sizeof m_text, "%d", m_count);
    }
    else if (index == 22 || index == 23)
    {
        k = NQ_VALUE_ENUM;
        snprintf(m_text, sizeof m_text, "%s", BlendName(index == 22 ? m_blendSrc : m_blendDst));
    }
    else if (index == 24)
    {
        k = NQ_VALUE_RANGE;
        snprintf(m_text, sizeof m_text, "%d", m_keyCount);
    }
    else if (index >= 25)
    {
        k = NQ_VALUE_COLOR;
        // Undoes SetParamText's conversion, so the text shows red first and reads back to the same
        // key.
        uint32_t c = SwapRedBlue(KeyToFile(m_keys[index - 25]));
        snprintf(m_text, sizeof m_text, "RGBA(%d,%d,%d,%d)", (int)(c & 0xFF), (int)((c >> 8) & 0xFF),
                 (int)((c >> 16) & 0xFF), (int)(c >> 24));
    }
    else
        snprintf(m_text, sizeof m_text, "%3.3f", *FloatParam(index));
    if (kind) *kind = k;
    return m_text;
}
