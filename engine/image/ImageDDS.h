// DDS files for direct texture upload: NQDDS reads the header, keeps the
// compressed blocks (DXT1, DXT3, DXT5) or raw pixels of every surface (one,
// or six cube faces) and every stored mip level, and flips them vertically
// for OpenGL's bottom-up convention. Nothing is decoded here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/List.h"
#include "engine/image/Image.h"

// Type bits of NQDDS::m_type.
enum : int
{
    NQ_DDS_2D = 0x2,
    NQ_DDS_CUBE = 0x4,
    NQ_DDS_VOLUME = 0x8,
    NQ_DDS_COMPRESSED = 0x10,
};

// Format codes shared with the texture upload; 0 means the layout follows
// from the bytes per pixel.
enum : int
{
    NQ_FMT_NONE = 0,
    NQ_FMT_R8G8B8 = 20,
    NQ_FMT_A8R8G8B8 = 21,
    NQ_FMT_X8R8G8B8 = 22,
    NQ_FMT_R5G6B5 = 23,
    NQ_FMT_A1R5G5B5 = 25,
    NQ_FMT_A4R4G4B4 = 26,
};

// FourCC codes as they sit in a little-endian word.
enum : uint32_t
{
    NQ_FOURCC_DXT1 = 0x31545844,
    NQ_FOURCC_DXT3 = 0x33545844,
    NQ_FOURCC_DXT5 = 0x35545844,
};

// One surface level. For block-compressed data m_bpp is 3 (DXT1) or 4 and
// m_size is the byte size of the blocks, not width x height x bpp.
class nqDDSImage : public nqImage
{
  public:
    int m_depth = 1;
    nq::List<nqDDSImage> m_mips;  // the levels below this one, largest first
};

class NQDDS
{
  public:
    int m_type = 0;             // NQ_DDS_* bits
    uint32_t m_pixelFormat = 0; // FourCC when compressed, else 65 RGB+alpha, 64 RGB, 1 8-bit
    int m_format = NQ_FMT_NONE;
    int m_bpp = 0;
    nq::List<nqDDSImage*> m_surfaces;  // owned: one, or six cube faces in file order

    virtual ~NQDDS();
    // Reads a DDS file from memory. False with one red log line on a wrong
    // magic or a file shorter than its header says ("LoadDDS(%s) Wrong File
    // Format!"), an unknown pixel format ("DDS:%s Unknow format!") or a size
    // the engine refuses ("%s:can't read image!"). Replaces earlier contents.
    virtual bool Load(const unsigned char* data, const char* name, size_t size);
    // Reverses the rows of one surface and all its mip levels.
    virtual void FlipSurface(nqDDSImage* surface);
    virtual void FlipAll();
    // Flip the four pixel rows inside count consecutive blocks.
    virtual void FlipDXT1(unsigned char* blocks, int count);
    virtual void FlipDXT3(unsigned char* blocks, int count);
    virtual void FlipDXT5Alpha(unsigned char* block);
    virtual void FlipDXT5(unsigned char* blocks, int count);

    // Opens name through the engine's file-open hook and reads it.
    bool LoadFile(const char* name);
    void Free();

  private:
    void FlipLevel(nqDDSImage& level);
};
