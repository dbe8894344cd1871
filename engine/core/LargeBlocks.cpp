// LargeBlocks: the huge page advice over the aligned middle of a block.
#include "engine/core/LargeBlocks.h"

#include <sys/mman.h>

#include <cstdint>

namespace qx {

void adviseHugePages(void* data, size_t bytes)
{
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1), end = (start + bytes) & ~(kHugePage - 1);
    if (data == nullptr || end <= first) return;
    // Advice only: a system without transparent huge pages refuses it and nothing changes.
    (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

} // namespace qx
