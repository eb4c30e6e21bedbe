// nqTexture: the texture manager. Loads image files as device textures and
// keeps them by name (case-insensitive), packs small images into shared
// atlas textures (ImgPack), and reads pack scripts that name rectangles of
// loaded images so that sub-images are found by name. Everything it made is
// released on the engine's device when the manager is destroyed; names and
// records are never removed one by one. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/List.h"
#include "engine/core/Map.h"
#include "engine/core/Str.h"
#include "engine/image/ImgPack.h"

enum : uint32_t
{
    NQ_TEXMGR_DEFER_UPLOAD = 0x1, // packs changed by PackImage wait for UploadPacks
};

// A named sub-image: the texture and its rectangle in texture coordinates,
// (0, 0) the texture's top-left.
struct defImagePack
{
    int texture;
    float left, top, right, bottom;
};

// An image the program makes instead of reading it from a file: called
// with the name and the texture flags whenever that name is asked for;
// returns the texture (which stays the source's), 0 when it has none.
typedef int (*nqImageSource)(const char* name, uint32_t flags);

class nqTexture
{
  public:
    nqIMap<int> m_images;             // file name -> texture id
    nq::List<int> m_loaded;           // every id LoadImage made
    nqIMap<int> m_subImages;          // sub-image name -> record index
    nq::List<defImagePack> m_records;
    uint32_t m_flags = 0;             // NQ_TEXMGR_*
    int m_maxPackSize = 1024;
    // The largest image side this manager takes, whatever the device would:
    // larger files are refused from their header, before decoding.
    int m_maxSide = kUIImageMaxSide;
    const char* m_use = "UI and effect images"; // named in the refusal's log line
    static const int kUIImageMaxSide = 4096;    // UI and effect images
    static const int kModelImageMaxSide = 8192; // a model's textures
    nq::List<ImgPack*> m_packs;       // owned
    NQSTR m_currentName;              // the name a source was registered under last
    nqIMap<nqImageSource> m_sources;  // name -> source; asked before any file

    nqTexture() = default;
    nqTexture(const nqTexture&) = delete;
    nqTexture& operator=(const nqTexture&) = delete;
    virtual ~nqTexture();

    // A loaded image file as a texture (made once per name); 0 or less
    // when the name is empty or the file cannot be opened or made.
    virtual int LoadImage(const char* name, uint32_t flags);
    // False, with a log line, when the bytes' header tells a side past m_maxSide.
    bool SideAllowed(const char* name, const void* bytes, size_t size) const
    {
        return nqImageSideAllowed((const unsigned char*)bytes, size, name, m_maxSide, m_use);
    }
    // Reads a pack script:
    //   Image <file>                              loads the file (flags 0x8)
    //   SubImage <name> <left> <top> <right> <bottom>
    //                                             names a rectangle of it
    // Other lines are skipped; a line with missing arguments is logged and
    // skipped. False when the script cannot be opened.
    virtual bool LoadPackScript(const char* name);
    // A named sub-image (from a script or packed before), or the image file
    // of that name packed now. rect (when not null) receives left, top,
    // right, bottom in texture coordinates. Returns the texture, 0 on failure.
    virtual int GetPackImage(const char* name, float* rect, uint32_t flags);
    // Packs the image into the first atlas that takes it, or a new one, and
    // records it under the name. 0 (and a log line) for an image larger than
    // the largest atlas or one that cannot be packed.
    virtual int PackImage(const char* name, const nqImage& image, float* rect, uint32_t flags);
    // Uploads every atlas changed since its last upload.
    virtual void UploadPacks();
    // Pixels the program decoded (a model's texture) as a texture kept
    // under the name, made once per name like LoadImage's. 0 for an empty
    // image, without a device, or (with a log line) for one wider or
    // taller than the device takes.
    int AddImage(const char* name, const nqImage& image, uint32_t flags);
    // Image file bytes already in memory (a DDS as well), made once per
    // name; 0 as AddImage. The bytes are checked by the engine's readers
    // first, so a file they refuse makes no texture (they log why).
    int AddImageFile(const char* name, const void* bytes, size_t size, uint32_t flags);
    // Binds a source to a name (a null source unbinds it): LoadImage and
    // GetPackImage then take that name's texture from the source, whole
    // (rectangle 0, 0, 1, 1), rather than from a file.
    virtual void RegisterImageSource(const char* name, nqImageSource source);

  protected:
    // False, with "Image Size WxH exceed N!" logged, when the device
    // cannot take a texture of these sides.
    static bool DeviceTakes(int width, int height);
    void AddRecord(const char* name, int texture, const float* rect);
    // The bound source's texture for the name (rect set to the whole
    // texture); -1 when no source is bound to it.
    int FromSource(const char* name, uint32_t flags, float* rect);
};
