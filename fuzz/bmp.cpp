// Arbitrary bytes to the BMP reader: it must fail cleanly or decode,
// never read outside the block or leak.
#include <cstddef>
#include <cstdint>

#include "engine/image/ImageCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    nqImage image;
    nqLoadBMP(image, data, size);
    return 0;
}
