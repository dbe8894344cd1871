// Loading and posing the studio model man.mdl, and loading an MD3 whose shaders name no picture there: the
// engine's actor against Irrlicht 1.8's loaders on its null driver, the same file in the same run.
#include "engine/actors/Actor8.h"
#include "engine/core/EngineState.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "engine/scene/MaterialFactory8.h"
#include "IrrlichtPeer.h"

#include "tests/support/ZipFiles.h"

#include <benchmark/benchmark.h>
#include <zip.h>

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

// OpenArena's models/players/sarge/head.md3 (5,892 bytes, from the sample data's pak0.pk3), alone in a folder
// of its own: the pictures its shaders name are not there. Empty when the sample data is missing.
std::string lonelyHead()
{
    const char* root = std::getenv("QX_SAMPLE_DATA");
    const std::filesystem::path base = root && *root ? std::filesystem::path(root)
                                                     : std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "") /
                                                           ".cache/quillmaren3d-sample-data";
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "qx-bench-md3" / "head.md3";
    if (std::filesystem::is_regular_file(out)) return out.string();
    int error = 0;
    zip_t* archive = zip_open((base / "usr/share/games/openarena/baseoa/pak0.pk3").c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) return {};
    std::vector<char> bytes;
    const zip_int64_t index = zip_name_locate(archive, "models/players/sarge/head.md3", 0);
    const bool read = index >= 0 && qxtest::readMember(archive, zip_uint64_t(index), bytes);
    zip_close(archive);
    return read && qxtest::writeWhole(out, bytes) ? out.string() : std::string();
}

// Both engines load from the model's folder, so the names they try are looked up in the same folder.
class InFolderOf {
public:
    explicit InFolderOf(const std::string& path) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(std::filesystem::path(path).parent_path());
    }
    ~InFolderOf() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

// The engine: a new actor loads the MD3 (its shader names looked up, none found).
void BM_ActorLoadMD3(benchmark::State& state)
{
    const std::string path = lonelyHead();
    if (path.empty()) return state.SkipWithError("pak0.pk3 is missing: run ./scripts/sample-data");
    const InFolderOf here(path);
    qx::EngineState& es = qx::engineState();
    es.core.DebugFileName = "/dev/null";
    auto device = std::make_shared<qx::gfx::RecordingDevice>();
    es.device.Device3D = device;
    int64_t loaded = 0;
    for (auto _ : state) {
        es.actors = qx::ActorState{};
        auto actor = qx::Actor8::create();
        actor->Load(path);
        loaded += actor->ModelKind() == qx::QX_MODEL_QUAKE_MD3;
    }
    if (loaded != int64_t(state.iterations())) state.SkipWithError("the MD3 did not load");
    es.device.Device3D.reset();
}

// Irrlicht: the scene manager loads the MD3 (its textures looked for, none found), then drops it from its cache.
void BM_IrrlichtLoadMD3(benchmark::State& state)
{
    const std::string path = lonelyHead();
    if (path.empty()) return state.SkipWithError("pak0.pk3 is missing: run ./scripts/sample-data");
    const InFolderOf here(path);
    qxbench::IrrlichtPeer irrlicht;
    if (!irrlicht.started()) return state.SkipWithError("Irrlicht made no null device");
    int64_t buffers = 0;
    for (auto _ : state) buffers += irrlicht.load(path);
    if (buffers == 0) state.SkipWithError("Irrlicht loaded nothing");
}

BENCHMARK(BM_IrrlichtLoadMD3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ActorLoadMD3)->Unit(benchmark::kMicrosecond);

} // namespace
