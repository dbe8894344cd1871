// The main window of Ridgeloft.
#pragma once

#include <QMainWindow>

class frmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit frmMain(QWidget* parent = nullptr);
};
