// A texture as the software path samples it: a copy of every mipmap level
// the device holds (read back from it, so the texels are the device's own)
// with the filters and wrap modes the device was given, sampled the way
// OpenGL describes: wrap, then nearest or bilinear within a level, and
// between levels nearest or linear by the level of detail.
#pragma once

#include <cstdint>
#include <vector>

struct gRasterTexture
{
    enum Filter
    {
        NEAREST,
        LINEAR
    };
    enum Wrap
    {
        REPEAT,
        CLAMP,  // to the edge texel
        MIRROR, // mirrored repeat
    };
    struct Level
    {
        int width = 0, height = 0;
        std::vector<uint32_t> texels; // rows first row first, bytes blue, green, red, alpha
    };
    std::vector<Level> levels; // level 0 first; each half the last
    Filter magnify = LINEAR;   // level 0 enlarged
    Filter minify = LINEAR;    // within a level when reduced
    bool mipmapped = false;    // levels beyond 0 are used when reduced
    Filter between = LINEAR;   // between two levels (mipmapped only)
    Wrap wrapU = REPEAT, wrapV = REPEAT;

    bool Empty() const { return levels.empty() || levels[0].width <= 0 || levels[0].height <= 0; }

    // Red, green, blue 0..1 at (u, v) (u right, v down the rows in 0..1
    // per repeat) for a pixel whose footprint is `rho` texels of level 0
    // wide (the larger of the coordinates' change along x and along y).
    void Sample(float u, float v, float rho, float rgb[3]) const;
    // A corner's colour: `rgb` (the tint) times level 0's texel at (u, v),
    // nearest, as the model's records take it.
    void Tint(float u, float v, uint8_t rgb[3]) const;

  private:
    void SampleLevel(int level, Filter filter, float u, float v, float rgb[3]) const;
};
