// Benchmark of one 30,000-triangle mesh drawn from its arrays, optimised, and at half detail, offscreen.
#include "OffscreenDevice.h"

#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/mesh/DxProgressiveMesh.h"
#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTable.h"
#include "engine/platform/gfx/Platform.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/Scene8.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>

namespace {

// Each quad gets six vertices of its own, so the list holds 6 x 15,000 = 90,000 vertices for the
// 30,000 triangles.
constexpr int kAcross = 150, kDeep = 100; // quads: 2 x 150 x 100 = 30,000 triangles

// A smooth wave no higher than 3 units; the column at x = 0 lies flat at height 0, since sin(0) is
// 0.
float height(int x, int z) { return 3.0f * std::sin(float(x) * 0.2f) * std::cos(float(z) * 0.15f); }

// A list mesh with vertices of its own per triangle, as the face builders make them.
qx::Mesh8 gridMesh()
{
    using namespace qx;
    Mesh8 m = createMeshInTable("");
    MeshGeometry& g = m.record().Geometry;
    const auto put = [&g](int x, int z) {
        NormalVertex v;
        v.x = float(x) - kAcross / 2.0f;
        v.y = height(x, z);
        v.z = float(z) - kDeep / 2.0f;
        v.ny = 1;
        g.Vertices.push_back(v);
    };
    // Emptied first so that the count taken below covers only the grid's vertices.
    g.Vertices.clear();
    for (int z = 0; z < kDeep; ++z)
        for (int x = 0; x < kAcross; ++x) {
            // Two triangles per quad, both using the diagonal from (x, z + 1) to (x + 1, z).
            put(x, z), put(x, z + 1), put(x + 1, z);
            put(x + 1, z), put(x, z + 1), put(x + 1, z + 1);
        }
    // The count is taken before the extra default vertex is appended, so it stays at 90,000 while
    // the vector holds 90,001.
    g.VertexCount = int32_t(g.Vertices.size());
    g.Vertices.emplace_back();
    g.PrimitiveType = QX_TRIANGLELIST;
    // Two group slots with a count of one: slot 1 holds the single group covering all 90,000
    // vertices, and slot 0 stays default.
    g.Groups.assign(2, FaceGroup{});
    g.GroupCount = 1;
    g.Groups[1].Count = g.VertexCount;
    // Meshes start disabled; drawOnly enables only the one it measures for the length of its run.
    m.Enable(false);
    return m;
}

struct Fixture {
    qx::gfx::PlatformPtr platform;
    qx::gfx::DevicePtr device;
    std::shared_ptr<qx::Scene8> scene;
    qx::Mesh8 plain, optimised, half;

    Fixture()
    {
        using namespace qx;
        qxbench::useOffscreenDevice(platform, device);
        resetMaterialTable();
        scene = Scene8::create();
        scene->SetViewFrustum(60, 1000);
        scene->SetCamera(0, 120, -60, 0, 0, 0);
        plain = gridMesh();
        optimised = gridMesh();
        optimised.Optimize();
        half = gridMesh();
        half.InitLOD();
        half.SetLODIndex(2);
        // The work must have happened, or the ratios compare nothing.
        const auto& pm = half.record().ProgressiveMesh;
        // The half level must keep at most half of the progressive mesh's maximum: with a maximum
        // of 1,000, any current count above 500 throws.
        if (optimised.record().Geometry.Optimized != -1 || !pm || pm->GetNumVertices() * 2 > pm->GetMaxVertices())
            throw std::runtime_error("the mesh was not optimised or has no half level");
    }
};

Fixture& fixture()
{
    // Built on the first call, outside any timed loop, and shared by all three benchmarks.
    static Fixture f;
    return f;
}

void drawOnly(benchmark::State& state, qx::Mesh8& mesh)
{
    Fixture& f = fixture();
    mesh.Enable(true);
    for (auto _ : state) {
        f.device->Clear(qx::gfx::CLEAR_TARGET | qx::gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
        f.device->BeginScene();
        // Reset each frame so that the counter read after the loop holds one frame's triangles.
        qx::engineState().core.TriangleCount = 0;
        f.scene->RenderAllMeshes();
        f.device->EndScene();
        benchmark::DoNotOptimize(f.device->ReadBackBuffer().bytes.data());
    }
    state.counters["triangles"] = double(qx::engineState().core.TriangleCount);
    mesh.Enable(false);
}

// Baseline: the mesh drawn from its vertex arrays.
void BM_PlainMesh(benchmark::State& state) { drawOnly(state, fixture().plain); }
BENCHMARK(BM_PlainMesh)->Unit(benchmark::kMillisecond);

void BM_OptimisedMesh(benchmark::State& state) { drawOnly(state, fixture().optimised); }
BENCHMARK(BM_OptimisedMesh)->Unit(benchmark::kMillisecond);

void BM_HalfDetailMesh(benchmark::State& state) { drawOnly(state, fixture().half); }
BENCHMARK(BM_HalfDetailMesh)->Unit(benchmark::kMillisecond);

} // namespace
