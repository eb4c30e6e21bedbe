// GLRDev's texture table and render targets: ids with last-released-first
// reuse, creation from descriptions and file bytes, updates, and the three
// render-target modes (copy-to-texture, framebuffer objects, and a mode
// that makes no targets). Records and target objects are in GLTexture.cpp.
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/render/GLRDev.h"

namespace
{
const int kSlots = 16;
}

// Creating, updating and copying into textures binds them on the active
// unit. Put back what SetTexture recorded there, so that a later untextured
// draw is not tinted by the texture made last.
void GLRDev::RestoreUnit()
{
    GLint active = GL_TEXTURE0;
    if (g_glActiveTexture) glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    int unit = active - GL_TEXTURE0;
    if (unit >= 0 && unit < 8) BindUnit(m_unitTexture[unit], unit);
}

GLTexture* GLRDev::GetTextureRecord(int texture)
{
    if (texture <= 0 || texture >= m_textures.Num()) return nullptr;
    GLTexture* t = &m_textures[texture];
    return t->m_name ? t : nullptr;
}

int GLRDev::AllocTextureSlot()
{
    if (m_freeTextures.Num() > 0)
    {
        int id = m_freeTextures[m_freeTextures.Num() - 1];
        m_freeTextures.RemoveAt(m_freeTextures.Num() - 1);
        return id;
    }
    if (m_textures.Num() == 0) m_textures.Resize(1); // id 0 stays unused even before Init
    return m_textures.Add(GLTexture());
}

int GLRDev::CreateTexture(const defTextureDesc* desc)
{
    FlushText();
    if (!desc)
    {
        nqLog(NQ_LOG_ERROR, "GLRDev::CreateTexture: no description");
        return 0;
    }
    int id = AllocTextureSlot();
    GLuint name = 0;
    glGenTextures(1, &name);
    GLTexture& t = m_textures[id];
    t.CreateFromDesc(name, *desc);
    g_textureBytes += t.m_size;
    RemoveFromAtlas(id); // a reused id starts outside the atlas
    if (m_textBatching) AddToAtlas(id, *desc);
    RestoreUnit();
    return id;
}

int GLRDev::CreateTextureFile(const char* name, int size, uint32_t flags, const void* bytes)
{
    FlushText();
    int id = AllocTextureSlot();
    GLuint glName = 0;
    glGenTextures(1, &glName);
    GLTexture& t = m_textures[id];
    // An undecodable file still gets its id: it draws as an untextured unit.
    t.CreateFromFile(glName, name, size, flags, bytes);
    t.m_name = glName;
    g_textureBytes += t.m_size;
    RestoreUnit();
    return id;
}

void GLRDev::ReleaseTexture(int texture)
{
    FlushText();
    GLTexture* t = GetTextureRecord(texture);
    if (!t) return; // 0, unknown or already released: releasing twice must not queue the id twice
    if (GLRenderTexture* rt = t->m_renderTexture)
    {
        // A target still bound in a slot is ended first, so no slot keeps a
        // pointer to the deleted object.
        for (int s = 0; s < kSlots; s++)
            if (m_slots[s] == rt)
            {
                rt->Unbind(m_slotFaces[s]);
                m_slots[s] = nullptr;
            }
        m_targets.Remove(rt);
        delete rt;
    }
    RemoveFromAtlas(texture);
    glDeleteTextures(1, &t->m_name);
    g_textureBytes -= t->m_size;
    t->Reset();
    for (int u = 0; u < 8; u++)
        if (m_unitTexture[u] == texture) m_unitTexture[u] = 0;
    m_freeTextures.Add(texture);
}

void GLRDev::UpdateTexture(int texture, const void* pixels, int internalFormat, int level, int faceOrDepth)
{
    FlushText();
    RemoveFromAtlas(texture); // new pixels: the atlas copy is out of date
    GLTexture* t = GetTextureRecord(texture);
    if (!t) return;
    t->ForgetInk();
    glEnable(t->m_target);
    glBindTexture(t->m_target, t->m_name);
    GLenum image = t->m_target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + faceOrDepth : t->m_target;
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(image, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(image, level, GL_TEXTURE_HEIGHT, &h);
    // The pixel type of the original upload: packed 16-bit textures take
    // two bytes a pixel, and reading them as bytes would overrun the pixels.
    switch (t->m_target)
    {
    case GL_TEXTURE_1D:
        glTexImage1D(image, level, internalFormat, w, 0, t->m_format, t->m_type, pixels);
        break;
    case GL_TEXTURE_3D:
        if (g_glTexImage3D)
            g_glTexImage3D(image, level, internalFormat, w, h, faceOrDepth, 0, t->m_format, t->m_type, pixels);
        break;
    default:
        glTexImage2D(image, level, internalFormat, w, h, 0, t->m_format, t->m_type, pixels);
        break;
    }
    RestoreUnit();
}

// ---- [SECTION] render targets -------------------------------------------------------

void GLRDev::SelectTargetMode(int mode)
{
    m_targetMode = mode;
    switch (mode)
    {
    case NQ_TARGET_FBO:
        m_setTarget = &GLRDev::SetTargetFBO;
        m_createTarget = &GLRDev::CreateTargetFBO;
        break;
    case NQ_TARGET_NONE:
        m_setTarget = &GLRDev::SetTargetNone;
        m_createTarget = &GLRDev::CreateTargetNone;
        break;
    default:
        m_targetMode = NQ_TARGET_COPY;
        m_setTarget = &GLRDev::SetTargetCopy;
        m_createTarget = &GLRDev::CreateTargetCopy;
        break;
    }
}

void GLRDev::SetRenderTarget(int texture, int face, int slot)
{
    FlushText();
    if (slot < 0 || slot >= kSlots)
    {
        nqLog(NQ_LOG_ERROR, "GLRDev::SetRenderTarget: slot %d outside 0..15", slot);
        return;
    }
    (this->*m_setTarget)(texture, face, slot);
    RestoreUnit();
}

int GLRDev::CreateRenderTexture(int width, int height, uint32_t flags, int depth, int extra)
{
    FlushText();
    return (this->*m_createTarget)(width, height, flags, depth, extra);
}

void GLRDev::ReleaseTargets()
{
    FlushText();
    for (int s = 0; s < kSlots; s++)
        if (m_slots[s])
        {
            m_slots[s]->Unbind(0);
            m_slots[s] = nullptr;
        }
}

int GLRDev::CreateTargetWith(int width, int height, uint32_t flags, int depth, int extra, int mode)
{
    int id = AllocTextureSlot();
    GLuint name = 0;
    glGenTextures(1, &name);
    GLTexture& t = m_textures[id];
    t.m_name = name;
    t.m_target = nqTextureTarget(flags);
    if (mode == NQ_TARGET_FBO) t.CreateFBOTarget(name, width, height, flags, depth, extra);
    else if (mode == NQ_TARGET_COPY) t.CreateCopyTarget(name, width, height, flags, depth);
    else t.CreateNoTarget(name, width, height, flags, depth);
    if (t.m_renderTexture) m_targets.Add(t.m_renderTexture);
    g_textureBytes += t.m_size;
    RestoreUnit();
    return id;
}

int GLRDev::CreateTargetNone(int width, int height, uint32_t flags, int depth, int extra)
{
    return CreateTargetWith(width, height, flags, depth, extra, NQ_TARGET_NONE);
}

int GLRDev::CreateTargetFBO(int width, int height, uint32_t flags, int depth, int extra)
{
    return CreateTargetWith(width, height, flags, depth, extra, NQ_TARGET_FBO);
}

int GLRDev::CreateTargetCopy(int width, int height, uint32_t flags, int depth, int extra)
{
    return CreateTargetWith(width, height, flags, depth, extra, NQ_TARGET_COPY);
}

void GLRDev::SwitchSlot(int texture, int face, int slot)
{
    if (m_slots[slot]) m_slots[slot]->Unbind(face);
    GLTexture* t = GetTextureRecord(texture);
    GLRenderTexture* rt = t ? t->m_renderTexture : nullptr;
    if (rt) rt->Bind(face, slot);
    m_slots[slot] = rt;
    m_slotFaces[slot] = face;
}

void GLRDev::SetTargetCopy(int texture, int face, int slot)
{
    if (texture == 0)
    {
        glViewport(0, 0, m_width, m_height);
        ReleaseTargets();
        return;
    }
    SwitchSlot(texture, face, slot);
}

void GLRDev::SetTargetFBO(int texture, int face, int slot)
{
    if (texture == 0)
    {
        // Back to the window first: GL_BACK is only a draw buffer of the
        // window's framebuffer, not of a framebuffer object.
        ReleaseTargets();
        SetViewport(0, 0, m_width, m_height);
        if (g_glDrawBuffers)
        {
            const GLenum back = GL_BACK;
            g_glDrawBuffers(1, &back);
        }
        return;
    }
    SwitchSlot(texture, face, slot);
    GLFramebufferObject* bound = dynamic_cast<GLFramebufferObject*>(m_slots[slot]);
    if (!bound) return;
    // Targets drawn together share the framebuffer bound last: every other
    // occupied slot attaches its texture there too.
    GLenum buffers[kSlots];
    int count = 0;
    for (int s = 0; s < kSlots; s++)
    {
        if (!m_slots[s]) continue;
        if (s != slot)
            if (auto* other = dynamic_cast<GLFramebufferObject*>(m_slots[s])) other->Attach(m_slotFaces[s], s);
        buffers[count++] = GL_COLOR_ATTACHMENT0_EXT + s;
    }
    if (g_glDrawBuffers) g_glDrawBuffers(count, buffers);
}

void GLRDev::SetTargetNone(int texture, int face, int slot)
{
    if (texture == 0)
    {
        if (m_window && m_context) plat::MakeCurrent(m_window, m_context);
        ReleaseTargets();
        return;
    }
    GLTexture* t = GetTextureRecord(texture);
    GLRenderTexture* rt = t ? t->m_renderTexture : nullptr;
    if (rt)
    {
        if (m_slots[slot]) m_slots[slot]->Unbind(face);
        rt->Bind(face, slot);
        m_slots[slot] = rt;
        m_slotFaces[slot] = face;
    }
    else if (m_slots[slot])
    {
        nqLog(NQ_LOG_ERROR, "GLRDev::RenderTexture ID:%d error!", texture);
        if (m_window && m_context) plat::MakeCurrent(m_window, m_context);
        m_slots[slot]->Unbind(face);
        m_slots[slot] = nullptr;
    }
}
