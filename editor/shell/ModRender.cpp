// Stopping the main loop for a dialog and closing a dialog so the loop runs again.
#include "editor/shell/ModRender.h"

#include "editor/shell/FloatingDialog.h"
#include "editor/shell/ModMainLoop.h"
#include "editor/shell/ModMovement.h"
#include "editor/terrain/BlockMeshes.h"
#include "editor/terrain/ModReset.h"

#include <QWidget>

namespace ModRender {

namespace {

void run(const std::function<void()>& hook)
{
    if (hook) hook();
}

} // namespace

void StopLoop()
{
    ModMainLoop::LoopRunning = false;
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

void SyncInterface() { run(SyncInterfaceHook); }
void DrawLockedPoints() { run(DrawLockedPointsHook); }
void DrawHighlights() { run(DrawHighlightsHook); }
void DrawInfo() { run(DrawInfoHook); }

void ResetDefaults()
{
    ClosingDialog = false;
    ProgramEnding = false;
}

} // namespace ModRender
