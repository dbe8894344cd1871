// The failure paths of the checked mesh table accesses.
#include "engine/mesh/MeshAccess.h"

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

} // namespace qx::meshaccess
