// ImgScale: separable resampling of an nqImage in place, rows first, then
// columns, with one of five filters. Weights are computed once per pass and
// reused for every row or column. Made for one resize, then destroyed.
#pragma once

#include "engine/core/List.h"
#include "engine/image/Image.h"

// Filter kinds given to the constructor; any other value is the box.
enum : int
{
    NQ_FILTER_BOX = 0,
    NQ_FILTER_TRIANGLE = 1,
    NQ_FILTER_GAUSSIAN = 2,
    NQ_FILTER_HAMMING = 3,
    NQ_FILTER_BLACKMAN = 4,
    NQ_FILTER_TRIANGLE2 = 5,  // the same triangle as kind 1
};

class ImgScale
{
  public:
    // The source samples one destination sample draws from.
    struct defSampleLine
    {
        nq::List<float> m_weights;  // one per source index first..last
        int m_first = 0;
        int m_last = -1;
    };

    typedef float (*FilterFunc)(float x, float radius);

    FilterFunc m_filter = nullptr;
    float m_radius = 0.5f;
    nqImage* m_image = nullptr;     // the image being scaled (not owned)
    nq::List<defSampleLine> m_lines;
    int m_rowSize = 0;               // destination row size in bytes

    explicit ImgScale(int kind);
    virtual ~ImgScale();

    // Weights for n destination samples taken from m source samples.
    virtual void ComputeWeights(int n, int m);
    // Scales image to width x height in place. False (image unchanged) for
    // an empty image or a size the engine refuses.
    virtual bool Resize(nqImage* image, int width, int height);
    virtual bool ScaleRows(nqImage* image, int width);
    virtual bool ScaleColumns(nqImage* image, int height);
    // One row or column of count samples; source and destination step by a
    // whole pixel (rows) or a whole image row (columns).
    virtual void FilterRow(const unsigned char* source, unsigned char* destination, int count);
    virtual void FilterColumn(const unsigned char* source, unsigned char* destination, int count);
};

// The filter kinds by name ("box", "triangle", "gaussian", "hamming",
// "blackman"), for tools; -1 for an unknown name.
int ImgScaleFilterByName(const char* name);
