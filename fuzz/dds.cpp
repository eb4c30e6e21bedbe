// Arbitrary bytes to the DDS reader, then the flips over whatever it kept:
// no read outside the block or the levels, no leak.
#include <cstddef>
#include <cstdint>

#include "engine/image/ImageDDS.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NQDDS dds;
    if (dds.Load(data, "fuzz.dds", size)) dds.FlipAll();
    return 0;
}
