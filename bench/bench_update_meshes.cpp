// Benchmark of the editor's block mesh update (every block's four vertices moved to its corner points and
// its bounds recomputed) on 129 x 129 and 181 x 181 point terrains, against a copy of the same vertex
// bytes measured in the same run.
#include "editor/shell/ModRender.h"
#include "editor/terrain/BlockMeshes.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/TerrainGrid.h"
#include "engine/mesh/MeshTable.h"
#include "engine/scene/Scene8.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t kVertexBytes = 4 * (40 + 36); // four vertices per block, in both layouts

void makeTerrain(int points)
{
    qx::resetMeshTable();
    ModVariables::EngineScene = qx::Scene8::create();
    TerrainGrid::Build(points, points, 64);
    BlockMeshes::Allocate();
    BlockMeshes::Build(nullptr, false);
}

void dropTerrain()
{
    ModVariables::BlockMeshes.redim(0);
    ModVariables::EngineScene.reset();
    qx::resetMeshTable();
}

void BM_UpdateMeshes(benchmark::State& state)
{
    makeTerrain(int(state.range(0)));
    float h = 0;
    for (auto _ : state) {
        h += 16;
        ModVariables::Points[1].Y = h; // a tool's change; the update moves every block anyway
        ModRender::UpdateMeshes();
    }
    state.counters["blocks"] = double(ModVariables::BlockTotal());
    dropTerrain();
}

void BM_CopyVertexBytes(benchmark::State& state)
{
    const size_t blocks = size_t(state.range(0) - 1) * size_t(state.range(0) - 1);
    const size_t bytes = blocks * kVertexBytes;
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_CopyVertexBytes)->Arg(129)->Arg(181)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateMeshes)->Arg(129)->Arg(181)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
