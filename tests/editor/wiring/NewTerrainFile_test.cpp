// The new-terrain dialog's image browse goes through the main window's file dialog.
#include "WiringFixture.h"

#include "editor/shell/CommonDialog.h"
#include "editor/shell/ModWiring.h"
#include "editor/terrain/frmNew.h"

#include <QFileDialog>

namespace {

// Uses the shared wiring setup unchanged.
class NewTerrainFileTest : public wiringtest::WiringTest {};

TEST_F(NewTerrainFileTest, QtFiltersBecomeTheFileDialogsForm)
{
    // Each Qt "Name (*.a *.b)" entry becomes the dialog form "Name|*.a;*.b", with entries joined
    // by "|"; a bare name gets "*", and an empty filter stays empty.
    EXPECT_EQ(ModWiring::DialogFilter("Supported Images (*.bmp *.gif *.jpg *.jpeg);;Bitmap Files (*.bmp)"),
              "Supported Images (*.bmp *.gif *.jpg *.jpeg)|*.bmp;*.gif;*.jpg;*.jpeg|Bitmap Files (*.bmp)|*.bmp");
    EXPECT_EQ(ModWiring::DialogFilter("All"), "All|*");
    EXPECT_EQ(ModWiring::DialogFilter(""), "");
    // And back: the wrapper shows the same Qt filter.
    const std::string qt = "Supported Images (*.bmp *.gif);;JPEG (*.jpg *.jpeg)";
    // QtFilter turns the dialog form back into the original Qt string.
    EXPECT_EQ(CommonDialog::QtFilter(ModWiring::DialogFilter(qt)), qt);
}

TEST_F(NewTerrainFileTest, TheImageBrowseUsesTheWindowsFileDialog)
{
    window();
    // The window installs the new-terrain dialog's file chooser when it is built.
    ASSERT_TRUE(static_cast<bool>(frmNew::ChooseFile));
    std::string filter;
    // Exec is replaced so the test sees the title and filters the window's file dialog got, and
    // answers with a chosen file.
    CommonDialog::Exec = [&](QFileDialog& dialog) {
        dialogTitles.push_back(dialog.windowTitle().toStdString());
        filter = dialog.nameFilters().join(";;").toStdString();
        dialog.selectFile(QString::fromStdString(folder() + "/hills.bmp"));
        return int(QDialog::Accepted);
    };
    const std::string chosen = frmNew::ChooseFile(nullptr, "Open Height Map.", "Bitmap Files (*.bmp)", folder());
    EXPECT_EQ(chosen, folder() + "/hills.bmp");
    ASSERT_EQ(dialogTitles.size(), 1u);
    EXPECT_EQ(dialogTitles[0], "Open Height Map.");
    EXPECT_EQ(filter, "Bitmap Files (*.bmp)");

    // A cancel chooses nothing and raises nothing.
    chooseFile("");
    EXPECT_EQ(frmNew::ChooseFile(nullptr, "Open Height Map.", "Bitmap Files (*.bmp)", folder()), "");
}

} // namespace
