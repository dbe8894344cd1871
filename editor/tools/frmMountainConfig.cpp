// The Mountain / Valley tool's settings dialog.
#include "editor/tools/frmMountainConfig.h"

#include "editor/tools/ModDialogParts.h"
#include "editor/tools/ModMountain.h"
#include "editor/tools/ModSettingsText.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>

// The option widgets are placed inside frmOptions, so they are created only after BuildFrame has
// been given it along with the two buttons.
frmMountainConfig::frmMountainConfig(QWidget* owner) : FloatingDialog(owner)
{
    setObjectName(QStringLiteral("frmMountainConfig"));
    QFormLayout* form = ModDialogParts::BuildFrame(this, QStringLiteral("Mountain / Vally Tool Configuration"),
                                                   frmOptions, cmdOk, cmdCancel);
    txtMountainPercet = ModDialogParts::TextBox(frmOptions, "txtMountainPercet", QStringLiteral("Bigger = Taller"));
    // Each QSlider clamps setValue to its range (2 to 20, 1 to 10, 1 to 15), so a stored value
    // outside its range is loaded clamped and then written back clamped.
    sldMountainRadius = ModDialogParts::Slider(frmOptions, "sldMountainRadius", 2, 20,
                                               QStringLiteral("Number = 1 Triangle Length In Radius"));
    sldMountainSensitivity =
        ModDialogParts::Slider(frmOptions, "sldMountainSensitivity", 1, 10, QStringLiteral("Bigger = Faster"));
    sldMountainCorrection = ModDialogParts::Slider(frmOptions, "sldMountainCorrection", 1, 15,
                                                   QStringLiteral("Bigger = Less Correction"));
    chkSmoothOuter = new QCheckBox(QStringLiteral("Smooth Outer Points"), frmOptions);
    chkSmoothOuter->setObjectName(QStringLiteral("chkSmoothOuter"));
    chkSmoothOuter->setToolTip(QStringLiteral("Smooth Points On The Outside Of The Circle"));
    // Rows appear in this order, and the check box takes a whole row with no label.
    form->addRow(QStringLiteral("Height Percent Multiplayer:"), txtMountainPercet);
    form->addRow(QStringLiteral("Radius:"), sldMountainRadius);
    form->addRow(QStringLiteral("Mouse Sensitivity:"), sldMountainSensitivity);
    form->addRow(QStringLiteral("Circular Correction Level:"), sldMountainCorrection);
    form->addRow(chkSmoothOuter);
}

void frmMountainConfig::loadSettings()
{
    // The percent factor is shown as text through PercentText; the sliders and the check box take
    // the stored values directly.
    txtMountainPercet->setText(QString::fromStdString(ModSettingsText::PercentText(ModMountain::MountVallPercent)));
    sldMountainRadius->setValue(ModMountain::MountVallRadius);
    sldMountainCorrection->setValue(ModMountain::MountVallCorrection);
    sldMountainSensitivity->setValue(ModMountain::MountVallSensitivity);
    chkSmoothOuter->setChecked(ModMountain::MountVallSmoothOuter);
}

bool frmMountainConfig::applySettings()
{
    // Whatever ReadPercentFactor returns is stored, unlike the noise dialog, which keeps the old
    // value when reading fails.
    ModMountain::MountVallPercent = ModSettingsText::ReadPercentFactor(txtMountainPercet->text().toStdString());
    ModMountain::MountVallRadius = static_cast<int16_t>(sldMountainRadius->value());
    ModMountain::MountVallCorrection = static_cast<int16_t>(sldMountainCorrection->value());
    ModMountain::MountVallSensitivity = static_cast<int16_t>(sldMountainSensitivity->value());
    ModMountain::MountVallSmoothOuter = chkSmoothOuter->isChecked();
    // Always reports success, so the dialog never refuses to apply.
    return true;
}
