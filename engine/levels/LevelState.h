// Engine-wide state of the level area: the slot through which the scene's queries test the current level.
#pragma once

#include "engine/core/QxTypes.h"

#include <functional>

namespace qx {

struct LevelState {
    // BSPTree8.DetectCollision of CurrentLevelTree (world-space segment); false while there is no level.
    std::function<bool(QX_VECTOR3& start, QX_VECTOR3& end)> DetectCollision;
};

} // namespace qx
