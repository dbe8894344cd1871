// Plain random heights, the random factor and the diamond-square stage under a scripted source.
#include "GenerationTestSupport.h"

#include "editor/terrain/DiamondSquare.h"

namespace {

// Every test here starts with diamond-square on in the Augment style, a limiter of 1.75 and a
// MaxSeed of 100. A seed draw of 0.5 therefore gives a height of 50, and an Augment factor never
// exceeds 1.75. Single tests override the style or the limiter.
class DiamondSquareTest : public GenerationTest {
protected:
    void SetUp() override
    {
        GenerationTest::SetUp();
        ModVariables::DiamondSquare = 1;
        ModVariables::DiamondSquareStyle = "Augment";
        ModVariables::DiamondSquarePercentLimiter = 1.75f;
        ModVariables::MaxSeed = 100;
    }
};

TEST_F(DiamondSquareTest, TwoByTwoWritesTheCornersInStepOrder)
{
    // Point 1 keeps its seed of 50 (0.5 of MaxSeed, with a sign draw of 0.1 that is not above
    // 0.5). The step rewrites the other three, so their exact float values check the order in
    // which it writes them.
    grid(2, 2);
    // Seeds of points 1, 4, 2, 3 (amount, sign), then five factors: 1.25, 1.5, 1, 1.75 (capped), 1.1.
    auto source = script({0.5f, 0.1f, 0.2f, 0.9f, 0.3f, 0.2f, 0.4f, 0.7f, 0.25f, 0.5f, 0.0f, 0.9f, 0.1f});
    RecordingProgress progress;
    DiamondSquare::Run(progress);
    EXPECT_EQ(heights(), (std::vector<float>{50.0f, 31.8720703125f, 14.3359375f, 20.08056640625f}));
    EXPECT_EQ(source->drawsLeft(), 0u);
    EXPECT_EQ(source->reseeds(), 1 + 1 + 5); // the stage, the step, every factor
    EXPECT_EQ(progress.statuses, std::vector<std::string>{"Running Diamond-Square Algorithm ..."});
    EXPECT_EQ(progress.max, 2);
}

TEST_F(DiamondSquareTest, ThreeByThreeWritesCentreAndEdgeMidpointsOnly)
{
    grid(3, 3);
    ModVariables::DiamondSquareStyle = "diminish"; // any case
    // Corners 1, 9, 3, 7 all +80 (0.8, no sign); factors 0.5 each.
    std::vector<float> draws{0.8f, 0.0f, 0.8f, 0.0f, 0.8f, 0.0f, 0.8f, 0.0f};
    for (int i = 0; i < 5; ++i) draws.push_back(0.5f);
    auto source = script(draws);
    RecordingProgress progress;
    DiamondSquare::Run(progress);
    // With every factor 0.5 the centre is the four corners' mean halved, 80 * 0.5 = 40. Each edge
    // midpoint is (80 + 80 + 40 + 40) / 4 * 0.5 = 30, and the corners keep their seeds of 80.
    const float centre = 80.0f * 0.5f;
    const float edge = (80.0f + 80.0f + 2 * centre) / 4 * 0.5f;
    EXPECT_EQ(heights(), (std::vector<float>{80, edge, 80, edge, centre, edge, 80, edge, 80}));
    EXPECT_EQ(source->drawsLeft(), 0u);
}

TEST_F(DiamondSquareTest, SeventeenReachesEveryPointAndEndsAtSixteen)
{
    grid(17, 17);
    // Corners +50; every factor 1.5: 8 seed draws, 85 steps of five factors.
    std::vector<float> draws;
    for (int i = 0; i < 4; ++i) draws.insert(draws.end(), {0.5f, 0.0f});
    draws.insert(draws.end(), 85 * 5, 0.5f);
    auto source = script(draws);
    RecordingProgress progress;
    DiamondSquare::Run(progress);
    EXPECT_EQ(source->drawsLeft(), 0u);
    // Heights start at 0 after grid(). Corners of +50 scaled by factors of 1.5 can only give
    // positive values, so a height above 0 shows that the point was written.
    for (float y : heights()) EXPECT_GT(y, 0);
    EXPECT_EQ(progress.value, 16);
    EXPECT_EQ(progress.max, 17);
}

TEST_F(DiamondSquareTest, GridsItCannotUseAreLeftAloneWithoutADraw)
{
    // Neither 16 by 16 nor 17 by 9 is a grid the stage accepts. With an empty script, no reseed,
    // no status and heights still 0 show that it returns before using the source or progress.
    for (auto [nx, nz] : {std::pair{16, 16}, std::pair{17, 9}}) {
        grid(nx, nz);
        auto source = script({});
        RecordingProgress progress;
        DiamondSquare::Run(progress);
        EXPECT_EQ(source->reseeds(), 0);
        EXPECT_TRUE(progress.statuses.empty());
        for (float y : heights()) EXPECT_EQ(y, 0);
    }
    EXPECT_TRUE(DiamondSquare::Suits(129, 129));
    EXPECT_TRUE(DiamondSquare::Suits(2, 2));
    EXPECT_FALSE(DiamondSquare::Suits(17, 9));
}

// Each case scripts exactly the draws RandomFactor takes and expects one reseed. Augment gives 1
// plus the draw (0.9 gives 1.9, capped at 1.75). Diminish gives the draw, raised to at least 0.25.
// Random takes two draws, and an unknown style takes none and gives 0.
TEST_F(DiamondSquareTest, FactorsFollowStyleAndLimiter)
{
    struct Case {
        const char* style;
        float limiter;
        std::vector<float> draws;
        float factor;
    };
    const Case cases[] = {
        {"AUGMENT", 1.75f, {0.9f}, 1.75f},
        {"Augment", 1.75f, {0.5f}, 1.5f},
        {"Augment", 0.5f, {0.1f}, 0.5f},         // a limiter below 1 caps every factor
        {"Diminish", 1.75f, {0.1f}, 0.25f},      // raised to 1 - (L - 1)
        {"Diminish", 1.75f, {0.5f}, 0.5f},
        {"Random", 1.75f, {0.95f, 0.95f}, 1.75f},
        {"Random", 1.75f, {0.05f, 0.1f}, 0.25f},
        {"Random", 1.75f, {0.25f, 0.5f}, 0.75f},
        {"Sideways", 1.75f, {}, 0.0f},           // no draw
    };
    for (const Case& c : cases) {
        ModVariables::DiamondSquareStyle = c.style;
        ModVariables::DiamondSquarePercentLimiter = c.limiter;
        auto source = script(c.draws);
        EXPECT_FLOAT_EQ(DiamondSquare::RandomFactor(), c.factor) << c.style << " " << c.limiter;
        EXPECT_EQ(source->drawsLeft(), 0u);
        EXPECT_EQ(source->reseeds(), 1);
    }
}

TEST_F(DiamondSquareTest, PlainHeightsDrawAmountThenSign)
{
    grid(2, 2);
    ModVariables::MaxSeed = 64;
    // With MaxSeed 64 each point takes amount * 64, and a sign draw above 0.5 negates it. So (0.5,
    // 0.6) gives -32, (0.25, 0.5) gives 16, (0.0, 0.9) gives -0.0 and (0.75, 0.1) gives 48.
    script({0.5f, 0.6f, 0.25f, 0.5f, 0.0f, 0.9f, 0.75f, 0.1f});
    DiamondSquare::PlainRandomHeights();
    // 0.5 is not above 0.5: the sign stays.
    EXPECT_EQ(heights(), (std::vector<float>{-32, 16, -0.0f, 48}));
}

} // namespace
