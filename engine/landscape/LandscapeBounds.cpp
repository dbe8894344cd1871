// LandscapeBounds: the chunk origins' extent.
#include "engine/landscape/LandscapeBounds.h"

#include <algorithm>

namespace qx::LandscapeBounds {

OriginBounds originBounds(const LandscapeState& state)
{
    OriginBounds b;
    // The count is ChunkCount plus one, with a negative ChunkCount taken as 0, capped at the
    // vector's size, and the loop starts at 1, so element 0 is never read. For example, a
    // ChunkCount of 3 over 10 elements reads chunks 1 to 3.
    const size_t count = std::min(static_cast<size_t>(std::max<int16_t>(state.ChunkCount, 0)) + 1, state.Chunks.size());
    for (size_t i = 1; i < count; ++i) {
        const QX_VECTOR3 o = state.Chunks[i].Origin;
        // The first chunk read seeds all four edges; with no chunks the bounds stay at their zero
        // defaults.
        if (i == 1) b = {o.x, o.x, o.z, o.z};
        b.x0 = std::min(b.x0, o.x);
        b.z0 = std::min(b.z0, o.z);
        b.x1 = std::max(b.x1, o.x);
        b.z1 = std::max(b.z1, o.z);
    }
    return b;
}

} // namespace qx::LandscapeBounds
