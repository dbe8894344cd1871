// Billboards in whole frames of the engine offscreen: each frame end turns them, for the next frame, to the
// camera as it stands at that frame.
#include "RestartTestSupport.h"

#include <cmath>

namespace restarttest {
namespace {

// The engine beside the scene tables, as the new-start tests have it: its start-up view is 800 x 600 with a
// field of view of 90 degrees, so 20 units ahead 600 pixels span 40 units, 15 pixels a unit.
class FrameBillboards : public RestartTest {
protected:
    // Pixels not black in a frame of the scene with the camera level, 20 units from the origin, looking at it
    // along the heading (degrees from +z toward +x). A frame before it turns the billboards to that camera.
    int coveredAt(double heading)
    {
        const double h = heading * 3.141592653589793 / 180;
        scene->SetCamera(float(-20 * std::sin(h)), 0, float(-20 * std::cos(h)), 0, 0, 0);
        engine->Clear();
        engine->RenderToScreen();
        engine->Clear();
        scene->RenderAllMeshes();
        engine->RenderToScreen();
        const gfx::SurfaceData s = device().ReadBackBuffer();
        int lit = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) lit += scenetest::pixel(s, x, y) != 0 ? 1 : 0;
        return lit;
    }
};

// An 8 x 8 billboard at the origin covers 120 x 120 pixels when it faces the camera; turned to the camera's
// heading it does so from every side, while one that kept its first turn would be seen edge on from the sides.
TEST_F(FrameBillboards, ABillboardFacesTheCameraFromEveryHeading)
{
    const struct {
        const char* name;
        int16_t type;
    } kinds[] = {{"about the Y axis", 1}, {"free rotation", 0}};
    ASSERT_TRUE(engine->Initialize(-1));
    scene = Scene8::create();
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Mesh8 board = scene->CreateBillboard(Texture8{}, 0, 0, 0, 8, 8, "board");
        board.SetBillboardType(kind.type);
        const int ahead = coveredAt(0);
        EXPECT_NEAR(ahead, 120 * 120, 120 * 120 / 50) << "facing the camera";
        for (const double heading : {45.0, 90.0, 135.0, 180.0, 200.0, 270.0}) {
            SCOPED_TRACE(heading);
            EXPECT_NEAR(coveredAt(heading), ahead, ahead / 50);
        }
        board.Enable(false); // the table is engine-wide: the next kind is drawn alone
    }
}

} // namespace
} // namespace restarttest
