// Mountain/valley tool: the dome profile, the blend toward it, the lift from the mouse and the base flag.
#include "ToolFixture.h"

#include <ostream>

#include "editor/tools/ModToolCommon.h"
#include "editor/tools/ModTools.h"

#include <cmath>

namespace {

class Mountain : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        Grid(17, 17, 256); // points from -2048 to 2048; point 145 is the origin
        ModMountain::MountVallSmoothOuter = false;
    }
    void StepAt(int mouseY)
    {
        Press(mouseY);
        ModMountain::MountainStep();
    }
    static constexpr float kOrigin = 145;
};

struct DomeCase {
    float point;
    float expected; // base 0, lift 5, percent 0.5, correction 1, grid 1
};

std::ostream& operator<<(std::ostream& out, const DomeCase& c)
{
    out << "point=" << c.point << " expected=" << c.expected;
    return out;
}

class Dome : public Mountain, public ::testing::WithParamInterface<DomeCase> {};

TEST_P(Dome, TargetFollowsTheHemisphere)
{
    ModVariables::Grid = 1;
    ModMountain::MountVallCorrection = 1;
    ModMountain::MountVallPercent = 0.5f;
    ModMountain::Lift = 5;
    ModMountain::RaisePointInCircle(GetParam().point, 0, 0, 0, 2048);
    EXPECT_EQ(Y(GetParam().point), GetParam().expected);
}

// R 2048: at the centre h = 1024, lift 5 gives 256; at d = 1024 about 221.7; at d = R nothing.
INSTANTIATE_TEST_SUITE_P(Table, Dome,
                         ::testing::Values(DomeCase{145, 256}, DomeCase{149, 222}, DomeCase{141, 222},
                                           DomeCase{145 + 4 * 17, 222}, DomeCase{153, 0}, DomeCase{1, 0}));

struct BlendCase {
    int16_t correction;
    float target;
    float expected;
};

std::ostream& operator<<(std::ostream& out, const BlendCase& c)
{
    out << "correction=" << c.correction << " target=" << c.target << " expected=" << c.expected;
    return out;
}

class Blend : public Mountain, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(Blend, FractionOfTheWayThenGridRounding)
{
    // Lift 0 makes the target the base itself.
    ModMountain::Lift = 0;
    ModMountain::MountVallCorrection = GetParam().correction;
    ModMountain::RaisePointInCircle(kOrigin, 0, GetParam().target, 0, 2048);
    EXPECT_EQ(Y(kOrigin), GetParam().expected);
}

// Grid 16: correction 1 takes the rounded target at once; correction 10 a tenth of the way (10 -> 16,
// 7 -> 0).
INSTANTIATE_TEST_SUITE_P(Table, Blend,
                         ::testing::Values(BlendCase{1, 100, 96}, BlendCase{10, 100, 16}, BlendCase{10, 70, 0},
                                           BlendCase{10, -100, -16}, BlendCase{0, 100, 96}));

TEST_F(Mountain, LockedPointsStayUnlessIgnored)
{
    ModMountain::Lift = 0;
    ModMountain::MountVallCorrection = 1;
    Point(kOrigin).Locked = true;
    ModMountain::RaisePointInCircle(kOrigin, 0, 160, 0, 2048);
    EXPECT_EQ(Y(kOrigin), 0);
    ModTouchUp::IgnoreLocked = true;
    ModMountain::RaisePointInCircle(kOrigin, 0, 160, 0, 2048);
    EXPECT_EQ(Y(kOrigin), 160);
}

TEST_F(Mountain, RimPointsAreSmoothed)
{
    ModMountain::MountVallSmoothOuter = true;
    ModMountain::Lift = 0;
    ModMountain::MountVallCorrection = 1;
    // Point 149 lies 1024 from the centre: within two cells (512) of a 1280 rim, so it is smoothed after
    // taking its target of 160: its radial mean (160 / 9) rounds to 16.
    ModMountain::RaisePointInCircle(149, 0, 160, 0, 1280);
    EXPECT_EQ(Y(149), 16);
    // The same point well inside a larger circle keeps its target.
    ModMountain::RaisePointInCircle(149, 0, 160, 0, 2048);
    EXPECT_EQ(Y(149), 160);
}

TEST_F(Mountain, LiftFollowsTheDirectionOfTheMouse)
{
    Select(120);
    StepAt(100); // records the mouse
    EXPECT_EQ(ModMountain::Lift, 0);
    EXPECT_EQ(meshUpdates, 0);
    StepAt(90); // up: +5
    EXPECT_EQ(ModMountain::Lift, 5);
    StepAt(50); // up again, by any amount: +5
    EXPECT_EQ(ModMountain::Lift, 10);
    StepAt(50); // resting: the lift stays
    EXPECT_EQ(ModMountain::Lift, 10);
    StepAt(60);
    EXPECT_EQ(ModMountain::Lift, 5);
    EXPECT_EQ(meshUpdates, 4);
    EXPECT_GT(Y(kOrigin), 0);
}

TEST_F(Mountain, UpThenDownReturnsToNoLiftAndChangesNothing)
{
    Select(120);
    StepAt(100);
    StepAt(90);
    const auto heights = AllHeights();
    const int updates = meshUpdates;
    StepAt(95);
    EXPECT_EQ(ModMountain::Lift, 0);
    EXPECT_EQ(AllHeights(), heights);
    EXPECT_EQ(meshUpdates, updates);
}

TEST_F(Mountain, DownDigsABowl)
{
    Select(120);
    StepAt(100);
    for (int y = 110; y <= 200; y += 10) StepAt(y);
    EXPECT_LT(Y(kOrigin), 0);
}

TEST_F(Mountain, BaseAtZeroIsKeptForTheStroke)
{
    // Block 120's corners include the origin; the terrain is flat at 0.
    Select(120);
    StepAt(100);
    StepAt(90);
    EXPECT_TRUE(ModMountain::BaseHeightSet);
    EXPECT_EQ(ModMountain::BaseHeight, 0);
    const float firstCentre = Y(kOrigin);
    ASSERT_GT(firstCentre, 0);
    // The raised corners must not become the base: the dome grows toward the same target.
    StepAt(90);
    EXPECT_EQ(ModMountain::BaseHeight, 0);
    EXPECT_GE(Y(kOrigin), firstCentre);
    // The picking step's reset frees the base for the next stroke.
    Release();
    ModMountain::MountainStep();
    ModTools::EditButtonUp();
    EXPECT_FALSE(ModMountain::BaseHeightSet);
    EXPECT_EQ(ModRaiseLower::PrevMouseY, 0);
    StepAt(100);
    const float average = ModToolCommon::BlockAverage(Block(120));
    ASSERT_GT(average, 0);
    StepAt(90);
    EXPECT_EQ(ModMountain::BaseHeight, average);
}

TEST_F(Mountain, ButtonUpResetsTheLiftAndMouse)
{
    Select(120);
    StepAt(100);
    StepAt(90);
    Release();
    ModMountain::MountainStep();
    EXPECT_EQ(ModMountain::Lift, 0);
    EXPECT_EQ(ModRaiseLower::PrevMouseY, 0);
}

TEST_F(Mountain, WheelCyclesTheRadius)
{
    ModMountain::MountVallRadius = 20;
    ModMountain::CycleRadius(1);
    EXPECT_EQ(ModMountain::MountVallRadius, 3);
    ModMountain::CycleRadius(-1);
    EXPECT_EQ(ModMountain::MountVallRadius, 20);
    ModMountain::CycleRadius(-1);
    EXPECT_EQ(ModMountain::MountVallRadius, 19);
}

} // namespace
