// The "Properties" dialog: brush texture names and scales, and the map's face count and split style.
#pragma once

#include "editor/shell/FloatingDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class frmProperties : public FloatingDialog {
    Q_OBJECT

public:
    explicit frmProperties(QWidget* owner);

    // A scale as typed: blanks, tabs and line feeds ignored, the leading number, made positive.
    static float ScaleFromText(const QString& text);

    QLabel* lblFaces = nullptr;
    QLabel* lblStyle = nullptr;
    QLineEdit* txtTexTop = nullptr;
    QLineEdit* txtTopX = nullptr;
    QLineEdit* txtTopY = nullptr;
    QLineEdit* txtTexSide = nullptr;
    QLineEdit* txtSideX = nullptr;
    QLineEdit* txtSideY = nullptr;
    QLineEdit* txtHint = nullptr;
    QLineEdit* txtSkip = nullptr;
    QLineEdit* txtSky = nullptr;
    QPushButton* cmdOkey = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void loadSettings() override;
    bool applySettings() override;

private:
    QLineEdit* textBox(const char* name);
};
