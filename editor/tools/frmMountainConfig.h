// The Mountain / Valley tool's settings dialog.
#pragma once

#include "editor/shell/FloatingDialog.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;

// Mountain / Valley settings dialog that overrides the two FloatingDialog hooks for loading and
// applying.
class frmMountainConfig : public FloatingDialog {
    Q_OBJECT

public:
    explicit frmMountainConfig(QWidget* owner);

    // These stay null until the constructor builds the widgets.
    QGroupBox* frmOptions = nullptr;
    QLineEdit* txtMountainPercet = nullptr;
    QSlider* sldMountainRadius = nullptr;
    QSlider* sldMountainSensitivity = nullptr;
    QSlider* sldMountainCorrection = nullptr;
    QCheckBox* chkSmoothOuter = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void loadSettings() override;
    bool applySettings() override;
};
