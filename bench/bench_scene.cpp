// Benchmark of drawing the terrain's block meshes through the scene against the same triangles as one buffer.
#include "OffscreenDevice.h"

#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshTable.h"
#include "engine/platform/gfx/Platform.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/Scene8.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kPoints = 129; // points per row of the terrain
constexpr int kBlocks = kPoints - 1;
constexpr float kCell = 64.0f;

float height(int x, int z)
{
    return 40.0f * std::sin(float(x) * 0.3f) * std::cos(float(z) * 0.2f);
}

struct Fixture {
    qx::gfx::PlatformPtr platform;
    qx::gfx::DevicePtr device;
    std::shared_ptr<qx::Scene8> scene;
    std::vector<qx::Mesh8> blocks;
    qx::gfx::VertexBufferPtr merged;
    int32_t mergedTriangles = 0;
    std::vector<uint8_t> cleared; // the back buffer of a frame without drawing

    Fixture()
    {
        using namespace qx;
        qxbench::useOffscreenDevice(platform, device);
        resetMaterialTable();
        scene = Scene8::create();
        scene->SetViewFrustum(60, 20000);
        const float middle = kBlocks * kCell / 2;
        scene->SetCamera(middle, 9000, middle - 10, middle, 0, middle);
        QuillmarenGlobal::UpdateFrustumPlanes();
        std::vector<gfx::NormalVertex> all;
        for (int bz = 0; bz < kBlocks; ++bz) {
            for (int bx = 0; bx < kBlocks; ++bx) {
                Mesh8 m = createMeshInTable("");
                m.SetVertexType(QX_NORMAL_VERTEX);
                const float x = float(bx) * kCell, z = float(bz) * kCell;
                m.AddFaceFromPoint(Texture8{}, x, height(bx, bz), z, x, height(bx, bz + 1), z + kCell, x + kCell,
                                   height(bx + 1, bz), z, x + kCell, height(bx + 1, bz + 1), z + kCell);
                m.ComputeSphere();
                const auto& v = m.record().Geometry.Vertices;
                const int order[6] = {0, 1, 2, 2, 1, 3};
                for (int k : order)
                    all.push_back({v[size_t(k)].x, v[size_t(k)].y, v[size_t(k)].z, v[size_t(k)].nx, v[size_t(k)].ny,
                                   v[size_t(k)].nz, 0, 0, 0, 0});
                blocks.push_back(m);
            }
        }
        merged = device->CreateVertexBuffer(int32_t(all.size() * sizeof(gfx::NormalVertex)), gfx::FVF_NORMALVERTEX);
        auto out = merged->Lock(0, 0);
        std::memcpy(out.data(), all.data(), out.size());
        merged->Unlock();
        mergedTriangles = int32_t(all.size() / 3);
        // The cleared frame, for checking that the benchmarks draw something.
        device->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        device->EndScene();
        cleared = device->ReadBackBuffer().bytes;
        // One frame first: it creates the meshes' device buffers, which later frames only reuse.
        device->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        scene->RenderAllMeshes();
        device->EndScene();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Ends the frame and reads it back (which waits for the drawing); false when the frame is the cleared one.
bool finishFrame(const Fixture& f)
{
    f.device->EndScene();
    const qx::gfx::SurfaceData frame = f.device->ReadBackBuffer();
    benchmark::DoNotOptimize(frame.bytes.data());
    return frame.bytes != f.cleared;
}

void BM_RenderAllMeshes(benchmark::State& state)
{
    Fixture& f = fixture();
    bool drawn = false;
    for (auto _ : state) {
        f.device->Clear(qx::gfx::CLEAR_TARGET | qx::gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
        f.device->BeginScene();
        f.scene->RenderAllMeshes();
        drawn = finishFrame(f);
    }
    if (!drawn) state.SkipWithError("the terrain was not drawn");
}
BENCHMARK(BM_RenderAllMeshes)->Unit(benchmark::kMillisecond);

// Baseline: the same triangles, one buffer, one draw, through the same device.
void BM_OneVertexBuffer(benchmark::State& state)
{
    Fixture& f = fixture();
    auto& dev = *f.device;
    bool drawn = false;
    for (auto _ : state) {
        dev.Clear(qx::gfx::CLEAR_TARGET | qx::gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
        dev.BeginScene();
        dev.SetTransform(qx::gfx::TS_WORLD, qx::QX_MATRIX{});
        dev.SetRenderState(qx::gfx::RS_LIGHTING, 1);
        dev.SetTexture(0, nullptr);
        dev.SetMaterial(qx::engineState().scene.MaterialTable[0].Material);
        dev.SetVertexShader(qx::gfx::FVF_NORMALVERTEX);
        dev.SetStreamSource(0, f.merged, 40);
        dev.DrawPrimitive(qx::gfx::PT_TRIANGLELIST, 0, f.mergedTriangles);
        drawn = finishFrame(f);
    }
    if (!drawn) state.SkipWithError("the terrain was not drawn");
}
BENCHMARK(BM_OneVertexBuffer)->Unit(benchmark::kMillisecond);

} // namespace
