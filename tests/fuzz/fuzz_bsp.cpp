// Fuzzes the Half-Life BSP reader, then loads, queries and draws (on a recording device) what it accepts.
#include "FuzzFreshEngine.h"

#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/levels/BSPTree8.h"
#include "engine/levels/HalfLifeLevel.h"
#include "engine/platform/gfx/RecordingDevice.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <unistd.h>

namespace {

// The level file of the run, removed when the process ends.
struct LevelFile {
    std::string path;
    LevelFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz-bsp-XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd >= 0) ::close(fd);
    }
    ~LevelFile() { ::unlink(path.c_str()); }
};

const std::string& levelPath()
{
    static const LevelFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qxfuzz::freshEngine();
    qx::EngineState& es = qx::engineState();
    try {
        (void)qx::readHalfLifeLevel(std::span<const uint8_t>(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    std::FILE* file = std::fopen(levelPath().c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    auto level = qx::BSPTree8::create();
    std::string name = levelPath();
    level->Load(name, true, false);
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
