// The Raise / Lower tool's settings dialog.
#include "editor/tools/frmRaiseLowerConfig.h"

#include "editor/tools/ModDialogParts.h"
#include "editor/tools/ModRaiseLower.h"
#include "editor/tools/ModSettingsText.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>

// BuildFrame receives frmOptions, cmdOk and cmdCancel and returns the form; the text box and both
// sliders are then made inside frmOptions and added as three labelled rows.
frmRaiseLowerConfig::frmRaiseLowerConfig(QWidget* owner) : FloatingDialog(owner)
{
    setObjectName(QStringLiteral("frmRaiseLowerConfig"));
    QFormLayout* form = ModDialogParts::BuildFrame(this, QStringLiteral("Raise / Lower Tool Configuration"),
                                                   frmOptions, cmdOk, cmdCancel);
    txtRaiseLowerPercet =
        ModDialogParts::TextBox(frmOptions, "txtRaiseLowerPercet", QStringLiteral("Bigger = Flatter Top"));
    // Both sliders take 1 to 10; a QSlider clamps setValue to its range, so a stored value outside
    // it is shown, and saved back, as the nearer end.
    sldRaiseLowerThreshold = ModDialogParts::Slider(frmOptions, "sldRaiseLowerThreshold", 1, 10,
                                                    QStringLiteral("Bigger = Less Waiting"));
    sldRaiseLowerSensitivity =
        ModDialogParts::Slider(frmOptions, "sldRaiseLowerSensitivity", 1, 10, QStringLiteral("Bigger = Faster"));
    form->addRow(QStringLiteral("Secondary Height Percent:"), txtRaiseLowerPercet);
    form->addRow(QStringLiteral("'Smart' Code Sensitivity:"), sldRaiseLowerThreshold);
    form->addRow(QStringLiteral("Mouse Sensitivity:"), sldRaiseLowerSensitivity);
}

void frmRaiseLowerConfig::loadSettings()
{
    // The percent factor is shown as text through PercentText; applySettings reads it back with
    // ReadPercentFactor.
    const std::string percent = ModSettingsText::PercentText(ModRaiseLower::RaiseLowerPercent);
    txtRaiseLowerPercet->setText(QString::fromStdString(percent));
    sldRaiseLowerThreshold->setValue(ModRaiseLower::RaiseLowerThreshold);
    sldRaiseLowerSensitivity->setValue(ModRaiseLower::RaiseLowerSensitivity);
}

bool frmRaiseLowerConfig::applySettings()
{
    // ReadPercentFactor's result is stored as returned, whatever the field held.
    ModRaiseLower::RaiseLowerPercent = ModSettingsText::ReadPercentFactor(txtRaiseLowerPercet->text().toStdString());
    // Slider values stay within 1 to 10, so narrowing to int16_t loses nothing.
    ModRaiseLower::RaiseLowerThreshold = static_cast<int16_t>(sldRaiseLowerThreshold->value());
    ModRaiseLower::RaiseLowerSensitivity = static_cast<int16_t>(sldRaiseLowerSensitivity->value());
    // Returns true on every path.
    return true;
}
