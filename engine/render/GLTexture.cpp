// Texture records and render-target objects of the OpenGL device: upload
// formats, filters, DDS surfaces (block-compressed levels passed through
// untouched), copy-to-texture and framebuffer-object targets. Entry points
// newer than OpenGL 1.1 are tested before every use; a missing one makes
// the operation fail with one log line.
#include "engine/render/GLTexture.h"

#include <cstring>

#include "engine/core/Log.h"
#include "engine/image/Image.h"
#include "engine/image/ImgScale.h"

int64_t g_textureBytes = 0;

namespace
{
// Colour attachments the device can address (its sixteen target slots).
const int kMaxSlots = 16;

GLint Filter(int code)
{
    // none and point sample; linear, anisotropic, pyramidal and gaussian
    // all come out as bilinear in the fixed-function pipeline.
    return code <= NQ_TEXF_POINT ? GL_NEAREST : GL_LINEAR;
}

// Bytes of one level, compressed (4x4 blocks) or not.
int LevelBytes(const defDDSUpload& dds, GLenum compressed, const defDDSLevel& l)
{
    // A depth of 0 counts as 1, so 2D levels and volume slices share one formula.
    int d = l.depth > 0 ? l.depth : 1;
    if (compressed)
    {
        // DXT1 packs a 4x4 block into 8 bytes, and DXT3 and DXT5 into 16. Sides round up to whole
        // blocks: a 10x6 DXT5 level takes 3 by 2 blocks of 16 bytes, which is 96 bytes.
        int block = compressed == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ? 8 : 16;
        return ((l.width + 3) / 4) * ((l.height + 3) / 4) * block * d;
    }
    // An uncompressed 64x32 level at 4 bytes per pixel takes 8192 bytes.
    return l.width * l.height * d * dds.bytesPerPixel;
}

GLenum CompressedFormat(uint32_t fourCC)
{
    switch (fourCC)
    {
    case 0x31545844: return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT; // "DXT1"
    case 0x33545844: return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT; // "DXT3"
    case 0x35545844: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT; // "DXT5"
    default: return 0;
    }
}
} // namespace

GLenum nqTextureTarget(uint32_t flags)
{
    // Order decides when more than one bit is set: 2D wins over 1D, cube and volume. When no bit
    // is set, the result is 2D too.
    if (flags & NQ_TEX_2D) return GL_TEXTURE_2D;
    if (flags & NQ_TEX_1D) return GL_TEXTURE_1D;
    if (flags & NQ_TEX_CUBE) return GL_TEXTURE_CUBE_MAP;
    if (flags & NQ_TEX_VOLUME) return GL_TEXTURE_3D;
    return GL_TEXTURE_2D;
}

defUploadFormat nqUploadFormat(int formatCode, int bytesPerPixel, uint32_t flags)
{
    // NQ_TEX_COMPRESS only chooses the internal format. The format and type read from memory stay
    // the same.
    bool compress = (flags & NQ_TEX_COMPRESS) != 0;
    switch (formatCode)
    {
    // Three packed format codes are mapped before bytes per pixel is looked at, and these ignore
    // the compress flag.
    case 23: return {GL_RGB5_A1, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case 25: return {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
    case 26: return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
    default: break;
    }
    switch (bytesPerPixel)
    {
    // An alpha texture: internal format 1 would be one luminance channel,
    // which drops the alpha the pixels carry.
    case 1: return {compress ? GL_COMPRESSED_ALPHA : GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE};
    // Two unpacked bytes: read as luminance and alpha, so that the upload
    // reads exactly the two bytes each pixel has.
    case 2: return {compress ? GL_COMPRESSED_LUMINANCE_ALPHA : 2, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
    // Three bytes are read in BGR order and four in BGRA. Any count other than 1, 2 or 3 lands on
    // the four-byte case.
    case 3: return {compress ? GL_COMPRESSED_RGB : 3, GL_BGR, GL_UNSIGNED_BYTE};
    default: return {compress ? GL_COMPRESSED_RGBA : 4, GL_BGRA, GL_UNSIGNED_BYTE};
    }
}

// ---- [SECTION] texture record ------------------------------------------------

void GLTexture::Reset()
{
    // The render-target pointer is dropped here, not deleted.
    m_name = 0;
    m_size = 0;
    m_renderTexture = nullptr;
    ForgetInk();
}

void GLTexture::ForgetInk()
{
    m_inkColumns.Free();
    m_inkRows.Free();
}

bool GLTexture::CreateFromDesc(GLuint name, const defTextureDesc& desc)
{
    m_name = name;
    m_target = nqTextureTarget(desc.flags);
    defUploadFormat f = nqUploadFormat(desc.format, desc.bytesPerPixel, desc.flags);
    glEnable(m_target);
    glBindTexture(m_target, name);
    // With mipmaps, the driver builds the chain from level 0 and minification is trilinear.
    // desc.filter is then ignored.
    if (desc.flags & NQ_TEX_MIPMAP)
    {
        glTexParameteri(m_target, GL_GENERATE_MIPMAP, GL_TRUE);
        glTexParameteri(m_target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(m_target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    else
    {
        glTexParameteri(m_target, GL_GENERATE_MIPMAP, GL_FALSE);
        glTexParameteri(m_target, GL_TEXTURE_MIN_FILTER, Filter(desc.filter));
        glTexParameteri(m_target, GL_TEXTURE_MAG_FILTER, Filter(desc.filter));
    }
    // Only 1D and 2D images are uploaded here from desc.pixels. A null pointer there allocates
    // level 0 without contents.
    if (m_target == GL_TEXTURE_1D)
        glTexImage1D(m_target, 0, f.internalFormat, desc.width, 0, f.format, f.type, desc.pixels);
    else if (m_target == GL_TEXTURE_2D)
        glTexImage2D(m_target, 0, f.internalFormat, desc.width, desc.height, 0, f.format, f.type,
                     desc.pixels);
    // Cube maps and volumes get their images later (UpdateTexture).
    ForgetInk();
    // Ink masks are built only for 2D textures uploaded as 4-byte BGRA unsigned bytes, where byte
    // 3 of each texel is alpha.
    const bool plain = f.internalFormat == 4 && f.format == GL_BGRA && f.type == GL_UNSIGNED_BYTE;
    if (m_target == GL_TEXTURE_2D && plain && desc.pixels && desc.width > 0 && desc.height > 0)
    {
        // m_inkColumns[x] and m_inkRows[y] become 1 when any texel in that column or row has
        // non-zero alpha. A 4x4 image with one opaque texel at (2,1) gives columns 0,0,1,0 and
        // rows 0,1,0,0.
        m_inkColumns.Resize(desc.width);
        m_inkRows.Resize(desc.height);
        memset(m_inkColumns.Data(), 0, desc.width);
        memset(m_inkRows.Data(), 0, desc.height);
        const unsigned char* texel = (const unsigned char*)desc.pixels;
        for (int y = 0; y < desc.height; y++)
            for (int x = 0; x < desc.width; x++, texel += 4)
                if (texel[3] != 0) m_inkColumns[x] = m_inkRows[y] = 1;
    }
    m_format = f.format;
    m_type = f.type;
    // Counts level 0 only, before mipmaps: 256x256 at 4 bytes gives 262144.
    m_size = desc.width * desc.height * desc.bytesPerPixel;
    return true;
}

bool GLTexture::CreateFromFile(GLuint name, const char* fileName, int size, uint32_t flags,
                               const void* bytes)
{
    m_name = name;
    m_target = nqTextureTarget(flags);
    const unsigned char* data = (const unsigned char*)bytes;
    if (!data || size <= 0)
    {
        // Drawn as an untextured unit (plain white) like any undecodable
        // file, which the loaders say; an empty one reaches none of them.
        nqLog(NQ_LOG_ERROR, "%s: the file is empty, not an image", fileName ? fileName : "");
        return false;
    }
    // Data beginning with the three letters DDS goes to the DDS loader. Everything else is decoded
    // by nqImage.
    if (size >= 3 && data[0] == 'D' && data[1] == 'D' && data[2] == 'S')
    {
        NQDDS dds;
        if (!dds.Load(data, fileName, (size_t)size)) return false; // the loader logged why
        return CreateFromDDS(name, dds, flags);
    }
    nqImage image;
    if (!image.Load(data, fileName, (size_t)size)) return false;
    // Sides become the smallest power of two not below them (at least 2).
    int w = 2, h = 2;
    while (w < image.m_width) w <<= 1;
    while (h < image.m_height) h <<= 1;
    // Only an image whose sides are not already such powers is rescaled. For example, 300x64
    // becomes 512x64, and a 1x1 image becomes 2x2.
    if (w != image.m_width || h != image.m_height)
    {
        ImgScale scale(NQ_FILTER_BLACKMAN);
        if (!scale.Resize(&image, w, h)) return false;
    }
    // The description is built from the image's members after any Resize, so it takes whatever
    // sides Resize left there.
    return CreateFromDesc(name, defTextureDesc::Of(image.m_width, image.m_height, image.m_bpp, image.m_pixels, flags));
}

bool GLTexture::CreateFromDDS(GLuint name, const NQDDS& dds, uint32_t flags)
{
    int surfaces = dds.m_surfaces.Num();
    if (surfaces <= 0) return false;
    // Every surface uploads the same number of levels: the fewest any has.
    int levels = 0x7FFFFFFF;
    for (int s = 0; s < surfaces; s++)
        if (dds.m_surfaces[s]->m_mips.Num() + 1 < levels) levels = dds.m_surfaces[s]->m_mips.Num() + 1;
    nq::List<defDDSLevel> list;
    list.Resize(surfaces * levels);
    for (int s = 0; s < surfaces; s++)
        for (int i = 0; i < levels; i++)
        {
            // Level 0 is the surface itself and level i is its mip i - 1. Surface s's levels start
            // at s * levels, which is the layout UploadDDS reads.
            const nqDDSImage& src = i == 0 ? *dds.m_surfaces[s] : dds.m_surfaces[s]->m_mips[i - 1];
            defDDSLevel& l = list[s * levels + i];
            l.width = src.m_width;
            l.height = src.m_height;
            l.depth = src.m_depth;
            l.size = src.m_size;
            // Only pointers are taken: the levels point into the pixels dds holds, and nothing is
            // copied.
            l.data = src.m_pixels;
        }
    defDDSUpload upload;
    upload.type = (uint32_t)dds.m_type;
    upload.fourCC = dds.m_pixelFormat;
    upload.format = dds.m_format;
    upload.bytesPerPixel = dds.m_bpp;
    upload.surfaceCount = surfaces;
    upload.levelCount = levels;
    upload.levels = list.Data();
    return CreateSurface(name, upload, flags);
}

bool GLTexture::CreateSurface(GLuint name, const defDDSUpload& dds, uint32_t flags)
{
    // Ink masks from an earlier image are dropped, since DDS uploads build none.
    ForgetInk();
    // A cube map or volume may carry the 2D bit as well: the more specific
    // kinds are tested first.
    if (dds.type & NQ_DDS_CUBE) return CreateCube(name, dds, flags);
    if (dds.type & NQ_DDS_VOLUME) return Create3D(name, dds, flags);
    if (dds.type & NQ_DDS_2D) return Create2D(name, dds, flags);
    if (dds.type & 0x1) return Create1D(name, dds, flags);
    nqLog(NQ_LOG_ERROR, "DDS surface type 0x%x not supported", dds.type);
    return false;
}

bool GLTexture::Create1D(GLuint name, const defDDSUpload& dds, uint32_t flags)
{
    // Each Create variant only records the name and fixes the target. All checks and uploads
    // happen in UploadDDS.
    m_name = name;
    return UploadDDS(GL_TEXTURE_1D, dds, flags);
}

bool GLTexture::Create2D(GLuint name, const defDDSUpload& dds, uint32_t flags)
{
    m_name = name;
    return UploadDDS(GL_TEXTURE_2D, dds, flags);
}

bool GLTexture::Create3D(GLuint name, const defDDSUpload& dds, uint32_t flags)
{
    m_name = name;
    return UploadDDS(GL_TEXTURE_3D, dds, flags);
}

bool GLTexture::CreateCube(GLuint name, const defDDSUpload& dds, uint32_t flags)
{
    m_name = name;
    return UploadDDS(GL_TEXTURE_CUBE_MAP, dds, flags);
}

bool GLTexture::UploadDDS(GLenum target, const defDDSUpload& dds, uint32_t flags)
{
    // A cube map reads six consecutive surfaces, in the order of the GL face enums starting at +X.
    // Other targets read only the first surface, however many are given.
    int surfaces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    if (!dds.levels || dds.levelCount < 1 || dds.surfaceCount < surfaces)
    {
        nqLog(NQ_LOG_ERROR, "DDS upload: %d surfaces of %d levels, need %d", dds.surfaceCount,
              dds.levelCount, surfaces);
        return false;
    }
    GLenum compressed = 0;
    // A compressed file needs a known FourCC and the compressed-upload entry point for its target,
    // both checked before anything is bound.
    if (dds.type & NQ_DDS_COMPRESSED)
    {
        compressed = CompressedFormat(dds.fourCC);
        if (!compressed)
        {
            nqLog(NQ_LOG_ERROR, "DDS upload: FourCC 0x%08x not supported", dds.fourCC);
            return false;
        }
        bool have = target == GL_TEXTURE_1D   ? g_glCompressedTexImage1D != nullptr
                    : target == GL_TEXTURE_3D ? g_glCompressedTexImage3D != nullptr
                                              : g_glCompressedTexImage2D != nullptr;
        if (!have)
        {
            nqLog(NQ_LOG_ERROR, "DDS upload: no compressed texture support");
            return false;
        }
    }
    // Uncompressed volumes need the 3D upload entry point, while compressed ones were checked
    // above.
    if (target == GL_TEXTURE_3D && !compressed && !g_glTexImage3D)
    {
        nqLog(NQ_LOG_ERROR, "DDS upload: no 3D texture support");
        return false;
    }
    // Every level must hold the bytes OpenGL will read from it.
    for (int i = 0; i < surfaces * dds.levelCount; i++)
    {
        const defDDSLevel& l = dds.levels[i];
        // Every level of every used surface is checked before any upload, so a short level fails
        // with nothing bound or uploaded. A 10x6 DXT5 level of 64 bytes fails against the 96 it
        // needs.
        if (!l.data || l.width <= 0 || l.height <= 0 || l.size < LevelBytes(dds, compressed, l))
        {
            nqLog(NQ_LOG_ERROR, "DDS upload: level %d holds %d bytes of %d", i % dds.levelCount,
                  l.size, LevelBytes(dds, compressed, l));
            return false;
        }
    }
    defUploadFormat f = nqUploadFormat(dds.format, dds.bytesPerPixel, flags);
    GLint internalFormat = compressed ? (GLint)compressed : f.internalFormat;

    m_target = target;
    glEnable(target);
    glBindTexture(target, m_name);
    // stored counts the mip levels the file holds below the top. With none, mipmaps are generated
    // only if the flags ask. With some, GL_TEXTURE_MAX_LEVEL stops sampling at the last level
    // given.
    int stored = dds.levelCount - 1; // levels below the top one
    if (stored == 0)
    {
        bool mip = (flags & NQ_TEX_MIPMAP) != 0;
        glTexParameteri(target, GL_GENERATE_MIPMAP, mip ? GL_TRUE : GL_FALSE);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    }
    else
    {
        glTexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, stored);
    }
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    m_size = 0;
    for (int s = 0; s < surfaces; s++)
    {
        GLenum face = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + s : target;
        const defDDSLevel* levels = dds.levels + s * dds.levelCount;
        // m_size counts only the top level of each surface, at the byte count the file gives.
        m_size += levels[0].size;
        for (int i = 0; i < dds.levelCount; i++)
        {
            const defDDSLevel& l = levels[i];
            if (compressed)
            {
                // Compressed levels pass the computed byte count rather than l.size, so bytes past
                // a level's blocks are not sent.
                int bytes = LevelBytes(dds, compressed, l);
                if (target == GL_TEXTURE_1D)
                    g_glCompressedTexImage1D(face, i, compressed, l.width, 0, bytes, l.data);
                else if (target == GL_TEXTURE_3D)
                    g_glCompressedTexImage3D(face, i, compressed, l.width, l.height, l.depth, 0, bytes,
                                             l.data);
                else
                    g_glCompressedTexImage2D(face, i, compressed, l.width, l.height, 0, bytes, l.data);
            }
            else if (target == GL_TEXTURE_1D)
                glTexImage1D(face, i, internalFormat, l.width, 0, f.format, f.type, l.data);
            else if (target == GL_TEXTURE_3D)
                g_glTexImage3D(face, i, internalFormat, l.width, l.height, l.depth, 0, f.format, f.type,
                               l.data);
            else
                glTexImage2D(face, i, internalFormat, l.width, l.height, 0, f.format, f.type, l.data);
        }
    }
    // For compressed textures, m_format holds the compressed format enum rather than a pixel
    // layout.
    m_format = compressed ? compressed : f.format;
    m_type = f.type;
    return true;
}

bool GLTexture::CreateCopyTarget(GLuint name, int width, int height, uint32_t flags, int depth)
{
    ForgetInk();
    // The texture name is set before Create, which binds and allocates that texture.
    GLRenderCopyTexture* rt = new GLRenderCopyTexture;
    rt->m_texture = name;
    m_name = name;
    // On failure the render target is deleted and m_renderTexture keeps its previous value.
    if (!rt->Create(width, height, flags, depth, 0))
    {
        delete rt;
        return false;
    }
    m_renderTexture = rt;
    m_target = rt->m_target;
    m_format = (flags & NQ_TEX_ALPHA) ? GL_RGBA : GL_RGB;
    m_size = rt->m_size;
    return true;
}

bool GLTexture::CreateFBOTarget(GLuint name, int width, int height, uint32_t flags, int depth,
                                int extra)
{
    ForgetInk();
    GLFramebufferObject* rt = new GLFramebufferObject;
    // Same order as the copy target: the name first, so Create can attach and allocate it.
    rt->m_texture = name;
    m_name = name;
    if (!rt->Create(width, height, flags, depth, extra))
    {
        delete rt;
        return false;
    }
    m_renderTexture = rt;
    m_target = rt->m_target;
    m_format = (flags & NQ_TEX_ALPHA) ? GL_RGBA : GL_RGB;
    m_size = rt->m_size;
    return true;
}

// ---- [SECTION] copy-to-texture targets ----------------------------------------------

bool GLRenderCopyTexture::Create(int width, int height, uint32_t flags, int depth, int extra)
{
    m_width = width;
    m_height = height;
    m_flags = flags;
    m_target = nqTextureTarget(flags);
    // The internal format is the channel count 3 or 4, which is also the byte count used for
    // m_size.
    int channels = (flags & NQ_TEX_ALPHA) ? 4 : 3;
    GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
    // 512x256 with alpha gives 524288 bytes, counting one face or slice only.
    m_size = width * channels * height;
    if (m_target == GL_TEXTURE_3D && !g_glTexImage3D)
        return false;
    glBindTexture(m_target, m_texture);
    glTexParameteri(m_target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(m_target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Clamped edges and nearest filtering, with only level 0 allocated.
    glTexParameteri(m_target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(m_target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    switch (m_target)
    {
    case GL_TEXTURE_1D:
        // Null pixels only allocate the level, without contents.
        glTexImage1D(m_target, 0, channels, width, 0, format, GL_UNSIGNED_BYTE, nullptr);
        break;
    case GL_TEXTURE_3D:
        g_glTexImage3D(m_target, 0, channels, width, height, depth, 0, format, GL_UNSIGNED_BYTE, nullptr);
        break;
    case GL_TEXTURE_CUBE_MAP:
        for (int f = 0; f < 6; f++)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, channels, width, height, 0, format,
                         GL_UNSIGNED_BYTE, nullptr);
        break;
    default:
        glTexImage2D(m_target, 0, channels, width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
        break;
    }
    return true;
}

void GLRenderCopyTexture::Bind(int face, int slot)
{
    // Drawing goes to the current framebuffer. Bind only sizes the viewport to the target, and
    // face and slot are not used.
    glViewport(0, 0, m_width, m_height);
}

void GLRenderCopyTexture::Unbind(int face)
{
    // Copies the drawn area from the lower-left corner of the read buffer into level 0. face picks
    // the cube face or the volume slice.
    glBindTexture(m_target, m_texture);
    switch (m_target)
    {
    case GL_TEXTURE_1D:
        glCopyTexSubImage1D(m_target, 0, 0, 0, 0, m_width);
        break;
    case GL_TEXTURE_3D:
        // With no 3D copy entry point, a volume target keeps its previous contents.
        if (g_glCopyTexSubImage3D) g_glCopyTexSubImage3D(m_target, 0, 0, 0, face, 0, 0, m_width, m_height);
        break;
    case GL_TEXTURE_CUBE_MAP:
        glCopyTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, 0, 0, 0, 0, m_width, m_height);
        break;
    default:
        glCopyTexSubImage2D(m_target, 0, 0, 0, 0, 0, m_width, m_height);
        break;
    }
}

// ---- [SECTION] framebuffer-object targets ---------------------------------------------

bool GLFramebufferObject::Create(int width, int height, uint32_t flags, int depth, int extra)
{
    if (!(g_glCaps & NQ_GLCAP_FBO))
    {
        nqLog(NQ_LOG_ERROR, "GLFramebufferObject: no framebuffer object support");
        return false;
    }
    m_width = width;
    m_height = height;
    m_flags = flags;
    m_target = nqTextureTarget(flags);
    if (m_target == GL_TEXTURE_3D && !g_glTexImage3D) return false;
    // The framebuffer stays bound while the texture is set up and the depth buffer attached, and
    // is unbound before returning.
    g_glGenFramebuffersEXT(1, &m_framebuffer);
    g_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    glBindTexture(m_target, m_texture);
    glTexParameteri(m_target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(m_target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(m_target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(m_target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    bool alpha = (flags & NQ_TEX_ALPHA) != 0;
    // Sized 8-bit formats here, unlike the copy target's channel counts.
    GLint internalFormat = alpha ? GL_RGBA8 : GL_RGB8;
    GLenum format = alpha ? GL_RGBA : GL_RGB;
    m_size = width * height * (alpha ? 4 : 3);
    switch (m_target)
    {
    case GL_TEXTURE_2D:
        glTexImage2D(m_target, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
        break;
    case GL_TEXTURE_3D:
        g_glTexImage3D(m_target, 0, internalFormat, width, height, depth, 0, format, GL_UNSIGNED_BYTE,
                       nullptr);
        break;
    case GL_TEXTURE_CUBE_MAP:
        for (int f = 0; f < 6; f++)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, internalFormat, width, height, 0, format,
                         GL_UNSIGNED_BYTE, nullptr);
        break;
    // A 1D or any other target gets no image. The bound framebuffer's draw and read buffers are
    // turned off instead.
    default:
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        break;
    }
    if (flags & NQ_TEX_DEPTH)
    {
        g_glGenRenderbuffersEXT(1, &m_depthBuffer);
        g_glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_depthBuffer);
        // The depth renderbuffer has the colour target's width and height, and it stays attached
        // to this framebuffer for every later Bind.
        g_glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT16, width, height);
        g_glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                       m_depthBuffer);
        g_glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    }
    g_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return true;
}

void GLFramebufferObject::Attach(int face, int slot)
{
    // slot picks the colour attachment, and face is the volume slice or cube face. A 1D target
    // attaches nothing.
    GLenum attachment = GL_COLOR_ATTACHMENT0_EXT + slot;
    if (m_target == GL_TEXTURE_3D)
        g_glFramebufferTexture3DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_3D, m_texture, 0, face);
    else if (m_target == GL_TEXTURE_CUBE_MAP)
        g_glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face,
                                    m_texture, 0);
    else if (m_target == GL_TEXTURE_2D)
        g_glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, GL_TEXTURE_2D, m_texture, 0);
}

void GLFramebufferObject::Bind(int face, int slot)
{
    // After Release, m_framebuffer is 0, so Bind and Unbind do nothing.
    if (!m_framebuffer) return;
    m_slot = slot;
    g_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    Attach(face, slot);
    glViewport(0, 0, m_width, m_height);
}

void GLFramebufferObject::Unbind(int face)
{
    if (!m_framebuffer) return;
    // Targets drawn together share the framebuffer bound last; take every
    // colour attachment off again so that the next Bind starts clean.
    GLint maxAttachments = 0;
    // Clamped to kMaxSlots, so the loop never goes past the slots the device addresses.
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS_EXT, &maxAttachments);
    if (maxAttachments > kMaxSlots) maxAttachments = kMaxSlots;
    g_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
    // Each attachment is cleared with name 0, which detaches whatever texture is there.
    for (int i = 0; i < maxAttachments; i++)
        g_glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_TEXTURE_2D, 0, 0);
    g_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // Only a 2D target with the mipmap flag rebuilds its chain after drawing, from the freshly
    // drawn level 0.
    if ((m_flags & NQ_TEX_MIPMAP) && m_target == GL_TEXTURE_2D)
    {
        glBindTexture(GL_TEXTURE_2D, m_texture);
        g_glGenerateMipmapEXT(GL_TEXTURE_2D);
    }
}

GLFramebufferObject::~GLFramebufferObject()
{
    Release();
}

void GLFramebufferObject::Release()
{
    // Each delete checks its entry point, and both names go back to 0, so a second Release deletes
    // nothing.
    if (m_depthBuffer && g_glDeleteRenderbuffersEXT) g_glDeleteRenderbuffersEXT(1, &m_depthBuffer);
    if (m_framebuffer && g_glDeleteFramebuffersEXT) g_glDeleteFramebuffersEXT(1, &m_framebuffer);
    m_depthBuffer = 0;
    m_framebuffer = 0;
}
