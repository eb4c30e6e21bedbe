// JPEG reader: libjpeg (6b interface) decoding the whole file from memory.
// The library's messages go to the log in red. A fatal library error jumps
// back here (setjmp/longjmp never leaves this file), the decoder is destroyed,
// the pixels freed and no image results. Running out of data is fatal too:
// a truncated file is refused rather than padded with grey.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "engine/core/Log.h"
#include "engine/image/ImageCodecs.h"

namespace
{

struct defJpegError
{
    jpeg_error_mgr base;  // first, so the library's pointer is ours
    jmp_buf jump;
};

void JpegOutputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    nqLog(NQ_LOG_ERROR, "%s", text);
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    longjmp(((defJpegError*)cinfo->err)->jump, 1);
}

// The memory source asks for more only after the whole file was used.
boolean JpegNoMoreData(j_decompress_ptr cinfo)
{
    ERREXIT(cinfo, JERR_INPUT_EMPTY);
    return FALSE;
}

} // namespace

bool nqLoadJPG(nqImage& image, const unsigned char* data, size_t size)
{
    image.Free();
    if (!data || size == 0) return false;

    jpeg_decompress_struct cinfo;
    defJpegError error;
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = JpegErrorExit;
    error.base.output_message = JpegOutputMessage;
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&cinfo);
        image.Free();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Keeps a hostile header from making the library allocate more than an
    // image the engine would accept.
    cinfo.mem->max_memory_to_use = (long)NQ_IMAGE_MAX_BYTES;
    jpeg_mem_src(&cinfo, data, (unsigned long)size);
    cinfo.src->fill_input_buffer = JpegNoMoreData;
    jpeg_read_header(&cinfo, TRUE);

    int components = cinfo.num_components;
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE)
        cinfo.out_color_space = JCS_GRAYSCALE;
    else if (components == 3)
        cinfo.out_color_space = JCS_EXT_BGR;  // straight into the engine's order
    else
    {
        // CMYK and YCCK have no meaning as an engine pixel.
        nqLog(NQ_LOG_ERROR, "JPEG: %d-channel colour space not supported", components);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    int bpp = cinfo.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    if (!nqImageSizeOk(cinfo.image_width, cinfo.image_height, bpp) || cinfo.image_width == 0)
    {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    if ((int)cinfo.output_components != bpp || !image.Create(cinfo.output_width, cinfo.output_height, bpp))
    {
        jpeg_destroy_decompress(&cinfo);
        image.Free();
        return false;
    }
    size_t rowBytes = (size_t)image.m_width * bpp;
    while (cinfo.output_scanline < cinfo.output_height)
    {
        JSAMPROW row = image.m_pixels + cinfo.output_scanline * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}
