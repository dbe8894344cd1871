// Particle deposition, circles, fault lines and slope under a scripted source.
#include "GenerationTestSupport.h"

#include "editor/terrain/Circles.h"
#include "editor/terrain/FaultLines.h"
#include "editor/terrain/ParticleDeposition.h"
#include "editor/terrain/Slope.h"

#include <cmath>

namespace {

using StageTest = GenerationTest;

// A 2 by 2 grid holds a single block, so any move leaves it and the particle must re-enter; all
// four corners end at -320, which is the amount 256 times the step factor 1.25, negative by the
// sign drawn at entry.
TEST_F(StageTest, ParticleOnOneBlockReentersEveryStep)
{
    grid(2, 2);
    ModVariables::ParticleStyle = "Augment";
    ModVariables::ParticlePercentLimiter = 1.4f;
    ModVariables::MaxSeed = 256;
    ModVariables::particleIterations = 1;
    // Entry: block, amount 256, sign (Round(0.7) = 1). Step: factor 1.25, move 3.5 -> 4 (+2), re-entry.
    auto source = script({0.3f, 0.5f, 0.7f, 0.25f, 0.5f, 0.9f});
    RecordingProgress progress;
    ParticleDeposition::Run(progress);
    EXPECT_EQ(heights(), std::vector<float>(4, -320.0f));
    // Every scripted draw is consumed, so the entry and the single step together take exactly six
    // draws.
    EXPECT_EQ(source->drawsLeft(), 0u);
    EXPECT_EQ(source->reseeds(), 2);
    EXPECT_EQ(progress.statuses, std::vector<std::string>{"Running Particle Algorithm ..."});
    EXPECT_EQ(progress.value, 1);
}

// On a 3 by 3 grid with four blocks, the entry amount of 2 is below the height step, so the step
// draws a new amount before depositing; 100 times the factor 0.75 gives the 75 on block 2's
// corners, negative by the 0.9 sign draw.
TEST_F(StageTest, ParticleRenewsAnAmountBelowTheHeightStepBeforeDepositing)
{
    grid(3, 3); // four blocks
    ModVariables::ParticleStyle = "Diminish";
    ModVariables::ParticlePercentLimiter = 1.4f;
    ModVariables::MaxSeed = 100;
    ModVariables::particleIterations = 1;
    // Entry: block Round(3 * 0 + 1) = 1, amount 2 (below Grid 16), sign 0.
    // Step: renewal amount 0.5 * 200 = 100, block Round(3 * 1/3 + 1) = 2, sign (0.9: negative);
    // factor 0.75; move Round(0) = 0: +1 -> block 3 (inside).
    auto source = script({0.0f, 0.01f, 0.0f, 0.5f, 1.0f / 3, 0.9f, 0.75f, 0.0f});
    RecordingProgress progress;
    ParticleDeposition::Run(progress);
    // All eight draws are used: block, amount and sign at entry, then renewal amount, block, sign,
    // factor and move.
    EXPECT_EQ(source->drawsLeft(), 0u);
    // Block 2 has corners 2, 3, 5, 6.
    EXPECT_EQ(heights(), (std::vector<float>{0, -75, -75, 0, -75, -75, 0, 0, 0}));
}

// An unknown style takes only the three entry draws and deposits nothing, so progress stays 0 and
// every height stays 0.
TEST_F(StageTest, ParticleWithAnUnknownStyleStopsAfterTheEntryDraws)
{
    grid(3, 3);
    ModVariables::ParticleStyle = "Wander";
    auto source = script({0.1f, 0.2f, 0.3f});
    RecordingProgress progress;
    ParticleDeposition::Run(progress);
    EXPECT_EQ(source->drawsLeft(), 0u);
    EXPECT_EQ(progress.value, 0);
    for (float y : heights()) EXPECT_EQ(y, 0);
}

// A step of 256 and a radius of 2 triangles give a circle of 512, and heights follow change times
// sqrt(1 - (d/r)^2): the centre gets 256, the four edge neighbours at 256 get 256*sqrt(0.75), the
// four diagonals at about 362 get 256*sqrt(0.5), and points two steps away sit on the rim.
TEST_F(StageTest, CircleOfRadius512ChangesNinePoints)
{
    grid(9, 9, 256);
    ModVariables::CircleMaxRad = 2;
    ModVariables::CircleMaxChange = 256;
    ModVariables::CircleIterations = 1;
    auto source = script({0.5f, 0.2f}); // centre Round(80 * 0.5 + 1) = 41, a mound
    RecordingProgress progress;
    Circles::Run(progress);
    EXPECT_EQ(source->reseeds(), 1);
    const std::vector<float> ys = heights();
    int changed = 0;
    for (float y : ys) changed += y != 0;
    // Nine changed points are the centre and its eight neighbours; nothing two steps away changes.
    EXPECT_EQ(changed, 9);
    EXPECT_FLOAT_EQ(ys[40], 256);
    for (int n : {40 - 1, 40 + 1, 40 - 9, 40 + 9}) EXPECT_NEAR(ys[n], 256 * std::sqrt(0.75), 1e-3);
    for (int n : {40 - 10, 40 - 8, 40 + 8, 40 + 10}) EXPECT_NEAR(ys[n], 256 * std::sqrt(0.5), 1e-3);
    EXPECT_EQ(ys[40 + 2], 0); // exactly on the rim
}

// Centred on point 1, only the quarter of the circle inside the grid lands, on points 1, 2, 10 and
// 11.
TEST_F(StageTest, CircleOnACornerAddsAQuarterDipWithTheSecondSign)
{
    grid(9, 9, 256);
    ModVariables::CircleMaxRad = 2;
    ModVariables::CircleMaxChange = 100;
    ModVariables::CircleIterations = 1;
    script({0.0f, 0.75f}); // centre point 1, Round(0.75) = 1: a dip
    RecordingProgress progress;
    Circles::Run(progress);
    const std::vector<float> ys = heights();
    int changed = 0;
    for (float y : ys) changed += y != 0;
    EXPECT_EQ(changed, 4);
    // Round(0.75) = 1 selects a dip, so the centre takes the full -100.
    EXPECT_FLOAT_EQ(ys[0], -100);
}

// Each fault case runs one iteration on a 5 by 5 grid with a step of 16; the first draw 0.5 of
// FaultMaxChange 100 gives the step of 50 that changedSide expects on every raised point.
class FaultTest : public GenerationTest {
protected:
    void SetUp() override
    {
        GenerationTest::SetUp();
        grid(5, 5, 16);
        ModVariables::FaultMaxChange = 100;
        ModVariables::FaultIterations = 1;
    }
    // Point 1 (draw 0) and point 25 (draw just below 1) of the 5 by 5 grid.
    static constexpr float kFirst = 0.0f;
    static constexpr float kLast = 0.99999f;

    // Which points changed, and by how much, as a 5 by 5 picture: +1 above the diagonal (X > Z).
    static std::string changedSide()
    {
        // Walks the 1-based Points row by row; any changed point must be exactly 50, and points on
        // the diagonal from point 1 to point 25, which is the line itself, must stay 0.
        bool upper = false;
        bool lower = false;
        bool diagonal = false;
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 5; ++c) {
                const float y = ModVariables::Points[r * 5 + c + 1].Y;
                if (y == 0) continue;
                EXPECT_EQ(y, 50);
                if (c > r) upper = true;
                if (c < r) lower = true;
                if (c == r) diagonal = true;
            }
        }
        EXPECT_FALSE(diagonal) << "a point on the line changed";
        // Gives "+" for the X > Z side, "-" for the other, "+-" for both, and an empty string when
        // nothing changed.
        return std::string(upper ? "+" : "") + (lower ? "-" : "");
    }
};

TEST_F(FaultTest, OneLineRaisesTheSelectedSideAndRedrawsEqualEnds)
{
    ModVariables::FaultLines = 1;
    // step 50, no sign; A = 1, B = 1 again (redrawn), B = 25; selector Round(0.2) = 0.
    auto source = script({0.5f, 0.0f, kFirst, kFirst, kLast, 0.2f});
    RecordingProgress progress;
    FaultLines::Run(progress);
    EXPECT_EQ(source->drawsLeft(), 0u);
    // The one-line variant reseeds once; with two or three lines the count stays 0.
    EXPECT_EQ(source->reseeds(), 1);
    EXPECT_EQ(changedSide(), "+");
    EXPECT_EQ(progress.value, 1);
}

TEST_F(FaultTest, SignTableOfThreeLines)
{
    ModVariables::FaultLines = 3;
    // Lines drawn as (1 -> 25) or reversed; for each selector the side that changes, if any.
    struct Case {
        bool reversed[3];
        int selector;
        const char* side;
    };
    const Case cases[] = {
        {{false, false, false}, 0, "+"}, {{false, false, false}, 1, "-"},
        {{false, false, true}, 2, "+"},  {{false, false, true}, 4, "-"},
        {{true, false, false}, 3, "+"},  {{true, false, false}, 5, "-"},
        {{false, true, false}, 6, "-"},  {{false, true, false}, 7, "+"},
        {{false, false, false}, 2, ""},  {{false, true, false}, 0, ""},
    };
    for (const Case& c : cases) {
        // Heights are zeroed for each case because the grid persists through the loop and
        // changedSide accepts only 0 or 50.
        for (auto& p : ModVariables::Points) p.Y = 0;
        // Each run draws the step 0.5 and the sign 0.0 first, then two ends per line, then the
        // selector.
        std::vector<float> draws{0.5f, 0.0f};
        for (bool reversed : c.reversed) {
            draws.push_back(reversed ? kLast : kFirst);
            draws.push_back(reversed ? kFirst : kLast);
        }
        // Dividing by 7 spreads the eight selectors 0 to 7 over the draw range, as dividing by 3
        // spreads 0 to 3 for two lines.
        draws.push_back(static_cast<float>(c.selector) / 7.0f);
        auto source = script(draws);
        RecordingProgress progress;
        FaultLines::Run(progress);
        EXPECT_EQ(source->drawsLeft(), 0u);
        EXPECT_EQ(source->reseeds(), 0); // only the one-line variant reseeds
        EXPECT_EQ(changedSide(), c.side) << "selector " << c.selector;
    }
}

// The second line runs from 25 back to 1, so selectors 0 and 3 leave every height at 0, while 1
// raises the X > Z side and 2 the other.
TEST_F(FaultTest, TwoOpposedLinesChangeOneHalfOrNothing)
{
    ModVariables::FaultLines = 2;
    const std::pair<int, const char*> cases[] = {{0, ""}, {1, "+"}, {2, "-"}, {3, ""}};
    for (auto [selector, side] : cases) {
        for (auto& p : ModVariables::Points) p.Y = 0;
        script({0.5f, 0.0f, kFirst, kLast, kLast, kFirst, static_cast<float>(selector) / 3.0f});
        RecordingProgress progress;
        FaultLines::Run(progress);
        EXPECT_EQ(changedSide(), side) << "selector " << selector;
    }
}

// Counts 0 and 4 lie outside one to three, so an empty script is enough; the bar gets a maximum of
// 1, stays at 0, and no height changes.
TEST_F(FaultTest, LineCountsOutsideOneToThreeDoNothing)
{
    for (int16_t count : {int16_t{0}, int16_t{4}}) {
        ModVariables::FaultLines = count;
        auto source = script({});
        RecordingProgress progress;
        FaultLines::Run(progress);
        EXPECT_EQ(progress.max, 1);
        EXPECT_EQ(progress.value, 0);
        for (float y : heights()) EXPECT_EQ(y, 0);
    }
}

// Reads the first row: Points is 1-based, so its columns are indices 1 to X.
std::vector<float> columnHeights()
{
    std::vector<float> out;
    for (int c = 1; c <= ModVariables::X; ++c) out.push_back(ModVariables::Points[c].Y);
    return out;
}

// Seventeen columns under a steepness of 512 give a ramp from -448 to 448 rounded to multiples of
// 16, which is why the gaps alternate between 48 and 64.
TEST_F(StageTest, SlopeAlongXAddsTheRoundedColumnList)
{
    grid(17, 3);
    ModVariables::SlopeSteepness = 512;
    ModVariables::SlopeDir = "PX";
    RecordingProgress progress;
    Slope::Run(progress);
    const std::vector<float> expected{-448, -400, -336, -288, -224, -176, -112, -64, 0,
                                      64,   112,  176,  224,  288,  336,  400,  448};
    EXPECT_EQ(columnHeights(), expected);
    EXPECT_EQ(ModVariables::Points[2 * 17 + 1].Y, -448); // every row alike
    EXPECT_EQ(progress.statuses, std::vector<std::string>{"Generating Sloped Values..."});

    for (auto& p : ModVariables::Points) p.Y = 0;
    // Lowercase "nx" is accepted and mirrors the list.
    ModVariables::SlopeDir = "nx";
    Slope::Run(progress);
    EXPECT_EQ(columnHeights(), std::vector<float>(expected.rbegin(), expected.rend()));
}

TEST_F(StageTest, SlopeAlongZOnTwoRowsAndBelowTheHeightStep)
{
    grid(3, 2);
    ModVariables::SlopeSteepness = 96;
    ModVariables::SlopeDir = "PY";
    RecordingProgress progress;
    Slope::Run(progress);
    // -96/3 = -32 and +32, both on the step of 16.
    EXPECT_EQ(heights(), (std::vector<float>{-32, -32, -32, 32, 32, 32}));

    for (auto& p : ModVariables::Points) p.Y = 0;
    // With a step of 128, a steepness of 16 leaves every point at 0 after rounding.
    ModVariables::Grid = 128;
    ModVariables::SlopeSteepness = 16;
    Slope::Run(progress);
    for (float y : heights()) EXPECT_EQ(y, 0);
}

} // namespace
