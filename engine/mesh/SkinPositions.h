// SkinPositions: where the vertices of a skinned X mesh stand in the mesh's own space, in its current pose.
#pragma once

#include "engine/core/QxTypes.h"

#include <vector>

namespace qx {

struct SkinPart;

namespace SkinPositions {

// Every vertex of the skin's meshes: a mesh with bones blended by its weights (the bone's offset, then the
// frame of the bone), any other placed by the frame that holds it, as the drawing places them but with frames
// combined from the root without the world transform. Empty when the skin holds no vertex.
std::vector<QX_VECTOR3> posed(const SkinPart& skin);

} // namespace SkinPositions
} // namespace qx
