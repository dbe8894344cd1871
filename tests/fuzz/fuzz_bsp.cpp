// Fuzzes the Half-Life BSP reader, then loads (its textures from the texture folder's pack and images),
// queries and draws (on a recording device) what it accepts.
#include "FuzzFreshEngine.h"
#include "FuzzInputFile.h"
#include "FuzzTextureFolder.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/levels/BSPTree8.h"
#include "engine/levels/HalfLifeLevel.h"
#include "engine/platform/gfx/RecordingDevice.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qxfuzz::freshEngine();
    qx::EngineState& es = qx::engineState();
    try {
        (void)qx::readHalfLifeLevel(std::span<const uint8_t>(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    static const qxfuzz::InputFile input(qxfuzz::textureFolder(), "input.bsp");
    if (!input.write(data, size)) return 0;
    const qxfuzz::InTextureFolder here;
    auto level = qx::BSPTree8::create();
    // Names found in the pack come from it, the others from images named after them.
    level->OpenPackWAD(qxfuzz::textureFolder() + "/textures.wad");
    std::string name = input.path;
    level->Load(name, true, true, false, qxfuzz::textureFolder());
    qxfuzz::countTextures(qxfuzz::levelTextures(*level));
    es.device.CameraPosition = {0, 64, 0};
    es.device.CameraLookAt = {0, 64, 64};
    try {
        level->Render();
    } catch (const qx::Error&) {
        // Without the engine's start-up there is no default material: a level whose renderer draws text
        // (the QSP banner) fails the frame with an error, as the engine reports it.
    }
    qx::QX_VECTOR3 p{0, 64, 0}, e{0, 0, 0};
    try {
        level->DetectSphereCollision(p, 16);
    } catch (const std::exception&) {
    }
    p = {0, 64, 0};
    level->DetectCollision(p, e);
    (void)level->GetStartPlayerPosition();
    for (int32_t leaf = 0; leaf < level->Level.LeafCount && leaf < 64; ++leaf)
        (void)level->GatherVisibleLeaves(leaf);
    // What the input made goes with it: whatever outlives this is a leak.
    es.core.CurrentLevelTree.reset();
    level.reset();
    qxfuzz::freshEngine();
    return 0;
}
