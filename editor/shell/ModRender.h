// Stopping the main loop for a dialog and closing a dialog so the loop runs again.
#pragma once

#include <functional>

class QWidget;

namespace ModRender {

// True only while CloseDialog hides and unloads a dialog, so its close handler is not a second Cancel.
inline bool ClosingDialog = false;

// LoopRunning = False and the selection cleared.
void StopLoop();

// Hides and unloads the dialog, then restarts the main loop when a map exists and it is not running.
void CloseDialog(QWidget* dialog);

// Moves the four vertices of every block mesh to its corner points and recomputes its bounds.
// Until the block meshes exist it runs the hook (nothing by default).
void UpdateMeshes();
inline std::function<void()> UpdateMeshesHook;

} // namespace ModRender
