// The landscape's rain drops on the GL device: a drop is drawn at its square size, 0.3, scaled by its distance.
#include "LandscapeTestSupport.h"

#include "engine/core/Math3D.h"
#include "engine/overlay/ParticleSystem8.h"
#include "engine/scene/TextureFactory8.h"
#include "runtime/RandomSource.h"

#include <algorithm>

namespace landtest {
namespace raindrops {

class RainDropSize : public LandscapeViewTest {
protected:
    void SetUp() override
    {
        LandscapeViewTest::SetUp();
        rt::setRandomSource(std::make_shared<rt::ClockRandomSource>(11));
    }
    void TearDown() override
    {
        engineState().device.PointSize = 0;
        rt::setRandomSource(nullptr);
        LandscapeViewTest::TearDown();
    }

    // One frame of the landscape seen from `eye` looking at `at`, on a 160 x 600 device.
    gfx::SurfaceData frame(const gfx::DevicePtr& dev, QX_VECTOR3 eye, QX_VECTOR3 at)
    {
        engineState().device.CameraPosition = eye;
        engineState().device.CameraLookAt = at;
        dev->SetTransform(gfx::TS_VIEW, Math3D::MatrixLookAtLH(eye, at, {0, 1, 0}));
        dev->SetTransform(gfx::TS_PROJECTION, Math3D::MatrixPerspectiveFovLH(0.5f, 160.0f / 600.0f, 1, 2000));
        dev->Clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
        dev->BeginScene();
        land->Render();
        dev->EndScene();
        return dev->ReadBackBuffer();
    }
};

// The first drop, seen from 20 and from 40 units: 0.3 x 600 / 20 = 9 pixels a side, then 4.5.
TEST_F(RainDropSize, ADropIsItsSquareSizeScaledByTheViewHeightOverTheDistance)
{
    for (const float distance : {20.0f, 40.0f}) {
        const gfx::DevicePtr dev = useGlDevice(160, 600);
        Landscape8& l = newLandscape();
        l.CreateEmptyTerrain(QX_PRECISION_LOW, 1, 1, 5000, 5000); // ground out of sight, past the far plane
        const Texture8 white = TextureFactory8().LoadTexture(writeBmp("drop.bmp", 8, 8, 0xFFFFFF), "drop");
        l.InitRain(1, white, -1, 0, 0, 0.01f);
        engineState().device.PointSize = engineState().device.DeviceCaps.MaxPointSize;
        // 25 ms emit one drop (one every 20 ms), drawn in the next frame where it was emitted.
        engineState().core.TimeElapsed = 25;
        frame(dev, {0, 0, 0}, {0, 0, 1});
        ASSERT_EQ(l.rain()->State().ActiveCount, 1);
        const QX_VECTOR3 drop = l.rain()->State().Particles.at(1).Position;
        const gfx::SurfaceData s = frame(dev, {drop.x, drop.y, drop.z - distance}, drop);
        int left = s.width, right = -1, top = s.height, bottom = -1;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                if (scenetest::pixel(s, x, y) == 0) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        const double side = 0.3 * 600 / distance;
        EXPECT_NEAR(right - left + 1, side, 1.0) << "from " << distance;
        EXPECT_NEAR(bottom - top + 1, side, 1.0) << "from " << distance;
        EXPECT_NEAR((left + right) / 2.0, 80, 1.0) << "straight ahead";
    }
    EXPECT_FALSE(logHas("LANDSCAPE ERROR"));
}

} // namespace raindrops
} // namespace landtest
