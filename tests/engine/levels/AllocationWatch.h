// AllocationWatch: what the level test program holds through operator new, and the peak of a stretch of it.
#pragma once

#include <cstdint>

namespace leveltest {

// Every operator new and delete of this program is counted (AllocationWatch.cpp replaces them). A watch
// notes, from its start, the most held at once above what was held then, and the largest amount charged
// and the limit of the innermost load budget open while anything was allocated.
class AllocationWatch {
public:
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    int64_t peak() const;
    uint64_t charged() const;
    uint64_t limit() const;
};

} // namespace leveltest
