// Touch-up tool: the corner numbering, the drag, the key steps with their undo levels and the locks.
#include "ToolFixture.h"

#include <ostream>

#include "editor/tools/ModTools.h"

namespace {

class TouchUp : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        // Every touch-up test starts with the centre block 13 selected.
        Select(13);
    }
    void Drag(int mouseY)
    {
        // The first Drag of a stroke only records the row; a later one moves the corner by the
        // change.
        Press(mouseY);
        ModTouchUp::TouchUpStep();
    }
    void Key(int16_t direction, float time)
    {
        // Time 0 marks a fresh key press, and later times continue the same press, as
        // KeyPressIsOneUndoLevel shows.
        input->keyDirection = direction;
        input->keyTime = time;
        ModTouchUp::StepCorner();
    }
};

TEST_F(TouchUp, CornersGoRoundTheBlock)
{
    const TerrainBlock& b = Block(13);
    // SelectedCorner 1 to 4 go round the block as Corner3, Corner1, Corner2 and Corner4; 0 and 5
    // fall outside that range and give 0.
    const float expected[] = {0, b.Corner3, b.Corner1, b.Corner2, b.Corner4, 0};
    for (int16_t corner = 0; corner <= 5; ++corner) {
        ModTouchUp::SelectedCorner = corner;
        EXPECT_EQ(ModTouchUp::SelectedCornerPoint(), expected[corner]) << corner;
    }
    Select(0);
    ModTouchUp::SelectedCorner = 1;
    // With no block selected, even a valid corner gives 0.
    EXPECT_EQ(ModTouchUp::SelectedCornerPoint(), 0);
}

struct DragCase {
    int pixels;
    float change;
};

std::ostream& operator<<(std::ostream& out, const DragCase& c)
{
    out << "pixels=" << c.pixels << " change=" << c.change;
    return out;
}

class TouchUpDrag : public TouchUp, public ::testing::WithParamInterface<DragCase> {};

TEST_P(TouchUpDrag, PixelsBecomeGridSteps)
{
    Drag(100);
    // Moving the mouse up raises Corner3: 1 pixel gives nothing, 3 pixels give one step of 16, 5
    // give 32, and 3 downward give -16. Only that one point changes.
    Drag(100 - GetParam().pixels);
    EXPECT_EQ(Y(Block(13).Corner3), GetParam().change);
    EXPECT_EQ(Raised(), GetParam().change != 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, TouchUpDrag,
                         ::testing::Values(DragCase{1, 0}, DragCase{3, 16}, DragCase{5, 32}, DragCase{-3, -16}));

TEST_F(TouchUp, DragMovesALockedCorner)
{
    // The lock does not stop the drag: 3 pixels still raise the corner to 16.
    Point(Block(13).Corner3).Locked = true;
    Drag(100);
    Drag(97);
    EXPECT_EQ(Y(Block(13).Corner3), 16);
}

TEST_F(TouchUp, KeysSuspendTheDrag)
{
    Drag(100);
    input->pageUp = true;
    Drag(90);
    EXPECT_EQ(Raised(), 0);
    // While Page Up is held, the drag moves nothing and PrevMouseY is set to 0, so after release
    // the next drag has no old row to measure from.
    EXPECT_EQ(ModRaiseLower::PrevMouseY, 0);
    input->pageUp = false;
    Drag(80); // starts afresh from here
    EXPECT_EQ(Raised(), 0);
}

TEST_F(TouchUp, ButtonUpResetsTheMouse)
{
    Drag(100);
    Release();
    ModTouchUp::TouchUpStep();
    EXPECT_EQ(ModRaiseLower::PrevMouseY, 0);
}

TEST_F(TouchUp, KeyPressIsOneUndoLevel)
{
    Key(1, 0);
    EXPECT_EQ(Y(Block(13).Corner3), 16);
    EXPECT_EQ(ModUndoRedo::UndoLevel, 1);
    // Times 300 and 320 continue the first press, taking the corner two more steps to 48 while the
    // undo level stays 1; every key step still updated the meshes.
    Key(1, 300);
    Key(1, 320);
    EXPECT_EQ(Y(Block(13).Corner3), 48);
    EXPECT_EQ(ModUndoRedo::UndoLevel, 1);
    EXPECT_EQ(meshUpdates, 3);
    // Released and pressed again: a new level; Page Down lowers.
    Key(-1, 0);
    EXPECT_EQ(Y(Block(13).Corner3), 32);
    EXPECT_EQ(ModUndoRedo::UndoLevel, 2);
    // Undoing the second press brings back the 48 it started from.
    ModUndoRedo::Undo();
    EXPECT_EQ(Y(Block(13).Corner3), 48);
}

TEST_F(TouchUp, KeyStepMovesLockedCornerAndMarksTheDocument)
{
    ModVariables::FileSaved = true;
    Point(Block(13).Corner3).Locked = true;
    // With the grid at 128, one key step moves the corner by 128, and the lock does not stop it.
    ModVariables::Grid = 128;
    Key(-1, 0);
    EXPECT_EQ(Y(Block(13).Corner3), -128);
    EXPECT_FALSE(ModVariables::FileSaved);
}

TEST_F(TouchUp, NothingWithoutASelectedBlock)
{
    Select(0);
    ModVariables::FileSaved = true;
    Key(1, 0);
    ModTouchUp::ToggleCornerLock();
    EXPECT_EQ(Raised(), 0);
    EXPECT_EQ(ModUndoRedo::UndoLevel, 0);
    EXPECT_EQ(meshUpdates, 0);
    EXPECT_TRUE(ModVariables::FileSaved);
    for (int i = 1; i <= ModVariables::PointTotal(); ++i) EXPECT_FALSE(Point(static_cast<float>(i)).Locked);
}

TEST_F(TouchUp, NoCornerSelectedStillUpdatesMeshes)
{
    // 7 is outside 1 to 4, so no point moves, yet the meshes are still updated.
    ModTouchUp::SelectedCorner = 7;
    Key(1, 0);
    EXPECT_EQ(Raised(), 0);
    EXPECT_EQ(meshUpdates, 1);
}

TEST_F(TouchUp, ToggleLockTwiceRestoresItAndMarksTheDocument)
{
    const float corner = Block(13).Corner3;
    ModVariables::FileSaved = true;
    ModTouchUp::ToggleCornerLock();
    EXPECT_TRUE(Point(corner).Locked);
    EXPECT_FALSE(ModVariables::FileSaved);
    ModTouchUp::ToggleCornerLock();
    EXPECT_FALSE(Point(corner).Locked);
    // Toggling a lock creates no undo level and sends no mesh update; it only clears the saved
    // mark.
    EXPECT_EQ(ModUndoRedo::UndoLevel, 0);
    EXPECT_EQ(meshUpdates, 0);
}

TEST_F(TouchUp, LockedCornerResistsRaiseLowerAfterwards)
{
    ModTouchUp::ToggleCornerLock();
    ModRaiseLower::RaiseLowerRadius = 1;
    Press(100);
    ModRaiseLower::RaiseLowerStep();
    Press(97);
    ModRaiseLower::RaiseLowerStep();
    // Raise / Lower with radius 1 over a 3-pixel drag moves the unlocked Corner4 to 16, while the
    // locked Corner3 stays at 0.
    EXPECT_EQ(Y(Block(13).Corner3), 0);
    EXPECT_EQ(Y(Block(13).Corner4), 16);
}

TEST_F(TouchUp, WheelCyclesTheCornerAndSelectingTheToolResetsIt)
{
    ModTouchUp::SelectedCorner = 4;
    // Cycling wraps at both ends: forward from 4 gives 1, and back from 1 gives 4.
    ModTouchUp::CycleCorner(1);
    EXPECT_EQ(ModTouchUp::SelectedCorner, 1);
    ModTouchUp::CycleCorner(-1);
    EXPECT_EQ(ModTouchUp::SelectedCorner, 4);
    // Choosing the Touch Up tool puts the selected corner back to 1.
    ModTools::SelectTool(ModTools::Tool::TouchUp);
    EXPECT_EQ(ModTouchUp::SelectedCorner, 1);
}

} // namespace
