// Smooth tool: the Gradual and Jump rules, neighbourhoods at the grid's edges, radii and the per-press Jump.
#include "ToolFixture.h"

#include <ostream>

#include "editor/tools/ModTools.h"

namespace {

// Tests drive ModSmooth through its static state, so each test sets SmoothType, SmoothStyle and
// SmoothRadius itself, on top of the defaults the fixture restores.
class Smooth : public ToolFixture {
protected:
    // SmoothStep acts only while the edit button is down (ButtonUpDoesNothing shows the released
    // case), so the button is set again on every call.
    void Step()
    {
        input->editButton = true;
        ModSmooth::SmoothStep();
    }
};

struct GradualCase {
    float y;
    float mean;
    float threshold;
    float expected;
};

std::ostream& operator<<(std::ostream& out, const GradualCase& c)
{
    out << "y=" << c.y << " mean=" << c.mean << " threshold=" << c.threshold << " expected=" << c.expected;
    return out;
}

class GradualRule : public Smooth, public ::testing::WithParamInterface<GradualCase> {};

TEST_P(GradualRule, Table)
{
    const auto& c = GetParam();
    // The step of 16 is passed in, and the table pins each output. For example, 260 against mean
    // 200 comes down 16 to 244, while 230 and 170, each 30 from the mean, stay as they are. With
    // threshold 0, a point 10 above the mean stays, but one 20 above drops to 204.
    EXPECT_EQ(ModSmooth::GradualHeight(c.y, c.mean, c.threshold, 16), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, GradualRule,
                         ::testing::Values(GradualCase{260, 200, 48, 244}, GradualCase{230, 200, 48, 230},
                                           GradualCase{170, 200, 48, 170}, GradualCase{160, 200, 48, 176},
                                           GradualCase{168, 200, 48, 184}, GradualCase{100, 20, 48, 68},
                                           GradualCase{210, 200, 0, 210}, GradualCase{220, 200, 0, 204},
                                           GradualCase{-50, 0, 48, -34}));

TEST_F(Smooth, GradualOnTheGridUsesTheNeighbourhoodMean)
{
    // Point 15 (row 2, column 2) and its Linear cross: mean (260 + 4 * 185) / 5 = 200.
    ModSmooth::SmoothType = 1;
    Y(15) = 260;
    for (float n : {9.0f, 21.0f, 14.0f, 16.0f}) Y(n) = 185;
    // The single-point rule is called directly, with no block selected and no button pressed.
    ModSmooth::SmoothPointGradual(15);
    EXPECT_EQ(Y(15), 244);
    // The mean is taken after the move, so it counts the new 244: (244 + 740) / 5 = 196.8, not the
    // 200 that set the step.
    EXPECT_EQ(ModSmooth::NeighbourhoodMean(15), 196.8f);
}

struct JumpCase {
    float neighbours;
    float expected;
};

std::ostream& operator<<(std::ostream& out, const JumpCase& c)
{
    out << "neighbours=" << c.neighbours << " expected=" << c.expected;
    return out;
}

class JumpRule : public Smooth, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(JumpRule, MeanRoundedToTheGrid)
{
    // Radial around point 15 with 8 neighbours: mean = 8 * neighbours / 9 while the point is 0.
    for (float n : {8.0f, 9.0f, 10.0f, 14.0f, 16.0f, 20.0f, 21.0f, 22.0f}) Y(n) = GetParam().neighbours;
    // Point 15 starts at 0 on the flat grid, so it adds nothing to the sum but still counts as the
    // ninth point. Results land on steps of 16, with halves going to the even step: 1.5 and 2.5
    // both become 2, that is 32.
    ModSmooth::SmoothPointJump(15);
    EXPECT_EQ(Y(15), GetParam().expected);
}

// Means 8 (0.5 -> 0), 24 (1.5 -> 2), 40 (2.5 -> 2).
INSTANTIATE_TEST_SUITE_P(Table, JumpRule,
                         ::testing::Values(JumpCase{9, 0}, JumpCase{27, 32}, JumpCase{45, 32}, JumpCase{-27, -32}));

struct EdgeCase {
    int16_t type;
    float point;
    int count; // points in the mean
};

std::ostream& operator<<(std::ostream& out, const EdgeCase& c)
{
    out << "type=" << c.type << " point=" << c.point << " count=" << c.count;
    return out;
}

class Neighbourhood : public Smooth, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(Neighbourhood, EdgesLeaveNeighboursOut)
{
    // Every point 9 but the one tested: the mean tells how many points took part.
    for (int i = 1; i <= ModVariables::PointTotal(); ++i) Y(static_cast<float>(i)) = 9;
    ModSmooth::SmoothType = GetParam().type;
    Y(GetParam().point) = 0;
    // count points take part and one of them is 0. A Radial corner, count 4, gives 27 / 4 = 6.75;
    // an inner Linear point, count 5, gives 36 / 5 = 7.2.
    const float expected = 9.0f * static_cast<float>(GetParam().count - 1) / static_cast<float>(GetParam().count);
    EXPECT_FLOAT_EQ(ModSmooth::NeighbourhoodMean(static_cast<int32_t>(GetParam().point)), expected);
}

// 6 x 6 grid: 1 a corner, 3 the first row, 7 the first column (not the end of row 1), 15 inside, 36 the last.
INSTANTIATE_TEST_SUITE_P(Table, Neighbourhood,
                         ::testing::Values(EdgeCase{0, 1, 4}, EdgeCase{0, 3, 6}, EdgeCase{0, 7, 6}, EdgeCase{0, 15, 9},
                                           EdgeCase{0, 36, 4}, EdgeCase{1, 1, 3}, EdgeCase{1, 7, 4},
                                           EdgeCase{1, 15, 5}, EdgeCase{1, 12, 4}));

TEST_F(Smooth, FirstColumnTakesNothingFromThePreviousRow)
{
    Y(6) = 1000; // the end of row 1, just before point 7 in numbering
    // The grid is otherwise flat at 0, so any share of the 1000 would make this mean non-zero; 6
    // and 7 are consecutive numbers but lie in different rows.
    EXPECT_EQ(ModSmooth::NeighbourhoodMean(7), 0);
}

TEST_F(Smooth, LargeJumpHappensOncePerPress)
{
    // Style 1 is the jump style; the radius stays at its default 2, the large case that jumps only
    // once per press.
    ModSmooth::SmoothStyle = 1;
    Select(13);
    SetCorners(13, {160, 160, 160, 160});
    Step();
    const auto afterFirst = AllHeights();
    EXPECT_NE(CornerHeights(13), std::vector<float>(4, 160));
    EXPECT_TRUE(ModSmooth::JumpDone);
    Step();
    EXPECT_EQ(AllHeights(), afterFirst);
    // Each step updates the meshes, even the second one that moved no height.
    EXPECT_EQ(meshUpdates, 2);
    // Releasing the left button clears the mark: the next press jumps again.
    ModTools::LeftButtonUp();
    Step();
    EXPECT_NE(AllHeights(), afterFirst);
}

TEST_F(Smooth, SmallJumpRepeatsEveryIteration)
{
    ModSmooth::SmoothStyle = 1;
    // Radius 1 is the small case: JumpDone stays false and every step smooths again.
    ModSmooth::SmoothRadius = 1;
    Select(13);
    SetCorners(13, {320, 320, 320, 320});
    Step();
    const auto afterFirst = CornerHeights(13);
    Step();
    EXPECT_FALSE(ModSmooth::JumpDone);
    EXPECT_NE(CornerHeights(13), afterFirst);
}

struct SmoothReachCase {
    int16_t radius;
    int block;
    int smoothed;
};

std::ostream& operator<<(std::ostream& out, const SmoothReachCase& c)
{
    out << "radius=" << c.radius << " block=" << c.block << " smoothed=" << c.smoothed;
    return out;
}

class SmoothReach : public Smooth, public ::testing::WithParamInterface<SmoothReachCase> {};

TEST_P(SmoothReach, PointsReached)
{
    // Every height 5, off the grid: a jumped point lands on 0, one not reached keeps 5.
    for (int i = 1; i <= ModVariables::PointTotal(); ++i) Y(static_cast<float>(i)) = 5;
    ModSmooth::SmoothStyle = 1;
    ModSmooth::SmoothRadius = GetParam().radius;
    // The 6 x 6 points make 5 x 5 blocks, so 13 is the centre, 1 and 25 are opposite corners and 3
    // lies in the first row. Radius 2 reaches a 4 x 4 square, which is cut to 3 x 3 = 9 at a
    // corner and 3 x 4 = 12 on an edge.
    Select(GetParam().block);
    Step();
    int zero = 0;
    for (float h : AllHeights()) zero += h == 0 ? 1 : 0;
    EXPECT_EQ(zero, GetParam().smoothed);
}

// Interior block: 4 corners or the 16 points of the square; at the grid's edges only the points that exist.
INSTANTIATE_TEST_SUITE_P(Table, SmoothReach,
                         ::testing::Values(SmoothReachCase{1, 13, 4}, SmoothReachCase{2, 13, 16}, SmoothReachCase{2, 1, 9},
                                           SmoothReachCase{2, 25, 9}, SmoothReachCase{2, 3, 12}));

TEST_F(Smooth, UnknownTypeChangesNothingButUpdatesMeshes)
{
    // Type 2 matches neither rule: the heights stay as they are, yet the step still sends one mesh
    // update.
    ModSmooth::SmoothType = 2;
    ModSmooth::SmoothStyle = 1;
    Select(13);
    SetCorners(13, {160, 0, 0, 0});
    Step();
    EXPECT_EQ(CornerHeights(13), (std::vector<float>{160, 0, 0, 0}));
    EXPECT_EQ(meshUpdates, 1);
}

TEST_F(Smooth, LockedPointKeepsItsHeightInBothStyles)
{
    Select(13);
    const float corner = Block(13).Corner3;
    for (int16_t style : {0, 1}) {
        ModSmooth::SmoothStyle = style;
        // JumpDone is cleared before each step so that the jump style acts every time rather than
        // being held back by the earlier press.
        ModSmooth::JumpDone = false;
        ModTouchUp::IgnoreLocked = false;
        // The other corners stay 0, so any smoothing that reaches this corner pulls it below 640.
        Y(corner) = 640;
        Point(corner).Locked = true;
        Step();
        EXPECT_EQ(Y(corner), 640);
        // With IgnoreLocked set, the lock no longer protects the point, and the second step lowers
        // it.
        ModTouchUp::IgnoreLocked = true;
        ModSmooth::JumpDone = false;
        Step();
        EXPECT_LT(Y(corner), 640);
    }
}

TEST_F(Smooth, ButtonUpDoesNothing)
{
    Select(13);
    SetCorners(13, {640, 0, 0, 0});
    Release();
    // SmoothStep is called directly, not through Step, so the released button stays released.
    ModSmooth::SmoothStep();
    EXPECT_EQ(Y(Block(13).Corner3), 640);
    EXPECT_EQ(meshUpdates, 0);
}

} // namespace
