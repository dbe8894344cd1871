// Stopping the main loop for a dialog and closing a dialog so the loop runs again.
#include "editor/shell/ModRender.h"

#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/terrain/ModReset.h"

#include <QWidget>

namespace ModRender {

void StopLoop()
{
    ModMainLoop::LoopRunning = false;
    ModMovement::SelectedBlock = 0;
}

void CloseDialog(QWidget* dialog)
{
    ClosingDialog = true;
    if (dialog != nullptr) {
        dialog->hide();
        dialog->close();
        dialog->deleteLater();
    }
    ClosingDialog = false;
    if (!ModMainLoop::LoopRunning && ModReset::MapExists) {
        ModMainLoop::LoopRunning = true;
        ModMainLoop::MainLoop();
    }
}

void UpdateMeshes()
{
    if (UpdateMeshesHook) UpdateMeshesHook();
}

} // namespace ModRender
