// The Noise tool's settings dialog, also the noise pass's.
#include "editor/tools/frmNoiseConfig.h"

#include "editor/tools/ModDialogParts.h"
#include "editor/tools/ModNoise.h"
#include "editor/tools/ModSettingsText.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>

frmNoiseConfig::frmNoiseConfig(QWidget* owner) : FloatingDialog(owner)
{
    setObjectName(QStringLiteral("frmNoiseConfig"));
    QFormLayout* form =
        ModDialogParts::BuildFrame(this, QStringLiteral("Noise Tool Config"), frmOptions, cmdOk, cmdCancel);
    // The dialog holds a single text box, the maximum noise added to a point.
    txtNoise = ModDialogParts::TextBox(frmOptions, "txtNoise", QStringLiteral("Maximum Noise To Add To A Point."));
    form->addRow(QStringLiteral("Maximum Noise:"), txtNoise);
}

void frmNoiseConfig::loadSettings()
{
    // Shows the current maximum noise formatted by FloatText.
    txtNoise->setText(QString::fromStdString(ModSettingsText::FloatText(ModNoise::MaxNoise)));
}

bool frmNoiseConfig::applySettings()
{
    // MaxNoise is written only when ReadMagnitude yields a value; otherwise the old value stays,
    // and the apply still succeeds.
    if (auto noise = ModSettingsText::ReadMagnitude(txtNoise->text().toStdString())) ModNoise::MaxNoise = *noise;
    return true;
}
