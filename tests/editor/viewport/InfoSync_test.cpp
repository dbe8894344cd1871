// The information panel's lines, the coordinate box and the per-frame synchronisation of the toolbar
// and the engine switches; the pointer mapped from the view into the engine's frame.
#include "ViewportFixture.h"

#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/ModRender.h"
#include "editor/shell/View3D.h"
#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModFlatten.h"
#include "editor/tools/ModMountain.h"
#include "editor/tools/ModNoise.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModSmooth.h"
#include "editor/tools/ModTools.h"
#include "editor/tools/ModTouchUp.h"
#include "engine/core/Quillmaren8.h"

#include <QCursor>
#include <QLineEdit>

using namespace viewporttest;

namespace {

// Checks the texts ModRender builds for the information panel and the coordinate box, and how
// SyncInterface pushes the tool selection, the coordinate text and the FPS switch out to the
// MenuModel buttons, the window's text box and the engine. The tests also cover how
// ModViewport::ToBackBuffer scales a view position into the back buffer and flags whether it falls
// inside, both directly and through the real cursor over a shown window. The tools and their radii
// are set through the shared static modules before each reading, and every test runs on 3 x 3
// points (2 x 2 blocks) spaced 64 apart.
class InfoSyncTest : public ViewportTest {
protected:
    void SetUp() override
    {
        ViewportTest::SetUp();
        newTerrain(3, 3, 64);
    }
};

TEST_F(InfoSyncTest, ToolAndRadiusLinesByTool)
{
    struct Case {
        ModTools::Tool tool;
        int16_t radius;
        const char* toolLine;
        const char* radiusLine;
    };
    // Radius 1 reads Small and the other radii here read Large; Mountain gives a block count.
    // Flatten 3 and 4 name an axis, while 9 yields an empty line; Touch Up has no radius.
    const Case cases[] = {
        {ModTools::Tool::RaiseLower, 1, "Tool: Raise\\Lower", "Radius: Small"},
        {ModTools::Tool::RaiseLower, 7, "Tool: Raise\\Lower", "Radius: Large"},
        {ModTools::Tool::Mountain, 12, "Tool: Mountain\\Valley", "Radius: 12 Blocks"},
        {ModTools::Tool::Smooth, 2, "Tool: Smooth", "Radius: Large"},
        {ModTools::Tool::Noise, 1, "Tool: Noise", "Radius: Small"},
        {ModTools::Tool::Flatten, 3, "Tool: Flatten", "Radius: X Axes Large"},
        {ModTools::Tool::Flatten, 4, "Tool: Flatten", "Radius: Y Axes Large"},
        {ModTools::Tool::Flatten, 9, "Tool: Flatten", ""},
        {ModTools::Tool::TouchUp, 1, "Tool: Touch Up", "Radius: N/A"},
    };
    for (const Case& c : cases) {
        // Every tool's radius is then set to the same value, so the line can only reflect the
        // selected tool.
        ModTools::SelectTool(c.tool);
        ModRaiseLower::RaiseLowerRadius = c.radius;
        ModMountain::MountVallRadius = c.radius;
        ModSmooth::SmoothRadius = c.radius;
        ModNoise::NoiseRadius = c.radius;
        ModFlatten::FlattenRadius = c.radius;
        const auto lines = ModRender::InfoLines();
        EXPECT_EQ(lines[0], c.toolLine);
        EXPECT_EQ(lines[1], c.radiusLine) << c.toolLine << " " << c.radius;
        EXPECT_EQ(lines[4], "Grid: 16");
    }
    // With no tool command checked, the tool and radius lines are both empty.
    for (const char* item : {"cmdRaiseLower", "cmdMountain", "cmdSmooth", "cmdNoise", "cmdFlatten", "cmdTouchUp"}) {
        MenuModel::instance().setChecked(item, false);
    }
    const auto lines = ModRender::InfoLines();
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "");
}

TEST_F(InfoSyncTest, BlockAndOriginOfTheSelection)
{
    ModTools::SelectTool(ModTools::Tool::Smooth);
    // Block 0 means nothing is selected.
    ModMovement::SelectedBlock = 0;
    auto lines = ModRender::InfoLines();
    EXPECT_EQ(lines[2], "Block: No Selection.");
    EXPECT_EQ(lines[3], "Origin: No Selection.");
    EXPECT_EQ(ModRender::CoordText(), "No Selection.");

    // Block 4 of the 2 x 2 blocks: corners at X 0..64, Z 0..64; heights averaging 2.5.
    ModMovement::SelectedBlock = 4;
    const TerrainBlock& b = ModVariables::Blocks[4];
    const float heights[] = {1, 2, 3, 4};
    const float corners[] = {b.Corner1, b.Corner2, b.Corner3, b.Corner4};
    for (int i = 0; i < 4; ++i) ModVariables::Points[static_cast<int64_t>(corners[i])].Y = heights[i];
    lines = ModRender::InfoLines();
    EXPECT_EQ(lines[2], "Block: 4");
    // Origin is the block centre and then the mean height. 2.5 shows as 2, and below -7.5 shows as
    // -8: halves round to the even integer.
    EXPECT_EQ(lines[3], "Origin: 32 32 2");
    EXPECT_EQ(ModRender::CoordText(), "Block: 4 Origin: 32 32 2");

    ModTools::SelectTool(ModTools::Tool::TouchUp);
    ModTouchUp::SelectedCorner = 1; // Corner3
    ModVariables::Points[static_cast<int64_t>(b.Corner3)].Y = -7.5f;
    lines = ModRender::InfoLines();
    // Touch Up adds the corner's point number to the block line.
    const std::string point = std::to_string(static_cast<int>(b.Corner3));
    EXPECT_EQ(lines[2], "Block: 4 Point: " + point);
    EXPECT_EQ(lines[3], "Origin: 0 0 -8");
    EXPECT_EQ(ModRender::CoordText(), "Block: 4 Origin: 0 0 -8");

    // Corner 5 lies outside 1..4, so only the block is named and the origin reads zeros.
    ModTouchUp::SelectedCorner = 5;
    lines = ModRender::InfoLines();
    EXPECT_EQ(lines[2], "Block: 4");
    EXPECT_EQ(lines[3], "Origin: 0 0 0");
}

TEST_F(InfoSyncTest, SyncWritesTheBoxTheToolButtonsAndTheEngineSwitches)
{
    ModTools::SelectTool(ModTools::Tool::Flatten);
    // A stale check on a button of another tool, which the sync has to clear.
    MenuModel::instance().setChecked("tbRaiseLower", true);
    ModMovement::SelectedBlock = 1;
    MenuModel::instance().setChecked("cmdFPS", true);
    ModRender::SyncInterface();
    EXPECT_EQ(window().txtCoord->text().toStdString(), ModRender::CoordText());
    EXPECT_NE(window().txtCoord->text().toStdString(), "No Selection.");
    for (const char* button : {"tbRaiseLower", "tbMountain", "tbSmooth", "tbNoise", "tbFlatten", "tbTouchUp"}) {
        EXPECT_EQ(MenuModel::instance().checked(button), std::string(button) == "tbFlatten") << button;
    }
    // The checked cmdFPS item turns on the engine's frame-rate display.
    EXPECT_TRUE(ModVariables::Engine->DisplayFPS());
    MenuModel::instance().setChecked("cmdFPS", false);
    ModMovement::SelectedBlock = 0;
    ModRender::SyncInterface();
    EXPECT_FALSE(ModVariables::Engine->DisplayFPS());
    EXPECT_EQ(window().txtCoord->text().toStdString(), "No Selection.");
}

TEST_F(InfoSyncTest, PointerIsMappedFromTheViewIntoTheEnginesFrame)
{
    struct Case {
        int32_t x, y, viewW, viewH, bufW, bufH;
        ModViewport::Pointer expected;
    };
    // A 400 x 300 view maps onto 800 x 600 at double scale. -1 and 800 fall outside, so the width
    // is exclusive. A zero-sized view passes the position through, marked outside, and 1 * 6 / 4 =
    // 1.5 rounds to 2.
    const Case cases[] = {
        {10, 20, 800, 600, 800, 600, {10, 20, true}},
        {10, 20, 400, 300, 800, 600, {20, 40, true}},
        {-1, 20, 800, 600, 800, 600, {-1, 20, false}},
        {800, 20, 800, 600, 800, 600, {800, 20, false}},
        {3, 3, 0, 0, 800, 600, {3, 3, false}},
        {1, 1, 4, 4, 6, 6, {2, 2, true}}, // 1.5 rounds to 2
    };
    for (const Case& c : cases) {
        const ModViewport::Pointer p = ModViewport::ToBackBuffer(c.x, c.y, c.viewW, c.viewH, c.bufW, c.bufH);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.inside, c.expected.inside);
    }
}

TEST_F(InfoSyncTest, TheWindowReadsTheCursorRelativeToTheView)
{
    View3D& view = *window().pic3D;
    // The window is shown and events pumped so the view gets a real size before the cursor is
    // mapped.
    window().resize(640, 480);
    window().show();
    pump(20);
    ASSERT_GT(view.width(), 20);
    ASSERT_GT(view.height(), 20);
    // Moves the real cursor to view position 10, 20 and lets the events arrive.
    QCursor::setPos(view.mapToGlobal(QPoint(10, 20)));
    pump(5);
    ModViewport::Pointer p = windowPointer();
    EXPECT_TRUE(p.inside);
    const ModViewport::Pointer expected =
        ModViewport::ToBackBuffer(10, 20, view.width(), view.height(), bufferWidth(), bufferHeight());
    EXPECT_EQ(p.x, expected.x);
    EXPECT_EQ(p.y, expected.y);
    // Five pixels left of the view, the pointer reads as outside.
    QCursor::setPos(view.mapToGlobal(QPoint(-5, 20)));
    pump(5);
    p = windowPointer();
    EXPECT_FALSE(p.inside);
    window().hide();
}

} // namespace
