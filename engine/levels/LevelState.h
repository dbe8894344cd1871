// Engine-wide state of the level area: the slot through which the scene's queries test the current level.
#pragma once

#include "engine/core/QxTypes.h"

#include <functional>
#include <memory>

namespace qx {

struct LevelState {
    // BSPTree8.DetectCollision of CurrentLevelTree (world-space segment); false while there is no level.
    std::function<bool(QX_VECTOR3& start, QX_VECTOR3& end)> DetectCollision;
    // Level objects watch it: once it has expired the thread's engine state is being torn down or gone, so a
    // level dropped then leaves the device and the tables alone.
    std::shared_ptr<int> Life = std::make_shared<int>(0);
};

} // namespace qx
