// The failure paths of the checked mesh table accesses, and the vertex change counter.
#include "engine/mesh/MeshAccess.h"

#include <atomic>

namespace qx::meshaccess {

void slotOutOfRange(int64_t slot, size_t tableSize, const char* method)
{
    outOfRange(method, "mesh slot " + std::to_string(slot) + " is outside the mesh table 0.." +
                           std::to_string(static_cast<int64_t>(tableSize) - 1));
}

void indexOutOfRange(int64_t index, size_t size, const char* method, const char* what)
{
    outOfRange(method, std::string(what) + " " + std::to_string(index) + " is outside 0.." +
                           std::to_string(static_cast<int64_t>(size) - 1));
}

void verticesChanged(MeshGeometry& g)
{
    // One counter for every geometry: a copied geometry and its original never share a number once either
    // is written, even when both draw from one device copy.
    static std::atomic<uint64_t> counter{0};
    g.VertexChange = counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace qx::meshaccess
