// The generation pipeline: stage order and guards, the engine steps around them, the document it
// leaves, refusals that change nothing, and invariants with the real random source.
#include "GenerationTestSupport.h"

#include "editor/shell/ModSky.h"
#include "editor/terrain/HeightMapImage.h"
#include "editor/terrain/ModReset.h"

#include <cmath>

namespace {

class PipelineTest : public GenerationTest {
protected:
    void SetUp() override
    {
        // Each test starts from reset defaults and a known ground texture path, which must reach
        // the engine's LoadGroundTexture call.
        GenerationTest::SetUp();
        ModReset::ResetDefaults();
        ModSky::GroundTexture = "tex/ground.bmp";
    }

    std::optional<SettingsRefusal> run(const NewMapSettings& s, const QImage& preview = QImage())
    {
        // Runs the pipeline with the fixture's recording progress and engine. An empty optional
        // means the settings were accepted.
        return NewMapPipeline::Run(s, preview, progress, engine);
    }

    // Every stage on, on a grid that diamond-square can use.
    static NewMapSettings everything()
    {
        NewMapSettings s;
        // 33 by 33 is 2^5 + 1 points per side, a square diamond-square accepts, like 17 and 129.
        s.X = 33;
        s.Y = 33;
        s.Size = 64;
        s.Fractal = 1;
        s.DiamondSquare = 1;
        s.Particle = 1;
        s.particleIterations = 500;
        s.Circle = 1;
        s.CircleIterations = 20;
        s.CircleMaxRad = 4;
        s.Fault = 1;
        s.FaultIterations = 20;
        s.Slope = 1;
        s.BitMap = 1;
        // A non-empty path is what lets the height-map stage run. The picture itself comes from
        // the preview passed to run.
        s.BitMapPath = "hill.bmp";
        s.BitMapInvertColors = 1;
        s.Normalize = 1;
        s.FlattenToZero = 1;
        s.Smooth = 1;
        s.SmoothPasses = 2;
        return s;
    }

    static QImage greyPreview()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        for (int y = 0; y < 4; ++y) {
            // Greys of value 60x + 10y give sixteen different levels, at most 210, so the height
            // map adds varied heights.
            for (int x = 0; x < 4; ++x) image.setPixelColor(x, y, QColor::fromHsv(0, 0, 60 * x + 10 * y));
        }
        return HeightMapImage::StretchToPreview(image);
    }

    RecordingProgress progress;
    RecordingEngine engine;
};

TEST_F(PipelineTest, DefaultsGiveAFlatMapNamedNewmap)
{
    ModVariables::FileTitle = "old.rlm";
    ModVariables::FilePath = "/maps/old.rlm";
    ModVariables::FileSaved = true;
    // With nothing scripted, the defaults must run without any draw.
    auto source = script({}); // nothing may draw
    ASSERT_FALSE(run(NewMapSettings{}));
    // 289 = 17 * 17 points and 256 = 16 * 16 blocks. The progress maximum matches the block count.
    EXPECT_EQ(ModVariables::PointCount, 289);
    EXPECT_EQ(ModVariables::BlockCount, 256);
    for (float y : heights()) EXPECT_EQ(y, 0);
    EXPECT_EQ(progress.statuses, (std::vector<std::string>{"Generating Points...", "Building Squares...",
                                                           "Sorting Squares...", "Building Mesh..."}));
    EXPECT_EQ(progress.max, 256);
    // Reset, object creation, texture and scene come first. Then come allocation by block and
    // point count and the meshes, and the caption and debug line come last.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"ResetMap", "CreateEngineObjects",
                                                      "LoadGroundTexture tex/ground.bmp", "SetupScene",
                                                      "AllocateBlockMeshes 256", "AllocateUndo 289",
                                                      "BuildBlockMeshes", "SetCaption newmap.rlm - Ridgeloft",
                                                      "AddToDebug NEW MAP : New Map Started"}));
    EXPECT_EQ(ModVariables::FileTitle, "newmap.rlm");
    EXPECT_EQ(ModVariables::FilePath, "");
    EXPECT_FALSE(ModVariables::FileSaved);
    // MapExists is set by the default ResetMap, which RecordingEngine still calls.
    EXPECT_TRUE(ModReset::MapExists);
}

TEST_F(PipelineTest, EveryStageRunsInItsOrder)
{
    ASSERT_FALSE(run(everything(), greyPreview()));
    EXPECT_EQ(progress.statuses,
              (std::vector<std::string>{"Generating Points...", "Building Squares...", "Sorting Squares...",
                                        "Running Diamond-Square Algorithm ...", "Running Particle Algorithm ...",
                                        "Running Circle Algorithm ...", "Running Fault Line Algorithm ...",
                                        "Generating Sloped Values...", "Generating Height Map...",
                                        "Neutralization Pass ...", "Flattening Pass ...",
                                        "Radial Smoothing Pass 1...", "Radial Smoothing Pass 2...",
                                        "Building Mesh..."}));
}

TEST_F(PipelineTest, HeightsStayOnTheStepAndWithinTheBounds)
{
    // No script is set, so the real random source is used. For steps 1, 16 and 128, every height
    // must be finite, on the step and within -1024..2048, and they may not all be equal.
    for (int16_t grid : {int16_t{1}, int16_t{16}, int16_t{128}}) {
        ModVariables::Grid = grid;
        NewMapSettings s = everything();
        s.MaxNormal = 2048;
        s.MinNormal = -1024;
        s.Size = 128;
        ASSERT_FALSE(run(s, greyPreview()));
        bool varied = false;
        for (float y : heights()) {
            EXPECT_TRUE(std::isfinite(y));
            EXPECT_EQ(std::fmod(y, static_cast<float>(grid)), 0) << y << " on step " << grid;
            EXPECT_LE(y, 2048);
            EXPECT_GE(y, -1024);
            varied = varied || y != ModVariables::Points[1].Y;
        }
        EXPECT_TRUE(varied);
    }
}

TEST_F(PipelineTest, FractalPostPassLeavesMultiplesOfTheStep)
{
    ModVariables::Grid = 32;
    NewMapSettings s;
    s.Fractal = 1;
    s.HeightMulti = 3;
    s.Circle = 1;
    s.CircleMaxRad = 3;
    s.Fault = 1;
    s.FaultLines = 3;
    ASSERT_FALSE(run(s));
    // Circles and fault lines with a multiplier of 3 still end on multiples of 32, because the
    // post-pass rounds after scaling.
    for (float y : heights()) EXPECT_EQ(std::fmod(y, 32.0f), 0) << y;
}

TEST_F(PipelineTest, FractalWithoutAlgorithmsGivesPlainHeightsScaledAndRounded)
{
    NewMapSettings s;
    s.X = 2;
    s.Y = 2;
    s.Fractal = 1;
    s.MaxSeed = 100;
    s.HeightMulti = 2;
    auto source = script({0.5f, 0.0f, 0.25f, 0.9f, 0.04f, 0.0f, 0.0f, 0.0f});
    ASSERT_FALSE(run(s));
    // 50, -25, 4, 0 doubled: 100 -> 96 (6.25 steps), -50 -> -48, 8 -> 0 (0.5 step), 0.
    EXPECT_EQ(heights(), (std::vector<float>{96, -48, 0, 0}));
    EXPECT_EQ(source->drawsLeft(), 0u);
    // One reseed only, because with no algorithm on just the plain heights draw.
    EXPECT_EQ(source->reseeds(), 1);
}

TEST_F(PipelineTest, AlgorithmsWithoutTheFractalBoxDrawNothing)
{
    NewMapSettings s;
    s.DiamondSquare = 1;
    s.Particle = 1;
    s.Fault = 1;
    s.Circle = 1;
    auto source = script({});
    ASSERT_FALSE(run(s));
    // Without Fractal the four algorithm flags are ignored: there is no reseed and the heights
    // stay 0.
    EXPECT_EQ(source->reseeds(), 0);
    for (float y : heights()) EXPECT_EQ(y, 0);
}

TEST_F(PipelineTest, GuardsOfTheHeightMapAndThePassGroup)
{
    NewMapSettings s;
    s.BitMap = 1;
    s.BitMapPath = ""; // checked box, no path: skipped
    ASSERT_FALSE(run(s, greyPreview()));
    // Four statuses are the plain run: points, squares, sorting and mesh.
    EXPECT_EQ(progress.statuses.size(), 4u);

    progress.statuses.clear();
    NewMapSettings smoothOnly;
    smoothOnly.Smooth = 1; // smoothing without a height source: skipped
    smoothOnly.Normalize = 1;
    smoothOnly.FlattenToZero = 1;
    ASSERT_FALSE(run(smoothOnly));
    EXPECT_EQ(progress.statuses.size(), 4u);

    progress.statuses.clear();
    s.Smooth = 1;
    s.FlattenToZero = 1; // without normalization: no flattening
    s.BitMapPath = "gone.bmp"; // the stage runs; with no image in the preview it adds nothing
    ASSERT_FALSE(run(s));
    for (float y : heights()) EXPECT_EQ(y, 0);
    // There are seven statuses: three for setup, the height map, two smoothing passes and the
    // mesh. Normalization is off, so flattening does not run either.
    ASSERT_EQ(progress.statuses.size(), 7u);
    EXPECT_EQ(progress.statuses[3], "Generating Height Map...");
    EXPECT_EQ(progress.statuses[4], "Radial Smoothing Pass 1...");
}

TEST_F(PipelineTest, TwoRunsWithTheFractalBlockDiffer)
{
    NewMapSettings s;
    s.Fractal = 1;
    s.Fault = 1;
    s.FaultLines = 1;
    // With the real random source, two fault-line runs on the same settings must give different
    // heights.
    ASSERT_FALSE(run(s));
    const auto first = heights();
    ASSERT_FALSE(run(s));
    EXPECT_NE(heights(), first);
}

TEST_F(PipelineTest, ThresholdZeroIsStoredAsMinusOneAndSizesAreCorrected)
{
    NewMapSettings s;
    s.SmoothThreshold = 0;
    s.X = 0;
    s.Y = -4;
    s.Size = 8;
    // Sizes out of range are corrected rather than refused: X 0 and Y -4 become 3 and Size 8
    // becomes 16. The spacing between points 1 and 2 follows the new Size.
    ASSERT_FALSE(run(s));
    EXPECT_EQ(ModVariables::SmoothThreshold, -1);
    EXPECT_EQ(ModVariables::X, 3);
    EXPECT_EQ(ModVariables::Y, 3);
    EXPECT_EQ(ModVariables::Size, 16);
    EXPECT_EQ(ModVariables::Points[2].X - ModVariables::Points[1].X, 16);
}

TEST_F(PipelineTest, AFailingMeshStageStillCompletesTheTail)
{
    engine.failMeshes = true;
    // BuildBlockMeshes throws here, yet Run still accepts the settings and ends with the new title
    // and the debug line.
    ASSERT_FALSE(run(NewMapSettings{}));
    EXPECT_EQ(ModVariables::FileTitle, "newmap.rlm");
    EXPECT_EQ(engine.calls.back(), "AddToDebug NEW MAP : New Map Started");
}

TEST_F(PipelineTest, RefusedSettingsChangeNothing)
{
    struct Case {
        const char* name;
        void (*change)(NewMapSettings&);
        const char* field;
    };
    const Case cases[] = {
        {"points", [](NewMapSettings& s) { s.X = 200; s.Y = 200; }, "X Axes Length In Triangles"},
        {"side", [](NewMapSettings& s) { s.X = 129; s.Y = 2; }, "Triangle Length In Units"},
        {"circle", [](NewMapSettings& s) { s.Fractal = 1; s.Circle = 1; s.CircleMaxRad = 128; }, "Max Radius In Triangles"},
        {"min", [](NewMapSettings& s) { s.Normalize = 1; s.MinNormal = 10; }, "Normalization Min"},
        {"max", [](NewMapSettings& s) { s.Normalize = 1; s.MaxNormal = 0; }, "Normalization Max"},
        {"infinite", [](NewMapSettings& s) { s.MaxSeed = INFINITY; }, "Max Seed Value"},
        {"steepness", [](NewMapSettings& s) { s.Slope = 1; s.SlopeSteepness = 20000; }, "Steepness"},
    };
    for (const Case& c : cases) {
        // Marker values are set before each run. A refusal must leave the heights, point count,
        // title, HeightMulti and MapExists unchanged and call no engine step.
        grid(4, 4, 64);
        setHeights(std::vector<float>(16, 48));
        ModVariables::FileTitle = "kept.rlm";
        ModVariables::HeightMulti = 7;
        ModReset::MapExists = false;
        engine.calls.clear();
        NewMapSettings s;
        c.change(s);
        const auto refusal = run(s);
        ASSERT_TRUE(refusal) << c.name;
        // The refusal's field only has to contain the expected label, and message() is printed if
        // it does not.
        EXPECT_NE(refusal->field.find(c.field), std::string::npos) << refusal->message();
        EXPECT_TRUE(engine.calls.empty()) << c.name;
        EXPECT_EQ(heights(), std::vector<float>(16, 48)) << c.name;
        EXPECT_EQ(ModVariables::PointCount, 16);
        EXPECT_EQ(ModVariables::FileTitle, "kept.rlm");
        EXPECT_EQ(ModVariables::HeightMulti, 7);
        EXPECT_FALSE(ModReset::MapExists);
    }
}

TEST_F(PipelineTest, LimitsThatAreOnlyReachedAreAccepted)
{
    NewMapSettings s;
    s.X = 128;
    s.Y = 2;
    s.Size = 259; // 127 * 259 = 32893 would be too long; 127 * 258 = 32766 is not
    // A returned refusal converts to true.
    EXPECT_TRUE(run(s));
    s.Size = 258;
    EXPECT_FALSE(run(s));
    NewMapSettings n;
    n.MinNormal = 10; // bounds on one side of 0 are fine while normalization is off
    n.Circle = 1;
    n.CircleMaxRad = 1000; // and any radius while circles do not run
    EXPECT_FALSE(run(n));
}

} // namespace
