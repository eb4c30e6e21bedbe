// Allocator settings: big blocks come from the heap and freed memory stays
// there for the next load, instead of being mapped and unmapped each time.
#include "app/viewer/Heap.h"

#include <malloc.h>

void gKeepHeap()
{
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}
