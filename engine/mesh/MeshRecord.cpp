// The colour vertices' catching up with the positions a bulk move wrote to the normal vertices alone.
#include "engine/mesh/MeshRecord.h"

#include <algorithm>

namespace qx {

void MeshGeometry::catchUpColorPositions() const
{
    const size_t n = std::min({size_t(ColorPositionsBehind), Vertices.size(), ColorStore.size()});
    for (size_t i = 0; i < n; ++i) {
        ColorStore[i].x = Vertices[i].x;
        ColorStore[i].y = Vertices[i].y;
        ColorStore[i].z = Vertices[i].z;
    }
    ColorPositionsBehind = 0;
}

} // namespace qx
