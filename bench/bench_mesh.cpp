// Benchmarks of the block meshes of a terrain: building them, and moving their vertices and bounding them again,
// each against a copy of the same vertex bytes measured in the same run.
#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshTable.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Multiplied by the block count in BM_CopyVertexBytes: 4 * 76 = 304 bytes a block, so 16384 blocks
// copy 4,980,736 bytes an iteration.
constexpr size_t kVertexBytes = 4 * (40 + 36); // four vertices per block, in both layouts

// Lays the blocks out as 64-unit squares, 180 to a row, so block 200 sits at x = 20 * 64 = 1280, z
// = 1 * 64 = 64; each gets a table name counted from 1, one face from four points at height 0 and
// its bounding sphere before it is copied into the vector.
std::vector<qx::Mesh8> buildBlocks(int count)
{
    std::vector<qx::Mesh8> meshes;
    meshes.reserve(size_t(count));
    const int row = 180;
    for (int i = 0; i < count; ++i) {
        const float x = float(i % row) * 64, z = float(i / row) * 64;
        qx::Mesh8 m = qx::createMeshInTable(std::to_string(i + 1));
        m.SetVertexType(qx::QX_NORMAL_VERTEX);
        m.AddFaceFromPoint(qx::Texture8{1}, x, 0, z + 64, x + 64, 0, z + 64, x, 0, z, x + 64, 0, z);
        m.ComputeSphere();
        meshes.push_back(m);
    }
    return meshes;
}

// Only buildBlocks is timed; the table reset before it and the clearing after it run with timing
// paused, so every iteration builds into a freshly reset table.
void BM_BuildBlocks(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        qx::resetMeshTable();
        state.ResumeTiming();
        auto meshes = buildBlocks(count);
        // Keeps the built meshes observable so the build cannot be dropped as unused.
        benchmark::DoNotOptimize(meshes.data());
        state.PauseTiming();
        meshes.clear();
        qx::resetMeshTable();
        state.ResumeTiming();
    }
}

// The meshes are built once, outside the timed loop; each pass then rewrites every vertex height
// and recomputes the sphere, leaving x and z as they were read back.
void BM_MoveAndBound(benchmark::State& state)
{
    const int count = int(state.range(0));
    qx::resetMeshTable();
    auto meshes = buildBlocks(count);
    float h = 0;
    for (auto _ : state) {
        // The height grows each pass so the positions really change: on the third pass vertex 2
        // goes to 3 + 2 = 5.
        h += 1;
        for (qx::Mesh8& m : meshes) {
            for (int v = 0; v < 4; ++v) {
                const qx::QX_VECTOR3 p = m.GetVertexPosition(v);
                m.MoveVertex(v, p.x, h + float(v), p.z);
            }
            m.ComputeSphere();
        }
    }
    meshes.clear();
    qx::resetMeshTable();
}

// The same block counts as the mesh benchmarks, turned into bytes, so the plain copy gives a floor
// to compare against.
void BM_CopyVertexBytes(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0)) * kVertexBytes;
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        // Forces the copied bytes to count as written, so the copy is not elided.
        benchmark::ClobberMemory();
    }
}

} // namespace

// 32400 = 180 * 180, a square grid of the 180-block rows that buildBlocks lays out.
BENCHMARK(BM_CopyVertexBytes)->Arg(16384)->Arg(32400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildBlocks)->Arg(16384)->Arg(32400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveAndBound)->Arg(16384)->Arg(32400)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
