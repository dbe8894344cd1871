// AllocationWatch: the program's operator new and delete, counting the bytes held through them.
#include "AllocationWatch.h"

#include "runtime/LoadBudget.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// Mesa's threads allocate too, so the counts are atomic; only the watching thread notes budgets.
std::atomic<int64_t> held{0};
// Highest total of held seen since the latest watch was constructed; it starts from the amount
// held at that moment.
std::atomic<int64_t> peakHeld{0};
thread_local bool watching = false;
uint64_t chargedSeen = 0, limitSeen = 0;

void* take(size_t size)
{
    // A zero-byte request still gets a distinct non-null block. Counting uses malloc_usable_size
    // rather than size, so held can exceed the sum of the requests.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    // fetch_add returns the total before the add, so the size is added again to get the total that
    // includes this block.
    const int64_t now = held.fetch_add(int64_t(malloc_usable_size(block)), std::memory_order_relaxed) +
                        int64_t(malloc_usable_size(block));
    int64_t seen = peakHeld.load(std::memory_order_relaxed);
    // On failure, compare_exchange_weak reloads seen. The loop ends once this total is stored or
    // another thread has stored a larger one.
    while (now > seen && !peakHeld.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    // Budgets are read only on the thread that built the watch.
    if (watching)
        if (const rt::LoadBudget* b = rt::LoadBudget::current()) {
            chargedSeen = std::max(chargedSeen, b->used());
            limitSeen = std::max(limitSeen, b->limit());
        }
    return block;
}

void give(void* block) noexcept
{
    if (block == nullptr) return;
    // This subtracts the same usable size that take added, which keeps held balanced.
    held.fetch_sub(int64_t(malloc_usable_size(block)), std::memory_order_relaxed);
    std::free(block);
}

int64_t startHeld = 0;

} // namespace

namespace leveltest {

AllocationWatch::AllocationWatch()
{
    startHeld = held.load();
    peakHeld.store(startHeld);
    chargedSeen = limitSeen = 0;
    watching = true;
}

AllocationWatch::~AllocationWatch()
{
    watching = false;
}

int64_t AllocationWatch::peak() const
{
    // This is the number of bytes above the amount held at construction, so it is 0 if nothing
    // more was ever held.
    return peakHeld.load() - startHeld;
}

uint64_t AllocationWatch::charged() const
{
    return chargedSeen;
}

uint64_t AllocationWatch::limit() const
{
    return limitSeen;
}

} // namespace leveltest

void* operator new(size_t size)
{
    return take(size);
}

void* operator new[](size_t size)
{
    return take(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        // Any bad_alloc from take becomes a null return here.
        return take(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    try {
        return take(size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* block) noexcept
{
    give(block);
}

void operator delete[](void* block) noexcept
{
    give(block);
}

void operator delete(void* block, size_t) noexcept
{
    // The size argument is ignored; give reads the size from the block itself.
    give(block);
}

void operator delete[](void* block, size_t) noexcept
{
    give(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    give(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    give(block);
}
