// The parts every tool settings dialog shares: the "Options:" frame, labelled fields, sliders and the
// Okey / Cancel buttons wired to the floating-dialog protocol.
#pragma once

#include <QString>

class FloatingDialog;
class QFormLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace ModDialogParts {

// Lays out the dialog: the frame frmOptions "Options:" above cmdOk "&Okey" and cmdCancel "&Cancel".
// Returns the frame's form layout for the fields.
QFormLayout* BuildFrame(FloatingDialog* dialog, const QString& title, QGroupBox*& frame, QPushButton*& ok,
                        QPushButton*& cancel);

// A named text box with its tip.
QLineEdit* TextBox(QWidget* parent, const char* name, const QString& tip);
// A named horizontal slider over min..max in whole steps, with its tip.
QSlider* Slider(QWidget* parent, const char* name, int min, int max, const QString& tip);

} // namespace ModDialogParts
