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

namespace {

// One counter for every geometry of the thread (a thread's meshes draw on its own device only): a copied
// geometry and its original never share a number once either is written.
thread_local uint64_t vertexChangeCounter = 0;

} // namespace

void verticesChanged(MeshGeometry& g) { g.VertexChange = takeVertexChanges(1); }

uint64_t takeVertexChanges(uint64_t count)
{
    const uint64_t first = vertexChangeCounter + 1;
    vertexChangeCounter += count;
    return first;
}

uint64_t nextVertexChange() { return vertexChangeCounter + 1; }

namespace {

bool hasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}

std::atomic<bool>& maskedStores()
{
    static std::atomic<bool> on{hasAvx()};
    return on;
}

} // namespace

bool maskedVertexStores() { return maskedStores().load(std::memory_order_relaxed); }

void setMaskedVertexStores(bool on) { maskedStores().store(on && hasAvx(), std::memory_order_relaxed); }

} // namespace qx::meshaccess
