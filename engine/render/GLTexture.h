// GLTexture: one record of GLRDev's texture table (held by value), and the
// render-target objects behind render textures: GLFramebufferObject draws
// through a framebuffer object, GLRenderCopyTexture draws into the back
// buffer and copies it into the texture afterwards. Every call assumes the
// device's context is current; FBO and 3D/compressed entry points are
// tested before use (GLExt.h).
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/image/ImageDDS.h" // NQDDS, NQ_DDS_* type bits
#include "engine/render/GLExt.h"
#include "engine/render/RDevBase.h"

// Upload layout of one texture: internal format, pixel format, pixel type.
struct defUploadFormat
{
    GLint internalFormat;
    GLenum format;
    GLenum type;
};
// From a format code (23, 25, 26 packed 16-bit), bytes per pixel (1, 3, 4)
// and the flags (NQ_TEX_COMPRESS lets the driver compress).
defUploadFormat nqUploadFormat(int formatCode, int bytesPerPixel, uint32_t flags);

// A DDS surface set as the uploader takes it: the type bits (0x2 2D, 0x4 cube
// map, 0x8 volume, 0x10 block-compressed), the FourCC of compressed data,
// format code and bytes per pixel, and per surface (one, or six cube faces)
// the top level followed by the stored levels below it. The data is only
// read; block-compressed levels are passed to OpenGL untouched.
struct defDDSLevel
{
    int width = 0;
    int height = 0;
    int depth = 1;
    int size = 0; // bytes
    const void* data = nullptr;
};
struct defDDSUpload
{
    uint32_t type = 0x2;
    uint32_t fourCC = 0;
    int format = 0;
    int bytesPerPixel = 4;
    int surfaceCount = 1;
    int levelCount = 1;          // levels per surface, the top one included
    const defDDSLevel* levels = nullptr; // surfaceCount x levelCount, surface-major
};

// ---- [SECTION] render targets ---------------------------------------------------
class GLRenderTexture
{
  public:
    GLuint m_texture = 0;      // the texture drawn into (owned by the texture record)
    GLuint m_depthBuffer = 0;  // framebuffer objects: depth render buffer
    int m_width = 0;
    int m_height = 0;
    uint32_t m_flags = 0;
    GLenum m_target = GL_TEXTURE_2D;
    int m_size = 0;            // bytes

    virtual bool Create(int width, int height, uint32_t flags, int depth, int extra) = 0;
    // Starts drawing into the texture; `slot` is the colour attachment.
    virtual void Bind(int face, int slot) = 0;
    // Ends drawing; `face` names the cube face or volume slice.
    virtual void Unbind(int face) = 0;
    virtual ~GLRenderTexture() = default;
    virtual void Release() {}
};

class GLFramebufferObject : public GLRenderTexture
{
  public:
    GLuint m_framebuffer = 0;
    int m_slot = 0;  // colour attachment while bound

    bool Create(int width, int height, uint32_t flags, int depth, int extra) override;
    void Bind(int face, int slot) override;
    void Unbind(int face) override;
    ~GLFramebufferObject() override;
    void Release() override;
    // Attaches this texture as colour attachment `slot` of whatever
    // framebuffer is bound (several targets drawn at once share one).
    void Attach(int face, int slot);
};

class GLRenderCopyTexture : public GLRenderTexture
{
  public:
    bool Create(int width, int height, uint32_t flags, int depth, int extra) override;
    void Bind(int face, int slot) override;
    void Unbind(int face) override;
};

// ---- [SECTION] texture record --------------------------------------------------
class GLTexture
{
  public:
    GLuint m_name = 0;
    GLenum m_target = GL_TEXTURE_2D;
    GLenum m_format = 0;   // upload format (or compressed internal format)
    GLenum m_type = GL_UNSIGNED_BYTE; // upload pixel type, reused by UpdateTexture
    int m_size = 0;        // bytes
    GLRenderTexture* m_renderTexture = nullptr; // owned by the device's target list
    // Of an uncompressed 2-D texture made from 4-byte pixels: 1 for each
    // column (and row) of the top level holding a texel whose alpha is not
    // 0. Empty when not known (other layouts, render targets, pixels
    // replaced since).
    nq::List<uint8_t> m_inkColumns;
    nq::List<uint8_t> m_inkRows;

    virtual ~GLTexture() = default;
    // By the DDS type bits: 2D, volume or cube map.
    virtual bool CreateSurface(GLuint name, const defDDSUpload& dds, uint32_t flags);
    // File bytes: a DDS or an image by the file name's extension.
    virtual bool CreateFromFile(GLuint name, const char* fileName, int size, uint32_t flags,
                                const void* bytes);
    virtual bool CreateFromDesc(GLuint name, const defTextureDesc& desc);
    virtual bool Create1D(GLuint name, const defDDSUpload& dds, uint32_t flags);
    virtual bool Create2D(GLuint name, const defDDSUpload& dds, uint32_t flags);
    virtual bool Create3D(GLuint name, const defDDSUpload& dds, uint32_t flags);
    virtual bool CreateCube(GLuint name, const defDDSUpload& dds, uint32_t flags);
    // Render-target creation of the unused target mode: makes nothing.
    virtual bool CreateNoTarget(GLuint name, int width, int height, uint32_t flags, int depth)
    {
        return false;
    }
    virtual bool CreateCopyTarget(GLuint name, int width, int height, uint32_t flags, int depth);
    virtual bool CreateFBOTarget(GLuint name, int width, int height, uint32_t flags, int depth,
                                 int extra);
    // Forgets name, size, render-target object and ink.
    virtual void Reset();
    void ForgetInk();

  private:
    bool UploadDDS(GLenum target, const defDDSUpload& dds, uint32_t flags);
    bool CreateFromDDS(GLuint name, const NQDDS& dds, uint32_t flags);
};

// Target of a texture from its flags: 2D, else 1D, cube map, volume, else 2D.
GLenum nqTextureTarget(uint32_t flags);

// Engine-wide bytes held in textures (creation adds, release subtracts).
extern int64_t g_textureBytes;
