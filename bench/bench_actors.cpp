// Loading and posing the studio model man.mdl: the engine's actor against Irrlicht 1.8's Half-Life model
// loader on its null driver, the same file in the same run.
#include "engine/actors/Actor8.h"
#include "engine/core/EngineState.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "engine/scene/MaterialFactory8.h"
#include "IrrlichtPeer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// man.mdl of the sample data (./scripts/sample-data), or empty when it is missing.
std::string manModel()
{
    const char* root = std::getenv("QX_SAMPLE_DATA");
    const std::filesystem::path base = root && *root ? std::filesystem::path(root)
                                                     : std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "") /
                                                           ".cache/quillmaren3d-sample-data";
    const std::filesystem::path file = base / "usr/share/assimp/models/MDL/MDL (HL1)/man.mdl";
    return std::filesystem::is_regular_file(file) ? file.string() : std::string();
}

// The engine: a new actor loads the file, then one draw poses and skins it on a recording device.
void BM_ActorLoadAndPose(benchmark::State& state)
{
    const std::string path = manModel();
    if (path.empty()) return state.SkipWithError("man.mdl is missing: run ./scripts/sample-data");
    qx::EngineState& es = qx::engineState();
    es.core.DebugFileName = "/dev/null";
    auto device = std::make_shared<qx::gfx::RecordingDevice>();
    es.device.Device3D = device;
    qx::resetMaterialTable(); // the default material the drawing sets
    int64_t draws = 0;
    for (auto _ : state) {
        // The list keeps every actor until it is released: each load starts from an empty one.
        es.actors = qx::ActorState{};
        auto actor = qx::Actor8::create();
        actor->Load(path);
        if (actor->ModelKind() != qx::QX_MODEL_HALFLIFE_MDL) return state.SkipWithError("the actor did not load");
        actor->Render();
        draws += static_cast<int64_t>(device->callsStartingWith("DrawPrimitiveUP").size());
        device->clearCalls();
    }
    if (draws == 0) state.SkipWithError("nothing was drawn");
    es.device.Device3D.reset();
}

// Irrlicht: the scene manager loads the file, then the mesh of frame 1 is built; the cache is emptied
// so every iteration reads the file again.
void BM_IrrlichtLoadAndPose(benchmark::State& state)
{
    const std::string path = manModel();
    if (path.empty()) return state.SkipWithError("man.mdl is missing: run ./scripts/sample-data");
    qxbench::IrrlichtPeer irrlicht;
    if (!irrlicht.started()) return state.SkipWithError("Irrlicht made no null device");
    int64_t buffers = 0;
    for (auto _ : state) {
        const int posed = irrlicht.loadAndPose(path);
        if (posed < 0) return state.SkipWithError("Irrlicht did not load the file");
        buffers += posed;
    }
    if (buffers == 0) state.SkipWithError("Irrlicht posed nothing");
}

BENCHMARK(BM_IrrlichtLoadAndPose)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ActorLoadAndPose)->Unit(benchmark::kMicrosecond);

} // namespace
