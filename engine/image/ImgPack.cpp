// ImgPack: placing images in an atlas (find the tightest free leaf, split
// it, merge the free parts with their neighbours, copy the pixels).
#include "engine/image/ImgPack.h"

#include <cstring>

bool ImgPack::Reset(int width, int height, int bpp)
{
    // Empties the node list first, so the leaf added below becomes node 0 and is the only free
    // area, covering the whole atlas.
    m_nodes.m_count = 0;
    if (!Create(width, height, bpp)) return false;
    if (m_pixels) memset(m_pixels, 0, (size_t)m_size);
    AddLeaf(0, 0, width, height);
    m_packFlags = 0;
    return true;
}

int ImgPack::AddLeaf(int left, int top, int width, int height)
{
    defPackNode n;
    n.freeWidth = width;
    n.freeHeight = height;
    n.left = left;
    n.top = top;
    n.right = left + width;
    n.bottom = top + height;
    n.reserved = 0;
    n.child[0] = n.child[1] = 0;
    return m_nodes.Add(n);
}

// Picks the free leaf whose smaller leftover side is least after adding m_spacing, and writes that
// padded size to needWidth and needHeight. Example: a 100x40 leaf, a 30x30 image and spacing 2
// (not at the edge) need 32x32, leaving 68 and 8, so the score is 8. The strict < keeps the
// earlier index on ties, and -1 means nothing fits.
int ImgPack::FindNode(int width, int height, int* needWidth, int* needHeight)
{
    int best = -1;
    // Starts at the larger atlas side, which a fitting leaf's score stays below while the padded
    // size is positive.
    int bound = m_width > m_height ? m_width : m_height;
    for (int i = 0; i < m_nodes.Num(); i++)
    {
        const defPackNode& n = m_nodes[i];
        if (!IsFreeLeaf(n)) continue;
        // No gap is needed against the atlas's own edge when the image
        // fills the leaf up to it.
        int w = width, h = height;
        if (!(n.left + n.freeWidth == m_width && n.freeWidth == width)) w += m_spacing;
        if (!(n.top + n.freeHeight == m_height && n.freeHeight == height)) h += m_spacing;
        if (n.freeWidth < w || n.freeHeight < h) continue;
        int dw = n.freeWidth - w, dh = n.freeHeight - h;
        int score = dw < dh ? dw : dh;
        if (score < bound)
        {
            bound = score;
            best = i;
            *needWidth = w;
            *needHeight = h;
        }
    }
    return best;
}

// Shrinks the leaf to the used rectangle, then adds leaves for what is left beside and below it.
// With the 100x40 leaf and 32x32 need, rw=68 is not below rh=8, so a 32x8 leaf goes below and a
// 68x40 leaf fills the full height to the right.
void ImgPack::Split(int node, int needWidth, int needHeight)
{
    defPackNode& n = m_nodes[node];
    n.right = n.left + needWidth;
    n.bottom = n.top + needHeight;
    if (needWidth == n.freeWidth && needHeight == n.freeHeight)
    {
        // A leaf filled exactly gets no children; -1 in both marks it used.
        n.child[0] = n.child[1] = -1;
        return;
    }
    int rw = n.freeWidth - needWidth, rh = n.freeHeight - needHeight;
    int left = n.left, top = n.top, fw = n.freeWidth, fh = n.freeHeight;
    int parts[2] = {-1, -1};
    int made = 0;
    // The cut runs along the longer leftover, so the larger free part stays
    // whole.
    if (rw < rh)
    {
        if (rw > 0) parts[made++] = AddLeaf(left + needWidth, top, rw, needHeight);
        if (rh > 0) parts[made++] = AddLeaf(left, top + needHeight, fw, rh);
    }
    else
    {
        if (rh > 0) parts[made++] = AddLeaf(left, top + needHeight, needWidth, rh);
        if (rw > 0) parts[made++] = AddLeaf(left + needWidth, top, rw, fh);
    }
    // AddLeaf may have moved the array: index again.
    m_nodes[node].child[0] = parts[0];
    m_nodes[node].child[1] = parts[1];
    for (int i = 0; i < made; i++)
        Merge(parts[i]);
}

// Joins a new free part into the first free leaf that shares a whole edge with it; that leaf grows
// to their bounding box and the part is marked -1, the same marking as a fully used leaf. Only one
// join happens per call.
void ImgPack::Merge(int part)
{
    defPackNode& p = m_nodes[part];
    if (!IsFreeLeaf(p)) return;
    for (int i = 0; i < m_nodes.Num(); i++)
    {
        if (i == part) continue;
        defPackNode& o = m_nodes[i];
        if (!IsFreeLeaf(o)) continue;
        bool sideBySide = o.top == p.top && o.bottom == p.bottom && (o.left == p.right || o.right == p.left);
        bool stacked = o.left == p.left && o.right == p.right && (o.top == p.bottom || o.bottom == p.top);
        if (!sideBySide && !stacked) continue;
        if (p.left < o.left) o.left = p.left;
        if (p.top < o.top) o.top = p.top;
        if (p.right > o.right) o.right = p.right;
        if (p.bottom > o.bottom) o.bottom = p.bottom;
        o.freeWidth = o.right - o.left;
        o.freeHeight = o.bottom - o.top;
        p.child[0] = p.child[1] = -1;
        return;
    }
}

// Copies the image at (x, y) row by row and cuts rows and columns that would pass the right or
// bottom edge. A negative position or a bpp mismatch copies nothing.
void ImgPack::Blit(const nqImage& image, int x, int y)
{
    if (!m_pixels || !image.m_pixels || image.m_bpp != m_bpp || x < 0 || y < 0) return;
    int w = image.m_width;
    if (x + w > m_width) w = m_width - x;
    int rows = image.m_height;
    if (y + rows > m_height) rows = m_height - y;
    if (w <= 0 || rows <= 0) return;
    for (int r = 0; r < rows; r++)
        memcpy(m_pixels + ((size_t)(y + r) * m_width + x) * m_bpp,
               image.m_pixels + (size_t)r * image.m_width * image.m_bpp, (size_t)w * m_bpp);
}

// On success rect holds left, top, right, bottom of the image alone, without the spacing gap, and
// NQ_PACK_CHANGED is set in m_packFlags.
bool ImgPack::Insert(const nqImage& image, int* rect)
{
    if (image.m_width <= 0 || image.m_height <= 0 || !image.m_pixels) return false;
    if (image.m_width > m_width || image.m_height > m_height || image.m_bpp != m_bpp) return false;
    int needW = 0, needH = 0;
    int node = FindNode(image.m_width, image.m_height, &needW, &needH);
    if (node < 0) return false;
    // The corner is read before Split, because Split can add nodes and move the array.
    int x = m_nodes[node].left, y = m_nodes[node].top;
    Split(node, needW, needH);
    Blit(image, x, y);
    if (rect)
    {
        rect[0] = x;
        rect[1] = y;
        rect[2] = x + image.m_width;
        rect[3] = y + image.m_height;
    }
    m_packFlags |= NQ_PACK_CHANGED;
    return true;
}
