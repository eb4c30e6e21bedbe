// gRaster: the software pipeline's filled, lit drawing. The model's
// triangles are culled as the line path culls them, clipped to the view
// volume, set up and binned into 64 x 64 pixel tiles in chunks taken by
// every thread in turn; then every thread rasterises whole tiles (depth
// test less-or-equal, the shaded effect's per-pixel light) with SIMD edge
// functions. Triangles reach a tile in model order whatever the thread
// that set them up, so the picture never depends on the threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/pipeline/Pipeline.h"
#include "app/pipeline/RasterTriangle.h"
#include "app/pipeline/WorkerPool.h"

// The textures of a model's triangles, in chain order: each run covers
// `triangles` triangles drawn with `texture` (null: their colours alone);
// the corners of the textured runs follow one another in `corners`, three
// a triangle.
struct gRasterRun
{
    const gRasterTexture* texture;
    int triangles;
};
struct gRasterTexturing
{
    std::vector<gRasterRun> runs;
    const gTexCorner* corners = nullptr;
    size_t cornerCount = 0; // a triangle whose corners lie beyond is drawn untextured
};

class gRaster
{
  public:
    enum
    {
        kTile = 64,
        kChunk = 2048
    };

    gRaster() = default;
    gRaster(const gRaster&) = delete;
    gRaster& operator=(const gRaster&) = delete;

    // Clears the buffers to the in.width x in.height frame (colour 0,
    // depth 1) and draws every triangle from `first` on. With in.clipLines
    // only pixels inside in.clip are written, otherwise the whole frame.
    // A frame larger than kRasterMaxSide is cut to it. Returns the number
    // of triangles with some part drawn (not culled, not wholly clipped).
    // With `texturing` the textured triangles' colours are their tints
    // times the texture, sampled at every pixel.
    int Draw(const defTriangle* first, const gPipelineInput& in, const gRasterLight& light,
             const gRasterTexturing* texturing = nullptr);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Stride() const { return m_stride; } // pixels from one row to the next
    // Rows top first; bytes blue, green, red, alpha (0 where nothing drew).
    const uint32_t* Colour() const { return m_colour.data(); }
    const float* Depth() const { return m_depth.data(); }

    // Threads that draw (0: one per processor).
    void SetThreads(int threads) { m_pool.SetThreads(threads); }
    int Threads() const { return m_pool.Threads(); }
    // Widest edge-function lanes to use: 8 (AVX2, when the processor has
    // it), 4 (SSE2). Benchmarks and tests compare them.
    void SetLanes(int lanes) { m_lanes = lanes; }
    int Lanes() const;
    // Wall time of the last Draw's two phases, in seconds.
    double SetupSeconds() const { return m_setupSeconds; }
    double FillSeconds() const { return m_fillSeconds; }
    // The pixels the last Draw may have written: the union of its
    // triangles' boxes (x1 <= x0 when none); outside it the colour is 0.
    gRasterRect DrawnBox() const { return m_box; }
    // Set-up chunks kept for the next frame: those the last Draw used.
    int ChunksHeld() const { return (int)m_chunks.size(); }

  private:
    struct Chunk
    {
        std::vector<gRasterTri> tris;
        std::vector<uint32_t> start; // per tile, then the end: where its items begin
        std::vector<uint32_t> items; // triangle indices, tile by tile
        int drawn = 0;
        gRasterRect box = {0, 0, 0, 0}; // its triangles' pixels, [x0, x1) x [y0, y1)
    };
    void SetUp(int worker);
    void Bin(Chunk& chunk);
    void Fill(int tile);
    Chunk* NextChunk(const defTriangle*& first, int& count, int& index);
    // The texture of triangle `index` of the chain (false: none).
    bool TextureOf(int index, gRasterTriTexture& out) const;

    gWorkerPool m_pool;
    int m_lanes = 8;
    int m_width = 0, m_height = 0, m_stride = 0;
    int m_tilesX = 0, m_tilesY = 0;
    std::vector<uint32_t> m_colour;
    std::vector<float> m_depth;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    int m_used = 0; // chunks of this frame
    const defTriangle* m_cursor = nullptr;
    int m_cursorIndex = 0; // the cursor's place in the chain
    const gRasterTexturing* m_texturing = nullptr;
    std::mutex m_walk; // the cursor and the chunk list during set-up
    const gPipelineInput* m_in = nullptr;
    gRasterLight m_light;
    gRasterRect m_rect = {0, 0, 0, 0};
    gRasterRect m_box = {0, 0, 0, 0};
    NQVEC3 m_view = {0, 0, 0};
    double m_setupSeconds = 0, m_fillSeconds = 0;
};
