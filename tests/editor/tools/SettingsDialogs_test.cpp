// The tool settings dialogs under QTest: what they show, the silent corrections on Okey, Cancel and the
// close box, and the Configuration command opening the active tool's dialog.
#include "ToolFixture.h"

#include <ostream>

#include "editor/tools/ModPasses.h"
#include "editor/tools/ModTools.h"
#include "editor/tools/frmMountainConfig.h"
#include "editor/tools/frmNoiseConfig.h"
#include "editor/tools/frmRaiseLowerConfig.h"
#include "editor/tools/frmScaleConfig.h"
#include "editor/tools/frmSmoothConfig.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <memory>

namespace {

// Dialog test fixture. Each dialog is created as a child of owner, so the tests never delete
// dialogs themselves. Open shows a dialog floating and returns it.
class SettingsDialogs : public ToolFixture {
protected:
    void SetUp() override
    {
        ToolFixture::SetUp();
        EnsureQtApp();
        owner = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        // Resetting owner deletes every dialog parented to it, and this is done before the
        // fixture's own teardown.
        owner.reset();
        ToolFixture::TearDown();
    }
    template <typename Dialog>
    Dialog* Open()
    {
        // Qt parent ownership: owner deletes the dialog when owner is reset.
        auto* dialog = new Dialog(owner.get());
        dialog->openFloating();
        return dialog;
    }
    static void Type(QLineEdit* box, const QString& text)
    {
        // The box is cleared first so the typed keys replace its text instead of being appended to
        // it.
        box->clear();
        QTest::keyClicks(box, text);
    }
    // A real mouse click, so the button's clicked signal runs the dialog's own Okey or Cancel
    // handling.
    static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    std::unique_ptr<QWidget> owner;
};

TEST_F(SettingsDialogs, RaiseLowerShowsItsSettings)
{
    ModRaiseLower::RaiseLowerThreshold = 7;
    auto* dialog = Open<frmRaiseLowerConfig>();
    EXPECT_EQ(dialog->windowTitle(), "Raise / Lower Tool Configuration");
    // The stored fraction is shown as a percentage. The slider shows the threshold set above, and
    // sensitivity shows 5.
    EXPECT_EQ(dialog->txtRaiseLowerPercet->text(), "70");
    EXPECT_EQ(dialog->sldRaiseLowerThreshold->value(), 7);
    EXPECT_EQ(dialog->sldRaiseLowerSensitivity->value(), 5);
    EXPECT_EQ(dialog->cmdOk->text(), "&Okey");
    EXPECT_EQ(dialog->txtRaiseLowerPercet->toolTip(), "Bigger = Flatter Top");
    Click(dialog->cmdCancel);
}

// Each case gives the text typed, the fraction stored on Okey, and the text the dialog shows when
// opened again.
struct PercentCase {
    const char* typed;
    float stored;
    const char* shownAgain;
};

std::ostream& operator<<(std::ostream& out, const PercentCase& c)
{
    out << "typed=" << c.typed << " stored=" << c.stored << " shownAgain=" << c.shownAgain;
    return out;
}

class PercentField : public SettingsDialogs, public ::testing::WithParamInterface<PercentCase> {};

// The same table drives both the raise/lower and the mountain percent fields.
TEST_P(PercentField, RaiseLowerPercent)
{
    auto* dialog = Open<frmRaiseLowerConfig>();
    Type(dialog->txtRaiseLowerPercet, GetParam().typed);
    // The threshold slider is moved as well, to show that Okey stores the sliders alongside the
    // corrected text.
    dialog->sldRaiseLowerThreshold->setValue(9);
    Click(dialog->cmdOk);
    EXPECT_EQ(ModRaiseLower::RaiseLowerPercent, GetParam().stored);
    EXPECT_EQ(ModRaiseLower::RaiseLowerThreshold, 9);
    auto* again = Open<frmRaiseLowerConfig>();
    EXPECT_EQ(again->txtRaiseLowerPercet->text(), GetParam().shownAgain);
    Click(again->cmdCancel);
}

TEST_P(PercentField, MountainPercent)
{
    auto* dialog = Open<frmMountainConfig>();
    Type(dialog->txtMountainPercet, GetParam().typed);
    Click(dialog->cmdOk);
    EXPECT_EQ(ModMountain::MountVallPercent, GetParam().stored);
}

// Traced: "-50" drops its sign, giving 50, stored as 0.5. "0" and "abc" become the minimum of 1,
// stored as 0.01. "20000" and the float-overflowing "1e45" become the maximum of 10000, stored as
// 100. "  12.5xyz" skips leading spaces and ignores the trailing text, giving 12.5, stored as
// 0.125.
INSTANTIATE_TEST_SUITE_P(Table, PercentField,
                         ::testing::Values(PercentCase{"-50", 0.5f, "50"}, PercentCase{"0", 0.01f, "1"},
                                           PercentCase{"abc", 0.01f, "1"}, PercentCase{"20000", 100.0f, "10000"},
                                           PercentCase{"  12.5xyz", 0.125f, "12.5"},
                                           PercentCase{"1e45", 100.0f, "10000"}));

TEST_F(SettingsDialogs, MountainSlidersAndBox)
{
    // Smooth outer starts off to show that the box reflects the stored value and that Okey keeps
    // it off.
    ModMountain::MountVallSmoothOuter = false;
    auto* dialog = Open<frmMountainConfig>();
    EXPECT_EQ(dialog->windowTitle(), "Mountain / Vally Tool Configuration");
    EXPECT_FALSE(dialog->chkSmoothOuter->isChecked());
    EXPECT_EQ(dialog->sldMountainRadius->value(), 8);
    EXPECT_EQ(dialog->sldMountainCorrection->value(), 10);
    dialog->sldMountainRadius->setValue(20);
    dialog->sldMountainCorrection->setValue(1);
    dialog->sldMountainSensitivity->setValue(3);
    Click(dialog->cmdOk);
    EXPECT_EQ(ModMountain::MountVallRadius, 20);
    EXPECT_EQ(ModMountain::MountVallCorrection, 1);
    EXPECT_EQ(ModMountain::MountVallSensitivity, 3);
    EXPECT_FALSE(ModMountain::MountVallSmoothOuter);
}

TEST_F(SettingsDialogs, SliderOutOfRangeFromTheFileStoresTheSliderPosition)
{
    // A correction of 0 is below the slider's range, so the slider shows 1, and Okey stores the
    // slider's position rather than the original 0.
    ModMountain::MountVallCorrection = 0;
    auto* dialog = Open<frmMountainConfig>();
    Click(dialog->cmdOk);
    EXPECT_EQ(ModMountain::MountVallCorrection, 1);
}

TEST_F(SettingsDialogs, SmoothChoicesAndThreshold)
{
    // Loaded type 2 checks Radial and style 1 checks Jump. Okey with Radial still chosen stores 0,
    // the value the dialog writes for Radial. The threshold "-5" loses its sign and is stored as
    // 5.
    ModSmooth::SmoothType = 2;
    ModSmooth::SmoothStyle = 1;
    auto* dialog = Open<frmSmoothConfig>();
    EXPECT_TRUE(dialog->opRadial->isChecked());
    EXPECT_TRUE(dialog->opJump->isChecked());
    EXPECT_EQ(dialog->txtSmoothThreshold->text(), "48");
    Type(dialog->txtSmoothThreshold, "-5");
    Click(dialog->cmdOk);
    EXPECT_EQ(ModSmooth::SmoothType, 0);
    EXPECT_EQ(ModSmooth::SmoothStyle, 1);
    EXPECT_EQ(ModSmooth::SmoothThreshold, 5);

    auto* again = Open<frmSmoothConfig>();
    // Linear and Radial are exclusive choices, so clicking Linear unchecks Radial. Linear is then
    // stored as 1 and Move as style 0.
    QTest::mouseClick(again->opLinear, Qt::LeftButton);
    QTest::mouseClick(again->opMove, Qt::LeftButton);
    EXPECT_FALSE(again->opRadial->isChecked());
    Click(again->cmdOk);
    EXPECT_EQ(ModSmooth::SmoothType, 1);
    EXPECT_EQ(ModSmooth::SmoothStyle, 0);
}

TEST_F(SettingsDialogs, NoiseMagnitude)
{
    auto* dialog = Open<frmNoiseConfig>();
    EXPECT_EQ(dialog->windowTitle(), "Noise Tool Config");
    // The sign is dropped: "-30" is stored as 30.
    Type(dialog->txtNoise, "-30");
    Click(dialog->cmdOk);
    EXPECT_EQ(ModNoise::MaxNoise, 30);
    // A number no float can hold leaves the setting as it was.
    auto* again = Open<frmNoiseConfig>();
    Type(again->txtNoise, "1e40");
    Click(again->cmdOk);
    EXPECT_EQ(ModNoise::MaxNoise, 30);
}

struct ScaleTextCase {
    const char* typed;
    float stored;
};

std::ostream& operator<<(std::ostream& out, const ScaleTextCase& c)
{
    out << "typed=" << c.typed << " stored=" << c.stored;
    return out;
}

class ScaleField : public SettingsDialogs, public ::testing::WithParamInterface<ScaleTextCase> {};

// Unlike the percent fields, the scale keeps its sign and has no bounds. The dialog shows a factor
// of 0.75 as "75".
TEST_P(ScaleField, SignKeptNoBounds)
{
    auto* dialog = Open<frmScaleConfig>();
    EXPECT_EQ(dialog->txtScale->text(), "75");
    Type(dialog->txtScale, GetParam().typed);
    Click(dialog->cmdOk);
    EXPECT_EQ(ModVariables::ScaleFactor, GetParam().stored);
}

// "-50" gives -0.5, unreadable text gives 0, "250" gives 2.5 with no cap, and "1e50", beyond a
// float, leaves the previous 0.75 in place.
INSTANTIATE_TEST_SUITE_P(Table, ScaleField,
                         ::testing::Values(ScaleTextCase{"-50", -0.5f}, ScaleTextCase{"abc", 0.0f}, ScaleTextCase{"250", 2.5f},
                                           ScaleTextCase{"1e50", 0.75f}));

// Text that is not a number stores a factor of 0. The scaling pass then skips entirely: the height
// stays 48 and no undo level is taken.
TEST_F(SettingsDialogs, NoTextScaleThenChangesNothing)
{
    auto* dialog = Open<frmScaleConfig>();
    Type(dialog->txtScale, "none");
    Click(dialog->cmdOk);
    Y(7) = 48;
    ModPasses::ScalingPass();
    EXPECT_EQ(Y(7), 48);
    EXPECT_EQ(ModUndoRedo::UndoLevel, 0);
}

TEST_F(SettingsDialogs, CancelAndCloseBoxChangeNothing)
{
    // Cancel and the window's close box are tried in turn. Neither stores the edited fields, and
    // both hide the dialog.
    for (bool closeBox : {false, true}) {
        auto* dialog = Open<frmMountainConfig>();
        Type(dialog->txtMountainPercet, "5");
        dialog->sldMountainRadius->setValue(3);
        dialog->chkSmoothOuter->setChecked(false);
        if (closeBox) {
            dialog->close();
        } else {
            Click(dialog->cmdCancel);
        }
        // These are the settings' starting values, unchanged by the typed "5", the radius 3 and
        // the cleared box.
        EXPECT_EQ(ModMountain::MountVallPercent, 0.8f);
        EXPECT_EQ(ModMountain::MountVallRadius, 8);
        EXPECT_TRUE(ModMountain::MountVallSmoothOuter);
        EXPECT_FALSE(dialog->isVisible());
    }
}

TEST_F(SettingsDialogs, EscapeIsCancel)
{
    auto* dialog = Open<frmNoiseConfig>();
    Type(dialog->txtNoise, "5");
    // Escape behaves as Cancel, so MaxNoise keeps its starting 48 despite the "5" typed.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(ModNoise::MaxNoise, 48);
}

struct ConfigCase {
    ModTools::Tool tool;
    // An empty string marks a tool that has no settings dialog, checked by its first character.
    const char* dialog; // "" for none
};

std::ostream& operator<<(std::ostream& out, const ConfigCase& c)
{
    out << "tool=" << static_cast<int>(c.tool) << " dialog=" << c.dialog;
    return out;
}

class Configuration : public SettingsDialogs, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(Configuration, OpensTheActiveToolsDialog)
{
    // Menus are built and reset before a tool is selected, so the selection starts from a known
    // menu state.
    ModTools::InitMenus();
    ModTools::ResetMenus();
    ModTools::SelectTool(GetParam().tool);
    // LoopRunning starts true so the test can see Configuration clear it when a dialog opens. When
    // no dialog opens it stays true, and the test clears it itself.
    ModMainLoop::LoopRunning = true;
    ModTools::Configuration(owner.get());
    // The dialog, if any, is found as a child of owner, the parent passed to Configuration.
    auto* dialog = owner->findChild<FloatingDialog*>();
    if (*GetParam().dialog == '\0') {
        EXPECT_EQ(dialog, nullptr);
        EXPECT_TRUE(ModMainLoop::LoopRunning);
        ModMainLoop::LoopRunning = false;
        return;
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), GetParam().dialog);
    EXPECT_TRUE(dialog->isVisible());
    // The dialog is shown floating and not modal.
    EXPECT_FALSE(dialog->isModal());
    EXPECT_FALSE(ModMainLoop::LoopRunning);
    dialog->cancelClicked();
}

INSTANTIATE_TEST_SUITE_P(Table, Configuration,
                         ::testing::Values(ConfigCase{ModTools::Tool::RaiseLower, "frmRaiseLowerConfig"},
                                           ConfigCase{ModTools::Tool::Mountain, "frmMountainConfig"},
                                           ConfigCase{ModTools::Tool::Smooth, "frmSmoothConfig"},
                                           ConfigCase{ModTools::Tool::Noise, "frmNoiseConfig"},
                                           ConfigCase{ModTools::Tool::Flatten, ""},
                                           ConfigCase{ModTools::Tool::TouchUp, ""}));

// Only one dialog of each kind is open at a time. Repeated Configuration calls and
// SmoothPassConfig all reuse the open smooth dialog, while the scale dialog is counted as a second
// one.
TEST_F(SettingsDialogs, AskedAgainTheOpenDialogComesForward)
{
    ModTools::InitMenus();
    ModTools::ResetMenus();
    ModTools::SelectTool(ModTools::Tool::Smooth);
    const auto opened = [&] { return owner->findChildren<FloatingDialog*>().size(); };
    ModTools::Configuration(owner.get());
    ModTools::Configuration(owner.get());
    // The smoothing pass's configuration shares the smooth dialog with the tool's Configuration
    // command.
    ModPasses::SmoothPassConfig(owner.get());
    EXPECT_EQ(opened(), 1);
    ModPasses::ScalePassConfig(owner.get());
    ModPasses::ScalePassConfig(owner.get());
    EXPECT_EQ(opened(), 2);
    auto* smooth = owner->findChild<frmSmoothConfig*>();
    ASSERT_NE(smooth, nullptr);
    // Hidden but not closed, the dialog is still the one in use. Configuration shows that same
    // object again rather than creating a new one.
    smooth->hide();
    ModTools::Configuration(owner.get());
    EXPECT_TRUE(smooth->isVisible());
    EXPECT_EQ(owner->findChild<frmSmoothConfig*>(), smooth);
    // After cancelClicked, the dialog reports unloaded(), even though it may still be a child of
    // owner.
    smooth->cancelClicked();
    owner->findChild<frmScaleConfig*>()->cancelClicked();
    // Closed, it opens afresh.
    ModTools::Configuration(owner.get());
    frmSmoothConfig* fresh = nullptr;
    // Closed dialogs can still be children of owner, so the new dialog is picked as the one that
    // is not unloaded.
    for (auto* d : owner->findChildren<frmSmoothConfig*>()) {
        if (!d->unloaded()) fresh = d;
    }
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, smooth);
    EXPECT_TRUE(fresh->isVisible());
    fresh->cancelClicked();
}

TEST_F(SettingsDialogs, PassConfigurationOpensThePassDialogs)
{
    // The pass configuration commands open the scale and smooth dialogs under owner, just as the
    // tool command does.
    ModPasses::ScalePassConfig(owner.get());
    auto* dialog = owner->findChild<frmScaleConfig*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Scale Tool Configuration");
    dialog->cancelClicked();
    ModPasses::SmoothPassConfig(owner.get());
    ASSERT_NE(owner->findChild<frmSmoothConfig*>(), nullptr);
    owner->findChild<frmSmoothConfig*>()->cancelClicked();
}

} // namespace
