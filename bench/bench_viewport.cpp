// Frames per second of the editor's main-loop iteration (camera, picking, tool step, interface,
// frame, overlays, present) offscreen at 800 x 600 on 65 x 65 and 129 x 129 point terrains, idle and
// during a Raise/Lower stroke, against a bare frame (clear and present) measured in the same run.
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/ModViewport.h"
#include "editor/shell/ProgramEngine.h"
#include "editor/terrain/BlockMeshes.h"
#include "editor/terrain/GenerationProgress.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/NewMapPipeline.h"
#include "editor/terrain/ProgramGenerationSteps.h"
#include "editor/terrain/TerrainGrid.h"
#include "editor/tools/ModTools.h"
#include "engine/core/InputEngine8.h"
#include "engine/core/Quillmaren8.h"
#include "engine/platform/input/FedInputBackend.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

ModViewport::Pointer pointer{400, 300, true};

// The engine started once, offscreen, with the driver's default 800 x 600 frame.
void startEngine()
{
    if (ModVariables::Engine) return;
    setenv("QX_HEADLESS", "1", 1);
    const auto config = std::filesystem::temp_directory_path() / "bench_viewport_config";
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ModVariables::Engine = std::make_shared<qx::Quillmaren8>();
    ModVariables::Engine->SetDebugFile((config / "debug.txt").string());
    (void)ModVariables::Engine->Init3DWindowedMode(0, true);
    ProgramEngine::Install();
    NewMapPipeline::Engine = std::make_shared<ProgramGenerationSteps>();
    MenuModel::instance().createItems();
    ModTools::InitMenus();
    ModViewport::Window.PointerInView = [] { return pointer; };
    // The main window installs the same step for every tool item; the checked tool's step runs.
    const auto step = [] { ModTools::RunActiveToolStep(); };
    ModMainLoop::ToolSteps = {step, step, step, step, step, step};
}

// A new flat map as the new-terrain dialog makes it, seen from high above its middle.
void newMap(int points)
{
    startEngine();
    GenerationEngineSteps& steps = NewMapPipeline::Steps();
    steps.ResetMap();
    steps.CreateEngineObjects();
    steps.SetupScene();
    TerrainGrid::Build(points, points, 64);
    steps.AllocateBlockMeshes(ModVariables::BlockTotal());
    steps.AllocateUndo(ModVariables::PointTotal());
    NoProgress none;
    steps.BuildBlockMeshes(none);
    ModTools::SelectTool(ModTools::Tool::RaiseLower);
    ModMovement::CameraY = 3000;
    ModMovement::CameraPitch = -1.3f;
    ModMainLoop::LoopRunning = true;
    ModMainLoop::EnterLoop();
}

void leftButton(bool down)
{
    if (auto fed = qx::InputEngine8::FedBackend()) fed->SetButton(0, down);
    ModVariables::EngineInput->ForceUpdate();
}

// Frames per second of wall time (the benchmarks run on real time), and the block the frames worked on.
void frames(benchmark::State& state)
{
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["block"] = static_cast<double>(ModMovement::SelectedBlock);
}

void BM_IterationIdle(benchmark::State& state)
{
    newMap(static_cast<int>(state.range(0)));
    pointer = {400, 300, true};
    // The first frame makes the meshes' device buffers; later frames reuse them.
    ModMainLoop::RunIteration();
    for (auto _ : state) ModMainLoop::RunIteration();
    frames(state);
}

// Counts the mesh updates of a stroke and the ones that followed a height change of the selected block.
struct StrokeCheck {
    int64_t updates = 0;
    int64_t changed = 0;
    float lastHeight = 0;

    void install()
    {
        ModRender::UpdateMeshesHook = [this] {
            ++updates;
            const float h = selectedHeight();
            if (h != lastHeight) ++changed;
            lastHeight = h;
            BlockMeshes::Update();
        };
        lastHeight = selectedHeight();
    }
    static float selectedHeight()
    {
        const int32_t b = ModMovement::SelectedBlock;
        if (b < 1 || b > ModVariables::BlockTotal()) return 0;
        return ModVariables::Points[static_cast<int64_t>(ModVariables::Blocks[b].Corner1)].Y;
    }
};

void BM_IterationStroke(benchmark::State& state)
{
    newMap(static_cast<int>(state.range(0)));
    pointer = {400, 300, true};
    ModMainLoop::RunIteration();
    // The first frame of the stroke takes the pointer's starting height.
    leftButton(true);
    ModMainLoop::RunIteration();
    // A frame works with the pointer kept at the end of the frame before: this one ends holding the
    // moved pointer, so that the first measured frame already sees a move.
    pointer.y = 292;
    ModMainLoop::RunIteration();
    StrokeCheck check;
    check.install();
    // The pointer moves up and down by 8 pixels: every frame the Raise/Lower step changes heights and
    // the block meshes are updated.
    bool up = false;
    for (auto _ : state) {
        pointer.y = up ? 292 : 300;
        up = !up;
        ModMainLoop::RunIteration();
    }
    ModRender::UpdateMeshesHook = nullptr;
    frames(state);
    state.counters["updates"] = static_cast<double>(check.updates);
    leftButton(false);
    ModMainLoop::RunIteration();
    if (check.updates != static_cast<int64_t>(state.iterations()) || check.changed != check.updates) {
        state.SkipWithError("the stroke did not change heights and update the meshes every frame");
    }
}

void BM_BareFrame(benchmark::State& state)
{
    newMap(65);
    for (auto _ : state) {
        ModVariables::Engine->Clear();
        ModVariables::Engine->RenderToScreen();
    }
    frames(state);
}

BENCHMARK(BM_BareFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each stroke runs right after its idle baseline of the same size: frames of a map made after a larger one
// come out slower (in both kinds), so a stroke measured after the larger idle map paid for that map.
BENCHMARK(BM_IterationIdle)->Arg(65)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IterationStroke)->Arg(65)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IterationIdle)->Arg(129)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IterationStroke)->Arg(129)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The engine objects go while the thread's engine state still exists: left to the static destructors,
    // they would log their teardown through a state already destroyed (into a file with a garbage name).
    ModReset::ResetMap();
    ModVariables::Engine.reset();
    return 0;
}
