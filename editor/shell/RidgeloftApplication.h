// Ridgeloft's Qt application: every event handler runs inside the editor's error boundary.
#pragma once

#include <QApplication>

class RidgeloftApplication : public QApplication {
public:
    RidgeloftApplication(int& argc, char** argv);

    // An error escaping a handler is shown in a message box; the program goes on with its document.
    bool notify(QObject* receiver, QEvent* event) override;
};
