// Raise/lower tool: mouse movement to change, the smart rule, radii, locks and the grid's edges.
#include "ToolFixture.h"

#include <ostream>

#include <set>

namespace {

class RaiseLower : public ToolFixture {
protected:
    // One stroke: the first iteration records the mouse, then each position in turn.
    void Stroke(std::vector<int> positions)
    {
        for (int y : positions) {
            Press(y);
            ModRaiseLower::RaiseLowerStep();
        }
    }
};

struct MoveCase {
    int pixels;
    float change;
};

std::ostream& operator<<(std::ostream& out, const MoveCase& c)
{
    out << "pixels=" << c.pixels << " change=" << c.change;
    return out;
}

class RaiseLowerMove : public RaiseLower, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(RaiseLowerMove, PixelsBecomeGridSteps)
{
    ModRaiseLower::RaiseLowerRadius = 1;
    Select(13);
    Stroke({100, 100 - GetParam().pixels});
    EXPECT_EQ(CornerHeights(13), std::vector<float>(4, GetParam().change));
    EXPECT_EQ(ModRaiseLower::PrevMouseY, 100 - GetParam().pixels);
}

// Sensitivity 5, Grid 16: 5/16 rounds to 0, 10/16 and 15/16 to 1; moving down lowers.
INSTANTIATE_TEST_SUITE_P(Table, RaiseLowerMove,
                         ::testing::Values(MoveCase{1, 0}, MoveCase{2, 16}, MoveCase{3, 16}, MoveCase{10, 48},
                                           MoveCase{-2, -16}, MoveCase{-10, -48}));

TEST_F(RaiseLower, FirstIterationOnlyRecordsTheMouse)
{
    Select(13);
    Stroke({100});
    EXPECT_EQ(Raised(), 0);
    EXPECT_EQ(meshUpdates, 0);
    EXPECT_EQ(ModRaiseLower::PrevMouseY, 100);
}

TEST_F(RaiseLower, MouseAtZeroCountsAsNoPreviousPosition)
{
    Select(13);
    Stroke({0, 10});
    EXPECT_EQ(Raised(), 0);
    Stroke({0});
    EXPECT_GT(Raised(), 0);
}

TEST_F(RaiseLower, ButtonUpResetsTheStroke)
{
    Select(13);
    Stroke({100, 90});
    const auto after = AllHeights();
    Release();
    input->mouseY = 50;
    ModRaiseLower::RaiseLowerStep();
    EXPECT_EQ(ModRaiseLower::PrevMouseY, 0);
    EXPECT_EQ(AllHeights(), after);
    // A new press starts from its own position, not from the last one.
    Press(50);
    ModRaiseLower::RaiseLowerStep();
    EXPECT_EQ(AllHeights(), after);
}

TEST_F(RaiseLower, LargeRadiusMovesFourteenPoints)
{
    Select(13);
    Stroke({100, 90}); // change 48, outer change 48 * 0.7 -> 32
    const TerrainBlock& s = Block(13);
    EXPECT_EQ(CornerHeights(13), std::vector<float>(4, 48));
    EXPECT_EQ(Raised(), 14);
    // The far corners of Neighbour6 and Neighbour7 stay.
    EXPECT_EQ(Y(Block(s.Neighbour6).Corner2), 0);
    EXPECT_EQ(Y(Block(s.Neighbour7).Corner3), 0);
    // Each ring point is judged against its own block's average, which the moved corners lift: ratio 0
    // doubles the outer change.
    EXPECT_EQ(Y(Block(s.Neighbour1).Corner1), 64);
    EXPECT_EQ(Y(Block(s.Neighbour5).Corner1), 64);
    EXPECT_EQ(Y(Block(s.Neighbour8).Corner4), 64);
    EXPECT_EQ(meshUpdates, 1);
}

TEST_F(RaiseLower, CornerBlockMovesOnlyExistingPoints)
{
    Select(1);
    Stroke({100, 90});
    // Block 1 has Neighbour1, Neighbour4 and Neighbour6: 4 corners + 2 + 2 ring points (N6's far one is skipped).
    EXPECT_EQ(Raised(), 8);
    Release();
    ModRaiseLower::RaiseLowerStep();
    Select(25);
    Stroke({100, 90});
    EXPECT_EQ(Raised(), 16);
}

struct SmartCase {
    float y;
    float average;
    float change;
    float expected;
};

std::ostream& operator<<(std::ostream& out, const SmartCase& c)
{
    out << "y=" << c.y << " average=" << c.average << " change=" << c.change << " expected=" << c.expected;
    return out;
}

class SmartRule : public RaiseLower, public ::testing::WithParamInterface<SmartCase> {};

TEST_P(SmartRule, Table)
{
    Y(1) = GetParam().y;
    ModRaiseLower::AdjustPoint(1, GetParam().change, GetParam().average);
    EXPECT_EQ(Y(1), GetParam().expected);
}

// Threshold 4: bounds 64 above and below the average; ratios outside 0.5..2 double the change.
INSTANTIATE_TEST_SUITE_P(Table, SmartRule,
                         ::testing::Values(SmartCase{0, 0, 16, 16},       // average 0: no doubling
                                           SmartCase{300, 100, 16, 300},  // above the bound: not raised
                                           SmartCase{300, 100, -16, 268}, // ratio 3: lowered twice as far
                                           SmartCase{40, 100, 16, 72},    // ratio 0.4: raised twice as far
                                           SmartCase{50, 100, 16, 66},    // ratio 0.5 is inside
                                           SmartCase{200, 100, 16, 200},  // ratio 2, above 164
                                           SmartCase{164, 100, 16, 180},  // exactly on the bound
                                           SmartCase{-20, 100, -16, -20}, // below 36: not lowered
                                           SmartCase{-20, 10, 16, 12}));  // opposite sign: doubled

TEST_F(RaiseLower, EveryCornerJudgedAgainstTheSameBound)
{
    ModRaiseLower::RaiseLowerRadius = 1;
    Select(13);
    SetCorners(13, {0, 100, 0, 0}); // average 25, bound 89
    Stroke({100, 98});              // change 16
    EXPECT_EQ(CornerHeights(13), (std::vector<float>{32, 100, 32, 32}));
}

TEST_F(RaiseLower, LockedCornerStaysUnlessLocksIgnored)
{
    ModRaiseLower::RaiseLowerRadius = 1;
    Select(13);
    Point(Block(13).Corner4).Locked = true;
    Stroke({100, 98});
    EXPECT_EQ(CornerHeights(13), (std::vector<float>{16, 0, 16, 16}));
    ModTouchUp::IgnoreLocked = true;
    Stroke({98, 96});
    EXPECT_EQ(Y(Block(13).Corner4), 32); // ratio 0 against average 12: doubled
}

TEST_F(RaiseLower, OtherRadiusMovesNothingButUpdatesMeshes)
{
    for (int16_t radius : {0, 3, 4}) {
        ModRaiseLower::RaiseLowerRadius = radius;
        Select(13);
        ModRaiseLower::PrevMouseY = 0;
        Stroke({100, 90});
    }
    EXPECT_EQ(Raised(), 0);
    EXPECT_EQ(meshUpdates, 3);
}

TEST_F(RaiseLower, IsOuterPointComparesPositions)
{
    Select(13);
    const TerrainPoint& corner = Point(Block(13).Corner2);
    EXPECT_FALSE(ModRaiseLower::IsOuterPoint(corner.X, corner.Z));
    EXPECT_TRUE(ModRaiseLower::IsOuterPoint(corner.X + 64, corner.Z));
}

TEST_F(RaiseLower, ThresholdBeyondSixteenBitsIsAnError)
{
    ModRaiseLower::RaiseLowerThreshold = 2048;
    EXPECT_THROW(ModRaiseLower::AdjustPoint(1, 16, 10), rt::RangeError);
}

} // namespace
