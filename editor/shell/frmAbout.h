// The About window: the program's version, a few lines about it, and the logo that opens the engine's
// home page.
#pragma once

#include "editor/shell/FloatingDialog.h"

class QLabel;
class QPushButton;

class frmAbout : public FloatingDialog {
    Q_OBJECT

public:
    explicit frmAbout(QWidget* owner);

    // Help > "&About": stops the main loop and shows the one About window.
    static frmAbout* Show(QWidget* owner);

    // "Ridgeloft v" and the three version numbers, then "  for Linux.".
    static QString VersionText(int major, int minor, int revision);

    QPushButton* cmdOk = nullptr;
    QLabel* picLogo = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;

    // Opens the engine's home page, the About window as owner.
    void picLogo_Click();

protected:
    void loadSettings() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* label(const char* name, const QString& text);
};
