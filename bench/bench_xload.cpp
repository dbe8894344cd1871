// Loading the largest X files of the sample data: our whole-file reader against Irrlicht's X loader (null
// driver, no display) on the same files in the same run. Irrlicht is the baseline of each pair.
#include "IrrlichtLoadBench.h"

#include "engine/core/EngineState.h"
#include "engine/formats/MeshX.h"
#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTable.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "engine/scene/MaterialFactory8.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// The largest X files of assimp-testmodels: two text files with skins and animations, one 32-bit binary file.
constexpr const char* kFiles[] = {"Testwuson.X", "anim_test.x", "BCN_Epileptic.X", "fromtruespace_bin32.x"};

std::string samplePath(int64_t index)
{
    const char* root = std::getenv("QX_SAMPLE_DATA");
    const char* home = std::getenv("HOME");
    const std::string base = root && *root ? root : std::string(home ? home : "") + "/.cache/quillmaren3d-sample-data";
    return base + "/usr/share/assimp/models/X/" + kFiles[index];
}

void BM_LoadXFile(benchmark::State& state)
{
    using namespace qx;
    const std::string path = samplePath(state.range(0));
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("sample data missing: run ./scripts/sample-data");
        return;
    }
    engineState().device.Device3D = std::make_shared<gfx::RecordingDevice>();
    Mesh8 mesh = createMeshInTable("bench");
    int64_t vertices = 0;
    for (auto _ : state) {
        std::string name = path;
        MeshX::LoadXFile(name, mesh);
        vertices = mesh.record().Geometry.VertexCount;
        state.PauseTiming();
        resetMaterialTable(); // every load adds its materials
        state.ResumeTiming();
    }
    if (vertices <= 0) state.SkipWithError("nothing was loaded");
    state.SetLabel(std::string(kFiles[state.range(0)]) + ", " + std::to_string(vertices) + " vertices");
    resetMeshTable();
    engineState().device.Device3D.reset();
}

void BM_IrrlichtLoadX(benchmark::State& state)
{
    const std::string path = samplePath(state.range(0));
    qxbench::irrlichtLoads(state, std::filesystem::exists(path) ? path : std::string(), kFiles[state.range(0)]);
}

} // namespace

BENCHMARK(BM_LoadXFile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrrlichtLoadX)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
