// Fixture of the particle pixel tests: an offscreen device, a camera 50 units before the origin, the billboard
// matrix facing it, a texture registry behind the overlay's texture hook, and a scripted random source.
#pragma once

#include "tests/engine/scene/SceneTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/overlay/ParticleSystem8.h"
#include "engine/overlay/ParticleSystemB8.h"
#include "engine/scene/Scene8.h"

#include "runtime/RandomSource.h"

#include <cstring>
#include <map>

namespace scenetest {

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

} // namespace scenetest
