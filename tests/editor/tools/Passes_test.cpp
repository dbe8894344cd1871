// The whole-map passes: scaling, noise and smoothing, each one undo level under the lock rule.
#include "ToolFixture.h"

#include <ostream>

#include "editor/tools/ModPasses.h"

namespace {

// Fixture for the whole-map passes. It ensures a Qt application exists, for the wait-cursor test,
// and starts each test with FileSaved true so a pass can be seen to clear it.
class Passes : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        EnsureQtApp();
        ModVariables::FileSaved = true;
    }
};

struct ScaleCase {
    float factor;
    float height;
    float expected;
};

std::ostream& operator<<(std::ostream& out, const ScaleCase& c)
{
    out << "factor=" << c.factor << " height=" << c.height << " expected=" << c.expected;
    return out;
}

class Scaling : public Passes, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(Scaling, Table)
{
    ModVariables::ScaleFactor = GetParam().factor;
    Y(7) = GetParam().height;
    ModPasses::ScalingPass();
    EXPECT_EQ(Y(7), GetParam().expected);
}

// Factor 0.5, Grid 16: 1.5 -> 2, 0.5 -> 0, 2.5 -> 2; -1 mirrors through 0; off-grid heights land on it.
INSTANTIATE_TEST_SUITE_P(Table, Scaling,
                         ::testing::Values(ScaleCase{0.5f, 48, 32}, ScaleCase{0.5f, 16, 0}, ScaleCase{0.5f, 80, 32},
                                           ScaleCase{-1, 48, -48}, ScaleCase{-1, 40, -32}, ScaleCase{0.75f, 100, 80},
                                           ScaleCase{1, 5, 5}, ScaleCase{0, 48, 48}));

// Both factors 1 and 0 skip the pass entirely: no undo level, no mesh update, and FileSaved stays
// true.
TEST_F(Passes, ScalingByOneOrZeroTakesNoUndoLevel)
{
    Y(7) = 5;
    for (float factor : {1.0f, 0.0f}) {
        ModVariables::ScaleFactor = factor;
        ModPasses::ScalingPass();
    }
    EXPECT_EQ(ModUndoRedo::UndoLevel, 0);
    EXPECT_EQ(meshUpdates, 0);
    EXPECT_TRUE(ModVariables::FileSaved);
    EXPECT_EQ(Y(7), 5);
}

TEST_F(Passes, ScalingRespectsLocks)
{
    ModVariables::ScaleFactor = -1;
    Y(7) = 48;
    // The locked point would otherwise mirror from 48 to -48.
    Point(7).Locked = true;
    ModPasses::ScalingPass();
    EXPECT_EQ(Y(7), 48);
    ModTouchUp::IgnoreLocked = true;
    ModPasses::ScalingPass();
    EXPECT_EQ(Y(7), -48);
}

TEST_F(Passes, NoisePassLockedPointsUseNoDraw)
{
    const int n = ModVariables::PointTotal();
    // One point is locked, so the script holds exactly n - 1 draws. Every point is still reseeded,
    // giving n reseeds.
    auto source = std::make_shared<rt::ScriptedRandomSource>(std::vector<float>(static_cast<size_t>(n - 1), 0.99f));
    rt::setRandomSource(source);
    Point(10).Locked = true;
    ModPasses::NoisePass();
    EXPECT_EQ(source->drawsTaken(), static_cast<size_t>(n - 1));
    EXPECT_EQ(source->reseeds(), n);
    EXPECT_EQ(Y(10), 0);
    EXPECT_EQ(Raised(), n - 1);
    // A draw of 0.99 gives an offset of 48, as in the noise tool.
    EXPECT_EQ(Y(11), 48);
    EXPECT_EQ(meshUpdates, 1);
}

TEST_F(Passes, NoiseBelowHalfAGridStepStillTakesALevel)
{
    // A MaxNoise of 7 rounds every offset to 0. The pass still records an undo level and updates
    // the meshes.
    ModNoise::MaxNoise = 7;
    ModPasses::NoisePass();
    EXPECT_EQ(Raised(), 0);
    EXPECT_EQ(ModUndoRedo::UndoLevel, 1);
    EXPECT_EQ(meshUpdates, 1);
}

TEST_F(Passes, SmoothingPassJumpsWhateverTheToolStyle)
{
    // The grid corner 1 at 64 has a radial mean of 16: the Jump gives 16 where a Gradual Move would give 32.
    ModSmooth::SmoothStyle = 0;
    Y(1) = 64;
    ModPasses::SmoothingPass();
    EXPECT_EQ(Y(1), 16);
    // The whole pass, however many points it touches, is a single undo level with a single mesh
    // update.
    EXPECT_EQ(ModUndoRedo::UndoLevel, 1);
    EXPECT_EQ(meshUpdates, 1);
}

TEST_F(Passes, SmoothingPassSeesEarlierPointsNewHeights)
{
    // Point 1 jumps from 64 to 16 first; point 2 then averages 16, not 64: (16 + 0 * 5) / 6 rounds to 0.
    Y(1) = 64;
    // Points are smoothed in order, in place. Point 2 reads point 1's new height, not its old one.
    ModPasses::SmoothingPass();
    EXPECT_EQ(Y(1), 16);
    EXPECT_EQ(Y(2), 0);
}

TEST_F(Passes, SmoothingPassRespectsLocks)
{
    // Far above its neighbours, the locked point would otherwise be pulled down sharply.
    Y(15) = 640;
    Point(15).Locked = true;
    ModPasses::SmoothingPass();
    EXPECT_EQ(Y(15), 640);
}

TEST_F(Passes, EveryPassMarksTheDocumentChanged)
{
    ModVariables::ScaleFactor = 0.5f;
    // ScaleFactor 0.5 is set so that the scaling pass is not skipped and can change the document
    // too.
    for (auto pass : {&ModPasses::SmoothingPass, &ModPasses::NoisePass, &ModPasses::ScalingPass}) {
        ModVariables::FileSaved = true;
        pass();
        EXPECT_FALSE(ModVariables::FileSaved);
    }
}

TEST_F(Passes, TwoPassesAreTwoUndoLevels)
{
    Y(7) = 48;
    ModVariables::ScaleFactor = 0.5f;
    ModPasses::ScalingPass(); // 32
    ModPasses::ScalingPass(); // 16
    EXPECT_EQ(Y(7), 16);
    // Each Undo reverts one pass: 16 back to 32, then 32 back to 48.
    ModUndoRedo::Undo();
    EXPECT_EQ(Y(7), 32);
    ModUndoRedo::Undo();
    EXPECT_EQ(Y(7), 48);
}

TEST_F(Passes, HourglassOnlyWhileThePassRuns)
{
    bool busy = false;
    // The hook runs during the pass's mesh update. It records whether the wait cursor is
    // overriding at that moment, and the check after the pass shows the override has been removed.
    ModRender::UpdateMeshesHook = [&busy] {
        busy = QApplication::overrideCursor() != nullptr &&
               QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    };
    ModPasses::SmoothingPass();
    EXPECT_TRUE(busy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
