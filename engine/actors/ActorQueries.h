// The actor steps of the scene's picking and collision and of Globals8.ActorPicking.
#pragma once

#include "engine/core/QxTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qx {

class Actor8;

namespace ActorQueries {

// Walks the actor list from entry 1, passing over empty entries and actors without hit boxes; the
// bone touched on the actor hit nearest the segment's start.
std::optional<int16_t> hitListedActors(QX_VECTOR3 start, QX_VECTOR3 end);

// Actor8.Collide with hit boxes; boneName gets the touched bone's name when that bone is above 0.
bool pickActor(Actor8& actor, QX_VECTOR3 start, QX_VECTOR3 end, std::string& boneName);

} // namespace ActorQueries
} // namespace qx
