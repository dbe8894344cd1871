// The camera settings dialog: the six [Cammera] settings shown as sliders and a check box.
#include "editor/shell/frmCammera.h"

#include "editor/shell/ModMovement.h"
#include "runtime/Rounding.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A whole number inside the slider's range; values the slider cannot show go to its nearer end
// (NaN counts as 0).
int clampedWhole(double value)
{
    // std::clamp compares with "<", and every comparison with NaN is false, so a NaN would pass
    // through unchanged and then be cast to int; it is set to 0 first.
    if (std::isnan(value)) value = 0;
    const double clamped = std::clamp(value, double(frmCammera::kSliderMin), double(frmCammera::kSliderMax));
    // The bounds are whole numbers, so rounding after clamping stays inside 0 to 50: 12.5 gives
    // 12, 13.5 gives 14, 70.2 gives 50 and -3 gives 0.
    return static_cast<int>(rt::roundHalfEven(clamped));
}

} // namespace

frmCammera::frmCammera(QWidget* owner) : FloatingDialog(owner)
{
    setObjectName("frmCammera");
    setWindowTitle("Cammera Options");

    sldWalkSpeed = slider("sldWalkSpeed");
    sldStrafeSpeed = slider("sldStrafeSpeed");
    sldWalkAccel = slider("sldWalkAccel");
    sldStrafeAccel = slider("sldStrafeAccel");
    sldDiv = slider("sldDiv");
    chkInverse = new QCheckBox("Inverse", this);
    chkInverse->setObjectName("chkInverse");
    cmdOkey = new QPushButton("&Okey", this);
    cmdOkey->setObjectName("cmdOkey");
    cmdCancel = new QPushButton("&Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    connect(cmdOkey, &QPushButton::clicked, this, &FloatingDialog::okClicked);
    connect(cmdCancel, &QPushButton::clicked, this, &FloatingDialog::cancelClicked);

    auto* frmOptions = new QGroupBox("Position:", this);
    frmOptions->setObjectName("frmOptions");
    auto* position = new QFormLayout(frmOptions);
    position->addRow("Walk Speed:", sldWalkSpeed);
    position->addRow("Straff Speed:", sldStrafeSpeed);
    position->addRow("Walk Acceleration:", sldWalkAccel);
    position->addRow("Straff Acceleration:", sldStrafeAccel);
    auto* Frame1 = new QGroupBox("Direction:", this);
    Frame1->setObjectName("Frame1");
    auto* direction = new QFormLayout(Frame1);
    direction->addRow("Sensitivity:", sldDiv);
    direction->addRow(chkInverse);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOkey);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frmOptions);
    layout->addWidget(Frame1);
    layout->addLayout(buttons);
}

frmCammera* frmCammera::Show(QWidget* owner) { return FloatingDialog::open<frmCammera>(owner); }

int frmCammera::SliderFromSpeed(float value) { return clampedWhole(value); }

int frmCammera::SliderFromSensitivity(float sensitivity)
{
    // The clamp to plus or minus a million keeps the later division and cast in range. For 200:
    // whole 200, 200 / 10 = 20, position 31. For 505: 50.5 truncates to 50, position 1. For 0: 51,
    // clamped to 50.
    const double whole = std::isnan(sensitivity) ? 0.0 : rt::roundHalfEven(std::clamp(double(sensitivity), -1e6, 1e6));
    const double position = 51.0 - std::trunc(whole / 10.0);
    return clampedWhole(position);
}

// The reverse of SliderFromSensitivity only for multiples of 10: position 31 gives 200, but 205
// goes to 31 and comes back as 200, so OK can change a stored value the slider never moved.
float frmCammera::SensitivityFromSlider(int position) { return static_cast<float>((51 - position) * 10); }

void frmCammera::loadSettings()
{
    // Each speed is read from ModMovement when the dialog loads, and OK writes back the slider's
    // whole number, so a stored 12.4 becomes 12.
    sldWalkSpeed->setValue(SliderFromSpeed(ModMovement::WalkSpeed));
    sldStrafeSpeed->setValue(SliderFromSpeed(ModMovement::StrafeSpeed));
    sldWalkAccel->setValue(SliderFromSpeed(ModMovement::WalkAcceleration));
    sldStrafeAccel->setValue(SliderFromSpeed(ModMovement::StrafeAcceleration));
    sldDiv->setValue(SliderFromSensitivity(ModMovement::Sensitivity));
    // Only 1 inverts the camera: any other stored value shows as not inverted, and OK stores 0.
    chkInverse->setChecked(ModMovement::Inverse == 1);
}

bool frmCammera::applySettings()
{
    // The camera step reads these every frame, so the new values act as soon as the loop runs again.
    ModMovement::WalkSpeed = static_cast<float>(sldWalkSpeed->value());
    ModMovement::StrafeSpeed = static_cast<float>(sldStrafeSpeed->value());
    ModMovement::WalkAcceleration = static_cast<float>(sldWalkAccel->value());
    ModMovement::StrafeAcceleration = static_cast<float>(sldStrafeAccel->value());
    ModMovement::Sensitivity = SensitivityFromSlider(sldDiv->value());
    // Only 0 or 1 is ever written here.
    ModMovement::Inverse = chkInverse->isChecked() ? 1 : 0;
    return true;
}

QSlider* frmCammera::slider(const char* name)
{
    auto* s = new QSlider(Qt::Horizontal, this);
    s->setObjectName(name);
    // The range must match kSliderMin and kSliderMax, which clampedWhole uses, so every value
    // given to setValue already fits.
    s->setRange(kSliderMin, kSliderMax);
    return s;
}
