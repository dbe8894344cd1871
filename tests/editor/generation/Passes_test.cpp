// The neutralization, flattening and smoothing passes, and the fractal post-pass.
#include "GenerationTestSupport.h"

#include "editor/terrain/NeutralizationPasses.h"
#include "editor/terrain/SmoothingPasses.h"

namespace {

class PassTest : public GenerationTest {
protected:
    void SetUp() override
    {
        GenerationTest::SetUp();
        // Every pass here rounds to a height step of 16.
        ModVariables::Grid = 16;
    }
};

TEST_F(PassTest, WorkedExampleOfNeutralizationThenFlattening)
{
    grid(5, 2);
    // 800 exceeds MaxNormal 400, so every height is scaled by 400 / 800 = 0.5 and rounded to the
    // step. 200 gives 100 and then 96, 48 gives 24 (1.5 steps) and then 32, 16 gives 8 (0.5 step)
    // and then 0, and -250 gives -125 and then -128.
    setHeights({800, 200, 48, 16, -250, 0, 0, 0, 0, 0});
    ModVariables::MaxNormal = 400;
    ModVariables::MinNormal = -400;
    ModVariables::FlattenToZeroFactor = 2;
    RecordingProgress progress;
    const auto refs = NeutralizationPasses::Neutralize(progress);
    EXPECT_EQ(heights(), (std::vector<float>{400, 96, 32, 0, -128, 0, 0, 0, 0, 0}));
    EXPECT_EQ(refs.H, 400);
    EXPECT_EQ(refs.L, -250); // not rescaled
    // The progress value ends at the point count of 10.
    EXPECT_EQ(progress.value, 10);
    // Flattening moves 96, 32 and -128 one step of 16 toward zero, while 400, the high reference,
    // and the zeros stay put.
    NeutralizationPasses::Flatten(refs, progress);
    EXPECT_EQ(heights(), (std::vector<float>{400, 80, 16, 0, -112, 0, 0, 0, 0, 0}));
    EXPECT_EQ(progress.statuses, (std::vector<std::string>{"Neutralization Pass ...", "Flattening Pass ..."}));
}

TEST_F(PassTest, NeutralizationWithinBoundsChangesNothing)
{
    grid(2, 2);
    // These heights lie within the default bounds, so nothing is scaled and the references are the
    // plain minimum and maximum.
    setHeights({100, 7, -3, 0});
    RecordingProgress progress;
    const auto refs = NeutralizationPasses::Neutralize(progress);
    EXPECT_EQ(heights(), (std::vector<float>{100, 7, -3, 0}));
    EXPECT_EQ(refs.L, -3);
    EXPECT_EQ(refs.H, 100);
}

TEST_F(PassTest, OnlyTheLowerBoundPassedAndHalvesToEven)
{
    grid(2, 2);
    setHeights({-800, 300, -400, 0});
    ModVariables::MaxNormal = 400;
    ModVariables::MinNormal = -400;
    RecordingProgress progress;
    const auto refs = NeutralizationPasses::Neutralize(progress);
    // Factor 0.5: 150 / 16 = 9.375 -> 144; -200 / 16 = -12.5 -> -12 -> -192.
    EXPECT_EQ(heights(), (std::vector<float>{-400, 144, -192, 0}));
    // On the side whose bound was passed, the reference is that bound. The other side keeps its
    // unscaled extreme, 300, as refs.L kept -250 in the worked example.
    EXPECT_EQ(refs.L, -400);
    EXPECT_EQ(refs.H, 300);
}

TEST_F(PassTest, RadialSmoothingOfACornerAndARowStart)
{
    grid(3, 3);
    // The 5000 at point 3 and the 1000s show which points a kernel reaches, since counting any of
    // them would pull a result far up.
    setHeights({0, 32, 5000, 64, 128, 1000, 1000, 1000, 1000});
    // Point 1: itself, 4 (row), 2 (column), 5 (diagonal): 224 / 4 = 56 -> 3.5 steps -> 64.
    EXPECT_EQ(SmoothingPasses::NewHeight(1, "RAD"), 64);
    // Point 4 (first of its row) never takes point 3, the last of the row before.
    // 1, 7, 5, 2, 8 and itself: (0 + 1000 + 128 + 32 + 1000 + 64) / 6 = 370.67 -> 368.
    EXPECT_EQ(SmoothingPasses::NewHeight(4, "RAD"), 368);
    // Linear on point 1: itself, 4, 2: 96 / 3 = 32.
    EXPECT_EQ(SmoothingPasses::NewHeight(1, "lin"), 32);
}

TEST_F(PassTest, OversampledKindsSkipPointsTwoColumnsAwayInAnotherRow)
{
    grid(5, 5);
    // Every point starts at 0, so only the two heights set below can contribute.
    for (auto& p : ModVariables::Points) p.Y = 0;
    // Point 7 is (row 1, column 1). Its i - 2 is point 5, the last of row 0: never counted.
    ModVariables::Points[5].Y = 16000;
    ModVariables::Points[13].Y = 1600; // inside the 3 by 3 square
    // Counted: the nine of the square, then 17, 9 and 19 two steps away: twelve points.
    EXPECT_EQ(SmoothingPasses::NewHeight(7, "RADOVER"), ModVariables::GridRound(1600.0f / 12));
}

TEST_F(PassTest, PassesReadTheHeightsOfTheirStartAndShowNumberedTexts)
{
    grid(2, 2);
    setHeights({0, 0, 0, 64});
    ModVariables::SmoothPassType = "RAD";
    ModVariables::SmoothPasses = 2;
    rt::Array1<float> scratch(4);
    RecordingProgress progress;
    SmoothingPasses::Run(scratch, progress);
    // Every point takes the mean of all four: 16, then 16 again.
    EXPECT_EQ(heights(), std::vector<float>(4, 16.0f));
    EXPECT_EQ(progress.statuses,
              (std::vector<std::string>{"Radial Smoothing Pass 1...", "Radial Smoothing Pass 2..."}));

    // Zero passes run nothing and show no text.
    ModVariables::SmoothPasses = 0;
    progress.statuses.clear();
    SmoothingPasses::Run(scratch, progress);
    EXPECT_TRUE(progress.statuses.empty());
}

TEST_F(PassTest, ThresholdDoesNotChangeTheResult)
{
    grid(4, 4);
    setHeights({0, 16, 48, 96, 16, 32, 64, 128, 48, 64, 0, 16, 96, 128, 16, 256});
    std::vector<float> first;
    // The same sixteen LINOVER heights must come out for thresholds 0, 48 and 5000.
    for (float threshold : {0.0f, 48.0f, 5000.0f}) {
        ModVariables::SmoothThreshold = threshold;
        std::vector<float> out;
        for (int i = 1; i <= 16; ++i) out.push_back(SmoothingPasses::NewHeight(i, "LINOVER"));
        if (first.empty()) first = out;
        EXPECT_EQ(out, first);
    }
}

TEST_F(PassTest, PostPassScalesAndRoundsToTheStep)
{
    grid(2, 2);
    setHeights({12.5f, -7.9f, 24, 40});
    ModVariables::HeightMulti = 2;
    // PostPass multiplies by HeightMulti and rounds to the fixture's step of 16.
    NewMapPipeline::PostPass();
    // 25 -> 1.5625 -> 2 steps; -15.8 -> -1; 48 -> 3; 80 -> 5.
    EXPECT_EQ(heights(), (std::vector<float>{32, -16, 48, 80}));
}

} // namespace
