// Frame time of each end-to-end scene (the engine tests' OpenArena level with a walking player, landscape
// sky, Half-Life room with a studio model, skinned X actor, particles, 2D layer) offscreen at 800 x 600,
// against the engine's empty frame in the same run.
#include "bench/EngineFrameBench.h"
#include "tests/engine/e2e/E2EScenes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The scenes read the sample data (QX_SAMPLE_DATA, by default where ./scripts/sample-data puts it) and
// extract pk3 members under QX_BUILD_BIN/..; a run without a build tree extracts them into a folder of its own.
const bool kSampleData = [] {
    const char* root = std::getenv("QX_SAMPLE_DATA");
    const char* home = std::getenv("HOME");
    if ((root == nullptr || *root == '\0') && home != nullptr)
        setenv("QX_SAMPLE_DATA", (std::string(home) + "/.cache/quillmaren3d-sample-data").c_str(), 1);
    const char* bin = std::getenv("QX_BUILD_BIN");
    if (bin == nullptr || *bin == '\0')
        setenv("QX_BUILD_BIN", (std::filesystem::temp_directory_path() / "qxbench-sample" / "bin").c_str(), 1);
    return true;
}();

void BM_EngineEmptyFrame(benchmark::State& state)
{
    qxbench::engineEmptyFrame(state);
}
BENCHMARK(BM_EngineEmptyFrame)->Unit(benchmark::kMicrosecond);

// Frames of one scene, made by make(engine, folder); the last frame must show something.
template <typename Scene, typename Make>
void sceneFrames(benchmark::State& state, Make make)
{
    qxbench::BenchFolder folder;
    auto engine = qxbench::startEngine(state, folder);
    if (!engine) return;
    Scene scene = make(*engine, folder.path);
    int n = 0;
    for (auto _ : state) {
        engine->Clear();
        scene.draw(n++ % 8);
        engine->RenderToScreen();
    }
    const qx::gfx::SurfaceData last = qx::engineState().device.Device3D->ReadBackBuffer();
    if (e2etest::litShare(last) < 0.005) state.SkipWithError("the scene drew nothing");
}

void BM_Quake3LevelAndPlayer(benchmark::State& state)
{
    sceneFrames<e2etest::Quake3Walk>(state, [](qx::Quillmaren8& e, const std::string& f) { return e2etest::Quake3Walk(e, f); });
}
BENCHMARK(BM_Quake3LevelAndPlayer)->Unit(benchmark::kMicrosecond);

void BM_LandscapeSky(benchmark::State& state)
{
    sceneFrames<e2etest::LandscapeSky>(state, [](qx::Quillmaren8&, const std::string& f) { return e2etest::LandscapeSky(f); });
}
BENCHMARK(BM_LandscapeSky)->Unit(benchmark::kMicrosecond);

void BM_HalfLifeRoomAndStudioModel(benchmark::State& state)
{
    sceneFrames<e2etest::HalfLifeRoom>(state, [](qx::Quillmaren8&, const std::string& f) { return e2etest::HalfLifeRoom(f); });
}
BENCHMARK(BM_HalfLifeRoomAndStudioModel)->Unit(benchmark::kMicrosecond);

void BM_SkinnedXActor(benchmark::State& state)
{
    sceneFrames<e2etest::SkinnedActor>(state, [](qx::Quillmaren8&, const std::string&) { return e2etest::SkinnedActor(); });
}
BENCHMARK(BM_SkinnedXActor)->Unit(benchmark::kMicrosecond);

void BM_Particles(benchmark::State& state)
{
    sceneFrames<e2etest::Particles>(state, [](qx::Quillmaren8&, const std::string& f) { return e2etest::Particles(f); });
}
BENCHMARK(BM_Particles)->Unit(benchmark::kMicrosecond);

void BM_Layer2D(benchmark::State& state)
{
    sceneFrames<e2etest::Layer2D>(state, [](qx::Quillmaren8&, const std::string& f) { return e2etest::Layer2D(f); });
}
BENCHMARK(BM_Layer2D)->Unit(benchmark::kMicrosecond);

} // namespace
