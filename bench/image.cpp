// Image decoding and resampling speed, each beside its baseline in the same
// run: PNG and JPEG through nqImage::Load against the libraries called
// directly with the same settings, and ImgScale (Blackman, 2048^2 -> 1024^2)
// against ImageMagick's convert run as a separate process (its time includes
// process start and reading and writing raw files in a temporary folder).
#include <benchmark/benchmark.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "engine/image/Image.h"
#include "engine/image/ImgScale.h"

namespace
{

// Each benchmark adds a decoded byte or an exit code here, so the decoding has a visible effect.
int64_t g_result = 0;  // keeps the work from being optimised away

// Built once through Fixtures(), this holds the encoded PNG and JPEG bytes in memory and the large
// BGRA image. Its destructor removes the temporary folder at exit.
struct defFixtures
{
    std::string dir;
    std::vector<unsigned char> png, jpg;
    nqImage big;  // 2048 x 2048 BGRA

    defFixtures()
    {
        // mkdtemp fills in the six X characters in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/nqbenchXXXXXX";
        dir = mkdtemp(pattern);
        // A smooth picture with some texture, 1024 x 1024.
        nqImage image;
        image.Create(1024, 1024, 3);
        for (int y = 0; y < 1024; y++)
            for (int x = 0; x < 1024; x++)
            {
                unsigned char* p = image.m_pixels + (y * 1024 + x) * 3;
                // x / 4 spans 0 to 255 across the 1024 columns, and the small terms add texture.
                // The cast wraps any sum above 255.
                p[0] = (unsigned char)(x / 4 + ((x * y) & 15));
                p[1] = (unsigned char)(y / 4);
                p[2] = (unsigned char)((x + y) / 8 + ((x ^ y) & 7));
            }
        std::string pngPath = dir + "/a.png", jpgPath = dir + "/a.jpg";
        image.SavePNG(pngPath.c_str());
        // The JPEG comes from the PNG through ImageMagick's convert, so convert must be on the
        // path. If the file is not written, Read returns an empty jpg.
        std::system(("convert '" + pngPath + "' -quality 90 '" + jpgPath + "'").c_str());
        png = Read(pngPath);
        jpg = Read(jpgPath);
        big.Create(2048, 2048, 4);
        // Every byte gets a cheap non-constant pattern, so the resampler has varied data.
        for (int i = 0; i < big.m_size; i++)
            big.m_pixels[i] = (unsigned char)(i * 7 + (i >> 13));
        // The same bytes are written raw for the convert baseline, which reads them as 8-bit RGBA
        // at 2048 x 2048.
        FILE* f = fopen((dir + "/big.rgba").c_str(), "wb");
        fwrite(big.m_pixels, 1, big.m_size, f);
        fclose(f);
    }
    ~defFixtures() { std::system(("rm -rf '" + dir + "'").c_str()); }

    // The file is read in 64 KiB chunks. A file that does not open gives an empty vector.
    static std::vector<unsigned char> Read(const std::string& path)
    {
        std::vector<unsigned char> out;
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) return out;
        unsigned char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            out.insert(out.end(), buf, buf + n);
        fclose(f);
        return out;
    }
};

defFixtures& Fixtures()
{
    // The first call builds the fixture, including its file writing and its convert run; each
    // benchmark calls it before its timed loop.
    static defFixtures s_fixtures;
    return s_fixtures;
}

void BM_PngEngine(benchmark::State& state)
{
    auto& fx = Fixtures();
    for (auto _ : state)
    {
        nqImage image;
        // Decoding starts from bytes already in memory, so file reading is outside the timing.
        image.Load(fx.png.data(), "a.png", fx.png.size());
        g_result += image.m_pixels[image.m_size / 2];
    }
}

// Baseline: libpng's own simplified reader into one buffer.
void BM_PngLibpng(benchmark::State& state)
{
    auto& fx = Fixtures();
    // out lives across iterations, so after the first resize no reallocation is timed.
    std::vector<unsigned char> out;
    for (auto _ : state)
    {
        png_image img = {};
        img.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&img, fx.png.data(), fx.png.size());
        // The format is set between begin_read and finish_read, so libpng delivers 3-byte BGR. For
        // 1024 x 1024 that is 3,145,728 bytes.
        img.format = PNG_FORMAT_BGR;
        out.resize(PNG_IMAGE_SIZE(img));
        // A row stride of 0 lets libpng use the minimal stride.
        png_image_finish_read(&img, nullptr, out.data(), 0, nullptr);
        g_result += out[out.size() / 2];
    }
}

void BM_JpgEngine(benchmark::State& state)
{
    auto& fx = Fixtures();
    for (auto _ : state)
    {
        nqImage image;
        image.Load(fx.jpg.data(), "a.jpg", fx.jpg.size());
        g_result += image.m_pixels[image.m_size / 2];
    }
}

// Baseline: libjpeg with the same settings, no error recovery.
void BM_JpgLibjpeg(benchmark::State& state)
{
    auto& fx = Fixtures();
    std::vector<unsigned char> out;
    for (auto _ : state)
    {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, fx.jpg.data(), fx.jpg.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGR;
        // The fast integer DCT and plain upsampling are libjpeg's quicker, less accurate choices.
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&cinfo);
        size_t row = (size_t)cinfo.output_width * 3;
        out.resize(row * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height)
        {
            // Each scanline is decoded straight into its own row of out.
            JSAMPROW p = out.data() + cinfo.output_scanline * row;
            jpeg_read_scanlines(&cinfo, &p, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        g_result += out[out.size() / 2];
    }
}

void BM_ScaleBlackmanEngine(benchmark::State& state)
{
    auto& fx = Fixtures();
    for (auto _ : state)
    {
        // Resize gets a copy, so each iteration starts from the same fx.big whatever Resize does
        // to its argument. The copying is timed.
        nqImage image = fx.big;
        ImgScale scale(NQ_FILTER_BLACKMAN);
        scale.Resize(&image, 1024, 1024);
        g_result += image.m_pixels[100];
    }
}

// Baseline: ImageMagick as a process, timed by the wall clock.
void BM_ScaleBlackmanConvert(benchmark::State& state)
{
    auto& fx = Fixtures();
    std::string cmd = "convert -size 2048x2048 -depth 8 rgba:'" + fx.dir + "/big.rgba' -filter Blackman -resize " +
                      "1024x1024 rgba:'" + fx.dir + "/small.rgba'";
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        int rc = std::system(cmd.c_str());
        auto end = std::chrono::steady_clock::now();
        // With UseManualTime, the whole process run's wall time is reported.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        g_result += rc;
    }
}

BENCHMARK(BM_PngEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpgEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpgLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleBlackmanEngine)->Unit(benchmark::kMillisecond);
// Five fixed iterations, since each one starts a separate process.
BENCHMARK(BM_ScaleBlackmanConvert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
