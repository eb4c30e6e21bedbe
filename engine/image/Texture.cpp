// nqTexture: the name cache of loaded textures, atlas packing of small
// images and the pack-script reader. Textures are made on the engine's
// device (g_device); with no device nothing is made and 0 is returned.
#include "engine/image/Texture.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/app/IFace.h"
#include "engine/core/Log.h"
#include "engine/core/File.h"
#include "engine/core/Parse.h"
#include "engine/core/Reader.h"
#include "engine/image/Image.h"
#include "engine/image/ImageDDS.h"
#include "engine/render/RDevBase.h"

// Only ids kept in m_loaded and pack textures with an id above 0 are released. Textures handed out
// by image sources are not released here.
nqTexture::~nqTexture()
{
    nqRDevBase* dev = g_device;
    for (int i = 0; i < m_loaded.Num(); i++)
        if (dev) dev->ReleaseTexture(m_loaded[i]);
    m_loaded.Free();
    m_images.Reset();
    m_subImages.Reset();
    m_records.Free();
    for (int i = 0; i < m_packs.Num(); i++)
        if (dev && m_packs[i]->m_texture > 0) dev->ReleaseTexture(m_packs[i]->m_texture);
    m_packs.DeleteAll();
}

// Lookup order: a bound source, then the name cache, then the file. Failures are not cached, so
// each later call reopens the file and logs again.
int nqTexture::LoadImage(const char* name, uint32_t flags)
{
    if (!name || !*name) return 0;
    int id = FromSource(name, flags, nullptr);
    // A bound source's answer is final, even when it is 0, so no file is tried for that name.
    if (id >= 0) return id;
    id = 0;
    if (m_images.Lookup(name, &id)) return id;
    nqFile* file = nqOpenFile(name, "rb");
    if (file)
    {
        if (g_device &&
            SideAllowed(name, file->m_data, file->m_size > 0 ? (size_t)file->m_size : 0))
            id = g_device->CreateTextureFile(name, file->GetSize(), flags, file->m_data);
        delete file;
        if (id > 0)
        {
            m_images.Set(name, id);
            m_loaded.Add(id);
            return id;
        }
    }
    // "%s 圖片檔載入失敗" (image file failed to load) in code page 950.
    nqLog(NQ_LOG_ERROR, "%s \xB9\xCF\xA4\xF9\xC0\xC9\xB8\xFC\xA4\x4A\xA5\xA2\xB1\xD1", name);
    return id;
}

// A limit of 0 or less (including the no-device case) accepts any size. For example, with 4096, a
// 5000 x 100 image is refused.
bool nqTexture::DeviceTakes(int width, int height)
{
    int most = g_device ? g_device->m_maxTextureSide : 0;
    if (most <= 0 || (width <= most && height <= most)) return true;
    nqLog(NQ_LOG_ERROR, "Image Size %dx%d exceed %d!", width, height, most);
    return false;
}

int nqTexture::AddImage(const char* name, const nqImage& image, uint32_t flags)
{
    if (!name || !*name || !image.m_pixels || !g_device) return 0;
    int id = 0;
    // A cached name returns its existing texture even if these pixels differ.
    if (m_images.Lookup(name, &id)) return id;
    if (!DeviceTakes(image.m_width, image.m_height)) return 0;
    defTextureDesc desc = defTextureDesc::Of(image.m_width, image.m_height, image.m_bpp, image.m_pixels, flags);
    id = g_device->CreateTexture(&desc);
    if (id <= 0) return 0;
    m_images.Set(name, id);
    m_loaded.Add(id);
    return id;
}

int nqTexture::AddImageFile(const char* name, const void* bytes, size_t size, uint32_t flags)
{
    // The size must fit in an int because it is passed on as one to the device.
    if (!name || !*name || !bytes || size == 0 || size > (size_t)INT_MAX || !g_device) return 0;
    int id = 0;
    if (m_images.Lookup(name, &id)) return id;
    // The device makes an id even of bytes it cannot decode: they are read
    // here first, and only what reads is handed on.
    const unsigned char* data = (const unsigned char*)bytes;
    if (!SideAllowed(name, data, size)) return 0;
    int width = 0, height = 0;
    // A leading "DDS" selects the DDS reader; its first surface gives the sides. Any other bytes
    // go to the image loader. Either way the decode serves only the size check.
    if (size >= 3 && memcmp(data, "DDS", 3) == 0)
    {
        NQDDS dds;
        if (!dds.Load(data, name, size) || dds.m_surfaces.Num() == 0) return 0;
        width = dds.m_surfaces[0]->m_width;
        height = dds.m_surfaces[0]->m_height;
    }
    else
    {
        nqImage image;
        if (!image.Load(data, name, size)) return 0;
        width = image.m_width;
        height = image.m_height;
    }
    if (!DeviceTakes(width, height)) return 0;
    id = g_device->CreateTextureFile(name, (int)size, flags, bytes);
    if (id <= 0) return 0;
    m_images.Set(name, id);
    m_loaded.Add(id);
    return id;
}

// A null source is stored too; FromSource treats it as unbound and returns -1.
void nqTexture::RegisterImageSource(const char* name, nqImageSource source)
{
    if (!name || !*name) return;
    m_currentName.Set(name);
    m_sources.Set(name, source);
}

// -1 means no source, and callers fall back to files. 0 means the source had nothing, and callers
// stop there.
int nqTexture::FromSource(const char* name, uint32_t flags, float* rect)
{
    nqImageSource source = nullptr;
    if (!m_sources.Lookup(name, &source) || !source) return -1;
    // The rectangle is set to the whole texture before the source is asked, even if it then yields
    // 0.
    if (rect)
    {
        rect[0] = rect[1] = 0;
        rect[2] = rect[3] = 1;
    }
    int id = source(name, flags);
    return id > 0 ? id : 0;
}

// Each SubImage line refers to the texture of the most recent Image line. Before any Image line,
// or after a failed one, that is 0 or less.
bool nqTexture::LoadPackScript(const char* name)
{
    nqReader reader;
    if (!reader.Open(name)) return false;
    int current = 0;
    while (char* command = reader.NextCommand())
    {
        // Cleared for each command, and again after the loop, so one line's error is neither
        // reported under a later line nor left for the caller.
        nqParseError = false;
        // Image <file>
        if (strcasecmp(command, "Image") == 0)
        {
            char* file = reader.NextWord();
            if (!file)
                nqLog(NQ_LOG_ERROR, "%s Line %d Error!", name, reader.Line());
            else
                current = LoadImage(file, 0x8);
        }
        // SubImage <name> <left> <top> <right> <bottom>
        else if (strcasecmp(command, "SubImage") == 0)
        {
            char* sub = reader.NextWord();
            float r[4];
            bool finite = true;
            // All four coordinates are read even when the name is missing, so the whole line is
            // consumed.
            for (float& v : r)
            {
                v = ParseFloat(reader.NextWord());
                finite &= std::isfinite(v); // a NaN rectangle draws nothing
            }
            if (!sub || nqParseError || !finite)
                nqLog(NQ_LOG_ERROR, "%s Line %d Error!", name, reader.Line());
            else
                AddRecord(sub, current, r);
        }
    }
    nqParseError = false;
    return true;
}

// A repeated name is pointed at the new record; the earlier record stays in m_records unused.
void nqTexture::AddRecord(const char* name, int texture, const float* rect)
{
    defImagePack rec = {texture, rect[0], rect[1], rect[2], rect[3]};
    m_subImages.Set(name, m_records.Add(rec));
}

int nqTexture::GetPackImage(const char* name, float* rect, uint32_t flags)
{
    if (!name || !*name) return 0;
    int index = 0;
    // The index is bounds-checked so that a stale map entry cannot read past m_records.
    if (m_subImages.Lookup(name, &index) && index >= 0 && index < m_records.Num())
    {
        const defImagePack& rec = m_records[index];
        if (rect)
        {
            rect[0] = rec.left;
            rect[1] = rec.top;
            rect[2] = rec.right;
            rect[3] = rec.bottom;
        }
        return rec.texture;
    }
    // Sources come after script records but before files. A packed file is recorded by PackImage,
    // so the next request is answered from the records.
    int fromSource = FromSource(name, flags, rect);
    if (fromSource >= 0) return fromSource;
    nqImage image;
    nqFile* file = nqOpenFile(name, "rb");
    if (!file) return 0; // the lookup has said why
    const unsigned char* data = (const unsigned char*)file->m_data;
    size_t size = file->m_size > 0 ? (size_t)file->m_size : 0;
    // Both the side check and the loader log their own reason on failure.
    bool read = SideAllowed(name, data, size) && image.Load(data, name, size); // else said why
    delete file;
    return read ? PackImage(name, image, rect, flags) : 0;
}

// First fit over the atlases in creation order. Insert refuses a bytes-per-pixel mismatch, so
// images of other depths go on to other atlases or a new one.
int nqTexture::PackImage(const char* name, const nqImage& image, float* rect, uint32_t flags)
{
    nqRDevBase* dev = g_device;
    int px[4];
    ImgPack* pack = nullptr;
    for (int i = 0; i < m_packs.Num() && !pack; i++)
        if (m_packs[i]->Insert(image, px))
        {
            pack = m_packs[i];
            // Unless uploads are deferred, the whole atlas is re-sent at once. With deferral, the
            // change flag is left for UploadPacks.
            if (!(m_flags & NQ_TEXMGR_DEFER_UPLOAD))
            {
                if (dev) dev->UpdateTexture(pack->m_texture, pack->m_pixels, pack->m_bpp, 0, 0);
                pack->m_packFlags &= ~NQ_PACK_CHANGED;
            }
        }
    if (!pack)
    {
        // A new atlas is m_maxPackSize square, so anything larger can never fit.
        if (image.m_width > m_maxPackSize || image.m_height > m_maxPackSize)
        {
            nqLog(NQ_LOG_ERROR, "Image Size %dx%d exceed %d!", image.m_width, image.m_height, m_maxPackSize);
            return 0;
        }
        pack = new ImgPack;
        // An empty image fits nowhere, not even in a fresh atlas.
        if (!pack->Reset(m_maxPackSize, m_maxPackSize, image.m_bpp) || !pack->Insert(image, px))
        {
            nqLog(NQ_LOG_ERROR, "%s: image cannot be packed", name ? name : "");
            delete pack;
            return 0;
        }
        defTextureDesc desc;
        desc.width = pack->m_width;
        desc.height = pack->m_height;
        desc.bytesPerPixel = pack->m_bpp;
        desc.pixels = pack->m_pixels;
        desc.flags = flags;
        // The device format is chosen from the bytes per pixel: 3 gives 20, 2 gives 26, anything
        // else 21.
        desc.format = pack->m_bpp == 3 ? 20 : pack->m_bpp == 2 ? 26 : 21;
        desc.filter = NQ_TEXF_POINT;
        // Without a device the atlas keeps texture 0, and the record made below names texture 0.
        pack->m_texture = dev ? dev->CreateTexture(&desc) : 0;
        pack->m_packFlags &= ~NQ_PACK_CHANGED;
        m_packs.Add(pack);
    }
    // Pixel edges become fractions of the atlas. For example, (0, 0, 64, 32) in a 1024 atlas gives
    // 0, 0, 0.0625, 0.03125.
    float r[4] = {(float)px[0] / pack->m_width, (float)px[1] / pack->m_height, (float)px[2] / pack->m_width,
                  (float)px[3] / pack->m_height};
    if (rect) memcpy(rect, r, sizeof(r));
    // Unnamed images are packed but cannot be found again by name.
    if (name && *name) AddRecord(name, pack->m_texture, r);
    return pack->m_texture;
}

// Only atlases whose change flag is set are re-sent, each as a whole, and the flag is cleared even
// without a device.
void nqTexture::UploadPacks()
{
    for (int i = 0; i < m_packs.Num(); i++)
    {
        ImgPack* pack = m_packs[i];
        if (!(pack->m_packFlags & NQ_PACK_CHANGED)) continue;
        if (g_device) g_device->UpdateTexture(pack->m_texture, pack->m_pixels, pack->m_bpp, 0, 0);
        pack->m_packFlags &= ~NQ_PACK_CHANGED;
    }
}
