// The terrain grid: numbering, corners, neighbours, positions, limits and grid rounding.
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/TerrainGrid.h"

#include <gtest/gtest.h>

namespace {

// Copies the eight neighbour fields in slot order 1 to 8, so one comparison checks every slot, and
// a zero slot means that side has no block.
std::vector<float> neighbours(const TerrainBlock& b)
{
    return {b.Neighbour1, b.Neighbour2, b.Neighbour3, b.Neighbour4,
            b.Neighbour5, b.Neighbour6, b.Neighbour7, b.Neighbour8};
}

TEST(TerrainGrid, DefaultSeventeenBySeventeen)
{
    // Seventeen points per row give 16 by 16 blocks, so 256 blocks and 17 * 17 = 289 points. Block
    // 1's Corner3 and Corner4 are points 1 and 2 on the first row, and its Corner1 and Corner2 are
    // 18 and 19 one row further on.
    TerrainGrid::Build(17, 17, 256);
    EXPECT_EQ(ModVariables::PointCount, 289);
    EXPECT_EQ(ModVariables::BlockCount, 256);
    EXPECT_EQ(ModVariables::PointsPerRow, 17);
    const TerrainBlock& b1 = ModVariables::Blocks[1];
    EXPECT_EQ(b1.Corner1, 18);
    EXPECT_EQ(b1.Corner2, 19);
    EXPECT_EQ(b1.Corner3, 1);
    EXPECT_EQ(b1.Corner4, 2);
    EXPECT_EQ(neighbours(b1), (std::vector<float>{17, 0, 0, 2, 0, 18, 0, 0}));
    const TerrainBlock& b256 = ModVariables::Blocks[256];
    EXPECT_EQ(b256.Corner3, 271);
    EXPECT_EQ(b256.Corner4, 272);
    EXPECT_EQ(b256.Corner1, 288);
    EXPECT_EQ(b256.Corner2, 289);
    EXPECT_EQ(neighbours(b256), (std::vector<float>{0, 240, 255, 0, 0, 0, 239, 0}));
    // Sixteen blocks of 256 units make a side of 4096, centred on zero, so it runs from -2048 to
    // 2048; point 18 starts the second row, one block (256) along Z.
    EXPECT_EQ(ModVariables::Points[1].X, -2048);
    EXPECT_EQ(ModVariables::Points[1].Z, -2048);
    EXPECT_EQ(ModVariables::Points[289].X, 2048);
    EXPECT_EQ(ModVariables::Points[289].Z, 2048);
    EXPECT_EQ(ModVariables::Points[18].Z, -2048 + 256);
}

// The pairs are opposite slots. A block found in one slot must name the first block back in the
// opposite slot, checked over the 6 by 4 blocks of a 7 by 5 grid.
TEST(TerrainGrid, NeighboursAreSymmetric)
{
    TerrainGrid::Build(7, 5, 64);
    const int pairs[4][2] = {{1, 2}, {3, 4}, {5, 8}, {6, 7}};
    for (int b = 1; b <= ModVariables::BlockTotal(); ++b) {
        const auto& block = ModVariables::Blocks[b];
        for (const auto& p : pairs) {
            for (int side = 0; side < 2; ++side) {
                const int n = static_cast<int>(block.neighbour(p[side]));
                if (n != 0) {
                    EXPECT_EQ(ModVariables::Blocks[n].neighbour(p[1 - side]), b) << "block " << b;
                }
            }
        }
    }
}

TEST(TerrainGrid, NarrowGrids)
{
    // Two by two points make a single block with no neighbours, whose corners are points 1 to 4.
    TerrainGrid::Build(2, 2, 64);
    EXPECT_EQ(neighbours(ModVariables::Blocks[1]), std::vector<float>(8, 0));
    EXPECT_EQ(ModVariables::Blocks[1].Corner3, 1);
    EXPECT_EQ(ModVariables::Blocks[1].Corner2, 4);
    // A grid two points wide is one column of four blocks, so only slots 1 and 2 can be filled. A
    // zero sum of the other six relies on the slots holding either zero or a positive block
    // number.
    TerrainGrid::Build(2, 5, 64);
    for (int b = 1; b <= 4; ++b) {
        const auto& n = ModVariables::Blocks[b];
        EXPECT_EQ(n.Neighbour3 + n.Neighbour4 + n.Neighbour5 + n.Neighbour6 + n.Neighbour7 + n.Neighbour8, 0);
    }
}

TEST(TerrainGrid, HalfUnitPositions)
{
    // Three blocks of 3 units span 9 units centred on zero, so positions land on halves and are
    // not rounded to whole units.
    TerrainGrid::Build(4, 2, 3);
    EXPECT_EQ(ModVariables::Points[1].X, -4.5f);
    EXPECT_EQ(ModVariables::Points[2].X, -1.5f);
    EXPECT_EQ(ModVariables::Points[3].X, 1.5f);
    EXPECT_EQ(ModVariables::Points[4].X, 4.5f);
}

TEST(TerrainGrid, LimitsAreRefusedWithAReason)
{
    // An empty string means the grid is accepted. 181 * 181 = 32761 points passes while 182 * 181
    // fails, 16 * 2048 fails on its side length, and one point per row leaves no blocks.
    EXPECT_EQ(TerrainGrid::CheckLimits(17, 17, 256), "");
    EXPECT_EQ(TerrainGrid::CheckLimits(181, 181, 64), "");
    EXPECT_NE(TerrainGrid::CheckLimits(182, 181, 64), "");   // 32942 points
    EXPECT_NE(TerrainGrid::CheckLimits(17, 17, 2048), "");   // side of 32768 units
    EXPECT_NE(TerrainGrid::CheckLimits(1, 17, 64), "");
    EXPECT_NE(TerrainGrid::CheckLimits(9999, 9999, 9999), "");
}

TEST(TerrainGrid, GridRoundingHalvesToEven)
{
    const struct {
        float in, out;
    } cases[] = {{24, 32}, {40, 32}, {-24, -32}, {-8, 0}, {8, 0}, {56, 64}, {15.9f, 16}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ModVariables::GridRound(c.in, 16), c.out) << c.in;
    }
    // 3 / 2 = 1.5 and 5 / 2 = 2.5 both round to 2, giving 4 each time.
    EXPECT_EQ(ModVariables::GridRound(3, 2), 4);
    EXPECT_EQ(ModVariables::GridRound(5, 2), 4);
}

} // namespace
