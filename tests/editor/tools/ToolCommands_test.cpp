// The Tool menu and Grid commands on the menu model: tool switches, radius marks, grid marks, locks.
#include "ToolFixture.h"

#include <ostream>

#include "editor/tools/ModTools.h"

#include <map>

namespace {

using ModTools::Tool;

// These tests work on the MenuModel singleton. The fixture's SetUp clears it, and this SetUp
// builds the items and then applies the reset state; the tests below rely on that order.
class ToolCommands : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        ModTools::InitMenus();
        ModTools::ResetMenus();
    }
    static MenuModel& M() { return MenuModel::instance(); }
    // Checked and Enabled turn a list of item names into a string of '1' and '0' in the same
    // order, so a whole row of states compares in one expectation.
    static std::string Checked(std::initializer_list<const char*> names)
    {
        std::string out;
        for (const char* n : names) out += M().checked(n) ? '1' : '0';
        return out;
    }
    static std::string Enabled(std::initializer_list<const char*> names)
    {
        std::string out;
        for (const char* n : names) out += M().enabled(n) ? '1' : '0';
        return out;
    }
    // Small, Large, X, Y: item checks, then drop-down items enabled.
    static std::string RadiusMarks()
    {
        // For example, "0100/1000" reads as Large checked and only the Small drop-down item
        // enabled. Across these tables, the drop-down item of the checked radius is the one left
        // disabled.
        return Checked({"cmdRadSmall", "cmdRadLarge", "cmdRadXLarge", "cmdRadYLarge"}) + "/" +
               Enabled({"tbSmall", "tbLarge", "tbXLarge", "tbYLarge"});
    }
};

TEST_F(ToolCommands, BeforeAnyMapEverythingIsDisabled)
{
    MenuModel::instance().reset();
    // Only InitMenus runs after the reset, not ResetMenus; this is the state before a map exists,
    // with all nine commands disabled.
    ModTools::InitMenus();
    EXPECT_EQ(Enabled({"cmdRadious", "cmdConfiguration", "cmdRaiseLower", "cmdTouchUp", "cmdUnlockAll",
                       "cmdIgnoreLocked", "cmdGridChoice", "cmdSmoothingPass", "cmdScalePassConfig"}),
              "000000000");
    // The defaults hold even so: Raise / Lower is active, the Large radius is checked, and grid
    // item 5 is checked with the caption 16.
    EXPECT_EQ(ModTools::ActiveTool(), Tool::RaiseLower);
    EXPECT_TRUE(M().checked("cmdRadLarge"));
    EXPECT_TRUE(M().checked("cmdGrid5"));
    EXPECT_EQ(M().state("cmdGrid5").caption, "16");
    EXPECT_EQ(M().state("cmdRadXLarge").caption, "&X Axes large");
    EXPECT_EQ(M().state("cmdRaiseLower").caption, "&Raise / Lower");
}

struct SwitchCase {
    Tool tool;
    const char* radiusEnabled;  // cmdRadious, tbRadius
    const char* axesEnabled;    // cmdRadXLarge, cmdRadYLarge, tbXLarge, tbYLarge
    const char* configEnabled;  // cmdConfiguration, tbDetails
    const char* radiusMarks;    // after RaiseLower's Large
};

std::ostream& operator<<(std::ostream& out, const SwitchCase& c)
{
    out << "tool=" << static_cast<int>(c.tool) << " radiusEnabled=" << c.radiusEnabled
        << " axesEnabled=" << c.axesEnabled << " configEnabled=" << c.configEnabled
        << " radiusMarks=" << c.radiusMarks;
    return out;
}

class ToolSwitch : public ToolCommands, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(ToolSwitch, MenuStates)
{
    const SwitchCase& c = GetParam();
    ModTools::SelectTool(c.tool);
    EXPECT_EQ(ModTools::ActiveTool(), c.tool);
    int checked = 0;
    // Of the six tools' menu items exactly one must be checked, and each toolbar button must be
    // checked just when it belongs to the chosen tool; on failure the button's name is printed.
    for (Tool t : {Tool::RaiseLower, Tool::Mountain, Tool::Smooth, Tool::Noise, Tool::Flatten, Tool::TouchUp}) {
        checked += M().checked(ModTools::MenuItem(t)) ? 1 : 0;
        EXPECT_EQ(M().checked(ModTools::ToolbarButton(t)), t == c.tool) << ModTools::ToolbarButton(t);
    }
    EXPECT_EQ(checked, 1);
    // Mountain and Touch Up disable the radius command, Flatten and Touch Up disable the
    // configuration, and only Flatten enables the four axis items.
    EXPECT_EQ(Enabled({"cmdRadious", "tbRadius"}), c.radiusEnabled);
    EXPECT_EQ(Enabled({"cmdRadXLarge", "cmdRadYLarge", "tbXLarge", "tbYLarge"}), c.axesEnabled);
    EXPECT_EQ(Enabled({"cmdConfiguration", "tbDetails"}), c.configEnabled);
    EXPECT_EQ(RadiusMarks(), c.radiusMarks);
}

// Every radius variable at its default 2; Mountain and Touch Up leave the marks and axis items as they were.
INSTANTIATE_TEST_SUITE_P(Table, ToolSwitch,
                         ::testing::Values(SwitchCase{Tool::RaiseLower, "11", "0000", "11", "0100/1000"},
                                           SwitchCase{Tool::Mountain, "00", "0000", "11", "0100/1000"},
                                           SwitchCase{Tool::Smooth, "11", "0000", "11", "0100/1000"},
                                           SwitchCase{Tool::Noise, "11", "0000", "11", "0100/1000"},
                                           SwitchCase{Tool::Flatten, "11", "1111", "00", "0100/1011"},
                                           SwitchCase{Tool::TouchUp, "00", "0000", "00", "0100/1000"}));

TEST_F(ToolCommands, EachToolShowsItsOwnRadius)
{
    // RadSmall applies to the active tool, here the default Raise / Lower, and sets its radius to
    // 1; RadYLarge under Flatten then sets Flatten's to 4.
    ModTools::RadSmall(); // Raise/Lower
    ModTools::SelectTool(Tool::Flatten);
    ModTools::RadYLarge();
    EXPECT_EQ(ModRaiseLower::RaiseLowerRadius, 1);
    EXPECT_EQ(ModFlatten::FlattenRadius, 4);
    ModTools::SelectTool(Tool::RaiseLower);
    // Switching tools rewrites the marks from that tool's own radius variable, so Raise / Lower's
    // 1 shows Small and Flatten's 4 shows Y Large.
    EXPECT_EQ(RadiusMarks(), "1000/0100");
    ModTools::SelectTool(Tool::Flatten);
    EXPECT_EQ(RadiusMarks(), "0001/1110");
    ModTools::SelectTool(Tool::RaiseLower);
    EXPECT_EQ(RadiusMarks(), "1000/0100");
    // Neither Smooth nor Noise was active, so both keep the default 2.
    EXPECT_EQ(ModSmooth::SmoothRadius, 2);
    EXPECT_EQ(ModNoise::NoiseRadius, 2);
}

TEST_F(ToolCommands, AxisRadiusFromTheFileShowsLargeAndStays)
{
    ModSmooth::SmoothRadius = 3;
    // Under Smooth the axis items are disabled, so a SmoothRadius of 3 is shown as Large, while
    // the stored value stays 3.
    ModTools::SelectTool(Tool::Smooth);
    EXPECT_EQ(RadiusMarks(), "0100/1000");
    EXPECT_EQ(ModSmooth::SmoothRadius, 3);
}

TEST_F(ToolCommands, MountainKeepsMarksUntilAnotherToolRewritesThem)
{
    ModTools::SelectTool(Tool::Flatten);
    ModTools::RadXLarge();
    // Mountain disables the radius commands but leaves Flatten's earlier X Large marks in place.
    ModTools::SelectTool(Tool::Mountain);
    EXPECT_EQ(Enabled({"cmdRadious", "tbRadius"}), "00");
    EXPECT_EQ(RadiusMarks(), "0010/1101");
    // Raise / Lower then writes its own default Large over them.
    ModTools::SelectTool(Tool::RaiseLower);
    EXPECT_EQ(RadiusMarks(), "0100/1000");
}

TEST_F(ToolCommands, SmallOrLargeUnderFlattenSetsFlattenOnly)
{
    ModTools::SelectTool(Tool::Flatten);
    ModTools::RadXLarge();
    // X Large and then Small change only Flatten's radius; Raise / Lower keeps its 2.
    ModTools::RadSmall();
    EXPECT_EQ(ModFlatten::FlattenRadius, 1);
    EXPECT_EQ(ModRaiseLower::RaiseLowerRadius, 2);
    EXPECT_EQ(RadiusMarks(), "1000/0111");
    ModTools::SelectTool(Tool::RaiseLower);
    // Back under Raise / Lower, Small changes only that tool, and Flatten keeps the 1 set earlier.
    ModTools::RadSmall();
    EXPECT_EQ(ModRaiseLower::RaiseLowerRadius, 1);
    EXPECT_EQ(ModFlatten::FlattenRadius, 1);
    EXPECT_EQ(RadiusMarks(), "1000/0100");
}

TEST_F(ToolCommands, RadiusButtonToggles)
{
    // The button flips the active tool between Small (1) and Large (2), starting from the default
    // Large.
    ModTools::RadiusButton();
    EXPECT_EQ(ModRaiseLower::RaiseLowerRadius, 1);
    ModTools::RadiusButton();
    EXPECT_EQ(ModRaiseLower::RaiseLowerRadius, 2);
    ModTools::SelectTool(Tool::Flatten);
    ModTools::RadYLarge();
    ModTools::RadiusButton(); // Large not checked: Large
    EXPECT_EQ(ModFlatten::FlattenRadius, 2);
}

TEST_F(ToolCommands, GridCommandMarksAndValue)
{
    // ChooseGrid takes item numbers 1 to 8, whose grids double from 1 to 128, so 6 gives 32.
    ModTools::ChooseGrid(6);
    EXPECT_EQ(ModVariables::Grid, 32);
    EXPECT_EQ(Checked({"cmdGrid1", "cmdGrid2", "cmdGrid3", "cmdGrid4", "cmdGrid5", "cmdGrid6",
                       "cmdGrid7", "cmdGrid8"}),
              "00000100");
    // The tb buttons are listed by value from 1 to 128; the one for the checked grid, tb32, is the
    // one disabled.
    EXPECT_EQ(Enabled({"tb1", "tb2", "tb4", "tb8", "tb16", "tb32", "tb64", "tb128"}), "11111011");
    ModTools::ChooseGrid(6); // the checked item again: nothing changes
    EXPECT_EQ(ModVariables::Grid, 32);
    // There is no item 9, so the grid stays 32.
    ModTools::ChooseGrid(9);
    EXPECT_EQ(ModVariables::Grid, 32);
}

TEST_F(ToolCommands, GridButtonStepsRound)
{
    std::vector<int16_t> seen;
    ModTools::ChooseGrid(7); // 64
    for (int i = 0; i < 3; ++i) {
        // Each press moves to the next grid value and wraps from 128 to 1, checking the matching
        // item. After three presses from 64 the grid is 2 and cmdGrid2 is checked.
        ModTools::GridButton();
        seen.push_back(ModVariables::Grid);
    }
    EXPECT_EQ(seen, (std::vector<int16_t>{128, 1, 2}));
    EXPECT_TRUE(M().checked("cmdGrid2"));
    ModVariables::Grid = 12; // not a step: nothing
    ModTools::GridButton();
    EXPECT_EQ(ModVariables::Grid, 12);
}

TEST_F(ToolCommands, ResetShowsGridFromTheSetting)
{
    ModVariables::Grid = 32;
    ModTools::SelectTool(Tool::TouchUp);
    ModTools::ToggleIgnoreLocked();
    // The grid was set without the menu, and a tool switch and a lock toggle were made. ResetMenus
    // must check the item for 32 while putting the tool and IgnoreLocked back to their defaults.
    ModTools::ResetMenus();
    EXPECT_TRUE(M().checked("cmdGrid6"));
    EXPECT_FALSE(M().enabled("tb32"));
    EXPECT_FALSE(M().checked("cmdGrid5"));
    EXPECT_EQ(ModTools::ActiveTool(), Tool::RaiseLower);
    EXPECT_TRUE(M().checked("tbRaiseLower"));
    EXPECT_FALSE(M().checked("cmdIgnoreLocked"));
    EXPECT_FALSE(ModTouchUp::IgnoreLocked);
}

TEST_F(ToolCommands, IgnoreLockedToggles)
{
    ModTools::ToggleIgnoreLocked();
    EXPECT_TRUE(ModTouchUp::IgnoreLocked);
    EXPECT_TRUE(M().checked("cmdIgnoreLocked"));
    ModTools::ToggleIgnoreLocked();
    EXPECT_FALSE(ModTouchUp::IgnoreLocked);
    EXPECT_FALSE(M().checked("cmdIgnoreLocked"));
}

TEST_F(ToolCommands, UnlockAllClearsEveryLockAndMarksTheDocument)
{
    // Every third point is locked, and a snapshot is taken so that the undo below has a level to
    // apply.
    for (int i = 1; i <= ModVariables::PointTotal(); i += 3) Point(static_cast<float>(i)).Locked = true;
    ModVariables::FileSaved = true;
    ModUndoRedo::SaveUndo();
    ModTools::UnlockAll();
    for (int i = 1; i <= ModVariables::PointTotal(); ++i) EXPECT_FALSE(Point(static_cast<float>(i)).Locked);
    EXPECT_FALSE(ModVariables::FileSaved);
    // Unlocking changes no height, so it sends no mesh update.
    EXPECT_EQ(meshUpdates, 0);
    // Undo restores heights only, so the locks that UnlockAll cleared stay cleared.
    ModUndoRedo::Undo();
    for (int i = 1; i <= ModVariables::PointTotal(); ++i) EXPECT_FALSE(Point(static_cast<float>(i)).Locked);
}

TEST_F(ToolCommands, UnlockAllWithNothingLockedChangesNothing)
{
    ModVariables::FileSaved = true;
    ModTools::UnlockAll();
    // With no lock to clear, the document keeps its saved mark.
    EXPECT_TRUE(ModVariables::FileSaved);
}

TEST_F(ToolCommands, MainLoopRunsTheCheckedToolsStepOnlyWithASelection)
{
    ModTools::SelectTool(Tool::Flatten);
    ModFlatten::FlattenRadius = 1;
    input->editButton = true;
    SetCorners(13, {10, 20, 30, 50});
    // The button is down and the corners are uneven, but with no block selected the step does
    // nothing.
    ModTools::RunActiveToolStep(); // nothing selected
    EXPECT_EQ(meshUpdates, 0);
    Select(13);
    ModTools::RunActiveToolStep();
    // The four corners average 27.5, and all of them end at 32.
    EXPECT_EQ(CornerHeights(13), std::vector<float>(4, 32));
    EXPECT_EQ(meshUpdates, 1);
}

TEST_F(ToolCommands, EffectiveRadiusPerTool)
{
    ModFlatten::FlattenRadius = 4;
    ModNoise::NoiseRadius = 1;
    // EffectiveRadius reads the tool's own radius variable; Mountain and Touch Up, whose radius
    // command is disabled, report 0.
    EXPECT_EQ(ModTools::EffectiveRadius(Tool::Flatten), 4);
    EXPECT_EQ(ModTools::EffectiveRadius(Tool::Noise), 1);
    EXPECT_EQ(ModTools::EffectiveRadius(Tool::Mountain), 0);
    EXPECT_EQ(ModTools::EffectiveRadius(Tool::TouchUp), 0);
}

} // namespace
