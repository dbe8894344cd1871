// Picking the block under the pointer on the real scene, its highlight, and a Raise/Lower stroke
// dragged with the left button: the corners rise and one undo snapshot is taken.
#include "ViewportFixture.h"

#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModView.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModTools.h"
#include "engine/mesh/MeshAccess.h"
#include "runtime/Rounding.h"

#include <algorithm>
#include <cmath>

using namespace viewporttest;

namespace {

class PickingTest : public ViewportTest {
protected:
    void SetUp() override
    {
        ViewportTest::SetUp();
        newTerrain(5, 5, 256);
        ASSERT_FALSE(ModVariables::BlockMeshes[1].isNothing()) << "the map's block meshes were not built";
        // High above the middle, looking almost straight down.
        camera(0, 2000, 0, -1.3f, 0);
    }

    // Puts the pointer over the centre of a block.
    void pointAtBlock(int32_t block, int32_t dy = 0)
    {
        float x = 0, y = 0;
        project(blockCentre(block), x, y);
        ASSERT_TRUE(x >= 0 && y >= 0 && x < bufferWidth() && y < bufferHeight()) << x << " " << y;
        pointerAt(rt::toInt32(x), rt::toInt32(y) + dy);
    }

    static float cornerHeight(int32_t block, int corner)
    {
        const TerrainBlock& b = ModVariables::Blocks[block];
        const float points[] = {b.Corner1, b.Corner2, b.Corner3, b.Corner4};
        return ModVariables::Points[static_cast<int64_t>(points[corner - 1])].Y;
    }

    // The blending mode of a block's mesh (additive 2 is the highlight, 0 none).
    static int blending(int32_t block)
    {
        const qx::MeshRecord& rec =
            qx::meshaccess::slotRecord(ModVariables::BlockMeshes[block].GetIndex(), "blending");
        int mode = -1;
        for (const qx::FaceGroup& g : rec.Geometry.Groups) mode = std::max<int>(mode, g.Blending);
        return mode;
    }
};

TEST_F(PickingTest, PointerOverABlockSelectsAndHighlightsIt)
{
    for (int32_t block : {6, 11, 1, 16}) {
        pointAtBlock(block);
        step(0);
        EXPECT_EQ(ModMovement::SelectedBlock, block);
    }
    // The picked block is drawn additively; picking another takes the highlight off the first.
    pointAtBlock(6);
    step(0);
    EXPECT_EQ(blending(6), 2);
    EXPECT_EQ(blending(7), 0);
    EXPECT_EQ(blending(16), 0);
    pointAtBlock(7);
    step(0);
    EXPECT_EQ(blending(7), 2);
    EXPECT_EQ(blending(6), 0);
    // Dropping the selection takes the highlight off.
    ModMovement::DropSelection();
    EXPECT_EQ(blending(7), 0);
}

TEST_F(PickingTest, PointerOutsideTheViewOrOverTheSkyKeepsTheSelection)
{
    pointAtBlock(6);
    step(0);
    ASSERT_EQ(ModMovement::SelectedBlock, 6);
    pointerAt(5, 5, false);
    step(0);
    EXPECT_EQ(ModMovement::SelectedBlock, 6);
    // Looking at the horizon, the top of the view is sky.
    camera(0, 200, 0, 0.5f, 0);
    pointerAt(bufferWidth() / 2, 2);
    step(0);
    EXPECT_EQ(ModMovement::SelectedBlock, 6);
}

TEST_F(PickingTest, RaiseLowerDragRaisesTheBlockAndTakesOneUndoSnapshot)
{
    ModTools::SelectTool(ModTools::Tool::RaiseLower);
    ModTools::RadSmall();
    pointAtBlock(6);
    step(0);
    ASSERT_EQ(ModMovement::SelectedBlock, 6);
    ASSERT_EQ(ModUndoRedo::UndoLevel, 0);

    button(0, true);
    step(10);
    EXPECT_TRUE(ModMovement::EditButtonDown);
    EXPECT_TRUE(ModMovement::StrokeStarted);
    EXPECT_FALSE(ModVariables::FileSaved);
    EXPECT_EQ(ModUndoRedo::UndoLevel, 1);
    // Drag upward over the neighbouring rows: the selection stays frozen on the pressed block.
    for (int dy = 4; dy <= 20; dy += 4) {
        pointAtBlock(6, -dy);
        step(10);
    }
    pointAtBlock(11);
    step(10);
    EXPECT_EQ(ModMovement::SelectedBlock, 6);
    EXPECT_EQ(ModUndoRedo::UndoLevel, 1);
    const float raised = cornerHeight(6, 1);
    EXPECT_GT(raised, 0.0f);
    for (int corner = 2; corner <= 4; ++corner) EXPECT_FLOAT_EQ(cornerHeight(6, corner), raised) << corner;
    EXPECT_FLOAT_EQ(std::fmod(raised, static_cast<float>(ModVariables::Grid)), 0.0f);

    button(0, false);
    step(10);
    EXPECT_FALSE(ModMovement::StrokeStarted);
    EXPECT_FALSE(ModMovement::EditButtonDown);
    // A second press is a second undo level.
    pointAtBlock(6);
    step(0);
    button(0, true);
    step(10);
    EXPECT_EQ(ModUndoRedo::UndoLevel, 2);
    button(0, false);
    step(10);
}

// The engine reads the buttons at a frame's end and the pointer is kept then too: a release followed at once
// by a move far away, both before the next iteration, is not a drag with the button still held.
TEST_F(PickingTest, AMoveAwayAfterTheFrameEndIsNotPairedWithTheHeldButton)
{
    ModTools::SelectTool(ModTools::Tool::RaiseLower);
    ModTools::RadSmall();
    pointAtBlock(6);
    step(0);
    ASSERT_EQ(ModMovement::SelectedBlock, 6);
    button(0, true);
    ModMovement::SamplePointer();
    step(10);
    ASSERT_TRUE(ModMovement::EditButtonDown);
    const float before = cornerHeight(6, 1);

    // The frame ends with the button down over the block; then the pointer leaves far below the view
    // before the engine has read the release.
    ModMovement::SamplePointer();
    pointerAt(300, 5000, false);
    step(10);
    EXPECT_FLOAT_EQ(cornerHeight(6, 1), before);

    // The next frame end reads the release with the pointer where it is now: the stroke ends unchanged.
    button(0, false);
    ModMovement::SamplePointer();
    step(10);
    EXPECT_FALSE(ModMovement::EditButtonDown);
    EXPECT_FLOAT_EQ(cornerHeight(6, 1), before);
}

// Leaving the view drops the selection for good: the pointer kept at the frame end (still over the block) is
// replaced by the one outside, so the next iteration does not pick the block again.
TEST_F(PickingTest, LeavingTheViewAfterTheFrameEndKeepsTheSelectionDropped)
{
    pointAtBlock(6);
    ModMovement::SamplePointer();
    step(0);
    ASSERT_EQ(ModMovement::SelectedBlock, 6);
    ModMovement::SamplePointer();
    pointerAt(300, 5000, false);
    ModMainLoop::LoopRunning = true;
    ModView::PointerLeftView();
    ModMainLoop::LoopRunning = false;
    step(10);
    EXPECT_EQ(ModMovement::SelectedBlock, 0);
}

TEST_F(PickingTest, PressWithoutASelectionTakesNoSnapshot)
{
    pointerAt(3, 3, false);
    button(0, true);
    step(10);
    step(10);
    EXPECT_EQ(ModMovement::SelectedBlock, 0);
    EXPECT_FALSE(ModMovement::StrokeStarted);
    EXPECT_EQ(ModUndoRedo::UndoLevel, 0);
    button(0, false);
    step(10);
}

} // namespace
