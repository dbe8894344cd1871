// What the process does with the memory it frees.
#include "runtime/FreedMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A freed block of a few megabytes stays in the process's free memory instead of going back to the system.
TEST(FreedMemory, AFreedBlockOfAFewMegabytesStaysInTheProcess)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the C library's own allocator is not in use";
#else
    rt::keepFreedMemory();
    constexpr size_t kBytes = size_t(4) << 20;
    void* block = std::malloc(kBytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBytes);
    std::free(block);
    EXPECT_GE(mallinfo2().fordblks, kBytes);
#endif
}

} // namespace
