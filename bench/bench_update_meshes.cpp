// Benchmark of the editor's block mesh update (every block's four vertices moved to its corner points and
// its bounds recomputed) on 129 x 129 and 181 x 181 point terrains, against a copy of the same vertex
// bytes measured in the same run.
#include "editor/shell/ModRender.h"
#include "editor/terrain/BlockMeshes.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/TerrainGrid.h"
#include "engine/mesh/Mesh8.h"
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

// Every point raised by one step: every block changed.
void BM_UpdateMeshes(benchmark::State& state)
{
    makeTerrain(int(state.range(0)));
    float h = 0;
    for (auto _ : state) {
        h += 16;
        for (TerrainPoint& p : ModVariables::Points) p.Y = h;
        ModRender::UpdateMeshes();
    }
    state.counters["blocks"] = double(ModVariables::BlockTotal());
    if (ModVariables::BlockMeshes[1].GetVertexPosition(0).y != h) state.SkipWithError("the meshes were not moved");
    dropTerrain();
}

// A radius-4 stroke: the points within four cells of the middle raised by one step, then updated.
void BM_UpdateMeshesStroke(benchmark::State& state)
{
    const int points = int(state.range(0));
    makeTerrain(points);
    ModRender::UpdateMeshes();
    const int middle = points / 2;
    float h = 0;
    for (auto _ : state) {
        h += 16;
        for (int r = middle - 4; r <= middle + 4; ++r)
            for (int c = middle - 4; c <= middle + 4; ++c) ModVariables::Points[int64_t(r) * points + c + 1].Y = h;
        ModRender::UpdateMeshes();
    }
    const int64_t centreBlock = int64_t(middle) * (points - 1) + middle + 1;
    int64_t corner[BlockMeshes::kVertexCount];
    BlockMeshes::CornerPoints(centreBlock, corner);
    if (ModVariables::BlockMeshes[centreBlock].GetVertexPosition(0).y != ModVariables::Points[corner[0]].Y || h == 0)
        state.SkipWithError("the stroke's meshes were not moved");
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
BENCHMARK(BM_UpdateMeshesStroke)->Arg(181)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
