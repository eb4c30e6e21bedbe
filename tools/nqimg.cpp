// nqimg: reads any picture the engine reads (chosen by its extension, like
// the engine) and writes it as PNG through nqImage::SavePNG, optionally
// resized with ImgScale or cropped to its opaque area. The input is read by
// its path as given, not through the engine's search paths. Block-compressed
// DDS files are not decoded (the engine hands them to the GPU as they are).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/image/Image.h"
#include "engine/image/ImageDDS.h"
#include "engine/image/ImgScale.h"

// Prints to stdout for --help (exit 0) and to stderr when no input is given (exit 2).
static void Usage(FILE* out)
{
    fprintf(out,
            "usage: vantor-hw1-nqimg [options] IN [OUT.png]\n"
            "  reads IN (.bmp .tga .jpg .png .dds) and writes OUT as PNG\n"
            "  --resize WxH        resample to W x H pixels\n"
            "  --filter NAME       box (default), triangle, gaussian, hamming, blackman\n"
            "  --crop-alpha        crop to the pixels whose alpha is not 0; prints the rectangle\n"
            "  --info              prints width, height and bytes per pixel\n"
            "  --help              this text\n");
}

// The format takes exactly one %s; returning 1 lets each caller pass the result straight out as
// the exit status.
static int Fail(const char* format, const char* arg)
{
    fprintf(stderr, "vantor-hw1-nqimg: ");
    fprintf(stderr, format, arg);
    fprintf(stderr, "\n");
    return 1;
}

// Appends the whole file to out in 64 KiB reads; an empty file succeeds with nothing appended,
// while an open or read error gives false.
static bool ReadFile(const char* path, std::vector<unsigned char>& out)
{
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        out.insert(out.end(), buf, buf + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// Expands one 16-bit DDS pixel to B-G-R-A.
static void Expand16(unsigned v, int format, unsigned char* out)
{
    int r, g, b, a = 255;
    if (format == NQ_FMT_R5G6B5)
    {
        // Each field is scaled to the full byte range: 31 gives 255, and 16 gives 16 * 255 / 31 =
        // 131.
        r = (v >> 11 & 31) * 255 / 31;
        g = (v >> 5 & 63) * 255 / 63;
        b = (v & 31) * 255 / 31;
    }
    else if (format == NQ_FMT_A1R5G5B5)
    {
        r = (v >> 10 & 31) * 255 / 31;
        g = (v >> 5 & 31) * 255 / 31;
        b = (v & 31) * 255 / 31;
        a = v & 0x8000 ? 255 : 0;
    }
    else
    {
        // Any other 16-bit format is read as four 4-bit fields with alpha on top; multiplying by
        // 17 maps 15 to 255 and 8 to 136.
        a = (v >> 12 & 15) * 17;
        r = (v >> 8 & 15) * 17;
        g = (v >> 4 & 15) * 17;
        b = (v & 15) * 17;
    }
    // Written in B-G-R-A order, the same byte order the 4-byte picture is created with below.
    out[0] = (unsigned char)b;
    out[1] = (unsigned char)g;
    out[2] = (unsigned char)r;
    out[3] = (unsigned char)a;
}

// The top level of the first surface as a picture.
static bool DDSToImage(const std::vector<unsigned char>& file, const char* name, nqImage& image)
{
    NQDDS dds;
    if (!dds.Load(file.data(), name, file.size())) return false;
    if (dds.m_type & NQ_DDS_COMPRESSED)
    {
        fprintf(stderr, "vantor-hw1-nqimg: %s: block-compressed DDS cannot be converted\n", name);
        return false;
    }
    // Only the top level of surface 0 is used; further levels and surfaces are ignored.
    const nqDDSImage& top = *dds.m_surfaces[0];
    // Layouts other than 2 bytes per pixel are copied byte for byte, with the DDS's own bytes per
    // pixel.
    if (dds.m_bpp != 2)
    {
        // First slice of a volume.
        if (!image.Create(top.m_width, top.m_height, dds.m_bpp)) return false;
        memcpy(image.m_pixels, top.m_pixels, image.m_size);
        return true;
    }
    if (!image.Create(top.m_width, top.m_height, 4)) return false;
    // Each 16-bit pixel is stored low byte first.
    for (int i = 0; i < top.m_width * top.m_height; i++)
        Expand16(top.m_pixels[i * 2] | top.m_pixels[i * 2 + 1] << 8, dds.m_format, image.m_pixels + i * 4);
    return true;
}

int main(int argc, char** argv)
{
    const char* in = nullptr;
    const char* out = nullptr;
    // A width of 0 means no resize; the box filter is used unless --filter names another.
    int width = 0, height = 0, filter = NQ_FILTER_BOX;
    bool crop = false, info = false;
    for (int i = 1; i < argc; i++)
    {
        const char* a = argv[i];
        if (!strcmp(a, "--help") || !strcmp(a, "-h"))
        {
            Usage(stdout);
            return 0;
        }
        else if (!strcmp(a, "--resize"))
        {
            // Takes a form like 640x480; both numbers must be read and positive.
            if (++i >= argc || sscanf(argv[i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
                return Fail("--resize needs WxH with positive sizes, got '%s'", i < argc ? argv[i] : "");
        }
        else if (!strcmp(a, "--filter"))
        {
            // A negative filter number from the name lookup is treated as an unknown name.
            if (++i >= argc || (filter = ImgScaleFilterByName(argv[i])) < 0)
                return Fail("unknown filter '%s' (box, triangle, gaussian, hamming, blackman)",
                            i < argc ? argv[i] : "");
        }
        else if (!strcmp(a, "--crop-alpha"))
            crop = true;
        else if (!strcmp(a, "--info"))
            info = true;
        else if (a[0] == '-' && a[1])
            return Fail("unknown option '%s' (see --help)", a);
        else if (!in)
            in = a;
        else if (!out)
            out = a;
        else
            return Fail("too many arguments at '%s'", a);
    }
    if (!in)
    {
        Usage(stderr);
        return 2;
    }
    // The output may be left out only when --info or --crop-alpha prints something.
    if (!out && !info && !crop) return Fail("no output file given for '%s'", in);

    std::vector<unsigned char> file;
    if (!ReadFile(in, file)) return Fail("cannot read '%s'", in);
    nqImage image;
    size_t len = strlen(in);
    // The ".dds" test ignores case; every other name goes to nqImage::Load, which picks the reader
    // by name.
    bool ok = len >= 4 && !strcasecmp(in + len - 4, ".dds") ? DDSToImage(file, in, image)
                                                             : image.Load(file.data(), in, file.size());
    if (!ok) return Fail("'%s' is not an image the engine can read", in);

    // Cropping runs before resizing, so --resize sets the size of the cropped area, and --info
    // reports the size after both steps.
    if (crop)
    {
        nqImage cropped;
        int rect[4];
        if (!cropped.CropToAlpha(image, rect))
            return Fail("'%s' has no alpha channel or no opaque pixel to crop to", in);
        printf("crop %d %d %d %d\n", rect[0], rect[1], rect[2], rect[3]);
        // The cropped picture replaces the loaded one for every later step.
        image = cropped;
    }
    if (width > 0)
    {
        ImgScale scale(filter);
        if (!scale.Resize(&image, width, height)) return Fail("cannot resize '%s'", in);
    }
    if (info) printf("%d %d %d\n", image.m_width, image.m_height, image.m_bpp);
    if (out && !image.SavePNG(out)) return Fail("cannot write '%s'", out);
    return 0;
}
