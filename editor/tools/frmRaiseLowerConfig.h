// The Raise / Lower tool's settings dialog.
#pragma once

#include "editor/shell/FloatingDialog.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;

// Edits ModRaiseLower's percent, threshold and sensitivity: loadSettings copies them into the
// widgets, applySettings copies the widgets back.
class frmRaiseLowerConfig : public FloatingDialog {
    Q_OBJECT

public:
    explicit frmRaiseLowerConfig(QWidget* owner);

    // Null until the constructor has built the frame and its rows.
    QGroupBox* frmOptions = nullptr;
    QLineEdit* txtRaiseLowerPercet = nullptr;
    QSlider* sldRaiseLowerThreshold = nullptr;
    QSlider* sldRaiseLowerSensitivity = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void loadSettings() override;
    bool applySettings() override;
};
