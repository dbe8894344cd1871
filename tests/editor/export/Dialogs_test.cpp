// The export options and brush texture dialogs: what they show, the copies their handlers keep, and
// what OK, Cancel and the close box write back.
#include "tests/editor/export/ExportFixture.h"

#include "editor/export/frmExportOptions.h"
#include "editor/export/frmProperties.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

using Dialogs = ExportFixture;

// Made with no parent and opened floating. The tests expect a closed dialog to delete itself once
// deferred deletes are delivered.
template <typename Dialog>
Dialog* open()
{
    auto* d = new Dialog(nullptr);
    d->openFloating();
    return d;
}

// Runs pending deleteLater requests outside an event loop, so a closed dialog is gone before the
// checks that follow.
void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST_F(Dialogs, ExportOptionsShowTheSettings)
{
    ModExport::ExportType = "//";
    ModExport::AddHint = false;
    ModExport::AddSky = true;
    auto* d = open<frmExportOptions>();
    EXPECT_EQ(d->windowTitle(), "Exportation Options");
    EXPECT_TRUE(d->opForward->isChecked());
    EXPECT_FALSE(d->opBestFit->isChecked());
    EXPECT_TRUE(d->opBottom->isChecked());
    EXPECT_FALSE(d->chkHint->isChecked());
    EXPECT_TRUE(d->chkSky->isChecked());
    EXPECT_EQ(d->opBackward->text(), "\\\\ Style");
    EXPECT_EQ(d->cmdOk->text(), "&Okey");
    // Cancel is clicked and the dialog deleted, so nothing is left open for the next test.
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    settle();
}

TEST_F(Dialogs, ExportOptionsOkWritesTheClickedChoices)
{
    ModMainLoop::LoopRunning = true;
    QPointer<frmExportOptions> d = open<frmExportOptions>();
    EXPECT_FALSE(ModMainLoop::LoopRunning); // opening stops the loop
    QTest::mouseClick(d->opRandom, Qt::LeftButton);
    QTest::mouseClick(d->opTop, Qt::LeftButton);
    QTest::mouseClick(d->chkHint, Qt::LeftButton);
    EXPECT_EQ(ModExport::ExportType, "Best Fit"); // only OK writes
    QTest::mouseClick(d->cmdOk, Qt::LeftButton);
    settle();
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(ModExport::ExportType, "Random");
    // Top is written as position 1.
    EXPECT_EQ(ModExport::ExportPosition, 1);
    // The click toggled the hint box off from its starting state, while the sky box was left
    // untouched.
    EXPECT_FALSE(ModExport::AddHint);
    EXPECT_TRUE(ModExport::AddSky);
    EXPECT_TRUE(ModMainLoop::LoopRunning); // a map exists: the loop runs again
}

TEST_F(Dialogs, ExportOptionsKeepUnknownStyleAndFixPosition)
{
    ModExport::ExportType = "x";
    ModExport::ExportPosition = 5;
    auto* d = open<frmExportOptions>();
    // An unknown style leaves the design's default, Best Fit, selected, and position 5, out of
    // range, shows Top.
    EXPECT_TRUE(d->opBestFit->isChecked()); // the design's selection
    EXPECT_TRUE(d->opTop->isChecked());
    QTest::mouseClick(d->cmdOk, Qt::LeftButton);
    settle();
    // OK with no style clicked keeps the unknown text, but the position is written as 1.
    EXPECT_EQ(ModExport::ExportType, "x");
    EXPECT_EQ(ModExport::ExportPosition, 1);
}

TEST_F(Dialogs, ExportOptionsCloseBoxIsCancel)
{
    ModExport::ExportType = "X";
    QPointer<frmExportOptions> d = open<frmExportOptions>();
    QTest::mouseClick(d->opBackward, Qt::LeftButton);
    // Closing drops the clicked Backward choice, yet the loop is restarted just as after OK.
    d->close();
    settle();
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(ModExport::ExportType, "X");
    EXPECT_TRUE(ModMainLoop::LoopRunning);
}

TEST_F(Dialogs, PropertiesShowTheSettingsAsNumberText)
{
    ModExport::TopScaleX = 0.5f;
    auto* d = open<frmProperties>();
    EXPECT_EQ(d->windowTitle(), "Properties");
    EXPECT_EQ(d->lblFaces->text(), "512");
    EXPECT_EQ(d->lblStyle->text(), "Best Fit");
    // Scales show as the shortest number text: 0.5 as "0.5" and 2 as "2".
    EXPECT_EQ(d->txtTopX->text(), "0.5");
    EXPECT_EQ(d->txtTopY->text(), "2");
    EXPECT_EQ(d->txtTexSide->text(), "OUT_RK3");
    EXPECT_EQ(d->txtSky->text(), "sky");
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    settle();
}

TEST_F(Dialogs, PropertiesOkTrimsNamesAndReadsScales)
{
    auto* d = open<frmProperties>();
    d->txtTexTop->setText("  grass_1  ");
    d->txtTopX->setText("-0.5");
    // Expected results: the minus sign is lost, letters alone give 0, text after a number is
    // dropped, and a tab between digits vanishes, so "1\t2" reads as 12.
    d->txtTopY->setText("abc");
    d->txtSideX->setText(" 3 apples");
    d->txtSideY->setText("1\t2");
    d->txtSky->setText(" night sky ");
    QTest::mouseClick(d->cmdOkey, Qt::LeftButton);
    settle();
    // Name fields are trimmed at both ends, and the space inside "night sky" is kept.
    EXPECT_EQ(ModExport::TopTexture, "grass_1");
    EXPECT_EQ(ModExport::TopScaleX, 0.5f);
    EXPECT_EQ(ModExport::TopScaleY, 0.0f);
    EXPECT_EQ(ModExport::SideScaleX, 3.0f);
    EXPECT_EQ(ModExport::SideScaleY, 12.0f);
    EXPECT_EQ(ModExport::SkyTexture, "night sky");
    EXPECT_EQ(ModExport::HintTexture, "hint");
}

TEST_F(Dialogs, PropertiesCancelKeepsTheNames)
{
    auto* d = open<frmProperties>();
    d->txtTexTop->setText("other");
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    settle();
    // Cancel writes nothing back, leaving the default top texture.
    EXPECT_EQ(ModExport::TopTexture, "OUT_DIRT1");
}

} // namespace
