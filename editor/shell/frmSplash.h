// The splash window shown while the editor starts: a picture and the program's version.
#pragma once

#include <QWidget>

class QLabel;

// The program's own version.
constexpr int kRidgeloftMajor = 2;
constexpr int kRidgeloftMinor = 2;
constexpr int kRidgeloftRevision = 0;

class frmSplash : public QWidget {
    Q_OBJECT

public:
    frmSplash();

    // "v " and the three version numbers.
    static QString VersionText(int major, int minor, int revision);

    QLabel* lblVersion = nullptr;

private:
    void Form_Load();
};
