// Engine-wide state of the landscape area: the slots through which the scene and the movers reach it.
#pragma once

#include "engine/core/QxTypes.h"

#include <functional>
#include <memory>

namespace qx {

class CollisionResult8;
class Landscape8;

struct LandscapeAreaState {
    // Filled by linkAreas(); empty slots leave the landscape out of the query.
    // The landscape's ray test over the segment from start to end (Landscape8.CollideRay).
    std::function<std::shared_ptr<CollisionResult8>(Landscape8&, QX_VECTOR3 start, QX_VECTOR3 end)> CollideRay;
    // The ground height under a world point (Landscape8.GetHeight).
    std::function<float(const Landscape8&, float x, float z)> GetHeight;
};

} // namespace qx
