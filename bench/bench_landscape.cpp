// Benchmark of creating and drawing a 16 x 16 chunk landscape at precision 16 from a 257 x 257 height map;
// bench_landscape_x11 measures Irrlicht's terrain node on the same map, in the same run of scripts/bench.
#include "BenchHeightMap.h"
#include "OffscreenDevice.h"

#include "engine/core/EngineState.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/landscape/Landscape8.h"
#include "engine/scene/MaterialFactory8.h"

#include <benchmark/benchmark.h>

namespace {

// Holds one offscreen device, a landscape built from the bench height map and a camera over it,
// made once and shared by both benchmarks through fixture().
struct Fixture {
    qx::gfx::PlatformPtr platform;
    qx::gfx::DevicePtr device;
    std::shared_ptr<qx::Landscape8> land;

    Fixture()
    {
        using namespace qx;
        qxbench::useOffscreenDevice(platform, device);
        resetMaterialTable();
        land = Landscape8::create();
        // A 16 x 16 grid gives the 256 chunks that the create benchmark checks for.
        land->GenerateHugeTerrain(qxbench::heightMapFile(), QX_PRECISION_AVERAGE, 16, 16, 0, 0);
        // The whole grid in view from above its middle.
        device->SetTransform(gfx::TS_VIEW, Math3D::MatrixLookAtLH({2048, 3000, -600}, {2048, 0, 1800}, {0, 1, 0}));
        device->SetTransform(gfx::TS_PROJECTION, Math3D::MatrixPerspectiveFovLH(1.0f, 800.0f / 600.0f, 1, 20000));
        engineState().core.FrustumPlanes = {};
    }
};

Fixture& fixture()
{
    // Built on the first call only, so the device and material table are set up once for the whole
    // run.
    static Fixture f;
    return f;
}

void BM_CreateLandscape(benchmark::State& state)
{
    // Called only so that the offscreen device and reset material table exist before the timed
    // landscapes are created.
    fixture();
    for (auto _ : state) {
        auto land = qx::Landscape8::create();
        land->GenerateHugeTerrain(qxbench::heightMapFile(), qx::QX_PRECISION_AVERAGE, 16, 16, 0, 0);
        // 16 x 16 = 256; any other count means the grid was not built in full.
        if (land->state().ChunkCount != 256) state.SkipWithError("the grid was not built");
        benchmark::DoNotOptimize(land->state().Chunks.data());
    }
}
BENCHMARK(BM_CreateLandscape)->Unit(benchmark::kMillisecond);

void BM_DrawLandscape(benchmark::State& state)
{
    Fixture& f = fixture();
    qx::engineState().core.CurrentLandscape = f.land;
    for (auto _ : state) {
        // Reset each frame, so the check below counts one frame: 256 chunks of 574 triangles,
        // 146944 in all.
        qx::engineState().core.TriangleCount = 0;
        f.device->Clear(qx::gfx::CLEAR_TARGET | qx::gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
        f.device->BeginScene();
        f.land->Render(false, false);
        f.device->EndScene();
        // The read-back falls inside the timed loop, so each timed frame includes fetching its
        // pixels.
        benchmark::DoNotOptimize(f.device->ReadBackBuffer().bytes.data());
        if (qx::engineState().core.TriangleCount != 256 * 574) state.SkipWithError("not every chunk was drawn");
    }
}
BENCHMARK(BM_DrawLandscape)->Unit(benchmark::kMillisecond);

} // namespace
