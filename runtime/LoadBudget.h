// LoadBudget: what one file's load may build, bounded by the size of the file it reads.
#pragma once

#include <cstdint>
#include <string>

namespace rt {

// How much a format may build for each byte of its file, plus a fixed allowance, so that a small file
// whose records all name the same data cannot build gigabytes. The factor of a format comes from what
// its real files build; the allowance covers small files with large fixed tables.
struct ExpansionBound {
    uint64_t factor = 16;
    uint64_t allowance = uint64_t(32) << 20;
};

// The budget of the load running on this thread while the object lives. Every reader opens one for the
// file it reads before it allocates, and counts what it will build (memory, and work in the same units)
// against it, through `charge` on the object or `chargeLoad` from code below the reader. A budget
// opened inside another (a level loading a texture file) stands alone until it ends.
class LoadBudget {
public:
    LoadBudget(std::string format, uint64_t fileBytes, ExpansionBound bound);
    ~LoadBudget();
    LoadBudget(const LoadBudget&) = delete;
    LoadBudget& operator=(const LoadBudget&) = delete;

    // Counts `count` items of `itemBytes` each; throws FormatError naming the format, the file's size and
    // the bound when the load's total would pass its limit. Nothing is counted then.
    void charge(uint64_t count, uint64_t itemBytes);

    uint64_t used() const { return used_; }
    uint64_t limit() const { return limit_; }
    const std::string& format() const { return format_; }

    // The innermost budget open on this thread, or null.
    static LoadBudget* current();

private:
    std::string format_;
    uint64_t fileBytes_;
    uint64_t limit_;
    uint64_t used_ = 0;
    LoadBudget* previous_;
};

// Charges the current load of this thread; outside any load nothing is counted or refused.
void chargeLoad(uint64_t count, uint64_t itemBytes);

// Charges `count` items of T, each with `heapBytes` more of its own (a name's characters), before they are made.
template <typename T>
void chargeLoadOf(uint64_t count, uint64_t heapBytes = 0)
{
    chargeLoad(count, sizeof(T) + heapBytes);
}

} // namespace rt
