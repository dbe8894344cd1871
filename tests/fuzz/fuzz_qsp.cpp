// Fuzzes the QSP level reader, then loads and draws (on a recording device) what it accepts.
#include "FuzzInputFile.h"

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
    static const qxfuzz::InputFile input("qsp");
    qx::EngineState& es = qx::engineState();
    es.core.DebugFileName = "/dev/null";
    try {
        (void)qx::readQspLevel(std::span<const uint8_t>(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    if (!input.write(data, size)) return 0;
    if (!es.device.Device3D) es.device.Device3D = std::make_shared<qx::gfx::RecordingDevice>();
    auto level = qx::BSPTree8::create();
    std::string name = input.path;
    level->Load(name);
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
    es.core.CurrentLevelTree.reset();
    if (auto* rec = dynamic_cast<qx::gfx::RecordingDevice*>(es.device.Device3D.get())) rec->clearCalls();
    return 0;
}
