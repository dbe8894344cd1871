// Benchmark of an empty frame of the engine object (Clear and RenderToScreen) offscreen at 800 x 600,
// against a bare clear and present of the same size through the device in the same run.
#include "bench/EngineFrameBench.h"
#include "engine/core/EngineState.h"
#include "engine/platform/gfx/Platform.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_EngineEmptyFrame(benchmark::State& state)
{
    qxbench::engineEmptyFrame(state);
}
BENCHMARK(BM_EngineEmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_BareClearAndPresent(benchmark::State& state)
{
    setenv("QX_HEADLESS", "1", 1);
    auto platform = qx::gfx::Platform::create(true);
    qx::gfx::PresentParameters pp;
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.BackBufferFormat = qx::gfx::FMT_X8R8G8B8;
    pp.AutoDepthStencilFormat = qx::gfx::FMT_D16;
    qx::gfx::DevicePtr device = platform->CreateDevice(0, qx::gfx::DEVTYPE_HAL, 0, 0x20, pp);
    for (auto _ : state) {
        device->Clear(qx::gfx::CLEAR_TARGET | qx::gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        device->EndScene();
        device->Present(0);
    }
    device->ReadBackBuffer();
}
BENCHMARK(BM_BareClearAndPresent)->Unit(benchmark::kMicrosecond);

} // namespace
