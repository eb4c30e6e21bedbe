// nqRDevBase: the abstract render device every part of the engine draws
// through. The base owns what needs no graphics interface: the font list,
// the world/view/projection/texture matrices with a cache of derived
// matrices, and the render queues. Everything else is a pure virtual that
// GLRDev (GLRDev.h) implements. Operations keep a fixed slot order; slots
// documented as "no effect" are kept so that later slots stay in place.
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/core/Map.h"
#include "engine/core/Math.h"
#include "engine/platform/Platform.h" // HWINDOW

class nqFontBase;
class nqShader;
class nqMeshBase;
class nqMesh;
class GLShader;
class nqVLight;
class nqFog;

// ---- [SECTION] device codes ------------------------------------------------
// The numbers below are shared with shader scripts, effect files and UI
// scripts; never renumber them.
enum : uint32_t
{
    NQ_CLEAR_COLOR = 1,
    NQ_CLEAR_DEPTH = 2,
    NQ_CLEAR_STENCIL = 4,
    NQ_CLEAR_ACCUM = 8,
};
// Compare functions 1 never .. 8 always; blend factors 1 zero .. 11 source
// alpha saturate; cull 1 none, 2 back, 3 front; fill 1 points, 2 lines,
// other filled; primitives 1 points .. 6 triangle fan; address 1 wrap,
// 2 mirror, 3 clamp, 4 border, 5 mirror once; filters 0 none .. 5 gaussian.
enum
{
    NQ_CMP_NEVER = 1, NQ_CMP_LESS, NQ_CMP_EQUAL, NQ_CMP_LEQUAL, NQ_CMP_GREATER,
    NQ_CMP_NOTEQUAL, NQ_CMP_GEQUAL, NQ_CMP_ALWAYS,
};
enum
{
    NQ_BLEND_ZERO = 1, NQ_BLEND_ONE, NQ_BLEND_SRCCOLOR, NQ_BLEND_INVSRCCOLOR,
    NQ_BLEND_SRCALPHA, NQ_BLEND_INVSRCALPHA, NQ_BLEND_DESTALPHA, NQ_BLEND_INVDESTALPHA,
    NQ_BLEND_DESTCOLOR, NQ_BLEND_INVDESTCOLOR, NQ_BLEND_SRCALPHASAT,
};
enum { NQ_CULL_NONE = 1, NQ_CULL_BACK = 2, NQ_CULL_FRONT = 3 };
enum { NQ_FILL_POINT = 1, NQ_FILL_LINE = 2, NQ_FILL_SOLID = 3 };
enum
{
    NQ_PRIM_POINTLIST = 1, NQ_PRIM_LINELIST, NQ_PRIM_LINESTRIP, NQ_PRIM_TRIANGLELIST,
    NQ_PRIM_TRIANGLESTRIP, NQ_PRIM_TRIANGLEFAN,
};
enum { NQ_ADDRESS_WRAP = 1, NQ_ADDRESS_MIRROR, NQ_ADDRESS_CLAMP, NQ_ADDRESS_BORDER, NQ_ADDRESS_MIRRORONCE };
enum
{
    NQ_TEXF_NONE = 0, NQ_TEXF_POINT, NQ_TEXF_LINEAR, NQ_TEXF_ANISOTROPIC,
    NQ_TEXF_PYRAMIDALQUAD, NQ_TEXF_GAUSSIANQUAD,
};
// Texture stage operations and arguments (SetTextureColorOp/AlphaOp).
enum
{
    NQ_TOP_DISABLE = 1, NQ_TOP_SELECTARG1, NQ_TOP_SELECTARG2, NQ_TOP_MODULATE,
    NQ_TOP_MODULATE2X, NQ_TOP_MODULATE4X, NQ_TOP_ADD, NQ_TOP_ADDSIGNED,
    NQ_TOP_ADDSIGNED2X, NQ_TOP_SUBTRACT, NQ_TOP_ADDSMOOTH,
    NQ_TOP_DOTPRODUCT3 = 24, NQ_TOP_MULTIPLYADD, NQ_TOP_LERP,
};
enum
{
    NQ_TA_DIFFUSE = 0, NQ_TA_CURRENT, NQ_TA_TEXTURE, NQ_TA_TFACTOR, NQ_TA_SPECULAR,
    NQ_TA_TEMP, NQ_TA_CONSTANT,
};
enum { NQ_FACE_FRONT = 1028, NQ_FACE_BACK = 1029 };

// Texture flags (textures and render targets).
enum : uint32_t
{
    NQ_TEX_MIPMAP = 0x1,     // generated mipmaps (render targets: regenerated after drawing)
    NQ_TEX_COMPRESS = 0x2,   // let the driver compress
    NQ_TEX_1D = 0x4,
    NQ_TEX_2D = 0x8,
    NQ_TEX_CUBE = 0x10,
    NQ_TEX_VOLUME = 0x20,
    NQ_TEX_DEPTH = 0x40,     // render targets: add a depth buffer
    NQ_TEX_ALPHA = 0x100,    // render targets: keep alpha
};

// ---- [SECTION] records -----------------------------------------------------
// Texture description given to CreateTexture. Pixels: width x height x
// bytesPerPixel bytes, rows top to bottom, blue-green-red(-alpha) for 3 and
// 4 bytes. Format codes 23, 25, 26 select packed 16-bit layouts (R5G6B5,
// A1R5G5B5, A4R4G4B4); 0 follows the bytes per pixel.
struct defTextureDesc
{
    int size = 52;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 4;
    const void* pixels = nullptr;
    uint32_t flags = NQ_TEX_2D;
    int reserved6 = 1;
    int format = 0;
    int reserved8 = 0;
    int reserved9 = 0;
    int filter = NQ_TEXF_LINEAR;
    int reserved11 = 0;
    int reserved12 = 0;

    // A texture of `pixels`, width x height at bytesPerPixel, filtered linearly.
    static defTextureDesc Of(int width, int height, int bytesPerPixel, const void* pixels, uint32_t flags)
    {
        defTextureDesc desc;
        desc.width = width;
        desc.height = height;
        desc.bytesPerPixel = bytesPerPixel;
        desc.pixels = pixels;
        desc.flags = flags;
        return desc;
    }
};

// A uniform value for SetProgramParam: type 8 int, 10 float, 35 vec4,
// 38 4x4 matrix; size in bytes (a multiple of the element gives an array).
struct defProgramParam
{
    const char* name;
    int type;
    const void* data;
    int size;
};
// A uniform filled from the device's own state (SetProgramAutoParam).
struct defProgramAutoParam
{
    const char* name;
    int reserved;
    int kind;
};

// One queued drawable. The world matrix is filled only without a shader.
struct defRenderNode
{
    nqShader* shader = nullptr;
    nqMesh* mesh = nullptr;
    NQMATRIX world;
};

namespace nq
{
// A sorted doubly linked list whose nodes come from a pool allocated with
// the list. Nodes are taken from the pool in order and only returned all at
// once by Clear, so inserting never allocates. Keys ascend from head to
// tail; equal keys keep their insertion order.
template <typename T> class Link
{
  public:
    struct defNode
    {
        T item;
        float key;
        defNode* prev;
        defNode* next;
        int index; // position in the pool
    };

    int m_count = 0;
    defNode* m_head = nullptr;
    defNode* m_tail = nullptr;
    defNode* m_cursor = nullptr; // insertion cursor
    defNode* m_pool = nullptr;
    int m_capacity = 0;

    explicit Link(int capacity)
    {
        if (capacity > 0)
        {
            m_pool = new defNode[capacity];
            m_capacity = capacity;
        }
    }
    ~Link() { delete[] m_pool; }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // False (nothing inserted) when the pool is used up.
    bool Insert(const T& item, float key)
    {
        if (m_count >= m_capacity) return false;
        defNode* node = &m_pool[m_count];
        node->item = item;
        node->key = key;
        node->index = m_count;
        m_count++;
        m_cursor = m_head;
        while (m_cursor && !(key < m_cursor->key))
            m_cursor = m_cursor->next;
        if (!m_cursor)
        {
            node->prev = m_tail;
            node->next = nullptr;
            if (m_tail) m_tail->next = node;
            else m_head = node;
            m_tail = node;
        }
        else
        {
            node->next = m_cursor;
            node->prev = m_cursor->prev;
            if (m_cursor->prev) m_cursor->prev->next = node;
            else m_head = node;
            m_cursor->prev = node;
        }
        return true;
    }

    void Clear()
    {
        m_count = 0;
        m_head = m_tail = m_cursor = nullptr;
    }
};
} // namespace nq

// One render queue. Items live in `items`, reserved once so that their
// addresses stay valid while the lists point at them: an item that would
// need the storage to grow is refused (see nqRDevBase::QueueMesh).
struct defDrawStack
{
    nq::List<defRenderNode> items;
    nq::List<defRenderNode*> first;   // no shader, or depth-writing first pass
    nq::List<defRenderNode*> second;  // "Mask" shaders
    nq::Link<defRenderNode*> sorted;  // everything else, by key
    bool overflowLogged = false;

    defDrawStack(int itemCapacity, int nodeCapacity) : sorted(nodeCapacity)
    {
        items.Reserve(itemCapacity);
        first.Reserve(itemCapacity);
        second.Reserve(itemCapacity);
    }
};

// ---- [SECTION] the device ----------------------------------------------------
// Derived-matrix cache bits; changing a matrix clears exactly the entries
// that depend on it.
enum : uint32_t
{
    NQ_MC_WORLDVIEW = 0x2,
    NQ_MC_INVWORLD = 0x10,
    NQ_MC_INVWORLDT = 0x20,
    NQ_MC_INVWORLDVIEW = 0x40,
    NQ_MC_INVWORLDVIEWT = 0x80,
    NQ_MC_WORLDVIEWPROJ = 0x100,
    NQ_MC_WORLDVIEWPROJT = 0x200,
    NQ_MC_INVWORLDVIEWPROJ = 0x400,
    NQ_MC_INVWORLDVIEWPROJT = 0x800,
    NQ_MC_VIEWPROJ = 0x1000,
    NQ_MC_INVVIEW = 0x2000,
    NQ_MC_INVVIEWT = 0x4000,
    NQ_MC_INVVIEWPROJ = 0x8000,
    NQ_MC_INVVIEWPROJT = 0x10000,
    NQ_MC_INVPROJ = 0x20000,
    NQ_MC_INVPROJT = 0x40000,

    NQ_MC_WORLD_MASK = 0xFF2,
    NQ_MC_VIEW_MASK = 0x1FFC2,
    NQ_MC_PROJ_MASK = 0x79F00,
};

class nqRDevBase
{
  public:
    nq::List<defDrawStack*> m_queues; // owned
    int m_queue = 0;                  // current queue (0 after SetQueueCount)
    nq::List<nqFontBase*> m_fonts;    // owned
    uint32_t m_cacheBits = 0;
    NQMATRIX m_projection;
    NQMATRIX m_world;
    NQMATRIX m_view;
    NQMATRIX m_texMatrix[8];
    NQMATRIX m_cache[16]; // in getter order: GetInvView .. GetInvProjT
    nqIMap<int> m_names;  // name registry
    // Widest and tallest texture the device takes (0: not known, no limit
    // checked).
    int m_maxTextureSide = 0;

    nqRDevBase();
    nqRDevBase(const nqRDevBase&) = delete;
    nqRDevBase& operator=(const nqRDevBase&) = delete;

    // ---- lifecycle and fonts
    virtual ~nqRDevBase();
    virtual bool Init(HWINDOW window) = 0;
    virtual void Release();
    virtual const char* GetDesc();        // null in the base
    virtual const char* GetName() = 0;
    virtual uint32_t SwapRB(uint32_t colour) = 0;
    virtual uint32_t MakeColor(int r, int g, int b, int a) = 0;
    // A new font rasterised from a system font; not registered yet.
    virtual nqFontBase* CreateFont(int height, const char* face, int weight) = 0;
    // Takes ownership; sets the font's device pointer; returns its index.
    virtual int AddFont(nqFontBase* font);
    virtual nqFontBase* GetFont(int index); // null when index >= count
    virtual void ReleaseFonts();
    // The font's own DrawText; the index must be below the font count.
    virtual void DrawText(int font, float x, float y, const char* text);

    // ---- frame, viewport and projection
    virtual void Clear(uint32_t flags) = 0;
    virtual int Resize(int width, int height) = 0;
    virtual bool BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual bool Present() = 0;
    virtual void SetClearColor(uint32_t colour) = 0;
    // Pixels, origin at the top-left of the back buffer.
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual void SetRenderTarget(int texture, int face, int slot) = 0;
    virtual void SetColorMask(uint32_t mask) = 0; // bit 0 red .. bit 3 alpha
    virtual void SetProjection(const NQMATRIX& m) = 0;
    virtual void SetPerspective(float fovDegrees, float aspect, float zn, float zf) = 0;
    virtual void SetProjectionReset(const NQMATRIX& m) = 0;
    // Pixel (0, 0) at the top-left, y downwards.
    virtual void SetOrtho2D(float width, float height, float zn, float zf) = 0;
    virtual void ResetView() = 0;
    virtual void SetView(const NQMATRIX& m) = 0;
    virtual void MultView(const NQMATRIX& m) = 0;  // view := m x view
    virtual void ResetWorld() = 0;
    virtual void SetWorld(const NQMATRIX& m) = 0;
    virtual void MultWorld(const NQMATRIX& m) = 0; // world := m x world
    virtual void ResetTexMatrix(int unit) = 0;
    virtual void SetTexMatrix(const NQMATRIX& m, int unit) = 0;
    virtual void MultTexMatrix(const NQMATRIX& m, int unit) = 0;

    // ---- matrix state without device effect
    virtual void ResetViewState();
    virtual void SetViewState(const NQMATRIX& m);
    virtual void MultViewState(const NQMATRIX& m);
    virtual void ResetWorldState();
    virtual void SetWorldState(const NQMATRIX& m);
    virtual void MultWorldState(const NQMATRIX& m);
    virtual void SetProjectionState(const NQMATRIX& m);
    virtual void SetPerspectiveState(float fovDegrees, float aspect, float zn, float zf);
    virtual NQMATRIX GetProjection();
    virtual NQMATRIX GetWorld();
    virtual NQMATRIX GetView();
    virtual NQMATRIX GetTexMatrix(int unit);
    virtual NQMATRIX GetInvView();
    virtual NQMATRIX GetInvViewT();
    virtual NQMATRIX GetViewProj();
    virtual NQMATRIX GetInvViewProj();
    virtual NQMATRIX GetInvViewProjT();
    virtual NQMATRIX GetWorldView();
    virtual NQMATRIX GetInvWorldView();
    virtual NQMATRIX GetInvWorldViewT();
    virtual NQMATRIX GetWorldViewProj();
    virtual NQMATRIX GetWorldViewProjT();
    virtual NQMATRIX GetInvWorldViewProj();
    virtual NQMATRIX GetInvWorldViewProjT();
    virtual NQMATRIX GetInvWorld();
    virtual NQMATRIX GetInvWorldT();
    virtual NQMATRIX GetInvProj();
    virtual NQMATRIX GetInvProjT();

    // ---- texture generation and programs
    virtual void DisableTexGen() = 0;
    virtual void TexGenSphere() = 0;
    virtual void TexGenReflection() = 0;
    virtual void TexGenReflectionAlt() = 0; // same as TexGenReflection
    virtual void TexGenEyeView() = 0;
    virtual void TexGenEyeLinear(const float* planes) = 0; // 4 planes, 16 floats
    virtual int CreateProgram(const char* fileName) = 0;   // 0 on failure
    virtual void ReleaseProgram(int program) = 0;
    virtual void SetProgramParam(int program, const defProgramParam* param) = 0;
    virtual void SetProgramAutoParam(int program, const defProgramAutoParam* param) = 0;
    virtual void SetProgramTexture(int program, const char* name, int texture) = 0;
    // The name of the program's own uniform number index (from 0), null
    // past the last; what a description of the program must give values.
    virtual const char* GetProgramUniform(int program, int index) { return nullptr; }
    virtual void RegisterShader(nqShader* shader) {}        // no effect
    virtual void UpdateShaderMatrices(nqShader* shader) = 0;
    virtual void SetShaderState(bool on) {}                 // no visible effect
    virtual void Reserved0() {}                             // no effect
    virtual void Reserved1() {}                             // no effect
    virtual void Reserved2(int value) {}                    // no effect
    virtual void Reserved3() {}                             // no effect

    // ---- textures, stages and meshes
    virtual int CreateTexture(const defTextureDesc* desc) = 0;
    virtual int CreateTextureFile(const char* name, int size, uint32_t flags, const void* bytes) = 0;
    virtual void ReleaseTexture(int texture) = 0; // 0 is ignored
    virtual void SetTexture(int texture, int unit) = 0; // 0 unbinds
    virtual void UpdateTexture(int texture, const void* pixels, int internalFormat, int level,
                               int faceOrDepth) = 0;
    virtual void Reserved4(int a, int b) {}                 // no effect
    virtual int Reserved5(int a) { return 0; }              // no effect
    virtual int CreateRenderTexture(int width, int height, uint32_t flags, int depth,
                                    int extra = 0) = 0;
    virtual void SetActiveTexture(int unit) = 0;
    virtual void SetTextureAddress(int mode, int unit) = 0;
    virtual void SetTextureBorderColor(uint32_t colour, int unit) = 0;
    virtual void SetTextureAlphaOp(int unit, int op, int arg1, int arg2) = 0;
    virtual void SetTextureColorOp(int unit, int op, int arg1, int arg2) = 0;
    virtual void DisableTextureStage(int unit) = 0;
    virtual void SetTextureFactor(uint32_t colour) = 0;
    virtual void SetTextureUnits(int unit, int clientUnit) = 0;
    virtual nqMeshBase* CreateMeshBuffer(bool deviceBuffers) = 0;
    virtual GLShader* NewProgramObject() = 0;

    // ---- immediate drawing (points: 3 floats at the start of each record)
    virtual void SetQuadColors(const uint32_t* colours) = 0; // 4 corners
    virtual void SetColor(uint32_t colour) = 0;
    virtual void ResetQuadUV(int unit) = 0;
    virtual void SetQuadUVRect(float s0, float t0, float s1, float t1, int unit) = 0;
    virtual void SetQuadUV(const float* uv, int unit) = 0;  // 8 floats
    virtual void DrawMeshShader(nqMesh* mesh, nqShader* shader) = 0;
    virtual void DrawMeshBuffer(nqMeshBase* buffer) = 0;
    virtual void DrawMesh(nqMesh* mesh) = 0;
    virtual void DrawQuad(const NQVEC3* corners, uint32_t colour) = 0;
    virtual void DrawQuadColors(const NQVEC3* corners, const uint32_t* colours) = 0;
    virtual void DrawRectShader(float x0, float y0, float x1, float y1, nqShader* shader) = 0;
    virtual void DrawRect(float x0, float y0, float x1, float y1) = 0;
    virtual void DrawTriangle(const NQVEC3* corners) = 0;
    virtual void DrawLineStripWidth(const void* points, int count, int stride, float width) = 0;
    virtual void DrawLines(const void* points, int count, int stride) = 0;
    virtual void DrawLineStrip(const void* points, int count, int stride) = 0;
    virtual void DrawPoints(const void* points, int count, int stride, float size) = 0;

    // ---- render states
    virtual void SetFillMode(int mode) = 0;
    virtual void EnableAlphaTest(bool on) = 0;
    virtual void SetAlphaFunc(int func, float reference) = 0; // also enables the test
    virtual void EnableBlend(bool on) = 0;
    virtual void SetBlendFunc(int source, int destination) = 0; // also enables blending
    virtual void SetCullMode(int mode) = 0;
    virtual void EnableDepthTest(bool on) = 0;
    virtual void EnableDepthWrite(bool on) = 0;
    virtual void SetDepthFunc(int func) = 0; // also enables the test
    virtual void SetDepthBias(float bias, float scale) = 0;
    virtual void EnableClipPlanes(bool on) = 0;
    // Keeps x0 <= x <= x1, y0 <= y <= y1 in the current model-view space.
    virtual void SetClipRect(float x0, float y0, float x1, float y1) = 0;
    virtual void SetClipPlane(int index, const float* plane) = 0; // null disables
    virtual void EnableLighting(bool on) = 0;
    virtual void SetLight(int index, const float* ambient, const float* diffuse,
                          const float* position) = 0;
    virtual void SetVLight(int index, const nqVLight* light) = 0;
    virtual void SetLightPosition(int index, const float* position) = 0;
    virtual void DisableLight(int index) = 0;
    virtual void EnableFog(bool on) = 0;
    virtual void SetFog(const nqFog* fog) = 0;
    virtual void SetFogColor(uint32_t colour) = 0;
    // Null colours are skipped; face 1028 front, 1029 back, else both.
    virtual void SetMaterial(int face, const float* ambient, const float* diffuse,
                             const float* specular, const float* emission, float shininess) = 0;
    virtual void Reserved6(int a) {}        // no effect
    virtual int Reserved7() { return 0; }   // no effect
    virtual void Reserved8(int a) {}        // no effect
    virtual void Reserved9(int a) {}        // no effect
    virtual void SetVSync(bool on) {}
    virtual int Reserved10() { return 0; }  // no effect

    // ---- render queues
    virtual void ClearQueue(int queue);
    virtual void QueueMesh(nqMesh* mesh, nqShader* shader, float key);
    virtual void QueueSorted(nqMesh* mesh, nqShader* shader, float key);
    virtual void FlushQueue(int queue);
    virtual void DrawQueueOpaque(int queue);
    virtual void DrawQueueSorted(bool lighting, int queue);
    virtual void DrawQueueSortedUnlit(int queue);
    virtual void UpdateQueueMatrices(int queue);
    virtual void SetQueueCount(int count);
    virtual void DrawQueueItem(defRenderNode* item) = 0;

    // ---- appended: program scope and the name registry
    // Makes `program` current (none for ids naming no program) until the
    // matching PopProgram restores the one current before. One level.
    virtual void PushProgram(int program) {}
    virtual void PopProgram() {}
    // Integer values registered by name (without regard to case), such as
    // textures that effects reference by name; 0 for unknown names.
    void RegisterName(const char* name, int value) { if (name && *name) m_names.Set(name, value); }
    int FindName(const char* name)
    {
        int value = 0;
        return m_names.Lookup(name, &value) ? value : 0;
    }

    // Cache bits currently valid (for diagnostics and tests).
    uint32_t GetCacheBits() const { return m_cacheBits; }

  protected:
    // Shader flag word of a queued shader; see RDevBase.cpp.
    static uint32_t ShaderFlags(const nqShader* shader);
    void StorePerspective(NQMATRIX* out, float fovDegrees, float aspect, float zn, float zf);
    defRenderNode* NewQueueItem(nqMesh* mesh, nqShader* shader);
    void DrawSortedList(defDrawStack* stack);

  private:
    NQMATRIX CacheGet(int slot, uint32_t bit);
    NQMATRIX Compute(int slot);
};

// Identity and transpose helpers used by the device and its tests.
NQMATRIX nqIdentityMatrix();
NQMATRIX nqTransposeMatrix(const NQMATRIX& m);
