// LandscapeBounds: the smallest and largest chunk origins of a landscape, which the water and cloud quads span.
#pragma once

#include "engine/landscape/LandscapeRecords.h"

namespace qx::LandscapeBounds {

// All 0 without chunks.
struct OriginBounds {
    float x0 = 0, x1 = 0, z0 = 0, z1 = 0;
};

// The first chunk starts the bounds, so a landscape lies anywhere (no sentinel bounds it).
OriginBounds originBounds(const LandscapeState& state);

} // namespace qx::LandscapeBounds
