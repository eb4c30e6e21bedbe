// Counts every heap allocation of a benchmark program: include it in one
// source file of the program and read g_allocs before and after the work.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

// The counting operator new pairs with free(); GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

static std::atomic<long> g_allocs{0};

void* operator new(size_t n)
{
    g_allocs++;
    if (void* p = malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n)
{
    g_allocs++;
    if (void* p = malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
