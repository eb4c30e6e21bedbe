// The viewer's software pipeline drawn filled and lit: in shaded mode (key
// M, the "Shaded" button, --shaded) software mode rasterises the model
// itself (gRaster) with the light of the hardware path's shaded effect,
// and the picture goes to the screen as one textured quad, uploaded once a
// frame through the device's texture path.
#include "app/viewer/Viewer.h"

#include <GL/gl.h>
#include <algorithm>

#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/material/Effect.h"
#include "engine/material/Shader.h"
#include "engine/render/RDevBase.h"

namespace
{
// The value of an effect parameter, or `fallback` when it has none.
const float* EffectValues(nqEffect* effect, const char* name, int count, const float* fallback)
{
    defEffectParam* p = effect ? effect->FindParam(name) : nullptr;
    return p && p->m_values.Num() >= count ? &p->m_values[0] : fallback;
}
} // namespace

// The shaded effect's light this frame: its pass time, its turn rate and
// its ambient colour, as the hardware path hands them to the program.
gRasterLight gMain::ModelLight()
{
    static const float kTurn = 0.5f, kAmbient[4] = {0.22f, 0.22f, 0.26f, 1.0f};
    nqShaderPass* pass =
        m_modelShader && m_modelShader->m_passes.Num() > 0 ? m_modelShader->m_passes[0] : nullptr;
    nqEffect* effect = pass ? pass->m_effect : nullptr;
    return gRasterLight::Turning(pass ? pass->m_time : 0.0f,
                                 *EffectValues(effect, "turn", 1, &kTurn),
                                 EffectValues(effect, "ambient", 3, kAmbient));
}

int gMain::DrawRaster(const gPipelineInput& in)
{
    if (!m_raster)
    {
        // Set-up, binning and tiles on every processor.
        m_raster.reset(new gRaster());
        m_raster->SetThreads(0);
    }
    // Full detail samples the model's textures; a coarser level's records
    // carry the texels at their corners.
    gRasterTexturing texturing;
    if (m_model && LODRecords() == m_model->m_first && !m_model->m_runs.empty())
    {
        for (const gTextureRun& run : m_model->m_runs)
            texturing.runs.push_back({RasterTexture(run.texture), run.triangles});
        texturing.corners = m_model->m_texCorners.data();
        texturing.cornerCount = m_model->m_texCorners.size();
    }
    int drawn = m_raster->Draw(LODRecords(), in, ModelLight(),
                               texturing.runs.empty() ? nullptr : &texturing);
    const gRasterRect box = m_raster->DrawnBox();
    ShowPicture(PICTURE_SOFTWARE, m_raster->Colour(), m_raster->Width(), m_raster->Height(),
                m_raster->Stride(), &box);
    return drawn;
}

// The picture as a quad over the whole window: one texel a pixel (point
// sampled; the texture is `stride` wide and the quad shows `width` of it),
// blended by its alpha so that the grid shows where nothing was drawn.
void gMain::ShowPicture(int slot, const uint32_t* pixels, int width, int height, int stride,
                        const gRasterRect* drawn)
{
    if (width <= 0 || height <= 0) return;
    int& texture = m_pictureTexture[slot];
    int* size = m_pictureSize[slot];
    if (!texture || size[0] != stride || size[1] != height)
    {
        g_device->ReleaseTexture(texture);
        defTextureDesc desc;
        desc.width = stride;
        desc.height = height;
        desc.bytesPerPixel = 4;
        desc.pixels = pixels;
        desc.filter = NQ_TEXF_POINT;
        texture = g_device->CreateTexture(&desc);
        size[0] = stride;
        size[1] = height;
        if (!texture)
            nqLog(NQ_LOG_ERROR, "No texture for the software picture (%d x %d)", stride, height);
    }
    else
        g_device->UpdateTexture(texture, pixels, 4, 0, 0);
    if (!texture) return;
    g_device->SetTexture(texture, 0);
    g_device->SetColor(0xFFFFFFFF);
    // Only the part something was drawn in: the rest is clear, and the
    // device's blending of it would cost as much as the picture.
    gRasterRect r = drawn ? *drawn : gRasterRect{0, 0, width, height};
    r.x0 = std::max(r.x0, 0), r.y0 = std::max(r.y0, 0);
    r.x1 = std::min(r.x1, width), r.y1 = std::min(r.y1, height);
    if (r.x0 < r.x1 && r.y0 < r.y1)
    {
        g_device->SetQuadUVRect((float)r.x0 / (float)stride, (float)r.y0 / (float)height,
                                (float)r.x1 / (float)stride, (float)r.y1 / (float)height, 0);
        // The 2D projection maps 0 .. width - 1 onto the whole window.
        const float sx = (float)(width - 1) / (float)width, sy = (float)(height - 1) / (float)height;
        g_device->DrawRect(r.x0 * sx, r.y0 * sy, r.x1 * sx, r.y1 * sy);
    }
    g_device->ResetQuadUV(0);
    g_device->SetTexture(0, 0);
}

const gRasterTexture* gMain::RasterTexture(int texture)
{
    if (!m_model || texture <= 0 || !g_device) return nullptr;
    if (m_textureCopiesOf != m_model->m_first)
    {
        m_textureCopies.clear();
        m_textureCopiesOf = m_model->m_first;
    }
    std::unique_ptr<gRasterTexture>& copy = m_textureCopies[texture];
    if (copy) return copy->Empty() ? nullptr : copy.get();
    copy.reset(new gRasterTexture());
    // Read straight from OpenGL, as the compare view reads the frame: the
    // texels, levels, filters and wrap modes the device samples.
    g_device->SetTexture(texture, 0);
    GLint minFilter = 0, magFilter = 0, wrap[2] = {0, 0};
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap[0]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap[1]);
    gRasterTexture& t = *copy;
    t.magnify = magFilter == GL_NEAREST ? gRasterTexture::NEAREST : gRasterTexture::LINEAR;
    t.minify = minFilter == GL_NEAREST || minFilter == GL_NEAREST_MIPMAP_NEAREST ||
                       minFilter == GL_NEAREST_MIPMAP_LINEAR
                   ? gRasterTexture::NEAREST
                   : gRasterTexture::LINEAR;
    t.mipmapped = minFilter != GL_NEAREST && minFilter != GL_LINEAR;
    t.between = minFilter == GL_NEAREST_MIPMAP_NEAREST || minFilter == GL_LINEAR_MIPMAP_NEAREST
                    ? gRasterTexture::NEAREST
                    : gRasterTexture::LINEAR;
    gRasterTexture::Wrap* wraps[2] = {&t.wrapU, &t.wrapV};
    for (int a = 0; a < 2; a++)
        *wraps[a] = wrap[a] == GL_REPEAT               ? gRasterTexture::REPEAT
                    : wrap[a] == 0x8370 /* mirrored */ ? gRasterTexture::MIRROR
                                                       : gRasterTexture::CLAMP;
    GLint maxLevel = 1000;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int level = 0; level <= (t.mipmapped ? maxLevel : 0); level++)
    {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        if (w <= 0 || h <= 0) break;
        gRasterTexture::Level l;
        l.width = w;
        l.height = h;
        l.texels.resize((size_t)w * h);
        glGetTexImage(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_BYTE, l.texels.data());
        t.levels.push_back(std::move(l));
        if (w == 1 && h == 1) break;
    }
    g_device->SetTexture(0, 0);
    if (t.Empty())
        nqLog(NQ_LOG_ERROR, "The model's texture %d cannot be read for software mode", texture);
    return t.Empty() ? nullptr : &t;
}

void gMain::ReleasePicture()
{
    for (int& texture : m_pictureTexture)
    {
        if (texture && g_device) g_device->ReleaseTexture(texture);
        texture = 0;
    }
    m_raster.reset();
    m_textureCopies.clear();
    m_textureCopiesOf = nullptr;
}
