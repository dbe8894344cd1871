// Undo and redo of heights: sequences of strokes, undos and redos by table, the menu states that follow,
// locks left alone and the document marked changed.
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModRender.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/TerrainGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class UndoRedo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ModVariables::ResetModel();
        MenuModel::instance().reset();
        TerrainGrid::Build(3, 3, 64);
        ModUndoRedo::AllocateArrays();
        ModUndoRedo::ResetUndo();
        meshUpdates = 0;
        ModRender::UpdateMeshesHook = [this] { ++meshUpdates; };
    }
    void TearDown() override { ModRender::UpdateMeshesHook = nullptr; }

    // Stroke k (1, 2, ...) leaves point i at 100 k + i: a snapshot first, as the picking step takes it.
    void Stroke()
    {
        ++strokes;
        ModUndoRedo::SaveUndo();
        for (int i = 1; i <= ModVariables::PointTotal(); ++i) ModVariables::Points[i].Y = 100.0f * strokes + i;
    }
    // S stroke, U undo, R redo.
    void Run(const std::string& ops)
    {
        for (char op : ops) {
            if (op == 'S') Stroke();
            if (op == 'U') ModUndoRedo::Undo();
            if (op == 'R') ModUndoRedo::Redo();
        }
    }
    // The stroke whose heights the terrain holds (0 for the first, flat ones); -1 for a mixture.
    static int StrokeShown()
    {
        const float y1 = ModVariables::Points[1].Y;
        const int k = y1 == 0 ? 0 : static_cast<int>((y1 - 1) / 100);
        for (int i = 1; i <= ModVariables::PointTotal(); ++i) {
            const float expected = k == 0 ? 0.0f : 100.0f * k + i;
            if (ModVariables::Points[i].Y != expected) return -1;
        }
        return k;
    }
    static bool Enabled(const char* item, const char* button)
    {
        const bool on = MenuModel::instance().enabled(item);
        EXPECT_EQ(MenuModel::instance().enabled(button), on) << item << " and " << button << " differ";
        return on;
    }

    int strokes = 0;
    int meshUpdates = 0;
};

struct SequenceCase {
    const char* ops;
    int shown;  // the stroke whose heights are on the terrain
    int level;
    bool undo;
    bool redo;
};

std::ostream& operator<<(std::ostream& out, const SequenceCase& c) { return out << c.ops; }

class Sequence : public UndoRedo, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(Sequence, Table)
{
    Run(GetParam().ops);
    EXPECT_EQ(StrokeShown(), GetParam().shown);
    EXPECT_EQ(ModUndoRedo::UndoLevel, GetParam().level);
    EXPECT_EQ(Enabled("cmdUndo", "tbUndo"), GetParam().undo);
    EXPECT_EQ(Enabled("cmdRedo", "tbRedo"), GetParam().redo);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Sequence,
    ::testing::Values(SequenceCase{"", 0, 0, false, false},
                      SequenceCase{"S", 1, 1, true, false},
                      // Three strokes, three undos: back before the first; Undo then disabled.
                      SequenceCase{"SSSUUU", 0, 0, false, true},
                      // Four strokes keep the last three "before" states only.
                      SequenceCase{"SSSSUUU", 1, 0, false, true},
                      SequenceCase{"SSSSUUUU", 1, 0, false, true},
                      // Undo then Redo: the heights and the level from before the undo.
                      SequenceCase{"SSU", 1, 1, true, true},
                      SequenceCase{"SSUR", 2, 2, true, false},
                      SequenceCase{"SSSUR", 3, 3, true, false},
                      // Undo, Undo, Redo: back to before the second undo only; one redo step.
                      SequenceCase{"SSSUUR", 2, 2, true, false},
                      SequenceCase{"SSSUURR", 2, 2, true, false},
                      SequenceCase{"SSSUURU", 1, 1, true, true},
                      // A stroke after an undo leaves Redo enabled; Redo puts back what the undo replaced.
                      SequenceCase{"SSUS", 3, 2, true, true},
                      SequenceCase{"SSUSR", 2, 3, true, false},
                      SequenceCase{"SSUSRU", 3, 2, true, true},
                      // At level 3 that late Redo moves nothing.
                      SequenceCase{"SSSUSSR", 5, 3, true, false},
                      // Nothing to undo or redo: nothing happens.
                      SequenceCase{"U", 0, 0, false, false},
                      SequenceCase{"R", 0, 0, false, false},
                      SequenceCase{"SR", 1, 1, true, false}));

// Heights of 0 are what empty copies hold: start from distinct non-zero ones so that each level must
// really have been kept.
TEST_F(UndoRedo, ThreeUndosGiveBackEachStateFromAShapedTerrain)
{
    auto heights = [] {
        std::vector<float> h;
        for (int i = 1; i <= ModVariables::PointTotal(); ++i) h.push_back(ModVariables::Points[i].Y);
        return h;
    };
    for (int i = 1; i <= ModVariables::PointTotal(); ++i) ModVariables::Points[i].Y = -10.0f * i - 0.5f;
    std::vector<std::vector<float>> before{heights()};
    for (int k = 0; k < 3; ++k) {
        Stroke();
        before.push_back(heights());
    }
    for (int k = 2; k >= 0; --k) {
        ModUndoRedo::Undo();
        EXPECT_EQ(heights(), before[static_cast<size_t>(k)]) << "after undo " << 3 - k;
    }
    EXPECT_EQ(ModUndoRedo::UndoLevel, 0);
}

TEST_F(UndoRedo, RedoAfterLateStrokeMakesTheStrokeLevelOne)
{
    Run("SSUS"); // stroke 3's result on the terrain, the redo copy holds stroke 2's
    ModUndoRedo::Redo();
    EXPECT_EQ(StrokeShown(), 2);
    ModUndoRedo::Undo();
    EXPECT_EQ(StrokeShown(), 3);
}

TEST_F(UndoRedo, UndoAndRedoMoveTheMeshesAndMarkTheDocument)
{
    Run("SS");
    ModVariables::FileSaved = true;
    ModUndoRedo::Undo();
    EXPECT_FALSE(ModVariables::FileSaved);
    EXPECT_EQ(meshUpdates, 1);
    ModVariables::FileSaved = true;
    ModUndoRedo::Redo();
    EXPECT_FALSE(ModVariables::FileSaved);
    EXPECT_EQ(meshUpdates, 2);
}

TEST_F(UndoRedo, SnapshotAloneLeavesTheDocumentAsItWas)
{
    ModVariables::FileSaved = true;
    ModUndoRedo::SaveUndo();
    EXPECT_TRUE(ModVariables::FileSaved);
    EXPECT_EQ(meshUpdates, 0);
}

TEST_F(UndoRedo, LocksAreNotUndone)
{
    Stroke();
    ModVariables::Points[5].Locked = true;
    ModUndoRedo::Undo();
    EXPECT_TRUE(ModVariables::Points[5].Locked);
    ModUndoRedo::Redo();
    EXPECT_TRUE(ModVariables::Points[5].Locked);
}

TEST_F(UndoRedo, ResetDisablesBothAndForgetsTheLevels)
{
    Run("SSU");
    ModUndoRedo::ResetUndo();
    EXPECT_EQ(ModUndoRedo::UndoLevel, 0);
    EXPECT_FALSE(Enabled("cmdUndo", "tbUndo"));
    EXPECT_FALSE(Enabled("cmdRedo", "tbRedo"));
    ModUndoRedo::Redo();
    ModUndoRedo::Undo();
    EXPECT_EQ(StrokeShown(), 1);
}

TEST_F(UndoRedo, CopiesOfAnotherGridAreNeverApplied)
{
    Run("SS");
    // A new terrain whose copies were not allocated for it.
    TerrainGrid::Build(4, 4, 64);
    ModUndoRedo::Undo();
    for (int i = 1; i <= ModVariables::PointTotal(); ++i) EXPECT_EQ(ModVariables::Points[i].Y, 0);
    // Its first snapshot starts a fresh history of the right size.
    ModVariables::Points[3].Y = 7;
    ModUndoRedo::SaveUndo();
    EXPECT_EQ(ModUndoRedo::UndoLevel, 1);
    EXPECT_EQ(ModUndoRedo::UndoHeights1.size(), 16u);
    ModVariables::Points[3].Y = 99;
    ModUndoRedo::Undo();
    EXPECT_EQ(ModVariables::Points[3].Y, 7);
}

TEST_F(UndoRedo, AllocationIsZeroFilledAndSizedByThePointCount)
{
    Run("SSS");
    ModUndoRedo::AllocateArrays();
    for (const auto* copy : {&ModUndoRedo::UndoHeights1, &ModUndoRedo::UndoHeights2, &ModUndoRedo::UndoHeights3,
                             &ModUndoRedo::RedoHeights}) {
        ASSERT_EQ(copy->size(), 9u);
        for (float h : *copy) EXPECT_EQ(h, 0);
    }
}

} // namespace
