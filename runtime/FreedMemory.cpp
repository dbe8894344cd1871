// What the process does with the memory it frees.
#include "runtime/FreedMemory.h"

#include <cstdlib> // defines __GLIBC__, which the checks below need whatever this file is batched with

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rt {

void keepFreedMemory()
{
#if defined(__GLIBC__)
    // Both are set: fixing one of them stops the C library from adjusting the other to the blocks freed,
    // which is what gave the memory back (its limit for keeping free memory is twice the largest block).
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
}

} // namespace rt
