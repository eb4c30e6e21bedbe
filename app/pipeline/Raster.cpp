// Software rasteriser: chunked set-up and binning on every thread, then
// tiles filled on every thread. See Raster.h.
#include "app/pipeline/Raster.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "app/pipeline/RasterKernel.h"

// The AVX2 fill (RasterAVX2.cpp, built for that instruction set): called
// only when the processor has it.
void gFillTrianglesAVX2(const gRasterTri* const* tris, int count, int tx0, int ty0, int tx1,
                        int ty1, uint32_t* colour, float* depth, int stride,
                        const gRasterLight& light);

namespace
{
bool HaveAVX2()
{
    // A function-local static is initialised once, on the first call, and that initialisation is
    // thread-safe.
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// The first pixel whose centre lies at or after v, kept inside [lo, hi].
int PixelAfter(float v, int lo, int hi)
{
    // Pixel i has its centre at i + 0.5. For v = 10.5, ceil(10.0) = 10, whose centre is exactly
    // 10.5; for v = 10.6, ceil(10.1) = 11.
    float c = std::ceil(v - 0.5f);
    if (!(c >= (float)lo)) return lo; // NaN too
    return c > (float)hi ? hi : (int)c;
}
} // namespace

int gRaster::Lanes() const
{
    // Eight lanes need both a request of at least 8 and a processor with AVX2; any other case
    // gives 4.
    return m_lanes >= 8 && HaveAVX2() ? 8 : 4;
}

gRaster::Chunk* gRaster::NextChunk(const defTriangle*& first, int& count, int& index)
{
    // The cursor moves on only under the lock, so chunks are numbered in the order they cover the
    // chain. Fill relies on that order for model order.
    std::lock_guard<std::mutex> hold(m_walk);
    if (!m_cursor) return nullptr;
    first = m_cursor;
    index = m_cursorIndex;
    count = 0;
    const defTriangle* t = m_cursor;
    while (t && count < kChunk)
    {
        t = t->next;
        count++;
    }
    m_cursor = t;
    m_cursorIndex += count;
    // Chunks are held by unique_ptr, so growing the vector here does not move the Chunk objects
    // other threads are filling. Held chunks are reused from frame to frame.
    if (m_used == (int)m_chunks.size()) m_chunks.emplace_back(new Chunk());
    return m_chunks[m_used++].get();
}

// Set-up: chunks of the model in model order, each culled, clipped, set up
// and binned by whichever thread took it.
void gRaster::SetUp(int)
{
    const defTriangle* t = nullptr;
    int count = 0, index = 0;
    while (Chunk* chunk = NextChunk(t, count, index))
    {
        chunk->tris.clear();
        chunk->drawn = 0;
        for (int n = 0; n < count; n++, t = t->next)
        {
            // This leaves room for as many pieces as one model triangle may be set up into.
            gRasterTri pieces[kRasterMaxPolygon - 2];
            gRasterTriTexture texture;
            const bool textured = TextureOf(index + n, texture);
            int made = gSetupModelTriangle(*t, *m_in, m_view, m_width, m_height, m_rect, pieces,
                                           textured ? &texture : nullptr);
            chunk->tris.insert(chunk->tris.end(), pieces, pieces + made);
            // Counts source triangles that gave at least one piece, not the pieces themselves.
            chunk->drawn += made > 0;
        }
        Bin(*chunk);
    }
}

bool gRaster::TextureOf(int index, gRasterTriTexture& out) const
{
    if (!m_texturing || !m_texturing->corners) return false;
    // Take runs {A, 4}, {none, 3}, {B, 5} and index 9. The third run has start 7 and textured 4,
    // so corner = 3 * (4 + 9 - 7) = 18, the sixth textured triangle's corners.
    int start = 0, textured = 0; // triangles before the run, textured ones among them
    for (const gRasterRun& run : m_texturing->runs)
    {
        if (index < start + run.triangles)
        {
            const size_t corner = 3 * (size_t)(textured + index - start);
            // A triangle in an untextured run, or one whose three corners pass cornerCount, is
            // drawn with its colours alone.
            if (!run.texture || corner + 3 > m_texturing->cornerCount) return false;
            out.texture = run.texture;
            out.corners = m_texturing->corners + corner;
            return true;
        }
        start += run.triangles;
        textured += run.texture ? run.triangles : 0;
    }
    return false;
}

// A counting sort of the chunk's triangles by the tiles their boxes touch.
void gRaster::Bin(Chunk& chunk)
{
    const int tiles = m_tilesX * m_tilesY;
    chunk.start.assign(tiles + 1, 0);
    gRasterRect& box = chunk.box;
    // The box starts inverted, so a chunk with no triangles keeps x1 <= x0 and adds nothing to the
    // union in Draw.
    box = {m_width, m_height, 0, 0};
    for (const gRasterTri& t : chunk.tris)
    {
        box.x0 = std::min(box.x0, t.x0), box.y0 = std::min(box.y0, t.y0);
        // Triangle bounds are inclusive and the box is exclusive, hence the + 1.
        box.x1 = std::max(box.x1, t.x1 + 1), box.y1 = std::max(box.y1, t.y1 + 1);
    }
    // Each count goes into slot tile + 1, so that after the prefix sum start[tile] is the tile's
    // first item. Counts 2 and 3 for tiles 0 and 1 give {0, 2, 5}.
    for (const gRasterTri& t : chunk.tris)
        for (int ty = t.y0 / kTile; ty <= t.y1 / kTile; ty++)
            for (int tx = t.x0 / kTile; tx <= t.x1 / kTile; tx++)
                chunk.start[ty * m_tilesX + tx + 1]++;
    for (int i = 0; i < tiles; i++)
        chunk.start[i + 1] += chunk.start[i];
    chunk.items.resize(chunk.start[tiles]);
    std::vector<uint32_t>& next = chunk.start; // moved on while filling, then restored
    // Triangles are placed in index order, so within each tile the items stay in model order.
    for (uint32_t n = 0; n < chunk.tris.size(); n++)
    {
        const gRasterTri& t = chunk.tris[n];
        for (int ty = t.y0 / kTile; ty <= t.y1 / kTile; ty++)
            for (int tx = t.x0 / kTile; tx <= t.x1 / kTile; tx++)
                chunk.items[next[ty * m_tilesX + tx]++] = n;
    }
    // Filling moved each next[i] to the old start[i + 1]. Shifting right by one and zeroing slot 0
    // gives back the starts Fill reads.
    for (int i = tiles; i > 0; i--)
        next[i] = next[i - 1];
    next[0] = 0;
}

// One tile: cleared, then every chunk's triangles for it in model order.
void gRaster::Fill(int tile)
{
    const int tx0 = (tile % m_tilesX) * kTile, ty0 = (tile / m_tilesX) * kTile;
    // The tile is clamped to the stride, not the width, so padding columns are cleared like any
    // others.
    const int tx1 = std::min(tx0 + kTile, m_stride), ty1 = std::min(ty0 + kTile, m_height);
    for (int y = ty0; y < ty1; y++)
    {
        // Each tile clears only its own pixels, so threads filling different tiles never write the
        // same memory.
        std::fill_n(m_colour.data() + (size_t)y * m_stride + tx0, tx1 - tx0, 0u);
        std::fill_n(m_depth.data() + (size_t)y * m_stride + tx0, tx1 - tx0, 1.0f);
    }
    const bool wide = Lanes() == 8;
    // The wide path gathers up to 256 triangle pointers and fills them in order, flushing when
    // full and once more at the end.
    const gRasterTri* batch[256];
    int batched = 0;
    // Chunks in index order and items in bin order keep model order, so depth ties resolve the
    // same way on any number of threads.
    for (int c = 0; c < m_used; c++)
    {
        const Chunk& chunk = *m_chunks[c];
        for (uint32_t k = chunk.start[tile]; k < chunk.start[tile + 1]; k++)
        {
            const gRasterTri& t = chunk.tris[chunk.items[k]];
            if (!wide)
            {
                rk::FillTriangle<rk::LanesSSE2>(t, tx0, ty0, tx1, ty1, m_colour.data(),
                                                m_depth.data(), m_stride, m_light);
                continue;
            }
            batch[batched++] = &t;
            if (batched == 256)
            {
                gFillTrianglesAVX2(batch, batched, tx0, ty0, tx1, ty1, m_colour.data(),
                                   m_depth.data(), m_stride, m_light);
                batched = 0;
            }
        }
    }
    if (batched)
        gFillTrianglesAVX2(batch, batched, tx0, ty0, tx1, ty1, m_colour.data(), m_depth.data(),
                           m_stride, m_light);
}

int gRaster::Draw(const defTriangle* first, const gPipelineInput& in, const gRasterLight& light,
                  const gRasterTexturing* texturing)
{
    // Rounds the window size up, clamped to [0, kRasterMaxSide]: 800.3 gives ceil(800.3) = 801.
    m_width = PixelAfter(in.width + 0.5f, 0, kRasterMaxSide);
    m_height = PixelAfter(in.height + 0.5f, 0, kRasterMaxSide);
    m_stride =
        (m_width + kTile - 1) / kTile * kTile; // whole tiles: SIMD steps never leave their tile
    m_tilesX = m_stride / kTile;
    m_tilesY = (m_height + kTile - 1) / kTile;
    m_colour.resize((size_t)m_stride * m_height);
    m_depth.resize((size_t)m_stride * m_height);
    m_rect = {0, 0, m_width, m_height};
    if (in.clipLines)
    {
        // Pixels whose centres lie inside the rectangle.
        m_rect.x0 = PixelAfter(in.clip.left, 0, m_width);
        m_rect.y0 = PixelAfter(in.clip.top, 0, m_height);
        // The right and bottom edges give the first pixel left out, so the rectangle holds pixels
        // whose centres lie in [left, right).
        m_rect.x1 = PixelAfter(in.clip.right, 0, m_width);
        m_rect.y1 = PixelAfter(in.clip.bottom, 0, m_height);
    }
    m_view = in.target - in.eye;
    // A zero-length view direction is left as it is rather than divided by its length.
    if (LengthSq(m_view) > 0) m_view = Normalize(m_view);
    m_in = &in;
    m_light = light;
    m_cursor = first;
    m_cursorIndex = 0;
    m_texturing = texturing;
    m_used = 0;
    // An empty frame gives set-up no chunks, and the fill has zero tiles.
    if (m_width == 0 || m_height == 0) m_cursor = nullptr;

    typedef std::chrono::steady_clock Clock;
    const Clock::time_point t0 = Clock::now();
    // Set-up and fill are two separate Run calls; the fill reads every chunk's bins.
    m_pool.Run([this](int worker) { SetUp(worker); });
    const Clock::time_point t1 = Clock::now();
    std::atomic<int> next(0);
    const int tiles = m_tilesX * m_tilesY;
    m_pool.Run(
        [&](int)
        {
            // Tiles are handed out one at a time by the atomic counter until all are taken.
            for (int tile; (tile = next.fetch_add(1)) < tiles;)
                Fill(tile);
        });
    m_setupSeconds = std::chrono::duration<double>(t1 - t0).count();
    m_fillSeconds = std::chrono::duration<double>(Clock::now() - t1).count();
    // Both pointers refer to the caller's objects, which are only known to be valid during this
    // call.
    m_in = nullptr;
    m_texturing = nullptr;
    // Chunks beyond this frame's go: a large model drawn once keeps no
    // memory after a smaller one replaced it.
    m_chunks.resize((size_t)m_used);
    int drawn = 0;
    // The drawn box is the union of this frame's chunk boxes, starting inverted so that it stays
    // empty when nothing drew.
    m_box = {m_width, m_height, 0, 0};
    for (int c = 0; c < m_used; c++)
    {
        const Chunk& chunk = *m_chunks[c];
        drawn += chunk.drawn;
        m_box.x0 = std::min(m_box.x0, chunk.box.x0), m_box.y0 = std::min(m_box.y0, chunk.box.y0);
        m_box.x1 = std::max(m_box.x1, chunk.box.x1), m_box.y1 = std::max(m_box.y1, chunk.box.y1);
    }
    return drawn;
}
