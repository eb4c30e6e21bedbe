// ImgPack: an atlas image that small images are packed into. Free space is
// kept as a list of rectangular leaves (node 0 is the whole atlas); an image
// goes into the leaf it fits most tightly, the leaf is split guillotine-
// style into the placed part and up to two free parts, and a free part that
// shares a whole edge with another free leaf is merged into it. Images keep
// `m_spacing` pixels apart, except against the atlas's right and bottom
// edges. Nodes are never removed: packs only grow.
#pragma once

#include <cstdint>

#include "engine/core/List.h"
#include "engine/image/Image.h"

enum : uint32_t
{
    NQ_PACK_CHANGED = 0x1, // pixels changed since the last upload
};

// One rectangle of the atlas. A free leaf has both child words 0; a leaf
// used whole has both -1; a split node holds the indices of its free parts
// (-1 for a part that does not exist).
struct defPackNode
{
    int freeWidth;
    int freeHeight;
    int left;
    int top;
    int right;
    int bottom;
    int reserved;
    int child[2];
};

class ImgPack : public nqImage
{
  public:
    int m_spacing = 1;
    int m_texture = 0;        // the atlas's device texture
    uint32_t m_packFlags = 0; // NQ_PACK_*
    nq::List<defPackNode> m_nodes;

    ImgPack() = default;
    ~ImgPack() override = default;

    // An empty atlas of width x height x bpp (pixels zeroed) with one free
    // leaf. False when the image cannot be made.
    bool Reset(int width, int height, int bpp);
    // Places the image; rect (when not null) receives left, top, right,
    // bottom in pixels. False when it does not fit, is empty or has another
    // number of bytes per pixel than the atlas.
    bool Insert(const nqImage& image, int* rect);

    // The free leaf that fits width x height most tightly (-1: none), with
    // the room it needs including spacing.
    int FindNode(int width, int height, int* needWidth, int* needHeight);
    // Cuts the placed needWidth x needHeight off the node's top-left.
    void Split(int node, int needWidth, int needHeight);
    // Lets the first free leaf sharing a whole edge with `part` absorb it.
    void Merge(int part);
    // Copies the image to (x, y), cut to the atlas.
    void Blit(const nqImage& image, int x, int y);

  private:
    static bool IsFreeLeaf(const defPackNode& n) { return n.child[0] == 0 && n.child[1] == 0; }
    int AddLeaf(int left, int top, int width, int height);
};
