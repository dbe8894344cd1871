// The Smooth tool's settings dialog, also the smoothing pass's.
#include "editor/tools/frmSmoothConfig.h"

#include "editor/tools/ModDialogParts.h"
#include "editor/tools/ModSettingsText.h"
#include "editor/tools/ModSmooth.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Made under parent; pair later moves it into its own group box.
QRadioButton* option(QWidget* parent, const char* name, const QString& caption, const QString& tip)
{
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    return button;
}

// Two exclusive choices side by side in their own group.
QWidget* pair(QWidget* parent, QRadioButton* first, QRadioButton* second)
{
    // The box owns the layout and the button group; putting both buttons in one QButtonGroup makes
    // them exclusive with each other but not with the other pair.
    auto* box = new QGroupBox(parent);
    auto* row = new QHBoxLayout(box);
    first->setParent(box);
    second->setParent(box);
    row->addWidget(first);
    row->addWidget(second);
    auto* group = new QButtonGroup(box);
    group->addButton(first);
    group->addButton(second);
    return box;
}

} // namespace

// Builds two exclusive pairs, Gradual Move or Jump and Linear or Radial, then the threshold text
// row.
frmSmoothConfig::frmSmoothConfig(QWidget* owner) : FloatingDialog(owner)
{
    setObjectName(QStringLiteral("frmSmoothConfig"));
    QFormLayout* form = ModDialogParts::BuildFrame(this, QStringLiteral("Smooth Tool Configuration"), frmOptions,
                                                   cmdOk, cmdCancel);
    opMove = option(frmOptions, "opMove", QStringLiteral("Gradual Move"),
                    QStringLiteral("Gradually Move Point To Average Height Value"));
    opJump = option(frmOptions, "opJump", QStringLiteral("Jump"), QStringLiteral("Jump Point To Average Height Value"));
    opLinear = option(frmOptions, "opLinear", QStringLiteral("Linear"),
                      QStringLiteral("Linear Based Average Height Values"));
    opRadial = option(frmOptions, "opRadial", QStringLiteral("Radial"),
                      QStringLiteral("Radial Based Average Height Values"));
    txtSmoothThreshold = ModDialogParts::TextBox(frmOptions, "txtSmoothThreshold",
                                                 QStringLiteral("Bigger = Bigger Difference Then Average To Smooth"));
    // A single-widget addRow spans the whole form width.
    form->addRow(pair(frmOptions, opMove, opJump));
    form->addRow(pair(frmOptions, opLinear, opRadial));
    form->addRow(QStringLiteral("Smoothing Threshold:"), txtSmoothThreshold);
    // Each pair starts with a choice checked, which loadSettings then overrides for stored values
    // 0 and 1.
    opMove->setChecked(true);
    opRadial->setChecked(true);
}

void frmSmoothConfig::loadSettings()
{
    txtSmoothThreshold->setText(QString::fromStdString(ModSettingsText::FloatText(ModSmooth::SmoothThreshold)));
    // Type 0 is Radial and 1 Linear, style 0 Move and 1 Jump; any other stored number leaves the
    // pair's current check unchanged.
    if (ModSmooth::SmoothType == 0) opRadial->setChecked(true);
    if (ModSmooth::SmoothType == 1) opLinear->setChecked(true);
    if (ModSmooth::SmoothStyle == 0) opMove->setChecked(true);
    if (ModSmooth::SmoothStyle == 1) opJump->setChecked(true);
}

bool frmSmoothConfig::applySettings()
{
    // An unreadable threshold keeps the previous SmoothThreshold.
    if (auto threshold = ModSettingsText::ReadMagnitude(txtSmoothThreshold->text().toStdString())) {
        ModSmooth::SmoothThreshold = *threshold;
    }
    // Only the Linear and Jump buttons are read, so each field is written back as 0 or 1; a stored
    // type of 2, for instance, shows Radial after construction and is saved as 0.
    ModSmooth::SmoothType = static_cast<int16_t>(opLinear->isChecked() ? 1 : 0);
    ModSmooth::SmoothStyle = static_cast<int16_t>(opJump->isChecked() ? 1 : 0);
    return true;
}
