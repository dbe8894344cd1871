// The parts every tool settings dialog shares.
#include "editor/tools/ModDialogParts.h"

#include "editor/shell/FloatingDialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace ModDialogParts {

// Installs the dialog's top-level layout, so it is called once per dialog; every widget made here
// is parented to the dialog, and frame, ok and cancel come back through the reference parameters
// for the caller to keep.
QFormLayout* BuildFrame(FloatingDialog* dialog, const QString& title, QGroupBox*& frame, QPushButton*& ok,
                        QPushButton*& cancel)
{
    dialog->setWindowTitle(title);
    auto* outer = new QVBoxLayout(dialog);
    frame = new QGroupBox(QStringLiteral("Options:"), dialog);
    frame->setObjectName(QStringLiteral("frmOptions"));
    auto* form = new QFormLayout(frame);
    outer->addWidget(frame);

    auto* buttons = new QHBoxLayout;
    ok = new QPushButton(QStringLiteral("&Okey"), dialog);
    ok->setObjectName(QStringLiteral("cmdOk"));
    // As the default button, Okey is pressed by Enter.
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("&Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // The stretch pushes both buttons to the right edge.
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    // The clicks are not handled here; they go to the dialog's okClicked and cancelClicked slots.
    QObject::connect(ok, &QPushButton::clicked, dialog, &FloatingDialog::okClicked);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &FloatingDialog::cancelClicked);
    return form;
}

QLineEdit* TextBox(QWidget* parent, const char* name, const QString& tip)
{
    auto* box = new QLineEdit(parent);
    // The name is read as Latin-1 and lets the box be found by object name.
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(tip);
    return box;
}

QSlider* Slider(QWidget* parent, const char* name, int min, int max, const QString& tip)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(min, max);
    slider->setSingleStep(1);
    // Single and page step are both 1, so a key press or a click on the groove moves the slider by
    // exactly one value.
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setToolTip(tip);
    return slider;
}

} // namespace ModDialogParts
