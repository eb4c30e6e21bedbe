// For harnesses whose every input builds and frees a tree of small
// objects: under AddressSanitizer's default quarantine (256 MB) a short run
// spends a large part of its time faulting in fresh pages for blocks that
// are never reused. 16 MB still holds many inputs' worth of freed blocks,
// so a use after free within an input is caught as before. Options given
// in ASAN_OPTIONS still apply on top.
#pragma once

extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}
