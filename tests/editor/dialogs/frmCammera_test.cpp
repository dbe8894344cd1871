// The camera settings dialog: slider conversions, what it shows, and what OK, Cancel and the close
// box leave in the camera settings.
#include "DialogTestSupport.h"

#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/shell/frmCammera.h"
#include "editor/terrain/ModReset.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

using dialogtest::DialogTest;
using dialogtest::pump;

// One case: the value held in the settings and the slider position expected for it.
struct SpeedCase {
    float stored;
    int shown;
};

TEST(CammeraConversions, SpeedsRoundHalvesToEvenInsideTheSliderRange)
{
    // Halves round to even (7.5 gives 8, 6.5 gives 6, 2.5 gives 2), and results are clamped to the
    // slider's 0..50. NaN shows as 0.
    const SpeedCase cases[] = {{10, 10}, {7.5f, 8}, {6.5f, 6}, {2.5f, 2}, {0, 0}, {50, 50}, {0.49f, 0},
                               // values the slider cannot show go to its nearer end
                               {50.6f, 50}, {80, 50}, {-3, 0}, {1e30f, 50}, {-1e30f, 0},
                               {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) EXPECT_EQ(frmCammera::SliderFromSpeed(c.stored), c.shown) << c.stored;
}

TEST(CammeraConversions, SensitivityRunsTheOtherWay)
{
    // The cases fit this rule: round to a whole number (halves to even), take the tens, show 51
    // minus that, and clamp to 0..50. For example, 105 gives tens 10 and shows 41; 99.4 rounds to
    // 99, tens 9, shows 42; 99.5 rounds to 100 and shows 41; 520 gives -1 and shows 0.
    const SpeedCase cases[] = {{100, 41}, {105, 41}, {109, 41}, {110, 40}, {10, 50}, {19, 50}, {510, 0},
                               {519, 0}, {99.5f, 41}, {99.4f, 42}, {104.5f, 41},
                               // outside what the slider can show
                               {520, 0}, {1e9f, 0}, {9, 50}, {0, 50}, {-40, 50},
                               {std::numeric_limits<float>::infinity(), 0}};
    for (const auto& c : cases) EXPECT_EQ(frmCammera::SliderFromSensitivity(c.stored), c.shown) << c.stored;
    // The way back is 510 minus ten times the slider: 50 gives 10, 0 gives 510 and 41 gives 100.
    EXPECT_EQ(frmCammera::SensitivityFromSlider(50), 10.0f);
    EXPECT_EQ(frmCammera::SensitivityFromSlider(0), 510.0f);
    EXPECT_EQ(frmCammera::SensitivityFromSlider(41), 100.0f);
}

class CammeraDialog : public DialogTest {
protected:
    frmCammera* open() { return frmCammera::Show(nullptr); }
};

TEST_F(CammeraDialog, ShowsTheDefaults)
{
    // Both values are set first, so the test can see opening stop the loop and clear the selected
    // block.
    ModMainLoop::LoopRunning = true;
    ModMovement::SelectedBlock = 3;
    QPointer<frmCammera> d = open();
    EXPECT_FALSE(ModMainLoop::LoopRunning); // opening stops the loop
    EXPECT_EQ(ModMovement::SelectedBlock, 0);
    EXPECT_EQ(d->windowTitle(), "Cammera Options");
    EXPECT_EQ(d->sldWalkSpeed->value(), 10);
    EXPECT_EQ(d->sldStrafeSpeed->value(), 10);
    EXPECT_EQ(d->sldWalkAccel->value(), 2);
    EXPECT_EQ(d->sldStrafeAccel->value(), 2);
    // The default sensitivity of 100 shows at 41.
    EXPECT_EQ(d->sldDiv->value(), 41);
    EXPECT_FALSE(d->chkInverse->isChecked());
    for (QSlider* s : {d->sldWalkSpeed, d->sldStrafeSpeed, d->sldWalkAccel, d->sldStrafeAccel, d->sldDiv}) {
        EXPECT_EQ(s->minimum(), 0);
        EXPECT_EQ(s->maximum(), 50);
    }
    EXPECT_EQ(d->cmdOkey->text(), "&Okey");
    EXPECT_EQ(d->cmdCancel->text(), "&Cancel");

    QTest::mouseClick(d->cmdOkey, Qt::LeftButton);
    pump(5);
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(ModMovement::WalkSpeed, 10.0f);
    EXPECT_EQ(ModMovement::StrafeSpeed, 10.0f);
    EXPECT_EQ(ModMovement::WalkAcceleration, 2.0f);
    EXPECT_EQ(ModMovement::StrafeAcceleration, 2.0f);
    EXPECT_EQ(ModMovement::Sensitivity, 100.0f);
    EXPECT_EQ(ModMovement::Inverse, 0);
    EXPECT_TRUE(ModMainLoop::LoopRunning); // a map exists: the loop runs again with the new values
}

TEST_F(CammeraDialog, OkStoresTheControlsAsWholeNumbers)
{
    // 7.5 and 6.5 show as 8 and 6. OK stores the slider positions, so the fractional speeds come
    // back as whole numbers.
    ModMovement::WalkSpeed = 7.5f;
    ModMovement::StrafeSpeed = 6.5f;
    ModMovement::Sensitivity = 105;
    QPointer<frmCammera> d = open();
    EXPECT_EQ(d->sldWalkSpeed->value(), 8);
    EXPECT_EQ(d->sldStrafeSpeed->value(), 6);
    d->sldWalkAccel->setValue(0);
    d->sldStrafeAccel->setValue(50);
    // Slider 50 is stored as sensitivity 510 - 500 = 10.
    d->sldDiv->setValue(50);
    d->chkInverse->click();
    EXPECT_EQ(ModMovement::Inverse, 0); // only OK writes
    QTest::mouseClick(d->cmdOkey, Qt::LeftButton);
    pump(5);
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(ModMovement::WalkSpeed, 8.0f);
    EXPECT_EQ(ModMovement::StrafeSpeed, 6.0f);
    EXPECT_EQ(ModMovement::WalkAcceleration, 0.0f);
    EXPECT_EQ(ModMovement::StrafeAcceleration, 50.0f);
    EXPECT_EQ(ModMovement::Sensitivity, 10.0f);
    EXPECT_EQ(ModMovement::Inverse, 1);
}

TEST_F(CammeraDialog, SensitivitySliderAtItsLeftEndIsTheLargestDivisor)
{
    QPointer<frmCammera> d = open();
    d->sldDiv->setValue(0);
    QTest::mouseClick(d->cmdOkey, Qt::LeftButton);
    pump(5);
    EXPECT_EQ(ModMovement::Sensitivity, 510.0f);
}

TEST_F(CammeraDialog, ValuesOutsideTheSlidersShowAtTheNearerEnd)
{
    // 80 shows at 50, -2 at 0, and sensitivity 5 at 50 (51 - 0, clamped). OK then writes these
    // clamped positions back, and Inverse becomes 0.
    ModMovement::WalkSpeed = 80;
    ModMovement::StrafeAcceleration = -2;
    ModMovement::Sensitivity = 5;
    ModMovement::Inverse = 2; // only 1 inverts
    QPointer<frmCammera> d = open();
    EXPECT_EQ(d->sldWalkSpeed->value(), 50);
    EXPECT_EQ(d->sldStrafeAccel->value(), 0);
    EXPECT_EQ(d->sldDiv->value(), 50);
    EXPECT_FALSE(d->chkInverse->isChecked());
    QTest::mouseClick(d->cmdOkey, Qt::LeftButton);
    pump(5);
    EXPECT_EQ(ModMovement::WalkSpeed, 50.0f);
    EXPECT_EQ(ModMovement::StrafeAcceleration, 0.0f);
    EXPECT_EQ(ModMovement::Sensitivity, 10.0f);
    EXPECT_EQ(ModMovement::Inverse, 0);
}

TEST_F(CammeraDialog, InverseOneShowsChecked)
{
    ModMovement::Inverse = 1;
    QPointer<frmCammera> d = open();
    EXPECT_TRUE(d->chkInverse->isChecked());
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    pump(5);
}

TEST_F(CammeraDialog, CancelCloseBoxAndEscapeChangeNothing)
{
    enum Way { CancelButton, CloseBox, Escape };
    // Defaults are restored each round, so the checks compare against 10, 100 and 0 whatever the
    // previous round left.
    for (Way way : {CancelButton, CloseBox, Escape}) {
        ModMovement::ResetDefaults();
        ModMainLoop::LoopRunning = false;
        QPointer<frmCammera> d = open();
        d->sldWalkSpeed->setValue(33);
        d->sldDiv->setValue(0);
        d->chkInverse->setChecked(true);
        if (way == CancelButton) QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
        if (way == CloseBox) d->close();
        // Escape goes to the dialog itself.
        if (way == Escape) QTest::keyClick(d.data(), Qt::Key_Escape);
        pump(5);
        EXPECT_TRUE(d.isNull()) << way;
        EXPECT_EQ(ModMovement::WalkSpeed, 10.0f) << way;
        EXPECT_EQ(ModMovement::Sensitivity, 100.0f) << way;
        EXPECT_EQ(ModMovement::Inverse, 0) << way;
        // Even without OK, closing restarts the loop, since a map is loaded.
        EXPECT_TRUE(ModMainLoop::LoopRunning) << way;
        ModMainLoop::LoopRunning = false;
        pump(5);
    }
}

TEST_F(CammeraDialog, WithoutAMapClosingDoesNotStartTheLoop)
{
    ModReset::MapExists = false;
    QPointer<frmCammera> d = open();
    QTest::mouseClick(d->cmdOkey, Qt::LeftButton);
    pump(5);
    EXPECT_FALSE(ModMainLoop::LoopRunning);
}

TEST_F(CammeraDialog, OneInstanceWhileOpenAndAFreshOneAfterwards)
{
    ModMovement::WalkSpeed = 20;
    QPointer<frmCammera> first = open();
    first->sldWalkSpeed->setValue(5);
    EXPECT_EQ(open(), first.data()); // reopening raises the open one, keeping its edits
    EXPECT_EQ(first->sldWalkSpeed->value(), 5);
    QTest::mouseClick(first->cmdCancel, Qt::LeftButton);
    pump(5);
    // A new window reads the stored 20 again, not the 5 that was discarded by Cancel.
    QPointer<frmCammera> second = open();
    EXPECT_EQ(second->sldWalkSpeed->value(), 20);
    QTest::mouseClick(second->cmdCancel, Qt::LeftButton);
    pump(5);
}

} // namespace
