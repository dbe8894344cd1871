// The "Exportation Options" dialog: split style, flat bottom or top, hint and sky brushes.
#pragma once

#include "editor/shell/FloatingDialog.h"

#include <cstdint>
#include <string>

class QCheckBox;
class QPushButton;
class QRadioButton;

class frmExportOptions : public FloatingDialog {
    Q_OBJECT

public:
    explicit frmExportOptions(QWidget* owner);

    QRadioButton* opBestFit = nullptr;
    QRadioButton* opForward = nullptr;
    QRadioButton* opBackward = nullptr;
    QRadioButton* opX = nullptr;
    QRadioButton* opRandom = nullptr;
    QCheckBox* chkHint = nullptr;
    QCheckBox* chkSky = nullptr;
    QRadioButton* opBottom = nullptr;
    QRadioButton* opTop = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void loadSettings() override;
    bool applySettings() override;

private:
    QRadioButton* styleOption(const char* name, const QString& caption, const QString& tip, const std::string& style);
    void buildLayout();

    // Working copies; only OK writes them back.
    std::string style_;
    int16_t position_ = 0;
    int16_t hint_ = 0;
    int16_t sky_ = 0;
};
