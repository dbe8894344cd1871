// The actor tests the scene's queries and Globals8 reach through slots that linkAreas() fills.
#pragma once

#include "engine/core/QxTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qx {

class Actor8;

struct ActorLinks {
    // The bone touched on the nearest listed actor that the segment hits, tested by hit boxes;
    // nothing when none is hit. Actors that cannot answer a hit-box test are passed over.
    std::function<std::optional<int16_t>(QX_VECTOR3 start, QX_VECTOR3 end)> HitListedActors;
    // Actor8.Collide with hit boxes, then the name of the bone touched when it is above 0.
    std::function<bool(Actor8& actor, QX_VECTOR3 start, QX_VECTOR3 end, std::string& boneName)> PickActor;
};

} // namespace qx
