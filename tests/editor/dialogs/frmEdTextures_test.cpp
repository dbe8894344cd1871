// The editor textures dialog: its start state from the paths, the "Use Defaults" switches, browsing
// with auto fill, and what OK, Cancel and the close box leave in the paths and ask of the scene.
#include "DialogTestSupport.h"

#include "editor/shell/CommonDialog.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModSky.h"
#include "editor/shell/frmEdTextures.h"
#include "runtime/Paths.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <stdexcept>

namespace {

using dialogtest::DialogTest;
using dialogtest::pump;

// Each char is cast to unsigned char first, because std::toupper is undefined for negative values
// other than EOF.
std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

TEST(EdTexturesNames, AutoFillReplacesTheTwoLettersBeforeTheExtension)
{
    // The result holds six names in the order up, dn, ft, bk, rt, lf. Folder and extension are
    // kept, backslash paths included, and the picked face reappears in its own place (ft at index
    // 2).
    const auto names = frmEdTextures::AutoFillNames("D:\\sky\\desert_ft.bmp");
    ASSERT_TRUE(names.has_value());
    const std::array<std::string, 6> expected = {"D:\\sky\\desert_up.bmp", "D:\\sky\\desert_dn.bmp",
                                                 "D:\\sky\\desert_ft.bmp", "D:\\sky\\desert_bk.bmp",
                                                 "D:\\sky\\desert_rt.bmp", "D:\\sky\\desert_lf.bmp"};
    EXPECT_EQ(*names, expected);
}

TEST(EdTexturesNames, AutoFillTakesALongExtensionWhole)
{
    // ".jpeg" is kept whole; only the two characters before it change.
    const auto names = frmEdTextures::AutoFillNames("/skies/night_up.jpeg");
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ((*names)[0], "/skies/night_up.jpeg");
    EXPECT_EQ((*names)[5], "/skies/night_lf.jpeg");
    // A dot in a folder name is not an extension.
    const auto dotted = frmEdTextures::AutoFillNames("/my.skies/nightbk.tga");
    ASSERT_TRUE(dotted.has_value());
    // No underscore is needed: the "bk" of "nightbk" is replaced, giving "nightdn".
    EXPECT_EQ((*dotted)[1], "/my.skies/nightdn.tga");
}

TEST(EdTexturesNames, AutoFillNeedsRoomForTheSuffix)
{
    // There must be at least two characters before the extension: "a.bmp" has one and gets no
    // names, while "ab.bmp" is enough.
    EXPECT_FALSE(frmEdTextures::AutoFillNames("").has_value());
    EXPECT_FALSE(frmEdTextures::AutoFillNames("a.bmp").has_value());
    EXPECT_TRUE(frmEdTextures::AutoFillNames("ab.bmp").has_value());
}

class EdTexturesDialog : public DialogTest {
protected:
    frmEdTextures* open() { return frmEdTextures::Show(nullptr); }

    // Six custom sky paths, none of them a default, so the dialog opens with Use Defaults off.
    void setCustomSky()
    {
        ModSky::SkyUp = "/art/a_up.bmp";
        ModSky::SkyDown = "/art/a_dn.bmp";
        ModSky::SkyFront = "/art/a_ft.bmp";
        ModSky::SkyBack = "/art/a_bk.bmp";
        ModSky::SkyRight = "/art/a_rt.bmp";
        ModSky::SkyLeft = "/art/a_lf.bmp";
    }

    // The file dialog chooses `path` (or is cancelled when empty) and records its start folder.
    void choose(const std::string& path)
    {
        // This stands in for the file dialog. It records the title and start folder, rejects when
        // `path` is empty, and otherwise selects `path` and accepts. `path` is captured by value,
        // so the hook keeps working after choose() returns.
        CommonDialog::Exec = [this, path](QFileDialog& dialog) {
            dialogTitles.push_back(dialog.windowTitle().toStdString());
            startFolders.push_back(dialog.directory().absolutePath().toStdString());
            if (path.empty()) return int(QDialog::Rejected);
            dialog.selectFile(QString::fromStdString(path));
            return int(QDialog::Accepted);
        };
    }

    // A locked row is read-only, not disabled; its text can still be read and set by code.
    static bool locked(const QLineEdit* box) { return box->isReadOnly(); }

    std::vector<std::string> dialogTitles;
    std::vector<std::string> startFolders;
};

TEST_F(EdTexturesDialog, DefaultPathsOpenInTheStartState)
{
    ModMainLoop::LoopRunning = true;
    QPointer<frmEdTextures> d = open();
    EXPECT_FALSE(ModMainLoop::LoopRunning);
    EXPECT_EQ(d->windowTitle(), "Editor Textures");
    EXPECT_EQ(d->frmSky->title(), "Choose Sky Box Pictures:");
    EXPECT_EQ(d->frmTextures->title(), "Editor Textures:");
    EXPECT_TRUE(d->chkDefault->isChecked());
    EXPECT_TRUE(d->chkAuto->isChecked());
    EXPECT_FALSE(d->chkAuto->isEnabled());
    // Rows 1 to 6 hold the faces up, dn, ft, bk, rt, lf, matching SkyPaths() indices 0 to 5.
    for (int i = 1; i <= 6; ++i) {
        EXPECT_TRUE(d->txtSky[i]->text().isEmpty()) << i;
        EXPECT_TRUE(locked(d->txtSky[i])) << i;
        EXPECT_FALSE(d->cmdSky[i]->isEnabled()) << i;
        EXPECT_EQ(d->cmdSky[i]->text(), "...");
    }
    EXPECT_TRUE(d->chkTexDefault->isChecked());
    EXPECT_TRUE(d->txtTex->text().isEmpty());
    EXPECT_TRUE(locked(d->txtTex));
    EXPECT_FALSE(d->cmdTex->isEnabled());
    EXPECT_TRUE(d->LastPickedFile.empty());
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    pump(5);
}

TEST_F(EdTexturesDialog, SixCustomSkyPathsOpenEditable)
{
    setCustomSky();
    ModSky::GroundTexture = "/art/rock.jpg";
    QPointer<frmEdTextures> d = open();
    EXPECT_FALSE(d->chkDefault->isChecked());
    EXPECT_TRUE(d->chkAuto->isEnabled());
    const auto paths = frmEdTextures::SkyPaths();
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(d->txtSky[i]->text().toStdString(), paths[size_t(i - 1)]) << i;
        EXPECT_FALSE(locked(d->txtSky[i])) << i;
        EXPECT_TRUE(d->cmdSky[i]->isEnabled()) << i;
    }
    EXPECT_FALSE(d->chkTexDefault->isChecked());
    EXPECT_EQ(d->txtTex->text().toStdString(), "/art/rock.jpg");
    EXPECT_FALSE(locked(d->txtTex));
    EXPECT_TRUE(d->cmdTex->isEnabled());
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    pump(5);
}

TEST_F(EdTexturesDialog, OneDefaultSkyPathInOtherCaseKeepsUseDefaultsAndOkResetsAllSix)
{
    const auto defaults = frmEdTextures::DefaultSkyPaths();
    setCustomSky();
    // A single sky path equal to a default, ignoring case, makes the whole box count as default.
    // OK then writes all six defaults, so the five custom paths are lost.
    ModSky::SkyBack = upper(defaults[3]); // the default, in other case
    ModSky::GroundTexture = upper(frmEdTextures::DefaultGroundTexture());
    QPointer<frmEdTextures> d = open();
    EXPECT_TRUE(d->chkDefault->isChecked());
    EXPECT_TRUE(d->txtSky[1]->text().isEmpty());
    EXPECT_TRUE(locked(d->txtSky[1]));
    EXPECT_TRUE(d->chkTexDefault->isChecked());
    EXPECT_TRUE(d->txtTex->text().isEmpty());
    QTest::mouseClick(d->cmdOkey, Qt::LeftButton);
    pump(5);
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(frmEdTextures::SkyPaths(), defaults);
    EXPECT_EQ(ModSky::GroundTexture, frmEdTextures::DefaultGroundTexture());
    // The ground texture is loaded under the name "Ground", then the scene is set up, in that
    // order.
    const std::vector<std::string> calls = {"load " + frmEdTextures::DefaultGroundTexture() + " as Ground",
                                            "setup"};
    EXPECT_EQ(sceneCalls, calls);
    EXPECT_TRUE(ModMainLoop::LoopRunning);
}

TEST_F(EdTexturesDialog, DefaultsWrittenWithBackslashesCountAsDefaults)
{
    ModSky::GroundTexture = frmEdTextures::DefaultGroundTexture();
    // A default written with backslashes in place of slashes still counts as the default.
    std::replace(ModSky::GroundTexture.begin(), ModSky::GroundTexture.end(), '/', '\\');
    QPointer<frmEdTextures> d = open();
    EXPECT_TRUE(d->chkTexDefault->isChecked());
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    pump(5);
}

TEST_F(EdTexturesDialog, OkStoresTrimmedTextsAndAppliesThemToTheScene)
{
    setCustomSky();
    QPointer<frmEdTextures> d = open();
    // Unchecking the ground's Use Defaults unlocks its row and enables its browse button.
    QTest::mouseClick(d->chkTexDefault, Qt::LeftButton);
    EXPECT_FALSE(locked(d->txtTex));
    EXPECT_TRUE(d->cmdTex->isEnabled());
    // Leading and trailing spaces are trimmed before the paths are stored.
    d->txtTex->setText("  /art/grass.jpg  ");
    d->txtSky[2]->setText(" /art/b_dn.bmp ");
    QTest::mouseClick(d->cmdOkey, Qt::LeftButton);
    pump(5);
    EXPECT_EQ(ModSky::GroundTexture, "/art/grass.jpg");
    EXPECT_EQ(ModSky::SkyUp, "/art/a_up.bmp");
    EXPECT_EQ(ModSky::SkyDown, "/art/b_dn.bmp");
    EXPECT_EQ(ModSky::SkyLeft, "/art/a_lf.bmp");
    const std::vector<std::string> calls = {"load /art/grass.jpg as Ground", "setup"};
    EXPECT_EQ(sceneCalls, calls);
}

TEST_F(EdTexturesDialog, AnEmptyRowOrAnEmptyGroundFallsBackToTheDefaults)
{
    setCustomSky();
    ModSky::GroundTexture = "/art/rock.jpg";
    QPointer<frmEdTextures> d = open();
    // A row of spaces counts as empty. One empty sky row sends all six back to the defaults, and a
    // blank ground row gives the default ground.
    d->txtSky[4]->setText("   ");
    d->txtTex->setText("  ");
    QTest::mouseClick(d->cmdOkey, Qt::LeftButton);
    pump(5);
    EXPECT_EQ(frmEdTextures::SkyPaths(), frmEdTextures::DefaultSkyPaths());
    EXPECT_EQ(ModSky::GroundTexture, frmEdTextures::DefaultGroundTexture());
}

TEST_F(EdTexturesDialog, UseDefaultsCheckedAgainKeepsTheTextsButOkUsesTheDefaults)
{
    setCustomSky();
    QPointer<frmEdTextures> d = open();
    d->txtSky[1]->setText("/art/edited.bmp");
    // Checking Use Defaults again locks the rows and turns auto fill off, but keeps their edited
    // text; OK ignores that text.
    QTest::mouseClick(d->chkDefault, Qt::LeftButton);
    EXPECT_TRUE(d->chkDefault->isChecked());
    EXPECT_EQ(d->txtSky[1]->text().toStdString(), "/art/edited.bmp");
    EXPECT_TRUE(locked(d->txtSky[1]));
    EXPECT_FALSE(d->cmdSky[1]->isEnabled());
    EXPECT_FALSE(d->chkAuto->isEnabled());
    QTest::mouseClick(d->cmdOkey, Qt::LeftButton);
    pump(5);
    EXPECT_EQ(frmEdTextures::SkyPaths(), frmEdTextures::DefaultSkyPaths());
}

TEST_F(EdTexturesDialog, CancelCloseBoxAndEscapeChangeNothing)
{
    enum Way { CancelButton, CloseBox, Escape };
    // The paths are set again each round, so every closing way starts from the same custom sky and
    // ground.
    for (Way way : {CancelButton, CloseBox, Escape}) {
        setCustomSky();
        ModSky::GroundTexture = "/art/rock.jpg";
        ModMainLoop::LoopRunning = false;
        sceneCalls.clear();
        QPointer<frmEdTextures> d = open();
        d->txtSky[1]->setText("/art/other.bmp");
        d->txtTex->setText("/art/other.jpg");
        if (way == CancelButton) QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
        if (way == CloseBox) d->close();
        if (way == Escape) QTest::keyClick(d.data(), Qt::Key_Escape);
        pump(5);
        EXPECT_TRUE(d.isNull()) << way;
        EXPECT_EQ(ModSky::SkyUp, "/art/a_up.bmp") << way;
        EXPECT_EQ(ModSky::GroundTexture, "/art/rock.jpg") << way;
        EXPECT_TRUE(sceneCalls.empty()) << way;
        EXPECT_TRUE(ModMainLoop::LoopRunning) << way;
        ModMainLoop::LoopRunning = false;
        pump(5);
    }
}

TEST_F(EdTexturesDialog, PickingOneFaceWithAutoFillFillsAllSixRows)
{
    setCustomSky();
    // Only two of the six files exist, yet all six rows are filled, and the front row's button
    // fills the up row too.
    const std::string picked = makeFile("skies/night_up.tga");
    makeFile("skies/night_dn.tga");
    choose(picked);
    QPointer<frmEdTextures> d = open();
    QTest::mouseClick(d->cmdSky[3], Qt::LeftButton); // the Front row's button
    const std::string base = folder() + "/skies/night_";
    const char* faces[] = {"up", "dn", "ft", "bk", "rt", "lf"};
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(d->txtSky[i]->text().toStdString(), base + faces[i - 1] + ".tga") << i;
    }
    EXPECT_EQ(d->LastPickedFile, picked);
    ASSERT_EQ(dialogTitles.size(), 1u);
    EXPECT_EQ(dialogTitles[0], "Open Graphics File.");
    EXPECT_EQ(ModSky::SkyUp, "/art/a_up.bmp"); // only OK writes
    QTest::mouseClick(d->cmdOkey, Qt::LeftButton);
    pump(5);
    EXPECT_EQ(ModSky::SkyFront, base + "ft.tga");
    EXPECT_EQ(ModSky::SkyLeft, base + "lf.tga");
}

TEST_F(EdTexturesDialog, PickingWithoutAutoFillChangesOnlyItsRow)
{
    setCustomSky();
    const std::string picked = makeFile("skies/day_bk.bmp");
    choose(picked);
    QPointer<frmEdTextures> d = open();
    // With auto fill unchecked, a pick touches only the row whose button was used.
    QTest::mouseClick(d->chkAuto, Qt::LeftButton);
    EXPECT_FALSE(d->chkAuto->isChecked());
    QTest::mouseClick(d->cmdSky[4], Qt::LeftButton);
    EXPECT_EQ(d->txtSky[4]->text().toStdString(), picked);
    EXPECT_EQ(d->txtSky[1]->text().toStdString(), "/art/a_up.bmp");
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    pump(5);
}

TEST_F(EdTexturesDialog, CancelledOrFailedOrShortcutPicksChangeNothing)
{
    setCustomSky();
    // A pick ending in ".LNK", in upper case, is treated as a shortcut and ignored.
    const std::string shortcut = makeFile("skies/link_up.LNK");
    QPointer<frmEdTextures> d = open();

    choose(""); // cancelled
    QTest::mouseClick(d->cmdSky[1], Qt::LeftButton);
    choose(shortcut);
    QTest::mouseClick(d->cmdSky[1], Qt::LeftButton);
    // A file dialog that throws must leave the rows as they were and must not end the test.
    CommonDialog::Exec = [](QFileDialog&) -> int { throw std::runtime_error("dialog failed"); };
    QTest::mouseClick(d->cmdSky[1], Qt::LeftButton);

    for (int i = 1; i <= 6; ++i) EXPECT_EQ(d->txtSky[i]->text().toStdString(), frmEdTextures::SkyPaths()[size_t(i - 1)]);
    EXPECT_TRUE(d->LastPickedFile.empty());
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    pump(5);
}

TEST_F(EdTexturesDialog, GroundBrowseFillsOnlyTheGroundRow)
{
    setCustomSky();
    ModSky::GroundTexture = "/art/rock.jpg";
    // The picked name ends in "_ft", but browsing the ground never auto fills the sky rows.
    const std::string picked = makeFile("tex/sand_ft.jpg");
    choose(picked);
    QPointer<frmEdTextures> d = open();
    QTest::mouseClick(d->cmdTex, Qt::LeftButton);
    EXPECT_EQ(d->txtTex->text().toStdString(), picked);
    EXPECT_EQ(d->txtSky[3]->text().toStdString(), "/art/a_ft.bmp");
    EXPECT_EQ(d->LastPickedFile, picked);
    QTest::mouseClick(d->cmdOkey, Qt::LeftButton);
    pump(5);
    EXPECT_EQ(ModSky::GroundTexture, picked);
    ASSERT_FALSE(sceneCalls.empty());
    EXPECT_EQ(sceneCalls[0], "load " + picked + " as Ground");
}

TEST_F(EdTexturesDialog, StartFolderFollowsTheRowThenTheLastPickThenTheProgramFolder)
{
    // The start folder comes from the row's folder, trailing separator kept, when the row names an
    // image type (.jpg and .JPEG pass, .png does not). Otherwise it comes from the last pick's
    // folder, and with neither, from the program folder, given without a trailing separator.
    EXPECT_EQ(frmEdTextures::StartFolder("D:\\art\\rock.jpg", ""), "D:\\art\\");
    EXPECT_EQ(frmEdTextures::StartFolder("/art/rock.JPEG", "/last/x.bmp"), "/art/");
    EXPECT_EQ(frmEdTextures::StartFolder("/art/rock.png", "/last/x.bmp"), "/last/");
    EXPECT_EQ(frmEdTextures::StartFolder("/art/rock.png", ""), folder());
    EXPECT_EQ(frmEdTextures::StartFolder("", ""), folder());
}

TEST_F(EdTexturesDialog, TheFileDialogStartsInTheRowsFolder)
{
    const std::string rowFile = makeFile("rows/r_up.bmp");
    const std::string pickedFile = makeFile("picked/p_up.bmp");
    setCustomSky();
    ModSky::SkyUp = rowFile;
    ModSky::SkyDown = folder() + "/rows/r_dn.png";
    QPointer<frmEdTextures> d = open();
    // Auto fill is turned off so the first pick does not rewrite row 2 before its button is
    // clicked.
    QTest::mouseClick(d->chkAuto, Qt::LeftButton); // keep the rows as they are
    choose(pickedFile);
    QTest::mouseClick(d->cmdSky[1], Qt::LeftButton);
    QTest::mouseClick(d->cmdSky[2], Qt::LeftButton);
    ASSERT_EQ(startFolders.size(), 2u);
    // The folders are compared as absolute paths, which is how the hook records the dialog's
    // directory.
    const std::string rows = QDir(QString::fromStdString(folder() + "/rows")).absolutePath().toStdString();
    const std::string picked = QDir(QString::fromStdString(folder() + "/picked")).absolutePath().toStdString();
    EXPECT_EQ(startFolders[0], rows);   // the row names an image
    EXPECT_EQ(startFolders[1], picked); // ".png" is not offered: the last pick's folder
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    pump(5);
}

} // namespace
