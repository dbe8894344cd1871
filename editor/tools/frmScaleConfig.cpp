// The scaling pass's settings dialog.
#include "editor/tools/frmScaleConfig.h"

#include "editor/terrain/ModVariables.h"
#include "editor/tools/ModDialogParts.h"
#include "editor/tools/ModSettingsText.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>

// One text row inside the frame that BuildFrame makes from frmOptions, cmdOk and cmdCancel.
frmScaleConfig::frmScaleConfig(QWidget* owner) : FloatingDialog(owner)
{
    setObjectName(QStringLiteral("frmScaleConfig"));
    QFormLayout* form =
        ModDialogParts::BuildFrame(this, QStringLiteral("Scale Tool Configuration"), frmOptions, cmdOk, cmdCancel);
    txtScale = ModDialogParts::TextBox(frmOptions, "txtScale",
                                       QStringLiteral("Percent To Scale Each Point By.  Can Be Negative."));
    form->addRow(QStringLiteral("Scale Percentage:"), txtScale);
}

void frmScaleConfig::loadSettings()
{
    txtScale->setText(QString::fromStdString(ModSettingsText::PercentText(ModVariables::ScaleFactor)));
}

bool frmScaleConfig::applySettings()
{
    // When ReadSignedPercent gives back no value the text is ignored and ScaleFactor keeps what it
    // had; a negative percent is accepted, as the tip says.
    if (auto factor = ModSettingsText::ReadSignedPercent(txtScale->text().toStdString())) {
        ModVariables::ScaleFactor = *factor;
    }
    // True even when the text was not read.
    return true;
}
