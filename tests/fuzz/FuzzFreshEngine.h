// The engine-wide state a level, script or archive reader touches, put back before each input as a fresh
// process has it: every input of a long run meets the same engine, and what one input leaves is a leak.
#pragma once

#include "FuzzModelTables.h"

#include "engine/core/EngineState.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "engine/scene/LightEngine8.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/SceneState.h"
#include "engine/scene/ShaderState.h"

#include <memory>

namespace qxfuzz {

inline void freshEngine()
{
    qx::EngineState& es = qx::engineState();
    es.core.CurrentLevelTree.reset();
    es.core.CurrentScene.reset();
    es.core.CurrentTextureFactory.reset();
    freshModelTables();
    qx::releaseLightTable();
    es.scene = qx::SceneState{};
    qx::resetMaterialTable();
    es.shader = qx::ShaderState{};
    // A device of its own per input: no call log carried from the last one.
    es.device.Device3D = std::make_shared<qx::gfx::RecordingDevice>();
}

} // namespace qxfuzz
