// The main window's menu items and toolbar buttons reach their modules: tools, grid, radius, passes,
// undo, the document commands, the exports, the dialogs and Close.
#include "WiringFixture.h"

#include "editor/export/ModExport.h"
#include "editor/export/frmExportOptions.h"
#include "editor/export/frmProperties.h"
#include "editor/shell/MenuModel.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/terrain/ModReset.h"
#include "editor/terrain/ModUndoRedo.h"
#include "editor/terrain/ModVariables.h"
#include "editor/shell/frmAbout.h"
#include "editor/shell/frmCammera.h"
#include "editor/shell/frmEdTextures.h"
#include "editor/terrain/frmNew.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModTouchUp.h"
#include "editor/tools/frmRaiseLowerConfig.h"
#include "editor/tools/frmSmoothConfig.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>

#include <filesystem>

namespace {

using wiringtest::pump;
using wiringtest::slurp;

class MenuCommandsTest : public wiringtest::WiringTest {
protected:
    // Both helpers go through window(), which builds the main window on first use, and look the
    // item up by its object name; the same names cover menu items (cmd…) and toolbar buttons
    // (tb…).
    bool checked(const char* name) { return window().action(name)->isChecked(); }
    bool enabled(const char* name) { return window().action(name)->isEnabled(); }

    // Heights 0, 10, 20, ... point by point.
    static void slopeHeights()
    {
        // Points are numbered from 1 to PointTotal inclusive, so point 1 gets 0, point 2 gets 10
        // and so on; on a 4 by 4 terrain the 16 points run from 0 to 150, which no pass leaves
        // unchanged.
        for (int64_t i = 1; i <= ModVariables::PointTotal(); ++i)
            ModVariables::Points[i].Y = static_cast<float>(10 * (i - 1));
    }
    // Copies the heights in the same 1-based order as slopeHeights, so two readings compare point
    // by point with ==.
    static std::vector<float> heights()
    {
        std::vector<float> h;
        for (int64_t i = 1; i <= ModVariables::PointTotal(); ++i)
            h.push_back(ModVariables::Points[i].Y);
        return h;
    }

    // The one shown dialog of a class among the window's children.
    template <typename T> T* shownDialog()
    {
        // Earlier dialogs of the same class can linger as hidden children, so only a visible one
        // counts; with none visible the result is null.
        for (T* dialog : window().findChildren<T*>()) {
            if (dialog->isVisible()) return dialog;
        }
        return nullptr;
    }
};

// No newTerrain here: the tool items stay disabled, and clicking Smooth leaves Raise/Lower as the
// checked tool in the menu model.
TEST_F(MenuCommandsTest, BeforeAnyMapTheToolAndMapItemsDoNothing)
{
    window();
    EXPECT_FALSE(enabled("cmdSmoothingPass"));
    EXPECT_FALSE(enabled("tbSmooth"));
    // click runs the item through the window and then pumps events for 10 ms, so queued signals
    // have landed before the checks.
    click("cmdSmooth");
    EXPECT_TRUE(MenuModel::instance().checked("cmdRaiseLower"));
    EXPECT_FALSE(checked("cmdSmooth"));
}

TEST_F(MenuCommandsTest, ToolSmoothChecksTheItemAndPressesItsButton)
{
    window();
    newTerrain(4, 4, 64);
    click("cmdSmooth");
    EXPECT_TRUE(checked("cmdSmooth"));
    EXPECT_TRUE(checked("tbSmooth"));
    EXPECT_FALSE(checked("cmdRaiseLower"));
    EXPECT_FALSE(checked("tbRaiseLower"));

    // The toolbar button selects as the menu does.
    click("tbFlatten");
    EXPECT_TRUE(checked("cmdFlatten"));
    EXPECT_TRUE(checked("tbFlatten"));
    EXPECT_FALSE(checked("tbSmooth"));
    EXPECT_TRUE(enabled("cmdRadXLarge"));
    click("cmdRadXLarge");
    EXPECT_TRUE(checked("cmdRadXLarge"));
    // The toolbar button for the radius now in use is disabled; the grid buttons follow the same
    // rule with tb32 below.
    EXPECT_FALSE(enabled("tbXLarge"));

    click("tbTouchUp");
    EXPECT_TRUE(checked("cmdTouchUp"));
    // Touch Up has no settings dialog, so both the menu item and the details button are greyed
    // out.
    EXPECT_FALSE(enabled("cmdConfiguration"));
    EXPECT_FALSE(enabled("tbDetails"));
}

TEST_F(MenuCommandsTest, GridItemsButtonAndDropDownSetTheGrid)
{
    window();
    newTerrain(4, 4, 64);
    // The sixth grid item stands for a step of 32 and shows that number as its text.
    click("cmdGrid6");
    EXPECT_EQ(ModVariables::Grid, 32);
    EXPECT_TRUE(checked("cmdGrid6"));
    EXPECT_EQ(window().action("cmdGrid6")->text(), "32");
    EXPECT_FALSE(enabled("tb32"));
    EXPECT_TRUE(enabled("tb16"));
    EXPECT_FALSE(checked("cmdGrid5"));

    click("tb128");
    EXPECT_EQ(ModVariables::Grid, 128);
    EXPECT_TRUE(checked("cmdGrid8"));
    // tbGrid takes the grid from 128 to 1 here, checking the first grid item and disabling its own
    // button.
    click("tbGrid");
    EXPECT_EQ(ModVariables::Grid, 1);
    EXPECT_TRUE(checked("cmdGrid1"));
    EXPECT_FALSE(enabled("tb1"));
}

TEST_F(MenuCommandsTest, RadiusItemsAndButtonSetTheActiveToolsRadius)
{
    window();
    newTerrain(4, 4, 64);
    // Raise/Lower is the active tool by default, so the radius items write its radius: Small is 1
    // and tbRadius gives Large, 2.
    click("cmdRadSmall");
    EXPECT_EQ(ModRaiseLower::RaiseLowerRadius, 1);
    EXPECT_TRUE(checked("cmdRadSmall"));
    click("tbRadius");
    EXPECT_EQ(ModRaiseLower::RaiseLowerRadius, 2);
    EXPECT_TRUE(checked("cmdRadLarge"));
    click("tbSmall");
    EXPECT_EQ(ModRaiseLower::RaiseLowerRadius, 1);
}

TEST_F(MenuCommandsTest, UndoAfterAPassRestoresTheHeightsAndRedoTakesItBack)
{
    window();
    newTerrain(4, 4, 64);
    slopeHeights();
    const std::vector<float> before = heights();
    // A fresh terrain has no undo level yet, so Undo starts disabled.
    EXPECT_FALSE(enabled("cmdUndo"));

    // The scaling pass must change the slope heights; the ASSERT stops the test if it doesn't,
    // since the undo checks would then prove nothing.
    click("cmdScalingPass");
    const std::vector<float> scaled = heights();
    ASSERT_NE(scaled, before);
    EXPECT_TRUE(enabled("cmdUndo"));
    EXPECT_TRUE(enabled("tbUndo"));

    // One undo goes back to level zero, so tbUndo is disabled again while Redo becomes available.
    click("cmdUndo");
    EXPECT_EQ(heights(), before);
    EXPECT_FALSE(enabled("tbUndo"));
    EXPECT_TRUE(enabled("cmdRedo"));

    click("tbRedo");
    EXPECT_EQ(heights(), scaled);
    click("tbUndo");
    EXPECT_EQ(heights(), before);
}

TEST_F(MenuCommandsTest, PassesChangeTheTerrainAndMarkTheDocument)
{
    window();
    newTerrain(5, 5, 64);
    slopeHeights();
    for (const char* pass : {"cmdSmoothingPass", "cmdNoisePass"}) {
        SCOPED_TRACE(pass);
        // FileSaved is forced true before each pass so the check sees the pass itself clear it.
        ModVariables::FileSaved = true;
        const int16_t level = ModUndoRedo::UndoLevel;
        click(pass);
        EXPECT_FALSE(ModVariables::FileSaved);
        // The undo level climbs by one per pass but stops at 3: from 0 it becomes 1, from 2 it
        // becomes 3, and from 3 it stays 3.
        EXPECT_EQ(ModUndoRedo::UndoLevel, std::min(3, level + 1));
    }
}

TEST_F(MenuCommandsTest, SaveAsWritesTheDocumentAndTheRecentMenuShowsIt)
{
    window();
    newTerrain(4, 4, 64);
    slopeHeights();
    const std::string path = folder() + "/valley.rlm";
    // The next file dialog accepts this path; each dialog's title is also pushed onto
    // dialogTitles.
    chooseFile(path);
    click("cmdSaveAs");

    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    ASSERT_FALSE(dialogTitles.empty());
    EXPECT_EQ(dialogTitles.back(), "Save Ridgeloft Map File.");
    EXPECT_TRUE(ModVariables::FileSaved);
    EXPECT_EQ(ModVariables::FilePath, path);
    // The title is the file name followed by " - Ridgeloft".
    EXPECT_EQ(window().windowTitle().toStdString(), "valley.rlm - Ridgeloft");
    EXPECT_TRUE(enabled("cmdSave"));

    // The recent list holds only this file: the first entry shows it, the second stays hidden, and
    // the separator above the list is shown.
    QAction* first = window().action("cmdRM1");
    EXPECT_TRUE(first->isVisible());
    EXPECT_NE(first->text().toStdString().find("valley.rlm"), std::string::npos);
    EXPECT_FALSE(window().action("cmdRM2")->isVisible());
    EXPECT_TRUE(window().action("cmdRmbSpace")->isVisible());
}

TEST_F(MenuCommandsTest, SaveAsWithoutTheExtensionWritesNothing)
{
    window();
    newTerrain(3, 3, 64);
    chooseFile(folder() + "/valley");
    // The save button with an untitled document goes through Save As; a name without the .rlm
    // extension writes no file and raises no message box.
    click("tbSave");
    EXPECT_FALSE(std::filesystem::exists(folder() + "/valley"));
    EXPECT_FALSE(ModVariables::FileSaved);
    EXPECT_TRUE(shown.empty());
}

TEST_F(MenuCommandsTest, OpenAndTheRecentEntryLoadTheDocumentAfterAReset)
{
    window();
    newTerrain(4, 4, 64);
    slopeHeights();
    const std::vector<float> saved = heights();
    const std::string path = folder() + "/ridge.rlm";
    chooseFile(path);
    click("cmdSaveAs");
    ASSERT_TRUE(ModVariables::FileSaved);

    for (const char* command : {"cmdOpen", "cmdRM1"}) {
        SCOPED_TRACE(command);
        // Each round stops the loop and resets defaults, then makes an unsaved change with a
        // scaling pass, so the load has something to discard.
        ModMainLoop::Halt();
        ModMainLoop::ResetDefaults();
        click("cmdScalingPass");
        ASSERT_NE(heights(), saved);
        // Answer No to the save prompt: the changes go.
        answers = {ModMessage::No};
        click(command);
        // After the load the document matches the saved heights, is marked saved, has no undo
        // history, and the main loop runs again.
        EXPECT_EQ(heights(), saved);
        EXPECT_TRUE(ModVariables::FileSaved);
        EXPECT_EQ(ModUndoRedo::UndoLevel, 0);
        EXPECT_FALSE(enabled("cmdUndo"));
        EXPECT_FALSE(enabled("tbRedo"));
        // The undo buffer is sized again for the loaded map's 16 points.
        EXPECT_EQ(ModUndoRedo::UndoHeights1.size(), 16u);
        EXPECT_TRUE(ModMainLoop::LoopRunning);
    }
    // Loading resets the map first, and that leaves its line in the test's own log file.
    const std::string log = slurp(logPath());
    EXPECT_NE(log.find("RL RESET : RL Reset"), std::string::npos);
}

TEST_F(MenuCommandsTest, ExportToBmpWritesTheHeightImage)
{
    window();
    newTerrain(4, 3, 64);
    const std::string path = folder() + "/heights.bmp";
    chooseFile(path);
    click("cmdExportBMP");
    const std::string bytes = slurp(path);
    // A BMP starts with the two bytes "BM", and 54 bytes covers its file header plus the info
    // header.
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // The busy cursor set during the export must be taken down again, leaving no override.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MenuCommandsTest, ExportToMapWritesTheBrushesAndExportAgainReusesThePath)
{
    window();
    newTerrain(3, 3, 64);
    const std::string path = folder() + "/level.map";
    chooseFile(path);
    click("cmdExport");
    const std::string text = slurp(path);
    EXPECT_NE(text.find("{"), std::string::npos);
    EXPECT_EQ(ModExport::LastExportPath, path);
    // After the export the progress bar is hidden again and the coordinate box shows its idle
    // text.
    EXPECT_FALSE(window().progBar->isVisible());
    EXPECT_EQ(window().txtCoord->text().toStdString(), "No Selection.");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The file is deleted and the dialog count noted, so the second export must write again to the
    // remembered path without asking.
    std::filesystem::remove(path);
    const size_t dialogs = dialogTitles.size();
    click("cmdExportAgain");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(dialogTitles.size(), dialogs);
}

TEST_F(MenuCommandsTest, DialogCommandsOpenTheirDialogsAndStopTheLoop)
{
    window();
    newTerrain(3, 3, 64);
    // The loop is forced on so the check can see opening the dialog turn it off.
    ModMainLoop::LoopRunning = true;
    click("cmdExportOptions");
    FloatingDialog* options = shownDialog<frmExportOptions>();
    ASSERT_NE(options, nullptr);
    EXPECT_FALSE(ModMainLoop::LoopRunning);
    // Each dialog is cancelled and events pumped so it is hidden before the next shownDialog
    // lookup.
    options->cancelClicked();
    pump(10);

    click("cmdProperties");
    FloatingDialog* properties = shownDialog<frmProperties>();
    ASSERT_NE(properties, nullptr);
    properties->cancelClicked();
    pump(10);

    click("tbDetails");
    FloatingDialog* tool = shownDialog<frmRaiseLowerConfig>();
    ASSERT_NE(tool, nullptr);
    tool->cancelClicked();
    pump(10);

    click("cmdSmoothPassConfig");
    FloatingDialog* pass = shownDialog<frmSmoothConfig>();
    ASSERT_NE(pass, nullptr);
    pass->cancelClicked();
    pump(10);
}

TEST_F(MenuCommandsTest, NewAsksToSaveThenShowsTheNewTerrainDialog)
{
    window();
    newTerrain(3, 3, 64);
    // Cancel at the save prompt stops the command, so no new-terrain dialog appears; the prompt
    // names the title newTerrain gave the document.
    answers = {ModMessage::Cancel};
    click("cmdNew");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Save changes to newmap.rlm");
    EXPECT_EQ(shown[0].title, "Save File?");
    EXPECT_EQ(shownDialog<frmNew>(), nullptr);

    // No discards the changes and goes on to the new-terrain dialog.
    answers = {ModMessage::No};
    click("tbNew");
    frmNew* dialog = shownDialog<frmNew>();
    ASSERT_NE(dialog, nullptr);
    dialog->cancelClicked();
    pump(10);
}

TEST_F(MenuCommandsTest, LocksCommandsReachTheTouchUpSettingsAndThePoints)
{
    window();
    newTerrain(3, 3, 64);
    // One point is locked by hand so Unlock All has something to clear.
    ModVariables::Points[2].Locked = true;
    click("cmdIgnoreLocked");
    EXPECT_TRUE(ModTouchUp::IgnoreLocked);
    EXPECT_TRUE(checked("cmdIgnoreLocked"));
    // The item toggles: a second click turns the setting off again.
    click("cmdIgnoreLocked");
    EXPECT_FALSE(ModTouchUp::IgnoreLocked);
    click("cmdUnlockAll");
    EXPECT_FALSE(ModVariables::Points[2].Locked);
}

TEST_F(MenuCommandsTest, CloseAsksThroughTheDocumentPrompt)
{
    window();
    newTerrain(3, 3, 64);
    // Yes, then a cancelled Save As: the program goes on.
    answers = {ModMessage::Yes};
    click("cmdQuit");
    // ended counts calls to the window's end hook; a Save As cancelled by the default file answer
    // keeps it at 0.
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Save changes to newmap.rlm");
    EXPECT_EQ(dialogTitles.back(), "Save Ridgeloft Map File.");

    // Yes and a chosen name: saved, then the end.
    const std::string path = folder() + "/last.rlm";
    chooseFile(path);
    answers = {ModMessage::Yes};
    click("cmdQuit");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ended, 1);
}

} // namespace

namespace {

// A second fixture with no map: only the dialog lookup is needed, so it carries its own copy of
// shownDialog.
class ViewHelpCommandsTest : public wiringtest::WiringTest {
protected:
    template <typename T> T* shownDialog()
    {
        for (T* dialog : window().findChildren<T*>()) {
            if (dialog->isVisible()) return dialog;
        }
        return nullptr;
    }
};

TEST_F(ViewHelpCommandsTest, CameraTexturesAndAboutItemsOpenTheirDialogs)
{
    // About works before any map exists.
    click("cmdAbout");
    EXPECT_NE(shownDialog<frmAbout>(), nullptr);
    MenuModel::instance().setEnabled("cmdCammera", true); // enabled by the first map
    click("cmdCammera");
    EXPECT_NE(shownDialog<frmCammera>(), nullptr);
    // Like the camera item, the textures item is enabled by hand since no map is made here.
    MenuModel::instance().setEnabled("cmdTextures", true);
    click("cmdTextures");
    EXPECT_NE(shownDialog<frmEdTextures>(), nullptr);
}

} // namespace
