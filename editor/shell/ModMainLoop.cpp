// The main loop: one iteration per pass of Qt's event loop while LoopRunning is set.
#include "editor/shell/ModMainLoop.h"

#include <QApplication>
#include <QTimer>

namespace ModMainLoop {

namespace {

bool scheduled = false;
int64_t iterations = 0;

bool modalWindowOpen()
{
    return QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
}

void step()
{
    scheduled = false;
    if (!LoopRunning) return;
    // A message box, file dialog or open menu pauses the loop; it resumes on the next pass.
    if (!modalWindowOpen()) {
        ++iterations;
        if (Iteration) Iteration();
    }
    // One more iteration runs after a stop requested inside this one has been seen above.
    if (LoopRunning && !scheduled) {
        scheduled = true;
        QTimer::singleShot(modalWindowOpen() ? 15 : 0, step);
    }
}

} // namespace

void MainLoop()
{
    if (scheduled) return;
    scheduled = true;
    QTimer::singleShot(0, step);
}

int64_t IterationCount() { return iterations; }

void ResetDefaults()
{
    LoopRunning = false;
}

} // namespace ModMainLoop
