// Noise tool: offsets on the grid steps, once per press, radii, locks and the grid's edges.
#include "ToolFixture.h"

#include <ostream>

#include "editor/tools/ModTools.h"

#include <set>

namespace {

// Noise test fixture. Script installs a source that gives a fixed list of draws, and Step runs one
// noise iteration with the edit button held down.
class Noise : public ToolFixture {
protected:
    // A scripted source giving `count` draws of r.
    std::shared_ptr<rt::ScriptedRandomSource> Script(size_t count, float r)
    {
        // The source is shared, so the test keeps its own handle and can later read drawsTaken()
        // and reseeds() after the tool has used it.
        auto source = std::make_shared<rt::ScriptedRandomSource>(std::vector<float>(count, r));
        rt::setRandomSource(source);
        return source;
    }
    void Step()
    {
        // NoiseStep only acts while the edit button is down. ButtonUpDoesNothing shows that it
        // does nothing once the button is released.
        input->editButton = true;
        ModNoise::NoiseStep();
    }
};

struct OffsetCase {
    float r;
    float offset;
};

std::ostream& operator<<(std::ostream& out, const OffsetCase& c)
{
    out << "r=" << c.r << " offset=" << c.offset;
    return out;
}

class NoiseOffset : public Noise, public ::testing::WithParamInterface<OffsetCase> {};

// Example of the mapping: r = 0.99999 gives 96 r - 48 ≈ 48.0, and 48.0 / 16 ≈ 3.0 rounds to 3, so
// the offset is 3 grid steps, or 48.
TEST_P(NoiseOffset, OnTheGridSteps)
{
    EXPECT_EQ(ModNoise::NoiseOffset(GetParam().r), GetParam().offset);
}

// MaxNoise 48, Grid 16: q = (96 r - 48) / 16 in -3 .. 3, halves to even (2.5 -> 2, 1.5 -> 2, -1.5 -> -2).
INSTANTIATE_TEST_SUITE_P(Table, NoiseOffset,
                         ::testing::Values(OffsetCase{0.0f, -48}, OffsetCase{0.5f, 0}, OffsetCase{0.99999f, 48},
                                           OffsetCase{40.0f / 96 + 0.5f, 32}, OffsetCase{1.0f / 12, -32},
                                           OffsetCase{0.25f, -32}, OffsetCase{0.75f, 32}));

TEST_F(Noise, EveryOffsetIsAGridStepWithinMaxNoise)
{
    std::set<float> seen;
    // A set keeps only distinct values. Across 2000 draws, all seven grid steps from -3 to 3 are
    // expected to appear, and nothing off the grid.
    for (int i = 0; i < 2000; ++i) seen.insert(ModNoise::NoiseOffset(rt::rnd()));
    EXPECT_EQ(seen, (std::set<float>{-48, -32, -16, 0, 16, 32, 48}));
}

TEST_F(Noise, OncePerPress)
{
    // Every draw is 0.99, so 96 × 0.99 - 48 = 47.04, and 47.04 / 16 = 2.94 rounds to 3, giving an
    // offset of 48 at each point.
    auto source = Script(8, 0.99f);
    ModNoise::NoiseRadius = 1;
    Select(13);
    Step();
    EXPECT_EQ(CornerHeights(13), std::vector<float>(4, 48));
    Step();
    Step();
    EXPECT_EQ(CornerHeights(13), std::vector<float>(4, 48));
    // The radius-1 round uses one draw per corner, so four draws in all. The two later Steps in
    // the same press take no draws and update no meshes.
    EXPECT_EQ(source->drawsTaken(), 4u);
    EXPECT_EQ(meshUpdates, 1);
    // A new press adds a second round.
    ModTools::LeftButtonUp();
    Step();
    EXPECT_EQ(CornerHeights(13), std::vector<float>(4, 96));
}

TEST_F(Noise, OffsetAddsToAHeightOffTheGrid)
{
    Script(4, 0.99f);
    ModNoise::NoiseRadius = 1;
    Select(13);
    SetCorners(13, {5, 5, 5, 5});
    Step();
    // The offset is added to the current height and the sum is not snapped: 5 + 48 = 53.
    EXPECT_EQ(CornerHeights(13), std::vector<float>(4, 53));
}

// Each case gives a radius, the block selected, and how many points (and draws) the round is
// expected to change.
struct ReachCase {
    int16_t radius;
    int block;
    int changed;
};

std::ostream& operator<<(std::ostream& out, const ReachCase& c)
{
    out << "radius=" << c.radius << " block=" << c.block << " changed=" << c.changed;
    return out;
}

class NoiseReach : public Noise, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(NoiseReach, PointsReached)
{
    auto source = Script(16, 0.99f);
    ModNoise::NoiseRadius = GetParam().radius;
    Select(GetParam().block);
    Step();
    EXPECT_EQ(Raised(), GetParam().changed);
    // Each point reached takes exactly one draw.
    EXPECT_EQ(source->drawsTaken(), static_cast<size_t>(GetParam().changed));
    EXPECT_EQ(meshUpdates, 1);
    EXPECT_TRUE(ModNoise::NoiseApplied);
}

// Radius 1 reaches the 4 corners of block 13, and radius 2 a 4 × 4 patch of 16 points. Blocks 1
// and 25 reach only 9, because only points that exist on the grid are counted. Radius 3 moves
// nothing.
INSTANTIATE_TEST_SUITE_P(Table, NoiseReach,
                         ::testing::Values(ReachCase{1, 13, 4}, ReachCase{2, 13, 16}, ReachCase{2, 1, 9},
                                           ReachCase{2, 25, 9}, ReachCase{3, 13, 0}));

// Every point in reach is reseeded, including the locked corner (4 reseeds). Only the three
// unlocked corners take a draw.
TEST_F(Noise, LockedPointReseedsButDrawsNothing)
{
    auto source = Script(3, 0.99f);
    ModNoise::NoiseRadius = 1;
    Select(13);
    Point(Block(13).Corner1).Locked = true;
    Step();
    EXPECT_EQ(Y(Block(13).Corner1), 0);
    EXPECT_EQ(source->drawsTaken(), 3u);
    EXPECT_EQ(source->reseeds(), 4);
    ModTools::LeftButtonUp();
    ModTouchUp::IgnoreLocked = true;
    // A new script is needed after the button-up. With IgnoreLocked set, the previously locked
    // corner also takes an offset of 48.
    Script(4, 0.99f);
    Step();
    EXPECT_EQ(Y(Block(13).Corner1), 48);
}

TEST_F(Noise, SmallMaximumChangesNothingButTheRoundCounts)
{
    // With MaxNoise 7, q = (14 r - 7) / 16 stays within about ±0.44, so it always rounds to 0. No
    // height changes, yet the round still updates the meshes and sets NoiseApplied.
    ModNoise::MaxNoise = 7; // below half of Grid 16
    Select(13);
    Step();
    EXPECT_EQ(Raised(), 0);
    EXPECT_EQ(meshUpdates, 1);
    EXPECT_TRUE(ModNoise::NoiseApplied);
}

TEST_F(Noise, ButtonUpDoesNothing)
{
    Select(13);
    // Released, so the step neither updates meshes nor sets NoiseApplied.
    Release();
    ModNoise::NoiseStep();
    EXPECT_EQ(meshUpdates, 0);
    EXPECT_FALSE(ModNoise::NoiseApplied);
}

} // namespace
