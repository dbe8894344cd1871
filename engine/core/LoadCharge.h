// LoadCharge: an engine reader's charge against the budget of the load it runs, refused as an engine error.
#pragma once

#include <cstdint>

namespace qx {

// Charges the current load (rt::chargeLoad). A file past its budget fails `method` with an out-of-memory
// error: what allocating the arrays such a file asks for would give.
void chargeLoad(const char* method, uint64_t count, uint64_t itemBytes);

// Charges `count` items of T, each with `heapBytes` more of its own, before they are made.
template <typename T>
void chargeLoadOf(const char* method, uint64_t count, uint64_t heapBytes = 0)
{
    chargeLoad(method, count, sizeof(T) + heapBytes);
}

} // namespace qx
