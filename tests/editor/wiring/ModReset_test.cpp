// The map reset: state and log of a reset, the menus and toolbar of a fresh terrain as the window
// shows them, and the old block meshes leaving the engine's mesh table.
#include "WiringFixture.h"

#include "editor/export/ModExport.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/TerrainGrid.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModTools.h"
#include "editor/tools/ModTouchUp.h"
#include "engine/core/EngineState.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/mesh/MeshTable.h"

#include <QAction>

#include <functional>
#include <vector>

namespace {

using wiringtest::slurp;

class ModResetTest : public wiringtest::WiringTest {
protected:
    bool enabled(const char* name) { return window().action(name)->isEnabled(); }
    bool checked(const char* name) { return window().action(name)->isChecked(); }

    // The whole log is read again on each call; the search restarts one character past each match,
    // so every occurrence is counted.
    size_t logCount(const std::string& line)
    {
        const std::string text = slurp(logPath());
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++count;
        return count;
    }

    // A terrain of nx by nz points whose blocks each have a mesh in the engine's table.
    static void terrainWithMeshes(int nx, int nz)
    {
        // BlockMeshes is sized to the block count and indexed from 1; a 3 by 3 point terrain gives
        // 4 blocks, each with a table mesh named "Block" plus its number.
        TerrainGrid::Build(nx, nz, 64);
        ModVariables::BlockMeshes.redim(static_cast<size_t>(ModVariables::BlockTotal()));
        for (int64_t b = 1; b <= ModVariables::BlockTotal(); ++b) {
            ModVariables::BlockMeshes[b] = qx::createMeshInTable("Block" + std::to_string(b));
        }
    }

    // Counts the records in the engine's mesh table whose InUse is nonzero, whoever made them.
    static size_t meshesInUse()
    {
        size_t used = 0;
        for (const qx::MeshRecord& record : qx::engineState().mesh.MeshTable)
            used += record.InUse != 0 ? 1 : 0;
        return used;
    }
};

// The first reset runs with no block meshes, so no mesh is released; only the engine objects are
// dropped, once.
TEST_F(ModResetTest, TheFirstResetTouchesNoMeshAndLogsTheLine)
{
    window();
    int released = 0;
    // Both engine hooks are replaced with counters, so the reset never reaches the real engine.
    ModReset::Engine.ReleaseMesh = [&](qx::Mesh8&) { ++released; };
    int dropped = 0;
    ModReset::Engine.DropEngineObjects = [&] { ++dropped; };
    // Every value below is set away from its default so the checks can tell whether the reset put
    // it back.
    ModMainLoop::LoopRunning = true;
    ModMovement::CameraX = 9;
    ModMovement::LookAtY = 3;
    ModMovement::CameraYaw = 1.5f;
    ModUndoRedo::UndoLevel = 2;
    ModVariables::FileSaved = true;
    ModExport::LastExportPath = "C:\\old.map";
    ModTouchUp::IgnoreLocked = true;
    ModVariables::FileTitle = "hills.rlm";
    ModVariables::Grid = 64;

    ModReset::ResetMap();

    EXPECT_EQ(released, 0);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(logCount("RL RESET : RL Reset"), 1u);
    EXPECT_FALSE(ModMainLoop::LoopRunning);
    EXPECT_EQ(ModMovement::CameraX, 0);
    EXPECT_EQ(ModMovement::CameraY, 200);
    EXPECT_EQ(ModMovement::LookAtY, 20);
    EXPECT_EQ(ModMovement::LookAtZ, 50);
    EXPECT_EQ(ModMovement::CameraYaw, 0);
    EXPECT_EQ(ModUndoRedo::UndoLevel, 0);
    EXPECT_FALSE(ModVariables::FileSaved);
    EXPECT_EQ(ModExport::LastExportPath, "");
    EXPECT_TRUE(ModReset::MapExists);
    EXPECT_FALSE(ModTouchUp::IgnoreLocked);
    // Left alone: the document's name and the grid step.
    EXPECT_EQ(ModVariables::FileTitle, "hills.rlm");
    EXPECT_EQ(ModVariables::Grid, 64);
}

// What a reset leaves in the window, for a state set before it.
struct MenuCase {
    const char* what;
    std::function<void()> before;
    std::vector<const char*> checkedItems;
    std::vector<const char*> uncheckedItems;
    std::vector<const char*> enabledItems;
    std::vector<const char*> disabledItems;
};

TEST_F(ModResetTest, MenusAndToolbarOfAFreshTerrain)
{
    MenuModel& m = MenuModel::instance();
    // The cases run in order against one window, so state that a reset does not clear carries over
    // from one case to the next.
    const std::vector<MenuCase> cases = {
        {"Raise/Lower radius 2 (the default)",
         [] { ModRaiseLower::RaiseLowerRadius = 2; },
         {"cmdRadLarge"},
         {"cmdRadSmall", "cmdRadXLarge", "cmdRadYLarge"},
         {"tbSmall"},
         {"tbLarge", "tbXLarge", "tbYLarge", "cmdRadXLarge", "cmdRadYLarge"}},
        {"Raise/Lower radius 1",
         [] { ModRaiseLower::RaiseLowerRadius = 1; },
         {"cmdRadSmall"},
         {"cmdRadLarge"},
         {"tbLarge"},
         {"tbSmall"}},
        {"Grid 32",
         [] { ModVariables::Grid = 32; },
         {"cmdGrid6"},
         {"cmdGrid1", "cmdGrid2", "cmdGrid3", "cmdGrid4", "cmdGrid5", "cmdGrid7", "cmdGrid8"},
         {"tb1", "tb2", "tb4", "tb8", "tb16", "tb64", "tb128", "cmdGridChoice"},
         {"tb32"}},
        {"Highlight Selected unchecked",
         [&m] { m.setChecked("cmdHighlight", false); },
         {},
         {"cmdHighlight"},
         {"cmdHighlight"},
         {"cmdHighlightEffected"}},
        {"Highlight Selected checked",
         [&m] { m.setChecked("cmdHighlight", true); },
         {"cmdHighlight"},
         {},
         {"cmdHighlightEffected"},
         {}},
        {"Show Locked Points checked",
         [&m] { m.setChecked("cmdShowLocked", true); },
         {"cmdShowLocked"},
         {},
         {"cmdPointInfo"},
         {}},
        {"Show Locked Points unchecked",
         [&m] { m.setChecked("cmdShowLocked", false); },
         {},
         {},
         {"cmdShowLocked"},
         {"cmdPointInfo"}},
        {"another tool checked",
         [] { ModTools::SelectTool(ModTools::Tool::Flatten); },
         {"cmdRaiseLower", "tbRaiseLower"},
         {"cmdMountain", "cmdSmooth", "cmdNoise", "cmdFlatten", "cmdTouchUp", "tbFlatten"},
         {"cmdConfiguration", "tbDetails", "cmdRadious"},
         {}},
        {"Undo and Redo in use",
         [] {
             ModUndoRedo::UndoLevel = 2;
             MenuModel::instance().setEnabled("cmdUndo", true);
             MenuModel::instance().setEnabled("tbUndo", true);
             MenuModel::instance().setEnabled("cmdRedo", true);
             MenuModel::instance().setEnabled("tbRedo", true);
         },
         {},
         {},
         {},
         {"cmdUndo", "tbUndo", "cmdRedo", "tbRedo"}},
        {"Ignore Locked Points on",
         [] { ModTools::ToggleIgnoreLocked(); },
         {},
         {"cmdIgnoreLocked"},
         {"cmdIgnoreLocked"},
         {}},
        {"document saved once",
         [&m] { m.setEnabled("cmdSave", true); },
         {},
         {},
         {"tbSave",
          "cmdSaveAs",
          "cmdExportMenu",
          "cmdSolid",
          "cmdSolidWire",
          "cmdWireframe",
          "cmdPoints",
          "cmdFPS",
          "cmdSky",
          "cmdMip",
          "cmdHighlightMenu",
          "cmdInfo",
          "cmdCammera",
          "cmdTextures",
          "tbRaiseLower",
          "tbMountain",
          "tbSmooth",
          "tbNoise",
          "tbFlatten",
          "tbTouchUp",
          "tbGrid",
          "tbRadius",
          "cmdUnlockAll",
          "cmdSmoothingPass",
          "cmdSmoothPassConfig",
          "cmdNoisePass",
          "cmdNoisePassConfig",
          "cmdScalingPass",
          "cmdScalePassConfig",
          "cmdProperties"},
         {"cmdSave"}},
    };
    // The window is built before the first case's step runs, so each step changes a live window.
    window();
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        // The reset runs right after each case's step, and the four lists are then checked against
        // the window's items.
        ModReset::ResetMap();
        for (const char* name : c.checkedItems)
            EXPECT_TRUE(checked(name)) << name;
        for (const char* name : c.uncheckedItems)
            EXPECT_FALSE(checked(name)) << name;
        for (const char* name : c.enabledItems)
            EXPECT_TRUE(enabled(name)) << name;
        for (const char* name : c.disabledItems)
            EXPECT_FALSE(enabled(name)) << name;
    }
}

TEST_F(ModResetTest, TheSelectedBlockLosesItsHighlightBeforeTheMeshesGo)
{
    terrainWithMeshes(3, 3);
    std::vector<std::string> calls;
    // Both hooks log into one list, so the check below sees the order of unhighlighting and
    // releasing.
    ModMovement::UnhighlightBlockHook = [&](int32_t block) { calls.push_back("unhighlight " + std::to_string(block)); };
    ModReset::Engine.ReleaseMesh = [&](qx::Mesh8& mesh) {
        calls.push_back("release " + mesh.GetMeshName());
        // Each mesh is still live when it is handed over for release.
        EXPECT_FALSE(mesh.isNothing());
    };
    ModMovement::SelectedBlock = 3;
    ModReset::ResetMap();
    // The selected block is unhighlighted first; then the meshes are released in block order, 1 to
    // 4.
    EXPECT_EQ(calls, (std::vector<std::string>{"unhighlight 3", "release Block1", "release Block2", "release Block3",
                                               "release Block4"}));
    // The selection is cleared to 0 after the reset.
    EXPECT_EQ(ModMovement::SelectedBlock, 0);
}

TEST_F(ModResetTest, AResetRemovesTheBlockMeshesFromTheEngineTable)
{
    terrainWithMeshes(3, 3);
    // The table slot of each block mesh is noted, so later maps can be checked against it.
    std::vector<int16_t> meshSlots;
    for (int64_t b = 1; b <= 4; ++b)
        meshSlots.push_back(ModVariables::BlockMeshes[b].GetIndex());
    ASSERT_EQ(meshesInUse(), 4u);

    ModReset::ResetMap();

    EXPECT_EQ(meshesInUse(), 0u);
    // The array keeps its length of 4, but every entry is emptied.
    ASSERT_EQ(ModVariables::BlockMeshes.size(), 4u);
    for (int64_t b = 1; b <= 4; ++b)
        EXPECT_TRUE(ModVariables::BlockMeshes[b].isNothing());
    // The freed meshSlots are used again: new and opened maps do not make the table grow.
    for (int round = 0; round < 3; ++round) {
        terrainWithMeshes(3, 3);
        for (int64_t b = 1; b <= 4; ++b)
            EXPECT_EQ(ModVariables::BlockMeshes[b].GetIndex(), meshSlots[b - 1]);
        ModReset::ResetMap();
    }
    EXPECT_EQ(meshesInUse(), 0u);
}

// Only two mesh entries, one of them holding a mesh, stand against the blocks of a 4 by 4 terrain;
// the reset must not throw and must still free that one mesh.
TEST_F(ModResetTest, AMeshArrayShorterThanTheBlockCountIsNoError)
{
    TerrainGrid::Build(4, 4, 64);
    ModVariables::BlockMeshes.redim(2);
    ModVariables::BlockMeshes[1] = qx::createMeshInTable();
    EXPECT_NO_THROW(ModReset::ResetMap());
    EXPECT_EQ(meshesInUse(), 0u);
}

} // namespace
