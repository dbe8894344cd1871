// Particles drawn offscreen: point sprites where the particles are, sized by distance, textured; pooled quads.
#include "tests/engine/scene/SceneTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/overlay/ParticleSystem8.h"
#include "engine/overlay/ParticleSystemB8.h"
#include "engine/scene/Scene8.h"

#include "runtime/RandomSource.h"

#include <cstring>
#include <map>

namespace scenetest {
namespace {

constexpr int kWidth = 128, kHeight = 96;

class ParticleDrawing : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        dev = useGlDevice(kWidth, kHeight);
        scene = Scene8::create();
        scene->SetSceneBackGround(0, 0, 0);
        scene->SetViewFrustum(60, 1000);
        scene->SetCamera(0, 0, -50, 0, 0, 0);
        EngineState& es = engineState();
        QX_MATRIX billboard;
        ASSERT_TRUE(Math3D::MatrixInverse(es.core.ViewMatrix, billboard));
        billboard.m[3][0] = billboard.m[3][1] = billboard.m[3][2] = 0;
        es.device.BillboardMatrix = billboard;
        es.device.PointSize = es.device.DeviceCaps.MaxPointSize;
        auto slots = textures;
        es.overlay.hooks.DeviceTexture = [slots](int16_t slot) -> gfx::TexturePtr {
            auto it = slots->find(slot);
            return it == slots->end() ? nullptr : it->second;
        };
        rt::setRandomSource(std::make_shared<rt::ScriptedRandomSource>(std::vector<float>(100, 0.0f)));
    }

    void TearDown() override
    {
        EngineState& es = engineState();
        es.overlay.hooks = OverlayHooks{};
        es.device.PointSize = 0;
        es.core.TimeElapsed = 0;
        rt::setRandomSource(nullptr);
        scene.reset();
        SceneTest::TearDown();
    }

    void begin()
    {
        dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        dev->BeginScene();
        dev->SetRenderState(gfx::RS_LIGHTING, 0); // the caller's choice: particles carry their colour
    }

    gfx::SurfaceData end()
    {
        dev->EndScene();
        return dev->ReadBackBuffer();
    }

    // Where a world point lands on the picture.
    static QX_VECTOR3 onScreen(const QX_VECTOR3& p)
    {
        const CoreState& core = engineState().core;
        return Math3D::Vec3Project(p, QX_VIEWPORT{0, 0, kWidth, kHeight, 0, 1}, core.ProjectionMatrix,
                                   core.ViewMatrix, QX_MATRIX{});
    }

    // The pixel under a point of the picture, read through the fixture's pixel helper inside its bounds.
    static uint32_t at(const gfx::SurfaceData& s, float x, float y)
    {
        const int px = static_cast<int>(x), py = static_cast<int>(y);
        EXPECT_TRUE(px >= 0 && py >= 0 && px < s.width && py < s.height) << px << "," << py;
        if (px < 0 || py < 0 || px >= s.width || py >= s.height) return 0xDEAD;
        return pixel(s, px, py);
    }

    // Lit pixels of the row through a point.
    static int litInRow(const gfx::SurfaceData& s, const QX_VECTOR3& p)
    {
        int n = 0;
        for (int x = 0; x < s.width; ++x) n += at(s, float(x), p.y) != 0 ? 1 : 0;
        return n;
    }

    Texture8 solidTexture(uint32_t argb)
    {
        gfx::TexturePtr t = dev->CreateTexture(8, 8, 1, gfx::FMT_A8R8G8B8);
        int32_t pitch = 0;
        auto bytes = t->LockRect(0, &pitch);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) std::memcpy(bytes.data() + y * pitch + x * 4, &argb, 4);
        t->UnlockRect(0);
        const auto slot = static_cast<int16_t>(textures->size() + 1);
        (*textures)[slot] = t;
        return Texture8{slot};
    }

    gfx::DevicePtr dev;
    std::shared_ptr<Scene8> scene;
    std::shared_ptr<std::map<int16_t, gfx::TexturePtr>> textures = std::make_shared<std::map<int16_t, gfx::TexturePtr>>();
};

TEST_F(ParticleDrawing, PointSpritesLightThePixelsWhereTheParticlesAre)
{
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(2, 2, 4.0f, {0, 0, 0}, 0, Texture8{});
    ps.SetParticlePosition({-15, 5, 0}, 1);
    ps.SetParticlePosition({15, -5, 0}, 2);
    begin();
    ps.RenderParticles();
    const auto f = end();
    for (const QX_VECTOR3& p : {QX_VECTOR3{-15, 5, 0}, QX_VECTOR3{15, -5, 0}}) {
        const QX_VECTOR3 s = onScreen(p);
        EXPECT_TRUE(near(at(f, s.x, s.y), 0xFFFFFF)) << std::hex << at(f, s.x, s.y);
    }
    const QX_VECTOR3 middle = onScreen({0, 0, 0});
    EXPECT_EQ(at(f, middle.x, middle.y), 0u);
    EXPECT_EQ(at(f, 1, 1), 0u);
    // The point-sprite states are switched off again; the blending stays.
    EXPECT_EQ(dev->GetRenderState(gfx::RS_POINTSPRITEENABLE), 0u);
    EXPECT_EQ(dev->GetRenderState(gfx::RS_ZWRITEENABLE), 1u);
    EXPECT_EQ(dev->GetRenderState(gfx::RS_ALPHABLENDENABLE), 1u);
}

TEST_F(ParticleDrawing, SpritesShrinkWithDistanceAsTheDeviceScalesThem)
{
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(2, 2, 6.0f, {0, 0, 0}, 0, Texture8{});
    const QX_VECTOR3 far{-20, 10, 50}, close{3, -4, -25};
    ps.SetParticlePosition(far, 1);
    ps.SetParticlePosition(close, 2);
    begin();
    ps.RenderParticles();
    const auto f = end();
    // Width in pixels: viewport height x size / distance from the eye.
    const auto expected = [](const QX_VECTOR3& p) {
        return kHeight * 6.0f / Math3D::Vec3Length(Math3D::Vec3Subtract(p, {0, 0, -50}));
    };
    EXPECT_NEAR(litInRow(f, onScreen(far)), expected(far), 2.0f);
    EXPECT_NEAR(litInRow(f, onScreen(close)), expected(close), 2.0f);
}

TEST_F(ParticleDrawing, SpritesTakeTheTextureOfTheFirstParticle)
{
    ParticleSystem8 ps;
    const Texture8 red = solidTexture(0xFFFF0000u);
    ps.CreateBillboardSystem(1, 1, 8.0f, {0, 0, 0}, 0, red);
    ps.SetAlphaBlendingMode(QX_CHANGE_NO, gfx::BLEND_SRCALPHA, gfx::BLEND_INVSRCALPHA);
    begin();
    ps.RenderParticles();
    const auto f = end();
    const QX_VECTOR3 s = onScreen({0, 0, 0});
    EXPECT_TRUE(near(at(f, s.x, s.y), 0xFF0000)) << std::hex << at(f, s.x, s.y);
    EXPECT_EQ(at(f, s.x + 20, s.y), 0u);
}

TEST_F(ParticleDrawing, ColourFadesWithAgeWhenAsked)
{
    ParticleSystem8 ps;
    ps.CreateBillboardSystem(1, 1, 8.0f, {0, 0, 0}, 0, Texture8{});
    ps.SetGeneratorSpeed(0);
    ps.SetParticleSpeed(0);
    ps.SetParticleLifeTime(2, 1);
    ps.SetParticleColor(1, 0.5f, 0, 0.8f, 1);
    ps.SetAlphaBlendingMode(QX_CHANGE_COLOR, gfx::BLEND_ONE, gfx::BLEND_ZERO);
    engineState().core.TimeElapsed = 1000;
    ps.UpdateParticles();
    begin();
    ps.RenderParticles();
    const auto f = end();
    const QX_VECTOR3 s = onScreen({0, 0, 0});
    EXPECT_TRUE(near(at(f, s.x, s.y), 0x804000, 3)) << std::hex << at(f, s.x, s.y);
}

TEST_F(ParticleDrawing, PooledQuadsLightThePixelsWhereTheirParticlesAre)
{
    ParticleSystemB8 ps;
    ps.Init(QX_PARTICLE2_BILLBOARD, 4, {0, 0, 0}, Texture8{});
    ps.BeginFrames(1);
    ps.SetFrame(0, 0, 1, 1, 1, 1, 8, 8);
    ps.SetFrame(1, 0, 1, 1, 1, 1, 8, 8);
    ps.SetGeneratorSpeed(20);
    ps.SetLifeTime(10);
    ps.SetSpeed(0);
    engineState().core.TimeElapsed = 20;
    const auto emitAt = [&](float x) {
        ps.SetEmittorPosition({x, 0, 0});
        ps.MoveEmittor({x, 0, 0});
        ps.Update();
    };
    emitAt(-15); // one particle, drawn from the next update on
    emitAt(15);
    emitAt(15);
    ASSERT_EQ(ps.GetParticlesNumber(), 2);
    begin();
    ps.Render();
    const auto f = end();
    for (float x : {-15.0f, 15.0f}) {
        const QX_VECTOR3 s = onScreen({x, 0, 0});
        EXPECT_TRUE(near(at(f, s.x, s.y), 0xFFFFFF)) << x << " " << std::hex << at(f, s.x, s.y);
        EXPECT_TRUE(near(at(f, s.x + 3, s.y - 3), 0xFFFFFF)) << "the quad spans its size";
    }
    const QX_VECTOR3 middle = onScreen({0, 0, 0});
    EXPECT_EQ(at(f, middle.x, middle.y), 0u);
}

} // namespace
} // namespace scenetest
