// Ridgeloft's Qt application with the error boundary around every event.
#include "editor/shell/RidgeloftApplication.h"

#include "editor/shell/RunTimeError.h"

RidgeloftApplication::RidgeloftApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName("Ridgeloft");
}

bool RidgeloftApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    RunTimeError::Guard([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
