// Image resampler. Destination sample i sits at source position i / scale
// (no half-sample offset); when shrinking, the kernel is widened by 1 / scale
// and its height scaled by the same factor. Each destination channel is the
// weighted sum of its taps, rounded and clamped to a byte.
#include "engine/image/ImgScale.h"

#include <cmath>
#include <cstring>
#include <new>
#include <strings.h>

namespace
{

// Single-precision pi, shared by the Gaussian's scale factor and the cosines and sines of the
// Hamming and Blackman kernels.
const float s_pi = 3.14159265358979f;

// Flat kernel. With the table's radius 0.5, a tap exactly half a sample away still weighs 1. Both
// neighbours then count, and normalisation halves them.
float Box(float x, float r)
{
    return std::fabs(x) <= r ? 1.0f : 0.0f;
}

// Peaks at r rather than 1. ComputeWeights divides by the sum afterwards, so only the shape
// matters.
float Triangle(float x, float r)
{
    float a = std::fabs(x);
    return a <= r ? r - a : 0.0f;
}

// Unit-sigma Gaussian cut off at r (3 in the table). Its constant factor cancels when the weights
// are normalised.
float Gaussian(float x, float r)
{
    return std::fabs(x) <= r ? std::exp(-x * x / 2.0f) / std::sqrt(2.0f * s_pi) : 0.0f;
}

float Hamming(float x, float r)
{
    if (std::fabs(x) > r) return 0.0f;
    float window = 0.54f + 0.46f * std::cos(2.0f * s_pi * x);
    // The sinc term is 0/0 at the centre, so the window value alone is returned there.
    if (x == 0.0f) return window;
    return window * std::sin(s_pi * x) / (s_pi * x);
}

float Blackman(float x, float r)
{
    if (std::fabs(x) > r) return 0.0f;
    return 0.42f + 0.5f * std::cos(2.0f * s_pi * x / (2.0f * r)) + 0.08f * std::cos(4.0f * s_pi * x / (2.0f * r));
}

struct defFilterKind
{
    const char* name;
    ImgScale::FilterFunc func;
    float radius;
};

// Indexed by filter kind 0..5.
const defFilterKind s_filters[] = {
    {"box", Box, 0.5f},           {"triangle", Triangle, 1.0f}, {"gaussian", Gaussian, 3.0f},
    {"hamming", Hamming, 0.5f},   {"blackman", Blackman, 0.5f}, {"triangle", Triangle, 1.0f},
};

// Rounds half up (127.5 becomes 128). Negative lobe sums clamp to 0, and overshoot clamps to 255.
unsigned char ToByte(float v)
{
    if (v <= 0.0f) return 0;
    if (v >= 255.0f) return 255;
    return (unsigned char)(v + 0.5f);
}

} // namespace

// Only the first five table entries are searched, so "triangle" always yields kind 1, never 5.
int ImgScaleFilterByName(const char* name)
{
    if (!name) return -1;
    for (int i = 0; i < 5; i++)
        if (strcasecmp(name, s_filters[i].name) == 0) return i;
    return -1;
}

ImgScale::ImgScale(int kind)
{
    // Out-of-range kinds fall back to the box, so the table index stays within its six entries.
    if (kind < 0 || kind > 5) kind = NQ_FILTER_BOX;
    m_filter = s_filters[kind].func;
    m_radius = s_filters[kind].radius;
}

ImgScale::~ImgScale()
{
}

void ImgScale::ComputeWeights(int n, int m)
{
    m_lines.Free();
    if (n <= 0 || m <= 0) return;
    // The destination-to-source ratio, so a value below 1 means shrinking. Destination i maps to
    // source i / scale, e.g. i = 1 maps to 0.5 when doubling.
    double scale = (double)n / m;
    double hw = m_radius, s = 1.0;
    if (scale < 1.0)
    {
        hw = m_radius / scale;
        s = scale;
    }
    // The widest span any line may have. Clamping at the image ends makes edge lines shorter.
    int taps = 2 * (int)std::ceil(hw) + 1;
    m_lines.Resize(n);
    for (int i = 0; i < n; i++)
    {
        defSampleLine& line = m_lines[i];
        double centre = i / scale;
        int left = (int)std::floor(centre - hw);
        int right = (int)std::ceil(centre + hw);
        if (left < 0) left = 0;
        if (right > m - 1) right = m - 1;
        if (right - left + 1 > taps)
        {
            if (left < m)
                left++;
            else
                right--;
        }
        line.m_first = left;
        line.m_last = right;
        line.m_weights.Resize(right - left + 1);
        double sum = 0.0;
        for (int j = left; j <= right; j++)
        {
            float w = (float)(s * m_filter((float)(s * (centre - j)), m_radius));
            line.m_weights[j - left] = w;
            sum += w;
        }
        // Dividing by the sum makes the taps add to 1, so a flat image stays flat even on clipped
        // edge lines.
        if (sum > 1e-6)
        {
            for (int j = 0; j <= right - left; j++)
                line.m_weights[j] = (float)(line.m_weights[j] / sum);
        }
        else
        {
            // Every tap sits on the kernel's zero edge (Blackman at exactly
            // half a sample): take the nearest source sample instead of black.
            int nearest = (int)std::floor(centre + 0.5);
            if (nearest < left) nearest = left;
            if (nearest > right) nearest = right;
            for (int j = left; j <= right; j++)
                line.m_weights[j - left] = j == nearest ? 1.0f : 0.0f;
        }
    }
}

// Rows are scaled before columns. If the column pass cannot allocate, the image keeps its new
// width with its old height.
bool ImgScale::Resize(nqImage* image, int width, int height)
{
    if (!image || !image->m_pixels || width <= 0 || height <= 0) return false;
    // Both the final size and the intermediate size (new width, old height) that the row pass
    // creates are checked.
    if (!nqImageSizeOk(width, height, image->m_bpp) || !nqImageSizeOk(width, image->m_height, image->m_bpp))
        return false;
    // FilterRow and FilterColumn read the bytes per pixel from here. Outside Resize they assume 4.
    m_image = image;
    bool ok = true;
    if (width != image->m_width) ok = ScaleRows(image, width);
    if (ok && height != image->m_height) ok = ScaleColumns(image, height);
    m_image = nullptr;
    return ok;
}

bool ImgScale::ScaleRows(nqImage* image, int width)
{
    int bpp = image->m_bpp;
    size_t bytes = (size_t)width * image->m_height * bpp;
    unsigned char* fresh = new (std::nothrow) unsigned char[bytes];
    if (!fresh) return false;
    ComputeWeights(width, image->m_width);
    m_rowSize = width * bpp;
    size_t srcRow = (size_t)image->m_width * bpp;
    for (int y = 0; y < image->m_height; y++)
        FilterRow(image->m_pixels + y * srcRow, fresh + (size_t)y * m_rowSize, width);
    // The old pixels are freed only after every row has been read from them.
    delete[] image->m_pixels;
    image->m_pixels = fresh;
    image->m_width = width;
    image->m_size = (int)bytes;
    return true;
}

bool ImgScale::ScaleColumns(nqImage* image, int height)
{
    int bpp = image->m_bpp;
    size_t bytes = (size_t)image->m_width * height * bpp;
    unsigned char* fresh = new (std::nothrow) unsigned char[bytes];
    if (!fresh) return false;
    ComputeWeights(height, image->m_height);
    // The width is already final, so source and destination rows share one stride.
    m_rowSize = image->m_width * bpp;
    for (int x = 0; x < image->m_width; x++)
        FilterColumn(image->m_pixels + (size_t)x * bpp, fresh + (size_t)x * bpp, height);
    delete[] image->m_pixels;
    image->m_pixels = fresh;
    image->m_height = height;
    image->m_size = (int)bytes;
    return true;
}

void ImgScale::FilterRow(const unsigned char* source, unsigned char* destination, int count)
{
    // Channels are summed in a four-slot array, one slot per byte of the pixel.
    int bpp = m_image ? m_image->m_bpp : 4;
    for (int i = 0; i < count; i++)
    {
        const defSampleLine& line = m_lines[i];
        float sum[4] = {0, 0, 0, 0};
        const unsigned char* src = source + (size_t)line.m_first * bpp;
        for (int t = 0; t <= line.m_last - line.m_first; t++, src += bpp)
        {
            float w = line.m_weights[t];
            for (int c = 0; c < bpp; c++)
                sum[c] += src[c] * w;
        }
        for (int c = 0; c < bpp; c++)
            destination[c] = ToByte(sum[c]);
        destination += bpp;
    }
}

void ImgScale::FilterColumn(const unsigned char* source, unsigned char* destination, int count)
{
    int bpp = m_image ? m_image->m_bpp : 4;
    size_t step = (size_t)m_rowSize;  // source and destination rows are equally wide
    for (int i = 0; i < count; i++)
    {
        const defSampleLine& line = m_lines[i];
        float sum[4] = {0, 0, 0, 0};
        const unsigned char* src = source + (size_t)line.m_first * step;
        for (int t = 0; t <= line.m_last - line.m_first; t++, src += step)
        {
            float w = line.m_weights[t];
            for (int c = 0; c < bpp; c++)
                sum[c] += src[c] * w;
        }
        for (int c = 0; c < bpp; c++)
            destination[c] = ToByte(sum[c]);
        destination += step;
    }
}
