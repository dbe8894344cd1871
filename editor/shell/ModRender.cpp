// Stopping the main loop for a dialog and closing a dialog so the loop runs again.
#include "editor/shell/ModRender.h"

#include "editor/shell/FloatingDialog.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/terrain/BlockMeshes.h"
#include "editor/terrain/ModReset.h"

#include <QWidget>

namespace ModRender {

void StopLoop()
{
    ModMainLoop::LoopRunning = false;
    // The highlight goes with the selection, or the block would stay bright while nothing is selected.
    if (ModMovement::SelectedBlock > 0) ModMovement::UnhighlightBlock(ModMovement::SelectedBlock);
    ModMovement::SelectedBlock = 0;
}

void CloseDialog(QWidget* dialog)
{
    ClosingDialog = true;
    if (dialog != nullptr) {
        if (auto* floating = qobject_cast<FloatingDialog*>(dialog)) floating->markUnloaded();
        dialog->hide();
        dialog->close();
        // Deleted later: this usually runs inside one of the dialog's own handlers.
        dialog->deleteLater();
    }
    ClosingDialog = false;
    if (!ModMainLoop::LoopRunning && ModReset::MapExists && !ProgramEnding) {
        ModMainLoop::LoopRunning = true;
        ModMainLoop::MainLoop();
    }
}

void UpdateMeshes()
{
    if (UpdateMeshesHook) {
        UpdateMeshesHook();
        return;
    }
    BlockMeshes::Update();
}

void ResetDefaults()
{
    ClosingDialog = false;
    ProgramEnding = false;
}

} // namespace ModRender
