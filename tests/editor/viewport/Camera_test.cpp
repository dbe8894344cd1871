// The fly camera over the engine's fed input: speeds and their decay, turning, the pitch limit, the
// wheel and the Touch Up keys, each with a known frame time.
#include "ViewportFixture.h"

#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMovement.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModMountain.h"
#include "editor/tools/ModTools.h"
#include "editor/tools/ModTouchUp.h"
#include "engine/core/EngineState.h"
#include "engine/core/InputEngine8.h"
#include "engine/platform/input/FedInputBackend.h"

using namespace viewporttest;
using qx::QX_KEY_A, qx::QX_KEY_DOWN, qx::QX_KEY_END, qx::QX_KEY_HOME, qx::QX_KEY_L, qx::QX_KEY_LEFT,
    qx::QX_KEY_PAGEUP, qx::QX_KEY_S, qx::QX_KEY_UP;

namespace {

// Drives the fly camera through the fed input backend and checks the static state that
// ModMovement, ModTouchUp, ModMountain and ModVariables hold after each frame. The fixture's key,
// button and wheel helpers queue input, and each step advances one frame by the given
// milliseconds, so the expected positions and velocities follow directly from the frame times.
// Every test starts on a fresh terrain of 5 x 5 points spaced 64 apart, with the pointer at a
// fixed view position. Tests that replace ModMovement::PickBlockHook set it back to null at the
// end, because the hook is shared static state.
class CameraTest : public ViewportTest {
protected:
    void SetUp() override
    {
        ViewportTest::SetUp();
        newTerrain(5, 5, 64);
        pointerAt(100, 100);
    }
};

TEST_F(CameraTest, ForwardKeyMovesAlongTheHeadingScaledByTheFrameTime)
{
    key(QX_KEY_UP, true);
    // One 10 ms frame with the forward key held.
    step(10);
    // Held speed 10 / 10 less one decay step of 0.2: 0.8 units per millisecond.
    EXPECT_FLOAT_EQ(ModMovement::WalkVelocity, 0.8f);
    // 0.8 units per millisecond over 10 ms gives 8 units along +X, the heading at yaw 0.
    EXPECT_NEAR(ModMovement::CameraX, 8.0f, 1e-4);
    EXPECT_NEAR(ModMovement::CameraZ, 0.0f, 1e-4);
    // With zero pitch, flying forward keeps the height at 200.
    EXPECT_FLOAT_EQ(ModMovement::CameraY, 200.0f);
    step(25);
    // 25 ms more at 0.8 adds 20 units, for 28 in all.
    EXPECT_NEAR(ModMovement::CameraX, 28.0f, 1e-4);
    // The scene's camera is the one the steps computed.
    const qx::QX_VECTOR3 pos = qx::engineState().device.CameraPosition;
    const qx::QX_VECTOR3 look = qx::engineState().device.CameraLookAt;
    EXPECT_FLOAT_EQ(pos.x, ModMovement::CameraX);
    // The look-at point is one unit ahead along the heading.
    EXPECT_NEAR(look.x, ModMovement::CameraX + 1.0f, 1e-4);
    EXPECT_FLOAT_EQ(look.y, 200.0f);

    key(QX_KEY_UP, false);
    step(10);
    // After release, one decay step of 0.2 takes the velocity from 0.8 to 0.6.
    EXPECT_FLOAT_EQ(ModMovement::WalkVelocity, 0.6f);
    for (int i = 0; i < 2; ++i) step(10);
    // Two more steps give 0.4 and then 0.2, with float residue, hence the tolerance.
    EXPECT_NEAR(ModMovement::WalkVelocity, 0.2f, 1e-6);
    // The steps of 0.2 leave at most a rounding residue; the next step would go below 0: 0.
    step(10);
    EXPECT_NEAR(ModMovement::WalkVelocity, 0.0f, 1e-6);
    step(10);
    // Once clamped, the velocity is exactly zero, not merely near it.
    EXPECT_EQ(ModMovement::WalkVelocity, 0.0f);
}

TEST_F(CameraTest, LettersHeldWithCtrlOrAltAreCommandsAndNeitherMoveNorTurn)
{
    // Both the left and the right Ctrl and Alt keys are checked against each movement and turn
    // letter.
    const int32_t modifiers[] = {qx::QX_KEY_LEFTCONTROL, qx::QX_KEY_RCONTROL, qx::QX_KEY_ALT_LEFT, qx::QX_KEY_ALT_RIGHT};
    const int32_t letters[] = {qx::QX_KEY_W, QX_KEY_S, QX_KEY_A, qx::QX_KEY_D, qx::QX_KEY_E, qx::QX_KEY_Q};
    for (const int32_t modifier : modifiers) {
        for (const int32_t letter : letters) {
            // Snapshot taken before each combination; the comparisons are exact because nothing
            // may change at all.
            const float x = ModMovement::CameraX, z = ModMovement::CameraZ, yaw = ModMovement::CameraYaw;
            key(modifier, true);
            key(letter, true);
            step(10);
            key(letter, false);
            // Releasing both keys lets the next combination start with nothing held.
            key(modifier, false);
            EXPECT_EQ(ModMovement::CameraX, x) << modifier << " " << letter;
            EXPECT_EQ(ModMovement::CameraZ, z) << modifier << " " << letter;
            EXPECT_EQ(ModMovement::CameraYaw, yaw) << modifier << " " << letter;
        }
    }
    // Without the modifier the same letter flies.
    key(qx::QX_KEY_W, true);
    step(10);
    // At yaw 0, W moves along +X.
    EXPECT_GT(ModMovement::CameraX, 0.0f);
}

TEST_F(CameraTest, DecayStepIsAtMostAFifthOfTheHeldSpeed)
{
    struct Case {
        float velocity, speed, acceleration, expected;
    };
    const Case cases[] = {
        {1.0f, 10, 2, 0.8f},  {0.1f, 10, 2, 0.0f}, {-1.0f, 10, 2, -0.8f}, {-0.1f, 10, 2, 0.0f},
        {1.0f, 10, 9, 0.5f},  {0.0f, 10, 2, 0.0f}, {2.0f, 20, 10, 1.0f},  {2.0f, 20, 11, 1.0f},
    };
    for (const Case& c : cases) {
        // The cases show the decay step as acceleration / 10, capped at 0.5 for speed 10 and at
        // 1.0 for speed 20 (9 gives 0.5, 11 gives 1.0). A velocity smaller than the step goes to 0
        // instead of crossing zero, and negative velocities decay toward zero the same way.
        EXPECT_FLOAT_EQ(ModMovement::Decay(c.velocity, c.speed, c.acceleration), c.expected)
            << c.velocity << " " << c.speed << " " << c.acceleration;
    }
}

TEST_F(CameraTest, LaterKeysOverrideEarlierOnes)
{
    key(QX_KEY_UP, true);
    key(QX_KEY_S, true);
    key(QX_KEY_LEFT, true);
    key(QX_KEY_A, true);
    step(10);
    // S, pressed after UP, wins: the walk velocity is backward.
    EXPECT_FLOAT_EQ(ModMovement::WalkVelocity, -0.8f);
    // A, pressed after LEFT, sets the strafe to +0.8.
    EXPECT_FLOAT_EQ(ModMovement::StrafeVelocity, 0.8f);
    // Backward along +X and to the left of the heading.
    EXPECT_NEAR(ModMovement::CameraX, -8.0f, 1e-3);
    EXPECT_NEAR(ModMovement::CameraZ, 8.0f, 1e-3);
}

TEST_F(CameraTest, PitchStaysWithinItsLimitFromKeysAndMouse)
{
    key(QX_KEY_HOME, true);
    step(10);
    // The pitch rate over 10 ms gives 0.04.
    EXPECT_NEAR(ModMovement::CameraPitch, 0.04f, 1e-6);
    // Zero-millisecond frames still raise the pitch, and after 60 of them it sits clamped at 1.3.
    for (int i = 0; i < 60; ++i) step(0);
    EXPECT_FLOAT_EQ(ModMovement::CameraPitch, 1.3f);
    key(QX_KEY_HOME, false);
    key(QX_KEY_END, true);
    // 80 frames carry it from +1.3 down to the lower limit of -1.3.
    for (int i = 0; i < 80; ++i) step(0);
    EXPECT_FLOAT_EQ(ModMovement::CameraPitch, -1.3f);
    key(QX_KEY_END, false);

    // Mouse look: the right button held, the mouse moved a long way up.
    auto fed = qx::InputEngine8::FedBackend();
    fed->SetButton(1, true);
    // Button 1 is held for mouse look. A rise of 5000 far exceeds the limit, and 30 to the right
    // turns the yaw negative.
    fed->MoveMouse(30, -5000);
    // Pulls the fed mouse state into the engine before the frame reads it.
    updateInput();
    step(0);
    EXPECT_FLOAT_EQ(ModMovement::CameraPitch, 1.3f);
    EXPECT_LT(ModMovement::CameraYaw, 0.0f);
}

TEST_F(CameraTest, InverseTurnsTheViewAndTheFlightPathDownward)
{
    // With Inverse set, HOME still raises CameraPitch, but the camera descends and looks below
    // itself.
    ModMovement::Inverse = 1;
    key(QX_KEY_HOME, true);
    key(QX_KEY_UP, true);
    step(10);
    EXPECT_GT(ModMovement::CameraPitch, 0.0f);
    EXPECT_LT(ModMovement::CameraY, 200.0f);
    EXPECT_LT(ModMovement::LookAtY, ModMovement::CameraY);
}

TEST_F(CameraTest, WheelCyclesTheTouchUpCornerAndTheMountainRadius)
{
    ModTools::SelectTool(ModTools::Tool::TouchUp);
    ModTouchUp::SelectedCorner = 4;
    step(0);
    // Corners cycle: one notch up from 4 gives 1, and one down from 1 gives 4.
    wheel(1);
    step(0);
    EXPECT_EQ(ModTouchUp::SelectedCorner, 1);
    wheel(-1);
    step(0);
    EXPECT_EQ(ModTouchUp::SelectedCorner, 4);

    ModTools::SelectTool(ModTools::Tool::Mountain);
    ModMountain::MountVallRadius = 20;
    wheel(3);
    step(0);
    // From radius 20, a wheel of 3 gives 3, and a wheel of -1 from 3 gives 20 again.
    EXPECT_EQ(ModMountain::MountVallRadius, 3);
    wheel(-1);
    step(0);
    EXPECT_EQ(ModMountain::MountVallRadius, 20);
    // No wheel movement, no change.
    step(0);
    EXPECT_EQ(ModMountain::MountVallRadius, 20);
}

TEST_F(CameraTest, PageUpStepsOnceThenRepeatsAfterAQuarterSecond)
{
    ModTools::SelectTool(ModTools::Tool::TouchUp);
    ModMovement::SelectedBlock = 6;
    ModTouchUp::SelectedCorner = 1;
    const float point = ModTouchUp::SelectedCornerPoint();
    // The corner's point number must be non-zero before it indexes Points.
    ASSERT_NE(point, 0.0f);
    auto height = [&] { return ModVariables::Points[static_cast<int64_t>(point)].Y; };
    const float grid = ModVariables::Grid;

    key(QX_KEY_PAGEUP, true);
    // The picking step would follow the pointer; the corner stays on the chosen block here.
    ModMovement::PickBlockHook = [] {};
    // The first frame with the key down raises the corner by one grid step.
    step(100);
    EXPECT_FLOAT_EQ(height(), grid);
    step(100);
    step(100);
    // The next two frames add nothing, because the held key has not yet waited long enough to
    // repeat.
    EXPECT_FLOAT_EQ(height(), grid);
    step(100); // held 300 ms: a step every frame from now on
    EXPECT_FLOAT_EQ(height(), 2 * grid);
    step(100);
    EXPECT_FLOAT_EQ(height(), 3 * grid);
    key(QX_KEY_PAGEUP, false);
    step(100);
    // Release clears the repeat direction and its timer, and the height keeps its last value.
    EXPECT_EQ(ModMovement::TouchUpKeyDirection, 0);
    EXPECT_FLOAT_EQ(ModMovement::TouchUpKeyTime, 0.0f);
    EXPECT_FLOAT_EQ(height(), 3 * grid);
    ModMovement::PickBlockHook = nullptr;
}

TEST_F(CameraTest, LockKeyTogglesOncePerPress)
{
    ModTools::SelectTool(ModTools::Tool::TouchUp);
    ModMovement::SelectedBlock = 6;
    ModTouchUp::SelectedCorner = 2;
    const auto point = static_cast<int64_t>(ModTouchUp::SelectedCornerPoint());
    ModMovement::PickBlockHook = [] {};
    key(QX_KEY_L, true);
    // Four frames with L held toggle the lock only once.
    for (int i = 0; i < 4; ++i) step(10);
    EXPECT_TRUE(ModVariables::Points[point].Locked);
    key(QX_KEY_L, false);
    step(10);
    button(2, true); // the middle button toggles too
    step(10);
    step(10);
    // Two frames with the middle button held toggle only once, back to unlocked.
    EXPECT_FALSE(ModVariables::Points[point].Locked);
    ModMovement::PickBlockHook = nullptr;
}

} // namespace
