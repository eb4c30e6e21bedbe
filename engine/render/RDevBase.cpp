// nqRDevBase: the graphics-free half of the render device: fonts, the
// matrix state with its derived-matrix cache, and the render queues.
// Depends on the matrix product and inverse of engine/core/Math.h. Calls
// its own operations through the virtual table so that a device's
// overrides take effect inside the queue code.
#include "engine/render/RDevBase.h"

#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/text/FontBase.h"

namespace
{
// Every queue reserves this much up front so that a frame's queueing never
// allocates and items keep their addresses while the lists point at them.
const int kQueueItems = 4096;
// Size of each queue's sorted-list node pool, half the item count. Once a frame's 2048 nodes are
// taken, Insert returns false and inserts nothing, so at most 2048 sorted draws fit in one queue
// between clears.
const int kQueueNodes = 2048;

// Shader flag bits the queue reads.
const uint32_t kShaderNoDraw = 0x10;
// Shaders with this bit go to the second list, which DrawQueueOpaque draws after the whole first
// list.
const uint32_t kShaderMask = 0x1000;
const uint32_t kShaderDepthWrite = 0x2; // the first pass writes depth
} // namespace

// The 16 floats hold a 4x4 matrix, and i % 5 == 0 picks exactly indices 0, 5, 10 and 15, its
// diagonal.
NQMATRIX nqIdentityMatrix()
{
    NQMATRIX m;
    for (int i = 0; i < 16; i++)
        m.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return m;
}

// Element (row r, column c) moves to (row c, column r). For example, in.m[1] (row 0, column 1)
// lands in out.m[4].
NQMATRIX nqTransposeMatrix(const NQMATRIX& in)
{
    NQMATRIX out;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            out.m[4 * c + r] = in.m[4 * r + c];
    return out;
}

// ---- [SECTION] construction and fonts -------------------------------------------

nqRDevBase::nqRDevBase()
{
    // Every cache entry starts as identity with no valid bit set, so the first getter call
    // computes it.
    m_projection = m_world = m_view = nqIdentityMatrix();
    for (int i = 0; i < 8; i++)
        m_texMatrix[i] = nqIdentityMatrix();
    for (int i = 0; i < 16; i++)
        m_cache[i] = nqIdentityMatrix();
    m_cacheBits = 0;
    // Called from the constructor, this resolves to nqRDevBase::SetQueueCount, not a device
    // override. It leaves two queues, with queue 0 current.
    SetQueueCount(2);
}

nqRDevBase::~nqRDevBase()
{
    // Both lists own their pointers, and deleting a defDrawStack frees its sorted-list node pool
    // as well.
    m_fonts.DeleteAll();
    m_queues.DeleteAll();
}

void nqRDevBase::Release()
{
    // Only the fonts are released here; the queues live until destruction.
    ReleaseFonts();
}

const char* nqRDevBase::GetDesc()
{
    return nullptr;
}

int nqRDevBase::AddFont(nqFontBase* font)
{
    font->m_device = this;
    return m_fonts.Add(font);
}

nqFontBase* nqRDevBase::GetFont(int index)
{
    // Negative or past-the-end indices give null, which DrawText treats as nothing to draw.
    if (index < 0 || index >= m_fonts.Num()) return nullptr;
    return m_fonts[index];
}

void nqRDevBase::ReleaseFonts()
{
    m_fonts.DeleteAll();
}

void nqRDevBase::DrawText(int font, float x, float y, const char* text)
{
    nqFontBase* f = GetFont(font);
    if (!f || !text) return;
    f->DrawText(x, y, text, (int)strlen(text));
}

// ---- [SECTION] matrix state -------------------------------------------------

void nqRDevBase::StorePerspective(NQMATRIX* out, float fovDegrees, float aspect, float zn, float zf)
{
    // Converts degrees to radians (pi / 180). d is the cotangent of half the field of view.
    // Example: fov 90, aspect 2, zn 1, zf 101 gives d = 1, m[0] = 0.5, m[10] = 101 / -100 = -1.01
    // and m[14] = 101 / -100 = -1.01.
    float f = fovDegrees * 0.017453292f;
    float d = 1.0f / tanf(f * 0.5f);
    memset(out->m, 0, sizeof(out->m));
    out->m[0] = d / aspect;
    out->m[5] = d;
    out->m[10] = zf / (zn - zf);
    out->m[11] = -1.0f;
    out->m[14] = zn * zf / (zn - zf);
}

void nqRDevBase::ResetViewState()
{
    m_view = nqIdentityMatrix();
    // The view mask 0x1FFC2 covers every cached entry built from the view, world-view and
    // view-projection ones included. The inverse-projection entries (0x20000, 0x40000) stay valid.
    m_cacheBits &= ~NQ_MC_VIEW_MASK;
}

void nqRDevBase::SetViewState(const NQMATRIX& m)
{
    m_view = m;
    m_cacheBits &= ~NQ_MC_VIEW_MASK;
}

void nqRDevBase::MultViewState(const NQMATRIX& m)
{
    // The new matrix is applied before the old view: view := m x view.
    m_view = Multiply(m, m_view);
    m_cacheBits &= ~NQ_MC_VIEW_MASK;
}

void nqRDevBase::ResetWorldState()
{
    m_world = nqIdentityMatrix();
    // The world mask 0xFF2 clears world-view, inverse-world and the world-view-projection family.
    // View-only and projection-only entries stay valid.
    m_cacheBits &= ~NQ_MC_WORLD_MASK;
}

void nqRDevBase::SetWorldState(const NQMATRIX& m)
{
    m_world = m;
    m_cacheBits &= ~NQ_MC_WORLD_MASK;
}

void nqRDevBase::MultWorldState(const NQMATRIX& m)
{
    m_world = Multiply(m, m_world);
    m_cacheBits &= ~NQ_MC_WORLD_MASK;
}

void nqRDevBase::SetProjectionState(const NQMATRIX& m)
{
    m_projection = m;
    // The projection mask 0x79F00 clears the world-view-projection, view-projection and
    // inverse-projection families. World-view and the view inverses stay valid.
    m_cacheBits &= ~NQ_MC_PROJ_MASK;
}

void nqRDevBase::SetPerspectiveState(float fovDegrees, float aspect, float zn, float zf)
{
    StorePerspective(&m_projection, fovDegrees, aspect, zn, zf);
    m_cacheBits &= ~NQ_MC_PROJ_MASK;
}

NQMATRIX nqRDevBase::GetProjection() { return m_projection; }
NQMATRIX nqRDevBase::GetWorld() { return m_world; }
NQMATRIX nqRDevBase::GetView() { return m_view; }
// The & 7 keeps the index inside the eight texture matrices, so unit 9 reads unit 1.
NQMATRIX nqRDevBase::GetTexMatrix(int unit) { return m_texMatrix[unit & 7]; }

// Cache slots follow the getter order.
NQMATRIX nqRDevBase::GetInvView() { return CacheGet(0, NQ_MC_INVVIEW); }
NQMATRIX nqRDevBase::GetInvViewT() { return CacheGet(1, NQ_MC_INVVIEWT); }
NQMATRIX nqRDevBase::GetViewProj() { return CacheGet(2, NQ_MC_VIEWPROJ); }
NQMATRIX nqRDevBase::GetInvViewProj() { return CacheGet(3, NQ_MC_INVVIEWPROJ); }
NQMATRIX nqRDevBase::GetInvViewProjT() { return CacheGet(4, NQ_MC_INVVIEWPROJT); }
NQMATRIX nqRDevBase::GetWorldView() { return CacheGet(5, NQ_MC_WORLDVIEW); }
NQMATRIX nqRDevBase::GetInvWorldView() { return CacheGet(6, NQ_MC_INVWORLDVIEW); }
NQMATRIX nqRDevBase::GetInvWorldViewT() { return CacheGet(7, NQ_MC_INVWORLDVIEWT); }
NQMATRIX nqRDevBase::GetWorldViewProj() { return CacheGet(8, NQ_MC_WORLDVIEWPROJ); }
NQMATRIX nqRDevBase::GetWorldViewProjT() { return CacheGet(9, NQ_MC_WORLDVIEWPROJT); }
NQMATRIX nqRDevBase::GetInvWorldViewProj() { return CacheGet(10, NQ_MC_INVWORLDVIEWPROJ); }
NQMATRIX nqRDevBase::GetInvWorldViewProjT() { return CacheGet(11, NQ_MC_INVWORLDVIEWPROJT); }
NQMATRIX nqRDevBase::GetInvWorld() { return CacheGet(12, NQ_MC_INVWORLD); }
NQMATRIX nqRDevBase::GetInvWorldT() { return CacheGet(13, NQ_MC_INVWORLDT); }
NQMATRIX nqRDevBase::GetInvProj() { return CacheGet(14, NQ_MC_INVPROJ); }
NQMATRIX nqRDevBase::GetInvProjT() { return CacheGet(15, NQ_MC_INVPROJT); }

NQMATRIX nqRDevBase::CacheGet(int slot, uint32_t bit)
{
    // An entry is recomputed only when its bit is clear; otherwise the stored matrix is returned
    // unchanged.
    if (!(m_cacheBits & bit))
    {
        // Compute before setting the bit: the computation may ask other
        // getters, which must not see this entry as valid yet.
        NQMATRIX m = Compute(slot);
        m_cache[slot] = m;
        m_cacheBits |= bit;
    }
    return m_cache[slot];
}

NQMATRIX nqRDevBase::Compute(int slot)
{
    // Entries derived from other derived entries go through the getters, so intermediate results
    // are cached too. Example: with no bits set, one GetInvWorldViewProj call fills slot 2
    // (view-projection), slot 8 (world-view-projection) and slot 10.
    switch (slot)
    {
    case 0: return Inverse(m_view);
    case 1: return nqTransposeMatrix(GetInvView());
    // The view comes first and the projection after, the same order as world x view in slot 5.
    case 2: return Multiply(m_view, m_projection);
    case 3: return Inverse(GetViewProj());
    case 4: return nqTransposeMatrix(GetInvViewProj());
    case 5: return Multiply(m_world, m_view);
    case 6: return Inverse(GetWorldView());
    case 7: return nqTransposeMatrix(GetInvWorldView());
    case 8: return Multiply(m_world, GetViewProj());
    case 9: return nqTransposeMatrix(GetWorldViewProj());
    case 10: return Inverse(GetWorldViewProj());
    case 11: return nqTransposeMatrix(GetInvWorldViewProj());
    case 12: return Inverse(m_world);
    case 13: return nqTransposeMatrix(GetInvWorld());
    case 14: return Inverse(m_projection);
    // Handles slot 15, and any slot number outside 0 to 14.
    default: return nqTransposeMatrix(GetInvProj());
    }
}

// ---- [SECTION] render queues ---------------------------------------------------

uint32_t nqRDevBase::ShaderFlags(const nqShader* shader)
{
    // The shader class arrives with the material subsystem; until then a
    // queued shader reads as "no flags", which sends it to the sorted list.
    return 0;
}

void nqRDevBase::SetQueueCount(int count)
{
    // The current queue index is reset before the old stacks are deleted, so it names the first
    // new queue. A count of zero or less leaves no queues, and every later NewQueueItem then
    // returns null.
    m_queue = 0;
    m_queues.DeleteAll();
    if (count <= 0) return;
    m_queues.Reserve(count);
    for (int i = 0; i < count; i++)
        m_queues.Add(new defDrawStack(kQueueItems, kQueueNodes));
}

void nqRDevBase::ClearQueue(int queue)
{
    if (queue < 0 || queue >= m_queues.Num()) return;
    defDrawStack* s = m_queues[queue];
    // Only the counts are reset, so the reserved storage and its addresses are kept for the next
    // frame.
    s->items.m_count = 0;
    s->first.m_count = 0;
    s->second.m_count = 0;
    s->sorted.Clear();
    // Re-arms the overflow message, so a full queue logs once per clear.
    s->overflowLogged = false;
}

defRenderNode* nqRDevBase::NewQueueItem(nqMesh* mesh, nqShader* shader)
{
    if (m_queue < 0 || m_queue >= m_queues.Num()) return nullptr;
    defDrawStack* s = m_queues[m_queue];
    // Growing the storage would move the items the lists point at: refuse.
    if (s->items.m_count >= s->items.m_capacity)
    {
        if (!s->overflowLogged)
            nqLog(NQ_LOG_ERROR, "Render queue %d full: %d items", m_queue, s->items.m_capacity);
        // The flag stays set until ClearQueue, so each further refused item is dropped without
        // logging.
        s->overflowLogged = true;
        return nullptr;
    }
    defRenderNode* item = &s->items.m_data[s->items.m_count++];
    item->mesh = mesh;
    item->shader = shader;
    // Only items without a shader capture the current world matrix; items with a shader keep
    // whatever the slot last held.
    if (!shader) item->world = m_world;
    return item;
}

void nqRDevBase::QueueMesh(nqMesh* mesh, nqShader* shader, float key)
{
    // Routing order: no shader goes to first; the mask bit goes to second even when the
    // depth-write bit is also set; depth-write goes to first; everything else goes to the sorted
    // list by key.
    uint32_t flags = shader ? ShaderFlags(shader) : 0;
    if (flags & kShaderNoDraw) return;
    defRenderNode* item = NewQueueItem(mesh, shader);
    if (!item) return;
    defDrawStack* s = m_queues[m_queue];
    if (!shader) s->first.Add(item);
    else if (flags & kShaderMask) s->second.Add(item);
    else if (flags & kShaderDepthWrite) s->first.Add(item);
    else s->sorted.Insert(item, key);
}

void nqRDevBase::QueueSorted(nqMesh* mesh, nqShader* shader, float key)
{
    // Skips the routing in QueueMesh but still honours the no-draw bit.
    if (shader && (ShaderFlags(shader) & kShaderNoDraw)) return;
    defRenderNode* item = NewQueueItem(mesh, shader);
    if (!item) return;
    m_queues[m_queue]->sorted.Insert(item, key);
}

void nqRDevBase::DrawSortedList(defDrawStack* s)
{
    // Read the next node first: drawing may not touch the list, but the
    // walk must not depend on it.
    auto* node = s->sorted.m_head;
    // The walk ends at the tail, or earlier at a node whose item is null.
    while (node && node->item)
    {
        auto* next = node->next;
        DrawQueueItem(node->item);
        node = next;
    }
}

void nqRDevBase::DrawQueueOpaque(int queue)
{
    if (queue < 0 || queue >= m_queues.Num()) return;
    defDrawStack* s = m_queues[queue];
    // The whole first list is drawn before any second-list item.
    for (int i = 0; i < s->first.Num(); i++)
        DrawQueueItem(s->first[i]);
    for (int i = 0; i < s->second.Num(); i++)
        DrawQueueItem(s->second[i]);
}

void nqRDevBase::FlushQueue(int queue)
{
    if (queue < 0 || queue >= m_queues.Num()) return;
    // The opaque lists draw under the current lighting. Lighting is then switched off and the fog
    // colour set to 0 before the sorted items draw, lowest key first.
    DrawQueueOpaque(queue);
    EnableLighting(false);
    SetFogColor(0);
    DrawSortedList(m_queues[queue]);
}

void nqRDevBase::DrawQueueSorted(bool lighting, int queue)
{
    if (queue < 0 || queue >= m_queues.Num()) return;
    // Draws only the sorted list; the first and second lists are left untouched.
    EnableLighting(lighting);
    SetFogColor(0);
    DrawSortedList(m_queues[queue]);
}

void nqRDevBase::DrawQueueSortedUnlit(int queue)
{
    DrawQueueSorted(false, queue);
}

// Calls UpdateShaderMatrices once per shaded item in all three lists, so a shader queued several
// times is updated that many times.
void nqRDevBase::UpdateQueueMatrices(int queue)
{
    if (queue < 0 || queue >= m_queues.Num()) return;
    defDrawStack* s = m_queues[queue];
    for (int i = 0; i < s->first.Num(); i++)
        if (s->first[i]->shader) UpdateShaderMatrices(s->first[i]->shader);
    for (int i = 0; i < s->second.Num(); i++)
        if (s->second[i]->shader) UpdateShaderMatrices(s->second[i]->shader);
    for (auto* node = s->sorted.m_head; node; node = node->next)
        if (node->item && node->item->shader) UpdateShaderMatrices(node->item->shader);
}
