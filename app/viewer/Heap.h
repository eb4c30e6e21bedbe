// Allocator settings of the viewer.
#pragma once

// Large models allocate, and on a drop free, hundreds of megabytes. By
// default the C library returns such blocks to the system at once, and the
// next load pays a page fault for every page again. Call before loading.
void gKeepHeap();
