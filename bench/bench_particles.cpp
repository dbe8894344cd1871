// Benchmark of updating and drawing both particle systems per frame against a bare loop writing the same vertex bytes.
#include "OffscreenDevice.h"

#include "engine/core/EngineState.h"
#include "engine/core/Math3D.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/overlay/ParticleSystem8.h"
#include "engine/overlay/ParticleSystemB8.h"
#include "engine/platform/gfx/Platform.h"
#include "engine/scene/Scene8.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace qx;

// The simulated time per update, about 60 frames a second; each update in the timed loops advances
// by this amount.
constexpr int32_t kFrameMs = 16;

struct Fixture {
    gfx::PlatformPtr platform;
    gfx::DevicePtr device;
    std::shared_ptr<Scene8> scene;

    Fixture()
    {
        qxbench::useOffscreenDevice(platform, device);
        EngineState& es = engineState();
        es.device.DeviceCaps = device->GetDeviceCaps();
        // Point sprites may grow to the largest size the device reports.
        es.device.PointSize = es.device.DeviceCaps.MaxPointSize;
        scene = Scene8::create();
        scene->SetViewFrustum(60, 5000);
        scene->SetCamera(0, 150, -400, 0, 50, 0);
        QX_MATRIX billboard;
        // The billboard matrix is the inverse view with its translation cleared, so it only
        // rotates; it is left unset when the view matrix cannot be inverted.
        if (Math3D::MatrixInverse(es.core.ViewMatrix, billboard)) {
            billboard.m[3][0] = billboard.m[3][1] = billboard.m[3][2] = 0;
            es.device.BillboardMatrix = billboard;
        }
        es.core.TimeElapsed = kFrameMs;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Clears, draws, and reads the picture back, which waits for the drawing.
template <typename Draw>
void frame(gfx::Device& dev, Draw&& draw)
{
    dev.Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
    dev.BeginScene();
    dev.SetRenderState(gfx::RS_LIGHTING, 0);
    draw();
    dev.EndScene();
    benchmark::DoNotOptimize(dev.ReadBackBuffer().bytes.data());
}

bool moved(const QX_VECTOR3& a, const QX_VECTOR3& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

void BM_BillboardParticles(benchmark::State& state)
{
    Fixture& f = fixture();
    // The int16_t cast keeps both arguments, 10,000 and 30,000, below its limit of 32,767.
    const auto n = static_cast<int16_t>(state.range(0));
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(n, n, 3.0f, {0, 100, 0}, 0, Texture8{});
    ps.SetGravity(1.0f, 0.8f);
    ps.SetParticleAutoGenerateMode(true, 1, 0.8f, 0.3f, 1, 1000, -1, 2, -1, 2, 2, 2);
    // Particles are numbered from 1 to n; directions spread x over -3..3 and z over -2..2, so i =
    // 10 gives (0, 2, -2).
    for (int32_t i = 1; i <= n; ++i) {
        ps.SetParticleLifeTime(1000, i);
        ps.SetParticleDirection({float(i % 7) - 3, 2, float(i % 5) - 2}, i);
    }
    // The last particle's position before timing, compared after the loop to show that the updates
    // moved it.
    const QX_VECTOR3 start = ps.GetParticlePosition(n);
    for (auto _ : state) {
        ps.UpdateParticles(QX_UPDATE_BOUNCE_ON_Y0_PLANE);
        frame(*f.device, [&] { ps.RenderParticles(); });
    }
    // Reported as an error when particle n never moved or when the active count is not n.
    if (!moved(start, ps.GetParticlePosition(n)) || ps.GetActiveParticlesNumber() != n)
        state.SkipWithError("the particles did not move");
}
BENCHMARK(BM_BillboardParticles)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_PooledParticles(benchmark::State& state)
{
    Fixture& f = fixture();
    const auto n = static_cast<int16_t>(state.range(0));
    ParticleSystemB8 ps;
    ps.Init(QX_PARTICLE2_BILLBOARD, n, {0, 50, 0}, Texture8{});
    ps.BeginFrames(1);
    ps.SetFrame(0, 0, 1, 1, 1, 1, 4, 4);
    ps.SetFrame(1, 0, 1, 0.5f, 0, 0.5f, 8, 8);
    ps.SetGeneratorSpeed(1);
    ps.SetLifeTime(1000);
    ps.SetSpeed(2); // slow enough to stay in view
    ps.SetSpinning(45, 0);
    // Fill the pool: up to a thousand emissions per one-second update.
    engineState().core.TimeElapsed = 1000;
    for (int i = 0; i * 1000 < n + 2000; ++i) ps.Update();
    // Back to 16 ms before timing, so each measured update advances by one frame.
    engineState().core.TimeElapsed = kFrameMs;
    for (auto _ : state) {
        ps.Update();
        frame(*f.device, [&] { ps.Render(); });
    }
    // The check needs all n particles alive and the one at index 1 away from where it started.
    const auto& p = ps.Pool()[1];
    if (ps.GetParticlesNumber() != n || !moved(p.Position, p.StartPosition)) state.SkipWithError("the particles did not move");
}
BENCHMARK(BM_PooledParticles)->Arg(16000)->Arg(30000)->Unit(benchmark::kMillisecond);

// Baselines: a bare loop writes the same vertex bytes (24 per point, 4 x 36 per quad), copies them into a
// vertex buffer and draws them with the same device and states.

// The point-sprite states the billboard system draws with (size 3, scaled by distance, additive), or off.
void pointStates(gfx::Device& dev, bool on)
{
    // The point-size and point-scale states take a float's bit pattern as their 32-bit value.
    const auto bits = [](float f) { return static_cast<uint32_t>(QuillmarenMath::FloatToDWord(f)); };
    dev.SetRenderState(gfx::RS_POINTSPRITEENABLE, on ? 1 : 0);
    dev.SetRenderState(gfx::RS_POINTSCALEENABLE, on ? 1 : 0);
    // Z writes are off while sprites draw and back on afterwards; when switching off, only these
    // three states are restored and the rest stay as set.
    dev.SetRenderState(gfx::RS_ZWRITEENABLE, on ? 0 : 1);
    if (!on) return;
    dev.SetTransform(gfx::TS_WORLD, QX_MATRIX{});
    dev.SetRenderState(gfx::RS_POINTSIZE, bits(3.0f));
    dev.SetRenderState(gfx::RS_POINTSIZE_MIN, bits(0.0f));
    dev.SetRenderState(gfx::RS_POINTSIZE_MAX, bits(engineState().device.PointSize));
    dev.SetRenderState(gfx::RS_POINTSCALE_A, bits(0.0f));
    dev.SetRenderState(gfx::RS_POINTSCALE_B, bits(0.0f));
    // With only C set to 1, the sprite size shrinks as the distance from the camera grows.
    dev.SetRenderState(gfx::RS_POINTSCALE_C, bits(1.0f));
    dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    // ONE/ONE blending adds each sprite's colour onto what is already in the target.
    dev.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ONE);
    dev.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE);
}
void BM_BarePointLoop(benchmark::State& state)
{
    Fixture& f = fixture();
    gfx::Device& dev = *f.device;
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<ParticleVertex> vertices(static_cast<size_t>(n));
    // Points sit in rows of 100 at height 50: x runs -50..49 and z steps up every 100 points, so i
    // = 250 lands at (0, 50, -48).
    for (int32_t i = 0; i < n; ++i) vertices[static_cast<size_t>(i)] = {float(i % 100) - 50, 50, float(i / 100) - 50, 0xFFFFFFFFu, 0, 0};
    auto vb = dev.CreateVertexBuffer(24 * n, ParticleSystem8::VertexFvf);
    for (auto _ : state) {
        // Every vertex rises each frame, so each copy carries new bytes and the final check can
        // see y above 50.
        for (auto& v : vertices) v.Y += 0.01f;
        frame(dev, [&] {
            pointStates(dev, true);
            auto out = vb->Lock(0, 24 * n);
            // The whole array, 24 x n bytes, is copied into the buffer every frame.
            std::memcpy(out.data(), vertices.data(), out.size());
            vb->Unlock();
            dev.SetStreamSource(0, vb, 24);
            dev.SetVertexShader(ParticleSystem8::VertexFvf);
            dev.DrawPrimitive(gfx::PT_POINTLIST, 0, n);
            pointStates(dev, false);
        });
    }
    if (vertices.front().Y <= 50) state.SkipWithError("the loop wrote nothing");
}
BENCHMARK(BM_BarePointLoop)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_BareQuadLoop(benchmark::State& state)
{
    Fixture& f = fixture();
    gfx::Device& dev = *f.device;
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<gfx::ColorVertex> vertices(4 * static_cast<size_t>(n));
    // Four corners per quad: bit 0 of i adds 4 to x and bit 1 adds 4 to y; quad i / 4 takes column
    // (i / 4) % 100 and row i / 400, so i = 5 is (-45, 50, -50).
    for (size_t i = 0; i < vertices.size(); ++i)
        vertices[i] = {float(i / 4 % 100) - 50 + float(i % 2) * 4, 50 + float(i % 4 / 2) * 4, float(i / 400) - 50,
                       0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0, 0};
    auto vb = dev.CreateVertexBuffer(144 * n, gfx::FVF_COLORVERTEX);
    // Six 32-bit indices per quad, 24 bytes each; they are filled once before timing, since they
    // never change.
    auto ib = dev.CreateIndexBuffer(24 * n, gfx::FMT_INDEX32);
    {
        auto idx = ib->Lock(0, 0);
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t b = 4 * static_cast<uint32_t>(i);
            // Two triangles per quad, sharing the edge from b + 1 to b + 2.
            const uint32_t q[6] = {b, b + 1, b + 2, b + 2, b + 1, b + 3};
            std::memcpy(idx.data() + 24 * static_cast<size_t>(i), q, 24);
        }
        ib->Unlock();
    }
    for (auto _ : state) {
        for (auto& v : vertices) v.y += 0.01f;
        frame(dev, [&] {
            dev.SetRenderState(gfx::RS_CULLMODE, gfx::CULL_CW);
            dev.SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
            dev.SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
            dev.SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
            // The world translation lifts the quads by a further 50 on top of their vertex height.
            dev.SetTransform(gfx::TS_WORLD, Math3D::MatrixTranslation(0, 50, 0));
            auto out = vb->Lock(0, 144 * n);
            std::memcpy(out.data(), vertices.data(), out.size());
            vb->Unlock();
            dev.SetStreamSource(0, vb, 36);
            dev.SetIndices(ib, 0);
            dev.SetVertexShader(gfx::FVF_COLORVERTEX);
            dev.DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, 4 * n, 0, 2 * n);
        });
    }
    if (vertices.front().y <= 50) state.SkipWithError("the loop wrote nothing");
}
BENCHMARK(BM_BareQuadLoop)->Arg(16000)->Arg(30000)->Unit(benchmark::kMillisecond);

} // namespace
