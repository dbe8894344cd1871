// LensFlareTable: the flare elements of this thread, shared by every landscape of the thread.
#pragma once

#include "engine/core/QxTypes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qx {

struct LensFlareElement {
    std::array<LitVertex, 4> FlareCorners{}; // drawn as one strip from the first corner
    int16_t FlareTexture = 0;
    float FlareSize = 0;     // half the side of the quad
    float FlarePosition = 0; // step along the flare line from the previous element
};

struct LensFlareTable {
    std::vector<LensFlareElement> Elements; // elements 1..Count; element 0 is never used
    int16_t Count = 0;
};

// This thread's table: empty until InitLensFlare fills it.
LensFlareTable& lensFlareTable();

} // namespace qx
