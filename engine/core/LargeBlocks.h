// LargeBlocks: room for pictures and texture levels in huge pages where the system gives them on request.
#pragma once

#include <cstddef>
#include <vector>

namespace qx {

// Asks the system to back the whole 2 MB pages inside [data, data + bytes) with huge pages, so that the
// first write of a picture of many megabytes faults once per 2 MB instead of once per 4 KB. Smaller blocks
// and systems that refuse are left as they are.
void adviseHugePages(void* data, size_t bytes);

// Reserves room for n items in an empty vector, advised as above, before any of it is written.
template <typename T>
void reserveLarge(std::vector<T>& v, size_t n)
{
    v.reserve(n);
    adviseHugePages(v.data(), n * sizeof(T));
}

} // namespace qx
