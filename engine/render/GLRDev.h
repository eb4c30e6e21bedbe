// GLRDev: the render device on OpenGL 1.1 with later entry points fetched
// at run time (GLExt.h). Owns the window's context (or adopts one already
// current), the texture table with its render targets (GLTexture.h) and the
// program table. Immediate quads, triangles, lines and points draw from one
// static vertex array, so they allocate nothing. Main thread only, with the
// device's context current. Operations appended after nqRDevBase's keep a
// fixed slot order as well.
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/core/Str.h"
#include "engine/render/GLExt.h"
#include "engine/render/GLTexture.h"
#include "engine/render/RDevBase.h"

class nqRDevice;
class nqShaderPass;
class GLMesh;

// Fog settings as the device keeps them (the material subsystem's nqFog
// carries the same values).
struct defFogState
{
    bool enabled = true;
    float start = 30.0f;
    float end = 500.0f;
    float density = 1.0f;
    uint32_t colour = 0;
    int mode = 3; // 1 exp, 2 exp2, 3 linear
};

enum : uint32_t
{
    NQ_GLDEV_LIGHTING = 0x1, // lighting is on
    NQ_GLDEV_STATE = 0x2,    // written by SetShaderState, read by nothing
    NQ_GLDEV_ADOPTED = 0x4,  // the context was current before Init: not ours to release
};

// Render-target modes (SelectTargetMode).
enum
{
    NQ_TARGET_COPY = 0, // draw into the back buffer, copy into the texture
    NQ_TARGET_NONE = 1, // makes no targets (kept for completeness)
    NQ_TARGET_FBO = 2,  // framebuffer objects
};

// Client arrays of a buffer's layout: vertex, normal, colour and the
// texture sets of client units 3..0, each at `base` + its element offset
// (base 0 with a bound buffer object), `stride` bytes apart (0: the
// layout's own stride); everything disabled when `on` is false. Leaves
// client unit 0 active.
void nqSetClientArrays(nqMeshBase* buffer, uintptr_t base, bool on, int stride = 0);
// OpenGL primitive of a device primitive code (triangles for unknown ones).
GLenum nqPrimitiveMode(int code);
// True when the matrix maps w 1 to w 1 exactly (its last row is 0 0 0 1).
bool nqKeepsW(const NQMATRIX& m);
// A packed colour as four floats 0..1, lowest byte first.
void nqColorFloats(uint32_t colour, float out[4]);
// Every texture target a unit can have enabled.
extern const GLenum nqTextureTargets[4];

class GLRDev : public nqRDevBase
{
  public:
    // One vertex of the static quad array: 80 bytes.
    struct defQuadVertex
    {
        float pos[3];
        uint32_t colour;
        float uv[8][2];
    };
    static_assert(sizeof(defQuadVertex) == 80, "quad vertices are 80 bytes");
    static defQuadVertex s_quad[4];
    static const uint16_t s_quadIndices[4];
    static const uint16_t s_triIndices[3];

    NQSTR m_desc;                     // "GL <version> <renderer>" after Init
    nq::List<unsigned char> m_clipFlags; // one per user clip plane, 1 while set
    // The rectangle of the last SetClipRect while its four planes are the
    // ones set; a GLSL program draws inside it by the scissor test instead
    // (user planes clip nothing reliably for a program that does not write
    // gl_ClipVertex).
    float m_clipRect[4] = {0, 0, 0, 0};
    bool m_clipIsRect = false;
    bool m_clipScissor = false; // the planes are swapped for the scissor now
    int m_unitTexture[8] = {};        // bound texture id per unit
    defFogState m_fog;
    float m_fogColor[4] = {1, 1, 1, 1};
    nq::List<GLShader*> m_programs;   // program table, owned; null for id 0 and free ids
    nq::List<int> m_freePrograms;
    nq::List<GLTexture> m_textures;   // texture table, id = index, 0 never handed out
    nq::List<int> m_freeTextures;     // reused last-released-first
    nq::List<GLRenderTexture*> m_targets; // owned render-target objects
    GLRenderTexture* m_slots[16] = {};    // target bound per colour attachment
    uint32_t m_flags = 0;             // NQ_GLDEV_*
    int m_targetMode = NQ_TARGET_COPY;
    void (GLRDev::*m_setTarget)(int texture, int face, int slot);
    int (GLRDev::*m_createTarget)(int width, int height, uint32_t flags, int depth, int extra);
    nqRDevice* m_registry = nullptr;  // kept for the shell, not used by the device
    int m_width = 0;
    int m_height = 0;
    float m_time = 0.0f;              // time of the shader pass applied last
    HWINDOW m_window = nullptr;
    HGLCONTEXT m_context = nullptr;
    int m_maxLights = 8;
    uint32_t m_color = 0xFFFFFFFF;    // current drawing colour (SetColor)
    int m_slotFaces[16] = {};         // face each target slot was bound with
    int m_savedProgram = 0;           // OpenGL program current before PushProgram

    explicit GLRDev(nqRDevice* registry = nullptr);
    ~GLRDev() override;

    // ---- lifecycle and fonts
    // Creates the context for the window (or adopts the current one), loads
    // the entry points and sets the default state. False, with a message box,
    // when no context can be made.
    bool Init(HWINDOW window) override;
    void Release() override;
    const char* GetDesc() override;
    const char* GetName() override;
    uint32_t SwapRB(uint32_t colour) override;
    uint32_t MakeColor(int r, int g, int b, int a) override;
    nqFontBase* CreateFont(int height, const char* face, int weight) override;

    // ---- frame, viewport and projection
    void Clear(uint32_t flags) override;
    int Resize(int width, int height) override;
    bool BeginScene() override;
    void EndScene() override;
    bool Present() override;
    void SetClearColor(uint32_t colour) override;
    void SetViewport(int x, int y, int width, int height) override;
    void SetRenderTarget(int texture, int face, int slot) override;
    void SetColorMask(uint32_t mask) override;
    void SetProjection(const NQMATRIX& m) override;
    void SetPerspective(float fovDegrees, float aspect, float zn, float zf) override;
    void SetProjectionReset(const NQMATRIX& m) override;
    void SetOrtho2D(float width, float height, float zn, float zf) override;
    void ResetView() override;
    void SetView(const NQMATRIX& m) override;
    void MultView(const NQMATRIX& m) override;
    void ResetWorld() override;
    void SetWorld(const NQMATRIX& m) override;
    void MultWorld(const NQMATRIX& m) override;
    void ResetTexMatrix(int unit) override;
    void SetTexMatrix(const NQMATRIX& m, int unit) override;
    void MultTexMatrix(const NQMATRIX& m, int unit) override;

    // ---- texture generation and programs
    void DisableTexGen() override;
    void TexGenSphere() override;
    void TexGenReflection() override;
    void TexGenReflectionAlt() override;
    void TexGenEyeView() override;
    void TexGenEyeLinear(const float* planes) override;
    int CreateProgram(const char* fileName) override;
    void ReleaseProgram(int program) override;
    void SetProgramParam(int program, const defProgramParam* param) override;
    void SetProgramAutoParam(int program, const defProgramAutoParam* param) override;
    void SetProgramTexture(int program, const char* name, int texture) override;
    const char* GetProgramUniform(int program, int index) override;
    void UpdateShaderMatrices(nqShader* shader) override;
    void SetShaderState(bool on) override;

    // ---- textures, stages and meshes
    int CreateTexture(const defTextureDesc* desc) override;
    int CreateTextureFile(const char* name, int size, uint32_t flags, const void* bytes) override;
    void ReleaseTexture(int texture) override;
    void SetTexture(int texture, int unit) override;
    void UpdateTexture(int texture, const void* pixels, int internalFormat, int level,
                       int faceOrDepth) override;
    int CreateRenderTexture(int width, int height, uint32_t flags, int depth, int extra = 0) override;
    void SetActiveTexture(int unit) override;
    void SetTextureAddress(int mode, int unit) override;
    void SetTextureBorderColor(uint32_t colour, int unit) override;
    void SetTextureAlphaOp(int unit, int op, int arg1, int arg2) override;
    void SetTextureColorOp(int unit, int op, int arg1, int arg2) override;
    void DisableTextureStage(int unit) override;
    void SetTextureFactor(uint32_t colour) override;
    void SetTextureUnits(int unit, int clientUnit) override;
    nqMeshBase* CreateMeshBuffer(bool deviceBuffers) override;
    GLShader* NewProgramObject() override;

    // ---- immediate drawing
    void SetQuadColors(const uint32_t* colours) override;
    void SetColor(uint32_t colour) override;
    void ResetQuadUV(int unit) override;
    void SetQuadUVRect(float s0, float t0, float s1, float t1, int unit) override;
    void SetQuadUV(const float* uv, int unit) override;
    void DrawMeshShader(nqMesh* mesh, nqShader* shader) override;
    void DrawMeshBuffer(nqMeshBase* buffer) override;
    void DrawMesh(nqMesh* mesh) override;
    void DrawQuad(const NQVEC3* corners, uint32_t colour) override;
    void DrawQuadColors(const NQVEC3* corners, const uint32_t* colours) override;
    void DrawRectShader(float x0, float y0, float x1, float y1, nqShader* shader) override;
    void DrawRect(float x0, float y0, float x1, float y1) override;
    void DrawTriangle(const NQVEC3* corners) override;
    void DrawLineStripWidth(const void* points, int count, int stride, float width) override;
    void DrawLines(const void* points, int count, int stride) override;
    void DrawLineStrip(const void* points, int count, int stride) override;
    void DrawPoints(const void* points, int count, int stride, float size) override;

    // ---- render states
    void SetFillMode(int mode) override;
    void EnableAlphaTest(bool on) override;
    void SetAlphaFunc(int func, float reference) override;
    void EnableBlend(bool on) override;
    void SetBlendFunc(int source, int destination) override;
    void SetCullMode(int mode) override;
    void EnableDepthTest(bool on) override;
    void EnableDepthWrite(bool on) override;
    void SetDepthFunc(int func) override;
    void SetDepthBias(float bias, float scale) override;
    void EnableClipPlanes(bool on) override;
    void SetClipRect(float x0, float y0, float x1, float y1) override;
    void SetClipPlane(int index, const float* plane) override;
    void EnableLighting(bool on) override;
    void SetLight(int index, const float* ambient, const float* diffuse, const float* position) override;
    void SetVLight(int index, const nqVLight* light) override;
    void SetLightPosition(int index, const float* position) override;
    void DisableLight(int index) override;
    void EnableFog(bool on) override;
    void SetFog(const nqFog* fog) override;
    void SetFogColor(uint32_t colour) override;
    void SetMaterial(int face, const float* ambient, const float* diffuse, const float* specular,
                     const float* emission, float shininess) override;
    void SetVSync(bool on) override;

    // ---- render queue
    void QueueMesh(nqMesh* mesh, nqShader* shader, float key) override;
    void DrawQueueItem(defRenderNode* item) override;
    void PushProgram(int program) override;
    void PopProgram() override;

    // ---- appended operations
    void SelectTargetMode(int mode);
    // Draws the static quad array as a fan of `count` indexed corners.
    // Corners of one colour are drawn flat shaded: the same pixels, and the
    // rasterizer does not interpolate the colour across each of them.
    virtual void DrawFan(const uint16_t* indices, int count);
    virtual void DrawMeshBufferShader(nqMeshBase* buffer, nqShader* shader);
    // Vertex, normal and colour arrays off, texture-coordinate arrays of
    // client units 3..0 off; client unit 0 is left active.
    virtual void DisableClientArrays();
    // Client arrays from a system-memory buffer's layout, and its indices.
    void SetMeshArrays(nqMeshBase* buffer);
    void DrawMeshIndices(nqMeshBase* buffer);
    virtual int AllocTextureSlot();
    virtual void ApplyPass(nqShader* shader, nqShaderPass* pass);
    virtual void BeginShader(nqShader* shader);
    virtual void EndPass(nqShaderPass* pass);
    // Swaps the clip rectangle's planes for the scissor test while a GLSL
    // program draws (on), and back (off).
    void ClipForProgram(bool on);
    virtual void EndShader(nqShader* shader);
    virtual void ApplyPassTexture(int texture, nqShaderPass* pass, int unit);
    virtual void ResetPassTexture(int texture, nqShaderPass* pass, int unit);
    // Unbinds every occupied target slot and empties it.
    virtual void ReleaseTargets();
    virtual void SetTargetNone(int texture, int face, int slot);
    virtual int CreateTargetNone(int width, int height, uint32_t flags, int depth, int extra);
    virtual void SetTargetFBO(int texture, int face, int slot);
    virtual int CreateTargetFBO(int width, int height, uint32_t flags, int depth, int extra);
    virtual void SetTargetCopy(int texture, int face, int slot);
    virtual int CreateTargetCopy(int width, int height, uint32_t flags, int depth, int extra);

    // The program behind an id; null for 0, unknown or released ids.
    GLShader* GetProgram(int program);
    // The buffer as a GLMesh when it is one and device-resident, else null.
    static GLMesh* AsDeviceMesh(nqMeshBase* buffer);

    // The texture record behind an id; null for 0, unknown or released ids.
    GLTexture* GetTextureRecord(int texture);

    // ---- text batching
    // Glyph textures (small square 4-4-4-4 textures sampled without
    // filtering, as fonts make them) are also copied into a layer of a
    // glyph page: a 3D texture of glyphs of one size. A rectangle drawn
    // with such a texture on unit 0 alone, the full texture rectangle and no
    // texture transform is not drawn at once: its quad joins a client array
    // that goes to OpenGL in one call with the page bound, when anything
    // else is about to happen (FlushText). Same pixels: the same triangles,
    // the same s and t, and r on the middle of the glyph's layer.
    struct defTextVertex
    {
        float pos[3];
        uint32_t colour;
        float uvw[3];
    };
    struct defAtlasCell
    {
        int page = -1; // -1: not on a page
        int layer = 0;
        bool blank = false; // every byte of the glyph is 0 (a space)
    };
    struct defAtlasPage
    {
        GLuint name;
        int size;  // glyph width and height
        int used;  // layers handed out so far
    };
    bool m_textBatching = true;       // false draws every glyph on its own (benchmarks compare)
    bool m_inkOnly = true;            // false draws textured quads whole (DrawInkOnly; tests compare)
    nq::List<defAtlasPage> m_atlasPages;
    nq::List<defAtlasCell> m_atlasCells;   // by texture id
    nq::List<defAtlasCell> m_atlasFree;    // released layers, reused
    nq::List<defTextVertex> m_textVertices; // the batch, 4 per quad; reserved once
    nq::List<uint16_t> m_textIndices;       // 0 1 2 0 2 3 per quad, made once
    int m_textQuads = 0;
    int m_textPage = -1;              // the page of the quads waiting
    bool m_textShaded = false;        // a waiting quad has corners of different colours
    int m_blankVerdict = -1;          // BlankDrawsNothing's answer until the next flush; -1 not asked
    bool m_affine = true;             // the matrices loaded keep w at 1 (FlatShadesAlike)
    bool m_affineProjection = true;
    bool m_affineModelView = true;
    bool m_unit0Late = false;         // unit 0's binding waits for the next flush
    bool m_texGen = false;            // texture coordinates are generated
    bool m_unit0Off = false;          // DisableTextureStage(0) switched unit 0's texturing off

    // Draws the pending glyph quads and brings unit 0's binding up to date.
    // Every operation that changes state or draws anything else calls it
    // first; so do EndScene and Present.
    void FlushText();

  private:
    // True when a glyph quad whose texels are all 0 would leave every
    // buffer as it is, so that it need not be drawn: unit 0 active and
    // modulating or replacing (the fragment's alpha is then 0), no GLSL
    // program, and the alpha test discarding alpha 0. Asked of OpenGL once
    // between flushes (every state change through the device flushes).
    bool BlankDrawsNothing();
    // Draws the quad of the quad array (corners in fan order) only where its
    // texture can change a pixel, when that is a clear saving: outside the
    // columns and rows of texels whose alpha is not 0, every fragment would
    // have alpha 0 and be discarded by the alpha test (BlankDrawsNothing),
    // so the scissor test skips them. Same triangles and plane equations,
    // the same pixels. For a rectangle on the window's axes with an affine
    // texture mapping, the top level of a 2-D texture (magnified when it has
    // mipmaps), repeated or clamped to its edge. False, having drawn
    // nothing, when any of that does not hold.
    bool DrawInkOnly(const uint16_t* indices);
    // True when over three quarters of the texels the quad maps lie in
    // inked columns and rows (DrawInkOnly would not pay).
    bool MostlyInked(const GLTexture& t, const uint16_t* indices) const;
    // True when the first `count` corners of the quad array share one colour.
    static bool OneColour(int count);
    // True when flat shading gives every pixel the colour smooth shading
    // would, for corners of one colour: every vertex has w 1 (projection and
    // model-view are affine, as in 2-D drawing), so the interpolation is
    // exact, and neither lighting nor a GLSL program makes other colours
    // of the corners.
    bool FlatShadesAlike() const;
    // The OpenGL side of SetTexture: targets, binding and the unit's id.
    void BindUnit(int texture, int unit);
    bool AddToAtlas(int texture, const defTextureDesc& desc);
    void RemoveFromAtlas(int texture);
    bool InAtlas(int texture) const;
    // True when a rectangle drawn now may join the text batch.
    bool BatchesText() const;
    void BatchRect(float x0, float y0, float x1, float y1);
    void LoadModelView();
    void LoadProjection();
    void LoadTexMatrix(int unit);
    void ShutdownContext();
    int CreateTargetWith(int width, int height, uint32_t flags, int depth, int extra, int mode);
    void SwitchSlot(int texture, int face, int slot);
    void RestoreUnit();
    GLenum LightEnum(int index) const;
};
