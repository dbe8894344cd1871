// Benchmark of the GL device's light ranges: the same lit draws under a point light whose range reaches every
// vertex, with the ranges held against each draw and without (as GL's own lights are), in the same run; and,
// for its cost, the same with a range that ends among the vertices.
#include "OffscreenDevice.h"

#include "engine/core/Math3D.h"
#include "engine/platform/gfx/GlDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace qx::gfx;

constexpr int kMeshes = 2048;   // small indexed meshes, each in buffers of its own, a world matrix each
constexpr int kPatches = 16384; // four-vertex strips, each in a buffer of its own: one kept batch

struct Fixture {
    PlatformPtr platform;
    DevicePtr device;
    std::vector<VertexBufferPtr> meshVertices, patches;
    std::vector<IndexBufferPtr> meshIndices;
    std::vector<uint8_t> cleared;

    Fixture()
    {
        qxbench::useOffscreenDevice(platform, device);
        // A 5 x 5 grid of 32 triangles a mesh, a little bumpy so that the light shades it.
        std::vector<NormalVertex> grid;
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i)
                grid.push_back({float(i) * 0.25f, float(j) * 0.25f, 0.05f * float((i + j) % 2), 0.1f * float(i - 2),
                                0.1f * float(j - 2), -1, 0, 0, 0, 0});
        std::vector<uint16_t> indices;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                const auto k = uint16_t(j * 5 + i);
                for (const uint16_t v :
                     {k, uint16_t(k + 5), uint16_t(k + 1), uint16_t(k + 1), uint16_t(k + 5), uint16_t(k + 6)})
                    indices.push_back(v);
            }
        for (int m = 0; m < kMeshes; ++m) {
            meshVertices.push_back(
                device->CreateVertexBuffer(int32_t(grid.size() * sizeof(NormalVertex)), FVF_NORMALVERTEX));
            std::memcpy(meshVertices.back()->Lock(0, 0).data(), grid.data(), grid.size() * sizeof(NormalVertex));
            meshVertices.back()->Unlock();
            meshIndices.push_back(device->CreateIndexBuffer(int32_t(indices.size() * 2), FMT_INDEX16));
            std::memcpy(meshIndices.back()->Lock(0, 0).data(), indices.data(), indices.size() * 2);
            meshIndices.back()->Unlock();
        }
        // Patches 0.2 wide in a 128 x 128 square about the origin.
        for (int p = 0; p < kPatches; ++p) {
            const float x = 0.2f * float(p % 128) - 12.8f, y = 0.2f * float(p / 128) - 12.8f;
            const NormalVertex v[4] = {{x, y + 0.2f, 0, 0, 0.1f, -1, 0, 0, 0, 0},
                                       {x + 0.2f, y + 0.2f, 0.02f, 0.1f, 0, -1, 0, 0, 0, 0},
                                       {x, y, 0.01f, 0, -0.1f, -1, 0, 0, 0, 0},
                                       {x + 0.2f, y, 0, -0.1f, 0, -1, 0, 0, 0, 0}};
            patches.push_back(device->CreateVertexBuffer(sizeof v, FVF_NORMALVERTEX));
            std::memcpy(patches.back()->Lock(0, 0).data(), v, sizeof v);
            patches.back()->Unlock();
        }
        device->SetTransform(TS_PROJECTION, qx::Math3D::MatrixPerspectiveFovLH(1.2f, 800.0f / 600.0f, 1, 100));
        device->SetTransform(TS_VIEW, qx::Math3D::MatrixTranslation(0, 0, 20));
        device->SetRenderState(RS_LIGHTING, 1);
        device->SetRenderState(RS_CULLMODE, CULL_NONE);
        Material m;
        m.Diffuse = {0.9f, 0.8f, 0.7f, 1};
        m.Ambient = {0.2f, 0.2f, 0.2f, 1};
        device->SetMaterial(m);
        Light sun;
        sun.Type = LIGHT_DIRECTIONAL;
        sun.Diffuse = {0.3f, 0.3f, 0.4f, 1};
        sun.Direction = {0.2f, -0.4f, 1};
        device->SetLight(0, sun);
        device->LightEnable(0, true);
        device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0, 1.0f, 0);
        device->BeginScene();
        device->EndScene();
        cleared = device->ReadBackBuffer().bytes;
    }

    // A point light in front of the middle with the given range.
    void lamp(float range)
    {
        Light l;
        l.Type = LIGHT_POINT;
        l.Diffuse = l.Ambient = {1, 0.9f, 0.8f, 1};
        l.Position = {0.5f, -0.3f, -4};
        l.Attenuation0 = 1;
        l.Attenuation1 = 0.02f;
        l.Range = range;
        device->SetLight(1, l);
        device->LightEnable(1, true);
    }

    GlDevice& gl() { return dynamic_cast<GlDevice&>(*device); }

    void drawMeshes()
    {
        device->SetVertexShader(FVF_NORMALVERTEX);
        for (int m = 0; m < kMeshes; ++m) {
            device->SetTransform(
                TS_WORLD, qx::Math3D::MatrixTranslation(0.3f * float(m % 64) - 9.6f, 0.3f * float(m / 64) - 4.8f, 0));
            device->SetStreamSource(0, meshVertices[size_t(m)], sizeof(NormalVertex));
            device->SetIndices(meshIndices[size_t(m)], 0);
            device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 25, 0, 32);
        }
    }

    void drawPatches()
    {
        device->SetVertexShader(FVF_NORMALVERTEX);
        device->SetTransform(TS_WORLD, qx::QX_MATRIX{});
        for (const VertexBufferPtr& vb : patches) {
            device->SetStreamSource(0, vb, sizeof(NormalVertex));
            device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2);
        }
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

enum Scene { Meshes, Patches };

// Frames of one scene under the lamp, ranges held against the draws or not. Checks that the frame was drawn
// and that the ranges were held against every draw exactly when they were on (and, with a range that ends
// among the vertices, that vertices were lit on the processor).
void frames(benchmark::State& state, Scene scene, bool ranges, float range)
{
    Fixture& f = fixture();
    f.gl().setLightRanges(ranges);
    f.lamp(range);
    const auto frame = [&] {
        f.device->Clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0, 1.0f, 0);
        f.device->BeginScene();
        if (scene == Meshes)
            f.drawMeshes();
        else
            f.drawPatches();
        f.device->EndScene();
        return f.device->ReadBackBuffer();
    };
    frame(); // untimed: the buffers' boxes and the driver's programs are made once
    const int64_t testsBefore = f.gl().rangeTestCount(), litBefore = f.gl().processorLitCount();
    int64_t frameCount = 0;
    bool drawn = false;
    for (auto _ : state) {
        const SurfaceData s = frame();
        benchmark::DoNotOptimize(s.bytes.data());
        drawn = s.bytes != f.cleared;
        ++frameCount;
    }
    const int64_t tests = f.gl().rangeTestCount() - testsBefore, lit = f.gl().processorLitCount() - litBefore;
    const int64_t perFrame = scene == Meshes ? kMeshes : 1; // the patches go to GL as one batch
    if (!drawn)
        state.SkipWithError("nothing was drawn");
    else if (tests != (ranges ? perFrame * frameCount : 0))
        state.SkipWithError("the ranges were not held as asked");
    else if ((lit > 0) != (ranges && range < 100))
        state.SkipWithError("vertices were lit on the processor or not as due");
    f.gl().setLightRanges(true);
}

// The common case, the range reaching every vertex, with the ranges held against the draws and without; and
// a range of 9 that ends among the vertices, whose straddling draws are lit on the processor.
BENCHMARK_CAPTURE(frames, MeshesWithRanges, Meshes, true, 1000.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, MeshesWithoutRanges, Meshes, false, 1000.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, PatchesWithRanges, Patches, true, 1000.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, PatchesWithoutRanges, Patches, false, 1000.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, MeshesCutByARange, Meshes, true, 9.0f)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, PatchesCutByARange, Patches, true, 9.0f)->Unit(benchmark::kMillisecond);

} // namespace
