// Flatten tool: target from the block average, radii, locks and the grid's edges.
#include "ToolFixture.h"

#include <ostream>

namespace {

class Flatten : public ToolFixture {
protected:
    // Each call is one flatten iteration with the edit button held down.
    void Step()
    {
        input->editButton = true;
        ModFlatten::FlattenStep();
    }
};

struct TargetCase {
    std::vector<float> corners;
    float target;
};

// Gives readable names to the parameterised cases in test output.
std::ostream& operator<<(std::ostream& out, const TargetCase& c)
{
    out << "target=" << c.target;
    for (float v : c.corners) out << " " << v;
    return out;
}

class FlattenTarget : public Flatten, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(FlattenTarget, CornersTakeTheRoundedAverage)
{
    // Radius 1 reaches only the selected block's own four corners.
    ModFlatten::FlattenRadius = 1;
    Select(13);
    SetCorners(13, GetParam().corners);
    Step();
    EXPECT_EQ(CornerHeights(13), std::vector<float>(4, GetParam().target));
}

// Grid 16: 27.5 / 16 = 1.71875 -> 2; 8 / 16 = 0.5 -> 0 and 24 / 16 = 1.5 -> 2 (halves to even).
INSTANTIATE_TEST_SUITE_P(Table, FlattenTarget,
                         ::testing::Values(TargetCase{{10, 20, 30, 50}, 32}, TargetCase{{0, 0, 16, 16}, 0},
                                           TargetCase{{16, 16, 32, 32}, 32}, TargetCase{{-10, -20, -30, -50}, -32}));

TEST_F(Flatten, LockedCornerPullsTheTargetIterationByIteration)
{
    ModFlatten::FlattenRadius = 1;
    Select(13);
    // The locked Corner2 keeps 100 and still counts in the average. First (0+0+0+100)/4 = 25, and
    // 25/16 rounds to 2, giving 32. Next (3*32+100)/4 = 49 gives 48, then 61 gives 64, then 73
    // gives 80. After that (3*80+100)/4 = 85, which is 5.3 grid steps, rounds back to 80, so the
    // value settles.
    SetCorners(13, {0, 0, 0, 100});
    Point(Block(13).Corner2).Locked = true;
    std::vector<float> seen;
    for (int i = 0; i < 6; ++i) {
        Step();
        seen.push_back(Y(Block(13).Corner3));
    }
    EXPECT_EQ(seen, (std::vector<float>{32, 48, 64, 80, 80, 80}));
    EXPECT_EQ(Y(Block(13).Corner2), 100);
}

TEST_F(Flatten, IgnoreLockedMovesLockedCorners)
{
    ModFlatten::FlattenRadius = 1;
    // The touch-up setting applies to flatten too, so the locked corner joins the others at 32 in
    // a single step.
    ModTouchUp::IgnoreLocked = true;
    Select(13);
    SetCorners(13, {0, 0, 0, 100});
    Point(Block(13).Corner2).Locked = true;
    Step();
    EXPECT_EQ(CornerHeights(13), std::vector<float>(4, 32));
}

// Which points each radius reaches on a raised terrain flattened to 0.
struct RadiusCase {
    int16_t radius;
    int block;
    int flattened;
};

std::ostream& operator<<(std::ostream& out, const RadiusCase& c)
{
    out << "radius=" << c.radius << " block=" << c.block << " flattened=" << c.flattened;
    return out;
}

class FlattenRadius : public Flatten, public ::testing::WithParamInterface<RadiusCase> {};

TEST_P(FlattenRadius, PointsReached)
{
    // Every point starts at 160 and the block's corners are set to 0, so the target is 0. Each
    // zero height afterwards is a point the radius reached.
    for (int i = 1; i <= ModVariables::PointTotal(); ++i) Y(static_cast<float>(i)) = 160;
    ModFlatten::FlattenRadius = GetParam().radius;
    Select(GetParam().block);
    SetCorners(GetParam().block, {0, 0, 0, 0});
    Step();
    int zero = 0;
    for (float h : AllHeights()) zero += h == 0 ? 1 : 0;
    EXPECT_EQ(zero, GetParam().flattened);
    EXPECT_EQ(meshUpdates, 1);
}

// Radius 2 reaches the 3 by 3 blocks around the selection, sharing 16 points. At corner block 1
// only 2 by 2 blocks exist (9 points), and at edge block 3 it is 3 by 2 (12 points). Radius 7
// reaches only the block itself, the same as radius 1.
INSTANTIATE_TEST_SUITE_P(Table, FlattenRadius,
                         ::testing::Values(RadiusCase{1, 13, 4}, RadiusCase{2, 13, 16}, RadiusCase{3, 13, 8},
                                           RadiusCase{4, 13, 8}, RadiusCase{2, 1, 9}, RadiusCase{2, 3, 12},
                                           RadiusCase{3, 1, 6}, RadiusCase{4, 25, 6}, RadiusCase{7, 13, 4}));

TEST_F(Flatten, AxisRadiiFollowTheirNeighbours)
{
    Select(13);
    for (int i = 1; i <= ModVariables::PointTotal(); ++i) Y(static_cast<float>(i)) = 160;
    SetCorners(13, {0, 0, 0, 0});
    ModFlatten::FlattenRadius = 3; // the blocks at +Z and -Z
    // The block's corners are still 0 after the first step, so the second step at radius 4 again
    // aims for 0.
    Step();
    EXPECT_EQ(CornerHeights(Block(13).Neighbour1), std::vector<float>(4, 0));
    EXPECT_EQ(CornerHeights(Block(13).Neighbour2), std::vector<float>(4, 0));
    EXPECT_NE(CornerHeights(Block(13).Neighbour3), std::vector<float>(4, 0));
    ModFlatten::FlattenRadius = 4; // the blocks at -X and +X
    Step();
    EXPECT_EQ(CornerHeights(Block(13).Neighbour3), std::vector<float>(4, 0));
    EXPECT_EQ(CornerHeights(Block(13).Neighbour4), std::vector<float>(4, 0));
}

TEST_F(Flatten, ButtonUpDoesNothing)
{
    Select(13);
    SetCorners(13, {10, 20, 30, 50});
    // After the button is released a direct FlattenStep changes no height and asks for no mesh
    // update.
    Release();
    ModFlatten::FlattenStep();
    EXPECT_EQ(CornerHeights(13), (std::vector<float>{10, 20, 30, 50}));
    EXPECT_EQ(meshUpdates, 0);
}

TEST_F(Flatten, BlockZeroIsSkipped)
{
    // Block 0 and a number beyond the grid are both ignored, so target 99 is written nowhere.
    ModFlatten::FlattenBlock(0, 99);
    ModFlatten::FlattenBlock(1000, 99);
    EXPECT_EQ(Raised(), 0);
}

} // namespace
