// A new start of the engine offscreen: what the client made before (a user font, a textured mesh) draws on the
// new device, and nothing of the old device stays alive.
#include "RestartTestSupport.h"

namespace restarttest {
namespace {

using Restart = RestartTest;

TEST_F(Restart, AUserFontMadeBeforeANewStartDrawsOnTheNewDevice)
{
    ASSERT_TRUE(engine->Initialize(-1));
    makeBigFont();
    EXPECT_GT(textPixels(20, 10, 160, 50), 20);
    const std::weak_ptr<gfx::Device> first = engineState().device.Device3D;

    ASSERT_TRUE(engine->Initialize(-1));
    EXPECT_TRUE(first.expired()) << "the font kept the first device alive";
    EXPECT_GT(textPixels(30, 40, 170, 80), 20) << "no text on the new device";
}

TEST_F(Restart, ATexturedMeshMadeBeforeANewStartDrawsAfterIt)
{
    ASSERT_TRUE(engine->Initialize(-1));
    makeRedBlock();
    ASSERT_TRUE(scenetest::near(blockCentre(), 0xFF0000)) << std::hex << blockCentre();

    for (int start = 0; start < 2; ++start) {
        ASSERT_TRUE(engine->Initialize(-1));
        const uint32_t centre = blockCentre();
        EXPECT_TRUE(scenetest::near(centre, 0xFF0000)) << "start " << start << ": " << std::hex << centre;
    }
}

} // namespace
} // namespace restarttest
