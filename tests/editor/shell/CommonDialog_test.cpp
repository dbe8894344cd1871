// The main window's file dialog: what it shows, what it gives back, a cancel as error 32755, and the
// question before an existing file is replaced.
#include "ShellTestSupport.h"

#include "editor/shell/CommonDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <fstream>

namespace {

using shelltest::pump;

// Fixture for the file dialog tests; its only addition is the TearDown below, which clears the
// shared Exec hook.
class CommonDialogTest : public shelltest::ShellTest {
protected:
    void TearDown() override
    {
        // Exec is a static shared by every CommonDialog. A stub left here would answer the next
        // test's dialogs, and its captured `this` or locals would be gone by then.
        CommonDialog::Exec = nullptr;
        ShellTest::TearDown();
    }
};

TEST_F(CommonDialogTest, FiltersInTheCommonFormBecomeQtFilters)
{
    EXPECT_EQ(CommonDialog::QtFilter("Ridgeloft Map Files (*.rlm)|*.rlm"), "Ridgeloft Map Files (*.rlm)");
    EXPECT_EQ(CommonDialog::QtFilter("Bitmap|*.bmp|Maps|*.map;*.txt"), "Bitmap (*.bmp);;Maps (*.map *.txt)");
    EXPECT_EQ(CommonDialog::QtFilter(""), "");
}

TEST_F(CommonDialogTest, TheSaveDialogShowsTitleFilterNameAndFolderAndAsksBeforeReplacing)
{
    CommonDialog cd;
    cd.DialogTitle = "Save Ridgeloft Map File.";
    cd.Filter = "Ridgeloft Map Files (*.rlm)|*.rlm";
    cd.InitDir = folder();
    cd.FileName = "hills.rlm";
    QFileDialog dialog;
    // configure only fills a QFileDialog the caller owns and never shows it, so its settings can
    // be inspected. The second argument picks save (true) or open (false).
    cd.configure(dialog, true);
    EXPECT_EQ(dialog.windowTitle(), "Save Ridgeloft Map File.");
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    // With DontConfirmOverwrite left off, the dialog itself asks before an existing file is
    // replaced.
    EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog.nameFilters(), QStringList("Ridgeloft Map Files (*.rlm)"));
    // Both paths are made canonical, so links or different spellings of the same folder still
    // compare equal.
    EXPECT_EQ(QDir(dialog.directory()).canonicalPath(), QDir(QString::fromStdString(folder())).canonicalPath());
    // No extension is added to a typed name.
    EXPECT_TRUE(dialog.defaultSuffix().isEmpty());

    QFileDialog open;
    cd.configure(open, false);
    EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
}

TEST_F(CommonDialogTest, AChosenFileGivesItsPathAndName)
{
    // The stub stands in for the modal run. It selects a file and reports Accepted without showing
    // anything, so ShowSave reads the selection as a user's choice.
    CommonDialog::Exec = [this](QFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(folder() + "/valley.rlm"));
        return int(QDialog::Accepted);
    };
    CommonDialog cd;
    cd.CancelError = true;
    EXPECT_TRUE(cd.ShowSave());
    // FileName receives the full chosen path, while FileTitle receives only its last component.
    EXPECT_EQ(cd.FileName, folder() + "/valley.rlm");
    EXPECT_EQ(cd.FileTitle, "valley.rlm");
}

TEST_F(CommonDialogTest, CancelIsError32755WhenAskedFor)
{
    // Rejected is what a pressed Cancel button gives.
    CommonDialog::Exec = [](QFileDialog&) { return int(QDialog::Rejected); };
    CommonDialog cd;
    cd.FileName = "old.rlm";
    cd.CancelError = true;
    try {
        // With CancelError set, a cancel throws DialogCancelled instead of returning.
        cd.ShowOpen();
        FAIL() << "no error";
    } catch (const DialogCancelled& e) {
        EXPECT_EQ(e.code(), 32755);
    }
    // A cancel also empties FileName, even though a name was set before the dialog ran.
    EXPECT_EQ(cd.FileName, "");
    cd.CancelError = false;
    // With CancelError off, the same cancel simply returns false.
    EXPECT_FALSE(cd.ShowOpen());
}

TEST_F(CommonDialogTest, ReplacingAnExistingFileAsksFirst)
{
    const std::string existing = folder() + "/keep.rlm";
    // The file must really exist, or no replace question would be asked.
    std::ofstream(existing) << "data";
    bool asked = false;
    CommonDialog::Exec = [&](QFileDialog& dialog) {
        // The Qt widget dialog is forced so the question appears as a QMessageBox that
        // activeModalWidget can return.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.selectFile(QString::fromStdString(existing));
        // The question comes up modal; answering No keeps the dialog (and the file).
        QTimer::singleShot(0, [&] { QMetaObject::invokeMethod(&dialog, "accept"); });
        // Accept runs first and brings up the question. After 50 ms the box is answered No (or
        // rejected if it has no No button), which keeps the file dialog open. 20 ms later the file
        // dialog is rejected, so exec returns.
        QTimer::singleShot(50, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = true;
                if (box->button(QMessageBox::No) != nullptr) {
                    box->button(QMessageBox::No)->click();
                } else {
                    box->reject();
                }
            }
            QTimer::singleShot(20, [&] { dialog.reject(); });
        });
        // exec really runs here, so the timers above fire inside its event loop.
        return dialog.exec();
    };
    CommonDialog cd;
    // ShowSave returns false because the dialog ended rejected. `asked` shows the question did
    // appear.
    EXPECT_FALSE(cd.ShowSave());
    EXPECT_TRUE(asked);
}

} // namespace
