// Exact results of the slope, smoothing and normalisation stages on an uneven grid, and the progress values
// they report.
#include "GenerationTestSupport.h"

#include "editor/terrain/NeutralizationPasses.h"
#include "editor/terrain/Slope.h"
#include "editor/terrain/SmoothingPasses.h"

#include <bit>
#include <cstdint>

namespace {

// Records every value in order, as a bar would receive them.
class ValueLog : public GenerationProgress {
public:
    void setStatus(const std::string&) override {}
    void setValue(float v) override { values.push_back(v); }
    void setMax(float m) override { maxima.push_back(m); }
    std::vector<float> values;
    std::vector<float> maxima;
};

// The heights' bits, hashed (FNV-1a): equal only when every height is the same float, sign of zero included.
uint64_t heightBits()
{
    uint64_t hash = 14695981039346656037ull;
    for (const TerrainPoint& p : ModVariables::Points) {
        hash ^= std::bit_cast<uint32_t>(p.Y);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::vector<float> counting(float from, float to, float step = 1)
{
    std::vector<float> out;
    for (float v = from; v <= to; v += step) out.push_back(v);
    return out;
}

class StageResultTest : public GenerationTest {
protected:
    // 37 by 29 points (more than four runs of the smoothing's 256), heights uneven, some negative, one -0.
    void SetUp() override
    {
        GenerationTest::SetUp();
        grid(37, 29);
        for (int64_t i = 1; i <= ModVariables::PointTotal(); ++i) {
            ModVariables::Points[i].Y = static_cast<float>(16 * ((i * 7919) % 601) - 4800) + 0.25f * static_cast<float>(i % 5);
        }
        ModVariables::Points[40].Y = -0.0f;
    }
};

struct SmoothCase {
    const char* kind;
    int passes;
    float threshold;
    uint64_t bits;
};

TEST_F(StageResultTest, SmoothingGivesTheSameHeightsBitForBit)
{
    const SmoothCase cases[] = {
        {"RAD", 1, 0, 15338443418751145759ull},     {"LIN", 2, 0, 11925377445458941727ull},
        {"RADOVER", 1, 0, 449698794659452703ull},   {"LINOVER", 3, 0, 9654444586115471135ull},
        {"RAD", 2, 32, 14386673272534800159ull},    {"linover", 1, 48, 681493035555952415ull},
    };
    const std::vector<float> start = heights();
    for (const SmoothCase& c : cases) {
        setHeights(start);
        ModVariables::SmoothPassType = c.kind;
        ModVariables::SmoothPasses = c.passes;
        ModVariables::SmoothThreshold = c.threshold;
        rt::Array1<float> scratch(static_cast<size_t>(ModVariables::PointTotal()));
        NoProgress none;
        SmoothingPasses::Run(scratch, none);
        EXPECT_EQ(heightBits(), c.bits) << c.kind << " " << c.passes << " " << c.threshold;
    }
}

TEST_F(StageResultTest, SlopeGivesTheSameHeightsBitForBit)
{
    const std::pair<const char*, uint64_t> cases[] = {{"PX", 1233110878091377439ull},
                                                     {"nx", 9418559352220396831ull},
                                                     {"PY", 14331213955480514847ull},
                                                     {"ny", 17015978006862471967ull}};
    const std::vector<float> start = heights();
    ModVariables::SlopeSteepness = 700;
    for (const auto& [dir, bits] : cases) {
        setHeights(start);
        ModVariables::SlopeDir = dir;
        NoProgress none;
        Slope::Run(none);
        EXPECT_EQ(heightBits(), bits) << dir;
    }
}

// A bar receives 0, then every point of every pass in order; a progress without a bar changes nothing.
TEST_F(StageResultTest, SmoothingTellsTheBarEveryPoint)
{
    const std::vector<float> start = heights();
    ModVariables::SmoothPassType = "RAD";
    ModVariables::SmoothPasses = 2;
    rt::Array1<float> scratch(static_cast<size_t>(ModVariables::PointTotal()));
    ValueLog log;
    SmoothingPasses::Run(scratch, log);
    const uint64_t told = heightBits();
    std::vector<float> expected{0};
    for (float v : counting(1, 1073)) expected.push_back(v);
    expected.push_back(0);
    for (float v : counting(1, 1073)) expected.push_back(v);
    EXPECT_EQ(log.values, expected);
    EXPECT_EQ(log.maxima, (std::vector<float>{1073, 1073}));

    setHeights(start);
    NoProgress none;
    SmoothingPasses::Run(scratch, none);
    EXPECT_EQ(heightBits(), told);
}

TEST_F(StageResultTest, SlopeTellsTheBarEveryLine)
{
    ModVariables::SlopeSteepness = 700;
    ValueLog log;
    ModVariables::SlopeDir = "NX";
    Slope::Run(log);
    std::vector<float> expected{0};
    for (float v : counting(1, 37)) expected.push_back(v);
    EXPECT_EQ(log.values, expected);
    EXPECT_EQ(log.maxima, std::vector<float>{37});

    log.values.clear();
    log.maxima.clear();
    ModVariables::SlopeDir = "PY";
    Slope::Run(log);
    expected = {0};
    for (float v : counting(1, 1073, 37)) expected.push_back(v);
    EXPECT_EQ(log.values, expected);
    EXPECT_EQ(log.maxima, std::vector<float>{1073});
}

} // namespace

namespace {

// Columns that run past the last point reach it through the checked points: the stage stops there.
TEST_F(StageResultTest, SlopeColumnsPastTheLastPointThrowWhereTheyLeaveTheGrid)
{
    grid(3, 2);
    ModVariables::X = 4;
    ModVariables::SlopeSteepness = 700;
    ModVariables::SlopeDir = "PX";
    setHeights({0, 0, 0, 0, 0, 0});
    NoProgress none;
    EXPECT_THROW(Slope::Run(none), rt::RangeError);
    // Columns 1 and 2 (points 1, 5, 2, 6) and point 3 were tilted before point 7 was reached.
    const std::vector<float> y = heights();
    EXPECT_NE(y[0], 0);
    EXPECT_NE(y[2], 0);
    EXPECT_NE(y[5], 0);
    EXPECT_EQ(y[3], 0);
}

} // namespace

namespace {

// Scaled into the bounds, then flattened: every height the same float as before, and a checked run over
// points that are not there still throws.
TEST_F(StageResultTest, NormalisationGivesTheSameHeightsBitForBit)
{
    ModVariables::MaxNormal = 2048;
    ModVariables::MinNormal = -1024;
    ModVariables::FlattenToZeroFactor = 3;
    NoProgress none;
    const NeutralizationPasses::References refs = NeutralizationPasses::Neutralize(none);
    NeutralizationPasses::Flatten(refs, none);
    EXPECT_EQ(heightBits(), 17471044960405624607ull);

    ModVariables::PointCount = ModVariables::PointCount + 1;
    EXPECT_THROW(NeutralizationPasses::Neutralize(none), rt::RangeError);
    EXPECT_THROW(NeutralizationPasses::Flatten(refs, none), rt::RangeError);
}

} // namespace
