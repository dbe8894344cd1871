// Fuzzes the QSP level reader, then loads (in the texture folder, where its texture names lead) and draws
// (on a recording device) what it accepts.
#include "FuzzFreshEngine.h"
#include "FuzzInputFile.h"
#include "FuzzTextureFolder.h"

#include "engine/core/EngineState.h"
#include "engine/levels/BSPTree8.h"
#include "engine/levels/QspLevel.h"
#include "engine/platform/gfx/RecordingDevice.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qxfuzz::InputFile input(qxfuzz::textureFolder(), "input.qsp");
    qxfuzz::freshEngine();
    qx::EngineState& es = qx::engineState();
    try {
        (void)qx::readQspLevel(std::span<const uint8_t>(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    if (!input.write(data, size)) return 0;
    const qxfuzz::InTextureFolder here;
    auto level = qx::BSPTree8::create();
    std::string name = input.path;
    level->Load(name);
    qxfuzz::countTextures(qxfuzz::texturesInTable());
    for (float y : {10.0f, -10.0f, 100.0f}) {
        es.device.CameraPosition = {0, y, 0};
        try {
            level->Render();
        } catch (const std::exception&) {
            // The banner needs a font the fuzzer does not make.
        }
    }
    for (int32_t leaf = 0; leaf < int32_t(level->Qsp.Leaves.size()) && leaf < 64; ++leaf)
        (void)level->DecodeQspVisibility(leaf);
    // What the input made goes with it: whatever outlives this is a leak.
    es.core.CurrentLevelTree.reset();
    level.reset();
    qxfuzz::freshEngine();
    return 0;
}
