// The scaling pass's settings dialog.
#pragma once

#include "editor/shell/FloatingDialog.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

// Edits ModVariables::ScaleFactor through one text field, loaded and applied by the two overrides.
class frmScaleConfig : public FloatingDialog {
    Q_OBJECT

public:
    explicit frmScaleConfig(QWidget* owner);

    // Widget pointers stay null until the constructor runs.
    QGroupBox* frmOptions = nullptr;
    QLineEdit* txtScale = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void loadSettings() override;
    bool applySettings() override;
};
