// Fuzzes the Quake 3 level reader, then loads (in the texture folder, where its shader names lead), draws (on
// a recording device) and queries what it accepts.
#include "FuzzFreshEngine.h"
#include "FuzzInputFile.h"
#include "FuzzTextureFolder.h"

#include "engine/core/EngineState.h"
#include "engine/levels/BSPTree8.h"
#include "engine/levels/Quake3Level.h"
#include "engine/platform/gfx/RecordingDevice.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qxfuzz::InputFile input(qxfuzz::textureFolder(), "input.bsp");
    qxfuzz::freshEngine();
    qx::EngineState& es = qx::engineState();
    try {
        (void)qx::readQuake3Level(std::span<const uint8_t>(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    if (!input.write(data, size)) return 0;
    const qxfuzz::InTextureFolder here;
    auto level = qx::BSPTree8::create();
    level->SetCurvePrecision(qx::QX_CURVE_HIGH);
    std::string name = input.path;
    level->Load(name);
    qxfuzz::countTextures(qxfuzz::levelTextures(*level));
    es.device.CameraPosition = {0, 64, 0};
    es.device.CameraLookAt = {0, 64, 64};
    try {
        level->Render();
    } catch (const std::exception&) {
    }
    level->SetParameters(true, false, 1, true);
    try {
        level->Render();
    } catch (const std::exception&) {
    }
    qx::QX_VECTOR3 p{0, 64, 0}, e{0, 0, 0};
    level->DetectCollision(p, e);
    // The sphere walks fail on a broken tree with an error, never by reading past the arrays.
    try {
        qx::QX_VECTOR3 from{0, 64, 0}, to{0, 32, 0};
        float radius = 48;
        level->AdvancedSphereCollision(from, to, radius);
        p = {0, 64, 0};
        level->StayOnFloor(p);
    } catch (const std::exception&) {
    }
    (void)level->GetStartPlayerPosition();
    (void)level->FindCameraCluster({1, 2, 3});
    // What the input made goes with it: whatever outlives this is a leak.
    es.core.CurrentLevelTree.reset();
    level.reset();
    qxfuzz::freshEngine();
    return 0;
}
