// GLRDev: context and lifecycle, code mappings, matrices, texture stages,
// render states, lighting and fog. Drawing (immediate primitives, mesh
// buffers, batched text) is in GLRDevDraw.cpp, the program table in
// GLRDevProgram.cpp, material passes in GLRDevShader.cpp, textures and
// render targets in GLRDevTexture.cpp. The OpenGL context comes from the
// platform layer (plat::CreateGLContext); entry points newer than 1.1 come
// from GLExt and are tested before use.
//
// Index: [SECTION] code mappings, lifecycle, frame, matrices, texture
// generation, texture stages, render states, lighting and fog, render queue.
#include "engine/render/GLRDev.h"

#include "engine/mesh/Mesh.h"
#include "engine/mesh/MeshBase.h"
#include "engine/render/GLMesh.h"
#include "engine/render/GLShader.h"
#include "engine/text/GLFont.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

// ---- [SECTION] code mappings ---------------------------------------------------
// Engine code -> OpenGL enum; index 0 holds the value for codes outside the
// table.
namespace
{
// Each table below is read through Map, so a code outside 1..N-1, including 0, yields the table's
// entry 0; the static_asserts tie each table's length to the last engine code it must cover.
const GLenum s_compare[] = {0, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL,
                            GL_GEQUAL, GL_ALWAYS};
static_assert(sizeof(s_compare) / sizeof(s_compare[0]) == NQ_CMP_ALWAYS + 1, "compare table");

const GLenum s_blend[] = {GL_ZERO,
                          GL_ZERO,
                          GL_ONE,
                          GL_SRC_COLOR,
                          GL_ONE_MINUS_SRC_COLOR,
                          GL_SRC_ALPHA,
                          GL_ONE_MINUS_SRC_ALPHA,
                          GL_DST_ALPHA,
                          GL_ONE_MINUS_DST_ALPHA,
                          GL_DST_COLOR,
                          GL_ONE_MINUS_DST_COLOR,
                          GL_SRC_ALPHA_SATURATE};
static_assert(sizeof(s_blend) / sizeof(s_blend[0]) == NQ_BLEND_SRCALPHASAT + 1, "blend table");

const GLenum s_primitive[] = {GL_TRIANGLES,  GL_POINTS,         GL_LINES,       GL_LINE_STRIP,
                              GL_TRIANGLES,  GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
static_assert(sizeof(s_primitive) / sizeof(s_primitive[0]) == NQ_PRIM_TRIANGLEFAN + 1, "primitive table");

const GLint s_address[] = {GL_REPEAT, GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP, GL_CLAMP_TO_BORDER,
                           GL_MIRRORED_REPEAT};
static_assert(sizeof(s_address) / sizeof(s_address[0]) == NQ_ADDRESS_MIRRORONCE + 1, "address table");

// Stage operations 0..26. Modulate x2/x4 and the blend family have no exact
// fixed-function twin and come out as plain modulate.
const GLint s_stageOp[] = {
    GL_REPLACE,    GL_REPLACE,    GL_REPLACE,    GL_REPLACE,    GL_MODULATE,   // 0-4
    GL_MODULATE,   GL_MODULATE,   GL_ADD,        GL_ADD_SIGNED, GL_ADD_SIGNED, // 5-9
    GL_SUBTRACT,   GL_ADD,        GL_MODULATE,   GL_MODULATE,   GL_MODULATE,   // 10-14
    GL_MODULATE,   GL_MODULATE,   GL_MODULATE,   GL_MODULATE,   GL_MODULATE,   // 15-19
    GL_MODULATE,   GL_MODULATE,   GL_REPLACE,    GL_REPLACE,    GL_DOT3_RGBA,  // 20-24
    GL_MODULATE,   GL_INTERPOLATE};                                            // 25-26
static_assert(sizeof(s_stageOp) / sizeof(s_stageOp[0]) == NQ_TOP_LERP + 1, "stage operation table");

const GLint s_stageArg[] = {GL_PRIMARY_COLOR, GL_PREVIOUS, GL_TEXTURE, GL_CONSTANT,
                            GL_PREVIOUS,      GL_PREVIOUS, GL_CONSTANT};
static_assert(sizeof(s_stageArg) / sizeof(s_stageArg[0]) == NQ_TA_CONSTANT + 1, "stage argument table");

// Returns table[code] for codes 1..N-1 and table[0] for anything else, so a bad code never indexes
// past the array; e.g. Map(s_blend, 99) gives s_blend[0].
template <typename T, size_t N> T Map(const T (&table)[N], int code)
{
    return (code > 0 && (size_t)code < N) ? table[code] : table[0];
}

// Unlike Map this accepts code 0, and sends every code outside 0..NQ_TA_CONSTANT to GL_PREVIOUS,
// the running result of the earlier stages.
GLint StageArg(int code)
{
    return (code >= 0 && code <= NQ_TA_CONSTANT) ? s_stageArg[code] : GL_PREVIOUS;
}

} // namespace

// Byte i of the packed colour becomes out[i], lowest byte first; e.g. 0xFF804000 gives {0, 0.251,
// 0.502, 1.0}.
void nqColorFloats(uint32_t colour, float out[4])
{
    for (int i = 0; i < 4; i++)
        out[i] = ((colour >> (8 * i)) & 0xFF) / 255.0f;
}

const GLenum nqTextureTargets[4] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP};

// Code 0 and codes past NQ_PRIM_TRIANGLEFAN fall back to GL_TRIANGLES; e.g. code 5 gives
// GL_TRIANGLE_STRIP.
GLenum nqPrimitiveMode(int code)
{
    return (code >= 1 && code <= NQ_PRIM_TRIANGLEFAN) ? s_primitive[code] : GL_TRIANGLES;
}

GLRDev::defQuadVertex GLRDev::s_quad[4];
const uint16_t GLRDev::s_quadIndices[4] = {0, 1, 2, 3};
const uint16_t GLRDev::s_triIndices[3] = {0, 1, 2};

// ---- [SECTION] lifecycle ---------------------------------------------------------

GLRDev::GLRDev(nqRDevice* registry) : m_registry(registry)
{
    // s_quad is static and shared by all devices: each constructor resets its corners to the
    // origin, opaque white and the default coordinates of all 8 units.
    SelectTargetMode(NQ_TARGET_COPY);
    for (int v = 0; v < 4; v++)
    {
        s_quad[v].pos[0] = s_quad[v].pos[1] = s_quad[v].pos[2] = 0.0f;
        s_quad[v].colour = 0xFFFFFFFF;
    }
    for (int u = 0; u < 8; u++)
        ResetQuadUV(u);
}

GLRDev::~GLRDev()
{
    Release();
}

bool GLRDev::Init(HWINDOW window)
{
    m_window = window;
    HGLCONTEXT current = plat::GetCurrentContext();
    // Three cases follow: a stale context of ours is dropped, a foreign current context is
    // adopted, or with none current a new one is made for the window; when the current context is
    // already m_context, none of them runs and it is kept.
    if (m_context && current != m_context)
    {
        // Init again while another context (or none) is current: a context
        // of our own is deleted before the next is taken, an adopted one is
        // only forgotten.
        if (!(m_flags & NQ_GLDEV_ADOPTED)) plat::DeleteGLContext(m_context);
        m_context = nullptr;
        m_flags &= ~NQ_GLDEV_ADOPTED;
    }
    if (current && current != m_context)
    {
        // Someone else made the context: use it, never release it.
        m_context = current;
        m_flags |= NQ_GLDEV_ADOPTED;
    }
    else if (!current)
    {
        const char* failure = nullptr;
        if (!window || !plat::IsWindow(window))
            failure = "Can't Create A GL Device Context.";
        else if (!(m_context = plat::CreateGLContext(window)))
            failure = "Can't Create A GL Rendering Context.";
        else if (!plat::MakeCurrent(window, m_context))
            failure = "Can't Activate The GL Rendering Context.";
        // ShutdownContext deletes a context made before the failing step, so a failed Init leaves
        // m_context null.
        if (failure)
        {
            ShutdownContext();
            plat::MessageBox(nullptr, failure, "ERROR", MB_OK | MB_ICONWARNING);
            return false;
        }
        m_flags &= ~NQ_GLDEV_ADOPTED;
        nqLog(NQ_LOG_PROGRESS, "Create GL RenderContext");
    }

    // Runs only once a context is current, since entry points and capabilities are read from the
    // live context.
    CheckVersions();

    glShadeModel(GL_SMOOTH);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glDepthFunc(GL_LEQUAL);
    // With GL_GREATER 0, fragments of alpha exactly 0 are discarded; the text batching's
    // blank-glyph skipping depends on this test being on.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0);
    glDepthMask(GL_TRUE);
    glCullFace(GL_BACK);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glClearStencil(0);
    // Image rows are exactly width x bytes-per-pixel long: without this,
    // OpenGL would read rows padded to 4 bytes past the end of the pixels.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    // The defaults stand if the query writes nothing; the clip list is never negative and at least
    // one light is assumed so LightEnum always has GL_LIGHT0.
    GLint planes = 6, lights = 8;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    m_clipFlags.Resize(planes > 0 ? planes : 0);
    for (int i = 0; i < m_clipFlags.Num(); i++)
        m_clipFlags[i] = 0;
    m_maxLights = lights > 0 ? lights : 1;
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    m_maxTextureSide = side > 0 ? side : 0;

    // Without a window (adopted context) the size is taken from the viewport the owner left.
    if (window) plat::GetClientSize(window, &m_width, &m_height);
    else
    {
        GLint vp[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, vp);
        m_width = vp[2];
        m_height = vp[3];
    }

    // Only an empty table is set up, so a second Init keeps the textures and programs already
    // made; entry 0 is a placeholder so that id 0 means no texture or program.
    if (m_textures.Num() == 0)
    {
        m_textures.Reserve(1024);
        m_textures.Resize(1); // id 0 is never handed out
        m_freeTextures.Free();
    }
    if (m_programs.Num() == 0)
    {
        m_programs.Reserve(128);
        m_programs.Add(nullptr);
        m_freePrograms.Free();
    }
    // Picks the render-target functions: framebuffer objects when the capability was found,
    // otherwise drawing to the back buffer and copying.
    SelectTargetMode((g_glCaps & NQ_GLCAP_FBO) ? NQ_TARGET_FBO : NQ_TARGET_COPY);

    char desc[512];
    // snprintf truncates a description past 511 characters instead of overrunning desc.
    snprintf(desc, sizeof(desc), "GL %s %s", (const char*)glGetString(GL_VERSION),
             (const char*)glGetString(GL_RENDERER));
    m_desc.Set(desc);
    return true;
}

void GLRDev::Release()
{
    // Pending glyph quads are dropped, not drawn, since the context may already be going away.
    m_textQuads = 0; // what was not drawn by now never will be
    m_unit0Late = false;
    // Atlas textures are deleted only while a context exists; without one only the bookkeeping
    // lists are freed.
    for (int i = 0; i < m_atlasPages.Num() && m_context; i++)
        glDeleteTextures(1, &m_atlasPages[i].name);
    m_atlasPages.Free();
    m_atlasCells.Free();
    m_atlasFree.Free();
    nqRDevBase::Release();
    // Ids start at 1 because entry 0 is the placeholder; records with name 0 were released already
    // or never made.
    for (int id = 1; id < m_textures.Num(); id++)
        if (m_textures[id].m_name) ReleaseTexture(id);
    m_textures.Free();
    m_freeTextures.Free();
    for (int id = 1; id < m_programs.Num(); id++)
        delete m_programs[id];
    m_programs.Free();
    m_freePrograms.Free();
    ReleaseTargets();
    m_targets.DeleteAll();
    // An adopted context belongs to its creator and is only forgotten; m_context is nulled either
    // way so a later Init starts afresh.
    if (!(m_flags & NQ_GLDEV_ADOPTED)) ShutdownContext();
    m_context = nullptr;
}

void GLRDev::ShutdownContext()
{
    if (m_context)
    {
        // The context is unbound only when it is the current one; a failed unbind is reported but
        // the context is deleted all the same.
        if (plat::GetCurrentContext() == m_context && !plat::MakeCurrent(nullptr, nullptr))
            plat::MessageBox(nullptr, "Release Of DC And RC Failed.", "SHUTDOWN ERROR",
                             MB_OK | MB_ICONINFORMATION);
        plat::DeleteGLContext(m_context);
        m_context = nullptr;
    }
}

const char* GLRDev::GetDesc()
{
    return m_desc.Text();
}

const char* GLRDev::GetName()
{
    return "GL";
}

uint32_t GLRDev::SwapRB(uint32_t c)
{
    // Exchanges bytes 0 and 2 and keeps bytes 1 and 3; e.g. 0x11223344 becomes 0x11443322.
    return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

uint32_t GLRDev::MakeColor(int r, int g, int b, int a)
{
    // Each channel is masked to 8 bits, r in the lowest byte; e.g. (255, 128, 0, 255) gives
    // 0xFF0080FF, and 256 would count as 0.
    return (uint32_t)(r & 0xFF) | ((uint32_t)(g & 0xFF) << 8) | ((uint32_t)(b & 0xFF) << 16) |
           ((uint32_t)(a & 0xFF) << 24);
}

nqFontBase* GLRDev::CreateFont(int height, const char* face, int weight)
{
    return nqCreateSystemFont(height, face, weight);
}

// ---- [SECTION] frame ---------------------------------------------------------------

void GLRDev::Clear(uint32_t flags)
{
    // Pending glyphs are drawn first so the clear cannot wipe them out of order.
    FlushText();
    // glClear obeys the depth write mask, so a prior EnableDepthWrite(false) would stop the depth
    // clear; the mask stays on afterwards.
    glDepthMask(GL_TRUE);
    GLbitfield mask = 0;
    if (flags & NQ_CLEAR_COLOR) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & NQ_CLEAR_DEPTH) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & NQ_CLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    if (flags & NQ_CLEAR_ACCUM) mask |= GL_ACCUM_BUFFER_BIT;
    if (mask) glClear(mask);
}

int GLRDev::Resize(int width, int height)
{
    // A zero height becomes 1 so aspect ratios built from m_height never divide by zero.
    if (height == 0) height = 1;
    m_width = width;
    m_height = height;
    SetViewport(0, 0, width, height);
    return 0;
}

bool GLRDev::BeginScene()
{
    return true;
}

void GLRDev::EndScene()
{
    FlushText();
}

bool GLRDev::Present()
{
    FlushText();
    if (m_window) plat::SwapBuffers(m_window);
    return true;
}

void GLRDev::SetClearColor(uint32_t colour)
{
    FlushText();
    float c[4];
    nqColorFloats(colour, c);
    glClearColor(c[0], c[1], c[2], c[3]);
}

void GLRDev::SetViewport(int x, int y, int width, int height)
{
    FlushText();
    // Device y counts from the top, OpenGL's from the bottom; e.g. m_height 600, y 100, height 200
    // gives an OpenGL y of 300. Resize stores m_height before calling this, so the flip uses the
    // new height.
    glViewport(x, m_height - y - height, width, height);
}

void GLRDev::SetColorMask(uint32_t mask)
{
    FlushText();
    // Bits 0 to 3 enable red, green, blue and alpha; e.g. 0x7 writes colour but leaves alpha.
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

// ---- [SECTION] matrices -------------------------------------------------------------

bool nqKeepsW(const NQMATRIX& m)
{
    // Elements 3, 7, 11 and 15 of the column-major array form the last row; the compare is exact,
    // so a rounding residue counts as not affine.
    return m.m[3] == 0 && m.m[7] == 0 && m.m[11] == 0 && m.m[15] == 1;
}

void GLRDev::LoadProjection()
{
    FlushText();
    // Each load ends back in GL_MODELVIEW mode, as LoadTexMatrix does too, so every load leaves
    // the same matrix mode current.
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m_projection.m);
    glMatrixMode(GL_MODELVIEW);
    m_affineProjection = nqKeepsW(m_projection);
    // m_affine needs both halves, so each load recomputes it from the flag it changed and the
    // other's last value.
    m_affine = m_affineProjection && m_affineModelView;
}

void GLRDev::LoadModelView()
{
    FlushText();
    NQMATRIX wv = GetWorldView();
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(wv.m);
    m_affineModelView = nqKeepsW(wv);
    m_affine = m_affineProjection && m_affineModelView;
}

void GLRDev::LoadTexMatrix(int unit)
{
    FlushText();
    glMatrixMode(GL_TEXTURE);
    // glLoadMatrixf with GL_TEXTURE writes the texture matrix of the active texture unit; callers
    // check unit against 0..7 first.
    glLoadMatrixf(m_texMatrix[unit].m);
    glMatrixMode(GL_MODELVIEW);
}

void GLRDev::SetProjection(const NQMATRIX& m)
{
    SetProjectionState(m);
    LoadProjection();
}

void GLRDev::SetPerspective(float fovDegrees, float aspect, float zn, float zf)
{
    SetPerspectiveState(fovDegrees, aspect, zn, zf);
    LoadProjection();
}

void GLRDev::SetProjectionReset(const NQMATRIX& m)
{
    SetProjection(m);
    ResetWorld();
    ResetView();
    ResetTexMatrix(0);
}

void GLRDev::SetOrtho2D(float width, float height, float zn, float zf)
{
    // Bottom is height and top 0, so y grows downward in window-sized units; only unit 0's texture
    // matrix is reset.
    SetProjection(Ortho(0, width, height, 0, zn, zf));
    ResetWorld();
    ResetView();
    ResetTexMatrix(0);
}

void GLRDev::ResetView()
{
    ResetViewState();
    LoadModelView();
}

void GLRDev::SetView(const NQMATRIX& m)
{
    SetViewState(m);
    LoadModelView();
}

void GLRDev::MultView(const NQMATRIX& m)
{
    MultViewState(m);
    LoadModelView();
}

void GLRDev::ResetWorld()
{
    ResetWorldState();
    LoadModelView();
}

void GLRDev::SetWorld(const NQMATRIX& m)
{
    SetWorldState(m);
    LoadModelView();
}

void GLRDev::MultWorld(const NQMATRIX& m)
{
    MultWorldState(m);
    LoadModelView();
}

void GLRDev::ResetTexMatrix(int unit)
{
    // Units outside 0..7 are ignored, matching the size of m_texMatrix.
    if (unit < 0 || unit >= 8) return;
    m_texMatrix[unit] = nqIdentityMatrix();
    LoadTexMatrix(unit);
}

void GLRDev::SetTexMatrix(const NQMATRIX& m, int unit)
{
    if (unit < 0 || unit >= 8) return;
    m_texMatrix[unit] = m;
    LoadTexMatrix(unit);
}

void GLRDev::MultTexMatrix(const NQMATRIX& m, int unit)
{
    if (unit < 0 || unit >= 8) return;
    // The new matrix is the left operand of Multiply and the stored one the right.
    m_texMatrix[unit] = Multiply(m, m_texMatrix[unit]);
    LoadTexMatrix(unit);
}

// ---- [SECTION] texture generation -----------------------------------------------------

void GLRDev::DisableTexGen()
{
    FlushText();
    m_texGen = false;
    // All four coordinates are switched off on the active unit; the generators below enable only
    // what they set, so R and Q keep their state under sphere and reflection mapping.
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_GEN_Q);
}

void GLRDev::TexGenSphere()
{
    FlushText();
    m_texGen = true;
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

void GLRDev::TexGenReflection()
{
    FlushText();
    m_texGen = true;
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

void GLRDev::TexGenReflectionAlt()
{
    TexGenReflection();
}

void GLRDev::TexGenEyeView()
{
    TexGenEyeLinear(m_view.m); // the view's four rows are the planes
}

void GLRDev::TexGenEyeLinear(const float* planes)
{
    FlushText();
    m_texGen = true;
    const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
    const GLenum gens[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    for (int i = 0; i < 4; i++)
    {
        glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        // planes must hold 16 floats, four per coordinate in S, T, R, Q order; OpenGL transforms
        // eye planes by the model-view matrix current at this call.
        glTexGenfv(coords[i], GL_EYE_PLANE, planes + 4 * i);
        glEnable(gens[i]);
    }
}

// ---- [SECTION] texture stages -----------------------------------------------------------

void GLRDev::SetActiveTexture(int unit)
{
    FlushText();
    nqActiveTexture(GL_TEXTURE0 + unit);
}

void GLRDev::SetTextureUnits(int unit, int clientUnit)
{
    FlushText();
    nqActiveTexture(GL_TEXTURE0 + unit);
    // The server unit (state, bindings) and the client unit (coordinate arrays) are chosen
    // separately.
    nqClientActiveTexture(GL_TEXTURE0 + clientUnit);
}

void GLRDev::SetTextureAddress(int mode, int unit)
{
    FlushText();
    nqActiveTexture(GL_TEXTURE0 + unit);
    GLint wrap = Map(s_address, mode);
    // Wrap modes are parameters of the 2D texture bound on the unit, so they stay with that
    // texture after it is bound elsewhere.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

void GLRDev::SetTextureBorderColor(uint32_t colour, int unit)
{
    FlushText();
    nqActiveTexture(GL_TEXTURE0 + unit);
    float c[4];
    nqColorFloats(colour, c);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, c);
}

void GLRDev::SetTextureColorOp(int unit, int op, int arg1, int arg2)
{
    FlushText();
    nqActiveTexture(GL_TEXTURE0 + unit);
    // Combine mode makes the stage follow the COMBINE_RGB source and operand settings instead of
    // the fixed environment modes.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    if (op == NQ_TOP_DISABLE || op == NQ_TOP_SELECTARG1 || op == NQ_TOP_SELECTARG2)
    {
        // Disable passes the previous stage through unchanged; select routes the chosen argument
        // through GL_REPLACE as its only source.
        GLint source = op == NQ_TOP_DISABLE ? GL_PREVIOUS : StageArg(op == NQ_TOP_SELECTARG1 ? arg1 : arg2);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, source);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        return;
    }
    // An unknown op maps to entry 0, GL_REPLACE, of its first argument.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, Map(s_stageOp, op));
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, StageArg(arg1));
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, StageArg(arg2));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
}

void GLRDev::SetTextureAlphaOp(int unit, int op, int arg1, int arg2)
{
    FlushText();
    nqActiveTexture(GL_TEXTURE0 + unit);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    if (op == NQ_TOP_DISABLE || op == NQ_TOP_SELECTARG1 || op == NQ_TOP_SELECTARG2)
    {
        GLint source = op == NQ_TOP_DISABLE ? GL_PREVIOUS : StageArg(op == NQ_TOP_SELECTARG1 ? arg1 : arg2);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, source);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        return;
    }
    // The alpha combiner has no dot product: that one stays a modulate.
    GLint mode = Map(s_stageOp, op);
    // OpenGL does not accept the dot-product modes for COMBINE_ALPHA, so the mode is lowered
    // before it is set.
    if (mode == GL_DOT3_RGBA) mode = GL_MODULATE;
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, mode);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, StageArg(arg1));
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, StageArg(arg2));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
}

void GLRDev::DisableTextureStage(int unit)
{
    FlushText();
    // m_unit0Off tells the text batching that unit 0 textures nothing now; the bound texture
    // itself stays bound.
    if (unit == 0) m_unit0Off = true;
    nqActiveTexture(GL_TEXTURE0 + unit);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (GLenum target : nqTextureTargets)
        glDisable(target);
}

void GLRDev::SetTextureFactor(uint32_t colour)
{
    FlushText();
    float c[4];
    nqColorFloats(colour, c);
    // The constant colour belongs to the active texture unit, since there is no unit argument.
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
}

void GLRDev::SetTexture(int texture, int unit)
{
    if (unit < 0 || unit >= 8) return;
    // Only unit 0 may defer, and only for a texture already copied into a glyph page; the pending
    // batch is not flushed, so consecutive glyphs keep batching.
    if (unit == 0 && m_textBatching && InAtlas(texture))
    {
        // Glyphs draw from the atlas: the glyph's own binding can wait.
        m_unitTexture[0] = texture;
        m_unit0Late = true;
        m_unit0Off = false; // binding switches the unit's texturing back on
        return;
    }
    FlushText();
    BindUnit(texture, unit);
}

void GLRDev::BindUnit(int texture, int unit)
{
    if (unit == 0) m_unit0Late = m_unit0Off = false;
    nqActiveTexture(GL_TEXTURE0 + unit);
    // Every target is disabled first so just the record's target stays enabled on the unit; an
    // unknown id leaves the unit untextured with id 0 recorded.
    for (GLenum target : nqTextureTargets)
        glDisable(target);
    GLTexture* t = GetTextureRecord(texture);
    if (t)
    {
        glEnable(t->m_target);
        glBindTexture(t->m_target, t->m_name);
    }
    m_unitTexture[unit] = t ? texture : 0;
}

// ---- [SECTION] render states ------------------------------------------------------------

void GLRDev::SetFillMode(int mode)
{
    FlushText();
    // Codes other than point and line fill.
    glPolygonMode(GL_FRONT_AND_BACK, mode == NQ_FILL_POINT ? GL_POINT : mode == NQ_FILL_LINE ? GL_LINE : GL_FILL);
}

void GLRDev::EnableAlphaTest(bool on)
{
    FlushText();
    if (on) glEnable(GL_ALPHA_TEST);
    else glDisable(GL_ALPHA_TEST);
}

void GLRDev::SetAlphaFunc(int func, float reference)
{
    FlushText();
    glEnable(GL_ALPHA_TEST);
    // Setting a function also switches the test on; OpenGL clamps reference to 0..1.
    glAlphaFunc(Map(s_compare, func), reference);
}

void GLRDev::EnableBlend(bool on)
{
    FlushText();
    if (on) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
}

void GLRDev::SetBlendFunc(int source, int destination)
{
    FlushText();
    glEnable(GL_BLEND);
    // Setting a function also switches blending on.
    glBlendFunc(Map(s_blend, source), Map(s_blend, destination));
}

void GLRDev::SetCullMode(int mode)
{
    FlushText();
    switch (mode)
    {
    case NQ_CULL_NONE: glDisable(GL_CULL_FACE); break;
    case NQ_CULL_BACK: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
    case NQ_CULL_FRONT: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
    // Unknown codes leave culling as it was.
    default: break;
    }
}

void GLRDev::EnableDepthTest(bool on)
{
    FlushText();
    if (on) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
}

void GLRDev::EnableDepthWrite(bool on)
{
    FlushText();
    glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void GLRDev::SetDepthFunc(int func)
{
    FlushText();
    // Setting a function also switches the depth test on.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(Map(s_compare, func));
}

void GLRDev::SetDepthBias(float bias, float scale)
{
    FlushText();
    glPixelTransferf(GL_DEPTH_BIAS, bias);
    glPixelTransferf(GL_DEPTH_SCALE, scale);
}

void GLRDev::SetClipPlane(int index, const float* plane)
{
    FlushText();
    // Indices past the planes OpenGL reported are ignored; any plane set here ends the clip
    // rectangle's record.
    if (index < 0 || index >= m_clipFlags.Num()) return;
    m_clipIsRect = false;
    if (plane)
    {
        // glClipPlane takes doubles; OpenGL transforms the plane by the model-view matrix current
        // at this call.
        const double eq[4] = {plane[0], plane[1], plane[2], plane[3]};
        glClipPlane(GL_CLIP_PLANE0 + index, eq);
        glEnable(GL_CLIP_PLANE0 + index);
        m_clipFlags[index] = 1;
    }
    else
    {
        glDisable(GL_CLIP_PLANE0 + index);
        m_clipFlags[index] = 0;
    }
}

void GLRDev::EnableClipPlanes(bool on)
{
    FlushText();
    // Only planes marked set are toggled and their flags are kept, so turning the planes back on
    // restores exactly those.
    for (int i = 0; i < m_clipFlags.Num(); i++)
        if (m_clipFlags[i] == 1)
        {
            if (on) glEnable(GL_CLIP_PLANE0 + i);
            else glDisable(GL_CLIP_PLANE0 + i);
        }
}

void GLRDev::SetClipRect(float x0, float y0, float x1, float y1)
{
    // Each plane keeps points where a*x + b*y + d >= 0: x >= x0, y >= y0, x <= x1 and y <= y1;
    // e.g. with x0 10 and x1 50, x 30 gives 20 and 20, both kept.
    const float planes[4][4] = {{1, 0, 0, -x0}, {0, 1, 0, -y0}, {-1, 0, 0, x1}, {0, -1, 0, y1}};
    for (int i = 0; i < 4; i++)
        SetClipPlane(i, planes[i]);
    // With fewer than 4 planes some were skipped, and m_clipIsRect stays false from SetClipPlane.
    if (m_clipFlags.Num() < 4) return;
    m_clipRect[0] = x0, m_clipRect[1] = y0, m_clipRect[2] = x1, m_clipRect[3] = y1;
    m_clipIsRect = true;
}

void GLRDev::ClipForProgram(bool on)
{
    if (!on)
    {
        // Turning off is a no-op unless the scissor is in use; then planes 0 to 3 come back on.
        if (!m_clipScissor) return;
        glDisable(GL_SCISSOR_TEST);
        for (int i = 0; i < 4; i++)
            glEnable(GL_CLIP_PLANE0 + i);
        m_clipScissor = false;
        return;
    }
    // Plane 0 being off means the planes were switched off through EnableClipPlanes, and nothing
    // is clipped to swap.
    if (!m_clipIsRect || m_clipScissor || !glIsEnabled(GL_CLIP_PLANE0)) return;
    // The rectangle's corners in window pixels, through the matrices the
    // planes were set with (the 2-D ones of the UI).
    float proj[16], view[16];
    GLint vp[4];
    // The matrices are read back from OpenGL so the corners go through exactly what is loaded now.
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    glGetIntegerv(GL_VIEWPORT, vp);
    float wx[2], wy[2];
    for (int c = 0; c < 2; c++)
    {
        float in[4] = {m_clipRect[2 * c], m_clipRect[2 * c + 1], 0, 1}, eye[4], clip[4];
        for (int r = 0; r < 4; r++)
            eye[r] = view[r] * in[0] + view[4 + r] * in[1] + view[8 + r] * in[2] + view[12 + r] * in[3];
        for (int r = 0; r < 4; r++)
            clip[r] = proj[r] * eye[0] + proj[4 + r] * eye[1] + proj[8 + r] * eye[2] + proj[12 + r] * eye[3];
        // A w of 0 would divide by zero, so 1 stands in; the 2-D matrices give w 1 anyway.
        float w = clip[3] != 0 ? clip[3] : 1.0f;
        // Example: viewport 0 0 800 600 after SetOrtho2D(800, 600), corner (100, 50) gives x 100
        // and y 550, that is 600 - 50 counted from the bottom.
        wx[c] = vp[0] + (clip[0] / w + 1) * 0.5f * vp[2];
        wy[c] = vp[1] + (clip[1] / w + 1) * 0.5f * vp[3];
    }
    // Min and max make the corner order irrelevant; floor and ceil widen to whole pixels so partly
    // covered pixels stay inside.
    int x0 = (int)floorf(fminf(wx[0], wx[1])), x1 = (int)ceilf(fmaxf(wx[0], wx[1]));
    int y0 = (int)floorf(fminf(wy[0], wy[1])), y1 = (int)ceilf(fmaxf(wy[0], wy[1]));
    for (int i = 0; i < 4; i++)
        glDisable(GL_CLIP_PLANE0 + i);
    glEnable(GL_SCISSOR_TEST);
    // A rectangle that inverts gives a zero size, which scissors everything away.
    glScissor(x0, y0, x1 - x0 > 0 ? x1 - x0 : 0, y1 - y0 > 0 ? y1 - y0 : 0);
    m_clipScissor = true;
}

// ---- [SECTION] lighting and fog ----------------------------------------------------------

GLenum GLRDev::LightEnum(int index) const
{
    // An index outside 0..m_maxLights-1 acts on GL_LIGHT0.
    return (index >= 0 && index < m_maxLights) ? GL_LIGHT0 + index : GL_LIGHT0;
}

void GLRDev::EnableLighting(bool on)
{
    FlushText();
    if (on)
    {
        glEnable(GL_LIGHTING);
        // The flag mirrors GL_LIGHTING so it can be read without querying OpenGL.
        m_flags |= NQ_GLDEV_LIGHTING;
    }
    else
    {
        glDisable(GL_LIGHTING);
        m_flags &= ~NQ_GLDEV_LIGHTING;
    }
}

void GLRDev::SetLight(int index, const float* ambient, const float* diffuse, const float* position)
{
    FlushText();
    GLenum light = LightEnum(index);
    // Setting a light switches lighting on; null pointers leave that parameter as it was. The
    // position is transformed by the model-view current now, so the view must be set first.
    EnableLighting(true);
    glEnable(light);
    if (ambient) glLightfv(light, GL_AMBIENT, ambient);
    if (diffuse) glLightfv(light, GL_DIFFUSE, diffuse);
    if (position) glLightfv(light, GL_POSITION, position);
}

void GLRDev::SetLightPosition(int index, const float* position)
{
    FlushText();
    GLenum light = LightEnum(index);
    EnableLighting(true);
    glEnable(light);
    if (position) glLightfv(light, GL_POSITION, position);
}

void GLRDev::DisableLight(int index)
{
    FlushText();
    glDisable(LightEnum(index));
}

void GLRDev::EnableFog(bool on)
{
    FlushText();
    if (on) glEnable(GL_FOG);
    else glDisable(GL_FOG);
}

void GLRDev::SetFogColor(uint32_t colour)
{
    FlushText();
    // The floats are kept in m_fogColor as well as given to OpenGL.
    nqColorFloats(colour, m_fogColor);
    glFogfv(GL_FOG_COLOR, m_fogColor);
}

void GLRDev::SetMaterial(int face, const float* ambient, const float* diffuse, const float* specular,
                         const float* emission, float shininess)
{
    FlushText();
    // Any face code other than front or back sets both faces; shininess is set on every call.
    GLenum f = face == NQ_FACE_FRONT ? GL_FRONT : face == NQ_FACE_BACK ? GL_BACK : GL_FRONT_AND_BACK;
    if (ambient) glMaterialfv(f, GL_AMBIENT, ambient);
    if (diffuse) glMaterialfv(f, GL_DIFFUSE, diffuse);
    if (specular) glMaterialfv(f, GL_SPECULAR, specular);
    if (emission) glMaterialfv(f, GL_EMISSION, emission);
    glMaterialf(f, GL_SHININESS, shininess);
}

void GLRDev::SetVSync(bool on)
{
    // g_swapInterval is null when the entry point was not found, and then this does nothing.
    if (g_swapInterval) g_swapInterval(on ? 1 : 0);
}

// ---- [SECTION] render queue --------------------------------------------------------------

void GLRDev::QueueMesh(nqMesh* mesh, nqShader* shader, float key)
{
    // Shader matrices are taken when the mesh is queued, so they reflect the transforms current at
    // queueing, not at drawing.
    if (shader) UpdateShaderMatrices(shader);
    nqRDevBase::QueueMesh(mesh, shader, key);
}

void GLRDev::DrawQueueItem(defRenderNode* item)
{
    // Shader items draw through DrawMeshShader without loading item->world; other items load it
    // first, and a null mesh leaves just that world loaded.
    if (item->shader)
    {
        DrawMeshShader(item->mesh, item->shader);
        return;
    }
    SetWorld(item->world);
    if (item->mesh) item->mesh->Draw();
}
