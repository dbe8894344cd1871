// The Noise tool's settings dialog, also the noise pass's.
#pragma once

#include "editor/shell/FloatingDialog.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

// Noise settings dialog overriding the two FloatingDialog hooks; its widget pointers stay null
// until the constructor sets them.
class frmNoiseConfig : public FloatingDialog {
    Q_OBJECT

public:
    explicit frmNoiseConfig(QWidget* owner);

    QGroupBox* frmOptions = nullptr;
    QLineEdit* txtNoise = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void loadSettings() override;
    bool applySettings() override;
};
