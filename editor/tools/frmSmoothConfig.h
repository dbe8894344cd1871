// The Smooth tool's settings dialog, also the smoothing pass's.
#pragma once

#include "editor/shell/FloatingDialog.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Edits ModSmooth's SmoothType, SmoothStyle and SmoothThreshold, mapped by loadSettings and
// applySettings onto two radio pairs and a text field.
class frmSmoothConfig : public FloatingDialog {
    Q_OBJECT

public:
    explicit frmSmoothConfig(QWidget* owner);

    QGroupBox* frmOptions = nullptr;
    // opMove and opJump form the SmoothStyle pair; opLinear and opRadial below form the SmoothType
    // pair.
    QRadioButton* opMove = nullptr;
    QRadioButton* opJump = nullptr;
    QRadioButton* opLinear = nullptr;
    QRadioButton* opRadial = nullptr;
    QLineEdit* txtSmoothThreshold = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void loadSettings() override;
    bool applySettings() override;
};
