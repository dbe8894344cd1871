// Walking a mesh forward with its collision check: the scene's query stops it as it stops MoveMesh.
#include "PickingTestSupport.h"

using namespace picktest;

namespace {

using MoveForwardFaults = PickingTest;

TEST_F(MoveForwardFaults, AWallAheadStopsTheWalkWithoutAnyChange)
{
    auto scene = Scene8::create();
    Mesh8 walker = block(0, 0);
    walker.SetPosition(0, 10, 0);
    walker.SetRotation(0, 90, 0); // heading +X
    walker.record().MatrixDirty = 0;
    const Mesh8 wall = wallX(20);
    engineState().core.TimeElapsed = 100;
    walker.MoveForward(100, false, 5, true);
    EXPECT_FLOAT_EQ(walker.GetPosition().x, 0) << "the segment to the target crosses the wall";
    EXPECT_EQ(walker.record().MatrixDirty, 0);
    // Without the check the wall does not matter.
    walker.MoveForward(100, false, 5, false);
    EXPECT_NEAR(walker.GetPosition().x, 10, 1e-3);
}

TEST_F(MoveForwardFaults, TheWalkersOwnFacesDoNotStopIt)
{
    auto scene = Scene8::create();
    Mesh8 walker = wallX(5);
    walker.SetRotation(0, 90, 0);
    engineState().core.TimeElapsed = 100;
    walker.MoveForward(100, false, 5, true);
    EXPECT_NEAR(walker.GetPosition().x, 10, 1e-3);
}

} // namespace
